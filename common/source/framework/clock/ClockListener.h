#pragma once

class Clock;

/**
    Receives a clock's starts, stops and steps on the message thread.

    A delivery may stand for several steps, and once a clock has been started and has fired a step,
    every later delivery calls both operations: listeners read the clock's current state rather than
    count calls.
*/
class ClockListener
{
public:
    /** The clock was started or stopped (message thread). */
    virtual void clockStateChanged (Clock* clock) = 0;

    /** The clock fired a step (message thread). */
    virtual void clockTickOccured (Clock* clock) = 0;

protected:
    /** Listeners are never deleted through this interface. */
    ~ClockListener() = default;
};
