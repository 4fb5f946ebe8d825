/*
 * Keeps a control's listeners and reports the user's value changes and drags to them; each send
 * wraps its call in a lambda and hands it to callListeners, which walks the list newest first.
 */
#include "ParameterController.h"

#include "events/ListenerWalk.h"

void ParameterController::addParameterControllerListener (ParameterControllerListener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void ParameterController::removeParameterControllerListener (ParameterControllerListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void ParameterController::callListeners (Call&& call)
{
    // The list is reached through callbacks, so the walk reads its size from the list itself at
    // each call, not from a copy made before the calls.
    ListenerWalk::newestFirst ([this] { return listeners.size(); },
                               [this, &call] (int position) { call (*listeners.getUnchecked (position)); });
}

void ParameterController::sendParameterControllerChangeMessage (Parameter* parameter)
{
    callListeners ([this, parameter] (ParameterControllerListener& l)
                   { l.parameterControllerChanged (this, parameter); });
}

void ParameterController::sendParameterControllerStartDraggingMessage (Parameter* parameter)
{
    callListeners ([this, parameter] (ParameterControllerListener& l)
                   { l.parameterControllerDraggingStarted (this, parameter); });
}

void ParameterController::sendParameterControllerStopDraggingMessage (Parameter* parameter)
{
    callListeners ([this, parameter] (ParameterControllerListener& l)
                   { l.parameterControllerDraggingStopped (this, parameter); });
}
