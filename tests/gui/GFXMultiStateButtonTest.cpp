/*
 * Tests the multi-state button through a fixture that builds it from skin text over a generated
 * strip. The fixture links four registry parameters as its value, trigger, inversion and blink.
 * Each test sets a parameter, then lets the change reach the button, either by pumping the message
 * loop with deliverParameterChanges or by calling parameterChanged directly. It then checks the
 * current state, the frame painted and the flashing flag. The timing tests pump the loop in short
 * slices, under a bounded wait, so that the flash timer can return the button to state 0.
 */
#include "ControlTestKit.h"
#include "MessageLoop.h"

#include "controls/GFXMultiStateButton.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace
{
/** A multi-state button linked to "Value", "Trigger", "Inverted" and "Blink", from skin text. */
struct MultiStateFixture
{
    explicit MultiStateFixture (int states, const juce::String& style = "2D")
    {
        // The 3D style needs a plain and a held frame for each state, so 3 states give a 6-frame
        // strip, while 2D uses one frame per state.
        const auto frames = juce::String (style) == "3D" ? 2 * states : states;
        resources.add ("Steps.png", makeStrip (frames, 12, 10));
        value = &registry.addFloat ("Value");
        trigger = &registry.addFloat ("Trigger");
        inverted = &registry.addBool ("Inverted");
        blink = &registry.addBool ("Blink");
        // The skin says framesNum='1' on purpose: ShowsHeldAndBlinkLooksWhenNotInverted expects
        // the frame count to follow the states and style rather than this attribute.
        button.readSettingsFromXml (element ("<MultiStateButton style='" + style + "' states='" +
                                             juce::String (states) +
                                             "'><gfx framesNum='1' resource='Steps.png'/><links>"
                                             "<link as='connectedTo' param='Value'/>"
                                             "<link as='triggeredBy' param='Trigger'/>"
                                             "<link as='invertedBy' param='Inverted'/>"
                                             "<link as='blink' param='Blink'/></links></MultiStateButton>")
                                        .get(),
                                    &registry.parameters, &registry.events);
        button.setVisible (true);
    }

    // Passes the button's own frame count to shownFrame so that the strip is cut the same way the
    // button cuts it.
    int shown() { return shownFrame (button, button.getFramesNum()); }

    StripResources resources;
    Registry registry;
    // These point into the registry, which owns the parameters; the constructor sets them before
    // the skin is read.
    FloatParameter* value = nullptr;
    FloatParameter* trigger = nullptr;
    BoolParameter* inverted = nullptr;
    BoolParameter* blink = nullptr;
    // Declared after the resources and the registry, so it is built after them and destroyed
    // before them.
    GFXMultiStateButton button { "steps" };
};

/** Milliseconds from the trigger until the button is back in state 0 (or the limit). */
double millisecondsUntilStateZero (GFXMultiStateButton& button, double startMs)
{
    // JUCE timers fire only while the message loop runs, so the loop is pumped in 2 ms slices
    // until state 0 or until generousWaitMs has passed; on a timeout the result is about
    // generousWaitMs.
    while (button.getCurrentState() != 0 && juce::Time::getMillisecondCounterHiRes() - startMs < generousWaitMs)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    return juce::Time::getMillisecondCounterHiRes() - startMs;
}
} // namespace

TEST (GFXMultiStateButton, ShowsTheNearestStateOfItsParameter)
{
    struct Case
    {
        float value;
        int state; // of 4
    };

    // With 4 states the expected state is the value times 3, rounded: 0.16 gives 0.48 and state 0,
    // 0.17 gives 0.51 and state 1, 0.5 gives 1.5 and state 2, 0.83 gives 2.49 and state 2, 0.84
    // gives 2.52 and state 3.
    const Case cases[] = {
        { 0.0f, 0 }, { 0.16f, 0 }, { 0.17f, 1 }, { 0.5f, 2 }, { 0.83f, 2 }, { 0.84f, 3 }, { 1.0f, 3 }
    };

    MultiStateFixture f (4);
    ASSERT_EQ (f.button.getFramesNum(), 4);

    for (const auto& c : cases)
    {
        f.value->setValueAsFloat (c.value);
        deliverParameterChanges();
        EXPECT_EQ (f.button.getCurrentState(), c.state) << c.value;
        EXPECT_EQ (f.shown(), c.state) << c.value;
        // A change on the connected parameter alone never starts a flash.
        EXPECT_FALSE (f.button.isFlashing()) << c.value;
    }
}

TEST (GFXMultiStateButton, ATriggerTurningTrueShowsItsStateThenStateZero)
{
    MultiStateFixture f (3);
    // With 3 states, 0.5 times 2 gives exactly state 1, so the flash below starts from a known
    // state other than 0.
    f.value->setValueAsFloat (0.5f);
    deliverParameterChanges();
    ASSERT_EQ (f.button.getCurrentState(), 1);

    f.trigger->setValueAsFloat (1.0f);
    // Calling parameterChanged directly skips the message loop, so the effect can be checked at
    // once.
    f.button.parameterChanged (f.trigger);
    EXPECT_EQ (f.button.getCurrentState(), 2);
    EXPECT_TRUE (f.button.isFlashing());

    // Turning false does nothing by itself.
    f.trigger->setValueAsFloat (0.0f);
    f.button.parameterChanged (f.trigger);
    EXPECT_EQ (f.button.getCurrentState(), 2);

    // A tick forced straight after the trigger must not end the flash, so the button has to
    // measure time from the trigger rather than stop on any tick.
    f.button.timerCallback();
    EXPECT_EQ (f.button.getCurrentState(), 2) << "a timer firing early does not cut the flash short";

    millisecondsUntilStateZero (f.button, juce::Time::getMillisecondCounterHiRes());
    // The flash ends on state 0, not on state 1, which connectedTo had set.
    EXPECT_EQ (f.button.getCurrentState(), 0) << "whatever state connectedTo set before";
    EXPECT_FALSE (f.button.isFlashing());
}

TEST (GFXMultiStateButton, TheFlashLasts175MillisecondsFromTheLatestTrigger)
{
    MultiStateFixture f (3);

    // The flash never ends early, so the lower bounds hold on any machine; the upper one is generous.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The flash is started with triggerState directly, without going through a parameter.
    f.button.triggerState (2);
    const auto once = millisecondsUntilStateZero (f.button, start);
    EXPECT_GE (once, 175.0);
    EXPECT_LT (once, 1500.0);

    // The second trigger comes 100 ms into the first flash. The message loop does not run meanwhile, so
    // the flash cannot end before it, however long the machine takes.
    const auto first = juce::Time::getMillisecondCounterHiRes();
    // While the thread sleeps no timer can run, so the first flash is still showing state 1 when
    // the second trigger arrives.
    f.button.triggerState (1);
    juce::Thread::sleep (100);
    ASSERT_EQ (f.button.getCurrentState(), 1);
    const auto second = juce::Time::getMillisecondCounterHiRes();
    f.button.triggerState (2);
    const auto restarted = millisecondsUntilStateZero (f.button, first);
    // The flash must run 175 ms from the second trigger: if the sleep took 100 ms, at least 275 ms
    // after the first.
    EXPECT_GE (restarted, second - first + 175.0);
}

TEST (GFXMultiStateButton, AnInvertedButtonShowsItsLastStateInStateZeroAndItsFirstOtherwise)
{
    struct Case
    {
        const char* style;
        float value;
        int expectedFrame;
    };

    // Inverted, state 0 shows the last state's plain frame and any other state shows frame 0. For
    // 4 states that is frame 3 in 2D and frame 6 (3 times 2) in 3D; 0.34 and 0.67 give states 1
    // and 2.
    const Case cases[] = {
        { "2D", 0.0f, 3 }, { "2D", 0.34f, 0 }, { "2D", 1.0f, 0 }, { "3D", 0.0f, 6 }, { "3D", 0.67f, 0 },
    };

    for (const auto& c : cases)
    {
        MultiStateFixture f (4, c.style);
        f.value->setValueAsFloat (c.value);
        f.inverted->setValueAsBool (true);
        f.blink->setValueAsBool (true);
        deliverParameterChanges();
        // The blink phase and the press are both applied so that the expected frames show that an
        // inverted button ignores them.
        f.button.blinkingComponentTimerCallback(); // neither blink nor hold shows while inverted
        press (f.button, { 3.0f, 3.0f });

        EXPECT_EQ (f.shown(), c.expectedFrame) << c.style << " at " << c.value;
    }
}

TEST (GFXMultiStateButton, ShowsHeldAndBlinkLooksWhenNotInverted)
{
    MultiStateFixture f (3, "3D");
    ASSERT_EQ (f.button.getFramesNum(), 6) << "a 3D strip is cut into twice the states whatever framesNum says";

    f.value->setValueAsFloat (0.5f);
    deliverParameterChanges();
    // Value 0.5 gives state 1, whose plain frame in 3D is 2 times 1, so frame 2; held, it becomes
    // frame 3.
    EXPECT_EQ (f.shown(), 2);

    press (f.button, { 3.0f, 3.0f });
    EXPECT_EQ (f.shown(), 3);
    EXPECT_EQ (f.button.getCurrentState(), 1) << "a click never changes the state";
    release (f.button, { 3.0f, 3.0f });
    EXPECT_EQ (f.button.getCurrentState(), 1);

    f.blink->setValueAsBool (true);
    deliverParameterChanges();
    f.button.blinkingComponentTimerCallback();
    EXPECT_EQ (f.shown(), 0);
}

TEST (GFXMultiStateButton, KeepsAtLeastTwoStates)
{
    struct Case
    {
        const char* skin;
        int statesNum;
    };

    // A states value under 2 is raised to 2 and 5 is kept. An element of another tag is not read,
    // so the count stays at 2.
    const Case cases[] = {
        { "<MultiStateButton states='1'/>", 2 },
        { "<MultiStateButton states='0'/>", 2 },
        { "<MultiStateButton states='5'/>", 5 },
        { "<Button states='5'/>", 2 }, // only its own element's attributes count
    };

    for (const auto& c : cases)
    {
        GFXMultiStateButton button ("steps");
        // Only the control's own settings are read here; no links or parameters are involved.
        button.readControllerDedicatedSettingsFromXml (element (c.skin).get());
        EXPECT_EQ (button.getStatesNum(), c.statesNum) << c.skin;
    }
}
