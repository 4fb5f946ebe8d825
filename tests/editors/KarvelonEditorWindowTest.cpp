/*
 * Opens the product's real editor inside the host's wrapper window on a private X display, then
 * checks that the options event raises exactly one pop-up menu and that dismissing it leaves the
 * exported plug-in state unchanged. SetUp starts a TestDrumMachine in a fresh folder, puts its
 * wrapper on the desktop and runs the message loop until the wrapper is showing. TearDown closes
 * menus, then frees the wrapper before the machine that made it. openModalWindows is how the test
 * sees a menu open and close.
 */
#include "MessageLoop.h"
#include "TestDrumMachine.h"
#include "XvfbDisplay.h"

#include "KarvelonEditor.h"

#include <gtest/gtest.h>

namespace
{
// Processes queued messages, repaints and menu work for ms milliseconds, with no condition to stop
// on.
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The number of windows on the desktop that are in a modal state: an open pop-up menu is one. */
int openModalWindows()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && c->isCurrentlyModal (false))
            ++count;

    return count;
}

/** The product's own editor, in the host's wrapper on a private X display. */
class KarvelonEditorWindowTest : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();

        // When the base fixture skipped the test, nothing is built, and TearDown only resets empty
        // pointers.
        if (IsSkipped())
            return;

        folder.createDirectory();
        machine = TestDrumMachine::start (folder);
        wrapper.reset (machine->createEditor());
        wrapper->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        wrapper->setVisible (true);

        runMessageLoopUntil ([this] { return wrapper->isShowing(); });
        pump (100);
    }

    void TearDown() override
    {
        // Menus are closed and their messages pumped before the wrapper and machine they belong to
        // are destroyed.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        wrapper.reset();
        machine.reset();
        folder.deleteRecursively();
        XvfbTest::TearDown();
    }

    // createTempFile only picks an unused path; SetUp turns it into a directory.
    const juce::File folder = juce::File::createTempFile ("kveditor");
    std::unique_ptr<TestDrumMachine> machine;
    std::unique_ptr<juce::AudioProcessorEditor> wrapper;
};
} // namespace

TEST_F (KarvelonEditorWindowTest, TheOptionsMenuOpensOnTheRealEditorAndADismissalChangesNothing)
{
    auto* editor = dynamic_cast<KarvelonEditor*> (machine->getEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->isShowing());

    // Snapshot taken before the menu opens; the final check compares against it.
    const auto before = machine->exportPluginStateInformationToXml()->toString();
    ASSERT_EQ (openModalWindows(), 0);

    editor->eventOccured (BasePlugin::showOptionsEvent);

    runMessageLoopUntil ([] { return openModalWindows() > 0; });

    EXPECT_EQ (openModalWindows(), 1);
    // Returns true only if at least one menu was open to dismiss.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    runMessageLoopUntil ([] { return openModalWindows() == 0; });

    EXPECT_EQ (openModalWindows(), 0);
    EXPECT_EQ (machine->exportPluginStateInformationToXml()->toString(), before);
}
