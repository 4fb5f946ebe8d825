/*
 * Prepares the metal source for a rate. Each oscillator gets a period in samples and a
 * whole-sample high threshold from its tuning, and both band-pass centres pass through
 * BandPass::limitCentre. Phases, filters and signals then restart, so process() begins from a
 * known state.
 */
#include "MetalSource.h"

#include <cmath>

namespace
{
struct OscillatorTuning
{
    double frequencyHz;
    double duty;
};

// Inharmonic ratios, with duties slightly off a half for more partials.
constexpr std::array<OscillatorTuning, MetalSource::numOscillators> tunings { {
    { 395.77, 0.483 },
    { 904.6, 0.5 },
    { 1387.8, 0.535 },
    { 516.43, 0.475 },
    { 658.6, 0.5 },
    { 694.23, 0.5 },
} };

constexpr double brightCentreRadiansPerSecond = 44717.429831197114; // 2 pi 7117 Hz
constexpr double darkCentreRadiansPerSecond = 22324.15739640907;    // 2 pi 3553 Hz
} // namespace

void MetalSource::setSampleRate (const SampleRate& rate)
{
    for (std::size_t i = 0; i < oscillators.size(); ++i)
    {
        auto& o = oscillators[i];
        o.period = rate.sampleRate / tunings[i].frequencyHz;
        // At 48000 Hz the first oscillator's period is 48000 / 395.77 ≈ 121.28 samples, and its
        // threshold is trunc (121.28 * 0.483) = 58.
        o.highThreshold = std::trunc (o.period * tunings[i].duty);
        o.phase = 0.0;
        o.output = 0.5;
    }

    const double w1 = BandPass::limitCentre (brightCentreRadiansPerSecond / rate.sampleRate);
    bandPass1.setCoefficients (w1, std::sin (w1) * 0.125);
    bandPass1.reset();

    const double w2 = BandPass::limitCentre (darkCentreRadiansPerSecond / rate.sampleRate);
    bandPass2.setCoefficients (w2, std::sin (w2) / 5.0);
    bandPass2.reset();

    metal = metal1 = metal2 = 0.0;
}
