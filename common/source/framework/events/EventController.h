#pragma once

#include "events/EventControllerListener.h"

#include <juce_core/juce_core.h>

/**
    The part of every control that sends event numbers (a button press) to its listeners.

    The listener list has its own lock, which is never held while a listener runs, so listeners may
    add and remove listeners, themselves included.
*/
class EventController
{
public:
    EventController() = default;
    ~EventController();

    /** Appends the listener unless it is already registered. */
    void addEventControllerListener (EventControllerListener* listener);

    /** Removes the listener if it is registered. */
    void removeEventControllerListener (EventControllerListener* listener);

    /** Calls eventOccured (uid) on every listener, the last added first. */
    void sendEventMessage (int uid);

private:
    juce::CriticalSection lock;
    juce::Array<EventControllerListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (EventController)
};
