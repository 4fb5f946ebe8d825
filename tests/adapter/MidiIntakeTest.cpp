#include "../support/MidiIntakeTraffic.h"
#include "../support/RealtimeTrap.h"
#include "../support/SysExBytes.h"
#include "../support/TimeLimits.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

/** The tests' way to the intake's free list. */
struct MidiIntakeFreeListProbe
{
    static constexpr auto none = MidiIntake::none;

    static std::uint32_t pop (MidiIntake& intake) { return intake.takeFreeCell(); }

    template <typename BeforeSwap>
    static std::uint32_t pop (MidiIntake& intake, BeforeSwap&& beforeSwap)
    {
        return intake.popFree (beforeSwap);
    }

    static void push (MidiIntake& intake, std::uint32_t cell) { intake.pushFree (cell, cell); }
};

namespace
{
using Bytes = std::vector<juce::uint8>;
using Event = std::pair<int, Bytes>; // sample position, bytes

std::vector<Event> eventsOf (const juce::MidiBuffer& block)
{
    std::vector<Event> events;

    for (const auto metadata : block)
        events.emplace_back (metadata.samplePosition, Bytes (metadata.data, metadata.data + metadata.numBytes));

    return events;
}

bool add (MidiIntake& intake, const Bytes& bytes, int position)
{
    return intake.add (bytes.data(), (int) bytes.size(), position);
}
} // namespace

TEST (MidiIntake, ATakeHoldsTheMessagesSortedByPositionSameSampleInSendingOrderEachAsAMidiBufferKeepsIt)
{
    const auto longSysEx = makeSysEx (2 * MidiIntake::cellBytes + 4, 3); // three cells

    struct Case
    {
        Bytes sent;
        int position;
        bool queued;
    };

    const Case cases[] = {
        { { 0x90, 36, 100 }, 5, true },
        { { 0x80, 36, 0 }, 2, true },
        { { 0xc3, 5, 0 }, 5, true },                      // a program change keeps one data byte
        { { 0x12, 0x34 }, 0, true },                      // no status byte: nothing to queue
        { longSysEx, 2, true },                           // over three cells, whole
        { { 0xf0, 1, 2, 0xf7, 9, 9 }, 0, true },          // up to its end byte
        { { 0xb0, 7, 64 }, 5, true },                     // after the earlier ones at 5
        { { 0xff, 0x51, 0x03, 7, 0xa1, 0x20 }, 1, true }, // a meta event, by its own length
    };

    MidiIntake intake { 16 };

    for (const auto& c : cases)
        EXPECT_EQ (add (intake, c.sent, c.position), c.queued);

    const std::vector<Event> expected = {
        { 0, { 0xf0, 1, 2, 0xf7 } }, { 1, { 0xff, 0x51, 0x03, 7, 0xa1, 0x20 } },
        { 2, { 0x80, 36, 0 } },      { 2, longSysEx },
        { 5, { 0x90, 36, 100 } },    { 5, { 0xc3, 5 } },
        { 5, { 0xb0, 7, 64 } },
    };

    EXPECT_EQ (eventsOf (intake.take()), expected);
    EXPECT_TRUE (intake.take().isEmpty());
    EXPECT_EQ (intake.getNumDropped(), 0u);
}

TEST (MidiIntake, AMessageThatFindsTooFewCellsIsDroppedAndCountedAndItsCellsComeBack)
{
    MidiIntake noRoom { 0 };
    EXPECT_FALSE (add (noRoom, { 0x90, 1, 1 }, 0));
    EXPECT_EQ (noRoom.getNumDropped(), 1u);

    MidiIntake intake { 4 };
    const auto longSysEx = makeSysEx (2 * MidiIntake::cellBytes + 4, 0); // three cells

    EXPECT_TRUE (add (intake, { 0x90, 1, 1 }, 0));
    EXPECT_TRUE (add (intake, { 0x90, 2, 1 }, 0));
    EXPECT_TRUE (add (intake, { 0x90, 3, 1 }, 0));
    EXPECT_FALSE (add (intake, longSysEx, 0)); // one cell left
    EXPECT_EQ (intake.getNumDropped(), 1u);
    EXPECT_TRUE (add (intake, { 0x90, 4, 1 }, 0)); // that cell, given back by the sysex
    EXPECT_FALSE (add (intake, { 0x90, 5, 1 }, 0));
    EXPECT_EQ (intake.getNumDropped(), 2u);

    // Longer than a MIDI buffer event can be: refused, not counted as dropped.
    auto tooLong = makeSysEx (65536, 0);
    EXPECT_FALSE (add (intake, tooLong, 0));
    tooLong.back() = 0x00; // no end byte at all
    EXPECT_FALSE (add (intake, tooLong, 0));
    EXPECT_EQ (intake.getNumDropped(), 2u);

    const std::vector<Event> firstFour = {
        { 0, { 0x90, 1, 1 } }, { 0, { 0x90, 2, 1 } }, { 0, { 0x90, 3, 1 } }, { 0, { 0x90, 4, 1 } }
    };
    EXPECT_EQ (eventsOf (intake.take()), firstFour);

    // A take frees its cells: the sysex fits now, with the cell it leaves.
    EXPECT_TRUE (add (intake, longSysEx, 7));
    EXPECT_TRUE (add (intake, { 0x90, 6, 1 }, 3));
    EXPECT_FALSE (add (intake, { 0x90, 7, 1 }, 0));
    EXPECT_EQ (eventsOf (intake.take()), (std::vector<Event> { { 3, { 0x90, 6, 1 } }, { 7, longSysEx } }));
    EXPECT_EQ (intake.getNumDropped(), 3u);

    // A drain throws the queued messages away and gives all their cells back.
    EXPECT_TRUE (add (intake, longSysEx, 1));
    EXPECT_TRUE (add (intake, { 0x90, 8, 1 }, 0));
    EXPECT_EQ (intake.drain(), 2);
    EXPECT_TRUE (intake.take().isEmpty());
    EXPECT_TRUE (add (intake, longSysEx, 2));
    EXPECT_TRUE (add (intake, { 0x90, 9, 1 }, 0));
    EXPECT_EQ (eventsOf (intake.take()), (std::vector<Event> { { 0, { 0x90, 9, 1 } }, { 2, longSysEx } }));
    EXPECT_EQ (intake.getNumDropped(), 3u);
}

TEST (MidiIntake, ASystemExclusiveMessageTakesExactlyTheCellsItsBytesFill)
{
    // A cell carries cellBytes bytes of a message, its start and end bytes among them: 18 bytes fill one
    // cell exactly, 36 two.
    struct Case
    {
        int numBytes;
        int numCells;
    };

    const Case cases[] = {
        { MidiIntake::cellBytes - 1, 1 },     { MidiIntake::cellBytes, 1 },     { MidiIntake::cellBytes + 1, 2 },
        { 2 * MidiIntake::cellBytes - 1, 2 }, { 2 * MidiIntake::cellBytes, 2 }, { 2 * MidiIntake::cellBytes + 1, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numBytes);
        const auto message = makeSysEx (c.numBytes, 7);
        EXPECT_EQ (MidiIntake::getNumCells (message.data(), (int) message.size()), c.numCells);

        // Too few cells: refused, and the cells it took come back.
        MidiIntake tooFew { c.numCells - 1 };
        EXPECT_FALSE (add (tooFew, message, 0));
        EXPECT_EQ (tooFew.getNumDropped(), 1u);

        if (c.numCells > 1)
        {
            EXPECT_TRUE (add (tooFew, makeSysEx (MidiIntake::cellBytes * (c.numCells - 1), 1), 0));
        }

        // Exactly enough: it fits and leaves no cell for a note.
        MidiIntake exact { c.numCells };
        EXPECT_TRUE (add (exact, message, 3));
        EXPECT_FALSE (add (exact, { 0x90, 36, 100 }, 4));
        EXPECT_EQ (exact.getNumDropped(), 1u);
        EXPECT_EQ (eventsOf (exact.take()), (std::vector<Event> { { 3, message } }));

        // The take frees them all again.
        EXPECT_TRUE (add (exact, message, 5));
        EXPECT_EQ (eventsOf (exact.take()), (std::vector<Event> { { 5, message } }));
    }
}

TEST (MidiIntake, AHundredThousandMessagesForOneCycleAreAddedAndTakenInLinearTime)
{
    // At one position, and in reverse order of position (the sort's worst case): each well under two
    // seconds of the thread's own processor time, eight times that under the sanitizers (5 to 7 ms here),
    // where a scan per message took minutes.
    constexpr int count = 100000;
    MidiIntake intake { count };

    for (const bool reversed : { false, true })
    {
        const auto start = threadCpuSeconds();

        for (int i = 0; i < count; ++i)
        {
            const juce::uint8 noteOn[] = { (juce::uint8) (0x90 | (i % 16)), (juce::uint8) (i % 128),
                                           (juce::uint8) (1 + i / 128 % 127) };
            intake.add (noteOn, 3, reversed ? count - 1 - i : 0);
        }

        const auto& block = intake.take();
        EXPECT_LT (threadCpuSeconds() - start, 2.0 * sanitizerSlowdown) << reversed;

        // Each arrives once, in the order sent at one position, by position otherwise.
        int n = 0, misplaced = 0;

        for (const auto metadata : block)
        {
            const int i = reversed ? count - 1 - n : n;
            const int position = reversed ? n : 0;

            if (metadata.samplePosition != position || metadata.numBytes != 3 || metadata.data[1] != i % 128 ||
                metadata.data[0] != (0x90 | (i % 16)) || metadata.data[2] != 1 + i / 128 % 127)
                ++misplaced;

            ++n;
        }

        EXPECT_EQ (n, count) << reversed;
        EXPECT_EQ (misplaced, 0) << reversed;
        EXPECT_EQ (intake.getNumDropped(), 0u);
    }
}

TEST (MidiIntake, EveryMessageSentBeforeATakeBeginsIsInItAndTheRenderSideNeitherAllocatesNorWaits)
{
    using std::chrono::microseconds;

    struct Case
    {
        const char* name;
        MidiIntakeTraffic traffic;
    };

    const Case cases[] = {
        { "flood", { 3, 16000, microseconds (0), microseconds (0) } },
        { "paced", { 4, 5000, microseconds (200), microseconds (1000) } },
    };

    for (const auto& c : cases)
    {
        MidiIntake intake { c.traffic.numSenders * c.traffic.messagesEach };
        RealtimeTrap renderTrap;
        const auto result = c.traffic.run (intake, [&] { return RealtimeTrap::ScopedMark (renderTrap); });

        EXPECT_EQ (result.received, c.traffic.numSenders * c.traffic.messagesEach) << c.name;
        EXPECT_EQ (result.outOfOrder, 0) << c.name;
        EXPECT_EQ (result.late, 0) << c.name;
        EXPECT_EQ (intake.getNumDropped(), 0u) << c.name;
        EXPECT_GT (result.takesWithMessages, 1) << c.name; // the messages came while takes went on
        EXPECT_TRUE (renderTrap.isClean()) << c.name << renderTrap.describe();
    }
}

TEST (MidiIntake, ACellPoppedAndGivenBackWhileAPopWaitsToSwapIsNotTakenForTheHeadThatPopRead)
{
    using Probe = MidiIntakeFreeListProbe;

    // Three messages taken give their cells back with the last one's first: the free list is 2, 1, 0.
    MidiIntake intake { 3 };

    for (const juce::uint8 key : { 1, 2, 3 })
        ASSERT_TRUE (add (intake, { 0x90, key, 1 }, 0));

    ASSERT_EQ (intake.take().getNumEvents(), 3);

    // One pop has read head 2 and its link 1 when another thread pops 2 and 1 and gives 2 back alone,
    // linked to 0 now: the head is 2 again, while 1 is in use.
    std::vector<std::uint32_t> poppedMeanwhile;
    bool interrupted = false;

    const auto popPopAndGiveBackTheFirst = [&]
    {
        if (std::exchange (interrupted, true))
            return; // the pop reads again: this time nobody comes between

        std::thread other (
            [&]
            {
                poppedMeanwhile = { Probe::pop (intake), Probe::pop (intake) };
                Probe::push (intake, poppedMeanwhile[0]);
            });
        other.join();
    };

    const auto popped = Probe::pop (intake, popPopAndGiveBackTheFirst);

    EXPECT_EQ (poppedMeanwhile, (std::vector<std::uint32_t> { 2, 1 }));
    EXPECT_EQ (popped, 2u);

    // 0 alone is free. A swap to the stale link would have made 1 the head, to be handed out a second time.
    EXPECT_EQ (Probe::pop (intake), 0u);
    EXPECT_EQ (Probe::pop (intake), Probe::none);
}
