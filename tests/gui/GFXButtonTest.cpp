#include "ControlTestKit.h"
#include "MessageLoop.h"
#include "XvfbDisplay.h"

#include "controls/GFXButton.h"
#include "controls/GFXMultiStateButton.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace ControlTestKit;

namespace
{
constexpr int playEvent = 21;
constexpr int playWithCtrlEvent = 22;

/** Milliseconds since the button went down at which each of its events arrived. */
struct TimedEventRecorder : EventControllerListener, juce::Button::Listener
{
    void buttonClicked (juce::Button*) override {}

    void buttonStateChanged (juce::Button* button) override
    {
        if (button->getState() == juce::Button::buttonDown && ! pressed)
        {
            pressed = true;
            pressedAt = juce::Time::getMillisecondCounterHiRes();
        }
    }

    void eventOccured (int) override { times.push_back (juce::Time::getMillisecondCounterHiRes() - pressedAt); }

    double sincePress() const { return pressed ? juce::Time::getMillisecondCounterHiRes() - pressedAt : 0.0; }

    bool pressed = false;
    double pressedAt = 0.0;
    std::vector<double> times;
};

/** Real windows and real pointer input: Xvfb, driven by xdotool. */
class GFXButtonWindowTest : public XvfbPointerTest
{
protected:
    /** Holds a button in a window of its own down with the real pointer for at least holdMs and until
        it has sent `repeats` events, releases it, and returns when each of its events came, in
        milliseconds since it went down; nothing when the test cannot go on (skipped or failed). Every
        step waits for its X event, so a slow machine holds longer but never misses one. */
    std::optional<std::vector<double>> holdDown (const juce::String& autorepeat, double holdMs, size_t repeats)
    {
        Registry registry;
        registry.addEvent ("Play", playEvent);

        GFXButton button ("b");
        button.readSettingsFromXml (element ("<Button autorepeat='" + autorepeat +
                                             "'><size width='30' height='20'/><pos left='200' top='200'/>"
                                             "<actions><action type='onClick' event='Play'/></actions></Button>")
                                        .get(),
                                    &registry.parameters, &registry.events);
        button.addToDesktop (0);
        button.setVisible (true);
        watchPointerOn (button);

        TimedEventRecorder recorder;
        button.addEventControllerListener (&recorder);
        button.addListener (&recorder);
        const auto result = pressHoldAndRelease (button, recorder, holdMs, repeats);
        button.removeListener (&recorder);
        button.removeEventControllerListener (&recorder);
        button.removeFromDesktop();
        return result;
    }

private:
    std::optional<std::vector<double>> pressHoldAndRelease (GFXButton& button, TimedEventRecorder& recorder,
                                                            double holdMs, size_t repeats)
    {
        // Real pointer input through the X server: the button asks where the pointer is and whether it
        // is held while it repeats.
        if (! movePointer (button.getScreenBounds().getCentre()) || ! pressButton())
            return std::nullopt;

        EXPECT_TRUE (recorder.pressed) << "the press did not push the button down";
        runMessageLoopUntil ([&] { return recorder.sincePress() >= holdMs && recorder.times.size() >= repeats; },
                             (int) holdMs + generousWaitMs);

        if (! releaseButton())
            return std::nullopt;

        return recorder.times;
    }
};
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

TEST_F (GFXButtonWindowTest, AnAutorepeatingButtonRepeatsItsClickWhileHeld)
{
    constexpr double holdMs = 1650.0;
    const auto held = holdDown ("yes", holdMs, 2);

    if (! held)
        return;

    const auto& times = *held;

    // The last event is the click of the release; those before it are repeats. The library's timer
    // thread takes the time it last waited off a timer that has just started, so on a busy machine the
    // first repeat can come early (818 ms after the press with a busy loop on the same core), and a
    // loaded machine delays every repeat: the bounds allow both and still tell the delay of about a
    // second from none or from the 100 ms interval.
    ASSERT_GE (times.size(), 3u) << "at least two repeats within " << holdMs << " ms, then the release; got "
                                 << ::testing::PrintToString (times);
    EXPECT_GE (times.front(), 600.0) << "the first repeat comes after about a second";
    EXPECT_LT (times.front(), 1400.0);
    EXPECT_GE (times.back(), holdMs) << "the release clicks too";

    // A busy machine can hold back one repeat and so bring the next one early; the median spacing still
    // shows the repeat rate.
    std::vector<double> gaps;

    for (size_t i = 1; i + 1 < times.size(); ++i)
        gaps.push_back (times[i] - times[i - 1]);

    std::nth_element (gaps.begin(), gaps.begin() + (long) gaps.size() / 2, gaps.end());
    const auto medianGap = gaps[gaps.size() / 2];
    EXPECT_GT (medianGap, 40.0) << "the median spacing of the repeats; " << ::testing::PrintToString (times);
    EXPECT_LT (medianGap, 400.0) << "the median spacing of the repeats; " << ::testing::PrintToString (times);
}

TEST_F (GFXButtonWindowTest, AButtonWithoutAutorepeatClicksOnceOnRelease)
{
    constexpr double holdMs = 1300.0;
    const auto held = holdDown ("no", holdMs, 0);

    if (! held)
        return;

    const auto& times = *held;

    ASSERT_EQ (times.size(), 1u) << ::testing::PrintToString (times);
    EXPECT_GE (times.front(), holdMs);
}
