#pragma once

// Test-side views of the voices' internal state, for checks that no output sample can show directly.

#include "KarvelonBassDrum.h"
#include "KarvelonHiTom.h"
#include "KarvelonLowTom.h"
#include "KarvelonSnareDrum.h"

#include <cstdint>
#include <vector>

struct BassDrumProbe : KarvelonBassDrum
{
    using KarvelonBassDrum::damping1;
    using KarvelonBassDrum::levelSmoothed;
    using KarvelonBassDrum::lowPassPole;
    using KarvelonBassDrum::pitchFactor;
    using KarvelonBassDrum::pulseGate;
    using KarvelonBassDrum::toneGainTarget;
};

struct SnareDrumProbe : KarvelonSnareDrum
{
    using KarvelonSnareDrum::frequency;
    using KarvelonSnareDrum::gate;
    using KarvelonSnareDrum::levelSmoothed;
    using KarvelonSnareDrum::noiseEnvelopeCoefficient;
    using KarvelonSnareDrum::pitchEnvelope;
};

template <typename Tom>
struct TomProbe : Tom
{
    using KarvelonTom::amplitude;
    using KarvelonTom::damping;
    using KarvelonTom::frequency;
    using KarvelonTom::gate;
    using KarvelonTom::levelSmoothed;
    using KarvelonTom::noiseEnvelope;
    using KarvelonTom::noiseEnvelopeCoefficient;
    using KarvelonTom::pitchEnvelope;
};

/** The peak follower of any voice. */
inline double peakOf (const KarvelonInstrument& voice)
{
    struct Peek : KarvelonInstrument
    {
        static double of (const KarvelonInstrument& v) { return v.*(&Peek::peak); }
    };

    return Peek::of (voice);
}

/** The hold stage on its own, with its glide opened fully so that the output shows the held value. */
struct HoldProbe : KarvelonInstrument
{
    explicit HoldProbe (double sampleRate)
    {
        setSampleRate (sampleRate);
        holdSmoothing = 1.0;
    }

    double hold (double x) { return applyHold (x); }
};

/** Uniform noise in [-0.75, 0.75), like the core's noise signal; the same sequence on every run. */
inline std::vector<double> testNoise (int frames, std::uint32_t seed = 12345)
{
    std::vector<double> values ((size_t) frames);

    for (auto& v : values)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (seed / 4294967296.0 - 0.5) * 1.5;
    }

    return values;
}
