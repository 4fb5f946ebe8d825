/*
 * Turns the bass drum's controls into filter and resonator coefficients and renders one sample
 * while it sounds. Each setter stores its control and refreshes the values derived from it.
 * setSampleRate clears every filter and resonator state, then replays the stored controls for the
 * new rate. Each sample, a gated click minus its smoothed copy excites two resonators, whose
 * clamped outputs are mixed, low-passed and held.
 */
#include "KarvelonBassDrum.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

constexpr double pitchFactorAtTuneZero = 0.5;
constexpr double resonator1Hz = 61.34; // at pitch factor 1
constexpr double resonator2Hz = 130.0;
constexpr double damping1PerDamping = 0.13;
constexpr double resonator2Damping = 0.285;
constexpr double resonatorCeiling = 1.1;
constexpr double clickFeedthrough = 0.1;
constexpr double resonator2Drive = 0.5;
constexpr double resonator2Mix = 0.5;

constexpr double brightestCornerHz = 1600.0;
constexpr double cornerRangeHz = 1580.0;

// The tone gain runs exponentially from 4 at tone 0 to 1 at tone 1: 1 + 3 (B^(1 - tone) - 1) / (B - 1).
constexpr double toneGainBase = 16321.433236935407;
constexpr double toneGainScale = 0.0001838186496918834;
constexpr double toneGainOffset = 0.999816181350308;

constexpr double clickAmplitudePerVelocity = 3.4385;
constexpr double pulseSmoothingAtReferenceRate = 0.006;
constexpr double voiceGain = 0.2;
constexpr double highPassHz = 30.0;
} // namespace

void KarvelonBassDrum::setTune (double t)
{
    tune = t;
    pitchFactor = t + pitchFactorAtTuneZero;
    updateResonatorFrequencies();
}

void KarvelonBassDrum::setTone (double t)
{
    tone = t;
    toneCurve = 1.0 - t * t;
    updateLowPass();
    // Tone 1 gives B^0 x scale + offset = 1; tone 0 gives B x scale + offset, about 4.
    toneGainTarget = std::pow (toneGainBase, 1.0 - t) * toneGainScale + toneGainOffset;
}

void KarvelonBassDrum::setDecay (double d)
{
    decay = d;
    // Only resonator 1 reads this damping; resonator 2 keeps its fixed 0.285.
    damping = 1.0 - d + 0.5;
}

void KarvelonBassDrum::setLevel (double v)
{
    level = v;
    levelTarget = v;
}

void KarvelonBassDrum::trigger (double velocity)
{
    if (velocity == 0.0)
        return;

    KarvelonInstrument::trigger (velocity);
    pulseAmplitude = velocity * clickAmplitudePerVelocity;
    pulseCountdown = gateSamples();
    pulseGate = 1.0;
    pulseSmoothing = pulseSmoothingAtReferenceRate * rate.coefScale;
}

void KarvelonBassDrum::setSampleRate (double sampleRate)
{
    if (! SampleRate::isUsable (sampleRate))
        return;

    KarvelonInstrument::setSampleRate (sampleRate);

    outputHighPass.setCorner (highPassHz, rate.sampleRate);
    outputHighPass.reset();

    updateLowPass();
    lowPassState = 0.0;

    updateResonatorFrequencies();
    damping1 = damping * damping1PerDamping;
    low1 = band1 = output1 = 0.0;
    damping2 = resonator2Damping;
    input2 = low2 = band2 = output2 = 0.0;

    // Replaying tune, tone and decay recomputes pitch, tone gain, damping and the low-pass pole
    // against the new rate.
    setTune (tune);
    setTone (tone);
    setDecay (decay);
    levelTarget = level;
}

void KarvelonBassDrum::updateLowPass()
{
    // At tone 0 the corner is 1600 - 1580 = 20 Hz, so at 44.1 kHz the pole is exp(-2 pi 20 /
    // 44100), about 0.99715.
    lowPassPole = std::exp (-twoPi * (brightestCornerHz - cornerRangeHz * toneCurve) / rate.sampleRate);
}

void KarvelonBassDrum::updateResonatorFrequencies()
{
    // Coefficient 2 sin(pi f / sr): at 44.1 kHz and tune 0.5, resonator 1 gets about 0.00874.
    frequency1 = 2.0 * std::sin (pi * resonator1Hz * pitchFactor / rate.sampleRate);
    frequency2 = 2.0 * std::sin (pi * resonator2Hz * pitchFactor / rate.sampleRate);
}

double KarvelonBassDrum::processSounding()
{
    // The click stays up for the whole samples of its countdown.
    const auto count = pulseCountdown;
    pulseCountdown = count - 1.0;

    // With a countdown of 2.5, the gate stays up on counts 2.5 and 1.5 and drops on the 0.5
    // sample.
    if (std::trunc (count) == 0.0 && pulseGate != 0.0)
        pulseGate = 0.0;

    // Differentiating the gate against its own glide gives a click with a soft tail.
    excitation = (pulseGate - pulseSmoothed) * pulseAmplitude;
    const auto e = excitation;

    // Taken every sample so that decay acts at once on a ringing drum; the resonator frequencies
    // follow the tune as soon as it is set.
    damping1 = damping * damping1PerDamping;

    resonate (e - damping1 * band1, frequency1, low1, band1);
    output1 = band1 + clickFeedthrough * e;

    // Only the positive side is held to 1.1; negative swings pass unclamped.
    if (output1 > resonatorCeiling)
        output1 = resonatorCeiling;

    input2 = resonator2Drive * e;
    // Resonator 2 takes half the click, so it rings more softly than resonator 1.
    resonate (input2 - damping2 * band2, frequency2, low2, band2);
    output2 = band2 + clickFeedthrough * e;

    if (output2 > resonatorCeiling)
        output2 = resonatorCeiling;

    const auto mix = resonator2Mix * output2 + output1;
    lowPassState = mix * (1.0 - lowPassPole) + lowPassPole * lowPassState + epsilon;

    // The glide runs after the excitation, so each sample's click subtracts the previous smoothed
    // value.
    glide (pulseSmoothed, pulseGate, pulseSmoothing);

    return applyHold (lowPassState) * voiceGain;
}
