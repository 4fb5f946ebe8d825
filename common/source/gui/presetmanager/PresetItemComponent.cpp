/*
 * A preset's row in the tree reads its name from the bank by the item's preset index, and passes
 * renames to the tree, which first checks that the bank still matches the tree.
 */
#include "PresetItemComponent.h"

#include "PresetManagerTreeView.h"
#include "PresetManagerTreeViewItem.h"

PresetItemComponent::PresetItemComponent (PresetManagerTreeViewItem& i) : PresetManagerTreeViewItemComponent (i)
{
    showName();
}

juce::String PresetItemComponent::getObjectName() const
{
    return item.getTree().getBank().getPresetName (item.getPresetIndex());
}

void PresetItemComponent::renameObject (const juce::String& name)
{
    item.getTree().renamePreset (item, name);
}
