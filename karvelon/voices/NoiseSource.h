#pragma once

#include "dsp/SampleRate.h"

#include <cstdint>

/**
    The white noise that the snare drum and the toms share: a two-word xor-add generator, low-passed at
    2000 Hz. It restarts from the same two words at every rate change, so renders repeat exactly.
*/
class NoiseSource
{
public:
    /** Reseeds the generator and sets the low-pass for the rate. */
    void setSampleRate (const SampleRate& rate);

    /** Advances the generator and returns its raw value, -0.5..0.5 (single-precision steps). */
    double nextRaw() noexcept
    {
        const std::uint32_t s0 = state0;
        const std::uint32_t s1 = state1;
        state0 = s0 ^ s1;
        state1 = state0 + s1;
        return (double) ((float) (std::int32_t) s1 * scale);
    }

    /** Advances one sample and returns the noise signal, about -0.75..0.75. */
    double process() noexcept
    {
        const double raw = nextRaw();
        lowpass = (1.0 - pole) * raw + pole * lowpass + 1e-20;
        sample = lowpass * 1.5;
        return sample;
    }

    /** The noise signal of the current sample. */
    double getSample() const noexcept { return sample; }

private:
    static constexpr std::uint32_t seed0 = 0xEFCDAB89u;
    static constexpr std::uint32_t seed1 = 0x67452301u;
    static constexpr float twoToMinus32 = 1.0f / 4294967296.0f;

    std::uint32_t state0 = 0;
    std::uint32_t state1 = 0;
    float scale = 0.0f;
    double sample = 0.0;
    double lowpass = 0.0;
    double pole = 0.0;
};
