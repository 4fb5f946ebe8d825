/*
 * Sets the band-pass coefficients, clears its history and caps centres at 0.9 times pi, so 3.0
 * becomes about 2.827 radians per sample.
 */
#include "BandPass.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double highestCentreOfNyquist = 0.9;
} // namespace

void BandPass::setCoefficients (double w, double alpha) noexcept
{
    const auto norm = 1.0 + alpha;
    b0 = alpha / norm;
    b1 = 0.0;
    b2 = -alpha / norm;
    a1 = -2.0 * std::cos (w) / norm;
    a2 = (1.0 - alpha) / norm;
}

void BandPass::reset() noexcept
{
    x1 = x2 = y1 = y2 = 0.0;
}

double BandPass::limitCentre (double w) noexcept
{
    return std::min (w, highestCentreOfNyquist * pi);
}
