#include "midi/MidiManager.h"
#include "host/JuceAU.h"
#include "host/MidiIntake.h"
#include "midi/MidiBufferWriter.h"

#include "RealtimeTrap.h"

#include <gtest/gtest.h>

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
    juce::MidiMessageMetadata event;
    const auto block = makeBuffer (incoming);

    manager.feed (block);

    for (int position = 0; position < numSamples; ++position)
        while (manager.isMessageAtSamplePosition (event, position))
            delivered.emplace_back (position, event.getMessage().getNoteNumber());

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
        { "carried events and the block's own interleave in time order",
          { { { { 520, 60 }, { 530, 61 }, { 540, 62 } }, 512, {} },
            { { { 3, 70 }, { 18, 71 }, { 18, 72 }, { 40, 73 } },
              64,
              { { 3, 70 }, { 8, 60 }, { 18, 61 }, { 18, 71 }, { 18, 72 }, { 28, 62 }, { 40, 73 } } } } },
        { "carried twice over short blocks",
          { { { { 70, 60 } }, 32, {} }, { {}, 32, {} }, { {}, 32, { { 6, 60 } } } } },
        { "carried and new events beyond the next block both wait again",
          { { { { 40, 60 } }, 16, {} }, { { { 30, 61 } }, 16, {} }, { {}, 16, { { 8, 60 }, { 14, 61 } } } } },
        { "an event stamped before the block blocks nothing",
          { { { { -3, 59 }, { 7, 60 } }, 16, { { 7, 60 } } }, { {}, 16, {} } } },
        { "an empty block", { { {}, 512, {} }, { {}, 1, {} } } },
    };

    for (const auto& c : cases)
    {
        MidiManager manager;
        manager.prepare();
        int blockIndex = 0;

        for (const auto& block : c.blocks)
            EXPECT_EQ (runBlock (manager, block.incoming, block.numSamples), block.expected)
                << c.name << ", block " << blockIndex++;
    }
}

TEST (MidiManager, AnEventAtAPassedPositionIsNeverDelivered)
{
    MidiManager manager;
    juce::MidiMessageMetadata event;
    const auto block = makeBuffer ({ { 3, 60 }, { 8, 61 } });
    manager.feed (block);

    // The caller skips position 3: the held event blocks the rest of this block.
    for (int position = 4; position < 16; ++position)
        EXPECT_FALSE (manager.isMessageAtSamplePosition (event, position)) << position;
}

TEST (MidiManager, FlushAllDropsEverythingUntilTheNextFeed)
{
    MidiManager manager;
    juce::MidiMessageMetadata event;

    runBlock (manager, { { 600, 60 } }, 512);
    const auto block = makeBuffer ({ { 4, 61 }, { 700, 63 } });
    manager.feed (block);
    manager.flushAll();

    for (int position = 0; position < 512; ++position)
        EXPECT_FALSE (manager.isMessageAtSamplePosition (event, position)) << position;

    manager.flush (512);
    EXPECT_EQ (runBlock (manager, { { 2, 62 } }, 512), Events ({ { 2, 62 } }));
}

TEST (MidiManager, TheLargestBlocksAreReadAndCarriedWithoutAllocating)
{
    // The largest block the host adapter hands over: each of its intake's cells a system exclusive message
    // that fills the cell, stamped past the block's end so that all of it is carried over, twice in a row.
    constexpr int numEvents = JuceAU::midiIntakeCells, numSamples = 64;
    std::vector<juce::uint8> bytes (MidiIntake::cellBytes, 0);
    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    std::vector<juce::MidiBuffer> blocks (2);

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        for (int i = 0; i < numEvents; ++i)
        {
            bytes[1] = (juce::uint8) (i % 128);
            bytes[2] = (juce::uint8) b;
            MidiBufferWriter::append (blocks[b], bytes.data(), (int) bytes.size(),
                                      numSamples + i / (numEvents / numSamples));
        }
    }

    ASSERT_EQ ((size_t) blocks[0].data.size(), MidiManager::maxCarriedBytes);

    MidiManager manager;
    manager.prepare();
    RealtimeTrap trap;
    juce::MidiMessageMetadata event;
    std::vector<std::pair<int, std::vector<juce::uint8>>> firstAndLast[3];
    int delivered[3] = {};

    // Three blocks: the first carries all of its events, the second delivers them and carries all of its
    // own, the third delivers those.
    const juce::MidiBuffer noEvents;

    for (int b = 0; b < 3; ++b)
    {
        const auto& block = b < 2 ? blocks[(size_t) b] : noEvents;
        int count = 0;
        juce::MidiMessageMetadata first, last;

        {
            const RealtimeTrap::ScopedMark renderThread (trap);
            manager.feed (block);

            for (int position = 0; position < numSamples; ++position)
            {
                while (manager.isMessageAtSamplePosition (event, position))
                {
                    if (count++ == 0)
                        first = event;

                    last = event;
                }
            }
        }

        delivered[b] = count;

        if (count > 0)
        {
            firstAndLast[b].push_back ({ first.samplePosition, { first.data, first.data + first.numBytes } });
            firstAndLast[b].push_back ({ last.samplePosition, { last.data, last.data + last.numBytes } });
        }

        const RealtimeTrap::ScopedMark renderThread (trap);
        manager.flush (numSamples);
    }

    EXPECT_TRUE (trap.isClean()) << trap.describe();
    EXPECT_EQ (delivered[0], 0);
    EXPECT_EQ (delivered[1], numEvents);
    EXPECT_EQ (delivered[2], numEvents);

    const auto sysEx = [] (int i, int block)
    {
        std::vector<juce::uint8> expected (18, 0);
        expected.front() = 0xf0;
        expected.back() = 0xf7;
        expected[1] = (juce::uint8) (i % 128);
        expected[2] = (juce::uint8) block;
        return expected;
    };

    using Seen = std::vector<std::pair<int, std::vector<juce::uint8>>>;
    EXPECT_EQ (firstAndLast[1], (Seen { { 0, sysEx (0, 0) }, { numSamples - 1, sysEx (numEvents - 1, 0) } }));
    EXPECT_EQ (firstAndLast[2], (Seen { { 0, sysEx (0, 1) }, { numSamples - 1, sysEx (numEvents - 1, 1) } }));
}

TEST (MidiManager, CarriedEventsPastTheRoomAreDroppedLatestFirst)
{
    // Three-byte notes of 9 bytes each, one a sample past the block's end, three more than the room holds.
    constexpr int eventBytes = 9, numSamples = 16;
    const int fit = (int) (MidiManager::maxCarriedBytes / eventBytes);
    const int numEvents = fit + 3;
    juce::MidiBuffer block;

    for (int i = 0; i < numEvents; ++i)
    {
        const auto note = juce::MidiMessage::noteOn (1 + (i / 128) % 16, i % 128, (juce::uint8) 100);
        MidiBufferWriter::append (block, note, numSamples + i);
    }

    MidiManager manager;
    manager.prepare();
    manager.feed (block);
    manager.flush (numSamples);

    const juce::MidiBuffer noEvents;
    manager.feed (noEvents);
    juce::MidiMessageMetadata event;
    int count = 0, lastPosition = -1, lastNote = -1;

    for (int position = 0; position < numEvents; ++position)
    {
        while (manager.isMessageAtSamplePosition (event, position))
        {
            EXPECT_EQ (event.samplePosition, count) << "the earliest are kept, in order";
            ++count;
            lastPosition = event.samplePosition;
            lastNote = event.data[1];
        }
    }

    EXPECT_EQ (count, fit);
    EXPECT_EQ (lastPosition, fit - 1);
    EXPECT_EQ (lastNote, (fit - 1) % 128);
}
