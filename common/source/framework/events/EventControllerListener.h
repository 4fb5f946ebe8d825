#pragma once

/** Receives the events that controls send: implemented by the plug-in editors. */
class EventControllerListener
{
public:
    virtual ~EventControllerListener() = default;

    /** The user triggered a control bound to the event with this uid. Called on the message thread. */
    virtual void eventOccured (int uid) = 0;
};
