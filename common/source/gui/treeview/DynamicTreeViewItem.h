#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A tree item that the user can drag above, below or into another item of a DynamicTreeView.

    Which item may go where is decided by the items: a dragged item carries a description
    (getDragSourceDescription), and an item accepts it as a sub-item when mightAddSubItem says so. While a
    drag passes over an item, the item shows where the dragged one would land (its drop indication).
*/
class DynamicTreeViewItem : public juce::TreeViewItem
{
public:
    /** Where a dragged item would land relative to this one. */
    enum ItemDropType
    {
        none = 0,
        above = 1,
        below = 2,
        into = 3
    };

    /** The colour id of the drop marker, looked up in the application's default look and feel. */
    static constexpr int dropMarkerColourId = 0x0F000100;

    /** What the marker is drawn in when the default look and feel holds no colour of that id. */
    static constexpr juce::uint32 fallbackDropMarkerArgb = 0xFF008000;

    DynamicTreeViewItem() = default;

    /** Whether an item dragged with that description may become a sub-item of this one; true unless
        a subclass decides otherwise. */
    virtual bool mightAddSubItem (const juce::String& sourceDescription);

    /** True while the item has sub-items, so an empty item shows no open/close button. */
    bool mightContainSubItems() override;

    juce::var getDragSourceDescription() override;

    /** Draws the drop indication. */
    void paintItem (juce::Graphics& g, int width, int height) override;

    /** Where an item dragged with that description would land with the pointer at (x, y), relative to
        the tree view: above or below when it may become this item's sibling (the upper and lower 30 %
        of the row, or halves when it may not go into this item), into when this item takes it. */
    ItemDropType getDropTypeAt (const juce::String& description, int x, int y);

    /** Shows a drop indication (none hides it) and repaints the row. */
    void setDropIndication (ItemDropType type);

    ItemDropType getDropIndication() const noexcept { return dropIndication; }

    /** The item's index among its parent's sub-items; -1 without a parent. */
    int getOwnIndex() const;

    /** That item's index among this item's sub-items; -1 when it is not one of them. */
    int findSubItem (const juce::TreeViewItem* item) const;

    /** Whether (x, y), relative to the tree view, lies in the item's area (with its open sub-items). */
    bool isPosWithinItem (int x, int y) const;

    /** The item's own row relative to the tree view, without its open sub-items. */
    juce::Rectangle<int> getRowPosition() const;

private:
    ItemDropType dropIndication = none;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DynamicTreeViewItem)
    JUCE_DECLARE_NON_COPYABLE (DynamicTreeViewItem)
};
