#pragma once

#include <juce_core/juce_core.h>

/**
    The bank of presets and groups as the preset manager sees it: names, group sizes and the operations
    the manager performs. Presets are numbered 0..n-1 through the bank; the groups cover them as
    consecutive runs in group order. Every index out of range is ignored or answered with 0 or the
    empty text. The manager identifies groups and presets only by these indices, never by records.
*/
class PresetBank
{
public:
    virtual ~PresetBank() = default;

    virtual juce::String getBankName() const = 0;
    virtual void setBankName (const juce::String& name) = 0;

    virtual int getNumOfGroups() const = 0;

    /** The number of presets in group g. */
    virtual int getGroupCapacity (int g) const = 0;

    /** The group that holds the current preset; -1 when none does. */
    virtual int getCurrentGroup() const = 0;

    virtual juce::String getGroupName (int g) const = 0;
    virtual void setGroupName (int g, const juce::String& name) = 0;

    virtual juce::String getPresetName (int p) const = 0;
    virtual void setPresetName (int p, const juce::String& name) = 0;

    /** Makes preset p current and applies it. */
    virtual void setCurrentPreset (int p) = 0;

    /** Inserts an empty group at g (appended when g < 0 or beyond the end). */
    virtual void addGroup (int g) = 0;

    /** Removes group g when it holds no presets. */
    virtual void removeGroup (int g) = 0;

    /** Moves group from, with its presets, to position to. */
    virtual void moveGroup (int from, int to) = 0;

    /** Moves preset fromPreset to index toPreset, and one unit of count from fromGroup to toGroup. */
    virtual void movePreset (int fromPreset, int toPreset, int fromGroup, int toGroup) = 0;
};
