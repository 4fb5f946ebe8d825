/*
 * Tests the rocker, a two-halved button that sends one event for each press according to the half
 * hit and the command key. It paints itself from a 3-frame strip, one frame each for at rest, less
 * pressed and more pressed. The fixture registers four events with fixed uids and builds the
 * rocker from skin text. An EventRecorder listening to the rocker collects the uids sent, which
 * each test compares with the expected list.
 */
#include "ControlTestKit.h"

#include "controls/GFXRocker.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace
{
// Arbitrary distinct uids; the tests compare them with the recorder's list.
constexpr int lessEvent = 11;
constexpr int moreEvent = 12;
constexpr int lessWithCtrlEvent = 13;
constexpr int moreWithCtrlEvent = 14;

/** A rocker of 20 x 20 pixels painting from a 3-frame strip, its actions as the skin text gives them. */
struct RockerFixture
{
    explicit RockerFixture (const juce::String& type, const juce::String& actions)
    {
        registry.addEvent ("Less", lessEvent);
        registry.addEvent ("More", moreEvent);
        registry.addEvent ("LessWithCtrl", lessWithCtrlEvent);
        registry.addEvent ("MoreWithCtrl", moreWithCtrlEvent);
        // Three 20 by 20 frames make the rocker 20 by 20 pixels, which the bounds check below
        // relies on.
        resources.add ("Rocker.png", makeStrip (3, 20, 20));

        // The pos element places the rocker at (5, 6), giving bounds (5, 6, 20, 20).
        rocker.readSettingsFromXml (element ("<Rocker type='" + type + "'><gfx framesNum='3' resource='Rocker.png'/>" +
                                             "<pos left='5' top='6'/><actions>" + actions + "</actions></Rocker>")
                                        .get(),
                                    &registry.parameters, &registry.events);
        rocker.addEventControllerListener (&events);
    }

    // The recorder is declared last and so destroyed first; removing it here, before any member is
    // destroyed, keeps the rocker from holding a pointer to a dead listener.
    ~RockerFixture() { rocker.removeEventControllerListener (&events); }

    StripResources resources;
    Registry registry;
    GFXRocker rocker { "rocker" };
    EventRecorder events;
};

const char* const allActions = "<action type='onLessClick' event='Less'/><action type='onMoreClick' event='More'/>"
                               "<action type='onLessClickWithCtrl' event='LessWithCtrl'/>"
                               "<action type='onMoreClickWithCtrl' event='MoreWithCtrl'/>";
} // namespace

TEST (GFXRocker, APressSendsTheActionOfItsHalfAndModifierOnceAndShowsThatHalf)
{
    struct Case
    {
        const char* type;
        const char* actions;
        float x, y;
        bool command;
        std::vector<int> expectedEvents;
        int expectedFrame;
    };

    const char* const plainOnly = "<action type='onLessClick' event='Less'/><action type='onMoreClick' event='More'/>";
    const char* const nothingForLess = "<action type='onMoreClick' event='More'/>";

    // In a 20-pixel vertical rocker y 0 to 9 is the more half and y 10 onwards is the less half.
    // Horizontally, x 10 still belongs to less and x 11 to more. An unknown type such as sideways
    // is read as vertical, so y 15 is less.
    const Case cases[] = {
        { "vertical", allActions, 5, 9, false, { moreEvent }, GFXRocker::morePressed },
        { "vertical", allActions, 5, 10, false, { lessEvent }, GFXRocker::lessPressed },
        { "horizontal", allActions, 10, 5, false, { lessEvent }, GFXRocker::lessPressed },
        { "horizontal", allActions, 11, 5, false, { moreEvent }, GFXRocker::morePressed },
        { "vertical", allActions, 5, 0, true, { moreWithCtrlEvent }, GFXRocker::morePressed },
        { "horizontal", allActions, 0, 5, true, { lessWithCtrlEvent }, GFXRocker::lessPressed },
        // The command key never falls back to the plain action; an unassigned half still shows pressed.
        { "vertical", plainOnly, 5, 0, true, {}, GFXRocker::morePressed },
        { "horizontal", plainOnly, 19, 5, true, {}, GFXRocker::morePressed },
        { "vertical", nothingForLess, 5, 19, false, {}, GFXRocker::lessPressed },
        { "sideways", allActions, 15, 15, false, { lessEvent }, GFXRocker::lessPressed }, // stays vertical
    };

    for (const auto& c : cases)
    {
        RockerFixture f (c.type, c.actions);
        const auto what = juce::String (c.type) + " at " + juce::String (c.x) + "," + juce::String (c.y) +
                          (c.command ? " with command" : "");

        // withCommand comes from the test kit; without it the press carries no modifiers.
        f.rocker.mouseDown (mouseAt (f.rocker, { c.x, c.y }, c.command ? withCommand : juce::ModifierKeys()));

        EXPECT_EQ (f.events.uids, c.expectedEvents) << what;
        EXPECT_EQ (shownFrame (f.rocker, 3), c.expectedFrame) << what;

        // A release always returns the rocker to the atRest frame and sends nothing more.
        f.rocker.mouseUp (mouseAt (f.rocker, { c.x, c.y }));
        EXPECT_EQ (f.events.uids, c.expectedEvents) << what << ": release sends nothing";
        EXPECT_EQ (shownFrame (f.rocker, 3), (int) GFXRocker::atRest) << what;
    }
}

TEST (GFXRocker, DraggingOutShowsRestAndBackInShowsPressedWithoutEvents)
{
    RockerFixture f ("vertical", allActions);
    EXPECT_EQ (f.rocker.getBounds(), juce::Rectangle<int> (5, 6, 20, 20));

    // On a vertical rocker y 15 falls in the less half.
    const juce::Point<float> pressedAt { 5.0f, 15.0f };
    f.rocker.mouseDown (mouseAt (f.rocker, pressedAt));
    // y 30 is outside the 20-pixel rocker, so it shows atRest while the mouse is out.
    f.rocker.mouseDrag (mouseAt (f.rocker, { 5.0f, 30.0f }, {}, pressedAt));
    EXPECT_EQ (shownFrame (f.rocker, 3), (int) GFXRocker::atRest);

    f.rocker.mouseDrag (mouseAt (f.rocker, { 5.0f, 12.0f }, {}, pressedAt));
    EXPECT_EQ (shownFrame (f.rocker, 3), (int) GFXRocker::lessPressed) << "the half pressed, not the half under it";

    // The only event is the one sent by the press; dragging in and out sends none.
    EXPECT_EQ (f.events.uids, std::vector<int> { lessEvent });
}

TEST (GFXRocker, ItsPlainLookDarkensTheHeldHalf)
{
    Registry registry;
    GFXRocker rocker ("rocker");
    rocker.readSettingsFromXml (element ("<Rocker type='horizontal'><size width='20' height='10'/></Rocker>").get(),
                                &registry.parameters, &registry.events);

    rocker.mouseDown (mouseAt (rocker, { 15.0f, 5.0f }));

    EXPECT_EQ (pixelAt (rocker, 0, 0), juce::Colours::black);
    EXPECT_EQ (pixelAt (rocker, 4, 5), juce::Colour::greyLevel (0.7f));
    EXPECT_EQ (pixelAt (rocker, 10, 5), juce::Colour::greyLevel (0.9f)) << "the gap";
    EXPECT_EQ (pixelAt (rocker, 15, 5), juce::Colour::greyLevel (0.5f));
}
