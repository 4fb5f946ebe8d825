/*
 * Keeps the identity and listener list shared by every kind; value changes reach
 * sendParameterChangeMessage through the delivery object's callback.
 */
#include "Parameter.h"

#include "events/ListenerWalk.h"

Parameter::Parameter (int indexToUse, const juce::String& nameToUse, const juce::String& descriptionToUse)
    : index (indexToUse), name (nameToUse), description (descriptionToUse)
{
}

Parameter::~Parameter()
{
    // Before the listeners and the lock go: no delivery may reach a parameter being destroyed.
    delivery.stopDeliveries();
}

void Parameter::addParameterListener (ParameterListener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void Parameter::removeParameterListener (ParameterListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void Parameter::sendParameterChangeMessage()
{
    const juce::ScopedLock sl (lock);
    // juce::CriticalSection is re-entrant, so a listener can read a text value here; the count is
    // given as a callback so the walk reads the list's size as listeners change it.
    ListenerWalk::newestFirst ([this] { return listeners.size(); },
                               [this] (int position) { listeners.getUnchecked (position)->parameterChanged (this); });
}
