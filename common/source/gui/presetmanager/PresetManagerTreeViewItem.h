#pragma once

#include "treeview/DynamicTreeViewItem.h"

class PresetManagerTreeView;

/**
    One row of the preset manager's tree: the bank (root), a group, or a preset. Groups take presets,
    the root takes groups, and nothing nests deeper, so groups move only among groups and presets only
    into or among a group's presets. The indices are the bank's, renumbered after every change.
*/
class PresetManagerTreeViewItem : public DynamicTreeViewItem
{
public:
    enum Kind
    {
        rootKind = 0,
        groupKind = 1,
        presetKind = 2
    };

    /** The height of every row in pixels. */
    static constexpr int rowHeight = 16;

    /** The drag descriptions of the three kinds. */
    static constexpr const char* rootDescription = "PresetManagerRootItem";
    static constexpr const char* groupDescription = "PresetManagerGroupItem";
    static constexpr const char* presetDescription = "PresetManagerPresetItem";

    /** An item of the tree (which outlives it) for a kind; -1 stands for no index. */
    PresetManagerTreeViewItem (PresetManagerTreeView& tree, Kind kind, int presetIndex, int groupIndex);

    Kind getKind() const noexcept { return kind; }

    int getPresetIndex() const noexcept { return presetIndex; }

    int getGroupIndex() const noexcept { return groupIndex; }

    /** Gives the item its indices after a change of the bank. */
    void setIndices (int newPresetIndex, int newGroupIndex);

    PresetManagerTreeView& getTree() const noexcept { return tree; }

    //==============================================================================
    /** "Item[group index][preset index]": what the tree's openness state is keyed by. */
    juce::String getUniqueName() const override;

    int getItemHeight() const override { return rowHeight; }

    std::unique_ptr<juce::Component> createItemComponent() override;

    /** The rows' labels leave presses, drags and double clicks to the tree, which selects and drags. */
    bool customComponentUsesTreeViewMouseHandler() const override { return true; }

    /** A double click renames the row (its label does that); it does not also open or close a group. */
    void itemDoubleClicked (const juce::MouseEvent&) override {}

    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;

    /** The description of the kind; none while the row's name is being edited, so that dragging in
        the editor selects text instead of moving the row. */
    juce::var getDragSourceDescription() override;
    bool mightAddSubItem (const juce::String& sourceDescription) override;

private:
    /** True while the name editor of the item's row is open. */
    bool isNameBeingEdited() const;

    PresetManagerTreeView& tree;
    const Kind kind;
    int presetIndex;
    int groupIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerTreeViewItem)
};
