/*
 * Implements the preset manager's tree item. It creates the row component that matches its kind
 * and paints a highlight behind a selected row before the base class draws any drop marker. It
 * reports each newly selected preset to the tree and decides, by kind, what may be dragged and
 * where it may be dropped. The tree sets the item's group and preset indices and renumbers them
 * after every change; the item only stores them and builds its openness key from them.
 */
#include "PresetManagerTreeViewItem.h"

#include "GroupItemComponent.h"
#include "PresetItemComponent.h"
#include "PresetManagerTreeView.h"
#include "PresetManagerTreeViewItemComponent.h"
#include "RootItemComponent.h"

namespace
{
constexpr juce::uint32 selectedRowArgb = 0xFFFFE699;
} // namespace

PresetManagerTreeViewItem::PresetManagerTreeViewItem (PresetManagerTreeView& owner, Kind itemKind, int preset,
                                                      int group)
    : tree (owner), kind (itemKind), presetIndex (preset), groupIndex (group)
{
}

void PresetManagerTreeViewItem::setIndices (int newPresetIndex, int newGroupIndex)
{
    presetIndex = newPresetIndex;
    groupIndex = newGroupIndex;
}

juce::String PresetManagerTreeViewItem::getUniqueName() const
{
    // With group index 2 and preset index 5 this gives "Item[2][5]"; because the key holds indices
    // rather than the object, saved openness follows the position in the bank.
    return "Item[" + juce::String (groupIndex) + "][" + juce::String (presetIndex) + "]";
}

std::unique_ptr<juce::Component> PresetManagerTreeViewItem::createItemComponent()
{
    switch (kind)
    {
        case rootKind:
            return std::make_unique<RootItemComponent> (*this);
        case groupKind:
            return std::make_unique<GroupItemComponent> (*this);
        case presetKind:
            return std::make_unique<PresetItemComponent> (*this);
    }

    // Reached only for a kind outside the three cases; the row then has no custom component.
    return nullptr;
}

void PresetManagerTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    if (isSelected())
    {
        // The highlight and its outline stop one pixel short of the row's right edge, as the row's
        // label does.
        const juce::Rectangle<int> row (0, 0, width - 1, height);
        g.setColour (juce::Colour (selectedRowArgb));
        g.fillRect (row);
        g.setColour (juce::Colours::grey);
        g.drawRect (row, 1);
    }

    // Called last so that a drop marker drawn by the base class lies on top of the highlight.
    DynamicTreeViewItem::paintItem (g, width, height);
}

void PresetManagerTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    // Only the selection of a preset reaches the tree; deselection, and the selection of the bank
    // or a group, do nothing here.
    if (isNowSelected && kind == presetKind)
        tree.selectPreset (*this);
}

bool PresetManagerTreeViewItem::isNameBeingEdited() const
{
    // The row component is looked up as the first child of the component the tree shows for this
    // item; without an owner view, a shown component or a first child of that type, no editor is
    // taken to be open.
    if (auto* owner = getOwnerView())
        if (auto* holder = owner->getItemComponent (this))
            if (auto* row = dynamic_cast<PresetManagerTreeViewItemComponent*> (holder->getChildComponent (0)))
                return row->getLabel().isBeingEdited();

    return false;
}

juce::var PresetManagerTreeViewItem::getDragSourceDescription()
{
    if (isNameBeingEdited())
        return {};

    switch (kind)
    {
        case rootKind:
            return rootDescription;
        case groupKind:
            return groupDescription;
        case presetKind:
            return presetDescription;
    }

    return {};
}

bool PresetManagerTreeViewItem::mightAddSubItem (const juce::String& sourceDescription)
{
    // Through getDropTypeAt this means a group dragged over another group lands only above or
    // below it, a preset dragged over a group goes into it, and a preset dragged over a preset
    // lands above or below it.
    switch (kind)
    {
        case rootKind:
            return sourceDescription == groupDescription;
        case groupKind:
            return sourceDescription == presetDescription;
        case presetKind:
            return false;
    }

    return false;
}
