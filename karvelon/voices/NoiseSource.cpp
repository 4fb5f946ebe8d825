/*
 * Derives the low-pass coefficient e^(-wc / sr) for the rate, clears its state and reseeds the
 * generator.
 */
#include "NoiseSource.h"

#include <cmath>

namespace
{
constexpr double cornerRadiansPerSecond = 2.0 * 3.14159265358979323846 * 2000.0;
}

void NoiseSource::setSampleRate (const SampleRate& rate)
{
    pole = std::exp (-cornerRadiansPerSecond / rate.sampleRate);
    lowpass = 0.0;
    state0 = seed0;
    state1 = seed1;
    scale = twoToMinus32;
}
