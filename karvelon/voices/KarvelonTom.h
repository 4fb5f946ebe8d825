#pragma once

#include "BandPass.h"
#include "KarvelonInstrument.h"
#include "OnePoleHighPass.h"

#include <cstdint>

/**
    The tom: the differentiated trigger gate rings a resonator whose pitch starts high and falls back
    along an exponential envelope; a little of the noise input, band-passed around 230 Hz and shaped by
    its own envelope, is added; the sum goes through the hold stage, a gain of 0.2 and the level.
    KarvelonLowTom and KarvelonHiTom are this voice with their own four constants.

    Parameters take values in 0..1; values outside are applied as they stand.
*/
class KarvelonTom : public KarvelonInstrument
{
public:
    /** @param pitchEnvelopeDecay  per-sample fall of the pitch envelope at 44.1 kHz
        @param baseFrequency       resting pitch at tune ratio 1, Hz
        @param pitchEnvelopeDepth  pitch added at the start of a hit, Hz
        @param outputGain          gain of the voice before the hold stage */
    KarvelonTom (double pitchEnvelopeDecay, double baseFrequency, double pitchEnvelopeDepth, double outputGain);

    /** Pitch: the base frequency scales by 0.75 at 0 up to 1.3333 at 1. */
    void setTune (double t);

    /** Ring time: the resonator's damping runs from 0.25 at 0 to 0.01 at 1, the noise tail's decay from
        0.00075 k to 0.00004 k per sample. */
    void setDecay (double d);

    /** Output gain, linear. */
    void setLevel (double v);

    /** Makes this tom glide with the other's level (its target and smoothed level taken over). */
    void followLevelOf (const KarvelonTom& other) noexcept
    {
        levelSmoothed = other.levelSmoothed;
        levelTarget = other.levelTarget;
    }

    /** Points the level glide back at this tom's own level. */
    void resumeOwnLevel() noexcept { levelTarget = level; }

    /** Opens the gate at velocity x 2.645 and restarts the pitch envelope; ignored when velocity is
        exactly 0. */
    void trigger (double velocity) override;

    /** Takes the rate, clears the filters and the resonator, silences the voice; the level glides up
        again from 0. */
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
    double tune = 0.0, decay = 0.0, level = 0.0;

    double tuneRatio = 0.0;  // R
    double noiseDecay = 0.0; // D_n
    double levelTarget = 0.0;
    double levelSmoothed = 0.0;

    std::int32_t gateCountdown = 0; // samples
    double gate = 0.0;
    double amplitude = 0.0;

    double pitchEnvelope = 0.0;
    double pitchEnvelopeCoefficient = 0.0;

    double pitchEnvelopeDecay;
    double baseFrequency;      // Hz
    double pitchEnvelopeDepth; // Hz
    double outputGain;

    OnePoleHighPass clickHighPass;

    double noiseEnvelope = 0.0;
    double noiseEnvelopeTarget = 0.0;
    double noiseEnvelopeCoefficient = 0.0;

    BandPass noiseBandPass;

    double drive = 0.0;
    double frequency = 0.0;
    double damping = 0.0; // D
    double low = 0.0;
    double band = 0.0;

private:
    double processSounding (double noise);
};
