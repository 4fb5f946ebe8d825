#include "MetalPath.h"

#include "BandPass.h"
#include "JunctionMemo.h"

#include <cmath>

namespace
{
constexpr double fixedEpsilon = 1e-20;
constexpr double accumulatorRate = 192000.0; // the accumulator's scale was tuned for this rate
} // namespace

MetalPath::MetalPath (const Shape& s) : shape (s) {}

void MetalPath::setSampleRate (const SampleRate& rate)
{
    leakFactor = 1.0 - shape.leak * rate.coefScale;
    rateScale = accumulatorRate / rate.sampleRate;

    // The band-passes' limit keeps the 8200 and 9200 Hz corners below the Nyquist limit at low rates.
    const double w = BandPass::limitCentre (shape.cornerRadiansPerSecond / rate.sampleRate);
    highPass.setCoefficients (w, std::sin (w) / shape.qDivisor);
    highPass.reset();
}

double MetalPath::junction (double x, double offset)
{
    // Below -37.5, e^x is under 2^-54 and e^x - 1 rounds to exactly -1: the same quotient without the
    // exponential, which the negative half of the metal signal mostly takes.
    if (x + offset < -37.5)
        return -x;

    const double denominator = std::exp (x + offset) - 1.0;
    return denominator == 0.0 ? 1.0 : x / denominator;
}

double MetalPath::process (double metal, double amplitude, double epsilon)
{
    const double x = metal * 0.3 * 1000.0;

    // With no amplitude the product is 0 whatever the (always finite) quotient, so a path whose envelope
    // has ended costs no exponential.
    double f = 0.0;

    if (amplitude != 0.0)
    {
        const double q = sharedJunction != nullptr ? sharedJunction->quotient (x, epsilon) : junction (x, epsilon);
        f = ((q - 1.0) / shape.divisor) * amplitude;
    }

    double acc = leakFactor * accumulator + f * 0.7 + amplitude * 0.05 +
                 amplitude * amplitude * amplitude * amplitude * 0.01 + epsilon;
    if (acc < 0.0)
        acc *= 0.1;
    accumulator = acc;

    const double h = highPass.process (rateScale * acc);

    if (shape.limiter == Limiter::soft)
    {
        // The limited part is scaled by the amplitude; with none, v * 0 * 3 + h is exactly h (h is never -0).
        output = amplitude == 0.0 ? h : softClip (h * 15.0 + epsilon) * 0.25 * amplitude * 3.0 + h;
    }
    else
    {
        // Below -1 the cube is exactly -0.125, which the added epsilon cannot move.
        const double clipped = softClip (h * 6.0 + fixedEpsilon);
        output = clipped * clipped * clipped * 0.125 + fixedEpsilon + h;
    }

    return output;
}
