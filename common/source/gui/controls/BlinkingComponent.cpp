/*
 * Drives the blink phase with an owned timer whose ticks flip it. Each start, stop and flip ends
 * with updateAfterBlinkStateChanged so a derived control can repaint.
 */
#include "BlinkingComponent.h"

BlinkingComponent::BlinkingComponent() : timer (std::make_unique<BlinkingComponentTimer> (*this)) {}

BlinkingComponent::~BlinkingComponent()
{
    // Stopped first so no tick reaches this object while it is being destroyed.
    timer->stopTimer();
}

void BlinkingComponent::setBlinkingTime (int milliseconds)
{
    blinkingTimeMs = milliseconds;
}

void BlinkingComponent::startBlink (int milliseconds)
{
    blinkPhase = false;

    if (milliseconds != 0)
        blinkingTimeMs = milliseconds;

    // startTimer on a running timer restarts its count, so a repeated start delays the next flip
    // by a whole period.
    timer->startTimer (blinkingTimeMs);
    updateAfterBlinkStateChanged();
}

void BlinkingComponent::stopBlink()
{
    if (! timer->isTimerRunning())
        return;

    timer->stopTimer();
    updateAfterBlinkStateChanged();
}

void BlinkingComponent::setBlinkingState (bool on, int milliseconds)
{
    if (on)
        startBlink (milliseconds);
    else
        stopBlink();
}

bool BlinkingComponent::isBlinking() const
{
    return timer->isTimerRunning();
}

void BlinkingComponent::blinkingComponentTimerCallback()
{
    blinkPhase = ! blinkPhase;
    updateAfterBlinkStateChanged();
}
