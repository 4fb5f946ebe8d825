// Behaviour at the edges: calls that must change nothing, the hold stage's freezes, the snare's noise
// gate, the toms' noise envelope at very high rates, and idle voices under denormal flushing.

#include "AnyVoice.h"
#include "VoiceProbes.h"
#include "dsp/DenormalFlushGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <type_traits>
#include <vector>

namespace
{
//==============================================================================
// A zero velocity and a rate that is not finite and positive are ignored: a voice given them renders
// exactly as its twin that was not.
struct IgnoredCall
{
    const char* name;
    std::function<void (AnyVoice&)> apply;
};

const IgnoredCall ignoredCalls[] = {
    { "ZeroVelocity", [] (AnyVoice& v) { v.trigger (0.0); } },
    { "ZeroRate", [] (AnyVoice& v) { v.setSampleRate (0.0); } },
    { "NegativeRate", [] (AnyVoice& v) { v.setSampleRate (-44100.0); } },
    { "NaNRate", [] (AnyVoice& v) { v.setSampleRate (std::numeric_limits<double>::quiet_NaN()); } },
    { "InfiniteRate", [] (AnyVoice& v) { v.setSampleRate (std::numeric_limits<double>::infinity()); } },
};

class IgnoredCallTest : public ::testing::TestWithParam<std::tuple<VoiceKind, IgnoredCall>>
{
};

TEST_P (IgnoredCallTest, ChangesNothing)
{
    const auto [kind, call] = GetParam();
    AnyVoice voice (kind), twin (kind);

    for (auto* v : { &voice, &twin })
    {
        v->setSampleRate (44100.0);
        v->setAll (0.5);
        v->trigger (1.0);
    }

    const auto noise = testNoise (4000);
    int differing = 0;

    for (size_t i = 0; i < noise.size(); ++i)
    {
        if (i == 100)
            call.apply (voice);

        differing += voice.next (noise[i]) != twin.next (noise[i]) ? 1 : 0;
    }

    EXPECT_EQ (differing, 0);
    EXPECT_EQ (voice.isActive(), twin.isActive());
}

INSTANTIATE_TEST_SUITE_P (Voices, IgnoredCallTest,
                          ::testing::Combine (::testing::ValuesIn (allVoiceKinds), ::testing::ValuesIn (ignoredCalls)),
                          [] (const auto& info)
                          { return nameOf (std::get<0> (info.param)) + std::get<1> (info.param).name; });

//==============================================================================
// A new rate silences a sounding voice at once. The toms also start their level glide again from 0; the
// bass drum and the snare keep the level they had glided to.
template <typename Probe>
class RateChange : public ::testing::Test
{
};

using RateChangeProbes =
    ::testing::Types<BassDrumProbe, SnareDrumProbe, TomProbe<KarvelonLowTom>, TomProbe<KarvelonHiTom>>;
TYPED_TEST_SUITE (RateChange, RateChangeProbes);

TYPED_TEST (RateChange, SilencesAtOnceAndOnlyTheTomsRestartTheirLevel)
{
    TypeParam voice;
    auto next = [&voice]
    {
        if constexpr (std::is_base_of_v<KarvelonBassDrum, TypeParam>)
            return voice.process();
        else
            return voice.processInput (0.0);
    };

    voice.setSampleRate (44100.0);
    voice.setLevel (1.0);

    for (int i = 0; i < 3000; ++i)
        next();

    voice.trigger (1.0);

    for (int i = 0; i < 100; ++i)
        next();

    // 3100 samples of a 0.002 glide: 1 - 0.998^3100 = 0.998.
    const auto levelBefore = voice.levelSmoothed;
    ASSERT_TRUE (voice.isActive());
    ASSERT_GT (levelBefore, 0.99);

    voice.setSampleRate (48000.0);

    EXPECT_FALSE (voice.isActive());
    EXPECT_EQ (voice.levelSmoothed, (std::is_base_of_v<KarvelonTom, TypeParam> ? 0.0 : levelBefore));
    EXPECT_LT (std::abs (next()), 1e-15);
}

//==============================================================================
// The hold stage freezes a signal at its entry value each time it passes through 0.25..0.35, for at most
// floor (10 x sr / 44100) + 2 samples (12 at 44.1 kHz, 23 at 96 kHz), once per direction.
std::vector<double> ramp (double from, double to, double step)
{
    std::vector<double> xs;
    const auto n = (int) std::round ((to - from) / step);

    for (int i = 0; i <= n; ++i)
        xs.push_back (from + i * step);

    return xs;
}

std::vector<double> join (std::initializer_list<std::vector<double>> parts)
{
    std::vector<double> all;

    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());

    return all;
}

// Lengths of the runs in which the output stood still while the input moved.
std::vector<int> freezes (HoldProbe& probe, const std::vector<double>& xs)
{
    std::vector<int> runs;
    double last = std::numeric_limits<double>::quiet_NaN();
    double lastX = last;
    int run = 1;

    for (const auto x : xs)
    {
        const auto out = probe.hold (x);

        if (out == last && x != lastX)
        {
            ++run;
        }
        else
        {
            if (run > 1)
                runs.push_back (run);

            run = 1;
        }

        last = out;
        lastX = x;
    }

    if (run > 1)
        runs.push_back (run);

    return runs;
}

struct HoldCase
{
    const char* name;
    double sampleRate;
    std::vector<double> input;
    std::vector<int> expectedFreezes;
};

class HoldStage : public ::testing::TestWithParam<HoldCase>
{
};

TEST_P (HoldStage, FreezesAsTheBandRuleSays)
{
    const auto& c = GetParam();
    HoldProbe probe (c.sampleRate);
    EXPECT_EQ (freezes (probe, c.input), c.expectedFreezes);
}

const auto slowRise = ramp (0.2005, 0.3995, 0.001);
const auto slowFall = ramp (0.3995, 0.2005, -0.001);

INSTANTIATE_TEST_SUITE_P (
    Cases, HoldStage,
    ::testing::Values (
        HoldCase { "SlowRiseAt44k", 44100.0, slowRise, { 12 } },
        HoldCase { "SlowRiseAt96k", 96000.0, slowRise, { 23 } },
        // Five samples inside the band: the hold ends when the signal leaves it.
        HoldCase { "FastRiseLeavesEarly", 44100.0, ramp (0.205, 0.405, 0.02), { 5 } },
        // A second rise does not freeze until the signal has fallen through the band.
        HoldCase { "OncePerDirection", 44100.0, join ({ slowRise, slowRise, slowFall, slowRise }), { 12, 12, 12 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The snare's noise gate glides open and snaps shut on every negative noise sample, so a constant
// negative input silences the snappy part while a constant zero or positive one lets it through.
struct GateInputCase
{
    const char* name;
    double input;
    bool snappyHeard;
};

class SnareNoiseGate : public ::testing::TestWithParam<GateInputCase>
{
};

TEST_P (SnareNoiseGate, FollowsTheSignOfTheNoise)
{
    const auto& c = GetParam();

    auto render = [&] (double snappy)
    {
        KarvelonSnareDrum snare;
        snare.setSampleRate (44100.0);
        snare.setTone (0.5);
        snare.setTune (0.5);
        snare.setLevel (1.0);
        snare.setSnappy (snappy);
        snare.trigger (1.0);
        std::vector<double> out (4000);

        for (auto& s : out)
            s = snare.processInput (c.input);

        return out;
    };

    const auto withSnappy = render (1.0);
    const auto toneOnly = render (0.0);
    double largestDifference = 0.0;

    for (size_t i = 0; i < withSnappy.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (withSnappy[i] - toneOnly[i]));

    if (c.snappyHeard)
        EXPECT_GT (largestDifference, 1e-4);
    else
        EXPECT_LT (largestDifference, 1e-15);
}

INSTANTIATE_TEST_SUITE_P (Inputs, SnareNoiseGate,
                          ::testing::Values (GateInputCase { "Negative", -0.5, false },
                                             GateInputCase { "Zero", 0.0, true },
                                             GateInputCase { "Positive", 0.5, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The toms' noise envelope rises towards the hit's amplitude by 0.2 x sr / 44100 of the distance per
// sample; above 220.5 kHz that step would pass the target and from 441 kHz grow without end.
class TomNoiseRise : public ::testing::TestWithParam<double>
{
};

TEST_P (TomNoiseRise, NeverPassesTheAmplitude)
{
    const auto sr = GetParam();
    TomProbe<KarvelonLowTom> low;
    TomProbe<KarvelonHiTom> high;

    for (KarvelonTom* tom : { (KarvelonTom*) &low, (KarvelonTom*) &high })
    {
        tom->setSampleRate (sr);
        tom->setTune (0.5);
        tom->setDecay (0.5);
        tom->setLevel (1.0);
        tom->trigger (1.0);
    }

    const auto noise = testNoise (4000);
    double overshoot = 0.0;
    bool finite = true;

    for (const auto x : noise)
    {
        finite = finite && std::isfinite (low.processInput (x)) && std::isfinite (high.processInput (x));
        overshoot = std::max ({ overshoot, low.noiseEnvelope - low.amplitude, high.noiseEnvelope - high.amplitude });
    }

    EXPECT_TRUE (finite);
    EXPECT_LE (overshoot, 1e-12);
}

INSTANTIATE_TEST_SUITE_P (HighRates, TomNoiseRise, ::testing::Values (300000.0, 441000.0, 882000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });

//==============================================================================
TEST (DenormalFlushGuard, FlushesWhileAliveAndRestoresAfter)
{
    volatile double tiny = 1e-300;
    volatile double scale = 1e-15;

    {
        DenormalFlushGuard guard;
        EXPECT_EQ (tiny * scale, 0.0);
    }

    EXPECT_EQ (std::fpclassify (tiny * scale), FP_SUBNORMAL);
}

// After a hit has ended the peak follower keeps decaying; a few minutes on (at 8 kHz, where it decays
// fastest per sample) the snare's and toms' followers sit on a denormal for good. Under the guard they
// reach zero instead, and no output sample changes.
class IdleVoice : public ::testing::TestWithParam<VoiceKind>
{
};

TEST_P (IdleVoice, FlushingChangesNoSampleAndKeepsThePeakFollowerOutOfDenormals)
{
    const auto kind = GetParam();
    AnyVoice plain (kind), flushed (kind);

    for (auto* v : { &plain, &flushed })
    {
        v->setSampleRate (8000.0);
        v->setAll (0.5);
        v->trigger (1.0);
    }

    constexpr int frames = 4200000;
    const auto noise = testNoise (1 << 16);
    int differing = 0;

    for (int i = 0; i < frames; ++i)
    {
        const auto x = noise[(size_t) i & 0xffff];
        const auto a = plain.next (x);
        DenormalFlushGuard guard;
        differing += a != flushed.next (x) ? 1 : 0;
    }

    EXPECT_EQ (differing, 0);
    EXPECT_FALSE (plain.isActive());
    EXPECT_NE (std::fpclassify (peakOf (flushed.voice())), FP_SUBNORMAL);

    // The bass drum's output high-pass keeps a tail of about 1e-18 that holds its follower above the
    // denormal range; the others follow silence.
    const auto sinks = kind != VoiceKind::bassDrum;
    EXPECT_EQ (std::fpclassify (peakOf (plain.voice())) == FP_SUBNORMAL, sinks);
}

INSTANTIATE_TEST_SUITE_P (Voices, IdleVoice, ::testing::ValuesIn (allVoiceKinds),
                          [] (const auto& info) { return nameOf (info.param); });
} // namespace
