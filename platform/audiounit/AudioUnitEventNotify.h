#pragma once

#include "AudioUnitTypes.h"

/**
    The platform's event notification, as this stand-in offers it: a unit calls AUEventListenerNotify for
    each parameter change or gesture, and every listener a host has added gets a copy of the event, on the
    unit's thread, and several units or threads may notify at once. Adding and removing listeners and
    notifying may happen on any threads at once.
*/
OSStatus AUEventListenerNotify (void* sendingListener, void* sendingObject, const AudioUnitEvent* event);

/** The host's side: a function that receives each event the units send. */
struct AudioUnitEventListeners
{
    using Callback = void (*) (void* context, const AudioUnitEvent& event);

    static void add (Callback callback, void* context);
    static void remove (Callback callback, void* context);
};
