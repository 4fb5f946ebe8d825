/*
 * Checks the filmstrip knob: which frame it paints for a value, how it follows linked parameters
 * (a plain link, a switch between two parameters, enable and hide links), what it reports to
 * controller listeners during a drag, and that parameter changes made on other threads reach it
 * only once delivered on the message thread. Each test builds a knob from a strip of solid-colour
 * frames or from a skin element over a registry of parameters, then reads the painted frame, the
 * value or the listener messages.
 */
#include "ControlTestKit.h"

#include "controls/GFXKnob.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ControlTestKit;

namespace
{
constexpr int frameWidth = 12;
constexpr int frameHeight = 10;

/** A knob painting from a strip of `frames` solid-colour frames. */
std::unique_ptr<GFXKnob> makeKnob (int frames)
{
    auto knob = std::make_unique<GFXKnob> ("knob");
    // The knob is sized to exactly one frame of the strip.
    knob->setImageOfFrames (makeStrip (frames, frameWidth, frameHeight), frames);
    knob->setSize (frameWidth, frameHeight);
    return knob;
}

/** A knob that writes down on which thread it was updated. */
class ThreadNotingKnob : public GFXKnob
{
public:
    ThreadNotingKnob() : GFXKnob ("knob") {}

    void updateStateToParameterValue (Parameter* p) override
    {
        // Flags any update that runs off the message thread; the flag is atomic because that
        // update could come from another thread.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            updatedOffTheMessageThread = true;
        GFXKnob::updateStateToParameterValue (p);
    }

    std::atomic<bool> updatedOffTheMessageThread { false };
};

// In switched mode, Switch picks which of First and Second the knob follows.
const char* const switchedKnobSkin = "<Knob><links><link as='firstParameter' param='First'/>"
                                     "<link as='secondParameter' param='Second'/>"
                                     "<link as='switchedBy' param='Switch'/></links></Knob>";
} // namespace

TEST (GFXKnob, ShowsTheNearestFrameOfItsValueAndFrameZeroWhileDisabled)
{
    struct Case
    {
        int frames;
        double value;
        bool enabled;
        int expectedFrame;
    };

    // The frame is the value times (frames - 1), rounded to nearest with halves going up: with 5
    // frames, 0.124 gives 0.496 and frame 0, 0.125 gives 0.5 and frame 1, 0.875 gives 3.5 and
    // frame 4; with 64 frames, 0.5 gives 31.5 and frame 32. A disabled knob paints frame 0, and a
    // one-frame strip always does.
    const Case cases[] = {
        { 5, 0.0, true, 0 },   { 5, 0.124, true, 0 }, { 5, 0.125, true, 1 }, { 5, 0.5, true, 2 },
        { 5, 0.874, true, 3 }, { 5, 0.875, true, 4 }, { 5, 1.0, true, 4 },   { 5, 1.0, false, 0 },
        { 5, 0.5, false, 0 },  { 1, 0.0, true, 0 },   { 1, 1.0, true, 0 },   { 64, 1.0, true, 63 },
        { 64, 0.5, true, 32 },
    };

    for (const auto& c : cases)
    {
        auto knob = makeKnob (c.frames);
        knob->setValue (c.value, juce::dontSendNotification);
        knob->setEnabled (c.enabled);

        EXPECT_EQ (shownFrame (*knob, c.frames), c.expectedFrame)
            << c.frames << " frames, value " << c.value << (c.enabled ? "" : ", disabled");
    }
}

TEST (GFXKnob, AStripOfNoFramesPaintsAsOneFrame)
{
    // Zero and negative frame counts both fall back to a single frame.
    for (const int frames : { 0, -2 })
    {
        GFXKnob knob ("knob");
        knob.setImageOfFrames (makeStrip (3, frameWidth, frameHeight), frames);
        knob.setSize (knob.getFrameWidth(), knob.getFrameHeight());
        knob.setValue (1.0, juce::dontSendNotification);

        // The whole three-frame strip becomes one frame three times as tall.
        EXPECT_EQ (knob.getFrameHeight(), 3 * frameHeight) << frames;
        EXPECT_EQ (shownFrame (knob, 1), 0) << frames;
    }
}

TEST (GFXKnob, ShowsItsParameterWithoutReportingItBackAndReportsTheUsersDrag)
{
    Registry registry;
    // The range is -10 to 10, so 5 maps to (5 + 10) / 20 = 0.75 on the knob.
    auto& level = registry.addFloat ("Level", 0.0f, -10.0f, 10.0f);

    GFXKnob knob ("knob");
    knob.readSettingsFromXml (element ("<Knob><size width='20' height='300'/>"
                                       "<links><link as='connectedTo' param='Level'/></links></Knob>")
                                  .get(),
                              &registry.parameters, &registry.events);
    ValueRecorder recorder;
    knob.addParameterControllerListener (&recorder);

    level.setValueAsFloat (5.0f);
    deliverParameterChanges();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.75);
    // Values that come from the parameter are not reported back to listeners.
    EXPECT_TRUE (recorder.messages.empty());

    // A vertical drag upwards raises the value; every step is reported between the start and stop.
    knob.mouseDown (mouseAt (knob, { 10.0f, 200.0f }));
    knob.mouseDrag (mouseAt (knob, { 10.0f, 190.0f }, {}, juce::Point<float> (10.0f, 200.0f)));
    knob.mouseDrag (mouseAt (knob, { 10.0f, 180.0f }, {}, juce::Point<float> (10.0f, 200.0f)));
    knob.mouseUp (mouseAt (knob, { 10.0f, 180.0f }, {}, juce::Point<float> (10.0f, 200.0f)));

    // At least started, two changes and stopped: one change for each drag event.
    ASSERT_GE (recorder.messages.size(), 4u);
    EXPECT_EQ (recorder.messages.front().kind, ValueRecorder::Message::started);
    EXPECT_EQ (recorder.messages.back().kind, ValueRecorder::Message::stopped);
    EXPECT_EQ (recorder.count (ValueRecorder::Message::changed), 2);

    for (const auto& m : recorder.messages)
        EXPECT_EQ (m.parameter, &level);

    EXPECT_GT (recorder.messages.back().value, 0.75f);
    // The string form is the value with six decimals.
    EXPECT_EQ (knob.getValueAsString(), juce::String (knob.getValue(), 6));
    knob.removeParameterControllerListener (&recorder);
}

TEST (GFXKnob, InSwitchedModeFollowsOnlyTheSelectedParameter)
{
    Registry registry;
    auto& first = registry.addFloat ("First", 0.2f);
    auto& second = registry.addFloat ("Second", 0.6f);
    auto& switching = registry.addBool ("Switch");

    GFXKnob knob ("knob");
    knob.readSettingsFromXml (element (switchedKnobSkin).get(), &registry.parameters, &registry.events);
    ASSERT_TRUE (knob.isSwitched());
    ValueRecorder recorder;
    knob.addParameterControllerListener (&recorder);

    // Both parameters change, but Switch is false, so only First's 0.3 shows.
    first.setValueAsFloat (0.3f);
    second.setValueAsFloat (0.7f);
    deliverParameterChanges();
    EXPECT_FLOAT_EQ ((float) knob.getValue(), 0.3f) << "the unselected parameter changes nothing";

    switching.setValueAsBool (true);
    deliverParameterChanges();
    EXPECT_FLOAT_EQ ((float) knob.getValue(), 0.7f) << "switching shows the second parameter at once";

    first.setValueAsFloat (0.1f);
    deliverParameterChanges();
    EXPECT_FLOAT_EQ ((float) knob.getValue(), 0.7f);

    // Moving the knob reports to listeners against Second, the selected parameter.
    knob.setValue (0.9, juce::sendNotificationSync);
    ASSERT_EQ (recorder.messages.size(), 1u);
    EXPECT_EQ (recorder.messages[0].parameter, &second);
    EXPECT_TRUE (recorder.messages.size() == 1 && first.getValueAsFloat() == 0.1f) << "the knob never writes";
    knob.removeParameterControllerListener (&recorder);
}

TEST (GFXKnob, ASwitchedKnobBecomingVisibleUsesItsStoredSwitchState)
{
    Registry registry;
    registry.addFloat ("First", 0.2f);
    registry.addFloat ("Second", 0.6f);
    registry.addBool ("Switch", true); // true from the start, but never changed since the knob was built

    GFXKnob knob ("knob");
    knob.setVisible (false);
    knob.readSettingsFromXml (element (switchedKnobSkin).get(), &registry.parameters, &registry.events);
    knob.setVisible (true);

    // Switch is already true in the registry, yet becoming visible leaves the knob on First at
    // 0.2.
    EXPECT_FLOAT_EQ ((float) knob.getValue(), 0.2f);
    EXPECT_EQ (knob.getEffectiveParameter(), registry.parameters.findParameter ("First"));
}

TEST (GFXKnob, BaseLinksOfAPlainKnobEnableAndShowIt)
{
    Registry registry;
    auto& power = registry.addBool ("Power", false);
    auto& hide = registry.addBool ("Hide", false);

    GFXKnob knob ("knob");
    knob.readSettingsFromXml (element ("<Knob><links><link as='activatedBy' param='Power'/>"
                                       "<link as='hiddenBy' param='Hide'/></links></Knob>")
                                  .get(),
                              &registry.parameters, &registry.events);
    knob.setVisible (true);
    // Power is false, so the activatedBy link leaves the knob disabled.
    EXPECT_FALSE (knob.isEnabled());
    EXPECT_TRUE (knob.isVisible());

    power.setValueAsBool (true);
    hide.setValueAsBool (true);
    deliverParameterChanges();
    EXPECT_TRUE (knob.isEnabled());
    EXPECT_FALSE (knob.isVisible());
}

TEST (GFXKnob, ChangesMadeOnOtherThreadsReachItOnlyOnTheMessageThread)
{
    Registry registry;
    auto& level = registry.addFloat ("Level");

    ThreadNotingKnob knob;
    knob.readSettingsFromXml (element ("<Knob><links><link as='connectedTo' param='Level'/></links></Knob>").get(),
                              &registry.parameters, &registry.events);

    // A render thread sets the value; another thread even calls the control directly.
    std::thread ([&] { level.setValueAsFloat (0.4f); }).join();
    // A direct call from another thread writes nothing; the update waits for the message thread.
    std::thread ([&] { knob.parameterChanged (&level); }).join();
    EXPECT_EQ (knob.getValue(), 0.0) << "nothing is written before the message thread runs";

    // Delivery runs the update on the message thread, where 0.4 lands and the off-thread flag
    // stays false.
    deliverParameterChanges();
    EXPECT_FLOAT_EQ ((float) knob.getValue(), 0.4f);
    EXPECT_FALSE (knob.updatedOffTheMessageThread);
}

TEST (GFXKnob, ItsPlainLookFramesItInGreyAndNamesItsParameter)
{
    Registry registry;
    registry.addFloat ("Level", 0.5f);

    GFXKnob knob ("knob");
    knob.readSettingsFromXml (element ("<Knob><size width='60' height='60'/>"
                                       "<links><link as='connectedTo' param='Level'/></links></Knob>")
                                  .get(),
                              &registry.parameters, &registry.events);
    knob.setVisible (true);

    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 60, 60));
    // With no image strip the knob draws a plain look whose corner pixel is 0.7 grey.
    EXPECT_EQ (pixelAt (knob, 0, 0), juce::Colour::greyLevel (0.7f));
    // The value 0.5 is written with six decimals.
    EXPECT_EQ (knob.getValueAsString(), "0.500000");
}
