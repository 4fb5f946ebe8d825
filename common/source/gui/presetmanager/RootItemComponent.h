#pragma once

#include "PresetManagerTreeViewItemComponent.h"

/** The row of the bank: shows its name and renames it. */
class RootItemComponent : public PresetManagerTreeViewItemComponent
{
public:
    explicit RootItemComponent (PresetManagerTreeViewItem& item);

protected:
    juce::String getObjectName() const override;
    void renameObject (const juce::String& name) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RootItemComponent)
};
