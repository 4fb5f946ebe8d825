#include "controls/BlinkingComponent.h"

#include <gtest/gtest.h>

namespace
{
struct CountingBlinker : BlinkingComponent
{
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

TEST (BlinkingComponent, TheTimerFlipsThePhaseOncePerBlinkingTime)
{
    CountingBlinker blinker;
    blinker.setBlinkingTime (30);
    blinker.startBlink (0);

    // Tolerant of a loaded machine: at least one flip within ten periods, and far fewer than one per ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    blinker.stopBlink();

    const auto flips = blinker.updates - 2; // start and stop
    EXPECT_GE (flips, 1);
    EXPECT_LE (flips, 12);
}
