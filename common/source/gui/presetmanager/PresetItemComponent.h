#pragma once

#include "PresetManagerTreeViewItemComponent.h"

/** The row of a preset: shows its name and renames it. */
class PresetItemComponent : public PresetManagerTreeViewItemComponent
{
public:
    explicit PresetItemComponent (PresetManagerTreeViewItem& item);

protected:
    juce::String getObjectName() const override;
    void renameObject (const juce::String& name) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItemComponent)
};
