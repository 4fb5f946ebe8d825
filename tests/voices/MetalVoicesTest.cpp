/*
 * Unit tests of the metal building blocks and of the cymbal and hi-hat voices driven directly,
 * without a core. The MetalPath junction and soft clip are checked at their edge values, then the
 * cymbal's release coefficients, gating and tone, and the hats' closed decay, choke and base
 * trigger. Voices are configured through their setters and triggered before processing. Inputs
 * come from testMetal, a deterministic sum of two sines, so two instances given the same calls can
 * be compared sample by sample. The hat tests call processInputOH before processInputCH on every
 * sample.
 */
#include "KarvelonCymbal.h"
#include "KarvelonHiHats.h"
#include "MetalPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// k = 2 (1 - 0.5^(44100 / sr)), worked out apart from the code.
constexpr double k96000 = 0.5453974606270446;

// A steady, metal-like test signal: two incommensurate sines, about -0.6..0.6.
double testMetal (int i)
{
    return 0.35 * std::sin (i * 1.0137) + 0.25 * std::sin (i * 0.3311 + 0.5);
}
} // namespace

//==============================================================================
// x / (e^x - 1) is 0 / 0 wherever e^x - 1 rounds to 0, not only at x = 0; the limit there is 1.
TEST (MetalPath, JunctionTakesItsLimitWhereTheDenominatorVanishes)
{
    struct Case
    {
        double x, offset, expected;
    };

    // The zero-like cases pair tiny x with and without an offset. At 1, 1 / (e - 1) = 0.58198. At
    // 800, e^x overflows to infinity and the result is 0. At -800, e^x underflows to 0, giving
    // -800 / -1 = 800.
    const Case cases[] = {
        { 0.0, 0.0, 1.0 },
        { 0.0, 1e-20, 1.0 },
        { 1e-17, 1e-20, 1.0 },
        { -1e-17, 0.0, 1.0 },
        { 1e-300, 0.0, 1.0 },
        { 1.0, 0.0, 0.5819767068693265 },
        { -1.0, 1e-20, 1.5819767068693265 },
        { 800.0, 0.0, 0.0 },
        { -800.0, 0.0, 800.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MetalPath::junction (c.x, c.offset), c.expected, 1e-15) << "x = " << c.x;
}

TEST (MetalPath, LimitersAgreeWithTheCubicAndClipOutsideOne)
{
    struct Case
    {
        double x, expected;
    };

    // (x - x^3 / 3) * 1.5 inside, +-1 outside.
    const Case cases[] = { { -2.0, -1.0 }, { -1.0, -1.0 }, { 0.0, 0.0 }, { 0.5, 0.6875 }, { 1.0, 1.0 }, { 3.0, 1.0 } };

    // At 0.5 the cubic gives (0.5 - 0.125 / 3) * 1.5 = 0.6875. At ±1 it gives exactly (1 - 1/3) *
    // 1.5 = 1, so the clipped region joins the cubic without a step.
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (MetalPath::softClip (c.x), c.expected) << c.x;
        // The hi-hats' own limiter must give the same values as MetalPath::softClip in every case.
        EXPECT_DOUBLE_EQ (KarvelonHiHats::myTanh_ (c.x), c.expected) << c.x;
    }
}

// A metal input of exactly 0 (and values too small for e^x - 1) must not poison the voices.
TEST (MetalVoices, SilentMetalInputKeepsTheOutputFinite)
{
    // The cymbal and both hats get the same constant input on every sample, and each is triggered
    // once before the loop.
    for (const double tiny : { 0.0, 1e-19, -3e-18 })
    {
        KarvelonCymbal cymbal;
        KarvelonHiHats hats;
        cymbal.setSampleRate (44100.0);
        hats.setSampleRate (44100.0);
        cymbal.setLevel (1.0);
        cymbal.setTone (0.5);
        cymbal.setDecay (0.5);
        hats.setLevelOH (1.0);
        hats.setLevelCH (1.0);
        hats.setDecayCH (0.5);
        cymbal.trigger (1.0);
        hats.triggerOH (1.0);
        hats.triggerCH (0.8);

        bool finite = true;
        double energy = 0.0;
        for (int i = 0; i < 4000; ++i)
        {
            const double c = cymbal.processTwoInputs (tiny, tiny);
            const double o = hats.processInputOH (tiny);
            const double h = hats.processInputCH (tiny);
            finite = finite && std::isfinite (c) && std::isfinite (o) && std::isfinite (h);
            // Summing squares of all three outputs lets the check below require that something is
            // heard, not just that nothing overflowed.
            energy += c * c + o * o + h * h;
        }

        EXPECT_TRUE (finite) << "input " << tiny;
        EXPECT_GT (energy, 0.0) << "the envelopes alone still drive the paths";
    }
}

//==============================================================================
TEST (Cymbal, ReleaseCoefficientsAtDecayZeroAndOne)
{
    struct Case
    {
        double decay, k, factor;
    };

    // Decay 1 releases at 0.001 k, 1.3e-05 k, 2.5e-05 k and 0.0004 k; decay 0 about eight times faster
    // ((2^2 - 1) * 2.333333333 + 1 = 7.999999999).
    const Case cases[] = {
        { 1.0, 1.0, 1.0 }, { 0.0, 1.0, 7.999999999 }, { 1.0, k96000, 1.0 }, { 0.0, k96000, 7.999999999 }
    };

    for (const auto& c : cases)
    {
        // The four coefficients are checked at k = 1, which 2 (1 - 0.5^(44100 / 44100)) gives at
        // 44.1 kHz, and at k96000. Each tolerance is sized to the magnitude of its coefficient.
        const auto r = KarvelonCymbal::releaseCoefficients (KarvelonCymbal::decayFactorOf (c.decay), c.k);
        EXPECT_NEAR (r.a, 0.001 * c.k * c.factor, 1e-15);
        EXPECT_NEAR (r.b, 1.3e-05 * c.k * c.factor, 1e-17);
        EXPECT_NEAR (r.c, 2.5e-05 * c.k * c.factor, 1e-17);
        EXPECT_NEAR (r.d, 0.0004 * c.k * c.factor, 1e-16);
    }
}

namespace
{
// setDecay is applied just before sample changeAt is processed, and -1 never matches. The two
// inputs are testMetal (i) and testMetal (i + 17).
std::vector<double> renderCymbal (KarvelonCymbal& cymbal, int numSamples, int changeAt, double newDecay)
{
    std::vector<double> out;
    for (int i = 0; i < numSamples; ++i)
    {
        if (i == changeAt)
            cymbal.setDecay (newDecay);
        out.push_back (cymbal.processTwoInputs (testMetal (i), testMetal (i + 17)));
    }
    return out;
}

// Every instance gets the same settings except decay and the same 0.9 hit, so renders differ only
// in their decay schedule.
void prepareCymbal (KarvelonCymbal& cymbal, double decay)
{
    cymbal.setSampleRate (44100.0);
    cymbal.setLevel (0.8);
    cymbal.setTone (0.6);
    cymbal.setDecay (decay);
    cymbal.trigger (0.9);
}
} // namespace

// During the 1.1 ms gate a decay change only takes effect when the gate closes; after it, at once.
TEST (Cymbal, DecayChangeActsWhenTheGateIsClosed)
{
    KarvelonCymbal fromTheStart, duringGate, afterGate, unchanged;
    prepareCymbal (fromTheStart, 0.0);
    prepareCymbal (duringGate, 1.0);
    prepareCymbal (afterGate, 1.0);
    prepareCymbal (unchanged, 1.0);

    // a uses decay 0 from the start. b switches to 0 at sample 10 and c at sample 100, and d keeps
    // decay 1. The 1.1 ms gate is about 48.5 samples at 44.1 kHz, so sample 10 falls inside it and
    // sample 100 after it.
    const auto a = renderCymbal (fromTheStart, 3000, -1, 0.0);
    const auto b = renderCymbal (duringGate, 3000, 10, 0.0);
    const auto c = renderCymbal (afterGate, 3000, 100, 0.0);
    const auto d = renderCymbal (unchanged, 3000, -1, 0.0);

    // b matches a on every sample, so a decay set during the gate leaves no trace of the earlier
    // value.
    EXPECT_EQ (a, b);

    // Index of the first sample where c and d differ; it stays -1 if they never differ.
    int firstDifference = -1;
    for (int i = 0; i < 3000 && firstDifference < 0; ++i)
        if (c[(size_t) i] != d[(size_t) i])
            firstDifference = i;

    // The envelopes of sample 100 take the new rate; the paths use them from sample 101 on.
    EXPECT_EQ (firstDifference, 101);
}

// A zero-velocity hit on an idle cymbal must give exactly 0 for 100 samples and leave isActive
// false.
TEST (Cymbal, IdleAndZeroVelocityGiveExactSilence)
{
    KarvelonCymbal cymbal;
    cymbal.setSampleRate (48000.0);
    cymbal.setLevel (1.0);
    cymbal.setTone (1.0);
    cymbal.trigger (0.0);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (cymbal.processTwoInputs (testMetal (i), testMetal (i + 3)), 0.0);
    EXPECT_FALSE (cymbal.isActive());
}

// Both cymbals run at tone 0 with the same second input. One gets testMetal as its first input and
// the other gets 0. A difference under 1e-15 alongside a peak above 1e-3 shows that the first
// input does not reach the output at this tone.
TEST (Cymbal, ToneZeroLeavesOnlyTheDarkPath)
{
    KarvelonCymbal withBright, withoutBright;
    for (auto* c : { &withBright, &withoutBright })
    {
        c->setSampleRate (44100.0);
        c->setLevel (1.0);
        c->setTone (0.0);
        c->setDecay (0.5);
        c->trigger (1.0);
    }

    double largest = 0.0, difference = 0.0;
    for (int i = 0; i < 5000; ++i)
    {
        const double dark = testMetal (i + 5);
        const double a = withBright.processTwoInputs (testMetal (i), dark);
        const double b = withoutBright.processTwoInputs (0.0, dark);
        largest = std::max (largest, std::abs (a));
        difference = std::max (difference, std::abs (a - b));
    }

    EXPECT_GT (largest, 1e-3);
    EXPECT_LT (difference, 1e-15);
}

//==============================================================================
TEST (HiHats, ClosedDecayCoefficientAtZeroAndOne)
{
    // At both ends of the range the coefficient is its base value times k: 0.004 k at decay 0 and
    // 0.00025 k at decay 1.
    for (const double k : { 1.0, k96000 })
    {
        EXPECT_NEAR (KarvelonHiHats::closedDecayCoefficient (0.0, k), 0.004 * k, 1e-15);
        EXPECT_NEAR (KarvelonHiHats::closedDecayCoefficient (1.0, k), 0.00025 * k, 1e-16);
    }
}

namespace
{
// Sets the closed level and hits the closed hat inside the helper, so both instances receive
// identical calls after their setup. The open hat is processed first on each sample and its output
// is discarded.
std::vector<double> renderClosedHat (KarvelonHiHats& hats, int numSamples)
{
    std::vector<double> out;
    hats.setLevelCH (1.0);
    hats.triggerCH (1.0);
    for (int i = 0; i < numSamples; ++i)
    {
        hats.processInputOH (testMetal (i));
        out.push_back (hats.processInputCH (testMetal (i)));
    }
    return out;
}
} // namespace

// The closed decay holds k; setting it before or after the rate must give the same sound.
TEST (HiHats, ClosedDecayDoesNotDependOnTheOrderOfRateAndDecay)
{
    // Both orders of setSampleRate and setDecayCH must render identical 20000-sample closed hats
    // at each of the three rates.
    for (const double sr : { 22050.0, 48000.0, 96000.0 })
    {
        KarvelonHiHats rateFirst, decayFirst;
        rateFirst.setSampleRate (sr);
        rateFirst.setDecayCH (0.3);
        decayFirst.setDecayCH (0.3);
        decayFirst.setSampleRate (sr);

        EXPECT_EQ (renderClosedHat (rateFirst, 20000), renderClosedHat (decayFirst, 20000)) << sr << " Hz";
    }
}

TEST (HiHats, ClosedHitChokesTheOpenHatWhenItsGateCloses)
{
    struct Case
    {
        double sr, k;
        int gateSamples; // samples before the countdown sr * 0.001125 truncates to 0
    };

    // 44100 * 0.001125 = 49.6125; 96000 * 0.001125 rounds to 107.99999999999999.
    const Case cases[] = { { 44100.0, 1.0, 49 }, { 96000.0, k96000, 107 } };

    for (const auto& c : cases)
    {
        KarvelonHiHats hats;
        hats.setSampleRate (c.sr);
        hats.setLevelOH (1.0);
        hats.triggerOH (1.0);

        // 1000 samples of the open hat alone leave its release at the unchoked 2e-05 k.
        for (int i = 0; i < 1000; ++i)
        {
            hats.processInputOH (testMetal (i));
            hats.processInputCH (testMetal (i));
        }
        EXPECT_DOUBLE_EQ (hats.getOpenReleaseCoef(), 2e-05 * c.k);

        // Right after the closed hit, the open release keeps its old value for every sample of the
        // closed gate.
        hats.triggerCH (0.7);
        for (int i = 0; i < c.gateSamples; ++i)
        {
            hats.processInputOH (testMetal (i));
            hats.processInputCH (testMetal (i));
        }
        EXPECT_DOUBLE_EQ (hats.getOpenReleaseCoef(), 2e-05 * c.k) << "still in the closed gate at " << c.sr;

        // The next sample closes the gate, and the choke sets the open release to 0.0003 k.
        hats.processInputOH (0.1);
        hats.processInputCH (0.1);
        EXPECT_DOUBLE_EQ (hats.getOpenReleaseCoef(), 0.0003 * c.k) << "choked at " << c.sr;
    }
}

// The base trigger must start neither hat: isActive stays false, and all three process functions
// return exactly 0 for 100 samples.
TEST (HiHats, BaseTriggerLeavesTheVoiceUntouched)
{
    KarvelonHiHats hats;
    hats.setSampleRate (44100.0);
    hats.setLevelOH (1.0);
    hats.setLevelCH (1.0);
    hats.trigger (1.0);

    EXPECT_FALSE (hats.isActive());
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (hats.processInputOH (testMetal (i)), 0.0);
        ASSERT_EQ (hats.processInputCH (testMetal (i)), 0.0);
        ASSERT_EQ (hats.processInput (testMetal (i)), 0.0);
    }
}
