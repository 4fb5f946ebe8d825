#pragma once

#include "events/IntStringRelationMap.h"

/**
    The plug-in's events: commands without a value (a button press), each with a number (its uid) and
    a name by which the skin binds controls to it.

    Filled once while the plug-in object is built, from the bundle's events.xml and then by code, and
    only read afterwards; it has no lock.
*/
class EventManager : public IntStringRelationMap
{
public:
    EventManager() = default;

    /** Registers an event; false, keeping the first, when its name or uid is already taken. */
    bool addEvent (const juce::String& name, int uid);

    /** The uid of the named event; -1 when no event has that name. */
    int getEventUID (const juce::String& name) const;

    /** The name of the event with that uid; the empty text when there is none. */
    const juce::String& getEventName (int uid) const;

    bool containsEvent (const juce::String& name) const;
    bool containsEvent (int uid) const;

    /** Reads the named bundle resource as an events document (see importEventsFromXml). A missing
        resource or text that is not XML changes nothing. */
    void importEventsFromResource (const juce::String& resourceName);

    /** Replaces every event by the document's: an `EventsMap` root whose `event` children each carry
        `name` (empty when absent) and `uid` (0 when absent). Entries whose name or uid is taken are
        dropped, the first one wins. Any other root, or none, leaves the manager empty. Tags and
        attribute names are matched ignoring case. */
    void importEventsFromXml (const juce::XmlElement* root);

private:
    JUCE_DECLARE_NON_COPYABLE (EventManager)
};
