/*
 * Holds a locked list of listeners and broadcasts event numbers to them; sendEventMessage takes
 * the lock only to read the count or one entry, so listeners run unlocked.
 */
#include "EventController.h"

#include "events/ListenerWalk.h"

EventController::~EventController()
{
    const juce::ScopedLock sl (lock);
    listeners.clear();
}

void EventController::addEventControllerListener (EventControllerListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void EventController::removeEventControllerListener (EventControllerListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}

void EventController::sendEventMessage (int uid)
{
    ListenerWalk::newestFirst (
        [this]
        {
            const juce::ScopedLock sl (lock);
            return listeners.size();
        },
        [this, uid] (int position)
        {
            EventControllerListener* listener = nullptr;

            {
                const juce::ScopedLock sl (lock);
                // Array's operator[] yields nullptr past the end, so an entry removed between the
                // count and this lookup is skipped.
                listener = listeners[position];
            }

            if (listener != nullptr)
                listener->eventOccured (uid);
        });
}
