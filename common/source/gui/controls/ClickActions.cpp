/*
 * Maps two skin action types to event uids and picks one per click by the command key.
 */
#include "ClickActions.h"

ClickActions::ClickActions (const char* plainActionType, const char* commandActionType)
    : plainType (plainActionType), commandType (commandActionType)
{
}

bool ClickActions::assign (const juce::String& type, int uid)
{
    if (type == plainType)
        plainEvent = uid;
    else if (type == commandType)
        commandEvent = uid;
    else
        return false;

    return true;
}

int ClickActions::eventFor (const juce::ModifierKeys& modifiers) const noexcept
{
    // With the command key down the command event is returned even when it is noEvent, so such a
    // click sends nothing.
    return modifiers.isCommandDown() ? commandEvent : plainEvent;
}
