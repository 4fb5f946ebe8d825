#include "ControlTestKit.h"
#include "MessageLoop.h"
#include "XvfbDisplay.h"

#include "controls/GFXButton.h"
#include "controls/GFXMultiStateButton.h"

#include <gtest/gtest.h>
#include <optional>

using namespace ControlTestKit;

namespace
{
constexpr int playEvent = 21;
constexpr int playWithCtrlEvent = 22;

/** Milliseconds since the button went down at which each of its events arrived, and how many had
    arrived when it came up. */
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
        else if (button->getState() != juce::Button::buttonDown && pressed && ! released)
        {
            released = true;
            eventsBeforeRelease = times.size();
        }
    }

    void eventOccured (int) override { times.push_back (juce::Time::getMillisecondCounterHiRes() - pressedAt); }

    double sincePress() const { return pressed ? juce::Time::getMillisecondCounterHiRes() - pressedAt : 0.0; }

    bool pressed = false, released = false;
    double pressedAt = 0.0;
    std::vector<double> times;
    size_t eventsBeforeRelease = 0;
};

/* The library keeps a button's repeat settings and the callback of its repeat timer private. An
   explicit instantiation may name private members, so these give the tests what they need to drive
   the timer by hand: the settings, and one call of the callback, with no wait on the machine's speed. */
template <typename Tag, typename Tag::Type member>
struct PrivateMemberOf
{
    friend typename Tag::Type get (Tag) { return member; }
};

struct RepeatInitialDelayMs
{
    using Type = int juce::Button::*;
    friend Type get (RepeatInitialDelayMs);
};

struct RepeatIntervalMs
{
    using Type = int juce::Button::*;
    friend Type get (RepeatIntervalMs);
};

struct RepeatMinimumIntervalMs
{
    using Type = int juce::Button::*;
    friend Type get (RepeatMinimumIntervalMs);
};

struct RepeatTimerCallback
{
    using Type = void (juce::Button::*)();
    friend Type get (RepeatTimerCallback);
};

template struct PrivateMemberOf<RepeatInitialDelayMs, &juce::Button::autoRepeatDelay>;
template struct PrivateMemberOf<RepeatIntervalMs, &juce::Button::autoRepeatSpeed>;
template struct PrivateMemberOf<RepeatMinimumIntervalMs, &juce::Button::autoRepeatMinimumDelay>;
template struct PrivateMemberOf<RepeatTimerCallback, &juce::Button::repeatTimerCallback>;

/** One call of the button's repeat timer, as the message loop makes it when the timer is due; answers
    how many events the button sent from it. */
size_t runRepeatTimerByHand (juce::Button& button, const TimedEventRecorder& recorder)
{
    const auto before = recorder.times.size();
    (button.*get (RepeatTimerCallback {}))();
    return recorder.times.size() - before;
}

/** Real windows and real pointer input: Xvfb, driven by xdotool. */
class GFXButtonWindowTest : public XvfbPointerTest
{
protected:
    /** What a hold of the button gave: when each of its events came, in milliseconds since it went
        down; how many it sent from one call of its repeat timer by hand while held; and how many had
        come when it came up. */
    struct Hold
    {
        std::vector<double> times;
        size_t sentByHand = 0;
        size_t eventsBeforeRelease = 0;
    };

    /** Holds a button in a window of its own down with the real pointer for at least holdMs and until
        it has sent `repeats` events, runs its repeat timer once by hand, releases it, and answers what
        came; nothing when the test cannot go on (skipped or failed). Every step waits for its X event,
        so a slow machine holds longer but never misses one. */
    std::optional<Hold> holdDown (const juce::String& autorepeat, double holdMs, size_t repeats)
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
    std::optional<Hold> pressHoldAndRelease (GFXButton& button, TimedEventRecorder& recorder, double holdMs,
                                             size_t repeats)
    {
        // Real pointer input through the X server: the button asks where the pointer is and whether it
        // is held while it repeats.
        if (! movePointer (button.getScreenBounds().getCentre()) || ! pressButton())
            return std::nullopt;

        EXPECT_TRUE (recorder.pressed) << "the press did not push the button down";
        runMessageLoopUntil ([&] { return recorder.sincePress() >= holdMs && recorder.times.size() >= repeats; },
                             (int) holdMs + generousWaitMs);

        // Nothing runs the message loop between the count and the call, so the real timer cannot add to it.
        Hold hold;
        hold.sentByHand = runRepeatTimerByHand (button, recorder);

        if (! releaseButton())
            return std::nullopt;

        hold.times = recorder.times;
        hold.eventsBeforeRelease = recorder.eventsBeforeRelease;
        EXPECT_TRUE (recorder.released) << "the release did not bring the button up";
        EXPECT_EQ (runRepeatTimerByHand (button, recorder), 0u) << "a released button does not repeat";
        return hold;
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

TEST (GFXButton, AnAutorepeatingButtonRepeatsASecondAfterThePressThenEvery100Ms)
{
    struct Case
    {
        const char* autorepeat;
        int initialDelayMs, intervalMs;
    };

    // The library's Button repeats when its interval is above 0; a minimum interval below 0 keeps the
    // rate from speeding up the longer the button is held.
    const Case cases[] = { { "autorepeat='yes'", 1000, 100 }, { "autorepeat='no'", 0, 0 }, { "", 0, 0 } };

    for (const auto& c : cases)
    {
        GFXButton button ("b");
        button.readControllerDedicatedSettingsFromXml (
            element (juce::String ("<Button ") + c.autorepeat + "><size width='30' height='20'/></Button>").get());

        EXPECT_EQ (button.*get (RepeatInitialDelayMs {}), c.initialDelayMs) << c.autorepeat;
        EXPECT_EQ (button.*get (RepeatIntervalMs {}), c.intervalMs) << c.autorepeat;
        EXPECT_EQ (button.*get (RepeatMinimumIntervalMs {}), -1) << c.autorepeat;
    }
}

TEST_F (GFXButtonWindowTest, AnAutorepeatingButtonRepeatsItsClickWhileHeld)
{
    // Holds until the timer the press started has repeated once on its own, however long that takes.
    const auto held = holdDown ("yes", 0.0, 1);

    if (! held)
        return;

    // The timing is the test above's; here only the order: repeats while held, one more for each call
    // of the timer, and one click when the button comes up.
    EXPECT_GE (held->eventsBeforeRelease, 2u)
        << "a repeat of its own and the one by hand; " << ::testing::PrintToString (held->times);
    EXPECT_EQ (held->sentByHand, 1u) << "one call of the repeat timer while held sends one click";
    EXPECT_EQ (held->times.size(), held->eventsBeforeRelease + 1) << "the release clicks once";
}

TEST_F (GFXButtonWindowTest, AButtonWithoutAutorepeatClicksOnceOnRelease)
{
    constexpr double holdMs = 1300.0;
    const auto held = holdDown ("no", holdMs, 0);

    if (! held)
        return;

    const auto& times = held->times;

    ASSERT_EQ (times.size(), 1u) << ::testing::PrintToString (times);
    EXPECT_GE (times.front(), holdMs);
    EXPECT_EQ (held->sentByHand, 0u) << "its repeat timer sends nothing while held";
    EXPECT_EQ (held->eventsBeforeRelease, 0u);
}
