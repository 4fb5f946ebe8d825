/*
 * Tests the plug-in's controller map and how MIDI learning fills it, through a started test
 * plug-in with 25 learnable parameters. The fixture starts the plug-in and attaches a recorder of
 * learn notifications. learnOn switches learning on through the toggle event. touch, move and
 * mapEntries stand for a parameter change, a controller message and a read of every mapped
 * controller. The table tests call SetUp and TearDown themselves for each case, so each case
 * starts from a new plug-in. The cases check which inputs count as choices, how links replace or
 * undo one another, how controller values are scaled, and that links outlast the learn status.
 */
#include "../support/MidiLearnRecorder.h"
#include "../support/TestPlugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
/** A started-up test plug-in whose parameters 0..24 can be learned, as the product's can. */
class MidiControllerMapTest : public ::testing::Test
{
public: // the cases' steps reach the helpers through a reference to the fixture
    void SetUp() override
    {
        plugin = TestPlugin::create();
        BasePlugin::startUp (plugin.get());
        // Parameters 0..24 can be learned; index 25 and beyond are refused, as the out-of-range
        // case shows.
        plugin->setNumOfMidiLearnParameters (25);
        // Added here and removed in TearDown, so each case's plug-in reports to the same recorder.
        plugin->getMidiLearn().addListener (&recorder);
    }

    void TearDown() override
    {
        plugin->getMidiLearn().removeListener (&recorder);
        // Learning is switched off so that no learn timer keeps running after a case.
        plugin->getMidiLearn().setActive (false);
    }

    void learnOn()
    {
        plugin->processEvent (BasePlugin::toggleMidiLearnEvent);
        // Clears the notifications the toggle itself caused, so a case's expected calls start at
        // its first choice.
        recorder.calls.clear();
    }

    // A float change counts as a user touch, unlike the bool and text changes tested below.
    void touch (int parameterIndex) { plugin->processParameterAsFloat01 (parameterIndex, 0.25f); }

    void move (int cc, int value = 64) { plugin->processMidiCCMessage ((unsigned char) cc, (unsigned char) value); }

    /** Every map entry that is not -1. */
    std::map<int, int> mapEntries() const
    {
        std::map<int, int> entries;

        for (int cc = 0; cc < BasePlugin::numMidiControllers; ++cc)
            if (plugin->getMidiCCMapEntry (cc) != -1)
                entries[cc] = plugin->getMidiCCMapEntry (cc);

        return entries;
    }

    int state() { return plugin->getMidiLearn().state.load(); }

    float value (int i) { return plugin->getParameterManager().getParameterAsFloat (i); }

    std::unique_ptr<TestPlugin> plugin;
    MidiLearnRecorder recorder { false };
};

using Strings = std::vector<std::string>;
using Entries = std::map<int, int>;
} // namespace

TEST_F (MidiControllerMapTest, LearningLinksControllersToParameters)
{
    struct Case
    {
        const char* name;
        std::function<void (MidiControllerMapTest&)> steps;
        Strings calls;
        Entries entries;
        int state;
    };

    const Case cases[] = {
        { "parameter, then controller",
          [] (MidiControllerMapTest& t)
          {
              t.touch (5);
              t.move (7);
          },
          { "param 5", "assign 7 5" },
          { { 7, 5 } },
          MidiLearn::connectionMade },
        { "controller, then parameter",
          [] (MidiControllerMapTest& t)
          {
              t.move (7);
              t.touch (5);
          },
          { "cc 7", "assign 7 5" },
          { { 7, 5 } },
          MidiLearn::connectionMade },
        { "host automation touches a parameter too",
          [] (MidiControllerMapTest& t)
          {
              t.move (7);
              t.plugin->setParameter (1, 0.5f);
          },
          { "cc 7", "assign 7 1" },
          { { 7, 1 } },
          MidiLearn::connectionMade },
        { "learning another controller frees the old one",
          [] (MidiControllerMapTest& t)
          {
              t.touch (5);
              t.move (7);
              // Moving 9 while 7 is linked starts a new choice, and touching 5 then links 9 and
              // frees 7, leaving only 9→5.
              t.move (9);
              t.touch (5);
          },
          { "param 5", "assign 7 5", "cc 9", "assign 9 5" },
          { { 9, 5 } },
          MidiLearn::connectionMade },
        { "a parameter beyond the learn count is no choice",
          [] (MidiControllerMapTest& t)
          {
              // None of these indices can be learned, so nothing is recorded and learning stays
              // waiting.
              t.touch (25);
              t.touch (-1);
              t.touch (1000);
          },
          {},
          {},
          MidiLearn::waiting },
        { "controller numbers above 127 are no controllers",
          [] (MidiControllerMapTest& t)
          {
              t.move (128);
              t.move (255);
              // 135 is refused outright rather than being taken as controller 7.
              t.move (128 + 7);
          },
          {},
          {},
          MidiLearn::waiting },
        { "bool and text values are no touches",
          [] (MidiControllerMapTest& t)
          {
              t.plugin->processParameterAsBool (5, true);
              t.plugin->processParameterAsString (6, "1");
          },
          {},
          {},
          MidiLearn::waiting },
    };

    for (const auto& c : cases)
    {
        // Makes a new plug-in for this case, and learnOn clears the recorder.
        SetUp();
        learnOn();
        c.steps (*this);
        EXPECT_EQ (recorder.calls, c.calls) << c.name;
        EXPECT_EQ (mapEntries(), c.entries) << c.name;
        EXPECT_EQ (state(), c.state) << c.name;
        TearDown();
    }
}

TEST_F (MidiControllerMapTest, MappedControllerDrivesItsParameterOverTheWholeRange)
{
    plugin->mapMidiCCToParameter (7, 5);

    struct Case
    {
        int value;
        float expected;
    };

    // The value is scaled by 1/127, e.g. 64 gives 64/127 ≈ 0.504 and 127 gives exactly 1.
    const Case cases[] = { { 0, 0.0f }, { 64, 64.0f / 127.0f }, { 127, 1.0f }, { 1, 1.0f / 127.0f } };

    for (const auto& c : cases)
    {
        move (7, c.value);
        EXPECT_FLOAT_EQ (value (5), c.expected) << c.value;
    }

    move (8, 127); // not mapped
    // The unmapped controller leaves parameter 5 at the last value set, 1/127.
    EXPECT_FLOAT_EQ (value (5), 1.0f / 127.0f);
}

TEST_F (MidiControllerMapTest, MappedControllerMovedWhileLearningReformsItsLink)
{
    plugin->mapMidiCCToParameter (7, 5);
    learnOn();

    // A mapped controller moved while learning is itself a choice: it links straight to its mapped
    // parameter, and the value is still applied.
    move (7, 127);
    EXPECT_FLOAT_EQ (value (5), 1.0f);
    EXPECT_EQ (state(), MidiLearn::connectionMade);
    EXPECT_EQ (plugin->getMidiLearn().getLinkedCC(), 7);
    EXPECT_EQ (plugin->getMidiLearn().getLinkedParameter(), 5);
    EXPECT_EQ (recorder.calls, (Strings { "cc 7", "assign 7 5" }));

    recorder.calls.clear();
    move (7, 100);
    // Moving the linked controller again makes no new choice.
    EXPECT_TRUE (recorder.calls.empty());
    EXPECT_EQ (mapEntries(), (Entries { { 7, 5 } }));

    // Touching a mapped parameter re-forms its link at once.
    plugin->mapMidiCCToParameter (3, 6);
    touch (6);
    EXPECT_EQ (recorder.calls, (Strings { "param 6", "assign 3 6" }));
    EXPECT_EQ (mapEntries(), (Entries { { 3, 6 }, { 7, 5 } }));
}

TEST_F (MidiControllerMapTest, UnlinkRemovesTheLinkJustMadeOnce)
{
    learnOn();
    touch (5);
    move (7);
    plugin->mapMidiCCToParameter (9, 6);

    // Only the 7→5 link made by learning is removed; 9→6 was set directly and stays.
    plugin->processEvent (BasePlugin::unlinkControllerAssignEvent);
    EXPECT_EQ (mapEntries(), (Entries { { 9, 6 } }));
    EXPECT_EQ (state(), MidiLearn::unlinked);

    recorder.calls.clear();
    // The unlink has been used up, so a second one does nothing.
    plugin->processEvent (BasePlugin::unlinkControllerAssignEvent);
    EXPECT_TRUE (recorder.calls.empty());
    EXPECT_EQ (mapEntries(), (Entries { { 9, 6 } }));
}

TEST_F (MidiControllerMapTest, LinksOutlastTheStatusAndLearning)
{
    learnOn();
    // The learn status parameter mirrors whether learning is on.
    EXPECT_TRUE (plugin->getParameterManager().getParameterAsBool (BasePlugin::midiLearnStateIndex));
    touch (5);
    move (7);

    // 32 ticks take a made connection back to waiting; the map entry is kept.
    for (int tick = 0; tick < 32; ++tick)
        plugin->getMidiLearn().timerCallback();

    EXPECT_EQ (state(), MidiLearn::waiting);
    EXPECT_EQ (mapEntries(), (Entries { { 7, 5 } }));

    // Switching learning off turns the status parameter off but keeps the map.
    plugin->toggleMidiLearn();
    EXPECT_FALSE (plugin->getMidiLearn().isActive());
    EXPECT_FALSE (plugin->getParameterManager().getParameterAsBool (BasePlugin::midiLearnStateIndex));
    EXPECT_EQ (mapEntries(), (Entries { { 7, 5 } }));
}

TEST_F (MidiControllerMapTest, MapEntriesTakeControllerNumbersZeroTo127Only)
{
    struct Case
    {
        int cc;
        Entries entries;
    };

    // A number that is no controller must not land on the controller that its low seven or eight bits name.
    const Case cases[] = { { 0, { { 0, 4 } } }, { 127, { { 127, 4 } } }, { 128, {} }, { 263, {} }, { -1, {} },
                           { -249, {} } };

    for (const auto& c : cases)
    {
        plugin->clearMidiCCMap();
        // Only 0..127 reach the map; 128, 263 and negative numbers leave it empty.
        plugin->midiLearnSetAssignment (c.cc, 4);
        EXPECT_EQ (mapEntries(), c.entries) << c.cc;
    }
}

TEST_F (MidiControllerMapTest, ApplyingAPresetWhileLearningMakesNoChoice)
{
    // A preset sets every presetable parameter; those are not touches of the user, so a controller
    // waiting for its parameter is not linked to whichever one the preset sets first.
    plugin->storeParameterInPreset (3, 0, 0.125f);
    learnOn();
    move (7);

    plugin->setCurrentPreset (3);
    plugin->processEvent (BasePlugin::copyParametersEvent);
    // After the copy and paste events, parameter 0 holds preset 3's value, yet learning still
    // waits with controller 7 chosen.
    plugin->processEvent (BasePlugin::pasteParametersEvent);

    EXPECT_FLOAT_EQ (value (0), 0.125f);
    EXPECT_EQ (recorder.calls, (Strings { "cc 7" }));
    EXPECT_EQ (state(), MidiLearn::controllerChosen);
    EXPECT_TRUE (mapEntries().empty());

    touch (1);
    // A real touch afterwards still completes the pending link.
    EXPECT_EQ (mapEntries(), (Entries { { 7, 1 } }));
}
