#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    A pop-up menu flattened into text, one line per item, so that a test compares a whole menu with a
    table: "id text [flags]" with flags e = enabled, t = ticked; "---" for a separator; "> title" for a
    sub-menu, whose items follow indented by two blanks.
*/
namespace MenuTable
{
inline void appendLines (const juce::PopupMenu& menu, juce::StringArray& lines, const juce::String& indent)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            lines.add (indent + "---");
            continue;
        }

        const juce::String flags = juce::String (item.isEnabled ? "e" : "") + (item.isTicked ? "t" : "");

        if (item.subMenu != nullptr)
        {
            lines.add (indent + "> " + item.text + (flags.isEmpty() ? "" : " [" + flags + "]"));
            appendLines (*item.subMenu, lines, indent + "  ");
            continue;
        }

        lines.add (indent + juce::String (item.itemID) + " " + item.text + (flags.isEmpty() ? "" : " [" + flags + "]"));
    }
}

/** Every line of the menu, sub-menus included. */
inline juce::StringArray lines (const juce::PopupMenu& menu)
{
    juce::StringArray result;
    appendLines (menu, result, {});
    return result;
}

/** The item (searched through sub-menus) whose text is text; nullptr when none. */
inline const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();

    return nullptr;
}
} // namespace MenuTable
