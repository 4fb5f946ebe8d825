/*
 * Tests the switch in three areas: how it reads its style attribute, how it shows a parameter
 * value snapped to steps with the matching frame, and how it reports a user click to parameter
 * listeners. Each case builds a fresh control from skin text against its own registry. A
 * ValueRecorder collects what the control reports.
 */
#include "ControlTestKit.h"

#include "controls/GFXSwitch.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

TEST (GFXSwitch, ReadsItsStyleIgnoringCaseAndKeepsRotaryForAnythingElse)
{
    struct Case
    {
        const char* skin;
        GFXSwitch::GFXSwitchStyle style;
        juce::Slider::SliderStyle sliderStyle;
    };

    // Both the attribute name and its value are matched without case. An unknown or missing style
    // falls back to Rotary with a RotaryVerticalDrag slider.
    const Case cases[] = {
        { "<Switch style='horizontal'/>", GFXSwitch::Horizontal, juce::Slider::LinearHorizontal },
        { "<Switch STYLE='VERTICAL'/>", GFXSwitch::Vertical, juce::Slider::LinearVertical },
        { "<Switch style='Rotary'/>", GFXSwitch::Rotary, juce::Slider::RotaryVerticalDrag },
        { "<Switch style='diagonal'/>", GFXSwitch::Rotary, juce::Slider::RotaryVerticalDrag },
        { "<Switch/>", GFXSwitch::Rotary, juce::Slider::RotaryVerticalDrag },
    };

    for (const auto& c : cases)
    {
        GFXSwitch control ("switch");
        control.readControllerDedicatedSettingsFromXml (element (c.skin).get());

        EXPECT_EQ (control.getSwitchStyle(), c.style) << c.skin;
        EXPECT_EQ (control.getSliderStyle(), c.sliderStyle) << c.skin;
    }
}

TEST (GFXSwitch, ShowsItsParameterOnTheNearestStepAndItsFrame)
{
    struct Case
    {
        float parameterValue;
        double shownValue;
        int frame; // of 11
    };

    // The shown values sit on steps of 0.005: 0.4037 over 0.005 is 80.74, rounded to 81, which
    // gives 0.405, while 0.4024 gives 80.48, rounded to 80, which gives 0.4. The frames run from 0
    // at 0.0 to 10 at 1.0.
    const Case cases[] = {
        { 0.4f, 0.4, 4 },    { 0.4037f, 0.405, 4 }, { 0.4024f, 0.4, 4 },
        { 0.449f, 0.45, 5 }, { 1.0f, 1.0, 10 },     { 0.0f, 0.0, 0 },
    };

    StripResources resources;
    // One 11-frame strip serves every case; each control finds it by its resource name.
    resources.add ("Switch.png", makeStrip (11, 8, 6));

    for (const auto& c : cases)
    {
        Registry registry;
        auto& position = registry.addFloat ("Position");

        GFXSwitch control ("switch");
        control.readSettingsFromXml (element ("<Switch><gfx framesNum='11' resource='Switch.png'/>"
                                              "<links><link as='connectedTo' param='Position'/></links></Switch>")
                                         .get(),
                                     &registry.parameters, &registry.events);
        // A value that comes from the parameter must not be reported back, so the recorder has to
        // stay empty.
        ValueRecorder recorder;
        control.addParameterControllerListener (&recorder);

        position.setValueAsFloat (c.parameterValue);
        deliverParameterChanges();

        EXPECT_NEAR (control.getValue(), c.shownValue, 1e-9) << c.parameterValue;
        EXPECT_EQ (shownFrame (control, 11), c.frame) << c.parameterValue;
        EXPECT_TRUE (recorder.messages.empty()) << c.parameterValue;
        // The recorder is destroyed before the control, so it is removed first. The same holds
        // below.
        control.removeParameterControllerListener (&recorder);
    }
}

TEST (GFXSwitch, ReportsTheUsersChangesForItsParameterInSteps)
{
    Registry registry;
    auto& position = registry.addFloat ("Position");

    GFXSwitch control ("switch");
    // A 201-pixel-wide horizontal switch, so a click maps to a position along its width.
    control.readSettingsFromXml (element ("<Switch style='Horizontal'><size width='201' height='10'/>"
                                          "<links><link as='connectedTo' param='Position'/></links></Switch>")
                                     .get(),
                                 &registry.parameters, &registry.events);
    ValueRecorder recorder;
    control.addParameterControllerListener (&recorder);

    control.mouseDown (mouseAt (control, { 50.3f, 5.0f }));
    control.mouseUp (mouseAt (control, { 50.3f, 5.0f }));

    // A click followed by a release reports exactly one changed message.
    ASSERT_EQ (recorder.count (ValueRecorder::Message::changed), 1);

    for (const auto& m : recorder.messages)
        EXPECT_EQ (m.parameter, &position);

    const auto value = control.getValue();
    EXPECT_GT (value, 0.0);
    // The reported value must be a whole multiple of valueInterval and above 0.
    EXPECT_NEAR (value / GFXSwitch::valueInterval, std::round (value / GFXSwitch::valueInterval), 1e-9);
    control.removeParameterControllerListener (&recorder);
}
