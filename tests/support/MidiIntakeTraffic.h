#pragma once

#include "midi/MidiIntake.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

/**
    Host threads send numbered messages into a MidiIntake while a render thread takes them cycle after
    cycle, and the render thread checks each cycle against what the senders had finished sending before
    it began.

    Each sender numbers its messages 0, 1, 2... in a controller message on its own channel, and after each
    add returns it publishes the number sent. Before each take the render thread reads those numbers:
    every message they cover must be in that take or an earlier one, and each message that is not counts
    as late. Lateness is a matter of order alone (an add that returned before the take began), never of
    time, so it holds however slowly the threads are scheduled. Every sender's messages must also arrive
    once each, in order.

    A flood sends as fast as it can and takes as fast as it can; a paced stream sends one message per
    interval and takes once per cycle interval, as a MIDI input and an audio device would. The clock only
    paces them; no check depends on it.

    Sending and taking overlap by construction: after the first half of its messages each sender waits
    until the render thread has begun two more takes. By the end of the first of those the first half has
    come (earlier takes may have carried some of it): it counts itself before it reads the senders'
    numbers, and the sender published its number before it read the count (all sequentially consistent,
    so in one order). The second begins only after the first has
    returned, so the second half comes in later takes, and at least two takes carry messages. On one busy
    core a sender would otherwise add everything within one time slice, and one take would see it all.
*/
struct MidiIntakeTraffic
{
    static constexpr int maxSenders = 4;

    int numSenders = 1;
    int messagesEach = 0;
    std::chrono::microseconds sendInterval { 0 }, cycleInterval { 0 };

    struct Result
    {
        int received = 0, late = 0, outOfOrder = 0, cycles = 0;
        int takesWithMessages = 0; // two or more when the messages arrive in time (see above)
    };

    /** Runs the traffic; markRender() is called around each take and returns what lives while it runs. */
    template <typename MarkRender>
    Result run (MidiIntake& intake, MarkRender&& markRender) const
    {
        using Clock = std::chrono::steady_clock;
        std::array<std::atomic<int>, maxSenders> sentBefore {}; // messages whose add has returned
        std::atomic<int> sendersDone { 0 };
        std::atomic<int> takesBegun { 0 };
        Result result;

        std::thread render (
            [&]
            {
                std::array<int, maxSenders> nextExpected {};
                auto nextCycle = Clock::now();

                for (bool finished = false; ! finished;)
                {
                    // Once every sender is done before a take begins, that take is the last one needed.
                    finished = sendersDone.load() == numSenders;

                    if (cycleInterval.count() > 0)
                    {
                        while (Clock::now() < nextCycle)
                            std::this_thread::yield();

                        nextCycle += cycleInterval;
                    }

                    // Counted before the numbers are read, and both sequentially consistent: a sender that
                    // reads the count from before this one had published its number before that.
                    takesBegun.fetch_add (1);
                    std::array<int, maxSenders> mustHave {};

                    for (int s = 0; s < numSenders; ++s)
                        mustHave[(size_t) s] = sentBefore[(size_t) s].load();

                    juce::MidiBuffer* block = nullptr;
                    {
                        [[maybe_unused]] const auto mark = markRender();
                        block = &intake.take();
                    }

                    ++result.cycles;

                    if (! block->isEmpty())
                        ++result.takesWithMessages;

                    for (const auto metadata : *block)
                    {
                        const int sender = metadata.data[0] & 0x0f;
                        const int number = metadata.data[1] * 128 + metadata.data[2];

                        if (sender >= numSenders || number != nextExpected[(size_t) sender]++)
                            ++result.outOfOrder;

                        ++result.received;
                    }

                    for (int s = 0; s < numSenders; ++s)
                        result.late += std::max (0, mustHave[(size_t) s] - nextExpected[(size_t) s]);
                }
            });

        std::vector<std::thread> senders;

        for (int s = 0; s < numSenders; ++s)
            senders.emplace_back (
                [&, s]
                {
                    auto nextSend = Clock::now();

                    for (int i = 0; i < messagesEach; ++i)
                    {
                        if (i > 0 && i == messagesEach / 2)
                        {
                            const int takesBefore = takesBegun.load();

                            while (takesBegun.load() < takesBefore + 2)
                                std::this_thread::yield();
                        }

                        if (sendInterval.count() > 0)
                        {
                            while (Clock::now() < nextSend)
                                std::this_thread::yield();

                            nextSend += sendInterval;
                        }

                        const juce::uint8 message[] = { (juce::uint8) (0xb0 | s), (juce::uint8) (i / 128),
                                                        (juce::uint8) (i % 128) };
                        intake.add (message, 3, 0);
                        sentBefore[(size_t) s].store (i + 1);
                    }

                    ++sendersDone;
                });

        for (auto& t : senders)
            t.join();

        render.join();
        return result;
    }
};
