/*
 * Tests the editor's browse-presets menu with a real window on a private X display. The fixture
 * builds a WindowTestPlugin, whose factory makes a WindowTestEditor that exposes
 * getPresetManagerWindow. It starts the plug-in with preinitialize, then the support folder, then
 * initialize, and only then creates the host wrapper, shows it and waits for focus. Each test
 * queues a menu choice through FakeUserDialogs, fires browsePresetsEvent on the editor, and checks
 * the preset manager window, the keyboard focus or the loaded bank.
 */
#include "FakeUserDialogs.h"
#include "MessageLoop.h"
#include "PresetBankTestKit.h"
#include "TestPlugin.h"
#include "XvfbDisplay.h"

#include "displays/GFXDisplay.h"
#include "editor/BasePluginEditor.h"
#include "presetmanager/PresetManagerComponent.h"
#include "presetmanager/PresetManagerWindow.h"

#include <gtest/gtest.h>

namespace
{
// Runs the message loop for a fixed time, for steps that have no condition to wait on.
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Re-declares getPresetManagerWindow as public so that the tests can read which window the editor
// holds.
class WindowTestEditor : public BasePluginEditor
{
public:
    using BasePluginEditor::BasePluginEditor;
    using BasePluginEditor::getPresetManagerWindow;
};

class WindowTestPlugin : public TestPlugin
{
public:
    WindowTestPlugin() : TestPlugin (2, 1) {}

    // Makes the inner editor a WindowTestEditor, which editor() below depends on for its
    // dynamic_cast.
    std::unique_ptr<PluginEditorComponent> createBasePluginEditor() override
    {
        return std::make_unique<WindowTestEditor> (this);
    }
};

/** A started-up test plug-in whose editor is shown in the host's wrapper on a private X display. */
class BasePluginEditorWindowTest : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();

        // A skipped test builds nothing, so TearDown only resets null pointers.
        if (IsSkipped())
            return;

        support.createDirectory();
        {
            // The resources folder applies only while the plug-in is constructed.
            const PluginBundle::ScopedResourcesFolder fixture (juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
            plugin = std::make_unique<WindowTestPlugin>();
        }
        plugin->preinitialize();
        // Set after preinitialize and before initialize, so initialization uses the temporary
        // folder.
        plugin->supportFolder = support;
        plugin->initialize();

        // The wrapper comes from createEditor and parents the editor; the second test asserts that
        // relationship.
        wrapper.reset (plugin->createEditor());
        wrapper->addToDesktop (0);
        wrapper->setVisible (true);
        wrapper->toFront (true);

        // The server grants the window's focus asynchronously.
        runMessageLoopUntil ([this] { return wrapper->getPeer() != nullptr && wrapper->getPeer()->isFocused(); });
    }

    void TearDown() override
    {
        // The wrapper is destroyed before the plug-in that created it.
        wrapper.reset();
        plugin.reset();
        support.deleteRecursively();
        XvfbTest::TearDown();
    }

    WindowTestEditor& editor() { return *dynamic_cast<WindowTestEditor*> (plugin->getEditor()); }

    // Only the name of a fresh temporary file is used; SetUp makes it a directory and TearDown
    // deletes it.
    juce::File support = juce::File::createTempFile ("support");
    std::unique_ptr<WindowTestPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> wrapper;
};
} // namespace

TEST_F (BasePluginEditorWindowTest, TheBrowseMenuOpensThePresetManagerWindowAndReusesItUntilItIsClosed)
{
    FakeUserDialogs dialogs;
    // Queues the menu choice that the next browse event will receive.
    dialogs.answer (BasePluginEditor::presetManagerId);
    editor().eventOccured (BasePlugin::browsePresetsEvent);
    pump (50);

    auto* window = dynamic_cast<PresetManagerWindow*> (editor().getPresetManagerWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "TestPlugin - Preset Manager");
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_TRUE (window->isOnDesktop());

    // With the window still open, choosing the preset manager again must return the same object.
    dialogs.answer (BasePluginEditor::presetManagerId);
    editor().eventOccured (BasePlugin::browsePresetsEvent);
    EXPECT_EQ (editor().getPresetManagerWindow(), window);

    // Closed by the user, it deletes itself; the next choice makes a new one.
    window->setVisible (false);
    window->closeButtonPressed();
    EXPECT_EQ (editor().getPresetManagerWindow(), nullptr);

    dialogs.answer (BasePluginEditor::presetManagerId);
    editor().eventOccured (BasePlugin::browsePresetsEvent);
    auto* second = dynamic_cast<PresetManagerWindow*> (editor().getPresetManagerWindow());
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->isVisible());
}

TEST_F (BasePluginEditorWindowTest, AfterABrowseChoiceTheWrapperHoldsTheFocusAndTheNameDisplayDoesNotEdit)
{
    auto* display = editor().getPresetNameDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_EQ (editor().getParentComponent(), wrapper.get());

    FakeUserDialogs dialogs;

    // Focus is grabbed again on each pass, because every browse choice moves it to the wrapper.
    for (int answer : { 0, 1, 2 })
    {
        display->grabKeyboardFocus();

        // The X server hands the window the focus when it gets to it, later on a loaded machine.
        if (! runMessageLoopUntil ([display] { return display->hasKeyboardFocus (true); }))
        {
            skipWithout ("keyboard focus", "the display's window cannot take it on this X server");
            return;
        }

        dialogs.answer (answer);
        editor().eventOccured (BasePlugin::browsePresetsEvent);
        pump (30);

        EXPECT_TRUE (wrapper->hasKeyboardFocus (false)) << answer;
        EXPECT_FALSE (display->hasKeyboardFocus (true)) << answer;
    }

    EXPECT_EQ (plugin->getCurrentPreset(), 1);
}

TEST_F (BasePluginEditorWindowTest, ABankLoadedThroughTheMenuWhileTheWindowIsOpenShowsThereWhole)
{
    plugin->readPresetBankFromXml (*PresetBankTestKit::bankDocument (*plugin, { 3, 2, 2, 121 }));
    const auto file = support.getChildFile ("other.xxprsb");
    {
        // The second plug-in only writes the file, and it is gone before the menu loads it.
        auto other = TestPlugin::create();
        other->readPresetBankFromXml (*PresetBankTestKit::bankDocument (*other, { 1, 127 }));
        ASSERT_TRUE (other->savePresetBank (file));
    }

    FakeUserDialogs dialogs;
    dialogs.answer (BasePluginEditor::presetManagerId);
    editor().eventOccured (BasePlugin::browsePresetsEvent);
    auto* window = dynamic_cast<PresetManagerWindow*> (editor().getPresetManagerWindow());
    ASSERT_NE (window, nullptr);
    auto& tree = window->getPresetManager().getTree();
    ASSERT_EQ (tree.getBankItem()->getNumSubItems(), 4);

    // This answer carries the file that the load-bank choice reads.
    dialogs.answer (BasePluginEditor::loadBankId, file);
    editor().eventOccured (BasePlugin::browsePresetsEvent);
    EXPECT_EQ (PresetBankTestKit::layout (*plugin), "1 127 whole");

    // The tree refreshes later on the message loop, so the test waits for it.
    runMessageLoopUntil ([&tree] { return tree.isShowingCurrentBank(); });

    EXPECT_TRUE (tree.isShowingCurrentBank());
    // The loaded bank {1, 127} has two groups, so the tree now shows two sub-items instead of
    // four.
    EXPECT_EQ (tree.getBankItem()->getNumSubItems(), 2);
    EXPECT_EQ (PresetBankTestKit::layout (*plugin), "1 127 whole");
}
