/*
 * Recomputes each rate-derived constant from one stored rate; isUsable screens rates before they
 * reach the divisions.
 */
#include "SampleRate.h"

#include <cmath>

void SampleRate::setSampleRate (double sr)
{
    sampleRate = sr;
    sampleRateInv = 1.0 / sr;
    rateRatio = sr / referenceRate;
    // Example: sr 88200 gives 0.5^0.5 ≈ 0.7071, so k ≈ 0.586.
    coefScale = 2.0 * (1.0 - std::pow (0.5, referenceRate / sr));
    rateRatioInv = referenceRate / sr;
    coefScaleCubed = coefScale * coefScale * coefScale;
    nyquist = sr * 0.5;
    levelSmoothing = coefScale * 0.002;
}

bool SampleRate::isUsable (double sr) noexcept
{
    return std::isfinite (sr) && sr > 0.0;
}
