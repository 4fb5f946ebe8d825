/*
 * Shows a preset bank as a root with one item per group and one per preset beneath it, and turns
 * renames, selections, drags and group edits into bank calls. It keeps the layout it last showed,
 * and before acting on an index it compares that layout with the bank's current one. When they
 * differ it rebuilds instead of acting, because the tree's indices may now name other presets.
 * After each change it makes, it records the new layout, so its own edits are not taken for
 * changes from elsewhere, and a timer rebuilds when the bank is changed by anything else.
 */
#include "PresetManagerTreeView.h"

namespace
{
// Returns null for items of any other type; renumber uses the result without a check, since build
// and addGroup add only items of this type.
PresetManagerTreeViewItem* asItem (juce::TreeViewItem* item)
{
    return dynamic_cast<PresetManagerTreeViewItem*> (item);
}
} // namespace

PresetManagerTreeView::PresetManagerTreeView (const juce::String& name, PresetBank& b)
    : DynamicTreeView (name), bank (b)
{
    setIndentSize (indentSizePixels);
    build();
    // Polls the bank so that changes made by anything other than this tree show up in it.
    startTimer (bankCheckIntervalMs);
}

PresetManagerTreeView::~PresetManagerTreeView()
{
    // The timer and any pending update are stopped first, so neither can start a rebuild during
    // destruction.
    stopTimer();
    cancelPendingUpdate();

    // Detached first, so that the tree is not told about every item as it goes.
    clearDropIndications();
    setRootItem (nullptr);
    root.reset();
}

void PresetManagerTreeView::build()
{
    // The root gets -1 for both indices and groups get -1 as their preset index, while presets
    // carry a running index across groups: groups of 2 and 3 give presets 0,1 and then 2,3,4.
    root = std::make_unique<PresetManagerTreeViewItem> (*this, PresetManagerTreeViewItem::rootKind, -1, -1);
    root->setLinesDrawnForSubItems (false);
    const auto currentGroup = bank.getCurrentGroup();
    int preset = 0;

    for (int g = 0; g < bank.getNumOfGroups(); ++g)
    {
        auto* group = new PresetManagerTreeViewItem (*this, PresetManagerTreeViewItem::groupKind, -1, g);
        group->setLinesDrawnForSubItems (false);
        // Only the group that holds the current preset starts open; when the bank returns -1,
        // every group starts closed.
        group->setOpen (g == currentGroup);

        for (int i = 0; i < bank.getGroupCapacity (g); ++i)
        {
            auto* item = new PresetManagerTreeViewItem (*this, PresetManagerTreeViewItem::presetKind, preset++, g);
            item->setLinesDrawnForSubItems (false);
            group->addSubItem (item);
        }

        root->addSubItem (group);
    }

    root->setOpen (true);
    setRootItem (root.get());
    // The layout is recorded after building, so the next check finds no change.
    shownLayout = PresetBankLayout::of (bank);
}

void PresetManagerTreeView::rebuild()
{
    cancelPendingUpdate();
    // Openness is saved before the old items are deleted.
    const auto openness = getOpennessState (true);

    clearDropIndications();
    setRootItem (nullptr);
    root.reset();
    build();

    // Openness is keyed by the items' indices; no selection is restored, as selecting a preset would
    // apply it.
    if (openness != nullptr)
        restoreOpennessState (*openness, false);
}

bool PresetManagerTreeView::isShowingCurrentBank() const
{
    return PresetBankLayout::of (bank) == shownLayout;
}

bool PresetManagerTreeView::confirmShowingCurrentBank()
{
    if (isShowingCurrentBank())
        return true;

    // The caller may be one of the items that a rebuild deletes: rebuild once it has returned.
    triggerAsyncUpdate();
    return false;
}

void PresetManagerTreeView::bankChangedByUs()
{
    shownLayout = PresetBankLayout::of (bank);
}

// Recomputes every index from the tree's order after an insert, removal or move: groups by their
// position, presets by a running count.
void PresetManagerTreeView::renumber()
{
    int preset = 0;

    for (int g = 0; g < root->getNumSubItems(); ++g)
    {
        auto* group = asItem (root->getSubItem (g));
        group->setIndices (-1, g);

        for (int i = 0; i < group->getNumSubItems(); ++i)
            asItem (group->getSubItem (i))->setIndices (preset++, g);
    }
}

void PresetManagerTreeView::addGroup()
{
    if (! isShowingCurrentBank())
        rebuild();

    // A stale tree is rebuilt first, so the new group at position 0 goes into a tree that matches
    // the bank, and renumber then shifts the existing groups up by one.
    bank.addGroup (0);
    auto* group = new PresetManagerTreeViewItem (*this, PresetManagerTreeViewItem::groupKind, -1, 0);
    group->setLinesDrawnForSubItems (false);
    root->addSubItem (group, 0);
    renumber();
    bankChangedByUs();
}

bool PresetManagerTreeView::removeSelectedGroup()
{
    auto* selected = asItem (getSelectedItem (0));

    // Only a selected group can be removed; with a preset selected or nothing selected, this
    // returns false.
    if (selected == nullptr || selected->getKind() != PresetManagerTreeViewItem::groupKind)
        return false;

    if (! isShowingCurrentBank())
    {
        // In a stale tree the selection may name another group, so the tree is rebuilt and nothing
        // is removed.
        rebuild();
        return false;
    }

    const auto group = selected->getGroupIndex();
    const auto index = root->findSubItem (selected);

    // A group that still holds presets is never removed.
    if (index < 0 || bank.getGroupCapacity (group) != 0)
        return false;

    bank.removeGroup (group);
    // Passing true deletes the item as it is removed.
    root->removeSubItem (index, true);
    renumber();
    bankChangedByUs();
    return true;
}

void PresetManagerTreeView::renameBank (const juce::String& name)
{
    if (confirmShowingCurrentBank())
    {
        bank.setBankName (name);
        bankChangedByUs();
    }
}

void PresetManagerTreeView::renameGroup (const PresetManagerTreeViewItem& item, const juce::String& name)
{
    if (confirmShowingCurrentBank())
    {
        bank.setGroupName (item.getGroupIndex(), name);
        bankChangedByUs();
    }
}

void PresetManagerTreeView::renamePreset (const PresetManagerTreeViewItem& item, const juce::String& name)
{
    if (confirmShowingCurrentBank())
    {
        bank.setPresetName (item.getPresetIndex(), name);
        bankChangedByUs();
    }
}

void PresetManagerTreeView::selectPreset (const PresetManagerTreeViewItem& item)
{
    // There is no bankChangedByUs here, because selecting changes no name or size, so the layout
    // stays the same.
    if (confirmShowingCurrentBank())
        bank.setCurrentPreset (item.getPresetIndex());
}

bool PresetManagerTreeView::indicesExist (const PresetManagerTreeViewItem& item) const
{
    const auto group = item.getGroupIndex();

    // For a preset in group 1 of groups sized 2 and 3, first becomes 2, so only preset indices 2
    // to 4 pass.
    if (! juce::isPositiveAndBelow (group, bank.getNumOfGroups()))
        return false;

    if (item.getKind() == PresetManagerTreeViewItem::groupKind)
        return true;

    int first = 0;

    for (int g = 0; g < group; ++g)
        first += bank.getGroupCapacity (g);

    return first <= item.getPresetIndex() && item.getPresetIndex() < first + bank.getGroupCapacity (group);
}

void PresetManagerTreeView::itemMoved (DynamicTreeViewItem* movedItem, juce::TreeViewItem*, int)
{
    auto* item = dynamic_cast<PresetManagerTreeViewItem*> (movedItem);

    if (item == nullptr)
        return;

    // A tree of an older bank would move the wrong presets, or groups that are gone: the tree goes back
    // to what the bank holds, and the move is not made.
    if (! isShowingCurrentBank() || ! indicesExist (*item))
    {
        rebuild();
        return;
    }

    if (item->getKind() == PresetManagerTreeViewItem::groupKind)
    {
        // The item's own index is its new position among the root's children, while its group
        // index is still the old one, because renumber has not run yet.
        bank.moveGroup (item->getGroupIndex(), item->getOwnIndex());
    }
    else if (auto* parent = item->getParentItem())
    {
        // base counts the presets in the groups before the target group in the tree's new order; a
        // drop as the second child of group 1, where group 0 holds 2 items, gives toPreset 3.
        const auto newGroup = root->findSubItem (parent);
        int base = 0;

        for (int g = 0; g < newGroup; ++g)
            base += root->getSubItem (g)->getNumSubItems();

        bank.movePreset (item->getPresetIndex(), base + item->getOwnIndex(), item->getGroupIndex(), newGroup);
    }

    // Renumbering comes after the bank call, which needed the old indices, and treeHasChanged then
    // updates the tree to the new order.
    renumber();
    root->treeHasChanged();
    bankChangedByUs();
}

void PresetManagerTreeView::timerCallback()
{
    if (! isShowingCurrentBank())
        rebuild();
}

// Runs the deferred check that confirmShowingCurrentBank asks for, and rebuilds only when the
// layout still differs.
void PresetManagerTreeView::handleAsyncUpdate()
{
    if (! isShowingCurrentBank())
        rebuild();
}
