#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The two events of a clickable control: "onClick", and "onClickWithCtrl" for a click with the
    command key held. A click with the command key never falls back to "onClick".
*/
class ClickActions
{
public:
    static constexpr int noEvent = -1;

    /** Stores uid for "onClick" or "onClickWithCtrl" and returns true; false for any other type. */
    bool assign (const juce::String& type, int uid);

    /** The event a click with these modifiers sends; noEvent when that action is not assigned. */
    int eventFor (const juce::ModifierKeys& modifiers) const noexcept;

private:
    int onClickEvent = noEvent;
    int onClickWithCtrlEvent = noEvent;
};
