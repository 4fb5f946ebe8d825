#include "host/MidiIntake.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

TEST (MidiIntakeConcurrency, HostThreadsAddWhileTheRenderThreadTakesAndEveryMessageArrivesOnceInOrder)
{
    // Three host threads send numbered controller messages while a render thread takes them cycle after
    // cycle; the sanitizer watches the hand-over, and each sender's numbers must arrive once, in order.
    constexpr int numSenders = 3, numEach = 6000;

    MidiIntake intake;
    intake.prepare (4096);
    std::atomic<int> sendersDone { 0 };
    std::array<int, numSenders> nextExpected {};
    std::atomic<int> outOfOrder { 0 }, received { 0 }, emptyTakes { 0 };

    std::thread render (
        [&]
        {
            juce::MidiBuffer block;
            block.ensureSize (4096);

            while (sendersDone.load() < numSenders || received.load() < numSenders * numEach)
            {
                if (! intake.takeInto (block))
                {
                    ++emptyTakes;
                    continue;
                }

                for (const auto metadata : block)
                {
                    const int sender = metadata.data[0] & 0x0f;
                    const int number = metadata.data[1] * 128 + metadata.data[2];

                    if (sender >= numSenders || number != nextExpected[(size_t) sender]++)
                        ++outOfOrder;

                    ++received;
                }

                block.clear();
            }
        });

    std::vector<std::thread> senders;

    for (int s = 0; s < numSenders; ++s)
        senders.emplace_back (
            [&, s]
            {
                for (int i = 0; i < numEach; ++i)
                {
                    const juce::uint8 message[] = { (juce::uint8) (0xb0 | s), (juce::uint8) (i / 128),
                                                    (juce::uint8) (i % 128) };
                    intake.add (message, 3, 0);
                }

                ++sendersDone;
            });

    for (auto& t : senders)
        t.join();

    render.join();

    EXPECT_EQ (outOfOrder.load(), 0);
    EXPECT_EQ (received.load(), numSenders * numEach);

    for (int s = 0; s < numSenders; ++s)
        EXPECT_EQ (nextExpected[(size_t) s], numEach) << s;
}
