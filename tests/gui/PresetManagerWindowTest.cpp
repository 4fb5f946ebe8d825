#include "../support/PresetBankTestKit.h"
#include "../support/TestPlugin.h"
#include "MessageLoop.h"
#include "XvfbDisplay.h"

#include "presetmanager/PresetManagerComponent.h"
#include "presetmanager/PresetManagerTreeViewItemComponent.h"
#include "presetmanager/PresetManagerWindow.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
/** Runs the message loop until everything posted to it before the call has been delivered, and what
    that posted in turn: the tree rebuilds itself through a posted update. */
void deliverPostedWork()
{
    for (int round = 0; round < 2; ++round)
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return *delivered; })) << "the message loop delivered nothing";
    }
}

/** The preset manager's window on the screen of a private X server, for a started-up test plug-in
    whose bank has groups of 3, 2, 2 and 121 presets; driven with the real pointer. */
class PresetManagerWindowTest : public XvfbPointerTest
{
protected:
    void SetUp() override
    {
        XvfbPointerTest::SetUp();

        if (IsSkipped())
            return;

        plugin = TestPlugin::create();
        BasePlugin::startUp (plugin.get());
        plugin->readPresetBankFromXml (*PresetBankTestKit::bankDocument (*plugin, { 3, 2, 2, 121 }));

        window = new PresetManagerWindow (*plugin);
        window->setVisible (true);
        watchPointerOn (*window);

        // The tree lays its rows out through a posted update; the last group's row comes last.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return hasRow (tree().getBankItem()->getSubItem (3)); }));
    }

    void TearDown() override
    {
        delete window.getComponent();
        XvfbPointerTest::TearDown();
    }

    PresetManagerTreeView& tree() { return window->getPresetManager().getTree(); }

    juce::TreeViewItem& group (int g) { return *tree().getBankItem()->getSubItem (g); }

    /** Whether the tree shows a row for the item: an opened group's rows come with a posted update. */
    bool hasRow (juce::TreeViewItem* item) { return item != nullptr && tree().getItemComponent (item) != nullptr; }

    /** The label of an item's row, when the tree shows one. */
    juce::Label* labelOf (juce::TreeViewItem& item)
    {
        auto* component = tree().getItemComponent (&item);
        auto* row = component != nullptr
                        ? dynamic_cast<PresetManagerTreeViewItemComponent*> (component->getChildComponent (0))
                        : nullptr;
        return row != nullptr ? &row->getLabel() : nullptr;
    }

    /** The middle of the label of an item's row on the screen. */
    juce::Point<int> rowCentre (juce::TreeViewItem& item)
    {
        auto* row = tree().getItemComponent (&item);
        EXPECT_NE (row, nullptr);
        return row != nullptr ? row->getChildComponent (0)->getScreenBounds().getCentre() : juce::Point<int>();
    }

    /** Presses at from, moves to to in small steps and releases there; false when the test cannot go on. */
    bool dragWithThePointer (juce::Point<int> from, juce::Point<int> to)
    {
        if (! movePointer (from) || ! pressButton())
            return false;

        constexpr int steps = 8;

        for (int k = 1; k <= steps; ++k)
            if (! movePointer (from + (to - from) * k / steps))
                return false;

        return releaseButton();
    }

    std::unique_ptr<TestPlugin> plugin;
    juce::Component::SafePointer<PresetManagerWindow> window;
};
} // namespace

TEST_F (PresetManagerWindowTest, OpensAsAnAlwaysOnTopWindowOfFourHundredPixelsAndClosingDeletesIt)
{
    ASSERT_NE (window.getComponent(), nullptr);
    EXPECT_EQ (window->getName(), "Preset Manager");
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_TRUE (window->isResizable());
    EXPECT_EQ (window->getTitleBarHeight(), 20);
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);
    EXPECT_EQ (window->getWidth(), 400);
    EXPECT_EQ (window->getHeight(), 400);

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (window->getBounds().getCentre().getDistanceFrom (screen.getCentre()), 1);

    const auto before = PresetBankTestKit::layout (*plugin);
    window->closeButtonPressed();
    runMessageLoopUntil ([&] { return window.getComponent() == nullptr; });
    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_EQ (PresetBankTestKit::layout (*plugin), before);
}

TEST_F (PresetManagerWindowTest, APresetDraggedWithThePointerOntoAnotherGroupMovesThereInTheBank)
{
    group (1).setOpen (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return hasRow (group (1).getSubItem (0)); }));

    const auto from = rowCentre (*group (0).getSubItem (1));
    const auto to = rowCentre (group (1));

    if (! dragWithThePointer (from, to))
        return;

    // What the drop posted: the move in the bank, and the tree's rebuild.
    runMessageLoopUntil (
        [&] { return PresetBankTestKit::layout (*plugin) == "2 3 2 121 whole" && group (1).getNumSubItems() == 3; });
    deliverPostedWork();

    EXPECT_EQ (PresetBankTestKit::layout (*plugin), "2 3 2 121 whole");
    EXPECT_EQ (plugin->getPresetName (1), "Loaded 2");
    EXPECT_EQ (plugin->getPresetName (2), "Loaded 1");
    EXPECT_EQ (plugin->getCurrentPreset(), 2); // pressed it, so it was current, and it stays current

    ASSERT_EQ (group (1).getNumSubItems(), 3);
    EXPECT_EQ (static_cast<PresetManagerTreeViewItem*> (group (1).getSubItem (0))->getPresetIndex(), 2);
    EXPECT_EQ (tree().getIndicatedItem(), nullptr);
}

TEST_F (PresetManagerWindowTest, ADoubleClickOnAGroupRenamesItWithoutOpeningOrClosingIt)
{
    auto& second = group (1);
    ASSERT_FALSE (second.isOpen());
    const auto at = rowCentre (second);

    if (! movePointer (at) || ! doubleClick())
        return;

    runMessageLoopUntil (
        [&]
        {
            auto* label = labelOf (second);
            return label != nullptr && label->getCurrentTextEditor() != nullptr;
        });

    EXPECT_FALSE (second.isOpen());
    EXPECT_TRUE (second.isSelected());

    auto* row =
        dynamic_cast<PresetManagerTreeViewItemComponent*> (tree().getItemComponent (&second)->getChildComponent (0));
    ASSERT_NE (row, nullptr);
    auto* editor = row->getLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr) << "the double click opened no editor";

    editor->setText ("Rock");
    row->getLabel().hideEditor (false);
    EXPECT_EQ (plugin->getGroupName (1), "Rock");
}

TEST_F (PresetManagerWindowTest, DraggingInsideAnOpenNameEditorStartsNoDragAndMovesNothing)
{
    group (1).setOpen (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return hasRow (group (1).getSubItem (0)); }));

    auto& preset = *group (0).getSubItem (1);

    if (! movePointer (rowCentre (preset)) || ! doubleClick())
        return;

    runMessageLoopUntil (
        [&]
        {
            auto* label = labelOf (preset);
            return label != nullptr && label->isBeingEdited();
        });

    auto* row =
        dynamic_cast<PresetManagerTreeViewItemComponent*> (tree().getItemComponent (&preset)->getChildComponent (0));
    ASSERT_NE (row, nullptr);
    ASSERT_TRUE (row->getLabel().isBeingEdited());

    const auto editorLeft = row->getLabel().getScreenBounds().getCentre().withX (row->getLabel().getScreenX() + 2);
    // Pressed in the editor and moved well past the drag threshold, towards another group.
    const auto target = rowCentre (group (1));
    if (! movePointer (editorLeft) || ! pressButton())
        return;

    for (int k = 1; k <= 4; ++k)
        if (! movePointer (editorLeft + (target - editorLeft) * k / 8))
            return;

    EXPECT_FALSE (window->getPresetManager().isDragAndDropActive());

    if (! releaseButton())
        return;

    // What a drop would have posted.
    deliverPostedWork();

    EXPECT_EQ (PresetBankTestKit::layout (*plugin), "3 2 2 121 whole");
    EXPECT_EQ (plugin->getPresetName (1), "Loaded 1");
}
