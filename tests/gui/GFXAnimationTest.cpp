/*
 * Tests GFXAnimation, a control that shows one frame of a vertical strip. The fixture writes a
 * strip to the resources folder and registers the Level and Blink parameters before reading skin
 * text that links to them, so the names in the text resolve. shown() reports which frame the
 * control draws. The tests cover bounds and frame range, the parameter-to-frame mapping, blinking,
 * and the plain look used when there is no strip.
 */
#include "ControlTestKit.h"

#include "controls/GFXAnimation.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace
{
/** An animation read from skin text with a strip of `frames` frames of 10 x 8 pixels. */
struct AnimationFixture
{
    // Each frame of the strip is 10 x 8 pixels, which is where the 10 x 8 bounds expected below
    // come from. The links text is placed as-is inside the skin's links element.
    explicit AnimationFixture (int frames, const juce::String& links = {})
    {
        resources.add ("Lamp.png", makeStrip (frames, 10, 8));
        level = &registry.addFloat ("Level");
        blink = &registry.addBool ("Blink");
        animation.readSettingsFromXml (element ("<Animation><gfx framesNum='" + juce::String (frames) +
                                                "' resource='Lamp.png'/><pos left='30' top='40'/><links>" + links +
                                                "</links></Animation>")
                                           .get(),
                                       &registry.parameters, &registry.events);
    }

    int shown() { return shownFrame (animation, animation.getFramesNum()); }

    StripResources resources;
    Registry registry;
    FloatParameter* level = nullptr;
    BoolParameter* blink = nullptr;
    GFXAnimation animation { "lamp" };
};
} // namespace

TEST (GFXAnimation, TakesItsBoundsFromTheSkinAndIgnoresFramesOutsideTheStrip)
{
    AnimationFixture f (4);
    EXPECT_EQ (f.animation.getBounds(), juce::Rectangle<int> (30, 40, 10, 8));

    f.animation.setFrame (2);
    // Whole frame numbers outside 0 to 3 are ignored, so the frame stays at 2.
    f.animation.setFrame (-1);
    f.animation.setFrame (4);
    EXPECT_EQ (f.animation.getFrame(), 2);
    EXPECT_EQ (f.shown(), 2);
}

TEST (GFXAnimation, ShowsTheNearestFrameOfItsParameterClamped)
{
    struct Case
    {
        float value;
        int frame; // of 5
    };

    // With 5 frames the expected frame is the value times 4, rounded to the nearest: 0.124 gives
    // 0.496, so 0; 0.125 gives 0.5, so 1; 0.6 gives 2.4, so 2.
    const Case cases[] = { { 0.0f, 0 }, { 0.124f, 0 }, { 0.125f, 1 }, { 0.6f, 2 }, { 1.0f, 4 } };

    AnimationFixture f (5, "<link as='connectedTo' param='Level'/>");

    for (const auto& c : cases)
    {
        f.level->setValueAsFloat (c.value);
        // Parameter changes reach the control asynchronously, so they are delivered before the
        // frame is read.
        deliverParameterChanges();
        EXPECT_EQ (f.shown(), c.frame) << c.value;
    }

    // Unlike the whole frame numbers of the first test, these values are clamped to the range of
    // frames rather than ignored.
    for (const auto& [value, frame] : { std::pair { -3.0f, 0 }, std::pair { 7.0f, 4 } })
    {
        f.animation.setFrame (value);
        EXPECT_EQ (f.animation.getFrame(), frame) << value;
    }
}

TEST (GFXAnimation, BlinksBetweenItsFrameAndFrameZeroWhileItsBlinkParameterIsTrue)
{
    AnimationFixture f (5, "<link as='blink' param='Blink' time='40'/>");
    f.animation.setFrame (3);

    f.blink->setValueAsBool (true);
    deliverParameterChanges();
    ASSERT_TRUE (f.animation.isBlinking());
    EXPECT_EQ (f.animation.getBlinkingTime(), 40);

    std::vector<int> frames;

    for (int period = 0; period < 4; ++period)
    {
        frames.push_back (f.shown());
        // Each call of the timer callback stands for one 40 ms period and flips between frame 3
        // and frame 0, without waiting on a real timer.
        f.animation.blinkingComponentTimerCallback();
    }

    EXPECT_EQ (frames, (std::vector<int> { 3, 0, 3, 0 }));

    f.blink->setValueAsBool (false);
    deliverParameterChanges();
    EXPECT_FALSE (f.animation.isBlinking());
    EXPECT_EQ (f.shown(), 3) << "stopped on its own frame whatever the phase";
}

TEST (GFXAnimation, ItsPlainLookGrowsADotWithTheFrameAndCopesWithASingleFrame)
{
    struct Case
    {
        int framesNum;
        int frame;
        bool dotCoversCentre;
    };

    // A single frame (or none) is the lowest look: no dot, and nothing to divide by.
    const Case cases[] = { { 5, 4, true }, { 5, 0, false }, { 1, 0, false }, { 0, 0, false } };

    for (const auto& c : cases)
    {
        GFXAnimation animation ("lamp");
        animation.setFramesNum (c.framesNum);
        animation.setFrameSize (20, 20);
        animation.setFrame (c.frame);

        const auto centre = pixelAt (animation, 10, 10);
        EXPECT_EQ (centre == juce::Colours::black, c.dotCoversCentre) << c.framesNum << " frames, frame " << c.frame;
        EXPECT_EQ (pixelAt (animation, 2, 2), juce::Colours::black) << "the box's border";
    }
}
