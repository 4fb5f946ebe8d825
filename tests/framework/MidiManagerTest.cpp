#include "midi/MidiManager.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
/** (sample position, note number) */
using Events = std::vector<std::pair<int, int>>;

juce::MidiBuffer makeBuffer (const Events& events)
{
    juce::MidiBuffer buffer;

    for (const auto& [position, note] : events)
        buffer.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);

    return buffer;
}

/** One block as the render loop drives it; returns what arrived where. */
Events runBlock (MidiManager& manager, const Events& incoming, int numSamples)
{
    Events delivered;
    juce::MidiMessage message;

    manager.feed (makeBuffer (incoming));

    for (int position = 0; position < numSamples; ++position)
        while (manager.isMessageAtSamplePosition (message, position))
            delivered.emplace_back (position, message.getNoteNumber());

    manager.flush (numSamples);
    return delivered;
}
} // namespace

TEST (MidiManager, DeliversEachEventAtItsSampleAcrossBlocks)
{
    struct Block
    {
        Events incoming;
        int numSamples;
        Events expected;
    };

    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
    };

    const Case cases[] = {
        { "two events at one position, in buffer order",
          { { { { 5, 60 }, { 5, 61 }, { 9, 62 } }, 64, { { 5, 60 }, { 5, 61 }, { 9, 62 } } } } },
        { "an event beyond the block arrives in the next one",
          { { { { 600, 60 } }, 512, {} }, { {}, 512, { { 88, 60 } } } } },
        { "a carried event goes before a new one at the same position",
          { { { { 100, 59 }, { 600, 60 } }, 512, { { 100, 59 } } },
            { { { 10, 61 }, { 88, 62 } }, 256, { { 10, 61 }, { 88, 60 }, { 88, 62 } } } } },
        { "carried twice over short blocks",
          { { { { 70, 60 } }, 32, {} }, { {}, 32, {} }, { {}, 32, { { 6, 60 } } } } },
        { "an event stamped before the block blocks nothing",
          { { { { -3, 59 }, { 7, 60 } }, 16, { { 7, 60 } } }, { {}, 16, {} } } },
        { "an empty block", { { {}, 512, {} }, { {}, 1, {} } } },
    };

    for (const auto& c : cases)
    {
        MidiManager manager;
        int blockIndex = 0;

        for (const auto& block : c.blocks)
            EXPECT_EQ (runBlock (manager, block.incoming, block.numSamples), block.expected)
                << c.name << ", block " << blockIndex++;
    }
}

TEST (MidiManager, AnEventAtAPassedPositionIsNeverDelivered)
{
    MidiManager manager;
    juce::MidiMessage message;
    manager.feed (makeBuffer ({ { 3, 60 }, { 8, 61 } }));

    // The caller skips position 3: the held event blocks the rest of this block.
    for (int position = 4; position < 16; ++position)
        EXPECT_FALSE (manager.isMessageAtSamplePosition (message, position)) << position;
}

TEST (MidiManager, FlushAllDropsEverythingUntilTheNextFeed)
{
    MidiManager manager;
    juce::MidiMessage message;

    runBlock (manager, { { 600, 60 } }, 512);
    manager.feed (makeBuffer ({ { 4, 61 } }));
    manager.flushAll();

    for (int position = 0; position < 512; ++position)
        EXPECT_FALSE (manager.isMessageAtSamplePosition (message, position)) << position;

    manager.flush (512);
    EXPECT_EQ (runBlock (manager, { { 2, 62 } }, 512), Events ({ { 2, 62 } }));
}

TEST (MidiManager, ReadingBlocksAllocatesNothing)
{
    MidiManager manager;
    juce::MidiMessage message;

    // Every block brings eight events, two of them beyond the block, so carried events are read too.
    juce::MidiBuffer block;

    for (int i = 0; i < 8; ++i)
        block.addEvent (juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) 100), i * 90);

    // The counter sees this thread's allocations.
    {
        ScopedAllocationCounter counter;
        auto probe = std::make_unique<int> (1);
        ASSERT_EQ (counter.getCount(), 1);
    }

    ScopedAllocationCounter counter;
    int delivered = 0;

    for (int b = 0; b < 200; ++b)
    {
        manager.feed (block);

        for (int position = 0; position < 512; ++position)
            while (manager.isMessageAtSamplePosition (message, position))
                ++delivered;

        manager.flush (512);
    }

    EXPECT_EQ (counter.getCount(), 0);

    // Six in each block, plus the two carried into every block after the first.
    EXPECT_EQ (delivered, 200 * 6 + 199 * 2);
}
