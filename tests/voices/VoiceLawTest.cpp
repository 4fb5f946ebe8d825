// Parameter laws at both ends of the range and trigger-gate lengths. Expected values are the voices'
// published figures (resonator pitches, corners, dampings, decays), worked out by hand.

#include "VoiceProbes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double sr = 44100.0;

// Inverts c = 2 sin (π f / sr). For example, a coefficient of 2 sin (π / 100) ≈ 0.0628 gives asin
// (0.0314) × 44100 / π = 441 Hz.
double hzFromCoefficient (double c)
{
    return std::asin (c / 2.0) * sr / pi;
}

// The expected ends, 30.67 and 92.01 Hz from 61.34 Hz, mean pitchFactor runs from 0.5 at tune 0 to
// 1.5 at tune 1.
double bassResonator1Hz (double v)
{
    BassDrumProbe d;
    d.setSampleRate (sr);
    d.setTune (v);
    return 61.34 * d.pitchFactor;
}

// The same factor applied to the 130 Hz resonator gives 65 to 195 Hz.
double bassResonator2Hz (double v)
{
    BassDrumProbe d;
    d.setSampleRate (sr);
    d.setTune (v);
    return 130.0 * d.pitchFactor;
}

// Reads a one-pole coefficient as p = exp (-2π f / sr), so f = -ln (p) sr / 2π. The law spans 20
// Hz to 1600 Hz.
double bassLowPassCornerHz (double v)
{
    BassDrumProbe d;
    d.setSampleRate (sr);
    d.setTone (v);
    return -std::log (d.lowPassPole) * sr / (2.0 * pi);
}

double bassToneGain (double v)
{
    BassDrumProbe d;
    d.setSampleRate (sr);
    d.setTone (v);
    return d.toneGainTarget;
}

// damping1 is read after a hit and one rendered sample, not straight after setDecay.
double bassDamping (double v)
{
    BassDrumProbe d;
    d.setSampleRate (sr);
    d.setDecay (v);
    d.trigger (1.0);
    d.process();
    return d.damping1;
}

// The resonator's pitch once the blip has gone.
double snareRestingHz (double v)
{
    SnareDrumProbe d;
    d.setSampleRate (sr);
    d.setTune (v);
    d.trigger (1.0);
    // Zeroing the pitch envelope after the trigger leaves only the tune in the frequency that the
    // next sample computes.
    d.pitchEnvelope = 0.0;
    d.processInput (0.0);
    return hzFromCoefficient (d.frequency);
}

// Per-sample decay of the noise envelope once the gate has closed.
double snareNoiseDecay (double v)
{
    SnareDrumProbe d;
    d.setSampleRate (sr);
    d.setTone (v);
    d.trigger (1.0);

    // 100 samples outlast the trigger gate, which is 49 samples at this rate, so the coefficient
    // read is the one used after the gate has closed.
    for (int i = 0; i < 100; ++i)
        d.processInput (0.0);

    return d.noiseEnvelopeCoefficient;
}

template <typename Tom>
double tomRestingHz (double v)
{
    TomProbe<Tom> t;
    t.setSampleRate (sr);
    t.setTune (v);
    t.trigger (1.0);
    t.pitchEnvelope = 0.0;
    t.processInput (0.0);
    return hzFromCoefficient (t.frequency);
}

// Read straight after setDecay with no rate set and no hit, so the test takes damping to depend on
// decay alone.
double tomDamping (double v)
{
    TomProbe<KarvelonLowTom> t;
    t.setDecay (v);
    return t.damping;
}

double tomNoiseDecay (double v)
{
    TomProbe<KarvelonLowTom> t;
    t.setSampleRate (sr);
    t.setDecay (v);
    t.trigger (1.0);

    for (int i = 0; i < 100; ++i)
        t.processInput (0.0);

    return t.noiseEnvelopeCoefficient;
}

struct LawCase
{
    const char* name;
    // A function of the parameter value, evaluated at 0 and at 1 by the test.
    double (*law) (double);
    double atZero;
    double atOne;
    double tolerance; // half a unit of the figures' last digit
};

class VoiceLaw : public ::testing::TestWithParam<LawCase>
{
};

// Only the two ends of each range are checked; the curve between them is not.
TEST_P (VoiceLaw, HoldsAtBothEnds)
{
    const auto& c = GetParam();
    EXPECT_NEAR (c.law (0.0), c.atZero, c.tolerance);
    EXPECT_NEAR (c.law (1.0), c.atOne, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (
    Voices, VoiceLaw,
    ::testing::Values (LawCase { "BassResonator1Hz", bassResonator1Hz, 30.67, 92.01, 5e-3 },
                       LawCase { "BassResonator2Hz", bassResonator2Hz, 65.0, 195.0, 1e-9 },
                       LawCase { "BassLowPassCornerHz", bassLowPassCornerHz, 20.0, 1600.0, 1e-6 },
                       LawCase { "BassToneGain", bassToneGain, 4.0, 1.0, 1e-9 },
                       LawCase { "BassDamping", bassDamping, 0.195, 0.065, 1e-12 },
                       LawCase { "SnareRestingHz", snareRestingHz, 158.25, 281.32, 5e-3 },
                       LawCase { "SnareNoiseDecay", snareNoiseDecay, 0.0078, 0.0001, 1e-12 },
                       LawCase { "LowTomRestingHz", tomRestingHz<KarvelonLowTom>, 99.0, 176.0, 5e-3 },
                       LawCase { "HiTomRestingHz", tomRestingHz<KarvelonHiTom>, 149.25, 265.33, 5e-3 },
                       LawCase { "TomDamping", tomDamping, 0.25, 0.01, 1e-12 },
                       LawCase { "TomNoiseDecay", tomNoiseDecay, 0.00075, 0.00004, 1e-12 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The gate lasts trunc (sr x 0.001125) samples: 49.6125 -> 49 at 44.1 kHz. At 48 kHz the product is 54 in
// exact arithmetic, but 0.001125 is held a little low as a double and 48000 times it rounds to
// 53.99999999999999, so the gate lasts 53 samples.
struct GateCase
{
    double sampleRate;
    int samples;
};

class TriggerGate : public ::testing::TestWithParam<GateCase>
{
protected:
    // Counts open samples over 200 renders, which cover the longest expected gate of 53. It does
    // not require the open samples to be consecutive.
    template <typename Voice, typename Render, typename IsOpen>
    static int openSamples (Voice& voice, Render render, IsOpen isOpen)
    {
        // GetParam is static, so this static helper can read the rate directly.
        voice.setSampleRate (GetParam().sampleRate);
        voice.trigger (1.0);
        int open = 0;

        for (int i = 0; i < 200; ++i)
        {
            render();
            open += isOpen() ? 1 : 0;
        }

        return open;
    }
};

// All four voices must share the same gate length at each rate.
TEST_P (TriggerGate, StaysOpenForTheWholeSamplesOfItsLength)
{
    const auto expected = GetParam().samples;

    // The bass drum takes no input and exposes its gate as pulseGate; the other voices render with
    // a zero input.
    BassDrumProbe bass;
    EXPECT_EQ (openSamples (
                   bass, [&] { bass.process(); }, [&] { return bass.pulseGate != 0.0; }),
               expected)
        << "bass drum";

    SnareDrumProbe snare;
    EXPECT_EQ (openSamples (
                   snare, [&] { snare.processInput (0.0); }, [&] { return snare.gate != 0.0; }),
               expected)
        << "snare drum";

    TomProbe<KarvelonLowTom> low;
    EXPECT_EQ (openSamples (
                   low, [&] { low.processInput (0.0); }, [&] { return low.gate != 0.0; }),
               expected)
        << "low tom";

    TomProbe<KarvelonHiTom> high;
    EXPECT_EQ (openSamples (
                   high, [&] { high.processInput (0.0); }, [&] { return high.gate != 0.0; }),
               expected)
        << "high tom";
}

INSTANTIATE_TEST_SUITE_P (Rates, TriggerGate, ::testing::Values (GateCase { 44100.0, 49 }, GateCase { 48000.0, 53 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.sampleRate) + "Hz"; });
} // namespace
