#include "ClickActions.h"

bool ClickActions::assign (const juce::String& type, int uid)
{
    if (type == "onClick")
        onClickEvent = uid;
    else if (type == "onClickWithCtrl")
        onClickWithCtrlEvent = uid;
    else
        return false;

    return true;
}

int ClickActions::eventFor (const juce::ModifierKeys& modifiers) const noexcept
{
    return modifiers.isCommandDown() ? onClickWithCtrlEvent : onClickEvent;
}
