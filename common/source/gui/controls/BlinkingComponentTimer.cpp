/*
 * Forwards each message-thread tick to the owning BlinkingComponent, which flips its phase.
 */
#include "BlinkingComponentTimer.h"

#include "BlinkingComponent.h"

BlinkingComponentTimer::BlinkingComponentTimer (BlinkingComponent& ownerToNotify) : owner (ownerToNotify) {}

void BlinkingComponentTimer::timerCallback()
{
    owner.blinkingComponentTimerCallback();
}
