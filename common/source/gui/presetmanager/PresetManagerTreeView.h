#pragma once

#include "PresetBank.h"
#include "PresetBankLayout.h"
#include "PresetManagerTreeViewItem.h"
#include "treeview/DynamicTreeView.h"

/**
    The bank as a tree: the bank at the root, its groups below, each group's presets below those.

    Moves, renames, added and removed groups go straight to the bank. The tree keeps the bank's layout
    from when it last matched; whenever the bank has changed from elsewhere (a bank loaded, a preset
    renamed by the editor), the tree is rebuilt from the bank, and any action that arrives before that
    is refused, so that indices of an old layout never reach the new bank. Message thread only.
*/
class PresetManagerTreeView : public DynamicTreeView, private juce::Timer, private juce::AsyncUpdater
{
public:
    /** How often the tree looks for changes made to the bank elsewhere. */
    static constexpr int bankCheckIntervalMs = 250;

    /** The width of one level of indentation in pixels. */
    static constexpr int indentSizePixels = 13;

    /** A tree of the bank, which must outlive it. */
    PresetManagerTreeView (const juce::String& name, PresetBank& bank);
    ~PresetManagerTreeView() override;

    PresetBank& getBank() const noexcept { return bank; }

    /** The root item (the bank), which the tree owns. */
    PresetManagerTreeViewItem* getBankItem() const noexcept { return root.get(); }

    /** True while the tree shows the bank as it is. */
    bool isShowingCurrentBank() const;

    /** Builds the tree afresh from the bank, keeping which groups are open and the scroll position. */
    void rebuild();

    /** Adds an empty group at the top of the bank and of the tree. */
    void addGroup();

    /** Removes the selected group when it holds no presets; false when nothing was removed. */
    bool removeSelectedGroup();

    //==============================================================================
    // What the rows and items ask for; each is refused when the bank has changed under the tree.

    void renameBank (const juce::String& name);
    void renameGroup (const PresetManagerTreeViewItem& item, const juce::String& name);
    void renamePreset (const PresetManagerTreeViewItem& item, const juce::String& name);
    void selectPreset (const PresetManagerTreeViewItem& item);

    /** Turns a finished drag into a group or preset move of the bank, then renumbers the items. */
    void itemMoved (DynamicTreeViewItem* item, juce::TreeViewItem* oldParent, int oldIndex) override;

private:
    void build();
    void renumber();
    void bankChangedByUs();

    /** True when the tree still shows the bank; otherwise a rebuild is on its way and false. */
    bool confirmShowingCurrentBank();

    /** Whether the moved item's indices from before the move name a group and preset of the bank. */
    bool indicesExist (const PresetManagerTreeViewItem& item) const;

    void timerCallback() override;
    void handleAsyncUpdate() override;

    PresetBank& bank;
    std::unique_ptr<PresetManagerTreeViewItem> root;
    PresetBankLayout shownLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerTreeView)
};
