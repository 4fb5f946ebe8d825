// The play window's own frame, on a private X display, around the product's editor.

#include "PlayerWindow.h"
#include "TestDrumMachine.h"
#include "XvfbDisplay.h"
#include "editor/DefaultLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using PlayerWindowFrame = XvfbTest;

TEST_F (PlayerWindowFrame, TheTitleBarHoldsOnlyTheCloseButtonAtItsRightEnd)
{
    // Goes with the test however it ends.
    const juce::TemporaryFile support { "-karvelon-window" };
    ASSERT_TRUE (support.getFile().createDirectory());

    {
        const auto machine = TestDrumMachine::start (support.getFile());
        HostTransport transport;
        PlayerWindow window (*machine, nullptr, transport, {});
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        // The editor makes the kit's look the default, and the window takes its buttons from that look.
        ASSERT_EQ (&window.getLookAndFeel(), DefaultLookAndFeel::getInstance());

        juce::Array<juce::Button*> buttons;

        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isVisible())
                buttons.add (button);

        ASSERT_EQ (buttons.size(), 1);
        EXPECT_EQ (buttons[0], window.getCloseButton());
        EXPECT_EQ (buttons[0]->getName(), DefaultLookAndFeel::closeButtonName);
        EXPECT_EQ (window.getMinimiseButton(), nullptr);
        // Clear of the title, which starts at the left end.
        EXPECT_TRUE (window.getTitleBarArea().contains (buttons[0]->getBounds())) << buttons[0]->getBounds().toString();
        EXPECT_GT (buttons[0]->getX(), window.getWidth() / 2) << buttons[0]->getBounds().toString();
    }
}
} // namespace
