/*
 * Fills the high-pass coefficients, each divided by 1 + alpha, and leaves the filter state
 * untouched.
 */
#include "HighPass.h"

#include <cmath>

void HighPass::setCoefficients (double w, double alpha) noexcept
{
    const auto cosW = std::cos (w);
    const auto norm = 1.0 + alpha;
    b0 = (1.0 + cosW) * 0.5 / norm;
    b1 = -(1.0 + cosW) / norm;
    b2 = b0;
    a1 = -2.0 * cosW / norm;
    a2 = (1.0 - alpha) / norm;
}
