#pragma once

#include <juce_core/juce_core.h>

/**
    A named run of consecutive presets. A group does not list its presets: the groups cover the bank in
    group order, each holding the next numPresets presets. The plug-in reads and changes groups only
    under its group lock.
*/
class GenericPresetGroup
{
public:
    /** A group of that name holding numPresets presets (0 or more). */
    GenericPresetGroup (const juce::String& groupName, int numPresetsInGroup)
        : name (groupName), numPresets (numPresetsInGroup)
    {
    }

    /** The group's name, as shown in the browse menu and written in banks. */
    juce::String name;

    /** The length of the group's run of presets. */
    int numPresets = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (GenericPresetGroup)
};
