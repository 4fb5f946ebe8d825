#pragma once

/**
    The sample rate and the constants that every voice derives from it.

    The synthesis was tuned at 44100 Hz. coefScale (k) carries a one-pole coefficient tuned there to
    any other rate: a smoother with coefficient 0.5 at 44100 Hz decays equally fast in seconds at rate
    sr with coefficient 0.5 k, and k = 1 at 44100 Hz.

    A plain value: readers take the fields directly.
*/
struct SampleRate
{
    /** The 44100 Hz values. */
    SampleRate() = default;

    /** Stores sr (Hz) and recomputes every derived field, k before its cube and levelSmoothing. */
    void setSampleRate (double sr);

    /** True for a rate the coefficients can be derived from: finite and above 0 Hz. Owners keep their
        previous rate when given any other value. */
    static bool isUsable (double sr) noexcept;

    /** The rate every constant of the synthesis was tuned at. */
    static constexpr double referenceRate = 44100.0;

    double sampleRate = referenceRate;          // Hz
    double sampleRateInv = 1.0 / referenceRate; // seconds per sample
    double rateRatio = 1.0;                     // sr / 44100: sample counts tuned at 44100 Hz to counts at sr
    double coefScale = 1.0;                     // k = 2 (1 - 0.5^(44100 / sr))
    double rateRatioInv = 1.0;                  // 44100 / sr
    double coefScaleCubed = 1.0;                // k^3
    double nyquist = referenceRate * 0.5;       // Hz
    double levelSmoothing = 0.002;              // glide coefficient of output levels: 0.002 k
};
