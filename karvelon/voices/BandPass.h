#pragma once

/**
    The two-pole band-pass that the voices and the metal source run their noise and metal through:
    direct form I, unity gain at the centre, with 1e-20 added to every output so that the state never
    decays into denormals.

    b0 = alpha / (1 + alpha), b1 = 0, b2 = -alpha / (1 + alpha),
    a1 = -2 cos (w) / (1 + alpha), a2 = (1 - alpha) / (1 + alpha).
*/
struct BandPass
{
    /** Sets the coefficients from the centre w (radians per sample, below pi) and the bandwidth term alpha
        (above 0). Keeps the state. */
    void setCoefficients (double w, double alpha) noexcept;

    /** Clears the two previous inputs and outputs. */
    void reset() noexcept;

    /** Filters one sample. */
    double process (double x) noexcept
    {
        // b1 x1 is left out: b1 is 0 and x1 finite, so the term is a zero, and adding a zero can change only
        // the sign of a zero partial sum, which the next non-zero term or the final 1e-20 overrides.
        const auto y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2 + 1e-20;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    /** The highest centre the voices use, in radians per sample: 0.9 times the Nyquist limit. A centre
        that a low rate pushes towards or above the Nyquist limit gives poles on or outside the unit
        circle; every centre the voices use lies below this limit at 22050 Hz and above. */
    static double limitCentre (double w) noexcept;

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};
