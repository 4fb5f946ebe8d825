/*
 * Implements the bank's row: its name comes from the tree's bank, and a finished edit goes to the
 * tree's renameBank.
 */
#include "RootItemComponent.h"

#include "PresetManagerTreeView.h"
#include "PresetManagerTreeViewItem.h"

RootItemComponent::RootItemComponent (PresetManagerTreeViewItem& i) : PresetManagerTreeViewItemComponent (i)
{
    // Called here rather than in the base constructor, where the virtual call would reach the base
    // getObjectName and show an empty name.
    showName();
}

juce::String RootItemComponent::getObjectName() const
{
    return item.getTree().getBank().getBankName();
}

void RootItemComponent::renameObject (const juce::String& name)
{
    item.getTree().renameBank (name);
}
