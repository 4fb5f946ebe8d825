/*
 * Tests MidiManager, which hands a render loop one block's MIDI events by sample position and
 * carries events stamped past the block's end into the next block. Each test feeds a buffer and
 * asks isMessageAtSamplePosition for every position in rising order. It then calls flush with the
 * block's length, which moves carried events back by that length: 600 in a 512-sample block
 * arrives at 88. prepare limits how many bytes are carried over, resetIterator and switchBuffers
 * rewind reading within a block, and flushAll drops everything. The tests also pin the order of
 * events that share a position and check that the largest host blocks are read and carried while
 * the render thread is watched.
 */
#include "midi/MidiManager.h"
#include "midi/MidiBufferWriter.h"
#include "midi/MidiIntake.h"

#include "RealtimeTrap.h"
#include "SysExBytes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
/** The room the drum machine gives its reader: the largest block the host adapter's intake hands over. */
const size_t largestHostBlock = MidiIntake::largestBlockBytes (MidiIntake::hostCells);

/** (sample position, note number) */
using Events = std::vector<std::pair<int, int>>;

// Every event is a note-on on channel 1 at velocity 100, so a delivered event is known by its
// position and note number alone.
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

    // Positions must be asked in rising order, and each one drained with the while loop. An event
    // left unread at a passed position blocks the rest of the block, as
    // AnEventAtAPassedPositionIsNeverDelivered shows.
    for (int position = 0; position < numSamples; ++position)
        while (manager.isMessageAtSamplePosition (event, position))
            delivered.emplace_back (position, event.getMessage().getNoteNumber());

    // Ends the block: events at or past numSamples stay in the manager, moved onto the next
    // block's time base.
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

    // Worked case: 520, 530 and 540 in a 512-sample block become 8, 18 and 28 in the next one. At
    // 18 the carried note 61 comes before the block's own 71 and 72. Carried twice, 70 becomes 38
    // and then 6 over 32-sample blocks. A position below zero is dropped without holding up the
    // event at 7.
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
        // A fresh manager for each case, so no carried event leaks from one case into the next.
        MidiManager manager;
        manager.prepare (largestHostBlock);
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

    // Leaves 600 carried as 88 into the next block. flushAll must drop it as well as the freshly
    // fed 4 and 700.
    runBlock (manager, { { 600, 60 } }, 512);
    const auto block = makeBuffer ({ { 4, 61 }, { 700, 63 } });
    manager.feed (block);
    manager.flushAll();

    for (int position = 0; position < 512; ++position)
        EXPECT_FALSE (manager.isMessageAtSamplePosition (event, position)) << position;

    // After this flush the manager reads again: the next feed's event arrives, and nothing from
    // before the flushAll does.
    manager.flush (512);
    EXPECT_EQ (runBlock (manager, { { 2, 62 } }, 512), Events ({ { 2, 62 } }));
}

TEST (MidiManager, TheLargestBlocksAreReadAndCarriedWithoutAllocating)
{
    // The largest block the host adapter hands over: each of its intake's cells a system exclusive message
    // that fills the cell, stamped past the block's end so that all of it is carried over, twice in a row.
    constexpr int numEvents = MidiIntake::hostCells, numSamples = 64;
    // Each event is a system exclusive message exactly one cell long, framed by 0xf0 and 0xf7.
    // Byte 1 numbers the event within its block (mod 128) and byte 2 names the block, so the first
    // and last events delivered show which events arrived.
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
            // Positions start at numSamples and hold numEvents / numSamples events per sample.
            // After the flush they cover positions 0 to numSamples - 1 of the next block.
            MidiBufferWriter::append (blocks[b], bytes.data(), (int) bytes.size(),
                                      numSamples + i / (numEvents / numSamples));
        }
    }

    // Checks the premise: the built block must be exactly as large as the room prepare is given.
    ASSERT_EQ ((size_t) blocks[0].data.size(), largestHostBlock);

    MidiManager manager;
    manager.prepare (largestHostBlock);
    RealtimeTrap trap;
    juce::MidiMessageMetadata event;
    std::vector<std::pair<int, std::vector<juce::uint8>>> firstAndLast[3];
    int delivered[3] = {};

    // Three blocks: the first carries all of its events, the second delivers them and carries all of its
    // own, the third delivers those.
    const juce::MidiBuffer noEvents;

    for (int b = 0; b < 3; ++b)
    {
        // The third block feeds nothing; it only drains what the second block carried.
        const auto& block = b < 2 ? blocks[(size_t) b] : noEvents;
        int count = 0;
        juce::MidiMessageMetadata first, last;

        {
            // Feeding, reading and the flush below each run inside a mark, so the trap watches all
            // of the render thread's work. Copying out the first and last events happens outside
            // any mark.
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
            // The event's data pointer points into storage the manager keeps, so its bytes are
            // copied out here, before the flush.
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
    // In each delivering block, event 0 arrives at position 0 and the last event at numSamples -
    // 1.
    EXPECT_EQ (firstAndLast[1], (Seen { { 0, sysEx (0, 0) }, { numSamples - 1, sysEx (numEvents - 1, 0) } }));
    EXPECT_EQ (firstAndLast[2], (Seen { { 0, sysEx (0, 1) }, { numSamples - 1, sysEx (numEvents - 1, 1) } }));
}

TEST (MidiManager, CarriedEventsPastTheRoomAreDroppedLatestFirst)
{
    // Three-byte notes of 9 bytes each, one a sample past the block's end, three more than the room holds.
    constexpr int eventBytes = 9, numSamples = 16;
    // fit is how many 9-byte events the prepared room holds. Three more than that are sent, each
    // on its own sample from position 16 upward.
    const int fit = (int) (largestHostBlock / eventBytes);
    const int numEvents = fit + 3;
    juce::MidiBuffer block;

    for (int i = 0; i < numEvents; ++i)
    {
        // The channel changes every 128 events, so no two events are the same message even though
        // the note number repeats.
        const auto note = juce::MidiMessage::noteOn (1 + (i / 128) % 16, i % 128, (juce::uint8) 100);
        MidiBufferWriter::append (block, note, numSamples + i);
    }

    MidiManager manager;
    manager.prepare (largestHostBlock);
    manager.feed (block);
    // The flush carries every event past 16, but only the earliest fit of them fit in the room;
    // the last three are dropped.
    manager.flush (numSamples);

    const juce::MidiBuffer noEvents;
    manager.feed (noEvents);
    juce::MidiMessageMetadata event;
    int count = 0, lastPosition = -1, lastNote = -1;

    for (int position = 0; position < numEvents; ++position)
    {
        while (manager.isMessageAtSamplePosition (event, position))
        {
            // After the flush, event i sits at position i, so the count and the position agree
            // while none is missing.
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

TEST (MidiManager, CarriesAsManyBytesAsPrepareGaveItRoomFor)
{
    // Five three-byte notes past the block's end, 9 bytes each with their headers.
    constexpr int eventBytes = 9;

    struct Case
    {
        const char* name;
        bool prepared;
        size_t room;
        int kept;
    };

    // Room is counted in bytes, 9 per carried note: 26 bytes holds two, not three. An unprepared
    // manager sets no limit, and room 0 carries nothing.
    const Case cases[] = {
        { "not prepared: all of them", false, 0, 5 },
        { "room for two", true, 2 * eventBytes, 2 },
        { "a byte short of room for three", true, 3 * eventBytes - 1, 2 },
        { "room for all five", true, 5 * eventBytes, 5 },
        { "no room", true, 0, 0 },
    };

    // After flush (16), positions 16 to 19 arrive at 0 to 3, and the two events at 17 keep their
    // order.
    const Events sent = { { 16, 60 }, { 17, 61 }, { 17, 62 }, { 18, 63 }, { 19, 64 } };

    for (const auto& c : cases)
    {
        MidiManager manager;

        if (c.prepared)
            manager.prepare (c.room);

        // The first block delivers nothing, because every event lies at or past its 16 samples.
        EXPECT_EQ (runBlock (manager, sent, 16), Events()) << c.name;

        Events expected;

        for (int i = 0; i < c.kept; ++i)
            expected.emplace_back (sent[(size_t) i].first - 16, sent[(size_t) i].second);

        EXPECT_EQ (runBlock (manager, {}, 16), expected) << c.name;
    }
}

namespace
{
using Bytes = std::vector<juce::uint8>;
using Message = std::pair<int, Bytes>; // sample position, bytes

/** Reads positions from .. to - 1 of the block being read, in place. */
Events readPositions (MidiManager& manager, int from, int to)
{
    Events delivered;
    juce::MidiMessageMetadata event;

    // No flush here: the caller decides when the block ends, so several reads can cover one block
    // or be rewound.
    for (int position = from; position < to; ++position)
        while (manager.isMessageAtSamplePosition (event, position))
            delivered.emplace_back (position, event.data[1]);

    return delivered;
}
} // namespace

TEST (MidiManager, TheMessageOverloadDeliversAMixedBlockOnItsSamplesAsCopies)
{
    // Up to 8 bytes a message keeps inside itself, longer ones on the heap: both kinds of copy are here.
    const auto shortSysEx = makeSysEx (6, 1), longSysEx = makeSysEx (40, 20), carriedSysEx = makeSysEx (20, 50);

    struct Block
    {
        std::vector<Message> fed;
        int numSamples;
        std::vector<Message> expected;
    };

    // Block 0's events at 64 and 70 lie past its 64 samples and arrive in block 1 at 0 and 6. Each
    // comes before the block's own event at that position.
    const Block blocks[] = {
        { { { -2, { 0x90, 35, 100 } }, // stamped before the block: dropped
            { 0, { 0x90, 36, 100 } },
            { 0, shortSysEx },
            { 0, { 0xf8 } },
            { 7, { 0xc2, 5 } },
            { 7, longSysEx },
            { 7, { 0xb0, 7, 64 } },
            { 63, { 0x80, 36, 0 } },
            { 64, carriedSysEx },
            { 70, { 0xe0, 0, 64 } } },
          64,
          { { 0, { 0x90, 36, 100 } },
            { 0, shortSysEx },
            { 0, { 0xf8 } },
            { 7, { 0xc2, 5 } },
            { 7, longSysEx },
            { 7, { 0xb0, 7, 64 } },
            { 63, { 0x80, 36, 0 } } } },
        { { { 0, { 0x90, 38, 90 } }, { 6, { 0xa0, 38, 20 } }, { 31, longSysEx } },
          32,
          { { 0, carriedSysEx },
            { 0, { 0x90, 38, 90 } },
            { 6, { 0xe0, 0, 64 } },
            { 6, { 0xa0, 38, 20 } },
            { 31, longSysEx } } },
    };

    MidiManager manager;
    manager.prepare (largestHostBlock);
    juce::MidiMessage message;
    int blockIndex = 0;

    for (const auto& block : blocks)
    {
        juce::MidiBuffer fed;

        for (const auto& [position, bytes] : block.fed)
            fed.addEvent (bytes.data(), (int) bytes.size(), position);

        manager.feed (fed);
        std::vector<Message> delivered;

        for (int position = 0; position < block.numSamples; ++position)
        {
            // This overload fills a juce::MidiMessage copy whose time stamp is the sample
            // position.
            while (manager.isMessageAtSamplePosition (message, position))
            {
                EXPECT_EQ (message.getTimeStamp(), (double) position) << "block " << blockIndex;
                delivered.emplace_back (position,
                                        Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize()));
            }
        }

        EXPECT_EQ (delivered, block.expected) << "block " << blockIndex;

        // A false answer leaves the message as it was: the last one delivered.
        ASSERT_FALSE (delivered.empty());
        EXPECT_EQ (Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize()),
                   delivered.back().second)
            << "block " << blockIndex;

        manager.flush (block.numSamples);
        ++blockIndex;
    }
}

TEST (MidiManager, ResetIteratorRereadsTheBlockFromItsFirstEventAndForgetsTheOneHeld)
{
    MidiManager manager;
    manager.prepare (largestHostBlock);

    const auto first = makeBuffer ({ { 2, 60 }, { 600, 61 } });
    manager.feed (first);
    // Reading stops at 5; the event at 600 lies beyond the block either way.
    EXPECT_EQ (readPositions (manager, 0, 5), Events ({ { 2, 60 } }));
    manager.resetIterator();
    // After the rewind, the same block reads again from its first event.
    EXPECT_EQ (readPositions (manager, 0, 512), Events ({ { 2, 60 } })) << "the block fed, again";
    manager.flush (512);

    // Between blocks only the carried events are there to read.
    manager.resetIterator();
    // Flush moved 600 to 88, so rewinding between blocks finds only that carried event.
    EXPECT_EQ (readPositions (manager, 0, 512), Events ({ { 88, 61 } }));

    const auto second = makeBuffer ({ { 5, 62 }, { 88, 63 } });
    manager.feed (second);

    // Position 5 skipped: the event held there blocks the block until the rewind forgets it.
    EXPECT_EQ (readPositions (manager, 0, 3), Events());
    EXPECT_EQ (readPositions (manager, 6, 512), Events());
    manager.resetIterator();
    // The carried 88,61 comes before the fed 88,63, as carried events do at a shared position.
    EXPECT_EQ (readPositions (manager, 0, 512), Events ({ { 5, 62 }, { 88, 61 }, { 88, 63 } }))
        << "the carried events merged with the ones fed, each once";
}

TEST (MidiManager, SwitchBuffersSwapsTheCarriedEventsWithTheSpareOnesAndRewinds)
{
    MidiManager manager;
    manager.prepare (largestHostBlock);

    // Nothing is carried into the first block; 600 goes out as 88.
    EXPECT_EQ (runBlock (manager, { { 3, 60 }, { 600, 61 } }, 512), Events ({ { 3, 60 } }));

    // Nothing was carried into the first block: the spare buffer is empty, and the carried event waits there.
    manager.switchBuffers();
    EXPECT_EQ (readPositions (manager, 0, 512), Events());
    manager.switchBuffers();
    EXPECT_EQ (readPositions (manager, 0, 512), Events ({ { 88, 61 } }));

    // feed rewinds reading, so the 88,61 read above is delivered again, and 700 is carried as 188.
    EXPECT_EQ (runBlock (manager, { { 10, 62 }, { 700, 63 } }, 512), Events ({ { 10, 62 }, { 88, 61 } }));

    // The spare buffer now holds what was carried into the second block, on its time base; the events fed
    // stay through both switches, and each switch rewinds.
    const auto third = makeBuffer ({ { 5, 64 } });
    manager.feed (third);
    manager.switchBuffers();
    // The spare holds 88,61, which was carried into the second block and already delivered there.
    EXPECT_EQ (readPositions (manager, 0, 256), Events ({ { 5, 64 }, { 88, 61 } }));
    manager.switchBuffers();
    EXPECT_EQ (readPositions (manager, 0, 256), Events ({ { 5, 64 }, { 188, 63 } }));
    // The fed block ends here; 188,63 lay within its 256 samples.
    manager.flush (256);

    manager.switchBuffers();
    // After the flush, the spare holds what was carried into the third block, and the fed events
    // are gone.
    EXPECT_EQ (readPositions (manager, 0, 256), Events ({ { 188, 63 } }));

    manager.flushAll();
    manager.switchBuffers();
    EXPECT_EQ (readPositions (manager, 0, 1024), Events()) << "flushAll empties both";
}
