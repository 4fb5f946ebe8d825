#pragma once

#include <juce_events/juce_events.h>

class BlinkingComponent;

/** The message-thread timer that flips a BlinkingComponent's phase. */
class BlinkingComponentTimer : public juce::Timer
{
public:
    explicit BlinkingComponentTimer (BlinkingComponent& owner);

    void timerCallback() override;

private:
    BlinkingComponent& owner;

    JUCE_DECLARE_NON_COPYABLE (BlinkingComponentTimer)
};
