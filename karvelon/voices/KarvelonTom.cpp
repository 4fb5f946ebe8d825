/*
 * Renders a tom. Each sample, the high-passed trigger gate rings a resonator tuned to base x R
 * plus a decaying pitch envelope. Band-passed noise, scaled by its own envelope, is mixed in
 * before the hold stage. trigger loads the envelopes, and setSampleRate rebuilds the filters and
 * per-sample coefficients.
 */
#include "KarvelonTom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;

constexpr double amplitudePerVelocity = 2.6449999809265137; // 2.645 in single precision
constexpr double noiseAttackPerRateRatio = 0.2;
constexpr double fastestGlide = 1.0; // reaches the target in one sample

constexpr double restingFrequencyRadians = 640.8849013323178; // pi x 204 Hz
constexpr double driveGain = 6.5;
constexpr double clickHighPassHz = 3000.0;
constexpr double noiseBandCentreRadians = 1445.132620651305; // 2 pi x 230 Hz, per sample at 1 Hz
constexpr double noiseBandwidthTerm = 0.08664339756999316;   // a quarter of an octave
constexpr double noiseMix = 0.15;
constexpr double voiceGain = 0.2;

double dampingFor (double decay)
{
    // This is 25 to the power (1 - decay), times 0.01: a decay of 0.5 gives 5 x 0.01 = 0.05.
    return std::pow (24.99999999995606, 1.0 - decay) * 0.010000000000017375 - 1.5827973089844548e-14;
}
} // namespace

KarvelonTom::KarvelonTom (double pitchEnvelopeDecayToUse, double baseFrequencyHz, double pitchEnvelopeDepthHz,
                          double outputGainToUse)
    : pitchEnvelopeDecay (pitchEnvelopeDecayToUse), baseFrequency (baseFrequencyHz),
      pitchEnvelopeDepth (pitchEnvelopeDepthHz), outputGain (outputGainToUse)
{
}

void KarvelonTom::setTune (double t)
{
    tune = t;
    // 0.75 at 0, about 1.0 at 0.5 (0.75 x 1.3332), and 1.3333 at 1.
    tuneRatio = std::pow (1.7774222400038204, t) * 0.7503001200463707 - 0.0003001200472511946;
}

void KarvelonTom::setDecay (double d)
{
    decay = d;
    damping = dampingFor (d);
    // At d = 0 this gives (0.0014694 + 0.0000306) x 0.5 = 0.00075; the exponential term falls to
    // about 3.4 % at d = 1.
    noiseDecay = (std::exp (d * 10.0 * -0.33928985789910066) * 0.0014693877550699854 + 3.0612244943244945e-05) * 0.5;
}

void KarvelonTom::setLevel (double v)
{
    level = v;
    levelTarget = v;
}

void KarvelonTom::trigger (double velocity)
{
    if (velocity == 0.0)
        return;

    KarvelonInstrument::trigger (velocity);
    amplitude = velocity * amplitudePerVelocity;
    // Truncated: at 44.1 kHz, 49.6 becomes 49, and the gate closes on the 50th processed sample.
    gateCountdown = (std::int32_t) gateSamples();
    gate = amplitude;
    noiseEnvelopeTarget = amplitude;
    // The rise is 0.2 per sample at 44.1 kHz and grows with the rate; held at one step to the target so
    // that the envelope cannot overshoot and diverge above 220.5 kHz.
    noiseEnvelopeCoefficient = std::min (noiseAttackPerRateRatio * rate.rateRatio, fastestGlide);
    // The pitch starts at base x R + depth: for the high tom at tune 0.5 that is 199 + 15 = 214
    // Hz.
    pitchEnvelope = 1.0;
}

void KarvelonTom::setSampleRate (double sampleRate)
{
    if (! SampleRate::isUsable (sampleRate))
        return;

    KarvelonInstrument::setSampleRate (sampleRate);
    const auto sr = rate.sampleRate;
    const auto k = rate.coefScale;

    pitchEnvelopeCoefficient = pitchEnvelopeDecay * k;
    gate = 0.0;
    gateCountdown = 0;
    drive = 0.0;
    frequency = 2.0 * std::sin (restingFrequencyRadians / sr);
    damping = dampingFor (decay);
    low = band = 0.0;

    clickHighPass.setCorner (clickHighPassHz, sr);
    clickHighPass.reset();

    const auto w = noiseBandCentreRadians / sr;
    noiseBandPass.setCoefficients (w, std::sin (w) * std::sinh (w * noiseBandwidthTerm / std::sin (w)));
    noiseBandPass.reset();

    noiseEnvelope = 0.0;
    noiseEnvelopeCoefficient = noiseDecay * k;
    levelSmoothed = 0.0;
}

double KarvelonTom::processSounding (double noise)
{
    if (--gateCountdown == -1)
    {
        gate = 0.0;
        noiseEnvelopeTarget = 0.0;
    }

    // Once the gate is shut, this replaces the attack rate with the decay rate on every sample.
    if (gate == 0.0)
        noiseEnvelopeCoefficient = noiseDecay * rate.coefScale;

    // The high-passed step clicks up as the gate opens and down as it closes; the gate already
    // carries the amplitude, so velocity scales the drive.
    drive = clickHighPass.process (gate) * driveGain;

    frequency =
        2.0 * std::sin (pi * (baseFrequency * tuneRatio + pitchEnvelope * pitchEnvelopeDepth) / rate.sampleRate);

    resonate (drive - damping * band, frequency, low, band);

    // A soft knee below -1 keeps hard hits from folding over.
    if (band < -1.0)
        band = (band + 1.0) * 0.4 - 1.0;

    const auto noiseBand = noiseBandPass.process (noise);
    const auto mixed = (band + noiseBand * noiseMix * noiseEnvelope) * outputGain;

    glide (noiseEnvelope, noiseEnvelopeTarget, noiseEnvelopeCoefficient);
    glide (pitchEnvelope, 0.0, pitchEnvelopeCoefficient);

    const auto output = applyHold (mixed) * voiceGain;
    // The follower sees the signal before the level, so a low level does not end the sound sooner.
    followPeak (output);
    return output * levelSmoothed;
}
