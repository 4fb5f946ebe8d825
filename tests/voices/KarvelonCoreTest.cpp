/*
 * Drives KarvelonCore sample by sample and checks its observable behaviour: which outputs each
 * parameter reaches, the trigger output, tom and hi-hat linking, the hi-hat choke, determinism,
 * generator restart after a rate change, and bounds from 8 to 384 kHz. The render helper fires the
 * hits scheduled for each sample before process writes that sample's frame. Each test builds its
 * cores with nullptr, sets the sample rate, then sets parameters before rendering. Several tests
 * compare frames bit for bit, so any extra or reordered call on one core and not the other shows
 * up as a difference.
 */
#include "KarvelonCore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace
{
using Frame = std::array<double, KarvelonCore::numVoiceOutputs>;
using Hits = std::map<int, std::vector<std::pair<int, float>>>; // sample -> (instrument, velocity)

// Writes the same value to every index from 0 to numParameters - 1, switches included; tests then
// override single indices on top of this baseline.
void setAll (KarvelonCore& core, float value)
{
    for (int i = 0; i < KarvelonCore::numParameters; ++i)
        core.setParameter (i, value);
}

// Returns one Frame per sample. Hits scheduled at sample i are triggered in their listed order
// before process fills frame i, so frame i already reflects them.
std::vector<Frame> render (KarvelonCore& core, int numSamples, const Hits& hits = {})
{
    std::vector<Frame> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        if (const auto h = hits.find (i); h != hits.end())
            for (const auto& [instrument, velocity] : h->second)
                core.trigger (instrument, velocity);
        core.process (out[(size_t) i].data());
    }
    return out;
}

// Largest absolute value of one output column from frame `from` to the end; an empty range, or
// `from` past the end, gives 0.
double peakOf (const std::vector<Frame>& frames, int output, int from = 0)
{
    double p = 0.0;
    for (size_t i = (size_t) from; i < frames.size(); ++i)
        p = std::max (p, std::abs (frames[i][(size_t) output]));
    return p;
}

// Every voice once, the closed hat after the open one so that the hats are both heard.
const Hits everyVoiceInTurn { { 0, { { 0, 1.0f }, { 5, 0.8f } } },
                              { 300, { { 1, 0.9f }, { 4, 1.0f } } },
                              { 600, { { 2, 0.7f }, { 3, 0.6f } } },
                              { 1500, { { 6, 0.75f } } } };
} // namespace

//==============================================================================
// Each parameter, changed alone, changes exactly the outputs it is routed to.
TEST (KarvelonCore, RoutesEachParameterToItsVoices)
{
    // changedOutputs lists the outputs expected to differ from the reference render; an empty set
    // means every output must stay bit-identical.
    struct Case
    {
        int index;
        float value;
        std::set<int> changedOutputs;
    };

    // Each case moves one index from the 0.5 baseline, to 1.0 except index 20, which goes to 0.0.
    // Index 7 and the indices -1, 25 and 1000 must change nothing, 22 and 23 each reach two
    // outputs, and 24 reaches all seven.
    const Case cases[] = {
        { 0, 1.0f, { 0 } },
        { 1, 1.0f, { 1 } },
        { 2, 1.0f, { 2 } },
        { 3, 1.0f, { 3 } },
        { 4, 1.0f, { 4 } },
        { 5, 1.0f, { 5 } },
        { 6, 1.0f, { 6 } },
        { 7, 1.0f, {} },
        { 8, 1.0f, { 0 } },
        { 9, 1.0f, { 0 } },
        { 10, 1.0f, { 0 } },
        { 11, 1.0f, { 1 } },
        { 12, 1.0f, { 1 } },
        { 13, 1.0f, { 1 } },
        { 14, 1.0f, { 2 } },
        { 15, 1.0f, { 2 } },
        { 16, 1.0f, { 3 } },
        { 17, 1.0f, { 3 } },
        { 18, 1.0f, { 4 } },
        { 19, 1.0f, { 4 } },
        { 20, 0.0f, { 5 } },
        { 21, 1.0f, { 6 } },
        { 22, 1.0f, { 2, 3 } },
        { 23, 1.0f, { 5, 6 } },
        { 24, 1.0f, { 0, 1, 2, 3, 4, 5, 6 } },
        { -1, 1.0f, {} },
        { 25, 1.0f, {} },
        { 1000, 1.0f, {} },
    };

    // One reference render at the 0.5 baseline serves every case. It runs 6000 samples, so the
    // last hit at sample 1500 plays for 4500 samples.
    KarvelonCore reference (nullptr);
    reference.setSampleRate (44100.0f);
    setAll (reference, 0.5f);
    const auto expected = render (reference, 6000, everyVoiceInTurn);

    for (const auto& c : cases)
    {
        // A fresh core per case, built exactly like the reference, so the single setParameter call
        // is the only difference.
        KarvelonCore core (nullptr);
        core.setSampleRate (44100.0f);
        setAll (core, 0.5f);
        core.setParameter (c.index, c.value);
        const auto got = render (core, 6000, everyVoiceInTurn);

        for (int o = 0; o < KarvelonCore::numVoiceOutputs; ++o)
        {
            // An output counts as changed as soon as one sample differs; the inner loop stops at
            // the first difference.
            bool same = true;
            for (size_t i = 0; i < got.size() && same; ++i)
                same = got[i][(size_t) o] == expected[i][(size_t) o];

            // The check runs both ways: a changed output must be listed, and a listed output must
            // change.
            EXPECT_EQ (! same, c.changedOutputs.count (o) == 1) << "parameter " << c.index << ", output " << o;
        }
    }
}

// For instruments 7, 8 and -1, with every parameter at 1.0 and the trigger output following that
// instrument, no voice output may exceed 1e-15 over 1000 samples while the trigger pulse must
// exceed 0.2.
TEST (KarvelonCore, AccentAndUnknownInstrumentsStartNoVoiceButReachTheTriggerOutput)
{
    for (const int instrument : { 7, 8, -1 })
    {
        KarvelonCore core (nullptr);
        core.setSampleRate (44100.0f);
        setAll (core, 1.0f);
        core.setTriggerOutputInstrument (instrument);
        core.setTriggerOutputState (true);
        core.trigger (instrument, 1.0f);

        double voices = 0.0, pulse = 0.0;
        Frame out {};
        for (int i = 0; i < 1000; ++i)
        {
            core.process (out.data());
            for (const double s : out)
                voices = std::max (voices, std::abs (s));
            pulse = std::max (pulse, std::abs (core.processTriggerOutput()));
        }

        EXPECT_LT (voices, 1e-15) << instrument;
        EXPECT_GT (pulse, 0.2) << instrument;
    }
}

//==============================================================================
TEST (KarvelonCore, LinkedTomsSoundTogetherAtTheLowTomsLevel)
{
    KarvelonCore core (nullptr);
    core.setSampleRate (44100.0f);
    setAll (core, 0.5f);
    // Low tom at full level, high tom at 0 and the link on: any high tom output would have to come
    // from its own zero level.
    core.setParameter (KarvelonCore::lowTomLevel, 1.0f);
    core.setParameter (KarvelonCore::hiTomLevel, 0.0f);
    core.setParameter (KarvelonCore::tomsLinkedSwitch, 1.0f);

    // The high tom alone, at level 0 of its own, is heard on the low tom's output.
    const auto linked = render (core, 3000, { { 0, { { KarvelonCore::hiTomVoice, 1.0f } } } });
    // A low tom peak above 0.01 shows the hit sounds at the low tom's level; the high tom's own
    // output must be exactly 0 on every frame.
    EXPECT_GT (peakOf (linked, KarvelonCore::lowTomVoice), 0.01);
    for (const auto& frame : linked)
        ASSERT_EQ (frame[KarvelonCore::hiTomVoice], 0.0);

    // Unlinked, it glides back from the low tom's level towards its own 0.
    core.setParameter (KarvelonCore::tomsLinkedSwitch, 0.0f);
    // No new hit follows. These 20000 samples continue the earlier high tom hit after the link is
    // switched off.
    const auto unlinked = render (core, 20000);
    // The first 50 samples must carry some high tom signal, because its level starts from the low
    // tom's. From sample 15000 on, its peak must be under 1% of the peak of the whole render.
    EXPECT_GT (peakOf ({ unlinked.begin(), unlinked.begin() + 50 }, KarvelonCore::hiTomVoice), 1e-4);
    EXPECT_LT (peakOf (unlinked, KarvelonCore::hiTomVoice, 15000), 0.01 * peakOf (unlinked, KarvelonCore::hiTomVoice));
}

// A closed hat hit with the open level at 1 and the closed level at 0, at 48 kHz. Linked, the hit
// sounds through the open output and the closed output stays exactly 0. Unlinked, the closed hat
// at level 0 leaves both outputs below 1e-6.
TEST (KarvelonCore, LinkedHiHatsSoundBothThroughTheOpenOutput)
{
    for (const bool linked : { false, true })
    {
        KarvelonCore core (nullptr);
        core.setSampleRate (48000.0f);
        setAll (core, 0.5f);
        core.setParameter (KarvelonCore::openHiHatLevel, 1.0f);
        core.setParameter (KarvelonCore::closedHiHatLevel, 0.0f);
        core.setParameter (KarvelonCore::hiHatsLinkedSwitch, linked ? 1.0f : 0.0f);

        const auto out = render (core, 4000, { { 0, { { KarvelonCore::closedHiHatVoice, 1.0f } } } });

        if (linked)
        {
            EXPECT_GT (peakOf (out, KarvelonCore::openHiHatVoice), 0.01);
            for (const auto& frame : out)
                ASSERT_EQ (frame[KarvelonCore::closedHiHatVoice], 0.0);
        }
        else
        {
            EXPECT_LT (peakOf (out, KarvelonCore::openHiHatVoice), 1e-6);
            EXPECT_LT (peakOf (out, KarvelonCore::closedHiHatVoice), 1e-6);
        }
    }
}

// The choke sets the open hat's release to 0.0003 k, but once the decay drive is above 0.5 the core's
// timer overwrites that coefficient on every sample. Kept as designed; this pins down what happens.
TEST (KarvelonCore, DecayDriveAboveHalfOverridesTheChoke)
{
    struct Case
    {
        float openDecay;
        bool driveAboveHalf;
        double releaseAfterChoke; // per sample at 44.1 kHz (k = 1)
    };

    // Open decay 0 pushes on every sample: the drive reaches its ceiling 1 and the timer sets
    // (1 - 0.5) * 0.001 + 2e-5 = 0.00052. Open decay 1 never lifts the drive past 0.5.
    const Case cases[] = { { 0.0f, true, 0.00052 }, { 1.0f, false, 0.0003 } };

    for (const auto& c : cases)
    {
        KarvelonCore core (nullptr);
        core.setSampleRate (44100.0f);
        setAll (core, 0.5f);
        core.setParameter (KarvelonCore::openHiHatDecay, c.openDecay);

        // The open hat is hit at sample 0, and its 2000-sample tail lets the decay drive settle
        // before it is compared with 0.5.
        render (core, 2000, { { 0, { { KarvelonCore::openHiHatVoice, 1.0f } } } });
        EXPECT_EQ (core.getHiHats().getOpenDecayDrive() > 0.5, c.driveAboveHalf);

        // The 60 samples after the closed hit outlast the 49-sample closed gate at 44.1 kHz, so
        // the choke has fired before the release coefficient is read.
        render (core, 60, { { 0, { { KarvelonCore::closedHiHatVoice, 1.0f } } } });
        // A tolerance of 1e-15 demands the exact coefficient, so 0.00052 and 0.0003 cannot be
        // confused.
        EXPECT_NEAR (core.getHiHats().getOpenReleaseCoef(), c.releaseAfterChoke, 1e-15) << c.openDecay;
    }
}

//==============================================================================
TEST (KarvelonCore, FreshCoresGivenTheSameCallsAreBitIdentical)
{
    // Two cores given identical rate, parameters and hits must produce frames that compare equal
    // element by element. Nothing in a freshly built core may depend on anything other than these
    // calls.
    KarvelonCore a (nullptr), b (nullptr);
    for (auto* core : { &a, &b })
    {
        core->setSampleRate (96000.0f);
        setAll (*core, 0.6f);
        core->setParameter (KarvelonCore::hiHatsLinkedSwitch, 0.0f);
    }

    EXPECT_EQ (render (a, 8000, everyVoiceInTurn), render (b, 8000, everyVoiceInTurn));
}

TEST (KarvelonCore, NoiseAndMetalRestartAfterARateChange)
{
    // `used` renders 3000 samples with hits at 44.1 kHz and then switches to 48 kHz, while `fresh`
    // only ever sees 48 kHz. For their noise and both metal samples to match over the next 5000
    // samples, setSampleRate must return those generators to their starting state.
    KarvelonCore used (nullptr), fresh (nullptr);
    used.setSampleRate (44100.0f);
    setAll (used, 0.5f);
    render (used, 3000, everyVoiceInTurn);
    used.setSampleRate (48000.0f);

    fresh.setSampleRate (48000.0f);
    setAll (fresh, 0.5f);

    Frame out {};
    for (int i = 0; i < 5000; ++i)
    {
        used.process (out.data());
        // Both cores write into the same frame buffer. Only the generator samples are compared,
        // not the voice outputs.
        fresh.process (out.data());
        ASSERT_EQ (used.getNoiseSource().getSample(), fresh.getNoiseSource().getSample()) << i;
        ASSERT_EQ (used.getMetalSource().getMetal1(), fresh.getMetalSource().getMetal1()) << i;
        ASSERT_EQ (used.getMetalSource().getMetal2(), fresh.getMetalSource().getMetal2()) << i;
    }
}

//==============================================================================
// Every voice hit at once, at full level and master volume with every other parameter at one extreme: the
// output stays finite and bounded at every rate, also where the 7117, 8200 and 9200 Hz corners lie above
// the Nyquist limit.
TEST (KarvelonCore, AllVoicesAtOnceStayFiniteAndBoundedFrom8To384kHz)
{
    // Thirteen rates, each run twice: once with every parameter at 0 and once with every parameter
    // at 1.
    for (const float sr : { 8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f,
                            176400.0f, 192000.0f, 352800.0f, 384000.0f })
    {
        for (const float value : { 0.0f, 1.0f })
        {
            KarvelonCore core (nullptr);
            core.setSampleRate (sr);
            setAll (core, value);
            // Sets every index from bassDrumLevel through closedHiHatLevel to 1, whatever the
            // extreme chose for them.
            for (int level = KarvelonCore::bassDrumLevel; level <= KarvelonCore::closedHiHatLevel; ++level)
                core.setParameter (level, 1.0f);
            core.setParameter (KarvelonCore::masterVolume, 1.0f);
            // With both links off, every voice drives its own output.
            core.setParameter (KarvelonCore::tomsLinkedSwitch, 0.0f);
            core.setParameter (KarvelonCore::hiHatsLinkedSwitch, 0.0f);
            core.setTriggerOutputState (true);

            double peak = 0.0;
            bool finite = true;
            Frame out {};
            // Half a second of samples, with every instrument fired at sample 0 and again at the
            // quarter second. At 8000 Hz, for example, that is 4000 samples with the second burst
            // at sample 2000.
            for (int i = 0; i < (int) (sr * 0.5f); ++i)
            {
                if (i == 0 || i == (int) (sr * 0.25f))
                    for (int instrument = 0; instrument < KarvelonCore::numInstruments; ++instrument)
                        core.trigger (instrument, 1.0f);

                core.process (out.data());
                const double pulse = core.processTriggerOutput();
                // Once any pulse or output sample is NaN or infinite, finite stays false for the
                // rest of the run.
                finite = finite && std::isfinite (pulse);
                for (const double s : out)
                {
                    finite = finite && std::isfinite (s);
                    peak = std::max (peak, std::abs (s));
                }
            }

            EXPECT_TRUE (finite) << sr << " Hz, parameters " << value;
            // The bound of 8 applies only to the voice outputs; the trigger pulse is checked only
            // for being finite.
            EXPECT_LT (peak, 8.0) << sr << " Hz, parameters " << value;
        }
    }
}
