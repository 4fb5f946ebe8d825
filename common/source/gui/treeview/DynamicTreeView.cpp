/*
 * Implements the drag-to-reorder tree. While a drag passes over the tree, the item under the
 * pointer is found and told to show where the dragged item would land. On release, the dragged
 * item is unlinked from its parent and inserted above, below or into the target, and itemMoved
 * then reports its old place. At most one item shows a drop indication at a time, because every
 * drag callback clears the last one first.
 */
#include "DynamicTreeView.h"

namespace
{
/** True when item is ancestor itself or lies anywhere below it. */
bool isWithin (const juce::TreeViewItem* item, const juce::TreeViewItem* ancestor)
{
    // Walks up the parent chain from item, so the cost grows with the item's depth.
    for (auto* i = item; i != nullptr; i = i->getParentItem())
        if (i == ancestor)
            return true;

    return false;
}
} // namespace

DynamicTreeView::DynamicTreeView (const juce::String& name) : juce::TreeView (name) {}

DynamicTreeViewItem* DynamicTreeView::findItemAtPos (int x, int y) const
{
    return findItemAtPosRecursively (dynamic_cast<DynamicTreeViewItem*> (getRootItem()), x, y);
}

DynamicTreeViewItem* DynamicTreeView::findItemAtPosRecursively (DynamicTreeViewItem* item, int x, int y) const
{
    if (item == nullptr)
        return nullptr;

    // Sub-items are searched before the item itself because an open item's area includes them, so
    // the first hit is the deepest item; the branches of closed items are skipped.
    if (item->isOpen())
    {
        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto* hit = findItemAtPosRecursively (dynamic_cast<DynamicTreeViewItem*> (item->getSubItem (i)), x, y))
                return hit;
    }

    return item->isPosWithinItem (x, y) ? item : nullptr;
}

void DynamicTreeView::clearDropIndications()
{
    // The weak reference is null when that item has been deleted since, and then there is nothing
    // to hide.
    if (auto* item = indicatedItem.get())
        item->setDropIndication (DynamicTreeViewItem::none);

    indicatedItem = nullptr;
}

void DynamicTreeView::itemMoved (DynamicTreeViewItem*, juce::TreeViewItem*, int) {}

bool DynamicTreeView::isInterestedInDragSource (const SourceDetails&)
{
    // Every drag is accepted here; whether it can land anywhere is decided item by item in
    // itemDragMove and itemDropped.
    return true;
}

void DynamicTreeView::itemDragEnter (const SourceDetails&)
{
    clearDropIndications();
}

void DynamicTreeView::itemDragExit (const SourceDetails&)
{
    clearDropIndications();
}

DynamicTreeViewItem* DynamicTreeView::getDraggedItem() const
{
    // Relies on the tree having selected the pressed item before the drag began; with no
    // selection, no drag moves anything.
    return dynamic_cast<DynamicTreeViewItem*> (getSelectedItem (0));
}

void DynamicTreeView::itemDragMove (const SourceDetails& details)
{
    clearDropIndications();

    auto* dragged = getDraggedItem();
    const auto x = details.localPosition.x;
    const auto y = details.localPosition.y;
    auto* target = findItemAtPos (x, y);

    // No indication is shown over the dragged item itself, and the root is never moved.
    if (dragged == nullptr || target == nullptr || dragged == target || dragged == getRootItem())
        return;

    // The target picks the kind of indication from the drag's description and from where the
    // pointer lies in its row.
    target->setDropIndication (target->getDropTypeAt (details.description.toString(), x, y));
    indicatedItem = target;
}

void DynamicTreeView::itemDropped (const SourceDetails& details)
{
    clearDropIndications();

    auto* dragged = getDraggedItem();
    const auto x = details.localPosition.x;
    const auto y = details.localPosition.y;
    auto* target = findItemAtPos (x, y);

    // A dragged item can go nowhere inside itself: that would cut it and its sub-items out of the tree.
    if (dragged == nullptr || target == nullptr || dragged == getRootItem() || isWithin (target, dragged))
        return;

    const auto description = details.description.toString();

    // A position that the target maps to none leaves the tree unchanged.
    switch (target->getDropTypeAt (description, x, y))
    {
        case DynamicTreeViewItem::above:
            moveBesideTarget (*dragged, *target, description, false);
            break;
        case DynamicTreeViewItem::below:
            moveBesideTarget (*dragged, *target, description, true);
            break;
        case DynamicTreeViewItem::into:
            moveIntoTarget (*dragged, *target, description);
            break;
        case DynamicTreeViewItem::none:
            break;
    }
}

void DynamicTreeView::moveBesideTarget (DynamicTreeViewItem& dragged, DynamicTreeViewItem& target,
                                        const juce::String& description, bool below)
{
    auto* oldParent = dynamic_cast<DynamicTreeViewItem*> (dragged.getParentItem());
    auto* newParent = dynamic_cast<DynamicTreeViewItem*> (target.getParentItem());

    // A beside-move makes the dragged item a sibling of the target, so the target's parent must
    // accept it; the root has no parent, so nothing can be placed beside it.
    if (oldParent == nullptr || newParent == nullptr || ! newParent->mightAddSubItem (description))
        return;

    const auto oldIndex = oldParent->findSubItem (&dragged);
    const auto targetIndex = newParent->findSubItem (&target);

    if (oldIndex < 0 || targetIndex < 0)
        return;

    // For example, with siblings A B C D and A (index 0) dropped below C (index 2), newIndex is 3
    // and becomes 2 below; after A is removed, B C D takes it at index 2, giving B C A D.
    auto newIndex = targetIndex + (below ? 1 : 0);

    // Taking the item out first shifts every later sibling up by one.
    if (oldParent == newParent && oldIndex < newIndex)
        --newIndex;

    // false keeps the item alive: it is only unlinked and then added again, so the tree keeps
    // owning it.
    oldParent->removeSubItem (oldIndex, false);
    newParent->addSubItem (&dragged, newIndex);
    // oldIndex is the item's place before the removal.
    itemMoved (&dragged, oldParent, oldIndex);
}

void DynamicTreeView::moveIntoTarget (DynamicTreeViewItem& dragged, DynamicTreeViewItem& target,
                                      const juce::String& description)
{
    // Only the target's acceptance decides an into-move; the dragged item's former parent is not
    // asked.
    if (! target.mightAddSubItem (description))
        return;

    auto* oldParent = dragged.getParentItem();

    if (oldParent == nullptr)
        return;

    const auto oldIndex = dragged.getOwnIndex();

    if (oldIndex < 0)
        return;

    oldParent->removeSubItem (oldIndex, false);
    // An item dropped into another always becomes that item's first sub-item.
    target.addSubItem (&dragged, 0);
    itemMoved (&dragged, oldParent, oldIndex);
}
