#pragma once

#include <cmath>

/**
    The one-pole, one-zero high-pass that the voices put on their clicks, noise and output:
    y = b x - b x[-1] + a y[-1], with a = exp (-2 pi fc / sr) and b = (a + 1) / 2 (unity gain at Nyquist),
    and 1e-20 added to every output so that the state never decays into denormals.
*/
struct OnePoleHighPass
{
    /** Pole and gain for a corner at cornerHz at the rate sampleRate (Hz); keeps the state. */
    void setCorner (double cornerHz, double sampleRate) noexcept
    {
        pole = std::exp (-2.0 * 3.141592653589793 * cornerHz / sampleRate);
        gain = (pole + 1.0) * 0.5;
    }

    /** Clears the output and the previous input. */
    void reset() noexcept { output = previousInput = 0.0; }

    /** Filters one sample. */
    double process (double x) noexcept
    {
        output = gain * x - gain * previousInput + output * pole + 1e-20;
        previousInput = x;
        return output;
    }

    double output = 0.0;
    double previousInput = 0.0;
    double pole = 0.0;
    double gain = 0.0;
};
