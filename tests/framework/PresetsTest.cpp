/*
 * Checks the preset bank of a started test plug-in: reset defaults, groups as runs of consecutive
 * presets, moving groups and single presets, copy and paste through events, silent changing with
 * listeners, automatic storing, restoring a preset number, and program changes from a render-like
 * thread. The fixture builds a fresh plug-in for each test, and its helpers rebuild the groups,
 * print them as "name:capacity" text and read back preset order. order() works because a reset
 * names every preset "Preset N", so the number left in a name shows which record now sits in a
 * slot.
 */
#include "../support/MessageLoop.h"
#include "../support/RealtimeTrap.h"
#include "../support/TestPlugin.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
/** A started-up test plug-in with a = 2 presetable parameters. */
class PresetsTest : public ::testing::Test
{
protected:
    // gtest calls this before each test, so no test sees presets, groups or listeners that an
    // earlier test left behind.
    void SetUp() override
    {
        plugin = TestPlugin::create();
        BasePlugin::startUp (plugin.get());
    }

    /** Replaces the groups by runs of the given sizes, named "G0", "G1", ... */
    void makeGroups (const std::vector<int>& sizes)
    {
        // After a reset there is one group, "Not used", holding all 128 presets, so the new groups
        // start from index 0.
        plugin->resetPresets();

        // addGroup (g) inserts at index g, so each new group lands before "Not used", which ends
        // at index sizes.size().
        for (size_t g = 0; g < sizes.size(); ++g)
            plugin->addGroup ((int) g);

        for (size_t g = 0; g < sizes.size(); ++g)
        {
            plugin->setGroupName ((int) g, "G" + juce::String ((int) g));
            // Capacities need not add up to 128: with { 3, 0, 5 }, presets 8 to 127 belong to no
            // group once "Not used" is gone.
            plugin->getGroup ((int) g)->numPresets = sizes[g];
        }

        // Its count is zeroed first because removeGroup leaves a group that still holds presets,
        // as the add/remove test shows.
        plugin->getGroup ((int) sizes.size())->numPresets = 0; // "Not used" is the last one
        plugin->removeGroup ((int) sizes.size());
    }

    // Gives, for example, "G0:3 G1:0 G2:5" after makeGroups ({ 3, 0, 5 }).
    juce::String groupNames() const
    {
        juce::StringArray names;

        for (int g = 0; g < plugin->getNumOfGroups(); ++g)
            names.add (plugin->getGroupName (g) + ":" + juce::String (plugin->getGroupCapacity (g)));

        return names.joinIntoString (" ");
    }

    /** The original numbers of the first n presets, read from their reset names. */
    std::vector<int> order (int n) const
    {
        std::vector<int> numbers;

        // "Preset 17" gives 17, so after a move order (7) lists which original record fills each
        // of the first seven slots.
        for (int p = 0; p < n; ++p)
            numbers.push_back (plugin->getPresetName (p).fromLastOccurrenceOf (" ", false, false).getIntValue());

        return numbers;
    }

    // Writes only the stored record; the live parameters change only once the preset is applied.
    void giveValues (int p, float v0, float v1)
    {
        plugin->storeParameterInPreset (p, 0, v0);
        plugin->storeParameterInPreset (p, 1, v1);
    }

    // Reads the live parameter, unlike getPreset (p)->getParam, which reads the stored record.
    float value (int i) { return plugin->getParameterManager().getParameterAsFloat (i); }

    std::unique_ptr<TestPlugin> plugin;
};

/** Counts what the plug-in asks of its preset listeners, and whether it asked on the message thread. */
struct CountingListener final : PresetManagerListener
{
    void presetChangeRequested() override
    {
        ++requests;
        // The && latches: once any call comes off the message thread the flag stays false.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    void presetChanged() override
    {
        ++changes;
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    // The counters are atomic because the render-thread test reads them while callbacks arrive
    // through the message loop.
    std::atomic<int> requests { 0 }, changes { 0 };
    std::atomic<bool> onMessageThread { true };
};
} // namespace

TEST_F (PresetsTest, ResetGivesDefaultNamesValuesAndOneGroup)
{
    plugin->setPresetName (17, "Renamed");
    giveValues (17, 0.9f, 0.9f);
    plugin->setBankName ("Mine");
    // Appends a second group, which the reset must also discard.
    plugin->addGroup (-1);

    plugin->resetPresets();

    EXPECT_EQ (plugin->getBankName(), "Preset Bank");
    EXPECT_EQ (plugin->getPresetName (0), "Preset 0");
    EXPECT_EQ (plugin->getPresetName (17), "Preset 17");
    EXPECT_EQ (plugin->getPresetName (127), "Preset 127");
    // Index 128 lies past the bank and gives an empty name rather than failing.
    EXPECT_EQ (plugin->getPresetName (128), "");
    EXPECT_FLOAT_EQ (plugin->getPreset (17)->getParam (0), 0.5f); // the defaults come from parameters.xml
    EXPECT_FLOAT_EQ (plugin->getPreset (17)->getParam (1), 0.25f);
    EXPECT_EQ (groupNames(), "Not used:128");
    EXPECT_EQ (plugin->getGroupForPreset (127), 0);
    EXPECT_EQ (plugin->getGroupForPreset (128), -1);
}

TEST_F (PresetsTest, GroupsAreRunsOfConsecutivePresets)
{
    // G0 holds presets 0 to 2, G1 none and G2 presets 3 to 7.
    makeGroups ({ 3, 0, 5 });
    ASSERT_EQ (groupNames(), "G0:3 G1:0 G2:5");

    struct Case
    {
        const char* query;
        int result, expected;
    };

    // The empty G1 has first 3 and last 2, so last one below first marks an empty run; a missing
    // group gives first -1 and capacity 0.
    const Case cases[] = {
        { "first of 0", plugin->getFirstPresetInGroup (0), 0 },  { "last of 0", plugin->getLastPresetInGroup (0), 2 },
        { "first of 1", plugin->getFirstPresetInGroup (1), 3 },  { "last of 1", plugin->getLastPresetInGroup (1), 2 },
        { "first of 2", plugin->getFirstPresetInGroup (2), 3 },  { "last of 2", plugin->getLastPresetInGroup (2), 7 },
        { "first of 3", plugin->getFirstPresetInGroup (3), -1 }, { "group of 2", plugin->getGroupForPreset (2), 0 },
        { "group of 3", plugin->getGroupForPreset (3), 2 },      { "group of 7", plugin->getGroupForPreset (7), 2 },
        { "group of 8", plugin->getGroupForPreset (8), -1 },     { "3 in 1", plugin->isPresetInGroup (3, 1), 0 },
        { "3 in 2", plugin->isPresetInGroup (3, 2), 1 },         { "2 in 0", plugin->isPresetInGroup (2, 0), 1 },
        { "capacity of 9", plugin->getGroupCapacity (9), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.result, c.expected) << c.query;
}

TEST_F (PresetsTest, GroupsAreAddedAnywhereAndRemovedOnlyWhenEmpty)
{
    makeGroups ({ 2, 3, 123 });

    // Both -1 and 99 append at the end, while 1 inserts before G1.
    plugin->addGroup (-1);
    plugin->addGroup (99);
    plugin->addGroup (1);
    EXPECT_EQ (groupNames(), "G0:2 New Group:0 G1:3 G2:123 New Group:0 New Group:0");

    // Index 2 is now G1 with three presets, so this call is ignored; next, 1 removes the inserted
    // group, 4 and 3 remove the two appended ones, and the out-of-range 7 does nothing.
    plugin->removeGroup (2); // still holds presets
    plugin->removeGroup (1);
    plugin->removeGroup (4);
    plugin->removeGroup (3);
    plugin->removeGroup (7);
    EXPECT_EQ (groupNames(), "G0:2 G1:3 G2:123");
}

TEST_F (PresetsTest, MovingAGroupCarriesItsPresetsAndTheCurrentPresetFollows)
{
    struct Case
    {
        int from, to;
        const char* groups;
        std::vector<int> order;
        int current; // where preset p1 (current before the move) ends up
    };

    // Groups A (p0 p1), B (p2 p3 p4), C (p5) and the rest D.
    const Case cases[] = {
        { 0, 2, "G1:3 G2:1 G0:2 G3:122", { 2, 3, 4, 5, 0, 1, 6 }, 5 },
        { 2, 0, "G2:1 G0:2 G1:3 G3:122", { 5, 0, 1, 2, 3, 4, 6 }, 2 },
        { 0, -1, "G1:3 G2:1 G3:122 G0:2", { 2, 3, 4, 5, 6, 7, 8 }, 127 },
        { 1, 1, "G0:2 G1:3 G2:1 G3:122", { 0, 1, 2, 3, 4, 5, 6 }, 1 },
        { 7, 0, "G0:2 G1:3 G2:1 G3:122", { 0, 1, 2, 3, 4, 5, 6 }, 1 },
    };

    // In the first case G0 moves behind G2, so records 0 and 1 land in slots 4 and 5 and the
    // current preset becomes 5; moving to -1 puts them in slots 126 and 127; from 7 names no group
    // and changes nothing.
    for (const auto& c : cases)
    {
        makeGroups ({ 2, 3, 1, 122 });
        giveValues (1, 0.125f, 0.875f);
        plugin->setCurrentPreset (1);
        // Zeroing the live value means that reading 0.125 after the move can only come from
        // applying preset 1 again.
        plugin->processParameterAsFloat01 (0, 0.0f); // proves that the preset is applied again

        plugin->moveGroup (c.from, c.to);

        EXPECT_EQ (groupNames(), c.groups) << c.from << " -> " << c.to;
        EXPECT_EQ (order (7), c.order) << c.from << " -> " << c.to;
        EXPECT_EQ (plugin->getCurrentPreset(), c.current) << c.from << " -> " << c.to;
        // The name travels with the record, whatever slot it lands in.
        EXPECT_EQ (plugin->getCurrentPresetName(), "Preset 1");

        // The out-of-range move is left out of the value check, while moving a group onto its own
        // place must still re-apply the preset.
        if (c.from != 7)
        {
            EXPECT_FLOAT_EQ (value (0), 0.125f) << c.from << " -> " << c.to;
        }
    }

    makeGroups ({ 2, 3, 1, 122 });
    plugin->moveGroup (0, -1);
    // Moving G0 to the end leaves its two records in the last two slots.
    EXPECT_EQ (plugin->getPresetName (126), "Preset 0");
    EXPECT_EQ (plugin->getPresetName (127), "Preset 1");
}

TEST_F (PresetsTest, MovingAPresetMovesOneRecordAndOneUnitOfCount)
{
    struct Case
    {
        int fromPreset, toPreset, fromGroup, toGroup;
        std::vector<int> order;
        const char* groups;
    };

    const Case cases[] = {
        { 0, 3, 0, 1, { 1, 2, 3, 0, 4 }, "G0:1 G1:4 G2:123" },
        { 3, 0, 1, 0, { 3, 0, 1, 2, 4 }, "G0:3 G1:2 G2:123" },
        { 4, 200, 1, 1, { 0, 1, 2, 3, 4 }, "G0:2 G1:3 G2:123" },
        { 1, 1, 0, 1, { 0, 1, 2, 3, 4 }, "G0:1 G1:4 G2:123" },
    };

    for (const auto& c : cases)
    {
        makeGroups ({ 2, 3, 123 });
        // In the first case record 0 moves to slot 3 and one unit of count passes from G0 to G1,
        // giving G0:1 G1:4; slot 200 is out of range and changes nothing; with equal slots only
        // the count moves, so record 1 becomes the first of G1.
        plugin->movePreset (c.fromPreset, c.toPreset, c.fromGroup, c.toGroup);
        EXPECT_EQ (order (5), c.order) << c.fromPreset << " -> " << c.toPreset;
        EXPECT_EQ (groupNames(), c.groups) << c.fromPreset << " -> " << c.toPreset;
    }

    // An empty group has no count to give.
    makeGroups ({ 0, 5, 123 });
    // G0 has no count to give, so neither the records nor the capacities change.
    plugin->movePreset (1, 1, 0, 1);
    EXPECT_EQ (groupNames(), "G0:0 G1:5 G2:123");

    // The current preset follows its record.
    makeGroups ({ 2, 3, 123 });
    plugin->setCurrentPreset (0);
    plugin->movePreset (0, 3, 0, 1);
    EXPECT_EQ (plugin->getCurrentPreset(), 3);
    EXPECT_EQ (plugin->getCurrentPresetName(), "Preset 0");
}

TEST_F (PresetsTest, PasteTakesTheCopiedValuesAndNameWithCopy)
{
    // Event 1004 pastes into the current preset; with nothing copied, preset 0 keeps its name.
    plugin->processEvent (1004); // nothing to paste yet
    EXPECT_EQ (plugin->getPresetName (0), "Preset 0");

    giveValues (3, 0.125f, 0.875f);
    plugin->setPresetName (3, "Snappy");
    plugin->setCurrentPreset (3);
    // Event 1003 copies the current preset, here 3 with its values and name.
    plugin->processEvent (1003);

    plugin->setCurrentPreset (9);
    ASSERT_FLOAT_EQ (value (0), 0.5f);

    // A second paste still gives "Snappy_copy", so the suffix is added to the copied name, never
    // to the target's own.
    for (int paste = 0; paste < 2; ++paste)
    {
        plugin->processEvent (1004);
        EXPECT_EQ (plugin->getPresetName (9), "Snappy_copy") << paste;
        // Parameter 1001 carries the current preset's name as text.
        EXPECT_EQ (plugin->getParameterManager().getParameterAsString (1001), "Snappy_copy") << paste;
        EXPECT_FLOAT_EQ (plugin->getPreset (9)->getParam (0), 0.125f) << paste;
        EXPECT_FLOAT_EQ (plugin->getPreset (9)->getParam (1), 0.875f) << paste;
        EXPECT_FLOAT_EQ (value (0), 0.125f) << paste;
        EXPECT_FLOAT_EQ (value (1), 0.875f) << paste;
    }

    EXPECT_EQ (plugin->getPresetName (3), "Snappy");
}

TEST_F (PresetsTest, SilentChangingOnlyAsksTheListeners)
{
    CountingListener listener;
    giveValues (5, 0.125f, 0.875f);
    // In silent mode, with no listeners, the number changes but the values stay as they were.
    plugin->setPresetChangingType (BasePlugin::silent);

    plugin->setCurrentPreset (5);
    EXPECT_EQ (plugin->getCurrentPreset(), 5);
    EXPECT_FLOAT_EQ (value (0), 0.5f);

    plugin->addPresetManagerListener (&listener);
    // Adding the same listener twice still brings one request per change.
    plugin->addPresetManagerListener (&listener);
    plugin->setCurrentPreset (5);
    EXPECT_EQ (listener.requests, 1);
    EXPECT_EQ (listener.changes, 0);

    // The listener's go-ahead applies the stored values and sends presetChanged.
    plugin->presetCanBeChanged();
    EXPECT_FLOAT_EQ (value (0), 0.125f);
    EXPECT_FLOAT_EQ (value (1), 0.875f);
    EXPECT_EQ (listener.changes, 1);

    // Both out-of-range numbers are ignored and send no request.
    plugin->setCurrentPreset (128);
    plugin->setCurrentPreset (-1);
    EXPECT_EQ (plugin->getCurrentPreset(), 5);
    EXPECT_EQ (listener.requests, 1);
    plugin->removePresetManagerListener (&listener);
}

TEST_F (PresetsTest, SwitchingToAutomaticStoresThePresentValues)
{
    plugin->setCurrentPreset (2);
    plugin->getParameterManager().setParameterAsFloat (0, 0.75f);
    // Under the default storing type, a live change does not reach the preset.
    EXPECT_FLOAT_EQ (plugin->getPreset (2)->getParam (0), 0.5f);

    // Choosing automatic stores the present values into the current preset; choosing it again
    // stores them again.
    plugin->setPresetStoringType (BasePlugin::automatic);
    EXPECT_FLOAT_EQ (plugin->getPreset (2)->getParam (0), 0.75f);

    plugin->getParameterManager().setParameterAsFloat (0, 0.875f);
    plugin->setPresetStoringType (BasePlugin::automatic);
    EXPECT_FLOAT_EQ (plugin->getPreset (2)->getParam (0), 0.875f);
}

TEST_F (PresetsTest, RestoredPresetNumberIsPublishedWithoutApplyingValues)
{
    giveValues (7, 0.125f, 0.875f);
    plugin->setPresetName (7, "Seven");
    auto* record = plugin->getPreset (7);

    // Sets the number and publishes the name through parameter 1001 without applying the stored
    // values.
    plugin->setCurrentPresetNumber (7);
    EXPECT_EQ (plugin->getCurrentPreset(), 7);
    EXPECT_EQ (plugin->getParameterManager().getParameterAsString (1001), "Seven");
    EXPECT_FLOAT_EQ (value (0), 0.5f);

    plugin->setCurrentPresetNumber (200);
    EXPECT_EQ (plugin->getCurrentPreset(), 7);

    // Records are found wherever they are; a record that is not in the bank is nobody.
    plugin->setPresetName (static_cast<const void*> (record), "Renamed");
    // Renaming by record address finds the record's slot and also updates the published name.
    EXPECT_EQ (plugin->getPresetName (7), "Renamed");
    EXPECT_EQ (plugin->getParameterManager().getParameterAsString (1001), "Renamed");
    // The default preset is no slot in the bank, so its name reads as empty.
    EXPECT_EQ (plugin->getPresetName (static_cast<const void*> (&plugin->getDefaultPreset())), "");
}

TEST_F (PresetsTest, AProgramChangeOnTheRenderThreadLeavesTheNameAndTheListenersToTheMessageThread)
{
    // The render thread applies the values at once; the name (a text) and the listeners follow on the
    // message thread. Nothing on the render thread waits, allocates or locks.
    CountingListener listener;
    plugin->addPresetManagerListener (&listener);
    giveValues (3, 0.125f, 0.875f);
    plugin->setPresetName (3, "Three");
    giveValues (4, 0.25f, 0.75f);
    plugin->setPresetName (4, "Four");
    const auto nameBefore = plugin->getParameterManager().getParameterAsString (1001);

    RealtimeTrap trap;
    const auto programChange = [&] (int p)
    {
        // Joining at once keeps the calls in order while still making them off the message thread.
        std::thread render (
            [&]
            {
                const RealtimeTrap::ScopedMark renderThread (trap);
                plugin->setCurrentPreset (p);
            });
        render.join();
    };

    programChange (3);
    programChange (4);
    // Preset 4's values apply at once on the calling thread.
    EXPECT_FLOAT_EQ (value (0), 0.25f);
    EXPECT_FLOAT_EQ (value (1), 0.75f);
    EXPECT_EQ (plugin->getParameterManager().getParameterAsString (1001), nameBefore);
    EXPECT_EQ (listener.changes.load(), 0);

    runMessageLoopUntil ([&] { return listener.changes.load() > 0; });
    // Running on after the first call lets any second pending call arrive, so a count of 1 shows
    // that the two changes were merged.
    runMessageLoopForAWhile();
    EXPECT_EQ (plugin->getParameterManager().getParameterAsString (1001), "Four");
    EXPECT_EQ (listener.changes.load(), 1); // two applications before the message thread ran: one call

    // Silent changing: the request reaches the listeners on the message thread too.
    plugin->setPresetChangingType (BasePlugin::silent);
    programChange (3);
    EXPECT_EQ (listener.requests.load(), 0);
    runMessageLoopUntil ([&] { return listener.requests.load() > 0; });
    EXPECT_EQ (listener.requests.load(), 1);
    // Values stay at preset 4's until a listener calls presetCanBeChanged.
    EXPECT_FLOAT_EQ (value (0), 0.25f); // not applied until the listener says so

    EXPECT_TRUE (listener.onMessageThread.load());
    EXPECT_TRUE (trap.isClean()) << trap.describe();
    plugin->removePresetManagerListener (&listener);
}
