#include "ControlTestKit.h"

#include "controls/GFXButton.h"
#include "controls/GFXMultiStateButton.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace
{
constexpr int playEvent = 21;
constexpr int playWithCtrlEvent = 22;
} // namespace

TEST (GFXButton, AClickSendsTheActionOfItsModifiersAndNeverFallsBackToThePlainOne)
{
    struct Case
    {
        const char* actions;
        bool command;
        std::vector<int> expected;
    };

    const char* const both = "<action type='onClick' event='Play'/><action type='onClickWithCtrl' event='PlayCtrl'/>";
    const char* const plainOnly = "<action type='onClick' event='Play'/>";
    const char* const ctrlOnly = "<action type='onClickWithCtrl' event='PlayCtrl'/>";

    const Case cases[] = {
        { both, false, { playEvent } },
        { both, true, { playWithCtrlEvent } },
        { plainOnly, false, { playEvent } },
        { plainOnly, true, {} },
        { ctrlOnly, false, {} },
        { ctrlOnly, true, { playWithCtrlEvent } },
        { "", false, {} },
        { "<action type='onPress' event='Play'/>", false, {} },
    };

    // The momentary button and the multi-state button share the rule.
    for (const auto* tag : { "Button", "MultiStateButton" })
    {
        for (const auto& c : cases)
        {
            Registry registry;
            registry.addEvent ("Play", playEvent);
            registry.addEvent ("PlayCtrl", playWithCtrlEvent);

            std::unique_ptr<GUIController> control;
            juce::Button* button = nullptr;

            if (juce::String (tag) == "Button")
            {
                auto momentary = std::make_unique<GFXButton> ("b");
                button = momentary.get();
                control = std::move (momentary);
            }
            else
            {
                auto multiState = std::make_unique<GFXMultiStateButton> ("b");
                button = multiState.get();
                control = std::move (multiState);
            }

            control->readSettingsFromXml (
                element (juce::String ("<") + tag + "><actions>" + c.actions + "</actions></" + tag + ">").get(),
                &registry.parameters, &registry.events);
            EventRecorder events;
            control->addEventControllerListener (&events);

            button->setSize (20, 20);
            button->setVisible (true); // the editor adds its controls visible; hidden buttons ignore the mouse
            const auto mods = c.command ? withCommand : juce::ModifierKeys();
            press (*button, { 5.0f, 5.0f }, mods);
            release (*button, { 5.0f, 5.0f }, mods);

            EXPECT_EQ (events.uids, c.expected) << tag << " " << c.actions << (c.command ? " with command" : "");
            control->removeEventControllerListener (&events);
        }
    }
}

TEST (GFXButton, AButtonMadeFromAnImageUsesTwoFramesItDoesNotOwnAndTheSameRule)
{
    const auto strip = makeStrip (2, 14, 9);
    GFXButton button (strip);
    button.assignAction ("onClick", playEvent);

    EXPECT_EQ (button.getName(), juce::String());
    EXPECT_EQ (button.getFramesNum(), 2);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (0, 0, 14, 9));

    EventRecorder events;
    button.addEventControllerListener (&events);
    button.clicked (withCommand);
    button.clicked ({});
    EXPECT_EQ (events.uids, std::vector<int> { playEvent });
    button.removeEventControllerListener (&events);
}

TEST (GFXButton, ShowsItsHeldFrameAndFiresOnPressOrOnRelease)
{
    struct Case
    {
        const char* clickEvent;
        bool firesOnPress;
    };

    const Case cases[] = { { "", false }, { "clickEvent='onRelease'", false }, { "clickEvent='onPress'", true } };

    for (const auto& c : cases)
    {
        StripResources resources;
        resources.add ("Button.png", makeStrip (2, 16, 12));
        Registry registry;
        registry.addEvent ("Play", playEvent);

        GFXButton button ("b");
        button.readSettingsFromXml (element (juce::String ("<Button ") + c.clickEvent +
                                             "><gfx framesNum='2' resource='Button.png'/><pos left='3' top='4'/>"
                                             "<actions><action type='onClick' event='Play'/></actions></Button>")
                                        .get(),
                                    &registry.parameters, &registry.events);
        button.setVisible (true);
        EventRecorder events;
        button.addEventControllerListener (&events);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (3, 4, 16, 12));
        EXPECT_EQ (shownFrame (button, 2), 0);

        press (button, { 5.0f, 5.0f });
        EXPECT_EQ (shownFrame (button, 2), 1) << c.clickEvent;
        EXPECT_EQ (events.uids.size(), c.firesOnPress ? 1u : 0u) << c.clickEvent;

        release (button, { 5.0f, 5.0f });
        EXPECT_EQ (events.uids, std::vector<int> { playEvent }) << c.clickEvent;
        button.removeEventControllerListener (&events);
    }
}

TEST (GFXButton, ItsPlainLookIsABoxThatDarkensWhileHeld)
{
    GFXButton button ("b");
    button.readControllerDedicatedSettingsFromXml (element ("<Button><size width='30' height='20'/></Button>").get());
    button.setVisible (true);

    // The 16-pixel box sits centred: from (7, 2).
    EXPECT_EQ (pixelAt (button, 7, 2), juce::Colours::black);
    EXPECT_EQ (pixelAt (button, 15, 10), juce::Colour::greyLevel (0.9f));

    press (button, { 15.0f, 10.0f });
    EXPECT_EQ (pixelAt (button, 15, 10), juce::Colour::greyLevel (0.4f));
}
