/*
 * A group's row in the tree reads its name from the bank by the item's group index, and passes
 * renames to the tree, which first checks that the bank still matches the tree.
 */
#include "GroupItemComponent.h"

#include "PresetManagerTreeView.h"
#include "PresetManagerTreeViewItem.h"

GroupItemComponent::GroupItemComponent (PresetManagerTreeViewItem& i) : PresetManagerTreeViewItemComponent (i)
{
    showName();
}

juce::String GroupItemComponent::getObjectName() const
{
    return item.getTree().getBank().getGroupName (item.getGroupIndex());
}

void GroupItemComponent::renameObject (const juce::String& name)
{
    item.getTree().renameGroup (item, name);
}
