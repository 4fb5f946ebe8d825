#pragma once

#include <cstdint>

/**
    A 32-bit Mersenne Twister (MT19937) whose seeding fills the state with the linear congruential
    recurrence x[i] = 69069 x[i - 1] (mod 2^32), not with the initialisation most libraries use, so that
    a seed gives the same sequences as our stored seeds always did. The state regeneration and the
    tempering are the standard ones.

    Not thread-safe: the randomizer draws on the message thread only.
*/
class RandomGenerator final
{
public:
    static constexpr std::uint32_t defaultSeed = 1234;
    static constexpr int stateWords = 624;

    /** Seeded with defaultSeed. */
    RandomGenerator() noexcept;

    /** Fills the state from seed; the next draw regenerates all of it. A seed of 0 would fill the state
        with zeros, from which the generator only ever gives 0, so 0 seeds as defaultSeed instead. */
    void seed (std::uint32_t seed) noexcept;

    /** The next tempered 32-bit value. */
    std::uint32_t rand() noexcept;

    /** A value below m (m >= 1): values of rand() are drawn until one lies below
        M - (M mod m), M = 2^32 - 1, and that value mod m is returned. m = 0 gives 0 and draws nothing. */
    std::uint32_t uniformBelow (std::uint32_t m) noexcept
    {
        return uniformBelow (m, [this] { return rand(); });
    }

    /** The same draw on any source of 32-bit values (the tests feed it the values at the limit). */
    template <typename Source>
    static std::uint32_t uniformBelow (std::uint32_t m, Source&& next)
    {
        if (m == 0)
            return 0;

        constexpr std::uint32_t maxValue = 0xffffffffu;
        const std::uint32_t limit = maxValue - maxValue % m;
        std::uint32_t value = next();

        while (value >= limit)
            value = next();

        return value % m;
    }

private:
    void regenerate() noexcept;

    std::uint32_t state[stateWords];
    int index = stateWords;
};
