#include "Parameter.h"

#include "events/ListenerWalk.h"

Parameter::Parameter (int indexToUse, const juce::String& nameToUse, const juce::String& descriptionToUse)
    : index (indexToUse), name (nameToUse), description (descriptionToUse)
{
}

Parameter::~Parameter()
{
    cancelPendingUpdate();
}

void Parameter::handleAsyncUpdate()
{
    sendParameterChangeMessage();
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
    ListenerWalk::newestFirst ([this] { return listeners.size(); },
                               [this] (int position) { listeners.getUnchecked (position)->parameterChanged (this); });
}

void Parameter::startEdit()
{
    const juce::ScopedLock sl (lock);
    edited = true;
}

void Parameter::stopEdit()
{
    const juce::ScopedLock sl (lock);
    edited = false;
}

bool Parameter::isEdited() const
{
    const juce::ScopedLock sl (lock);
    return edited;
}

void Parameter::markDirty()
{
    const juce::ScopedLock sl (lock);
    dirty = true;
}
