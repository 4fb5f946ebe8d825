#pragma once

#include "DynamicTreeViewItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A tree view whose items the user reorders by dragging one above, below or into another.

    The dragged item is always the tree's first selected item: the tree selects an item when the mouse
    goes down on it, before a drag starts. While the pointer moves, the item under it shows where the
    dragged item would land; on release the item is moved and itemMoved tells a subclass about it.
    Dragging needs a juce::DragAndDropContainer among the tree's parents. Message thread only.

    juce::TreeView is already a drag-and-drop target, so the drag callbacks are overridden here rather
    than inherited a second time (a second target base would hide the tree from the drag container).
*/
class DynamicTreeView : public juce::TreeView
{
public:
    explicit DynamicTreeView (const juce::String& name);

    /** The deepest item under (x, y), relative to the tree view; nullptr when none. */
    DynamicTreeViewItem* findItemAtPos (int x, int y) const;

    /** The deepest item at (x, y) in item's area: its open sub-items first, in order, then the item. */
    DynamicTreeViewItem* findItemAtPosRecursively (DynamicTreeViewItem* item, int x, int y) const;

    /** Hides the drop indication of the item that shows one. */
    void clearDropIndications();

    /** The item that shows a drop indication; nullptr when none does. */
    DynamicTreeViewItem* getIndicatedItem() const noexcept { return indicatedItem.get(); }

    /** Called after a drop has moved item from index oldIndex of oldParent to its new place; the tree
        already shows the new order. Does nothing here. */
    virtual void itemMoved (DynamicTreeViewItem* item, juce::TreeViewItem* oldParent, int oldIndex);

    //==============================================================================
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    DynamicTreeViewItem* getDraggedItem() const;
    void moveBesideTarget (DynamicTreeViewItem& dragged, DynamicTreeViewItem& target, const juce::String& description,
                           bool below);
    void moveIntoTarget (DynamicTreeViewItem& dragged, DynamicTreeViewItem& target, const juce::String& description);

    // Weak: an item that showed the last indication may be deleted before the next drag.
    juce::WeakReference<DynamicTreeViewItem> indicatedItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicTreeView)
};
