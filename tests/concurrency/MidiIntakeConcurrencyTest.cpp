#include "../support/MidiIntakeTraffic.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (MidiIntakeConcurrency, HostThreadsAddWhileTheRenderThreadTakesAndEveryMessageArrivesOnceInOrderAndInTime)
{
    // The sanitizer watches the hand-over while every message must reach the first take that begins
    // after its add returned: a flood from three threads, and a 5 kHz stream taken every millisecond.
    using std::chrono::microseconds;

    struct Case
    {
        const char* name;
        MidiIntakeTraffic traffic;
    };

    const Case cases[] = {
        { "flood", { 3, 6000, microseconds (0), microseconds (0) } },
        { "paced", { 1, 2500, microseconds (200), microseconds (1000) } },
    };

    for (const auto& c : cases)
    {
        MidiIntake intake { c.traffic.numSenders * c.traffic.messagesEach };
        const auto result = c.traffic.run (intake, [] { return 0; });

        EXPECT_EQ (result.received, c.traffic.numSenders * c.traffic.messagesEach) << c.name;
        EXPECT_EQ (result.outOfOrder, 0) << c.name;
        EXPECT_EQ (result.late, 0) << c.name;
        EXPECT_EQ (intake.getNumDropped(), 0u) << c.name;
    }
}

TEST (MidiIntakeConcurrency, HostThreadsAddWhileAnotherDrainsAndTheRenderTakesAndEveryMessageIsAccountedFor)
{
    // A unit made ready and put away again throws its queued MIDI away while hosts keep sending: every
    // message queued is either taken or drained, once, and every one refused is counted as dropped.
    constexpr int numSenders = 3, messagesEach = 6000;
    MidiIntake intake { 64 }; // small, so that the senders also find it full
    std::atomic<int> queued { 0 }, sendersDone { 0 };
    std::atomic<long> taken { 0 }, drained { 0 };

    std::vector<std::thread> threads;

    for (int s = 0; s < numSenders; ++s)
        threads.emplace_back (
            [&, s]
            {
                juce::uint8 sysEx[3 * MidiIntake::cellBytes] = { 0xf0 };
                sysEx[sizeof (sysEx) - 1] = 0xf7;

                for (int i = 0; i < messagesEach; ++i)
                {
                    const juce::uint8 note[] = { (juce::uint8) (0x90 | s), (juce::uint8) (i & 0x7f), 1 };
                    const bool added = i % 4 == 0 ? intake.add (sysEx, (int) sizeof (sysEx), i % 64)
                                                  : intake.add (note, (int) sizeof (note), i % 64);
                    queued += added ? 1 : 0;
                }

                ++sendersDone;
            });

    threads.emplace_back (
        [&]
        {
            while (sendersDone.load() < numSenders)
                drained += intake.drain();
        });

    threads.emplace_back (
        [&]
        {
            for (bool finished = false; ! finished;)
            {
                finished = sendersDone.load() == numSenders;
                taken += intake.take().getNumEvents();
            }
        });

    for (auto& t : threads)
        t.join();

    EXPECT_GT (drained.load(), 0);
    EXPECT_GT (taken.load(), 0);
    EXPECT_EQ (taken.load() + drained.load(), (long) queued.load());
    EXPECT_EQ ((long) intake.getNumDropped(), (long) numSenders * messagesEach - queued.load());
    EXPECT_EQ (intake.drain(), 0);
}
