#include "../support/MidiIntakeTraffic.h"

#include <gtest/gtest.h>

#include <array>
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
    //
    // The senders send in three stretches, and each waits at the end of the first two. In the first the
    // render thread waits while the drain runs until it has thrown messages away; in the second the drain
    // waits while the render takes until it has had some; in the third all of them race. Only the path that
    // runs removes anything from the intake, and the pool is never all in the hands of adds, so each path
    // finds messages on any machine however the threads are scheduled. A path that still has none once
    // every sender waits has had every message of its stretch on offer: it ends its stretch, and the checks
    // below fail rather than the test hang.
    constexpr int numSenders = 3, messagesEach = 6000;
    constexpr int stretchEnds[] = { messagesEach / 3, 2 * messagesEach / 3 };
    MidiIntake intake { 64 }; // small, so that the senders also find it full
    std::atomic<int> queued { 0 }, sendersDone { 0 };
    std::atomic<long> taken { 0 }, drained { 0 };
    std::atomic<int> stretch { 0 };
    std::array<std::atomic<int>, 2> sendersWaiting {}; // at the end of the first and of the second stretch

    const auto runUntilItHasMessages = [&] (int ownStretch, std::atomic<long>& total, auto&& removeMessages)
    {
        for (;;)
        {
            const bool everySenderWaits = sendersWaiting[(size_t) ownStretch].load() == numSenders;
            total += removeMessages();

            if (total.load() > 0 || everySenderWaits)
                break;
        }

        stretch = ownStretch + 1;
    };

    const auto waitForStretch = [&] (int wanted)
    {
        while (stretch.load() < wanted)
            std::this_thread::yield();
    };

    std::vector<std::thread> threads;

    for (int s = 0; s < numSenders; ++s)
        threads.emplace_back (
            [&, s]
            {
                juce::uint8 sysEx[3 * MidiIntake::cellBytes] = { 0xf0 };
                sysEx[sizeof (sysEx) - 1] = 0xf7;

                for (int i = 0; i < messagesEach; ++i)
                {
                    for (int k = 0; k < 2; ++k)
                    {
                        if (i == stretchEnds[k])
                        {
                            ++sendersWaiting[(size_t) k];
                            waitForStretch (k + 1);
                        }
                    }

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
            runUntilItHasMessages (0, drained, [&] { return intake.drain(); });
            waitForStretch (2);

            while (sendersDone.load() < numSenders)
                drained += intake.drain();
        });

    threads.emplace_back (
        [&]
        {
            waitForStretch (1);
            runUntilItHasMessages (1, taken, [&] { return intake.take().getNumEvents(); });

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
