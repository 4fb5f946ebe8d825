#pragma once

#include "KarvelonInstrument.h"
#include "OnePoleHighPass.h"

/**
    The bass drum: a velocity-scaled click rings two resonators tuned in a fixed ratio; their sum passes a
    tone low-pass, the hold stage, a gain of 0.2 and a 30 Hz high-pass.

    Parameters take values in 0..1; values outside are applied as they stand.
*/
class KarvelonBassDrum : public KarvelonInstrument
{
public:
    KarvelonBassDrum() = default;

    /** Pitch: both resonators scale by tune + 0.5 (61.34 and 130 Hz at tune 0.5). */
    void setTune (double t);

    /** Brightness: the low-pass corner runs from 20 Hz at 0 to 1600 Hz at 1 along 1 - tone squared, and a
        gain from 4 at 0 to 1 at 1 makes up for the darker sound. */
    void setTone (double t);

    /** Ring time: the first resonator's damping runs from 0.195 at 0 to 0.065 at 1. */
    void setDecay (double d);

    /** Output gain, linear. */
    void setLevel (double v);

    /** Starts a click of height velocity x 3.4385; ignored when velocity is exactly 0. The resonators,
        filters and hold stage keep their state, so a second hit adds to the ringing of the first. */
    void trigger (double velocity) override;

    /** Takes the rate, clears the filters and resonators, silences the voice. */
    void setSampleRate (double sampleRate) override;

    /** Next output sample. */
    double process() override
    {
        glide (levelSmoothed, levelTarget, rate.levelSmoothing);
        glide (toneGainSmoothed, toneGainTarget, rate.levelSmoothing);

        // Silent, the drum still lets its output high-pass settle.
        const auto y = outputHighPass.process (active ? processSounding() : 0.0);
        followPeak (y);
        return y * levelSmoothed * toneGainSmoothed;
    }

protected:
    double tune = 0.0, tone = 0.0, decay = 0.0, level = 0.0;

    double pitchFactor = 0.0; // F = tune + 0.5
    double toneCurve = 0.0;   // u = 1 - tone^2
    double damping = 0.0;     // D = 1.5 - decay
    double levelTarget = 0.0;

    double levelSmoothed = 0.0;
    double toneGainTarget = 0.0;
    double toneGainSmoothed = 0.0;

    double pulseCountdown = 0.0; // samples
    double pulseGate = 0.0;
    double pulseAmplitude = 0.0;
    double pulseSmoothed = 0.0;
    double pulseSmoothing = 0.0;

    OnePoleHighPass outputHighPass;

    double lowPassState = 0.0;
    double lowPassPole = 0.0;

    double excitation = 0.0;

    double frequency1 = 0.0, damping1 = 0.0, low1 = 0.0, band1 = 0.0, output1 = 0.0;
    double input2 = 0.0, frequency2 = 0.0, damping2 = 0.0, low2 = 0.0, band2 = 0.0, output2 = 0.0;

private:
    /** The signal into the output high-pass while the drum sounds. */
    double processSounding();

    void updateLowPass();
    void updateResonatorFrequencies();
};
