/*
 * Produces 32-bit pseudo-random values. seed fills 624 state words, rand hands them out one at a
 * time after tempering, and once all of them are used regenerate rewrites the whole state and sets
 * index back to 0.
 */
#include "RandomGenerator.h"

namespace
{
constexpr int shiftWords = 397;
constexpr std::uint32_t matrixA = 0x9908b0dfu;
constexpr std::uint32_t upperMask = 0x80000000u;
constexpr std::uint32_t lowerMask = 0x7fffffffu;
constexpr std::uint32_t seedMultiplier = 69069u;
} // namespace

RandomGenerator::RandomGenerator() noexcept
{
    seed (defaultSeed);
}

void RandomGenerator::seed (std::uint32_t s) noexcept
{
    state[0] = s != 0 ? s : defaultSeed;

    // Unsigned arithmetic wraps modulo 2^32, which is the recurrence's modulus.
    for (int i = 1; i < stateWords; ++i)
        state[i] = seedMultiplier * state[i - 1];

    index = stateWords;
}

void RandomGenerator::regenerate() noexcept
{
    for (int i = 0; i < stateWords; ++i)
    {
        // The word's top bit joins the next word's lower 31 bits. The modulo wraps the last word
        // onto word 0, which this loop has already rewritten.
        const std::uint32_t y = (state[i] & upperMask) | (state[(i + 1) % stateWords] & lowerMask);
        state[i] = state[(i + shiftWords) % stateWords] ^ (y >> 1) ^ ((y & 1u) != 0 ? matrixA : 0u);
    }

    index = 0;
}

std::uint32_t RandomGenerator::rand() noexcept
{
    if (index >= stateWords)
        regenerate();

    std::uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}
