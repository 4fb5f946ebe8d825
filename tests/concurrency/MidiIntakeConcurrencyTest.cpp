#include "../support/MidiIntakeTraffic.h"

#include <gtest/gtest.h>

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
        MidiIntake intake;
        intake.prepare (c.traffic.numSenders * c.traffic.messagesEach);
        const auto result = c.traffic.run (intake, [] { return 0; });

        EXPECT_EQ (result.received, c.traffic.numSenders * c.traffic.messagesEach) << c.name;
        EXPECT_EQ (result.outOfOrder, 0) << c.name;
        EXPECT_EQ (result.late, 0) << c.name;
        EXPECT_EQ (intake.getNumDropped(), 0u) << c.name;
    }
}
