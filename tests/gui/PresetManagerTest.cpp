/*
 * Tests PresetManagerComponent, a tree of a bank with its groups and presets plus buttons to add
 * and remove groups. The first fixture gives it a FakeBank that logs every call changing the bank
 * or the current preset. It then drives the tree directly: it selects rows, drops dragged items at
 * a chosen pixel offset into a target row through itemDropped, edits row labels and clicks the
 * buttons. Each check compares the log, the bank's describe() and the tree's stored indices. A
 * second fixture runs the manager on a started test plug-in's real bank, and several tests replace
 * the bank behind the tree to check that the stale tree changes nothing until it is rebuilt.
 */
#include "../support/MessageLoop.h"
#include "../support/PresetBankTestKit.h"
#include "../support/TestPlugin.h"

#include "presetmanager/PresetManagerComponent.h"
#include "presetmanager/PresetManagerTreeViewItemComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
/**
    A bank of named presets in groups that keeps every call the manager makes. Its moves work on
    whole runs of presets, a model independent of the plug-in's arithmetic: a group moved to position
    to ends up at index to, with its presets.
*/
class FakeBank : public PresetBank
{
public:
    struct Group
    {
        juce::String name;
        int numPresets;
    };

    FakeBank (std::vector<Group> initialGroups) { load (std::move (initialGroups)); }

    /** Replaces the bank: presets "P0".. in order, in runs of the groups' sizes. */
    void load (std::vector<Group> newGroups)
    {
        // The runs of presets follow from the group sizes: groups of 3 and 2 own P0-P2 and P3-P4.
        // load logs nothing and leaves current as it was.
        groups = std::move (newGroups);
        presets.clear();

        for (const auto& g : groups)
            for (int i = 0; i < g.numPresets; ++i)
                presets.add ("P" + juce::String (presets.size()));
    }

    juce::String getBankName() const override { return bankName; }

    void setBankName (const juce::String& name) override
    {
        log ("setBankName(" + name + ")");
        bankName = name;
    }

    int getNumOfGroups() const override { return (int) groups.size(); }

    int getGroupCapacity (int g) const override
    {
        return juce::isPositiveAndBelow (g, getNumOfGroups()) ? groups[(size_t) g].numPresets : 0;
    }

    // Walks the cumulative ends of the runs: with sizes 3, 2, 2 and current 4, the ends are 3 then
    // 5, so the result is group 1. An empty group never matches, and a current beyond every run
    // gives -1.
    int getCurrentGroup() const override
    {
        int end = 0;

        for (int g = 0; g < getNumOfGroups(); ++g)
            if (current < (end += groups[(size_t) g].numPresets))
                return g;

        return -1;
    }

    juce::String getGroupName (int g) const override
    {
        return juce::isPositiveAndBelow (g, getNumOfGroups()) ? groups[(size_t) g].name : juce::String();
    }

    void setGroupName (int g, const juce::String& name) override
    {
        log ("setGroupName(" + juce::String (g) + "," + name + ")");
        groups[(size_t) g].name = name;
    }

    // juce::StringArray's operator[] gives an empty string for an index out of range.
    juce::String getPresetName (int p) const override { return presets[p]; }

    void setPresetName (int p, const juce::String& name) override
    {
        log ("setPresetName(" + juce::String (p) + "," + name + ")");
        presets.set (p, name);
    }

    void setCurrentPreset (int p) override
    {
        log ("setCurrentPreset(" + juce::String (p) + ")");
        current = p;
    }

    void addGroup (int g) override
    {
        log ("addGroup(" + juce::String (g) + ")");
        // A new group starts empty, so no presets need to move.
        groups.insert (groups.begin() + g, { "New Group", 0 });
    }

    void removeGroup (int g) override
    {
        log ("removeGroup(" + juce::String (g) + ")");
        // Only the group entry goes and the preset list is left alone, so the runs still line up
        // only when the removed group was empty.
        groups.erase (groups.begin() + g);
    }

    void moveGroup (int from, int to) override
    {
        log ("moveGroup(" + juce::String (from) + "," + juce::String (to) + ")");
        // The presets are first split into each group's run so that a group carries its presets
        // when it moves. For example, moveGroup (2, 0) on G0:3 G1:2 G2:2 gives G2 G0 G1 with
        // presets P5 P6 P0 P1 P2 P3 P4.
        std::vector<std::pair<Group, juce::StringArray>> runs;
        int next = 0;

        for (const auto& g : groups)
        {
            juce::StringArray run;

            for (int i = 0; i < g.numPresets; ++i)
                run.add (presets[next++]);

            runs.push_back ({ g, run });
        }

        auto moved = runs[(size_t) from];
        runs.erase (runs.begin() + from);
        runs.insert (runs.begin() + to, moved);
        groups.clear();
        presets.clear();

        for (const auto& [g, run] : runs)
        {
            groups.push_back (g);
            presets.addArray (run);
        }
    }

    void movePreset (int fromPreset, int toPreset, int fromGroup, int toGroup) override
    {
        log ("movePreset(" + juce::String (fromPreset) + "," + juce::String (toPreset) + "," +
             juce::String (fromGroup) + "," + juce::String (toGroup) + ")");
        // The preset moves to index toPreset of the whole list and the counts shift by one between
        // groups. For example, movePreset (1, 2, 0, 1) on P0-P6 in runs of 3, 2, 2 gives P0 P2 P1
        // P3 ..., so G0 is [P0 P2] and G1 is [P1 P3 P4].
        presets.move (fromPreset, toPreset);
        groups[(size_t) fromGroup].numPresets -= 1;
        groups[(size_t) toGroup].numPresets += 1;
    }

    /** "name:count" of every group and the presets of each in brackets, e.g. "G0:2[P0 P2] G1:1[P1]". */
    std::string describe() const
    {
        juce::StringArray parts;
        int next = 0;

        for (const auto& g : groups)
        {
            juce::StringArray run;

            for (int i = 0; i < g.numPresets; ++i)
                run.add (presets[next++]);

            parts.add (g.name + ":" + juce::String (g.numPresets) + "[" + run.joinIntoString (" ") + "]");
        }

        return parts.joinIntoString (" ").toStdString();
    }

    /** The calls that change the bank or the current preset, in order. */
    std::vector<std::string> calls;
    // The current preset's index in the whole list; assigning it directly, as the tests do, is not
    // logged.
    int current = 0;

private:
    void log (const juce::String& call) { calls.push_back (call.toStdString()); }

    juce::String bankName { "Bank" };
    std::vector<Group> groups;
    juce::StringArray presets;
};

void letTheTreeLayOut()
{
    // Runs the message loop for 20 ms so that queued messages are handled before the test reads
    // the tree or the bank.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** Clicks a button and lets the click arrive: a triggered click is delivered as a message. */
void click (juce::Button& button)
{
    button.triggerClick();
    letTheTreeLayOut();
}

/** The manager on a fake bank with groups G0 (presets 0-2), G1 (3-4) and G2 (5-6), every group open. */
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // bank keeps a plain pointer to the bank handed to the manager, so the tests can inspect
        // and reload it.
        auto owned =
            std::make_unique<FakeBank> (std::vector<FakeBank::Group> { { "G0", 3 }, { "G1", 2 }, { "G2", 2 } });
        bank = owned.get();
        // Some tests call SetUp again to start each case afresh; the new manager replaces the old
        // one.
        manager = std::make_unique<PresetManagerComponent> (std::move (owned));
        manager->setSize (300, 600);
        openAllGroups();
        // Clears the log so each test starts from an empty one.
        bank->calls.clear();
    }

    void openAllGroups()
    {
        for (int g = 0; g < root().getNumSubItems(); ++g)
            root().getSubItem (g)->setOpen (true);

        letTheTreeLayOut();
    }

    PresetManagerTreeView& tree() { return manager->getTree(); }

    PresetManagerTreeViewItem& root() { return *tree().getBankItem(); }

    PresetManagerTreeViewItem& group (int g)
    {
        return *static_cast<PresetManagerTreeViewItem*> (root().getSubItem (g));
    }

    PresetManagerTreeViewItem& preset (int g, int i)
    {
        return *static_cast<PresetManagerTreeViewItem*> (group (g).getSubItem (i));
    }

    /** Presses dragged (which selects it) and drops it with its own description offsetY pixels into
        the target's row. */
    void drop (PresetManagerTreeViewItem& dragged, PresetManagerTreeViewItem& target, int offsetY)
    {
        // Selecting a preset makes it current, which logs setCurrentPreset; callsAfterSelection()
        // leaves those calls out.
        dragged.setSelected (true, true);
        const auto row = target.getRowPosition();
        // x + 4 keeps the point inside the row. offsetY chooses the height within the row, which
        // decides whether the item lands above, below or inside it.
        tree().itemDropped ({ dragged.getDragSourceDescription(), &tree(), { row.getX() + 4, row.getY() + offsetY } });
        letTheTreeLayOut();
    }

    /** Every group's and preset's "group/preset" indices, in tree order. */
    std::string indices()
    {
        // Groups print as [g] and presets as g/p, where p is the preset's index in the whole bank;
        // after two groups are added, G0's presets print as 2/0 2/1 2/2.
        std::string text;

        for (int g = 0; g < root().getNumSubItems(); ++g)
        {
            text += "[" + std::to_string (group (g).getGroupIndex()) + "]";

            for (int i = 0; i < group (g).getNumSubItems(); ++i)
                text += " " + std::to_string (preset (g, i).getGroupIndex()) + "/" +
                        std::to_string (preset (g, i).getPresetIndex());
        }

        return text;
    }

    /** The calls after the press that selected the dragged preset. */
    std::vector<std::string> callsAfterSelection() const
    {
        std::vector<std::string> rest;

        // rfind at position 0 tests for a prefix, so every call starting with setCurrentPreset is
        // dropped, not just the first.
        for (const auto& c : bank->calls)
            if (c.rfind ("setCurrentPreset", 0) != 0)
                rest.push_back (c);

        return rest;
    }

    /** The row component of an item. */
    PresetManagerTreeViewItemComponent& rowOf (PresetManagerTreeViewItem& item)
    {
        // The tree's holder wraps the row component as its first child; the EXPECT reports an item
        // without a component.
        auto* holder = tree().getItemComponent (&item);
        EXPECT_NE (holder, nullptr);
        return *dynamic_cast<PresetManagerTreeViewItemComponent*> (holder->getChildComponent (0));
    }

    /** Edits the row's label as a user does: the editor opened, text typed, the editor left. */
    void rename (PresetManagerTreeViewItem& item, const juce::String& text)
    {
        auto& label = rowOf (item).getLabel();
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text);
        // false keeps the typed text, so the label applies it as a change.
        label.hideEditor (false);
    }

    FakeBank* bank = nullptr;
    std::unique_ptr<PresetManagerComponent> manager;
};
} // namespace

TEST_F (PresetManagerTest, TheTreeShowsTheBankWithTheCurrentGroupOpen)
{
    auto owned = std::make_unique<FakeBank> (std::vector<FakeBank::Group> { { "G0", 3 }, { "G1", 2 }, { "E", 0 } });
    // Preset 4 falls in G1's run 3-4, so G1 opens and G0 stays closed.
    owned->current = 4;
    PresetManagerComponent fresh (std::move (owned));
    auto& r = *fresh.getTree().getBankItem();

    ASSERT_EQ (r.getNumSubItems(), 3);
    EXPECT_TRUE (r.isOpen());
    EXPECT_FALSE (r.getSubItem (0)->isOpen());
    EXPECT_TRUE (r.getSubItem (1)->isOpen());
    EXPECT_EQ (r.getSubItem (0)->getNumSubItems(), 3);
    EXPECT_EQ (r.getSubItem (1)->getNumSubItems(), 2);
    EXPECT_FALSE (r.getSubItem (2)->mightContainSubItems()); // an empty group shows no open/close button
    // The name holds group 1 and the preset's index in the whole bank, 4.
    EXPECT_EQ (r.getSubItem (1)->getSubItem (1)->getUniqueName(), "Item[1][4]");
    EXPECT_EQ (r.getSubItem (0)->getItemHeight(), 16);
}

TEST_F (PresetManagerTest, APresetDroppedOnAGroupRowGoesInFirstWhereverThePointerIs)
{
    // Offsets across a 16-pixel row: at every one the preset goes to the front of G1.
    for (const int offset : { 0, 4, 8, 12, 15 })
    {
        // Restarts from the three-group bank for each offset.
        SetUp();
        drop (preset (0, 1), group (1), offset);

        // Preset 1 leaves G0, which shrinks to two, so index 2 is now G1's first slot: movePreset
        // (1, 2, 0, 1).
        EXPECT_EQ (callsAfterSelection(), std::vector<std::string> { "movePreset(1,2,0,1)" }) << offset;
        EXPECT_EQ (bank->describe(), "G0:2[P0 P2] G1:3[P1 P3 P4] G2:2[P5 P6]") << offset;
        EXPECT_EQ (indices(), "[0] 0/0 0/1[1] 1/2 1/3 1/4[2] 2/5 2/6") << offset;
    }
}

TEST_F (PresetManagerTest, APresetDroppedBelowTheLastOfItsGroupMovesToTheEnd)
{
    // G1 holds presets 3 and 4, G2 presets 5 and 6: dropping 5 below 6.
    drop (preset (2, 0), preset (2, 1), 12);
    // 5 moves to index 6, the last of G2, and stays in group 2.
    EXPECT_EQ (callsAfterSelection(), std::vector<std::string> { "movePreset(5,6,2,2)" });
    EXPECT_EQ (bank->describe(), "G0:3[P0 P1 P2] G1:2[P3 P4] G2:2[P6 P5]");

    // And in the first group, 0 below 2.
    drop (preset (0, 0), preset (0, 2), 15);
    // Offset 15 lies in the lower half of preset 2's row, so P0 goes below it, to the end of G0.
    EXPECT_EQ (bank->describe(), "G0:3[P1 P2 P0] G1:2[P3 P4] G2:2[P6 P5]");
    // Each row's index follows its position, not the preset that moved, so the indices stay in
    // order.
    EXPECT_EQ (indices(), "[0] 0/0 0/1 0/2[1] 1/3 1/4[2] 2/5 2/6");
}

TEST_F (PresetManagerTest, PresetRowsTakePresetsAboveOrBelowByHalves)
{
    struct Case
    {
        int offset;
        const char* expected;
    };

    // Preset 6 (last of G2) dropped on preset 3 (first of G1).
    const Case cases[] = {
        { 0, "G0:3[P0 P1 P2] G1:3[P6 P3 P4] G2:1[P5]" },
        { 7, "G0:3[P0 P1 P2] G1:3[P6 P3 P4] G2:1[P5]" },
        { 8, "G0:3[P0 P1 P2] G1:3[P3 P6 P4] G2:1[P5]" },
        { 15, "G0:3[P0 P1 P2] G1:3[P3 P6 P4] G2:1[P5]" },
    };

    // Offsets 0 and 7 fall in the upper half of the 16-pixel row and put P6 above P3, at index 3;
    // 8 and 15 put it below, at index 4. Either way G2 shrinks by one and G1 grows by one.
    for (const auto& c : cases)
    {
        SetUp();
        drop (preset (2, 1), preset (1, 0), c.offset);
        EXPECT_EQ (bank->describe(), c.expected) << c.offset;
        // Both halves give the same row indices: G1 now holds slots 3 to 5 and G2 only slot 6.
        EXPECT_EQ (indices(), "[0] 0/0 0/1 0/2[1] 1/3 1/4 1/5[2] 2/6") << c.offset;
    }
}

TEST_F (PresetManagerTest, AGroupDroppedAboveTheFirstMovesThereWithItsPresets)
{
    // Offset 3, near the top of G0's row, moves G2 above it to index 0. Selecting a group logs
    // nothing, so the log holds only the move.
    drop (group (2), group (0), 3);
    EXPECT_EQ (bank->calls, std::vector<std::string> { "moveGroup(2,0)" });
    EXPECT_EQ (bank->describe(), "G2:2[P5 P6] G0:3[P0 P1 P2] G1:2[P3 P4]");
    EXPECT_EQ (indices(), "[0] 0/0 0/1[1] 1/2 1/3 1/4[2] 2/5 2/6");

    // And back down below the last.
    drop (group (0), group (2), 12);
    EXPECT_EQ (bank->calls.back(), "moveGroup(0,2)");
    EXPECT_EQ (bank->describe(), "G0:3[P0 P1 P2] G1:2[P3 P4] G2:2[P5 P6]");
}

TEST_F (PresetManagerTest, DropsTheRulesRefuseChangeNothing)
{
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };

    const Case cases[] = {
        { "a group onto a preset row", [this] { drop (group (1), preset (0, 1), 8); } },
        { "the root onto a group row", [this] { drop (root(), group (1), 8); } },
        { "a preset onto the root row", [this] { drop (preset (0, 1), root(), 8); } },
        { "a group onto itself", [this] { drop (group (1), group (1), 2); } },
    };

    for (const auto& c : cases)
    {
        SetUp();
        c.act();
        // A refused drop must log nothing beyond the selection and must leave both the bank and
        // the tree indices as they were.
        EXPECT_EQ (callsAfterSelection(), std::vector<std::string>()) << c.what;
        EXPECT_EQ (bank->describe(), "G0:3[P0 P1 P2] G1:2[P3 P4] G2:2[P5 P6]") << c.what;
        EXPECT_EQ (indices(), "[0] 0/0 0/1 0/2[1] 1/3 1/4[2] 2/5 2/6") << c.what;
    }

    // A group dragged over a preset row shows no indication either.
    group (1).setSelected (true, true);
    // The same position as the first refused drop, this time only dragged over.
    const auto row = preset (0, 1).getRowPosition();
    tree().itemDragMove ({ group (1).getDragSourceDescription(), &tree(), { row.getX() + 4, row.getY() + 8 } });
    EXPECT_EQ (preset (0, 1).getDropIndication(), DynamicTreeViewItem::none);
}

TEST_F (PresetManagerTest, SelectingAPresetMakesItCurrentAndOtherRowsChangeNothing)
{
    preset (1, 1).setSelected (true, true);
    group (0).setSelected (true, true);
    root().setSelected (true, true);
    // Only the preset selection logs: preset 1 of G1 is index 4 in the whole bank.
    EXPECT_EQ (bank->calls, std::vector<std::string> { "setCurrentPreset(4)" });
}

TEST_F (PresetManagerTest, AddedGroupsComeFirstAndOnlyASelectedEmptyGroupIsRemoved)
{
    click (manager->getAddGroupButton());
    click (manager->getAddGroupButton());
    // Each new group lands at index 0, so both come before G0 and the old groups' indices shift by
    // two.
    EXPECT_EQ (bank->describe(), "New Group:0[] New Group:0[] G0:3[P0 P1 P2] G1:2[P3 P4] G2:2[P5 P6]");
    EXPECT_EQ (indices(), "[0][1][2] 2/0 2/1 2/2[3] 3/3 3/4[4] 4/5 4/6");
    bank->calls.clear();

    struct Case
    {
        const char* what;
        std::function<void()> select;
    };

    const Case refused[] = {
        { "nothing selected", [this] { tree().clearSelectedItems(); } },
        { "the root", [this] { root().setSelected (true, true); } },
        { "a preset", [this] { preset (2, 0).setSelected (true, true); } },
        { "a group with presets", [this] { group (3).setSelected (true, true); } },
    };

    // Each refused selection leaves all five groups. Selecting preset (2, 0) logs
    // setCurrentPreset, which callsAfterSelection() drops.
    for (const auto& c : refused)
    {
        c.select();
        click (manager->getRemoveGroupButton());
        EXPECT_EQ (root().getNumSubItems(), 5) << c.what;
    }

    EXPECT_EQ (callsAfterSelection(), std::vector<std::string>());

    // Group 1 is the second New Group, empty and selected, so it is removed.
    group (1).setSelected (true, true);
    click (manager->getRemoveGroupButton());
    EXPECT_EQ (bank->calls.back(), "removeGroup(1)");
    EXPECT_EQ (bank->describe(), "New Group:0[] G0:3[P0 P1 P2] G1:2[P3 P4] G2:2[P5 P6]");
    EXPECT_EQ (indices(), "[0][1] 1/0 1/1 1/2[2] 2/3 2/4[3] 3/5 3/6");
}

TEST_F (PresetManagerTest, EditingARowsNameRenamesItsObject)
{
    rename (root(), "Kits");
    rename (group (1), "Rock");
    rename (preset (2, 0), "Snappy");

    // preset (2, 0) is preset 5 of the whole bank.
    const std::vector<std::string> expected { "setBankName(Kits)", "setGroupName(1,Rock)", "setPresetName(5,Snappy)" };
    EXPECT_EQ (bank->calls, expected);
    EXPECT_EQ (bank->describe(), "G0:3[P0 P1 P2] Rock:2[P3 P4] G2:2[Snappy P6]");

    // The label is edited on a double click only, and keeps its text when the editor loses the focus.
    auto& label = rowOf (group (0)).getLabel();
    EXPECT_FALSE (label.isEditableOnSingleClick());
    EXPECT_TRUE (label.isEditableOnDoubleClick());
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (label.getText(), "G0");
}

TEST_F (PresetManagerTest, ABankLoadedWhileTheTreeIsOpenIsNeitherMovedNorRenamedThroughTheOldTree)
{
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };

    const Case cases[] = {
        { "a group moved", [this] { drop (group (2), group (0), 3); } },
        { "a preset moved between groups", [this] { drop (preset (2, 1), group (0), 8); } },
        { "a preset moved in its group", [this] { drop (preset (2, 0), preset (2, 1), 12); } },
        { "a group renamed", [this] { rename (group (2), "Gone"); } },
        { "a preset selected", [this] { preset (2, 1).setSelected (true, true); } },
        { "an empty group removed",
          [this]
          {
              click (manager->getAddGroupButton());
              bank->load ({ { "A", 6 }, { "B", 0 } });
              group (0).setSelected (true, true);
              click (manager->getRemoveGroupButton());
          } },
    };

    for (const auto& c : cases)
    {
        SetUp();
        // The bank changes behind the tree, which still holds the old three groups until it is
        // rebuilt.
        bank->load ({ { "A", 6 }, { "B", 1 } }); // as a bank file loaded through the browse menu would

        c.act();

        // addGroup is the only call allowed through the old tree; any other call in the log breaks
        // this expectation.
        for (const auto& call : bank->calls)
            EXPECT_EQ (call.rfind ("addGroup", 0), 0u) << c.what << ": " << call;

        letTheTreeLayOut();
        // Once the message loop has run, the tree shows the loaded bank with its two groups.
        EXPECT_TRUE (tree().isShowingCurrentBank()) << c.what;
        EXPECT_EQ (root().getNumSubItems(), 2) << c.what;
    }

    // Once the tree shows the new bank, moves work on it.
    bank->calls.clear();
    openAllGroups();
    drop (preset (0, 5), group (1), 8);
    // P5, the last of A, dropped into B goes to index 5, B's first slot once A shrinks to five.
    EXPECT_EQ (callsAfterSelection(), std::vector<std::string> { "movePreset(5,5,0,1)" });
    EXPECT_EQ (bank->describe(), "A:5[P0 P1 P2 P3 P4] B:1[P5]"); // the last bank loaded has an empty B
}

TEST_F (PresetManagerTest, TheTreeFollowsABankChangedElsewhere)
{
    bank->load ({ { "A", 1 }, { "B", 4 } });
    // The tree follows a load through the message loop, so the test waits until it shows the new
    // bank.
    runMessageLoopUntil ([this] { return tree().isShowingCurrentBank(); });
    letTheTreeLayOut();

    ASSERT_EQ (root().getNumSubItems(), 2);
    EXPECT_EQ (group (1).getNumSubItems(), 4);
    EXPECT_EQ (rowOf (group (1)).getLabel().getText(), "B");
    EXPECT_TRUE (bank->calls.empty()); // rebuilding selects nothing, so applies no preset
}

//==============================================================================
namespace
{
/** The real bank: a started-up test plug-in with groups of 3, 2 and 2 presets and one of the rest. */
class PresetManagerOnPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = TestPlugin::create();
        BasePlugin::startUp (plugin.get());
        // The started plug-in gets groups of 3, 2, 2 and 121 presets.
        plugin->readPresetBankFromXml (*bankDocument ({ 3, 2, 2, 121 }));
    }

    std::unique_ptr<juce::XmlElement> bankDocument (const std::vector<int>& sizes)
    {
        return PresetBankTestKit::bankDocument (*plugin, sizes);
    }

    std::string layout() const { return PresetBankTestKit::layout (*plugin); }

    std::unique_ptr<TestPlugin> plugin;
};
} // namespace

TEST_F (PresetManagerOnPluginTest, ABankLoadedWhileTheWindowIsOpenStaysWholeThroughADrag)
{
    struct Case
    {
        const char* what;
        int draggedGroup, draggedPreset; // the preset's index in its group; -1 drags the group
        int targetGroup, offsetY;
    };

    // Each names a group and a preset that the new bank has too, at other places.
    const Case cases[] = {
        { "the second group dragged above the first", 1, -1, 0, 2 },
        { "the second group's second preset dragged into the first group", 1, 1, 0, 8 },
    };

    for (const auto& c : cases)
    {
        SetUp();
        // A new manager on the plug-in for each case, after SetUp has restarted it.
        PresetManagerComponent manager (*plugin);
        manager.setSize (300, 600);
        auto& tree = manager.getTree();
        auto& root = *tree.getBankItem();
        ASSERT_EQ (root.getNumSubItems(), 4);

        for (int g = 0; g < 3; ++g)
            root.getSubItem (g)->setOpen (true);

        letTheTreeLayOut();

        // A bank of 1 and 127 presets is loaded while the tree still shows four groups.
        plugin->readPresetBankFromXml (*bankDocument ({ 1, 127 }));
        ASSERT_EQ (layout(), "1 127 whole");

        auto* group = root.getSubItem (c.draggedGroup);
        auto& dragged = *static_cast<PresetManagerTreeViewItem*> (
            c.draggedPreset < 0 ? group : group->getSubItem (c.draggedPreset));
        dragged.setSelected (true, true);
        const auto row = static_cast<PresetManagerTreeViewItem*> (root.getSubItem (c.targetGroup))->getRowPosition();
        // Dropped through the stale tree, which must leave the plug-in's layout and names as
        // loaded.
        tree.itemDropped ({ dragged.getDragSourceDescription(), &tree, { row.getX() + 4, row.getY() + c.offsetY } });

        EXPECT_EQ (layout(), "1 127 whole") << c.what;
        EXPECT_EQ (plugin->getPresetName (0), "Loaded 0") << c.what;
        EXPECT_EQ (plugin->getPresetName (1), "Loaded 1") << c.what;
        EXPECT_EQ (plugin->getGroupName (1), "G1") << c.what;

        letTheTreeLayOut();
        EXPECT_EQ (tree.getBankItem()->getNumSubItems(), 2) << c.what; // rebuilt from the new bank
    }
}

TEST_F (PresetManagerOnPluginTest, MovesReachThePluginsBankAndTheCurrentPresetFollowsItsRecord)
{
    PresetManagerComponent manager (*plugin);
    manager.setSize (300, 600);
    auto& tree = manager.getTree();
    auto& root = *tree.getBankItem();
    root.getSubItem (1)->setOpen (true);
    root.getSubItem (0)->setOpen (true);
    letTheTreeLayOut();

    auto& dragged = *static_cast<PresetManagerTreeViewItem*> (root.getSubItem (0)->getSubItem (1));
    dragged.setSelected (true, true);
    // Selecting the preset made it the plug-in's current preset, index 1.
    ASSERT_EQ (plugin->getCurrentPreset(), 1);

    const auto row = static_cast<PresetManagerTreeViewItem*> (root.getSubItem (1))->getRowPosition();
    // Offset 8 on G1's row puts the preset first in G1: G0 shrinks to 2, G1 grows to 3, and the
    // moved preset, named Loaded 1, is now at index 2.
    tree.itemDropped ({ dragged.getDragSourceDescription(), &tree, { row.getX() + 4, row.getY() + 8 } });

    EXPECT_EQ (layout(), "2 3 2 121 whole");
    EXPECT_EQ (plugin->getPresetName (2), "Loaded 1");
    // The current preset moved with its record, from 1 to 2.
    EXPECT_EQ (plugin->getCurrentPreset(), 2);
    // A move made through the tree itself does not leave the tree stale.
    EXPECT_TRUE (tree.isShowingCurrentBank());
}

TEST_F (PresetManagerTest, TheTreeFillsTheWindowAboveTheTwoButtonsThatSitSideBySideAtTheBottom)
{
    manager->setSize (400, 380);

    // The tree is inset by 7 on each side, 7 + 386 + 7 = 400, and ends at 353, above the buttons
    // at 359; the 19-pixel buttons end 2 pixels above the bottom.
    EXPECT_EQ (tree().getBounds(), juce::Rectangle<int> (7, 7, 386, 346));
    EXPECT_EQ (manager->getAddGroupButton().getBounds(), juce::Rectangle<int> (3, 359, 75, 19));
    EXPECT_EQ (manager->getRemoveGroupButton().getBounds(), juce::Rectangle<int> (80, 359, 89, 19));

    // Each strip holds a normal and a pressed frame that look different.
    for (auto* button : { &manager->getAddGroupButton(), &manager->getRemoveGroupButton() })
    {
        const auto strip = button->getImageOfFrames();
        // 38 rows hold two frames of 19, the buttons' height.
        ASSERT_EQ (strip.getHeight(), 38);
        bool framesDiffer = false;

        // Compares each row of the top frame with the same row 19 lower and stops at the first
        // difference.
        for (int y = 0; y < 19 && ! framesDiffer; ++y)
            for (int x = 0; x < strip.getWidth() && ! framesDiffer; ++x)
                framesDiffer = strip.getPixelAt (x, y) != strip.getPixelAt (x, y + 19);

        EXPECT_TRUE (framesDiffer);
    }
}
