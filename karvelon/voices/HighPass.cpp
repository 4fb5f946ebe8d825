#include "HighPass.h"

#include <cmath>

void HighPass::setCoefficients (double w, double alpha) noexcept
{
    const auto cosW = std::cos (w);
    const auto norm = 1.0 + alpha;
    section.b0 = (1.0 + cosW) * 0.5 / norm;
    section.b1 = -(1.0 + cosW) / norm;
    section.b2 = section.b0;
    section.a1 = -2.0 * cosW / norm;
    section.a2 = (1.0 - alpha) / norm;
}
