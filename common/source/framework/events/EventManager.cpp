/*
 * Registers events in the inherited name-uid map and loads them from EventsMap XML, given as a
 * bundle resource or an element.
 */
#include "EventManager.h"

#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

bool EventManager::addEvent (const juce::String& name, int uid)
{
    return addRelation (name, uid);
}

int EventManager::getEventUID (const juce::String& name) const
{
    return getIntValue (name);
}

const juce::String& EventManager::getEventName (int uid) const
{
    return getStringValue (uid);
}

bool EventManager::containsEvent (const juce::String& name) const
{
    return containValue (name);
}

bool EventManager::containsEvent (int uid) const
{
    return containValue (uid);
}

void EventManager::importEventsFromResource (const juce::String& resourceName)
{
    // A resource that does not parse never reaches importEventsFromXml, so the current events
    // stay.
    if (const auto root = XmlHelpers::parse (PluginUtilities::getPluginResourceAsString (resourceName)))
        importEventsFromXml (root.get());
}

void EventManager::importEventsFromXml (const juce::XmlElement* root)
{
    // Clearing precedes the root check, so a null or wrongly tagged root leaves no events.
    clear();

    if (root == nullptr || ! XmlHelpers::hasTag (*root, "EventsMap"))
        return;

    for (auto* entry = XmlHelpers::findChild (*root, "event"); entry != nullptr;
         entry = XmlHelpers::findNextSibling (*entry, "event"))
    {
        // Absent attributes read as an empty name or uid 0; a refused entry is skipped unchecked.
        addEvent (XmlHelpers::getString (*entry, "name"), XmlHelpers::getInt (*entry, "uid", 0));
    }
}
