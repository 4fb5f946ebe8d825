#include "KarvelonSnareDrum.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;

constexpr double amplitudePerVelocity = 2.6449999809265137; // 2.645 in single precision
constexpr double noiseAttackAtReferenceRate = 0.02;
constexpr double noiseReleaseFloorAtReferenceRate = 0.0008;
constexpr double pitchEnvelopeAtReferenceRate = 0.0028;

constexpr double restingFrequencyRadians = 640.8849013323178; // pi x 204 Hz
constexpr double resonatorDamping = 0.07;
constexpr double restingHz = 211.0;
constexpr double driveGain = 2.2;

constexpr double clickHighPassHz = 3000.0;
constexpr double noiseHighPassHz = 3400.0;
constexpr double noiseBandCentreRadians = 25761.059759436303; // 2 pi x 4100 Hz, per sample at 1 Hz
constexpr double noiseThreshold = 0.0001;
constexpr double noiseGateRiseAtReferenceRate = -0.2;

constexpr double mixGain = 0.7448;
constexpr double voiceGain = 0.2;
} // namespace

void KarvelonSnareDrum::setTone (double t)
{
    tone = t;
    toneDecay = (std::pow (100.00000220003417, 1.0 - t) * 0.010101009876539765 - 0.01010100987653858) * 0.0077 - 0.0007;
}

void KarvelonSnareDrum::setSnappy (double s)
{
    snappy = s;
    snappyTarget = s;
}

void KarvelonSnareDrum::setTune (double t)
{
    tune = t;
    tuneOffsetHz = ((t * 0.6660000000000013 + 1.6669999999999985) * t + 2.662852626261615e-16) * 52.75 - 52.75;
}

void KarvelonSnareDrum::setLevel (double v)
{
    level = v;
    levelTarget = v;
}

void KarvelonSnareDrum::trigger (double velocity)
{
    if (velocity == 0.0)
        return;

    KarvelonInstrument::trigger (velocity);
    amplitude = velocity * amplitudePerVelocity;
    gateCountdown = (std::int32_t) gateSamples();
    gate = amplitude;
    // Both quotients change only with the gate and the amplitude, so they are formed here and where the
    // gate closes instead of every sample: two divisions per sample fewer while the drum sounds.
    amplitudeInverse = 1.0 / amplitude;
    pitchTarget = gate / amplitude;
    noiseEnvelope = 0.0;
    noiseEnvelopeCoefficient = noiseAttackAtReferenceRate * rate.coefScale;
    pitchEnvelope = 0.0;
}

void KarvelonSnareDrum::setSampleRate (double sampleRate)
{
    if (! SampleRate::isUsable (sampleRate))
        return;

    KarvelonInstrument::setSampleRate (sampleRate);
    const auto sr = rate.sampleRate;

    pitchEnvelopeCoefficient = pitchEnvelopeAtReferenceRate * rate.coefScale;
    gate = 0.0;
    gateCountdown = 0;

    resonatorInput = 0.0;
    frequency = 2.0 * std::sin (restingFrequencyRadians / sr);
    damping = resonatorDamping;
    low = band = 0.0;

    clickHighPass.setCorner (clickHighPassHz, sr);
    clickHighPass.reset();

    // The noise high-pass shares the click high-pass's gain.
    noiseHighPass.setCorner (noiseHighPassHz, sr);
    noiseHighPass.gain = clickHighPass.gain;
    noiseHighPass.reset();

    // Below 8200 Hz the centre would pass the Nyquist limit and the filter would diverge.
    const auto w = BandPass::limitCentre (noiseBandCentreRadians / sr);
    noiseBandPass.setCoefficients (w, std::sin (w));
    noiseBandPass.reset();

    setTone (tone);
    setTune (tune);
    setSnappy (snappy);
    levelTarget = level;
}

double KarvelonSnareDrum::processSounding (double noise)
{
    const auto k = rate.coefScale;

    if (--gateCountdown == -1)
    {
        gate = 0.0;
        pitchTarget = gate / amplitude;
        noiseEnvelopeCoefficient = noiseReleaseFloorAtReferenceRate * k;
    }

    drive = clickHighPass.process (gate) * driveGain * amplitude;
    resonatorInput = drive - damping * band;

    if (resonatorInput < -1.0)
        resonatorInput = -1.0;

    // The blip lifts the pitch by up to 462 Hz (7.7 x 60), rounded in the order written.
    frequency = 2.0 * std::sin (pi * (pitchEnvelope * 7.7 * 60.0 + restingHz + tuneOffsetHz) / rate.sampleRate);

    resonate (resonatorInput, frequency, low, band);

    // A soft knee below -1 keeps hard hits from folding over.
    if (band < -1.0)
        band = (band + 1.0) * 0.5 - 1.0;

    // Velocity drives the resonator through the click and is divided out again, so it sets the clipping.
    toneOutput = amplitudeInverse * band;

    // The gate glides open and snaps shut on every negative noise sample: only runs of non-negative noise pass.
    noiseGate = (noiseGate - 1.0) * k * noiseGateRiseAtReferenceRate + noiseGate;

    if (noise < 0.0)
        noiseGate = 0.0;

    gatedNoise = noiseEnvelope > noiseThreshold ? noiseGate * (noiseEnvelope - noiseThreshold) : 0.0;

    snappyBand = noiseBandPass.process (noiseHighPass.process (gatedNoise));

    const auto output = (-toneOutput - 2.0 * snappyBand * snappyTarget) * mixGain * voiceGain;

    if (gate == 0.0)
        noiseEnvelopeCoefficient = (toneDecay + noiseReleaseFloorAtReferenceRate) * k;

    glide (pitchEnvelope, pitchTarget, pitchEnvelopeCoefficient);
    glide (noiseEnvelope, gate, noiseEnvelopeCoefficient);

    followPeak (output);
    return output * levelSmoothed;
}
