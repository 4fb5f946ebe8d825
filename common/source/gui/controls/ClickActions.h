#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The two events of a clickable control or of one half of it: a plain action ("onClick"), and one
    for a click with the command key held ("onClickWithCtrl"). A click with the command key never
    falls back to the plain action.
*/
class ClickActions
{
public:
    static constexpr int noEvent = -1;

    /** The skin's action types of the two, compared exactly. */
    ClickActions (const char* plainActionType, const char* commandActionType);

    /** Stores uid for either of the two types and returns true; false for any other type. */
    bool assign (const juce::String& type, int uid);

    /** The event a click with these modifiers sends; noEvent when that action is not assigned. */
    int eventFor (const juce::ModifierKeys& modifiers) const noexcept;

private:
    const char* plainType;
    const char* commandType;
    int plainEvent = noEvent;
    int commandEvent = noEvent;
};
