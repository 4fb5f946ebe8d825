#pragma once

#include "KarvelonInstrument.h"
#include "MetalPath.h"

/**
    The cymbal: the core's two band-passed metal signals, each through a metal path, mixed by the tone
    control. Four envelopes started by a 1.1 ms trigger gate give the paths their amplitudes; the decay
    control multiplies their release rates.
*/
class KarvelonCymbal : public KarvelonInstrument
{
public:
    KarvelonCymbal();
    ~KarvelonCymbal() = default;

    /** The four envelope coefficients per sample. */
    struct EnvelopeCoefficients
    {
        double a, b, c, d;
    };

    /** Output level, 0..1, linear. */
    void setLevel (double level);

    /** 0 = the dark path alone, 1 = mostly the bright path. */
    void setTone (double tone);

    /** 0 = shortest tail (releases eight times faster), 1 = longest. Acts at once on a ringing cymbal. */
    void setDecay (double decay);

    /** Starts a hit at velocity 0..1; exactly 0 is ignored. */
    void trigger (double velocity) override;

    /** Takes a new rate in Hz; the cymbal falls silent. */
    void setSampleRate (double sampleRate) override;

    /** Next sample from metal1 (bright, about 7117 Hz) and metal2 (dark, about 3553 Hz). */
    double processTwoInputs (double metal1, double metal2) override
    {
        glide (levelSmoothed, levelTarget, rate.levelSmoothing);
        glide (toneSmoothed, toneTarget, rate.levelSmoothing);

        if (! active)
        {
            output = 0.0;
            followSilence();
            return 0.0;
        }

        return processSounding (metal1, metal2);
    }

    /** Lets the bright path share the quotient of metal1's nonlinearity with other paths fed with metal1. */
    void shareBrightJunction (JunctionMemo& memo) noexcept { brightPath.shareJunction (memo); }

    /** The release coefficients after the gate for decay factor Dc (1..8) at rate constant k. */
    static EnvelopeCoefficients releaseCoefficients (double decayFactor, double k) noexcept;

    /** The release factor Dc of a decay setting: 8 at 0, 1 at 1. */
    static double decayFactorOf (double decay) noexcept;

private:
    double processSounding (double metal1, double metal2);

    double amplitude = 0.0; // velocity times the cymbal's gain
    double gateCountdown = 0.0;
    double gate = 0.0;
    EnvelopeCoefficients coefficients {};
    double envA = 0.0;
    double envB = 0.0;
    double brightAmplitude = 0.0; // E1
    double envC = 0.0;
    double envD = 0.0;
    double darkAmplitude = 0.0; // E2
    double levelTarget = 0.0;
    double levelSmoothed = 0.0;
    double toneSmoothed = 0.0;
    double decayFactor = 0.0; // Dc
    double toneTarget = 0.0;
    double level = 0.0, tone = 0.0, decay = 0.0;
    MetalPath brightPath;
    MetalPath darkPath;
    double output = 0.0;
};
