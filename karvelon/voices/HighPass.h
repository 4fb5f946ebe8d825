#pragma once

#include "BandPass.h"

/**
    The two-pole high-pass of the metal paths: the same direct-form I section as BandPass, with 1e-20 added
    to every output, given high-pass coefficients.

    b0 = (1 + cos w) / 2 / (1 + alpha), b1 = -(1 + cos w) / (1 + alpha), b2 = b0,
    a1 = -2 cos (w) / (1 + alpha), a2 = (1 - alpha) / (1 + alpha).
*/
struct HighPass
{
    /** Sets the coefficients from the corner w (radians per sample, below pi; see BandPass::limitCentre)
        and the bandwidth term alpha (above 0). Keeps the state. */
    void setCoefficients (double w, double alpha) noexcept;

    /** Clears the two previous inputs and outputs. */
    void reset() noexcept { section.reset(); }

    /** Filters one sample. */
    double process (double x) noexcept { return section.process (x); }

private:
    BandPass section; // only its filter structure and state: the coefficients are set here
};
