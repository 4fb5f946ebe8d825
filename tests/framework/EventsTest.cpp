/*
 * Tests three event pieces: a map that keeps numbers and texts paired one to one, an event manager
 * filled from an XML events map, and a controller that passes event numbers to its listeners. The
 * import tests parse XML text and check which entries survive. Tag and attribute names match in
 * any case, and an entry loses to an earlier one that already holds its name or uid. A root other
 * than an events map leaves the manager empty. The controller tests record each delivery and can
 * act during one, so listeners added or removed while sending can be observed.
 */
#include "../support/XmlText.h"
#include "events/EventController.h"
#include "events/EventManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

TEST (IntStringRelationMap, KeepsEveryNumberAndTextInOneRelation)
{
    IntStringRelationMap map;
    EXPECT_TRUE (map.addRelation (5, "five"));
    // Number 6 is still free, but the pair is refused because its text is taken: each side of a
    // relation must be unique.
    EXPECT_FALSE (map.addRelation (6, "five"));  // text taken
    EXPECT_FALSE (map.addRelation ("other", 5)); // number taken
    EXPECT_TRUE (map.addRelation ("minus one", -1));
    // "Five" differs from "five" only in case, so it is a new text and the pair is accepted.
    EXPECT_TRUE (map.addRelation ("Five", 7)); // texts compare case-sensitively

    EXPECT_EQ (map.getIntValue ("five"), 5);
    EXPECT_EQ (map.getStringValue (5), "five");
    // A missing number gives an empty string, and a missing text gives -1.
    EXPECT_EQ (map.getStringValue (6), juce::String());
    EXPECT_EQ (map.getIntValue ("other"), -1);
    EXPECT_FALSE (map.containValue (6));
    EXPECT_FALSE (map.containValue ("other"));
    // The three pairs are 5/five, -1/"minus one" and 7/Five; the refused pairs added nothing.
    EXPECT_EQ (map.size(), 3);

    map.clear();
    EXPECT_EQ (map.size(), 0);
    EXPECT_FALSE (map.containValue ("five"));
    // After clear, "five" and 6 are both free again.
    EXPECT_TRUE (map.addRelation (6, "five"));
}

TEST (EventManager, ImportsEntriesByTheFirstComesFirstRule)
{
    EventManager events;
    // This entry is gone after the import, so importing replaces rather than merges.
    events.addEvent ("Left Over", 99);

    const auto root = parseXmlText (R"(<eventsmap>
          <EVENT NAME="Mute" UID="3"/>
          <event name="Solo" uid="3"/>
          <event name="Mute" uid="4"/>
          <something name="Other" uid="8"/>
          <event name="No Uid"/>
          <event/>
          <event name="Toggle" uid="5"/>
          <event name="Huge" uid="99999999999"/>
        </eventsmap>)");
    events.importEventsFromXml (root.get());

    struct Case
    {
        const char* name;
        int uid;
    };

    // "No Uid" falls back to uid 0, and "Huge" is clamped to the int maximum, 2147483647.
    const Case kept[] = { { "Mute", 3 }, { "No Uid", 0 }, { "Toggle", 5 }, { "Huge", 2147483647 } };

    for (const auto& c : kept)
    {
        EXPECT_EQ (events.getEventUID (c.name), c.uid) << c.name;
        EXPECT_EQ (events.getEventName (c.uid), juce::String (c.name));
    }

    EXPECT_EQ (events.size(), 4); // the empty name lost uid 0 to "No Uid"
    EXPECT_FALSE (events.containsEvent ("Solo"));
    EXPECT_FALSE (events.containsEvent ("Other"));
    EXPECT_FALSE (events.containsEvent ("Left Over"));
    // Uid 4 belongs to the second "Mute" entry, which lost because its name was taken.
    EXPECT_FALSE (events.containsEvent (4));
    EXPECT_EQ (events.getEventUID ("missing"), -1);
}

TEST (EventManager, AnEntryWithoutAttributesIsTheEmptyNameAtZero)
{
    EventManager events;
    // The bare entry takes the empty name at uid 0, so "Late" is refused because uid 0 is taken.
    const auto root = parseXmlText ("<EventsMap><event/><event name=\"Late\" uid=\"0\"/></EventsMap>");
    events.importEventsFromXml (root.get());
    EXPECT_EQ (events.size(), 1);
    EXPECT_TRUE (events.containsEvent (juce::String()));
    EXPECT_EQ (events.getEventName (0), juce::String());
}

TEST (EventManager, AnotherRootEmptiesTheManager)
{
    // Neither root is an events map, so each import clears the manager, "Earlier" included.
    const char* documents[] = { "<ParamsMap><event name=\"A\" uid=\"1\"/></ParamsMap>",
                                "<PluginParameters><event name=\"A\" uid=\"1\"/></PluginParameters>" };

    for (const auto* text : documents)
    {
        EventManager events;
        events.addEvent ("Earlier", 1000);
        const auto root = parseXmlText (text);
        events.importEventsFromXml (root.get());
        EXPECT_EQ (events.size(), 0) << text;
    }
}

namespace
{
struct RecordingListener : EventControllerListener
{
    RecordingListener (std::vector<int>& callsToUse, int idToUse) : calls (callsToUse), id (idToUse) {}

    void eventOccured (int uid) override
    {
        // Encodes who received what, e.g. listener 3 receiving 7 records 3007, and listener 0
        // records just 7.
        calls.push_back (id * 1000 + uid);

        if (onEvent)
            onEvent();
    }

    std::vector<int>& calls;
    int id;
    std::function<void()> onEvent;
};
} // namespace

TEST (EventController, CallsTheNewestFirstAndSurvivesRemovalsWhileSending)
{
    // Listener 2 removes itself, listener 3 removes listener 1 and itself: each still runs exactly once.
    std::vector<int> calls;
    EventController controller;
    RecordingListener l0 (calls, 0), l1 (calls, 1), l2 (calls, 2), l3 (calls, 3);

    // Adding l1 a second time is ignored: the first call recorded is 3007, so l3 stays the newest.
    for (auto* l : { &l0, &l1, &l2, &l3, &l1 })
        controller.addEventControllerListener (l);

    l2.onEvent = [&] { controller.removeEventControllerListener (&l2); };
    l3.onEvent = [&]
    {
        controller.removeEventControllerListener (&l1);
        controller.removeEventControllerListener (&l3);
    };

    controller.sendEventMessage (7);
    // l3 runs first and removes l1 and itself, then l2 removes itself. l1 is skipped because it
    // was removed before its turn, and l0 records 7.
    EXPECT_EQ (calls, (std::vector<int> { 3007, 2007, 7 }));

    calls.clear();
    controller.sendEventMessage (8);
    // Only l0 is left after the removals.
    EXPECT_EQ (calls, (std::vector<int> { 8 }));
}

TEST (EventController, ListenersRunWithoutTheListLocked)
{
    // A listener that registers a listener from another thread would deadlock if the lock were held.
    std::vector<int> calls;
    EventController controller;
    RecordingListener added (calls, 1), adder (calls, 2);
    adder.onEvent = [&]
    {
        std::thread other ([&] { controller.addEventControllerListener (&added); });
        // The join waits on the other thread's add, which could not finish if sending held the
        // list's lock.
        other.join();
    };
    controller.addEventControllerListener (&adder);

    controller.sendEventMessage (1);
    controller.sendEventMessage (2);
    // "added" registers during the first send but is not called for it. On the second send the
    // newest runs first, giving 1002 before 2002.
    EXPECT_EQ (calls, (std::vector<int> { 2001, 1002, 2002 }));
}
