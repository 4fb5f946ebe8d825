#pragma once

#include "BandPass.h"
#include "KarvelonInstrument.h"
#include "OnePoleHighPass.h"

#include <cstdint>

/**
    The snare drum: a tone part, in which the differentiated trigger gate rings a resonator around 211 Hz
    with a short upward pitch blip, and a snappy part, in which the noise input is chopped by a gate that
    follows its sign, shaped by an envelope, high-passed and band-passed around 4100 Hz.

    Parameters take values in 0..1; values outside are applied as they stand.
*/
class KarvelonSnareDrum : public KarvelonInstrument
{
public:
    KarvelonSnareDrum() = default;

    /** Noise tail: the envelope decays at 0.0078 k per sample at 0 down to 0.0001 k at 1. */
    void setTone (double t);

    /** How much of the noise part is mixed in, linear. */
    void setSnappy (double s);

    /** Pitch: the resonator rests at 158.25 Hz at 0, 211 Hz at 0.5 and 281.32 Hz at 1. */
    void setTune (double t);

    /** Output gain, linear. */
    void setLevel (double v);

    /** Opens the gate at velocity x 2.645 and restarts the noise and pitch envelopes; ignored when
        velocity is exactly 0. The resonator, filters and noise gate keep their state. */
    void trigger (double velocity) override;

    /** Takes the rate, clears the filters and the resonator, silences the voice. */
    void setSampleRate (double sampleRate) override;

    /** Next output sample, given the noise signal (about -0.75..0.75). */
    double processInput (double noise) override
    {
        glide (levelSmoothed, levelTarget, rate.levelSmoothing);

        if (! active)
        {
            followSilence();
            return 0.0;
        }

        return processSounding (noise);
    }

protected:
    double tone = 0.0, snappy = 0.0, tune = 0.0, level = 0.0;

    double toneDecay = 0.0; // D_t: added to the noise envelope's decay once the gate closes
    double snappyTarget = 0.0;
    double tuneOffsetHz = 0.0; // F_t
    double levelTarget = 0.0;
    double levelSmoothed = 0.0;

    std::int32_t gateCountdown = 0; // samples
    double gate = 0.0;
    double amplitude = 0.0;
    double amplitudeInverse = 0.0; // 1 / amplitude
    double pitchTarget = 0.0;      // gate / amplitude: 1 while the gate is open, then 0

    double noiseEnvelope = 0.0;
    double noiseEnvelopeCoefficient = 0.0;
    double pitchEnvelope = 0.0;
    double pitchEnvelopeCoefficient = 0.0;

    OnePoleHighPass clickHighPass;

    double noiseGate = 0.0;
    double gatedNoise = 0.0;

    OnePoleHighPass noiseHighPass;

    BandPass noiseBandPass;
    double snappyBand = 0.0; // band-passed noise

    double drive = 0.0;
    double resonatorInput = 0.0;
    double frequency = 0.0;
    double damping = 0.0;
    double low = 0.0;
    double band = 0.0;
    double toneOutput = 0.0;

private:
    double processSounding (double noise);
};
