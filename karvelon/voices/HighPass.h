#pragma once

/**
    The two-pole high-pass of the metal paths: a direct-form I section like BandPass, with 1e-20 added to
    every output, given high-pass coefficients.

    b0 = (1 + cos w) / 2 / (1 + alpha), b1 = -(1 + cos w) / (1 + alpha), b2 = b0,
    a1 = -2 cos (w) / (1 + alpha), a2 = (1 - alpha) / (1 + alpha).
*/
struct HighPass
{
    /** Sets the coefficients from the corner w (radians per sample, below pi; see BandPass::limitCentre)
        and the bandwidth term alpha (above 0). Keeps the state. */
    void setCoefficients (double w, double alpha) noexcept;

    /** Clears the two previous inputs and outputs. */
    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    /** Filters one sample. */
    double process (double x) noexcept
    {
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + 1e-20;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};
