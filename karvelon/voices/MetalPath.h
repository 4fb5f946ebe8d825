#pragma once

#include "HighPass.h"
#include "dsp/SampleRate.h"

class JunctionMemo;

/**
    One path from a band-passed metal signal to a voice output, shared by the cymbal and the hi-hats:
    a junction-like nonlinearity scaled by an amplitude envelope, a leaky accumulator, a high-pass biquad
    and a limiter.

    The shape fixes the constants of one path; the state (accumulator, filter, output) is the object's.
    Two callers may drive one state with different epsilons, which is how the linked hi-hats reuse the
    open hi-hat's path.
*/
class MetalPath
{
public:
    /** How the filtered signal is limited before it is added back. */
    enum class Limiter
    {
        soft, // a cubic soft clip scaled by the amplitude, added three times
        cubed // the cube of the soft clip, added once, independent of the amplitude
    };

    /** The constants of one path. */
    struct Shape
    {
        double divisor;                // K of the nonlinearity (negative)
        double leak;                   // accumulator leak per sample, times k
        double cornerRadiansPerSecond; // high-pass corner, 2 pi f
        double qDivisor;               // alpha = sin (w) / qDivisor
        Limiter limiter;
    };

    explicit MetalPath (const Shape& shape);

    /** Computes the rate-dependent constants and clears the filter; the accumulator keeps its value. */
    void setSampleRate (const SampleRate& rate);

    /**
        Runs one sample.
        @param metal      the band-passed metal signal, about -3..3
        @param amplitude  the envelope, >= 0
        @param epsilon    1e-20 or 0: the small constant added in the nonlinearity, the accumulator and the
                          soft limiter
        @returns the path output, also kept in getOutput()
    */
    double process (double metal, double amplitude, double epsilon);

    /** Takes the nonlinearity's quotient from memo (which must outlive the path) instead of computing it
        here; other paths fed with the same signal can then share one exponential per sample. */
    void shareJunction (JunctionMemo& memo) noexcept { sharedJunction = &memo; }

    /** The latest path output. */
    double getOutput() const noexcept { return output; }

    /**
        x / (e^(x + offset) - 1), taking the limit 1 wherever the denominator rounds to 0 (not only at
        x = 0): a single NaN here would stay in the accumulator for good.
    */
    static double junction (double x, double offset);

    /** (y - y^3 / 3) * 1.5, limited to -1..1 outside |y| <= 1. Inline: it runs on every path each sample. */
    static double softClip (double y) noexcept
    {
        if (y < -1.0)
            return -1.0;
        if (y > 1.0)
            return 1.0;
        return (y - y * y * y / 3.0) * 1.5;
    }

private:
    Shape shape;

    double leakFactor = 1.0; // 1 - leak k
    double rateScale = 0.0;  // 192000 / sr

    JunctionMemo* sharedJunction = nullptr;

    double accumulator = 0.0;
    HighPass highPass;
    double output = 0.0;
};
