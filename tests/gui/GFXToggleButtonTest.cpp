/*
 * Tests the toggle button, covering clicks and the activatedBy link. A click flips the state and
 * reports it to parameter listeners without writing the parameter. While activatedBy is false, a
 * click keeps the state but still reports it. The tests also cover the frame chosen from style,
 * state, hold and blink, and the plain look when there is no strip. The fixture links Power,
 * Allowed and Blink from skin text and records reports in a ValueRecorder that is added on
 * construction and removed on destruction.
 */
#include "ControlTestKit.h"

#include "controls/GFXToggleButton.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace
{
/** A toggle button bound to "Power" (and "Allowed" by activatedBy), painting from a strip written for it. */
struct ToggleFixture
{
    explicit ToggleFixture (const juce::String& style = "2D", int stripFrames = 2)
    {
        // The strip has 2 frames for 2D and 4 for 3D. The skin's framesNum='9' is ignored, as the
        // frame-count check in ShowsTheFrameOfItsStyleStateHoldAndBlink expects.
        resources.add ("Toggle.png", makeStrip (stripFrames, 16, 10));
        power = &registry.addBool ("Power");
        // Allowed starts true, so clicks toggle unless a test turns it off.
        allowed = &registry.addBool ("Allowed", true);
        blink = &registry.addBool ("Blink");
        // The pos element puts the button at (2, 3); the frame size gives it 16 by 10 pixels.
        toggle.readSettingsFromXml (element ("<ToggleButton style='" + style +
                                             "'><gfx framesNum='9' resource='Toggle.png'/><pos left='2' top='3'/>"
                                             "<links><link as='connectedTo' param='Power'/>"
                                             "<link as='activatedBy' param='Allowed'/>"
                                             "<link as='blink' param='Blink'/></links></ToggleButton>")
                                        .get(),
                                    &registry.parameters, &registry.events);
        toggle.setVisible (true);
        toggle.addParameterControllerListener (&values);
    }

    // The recorder is declared last and destroyed first, so it is removed here before the members
    // go.
    ~ToggleFixture() { toggle.removeParameterControllerListener (&values); }

    void click()
    {
        // (4, 4) lies inside the 16 by 10 button.
        press (toggle, { 4.0f, 4.0f });
        release (toggle, { 4.0f, 4.0f });
    }

    StripResources resources;
    Registry registry;
    BoolParameter* power = nullptr;
    BoolParameter* allowed = nullptr;
    BoolParameter* blink = nullptr;
    GFXToggleButton toggle { "toggle" };
    ValueRecorder values;
};
} // namespace

TEST (GFXToggleButton, AClickTogglesAndReportsTheNewStateForItsParameter)
{
    ToggleFixture f;
    EXPECT_EQ (f.toggle.getBounds(), juce::Rectangle<int> (2, 3, 16, 10)) << "the strip cut into 2 frames";

    f.click();
    EXPECT_TRUE (f.toggle.getToggleState());
    ASSERT_EQ (f.values.messages.size(), 1u);
    EXPECT_EQ (f.values.messages[0].parameter, f.power);
    // On reports 1.0, off reports 0.0, and the value as a string reads "on".
    EXPECT_EQ (f.values.messages[0].value, 1.0f);
    EXPECT_EQ (f.toggle.getValueAsString(), "on");
    // Writing Power is left to the listeners; the button only reports.
    EXPECT_FALSE (f.power->getValueAsBool()) << "the button never writes its parameter";

    f.click();
    ASSERT_EQ (f.values.messages.size(), 2u);
    EXPECT_EQ (f.values.messages[1].value, 0.0f);
}

TEST (GFXToggleButton, WhileNotActivatedAClickKeepsTheStateAndStillReportsIt)
{
    ToggleFixture f;
    f.allowed->setValueAsBool (false);
    f.power->setValueAsBool (true);
    // The toggle state follows Power even while Allowed is false.
    deliverParameterChanges();
    ASSERT_TRUE (f.toggle.getToggleState());
    EXPECT_TRUE (f.values.messages.empty()) << "a value from the parameter is not reported back";

    // Not activated, the click leaves the state on and still reports the current value, 1.0.
    f.click();
    EXPECT_TRUE (f.toggle.getToggleState());
    ASSERT_EQ (f.values.messages.size(), 1u);
    EXPECT_EQ (f.values.messages[0].value, 1.0f);
}

TEST (GFXToggleButton, ShowsTheFrameOfItsStyleStateHoldAndBlink)
{
    struct Case
    {
        const char* style;
        bool on, held, blinkPhase;
        int expectedFrame;
    };

    // In 3D the frame is 2 for on plus 1 for held: off 0, off held 1, on 2, on held 3. In 2D
    // holding changes nothing. A blink phase shows frame 0 whatever the state.
    const Case cases[] = {
        { "2D", false, false, false, 0 }, { "2D", true, false, false, 1 }, { "2D", true, true, false, 1 },
        { "3D", false, false, false, 0 }, { "3D", false, true, false, 1 }, { "3D", true, false, false, 2 },
        { "3D", true, true, false, 3 },   { "2D", true, false, true, 0 },  { "3D", true, true, true, 0 },
    };

    for (const auto& c : cases)
    {
        const auto threeD = juce::String (c.style) == "3D";
        ToggleFixture f (c.style, threeD ? 4 : 2);
        ASSERT_EQ (f.toggle.getFramesNum(), threeD ? 4 : 2) << "the skin's framesNum is not used";

        f.power->setValueAsBool (c.on);
        f.blink->setValueAsBool (c.blinkPhase);
        deliverParameterChanges();

        // The blink timer is advanced by hand only where the case blinks.
        if (c.blinkPhase)
            f.toggle.blinkingComponentTimerCallback();

        if (c.held)
            press (f.toggle, { 4.0f, 4.0f });

        EXPECT_EQ (shownFrame (f.toggle, f.toggle.getFramesNum()), c.expectedFrame)
            << c.style << (c.on ? " on" : " off") << (c.held ? " held" : "") << (c.blinkPhase ? " blinking" : "");
    }
}

TEST (GFXToggleButton, ItsPlainLookFillsTheLampWhenOn)
{
    GFXToggleButton toggle ("toggle");
    toggle.readControllerDedicatedSettingsFromXml (
        element ("<ToggleButton><size width='20' height='20'/></ToggleButton>").get());

    // The 14-pixel box sits from (3, 3); the lamp of diameter 7 at its centre.
    EXPECT_EQ (pixelAt (toggle, 3, 3), juce::Colours::black);
    // Off, the lamp's centre shows the 0.9 grey background; on, it is filled black.
    EXPECT_EQ (pixelAt (toggle, 10, 10), juce::Colour::greyLevel (0.9f));

    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (pixelAt (toggle, 10, 10), juce::Colours::black);
}
