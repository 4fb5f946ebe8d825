#pragma once

#include "host/MidiIntake.h"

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
    as late. Every sender's messages must also arrive once each, in order.

    A flood sends as fast as it can and takes as fast as it can; a paced stream sends one message per
    interval and takes once per cycle interval, as a MIDI input and an audio device would. Senders begin
    only after the render thread's first take, so that sending and taking always overlap.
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
        int takesWithMessages = 0; // more than one: the messages came while takes went on
    };

    /** Runs the traffic; markRender() is called around each take and returns what lives while it runs. */
    template <typename MarkRender>
    Result run (MidiIntake& intake, MarkRender&& markRender) const
    {
        using Clock = std::chrono::steady_clock;
        std::array<std::atomic<int>, maxSenders> sentBefore {}; // messages whose add has returned
        std::atomic<int> sendersDone { 0 };
        std::atomic<bool> firstTakeDone { false }; // senders start after it, so that they overlap the takes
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

                    std::array<int, maxSenders> mustHave {};

                    for (int s = 0; s < numSenders; ++s)
                        mustHave[(size_t) s] = sentBefore[(size_t) s].load (std::memory_order_acquire);

                    juce::MidiBuffer* block = nullptr;
                    {
                        [[maybe_unused]] const auto mark = markRender();
                        block = &intake.take();
                    }

                    ++result.cycles;
                    firstTakeDone.store (true, std::memory_order_release);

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
                    // On a busy machine with few cores, senders that started at once could be done before
                    // the render thread ran at all, and one take would see everything.
                    while (! firstTakeDone.load (std::memory_order_acquire))
                        std::this_thread::yield();

                    auto nextSend = Clock::now();

                    for (int i = 0; i < messagesEach; ++i)
                    {
                        if (sendInterval.count() > 0)
                        {
                            while (Clock::now() < nextSend)
                                std::this_thread::yield();

                            nextSend += sendInterval;
                        }

                        const juce::uint8 message[] = { (juce::uint8) (0xb0 | s), (juce::uint8) (i / 128),
                                                        (juce::uint8) (i % 128) };
                        intake.add (message, 3, 0);
                        sentBefore[(size_t) s].store (i + 1, std::memory_order_release);
                    }

                    ++sendersDone;
                });

        for (auto& t : senders)
            t.join();

        render.join();
        return result;
    }
};
