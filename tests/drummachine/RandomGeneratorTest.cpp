// The generator against values written by tests/reference/random_generator.py, which implements the
// same generator and the sequences built from it apart from the C++ code.

#include "RandomGenerator.h"
#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
/** The reference's lines, each split into words; the first word names the kind of line. */
std::vector<juce::StringArray> readReference (const char* kind)
{
    const auto file = juce::File (KARVELON_TEST_DATA).getChildFile ("random/generator.txt");
    std::vector<juce::StringArray> lines;

    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        const auto words = juce::StringArray::fromTokens (line, " ", {});

        if (words.size() > 1 && words[0] == kind)
            lines.push_back (words);
    }

    return lines;
}

std::uint32_t word (const juce::StringArray& words, int i)
{
    return (std::uint32_t) words[i].getLargeIntValue();
}

/** The wall clock the next sequencer is seeded from. */
std::int64_t clockSeconds = 0;
} // namespace

TEST (RandomGenerator, FirstOutputsMatchTheReferenceForEachSeed)
{
    const auto lines = readReference ("outputs");
    ASSERT_EQ (lines.size(), 2u) << "run tests/reference/random_generator.py";

    for (const auto& words : lines)
    {
        RandomGenerator generator;
        generator.seed (word (words, 1));

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (generator.rand(), word (words, 2 + i)) << "seed " << words[1] << ", output " << i;
    }
}

TEST (RandomGenerator, StartsSeededWith1234AndReseedingStartsAfresh)
{
    const auto lines = readReference ("outputs");
    ASSERT_FALSE (lines.empty());
    ASSERT_EQ (word (lines[0], 1), 1234u);

    RandomGenerator generator;

    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (generator.rand(), word (lines[0], 2 + i)) << "round " << round << ", output " << i;

        // Past a whole regeneration of the state, then back to the start.
        for (int i = 0; i < 1000; ++i)
            generator.rand();

        generator.seed (1234);
    }
}

TEST (RandomGenerator, ASeedOfZeroDoesNotFreezeTheGenerator)
{
    RandomGenerator generator;
    generator.seed (0);
    std::set<std::uint32_t> seen;

    for (int i = 0; i < 2000; ++i)
        seen.insert (generator.rand());

    EXPECT_GT (seen.size(), 1990u);
    EXPECT_EQ (seen.count (0u), 0u);
}

TEST (RandomGenerator, UniformDrawRedrawsFromItsLimitUpward)
{
    struct Case
    {
        std::uint32_t m;
        std::vector<std::uint32_t> values;
        std::uint32_t expected;
        size_t drawn;
    };

    // The limit is M - (M mod m) with M = 2^32 - 1: for m = 2 it is 0xfffffffe, for 16 0xfffffff0, for
    // a million 4294000000, for m = 1 and m = 3 (which divide M) M itself.
    const Case cases[] = {
        { 2, { 0xffffffffu, 0xfffffffeu, 0xfffffffdu }, 1, 3 },
        { 2, { 0xfffffffdu }, 1, 1 },
        { 1000000, { 4294000000u, 4294967295u, 4293999999u }, 999999, 3 },
        { 1000000, { 4293999999u }, 999999, 1 },
        { 1000000, { 4294500123u, 123u }, 123, 2 },
        { 1, { 0xffffffffu, 7u }, 0, 2 },
        { 3, { 0xffffffffu, 0xfffffffeu }, 0xfffffffeu % 3, 2 },
        { 16, { 0xfffffff0u, 0xffffffefu }, 15, 2 },
    };

    for (const auto& c : cases)
    {
        size_t drawn = 0;
        const auto result = RandomGenerator::uniformBelow (c.m, [&] { return c.values.at (drawn++); });
        EXPECT_EQ (result, c.expected) << "m " << c.m << ", first value " << c.values.front();
        EXPECT_EQ (drawn, c.drawn) << "m " << c.m << ", first value " << c.values.front();
    }
}

TEST (RandomGenerator, NextFromTheWallClockSeedWritesTheReferenceSequence)
{
    const auto lines = readReference ("sequence");
    ASSERT_GE (lines.size(), 3u) << "run tests/reference/random_generator.py";
    constexpr int steps = KarvelonPattern::numSteps;

    for (const auto& words : lines)
    {
        clockSeconds = words[1].getLargeIntValue();
        const DrumMachineSeq::ScopedWallClock clock ([] { return clockSeconds; });
        juce::TemporaryFile support ("support");
        auto machine = RenderTestMachine::start (support.getFile());
        auto& seq = machine->sequencer();

        bool selection[KarvelonPattern::numTracks] = {};

        for (const auto& i : juce::StringArray::fromTokens (words[2], ",", {}))
            selection[i.getIntValue()] = true;

        seq.turnOnRandomizer();
        seq.goToNextRandomSequence (selection, false);

        const int instrument = words[4].getIntValue();
        const auto& pattern = *static_cast<KarvelonPattern*> (seq.getRandomizedPattern());
        const auto what = "clock " + words[1] + ", instrument " + words[4];

        EXPECT_EQ (seq.getCurrentRandomSeed(), words[3].getIntValue()) << what;

        for (int s = 0; s < steps; ++s)
        {
            EXPECT_EQ (seq.getRandomizerRankValue (instrument, s), (float) words[5 + s].getIntValue() / 16.0f)
                << what << ", step " << s;

            // The accent lane stores both kinds as accented.
            const int kind = instrument == KarvelonPattern::accentTrack ? 2 : words[5 + steps + s].getIntValue();
            EXPECT_EQ (pattern.getStepValue (instrument, s), kind) << what << ", step " << s;
        }
    }
}
