#include "MessageLoop.h"

#include "controls/BlinkingComponent.h"

#include <gtest/gtest.h>

namespace
{
struct CountingBlinker : BlinkingComponent
{
    using BlinkingComponent::getBlinkTimer;

    void updateAfterBlinkStateChanged() override { ++updates; }

    int updates = 0;
};
} // namespace

TEST (BlinkingComponent, StartingResetsThePhaseAndStoppingAnIdleBlinkIsSilent)
{
    CountingBlinker blinker;
    blinker.stopBlink();
    EXPECT_EQ (blinker.updates, 0);

    blinker.startBlink (0);
    EXPECT_TRUE (blinker.isBlinking());
    EXPECT_EQ (blinker.getBlinkingTime(), BlinkingComponent::defaultBlinkingTimeMs);

    blinker.blinkingComponentTimerCallback();
    EXPECT_TRUE (blinker.getBlinkPhase());

    // A running blink restarts from the off phase, with the new period.
    blinker.setBlinkingState (true, 400);
    EXPECT_FALSE (blinker.getBlinkPhase());
    EXPECT_EQ (blinker.getBlinkingTime(), 400);

    blinker.blinkingComponentTimerCallback();
    blinker.setBlinkingState (false, 0);
    EXPECT_FALSE (blinker.isBlinking());
    EXPECT_TRUE (blinker.getBlinkPhase()) << "stopping keeps the phase";
    EXPECT_EQ (blinker.updates, 5);
}

TEST (BlinkingComponent, AMessageThreadTimerOfTheBlinkingTimeFlipsThePhase)
{
    CountingBlinker blinker;
    auto& timer = blinker.getBlinkTimer();
    blinker.setBlinkingTime (30);
    blinker.startBlink (0);

    // Driven by hand, so that the test measures the behaviour rather than the machine's speed.
    ASSERT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 30);
    timer.timerCallback();
    EXPECT_TRUE (blinker.getBlinkPhase());
    EXPECT_EQ (blinker.updates, 2);

    blinker.startBlink (400);
    EXPECT_EQ (timer.getTimerInterval(), 400) << "a restart takes the new period";
    blinker.startBlink (0);
    EXPECT_EQ (timer.getTimerInterval(), 400) << "and keeps it";

    // Left to itself, the message loop calls the timer: it flips the phase with no help.
    const auto updatesBefore = blinker.updates;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return blinker.updates > updatesBefore; }));
    EXPECT_TRUE (blinker.getBlinkPhase());

    blinker.stopBlink();
    EXPECT_FALSE (timer.isTimerRunning());
}
