#pragma once

#include "PresetBank.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BasePlugin;
class PresetManagerComponent;

/**
    The preset manager's always-on-top window, 400 x 400, centred, resizable from its corner, with a
    close button only. Closing it deletes it with its content; the bank is not touched. Whoever opens
    it gives it its title and makes it visible.
*/
class PresetManagerWindow : public juce::DocumentWindow
{
public:
    static constexpr int initialSizePixels = 400;
    static constexpr int titleBarHeightPixels = 20;

    /** The window of a plug-in's bank; the plug-in must outlive it. */
    explicit PresetManagerWindow (BasePlugin& plugin);

    /** The window of any bank, which it owns. */
    explicit PresetManagerWindow (std::unique_ptr<PresetBank> bank);

    PresetManagerComponent& getPresetManager() const;

    /** Deletes the window. */
    void closeButtonPressed() override;

private:
    void setUp (PresetManagerComponent* content);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerWindow)
};
