#pragma once

#include "MetalPath.h"

#include <limits>

/**
    Remembers the latest quotient of MetalPath::junction, so that paths fed with the same metal signal in
    one sample compute its exponential once: the cymbal's bright path and both hi-hat paths all read metal1.

    The quotient depends on nothing but x and x + offset, so an equal pair gives exactly the quotient that
    computing it again would give (x = -0 and +0 both give 1); any other pair is computed afresh. A path fed
    on its own therefore sees no difference.
*/
class JunctionMemo
{
public:
    /** MetalPath::junction (x, offset), computed only when x or x + offset differs from the latest call. */
    double quotient (double x, double offset)
    {
        const double sum = x + offset;

        if (x != lastX || sum != lastSum)
        {
            lastX = x;
            lastSum = sum;
            lastQuotient = MetalPath::junction (x, offset);
        }

        return lastQuotient;
    }

private:
    // NaN compares unequal to everything, so the first call computes.
    double lastX = std::numeric_limits<double>::quiet_NaN();
    double lastSum = std::numeric_limits<double>::quiet_NaN();
    double lastQuotient = 0.0;
};
