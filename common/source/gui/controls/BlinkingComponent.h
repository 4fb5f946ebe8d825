#pragma once

#include "BlinkingComponentTimer.h"

#include <memory>

/**
    A blink phase that a message-thread timer inverts once per blinking time, for the controls that
    can blink. While isBlinking() and the phase is on, a blinking control shows its blink look.
*/
class BlinkingComponent
{
public:
    static constexpr int defaultBlinkingTimeMs = 150;

    BlinkingComponent();
    virtual ~BlinkingComponent();

    /** The period, in milliseconds, of the next startBlink that is given 0. */
    void setBlinkingTime (int milliseconds);

    int getBlinkingTime() const noexcept { return blinkingTimeMs; }

    /** Phase off; a non-zero period replaces the blinking time; (re)starts the timer with the
        blinking time; then updateAfterBlinkStateChanged. */
    void startBlink (int milliseconds);

    /** Stops a running blink and calls updateAfterBlinkStateChanged; nothing when none runs. The
        phase is left as it is. */
    void stopBlink();

    /** startBlink (milliseconds) when on, stopBlink() when off. */
    void setBlinkingState (bool on, int milliseconds);

    bool isBlinking() const;

    /** The phase the timer flips; painting reads it while isBlinking(). */
    bool getBlinkPhase() const noexcept { return blinkPhase; }

    /** Inverts the phase and calls updateAfterBlinkStateChanged; the timer's callback. */
    void blinkingComponentTimerCallback();

    /** Called after each change of the blink; the blinking controls repaint. */
    virtual void updateAfterBlinkStateChanged() {}

protected:
    /** The timer that flips the phase while a blink runs: a seam for driving a blink by hand, without
        waiting for the message loop. */
    BlinkingComponentTimer& getBlinkTimer() noexcept { return *timer; }

    bool blinkPhase = false;

private:
    std::unique_ptr<BlinkingComponentTimer> timer;
    int blinkingTimeMs = defaultBlinkingTimeMs;

    JUCE_DECLARE_NON_COPYABLE (BlinkingComponent)
};
