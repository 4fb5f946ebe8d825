#pragma once

#include "PresetManagerTreeViewItemComponent.h"

/** The row of a group: shows its name and renames it. */
class GroupItemComponent : public PresetManagerTreeViewItemComponent
{
public:
    explicit GroupItemComponent (PresetManagerTreeViewItem& item);

protected:
    juce::String getObjectName() const override;
    void renameObject (const juce::String& name) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupItemComponent)
};
