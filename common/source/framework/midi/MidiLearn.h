#pragma once

#include "midi/MidiLearnListener.h"

#include <juce_events/juce_events.h>

#include <atomic>

/**
    The state machine behind MIDI learn: the user touches a parameter and moves a controller, in either
    order, and the two are linked. It knows nothing of the controller map; it reports its choices to its
    listeners. A 100 ms timer cancels a half-made choice after about nine seconds and returns to waiting
    a few seconds after a link, an unlink or a cancel.

    Controller messages drive it on the render thread, host parameter changes on host threads, the timer
    and the menus on the message thread. Every transition and its listener calls run under one short
    lock; no call waits for the message thread. The state and tick fields are atomics that a display may
    read at any time; the tick at which a state begins is written before the state, so a reader that
    loads state first and stateStartTick second never pairs a new state with an earlier state's tick.
*/
class MidiLearn : public juce::Timer
{
public:
    /** The learning states. */
    enum State
    {
        waiting = 0,
        parameterChosen = 1,
        controllerChosen = 2,
        connectionMade = 3,
        unlinked = 4,
        cancelled = 5,
        off = 6
    };

    /** Timer period while learning, in milliseconds. */
    static constexpr int tickIntervalMs = 100;

    /** A choice (state 1 or 2) is cancelled once more than this many ticks have passed since it was made. */
    static constexpr int choiceTimeoutTicks = 88;

    /** Ticks for which a made link (state 3) is shown before learning waits again. */
    static constexpr int connectionShownTicks = 30;

    /** Ticks for which an unlink (state 4) is shown before learning waits again. */
    static constexpr int unlinkShownTicks = 15;

    /** Ticks for which a cancel (state 5) is shown before learning waits again. */
    static constexpr int cancelShownTicks = 14;

    /** Not active, timer stopped, no listeners. */
    MidiLearn() = default;

    ~MidiLearn() override;

    //==============================================================================
    /** Appends a non-null listener (again, when it is already registered). */
    void addListener (MidiLearnListener* listener);

    /** Removes the first occurrence of the listener, when there is one. */
    void removeListener (MidiLearnListener* listener);

    //==============================================================================
    /** True while learning is on. */
    bool isActive() const noexcept { return active.load(); }

    /** True when a link was just made and nothing was chosen, unlinked or restarted since. */
    bool isUnlinkConnectionPossible() const noexcept;

    /** Flips learning on or off. */
    void toggleActivity();

    /** Switches learning on (waiting, counters restarted, timer started) or off (state off, timer stopped). */
    void setActive (bool shouldBeActive);

    /** A controller (0..127) was moved. Other numbers are ignored. */
    void setMidiCC (int cc);

    /** A parameter was touched. */
    void setParameter (int parameterIndex);

    /** Links the pending controller with the pending parameter. */
    void assign();

    /** Undoes the link just made; nothing when there is none. */
    void unlinkCurrentConnection();

    //==============================================================================
    /** The switch-on steps without changing the active flag. */
    void midiLearnTurnOn();

    /** The switch-off steps without changing the active flag. */
    void midiLearnTurnOff();

    /** Clears the choices, restarts the tick count and waits; the timer is not touched. */
    void midiLearnWait();

    /** Enters the named state and notifies. */
    void midiLearnParameterAssigned();
    void midiLearnControlerAssigned();
    void midiLearnConnnectionMade();
    void midiLearnConnnectionBroken();

    /** Clears the choices, enters the cancelled state and notifies. */
    void midiLearnCancel();

    /** Forgets the pending and linked controller and parameter. */
    void clearAll();

    /** Tells every listener the state again. */
    void updateState();

    /** One 100 ms step; does nothing when not active. Tests call it directly. */
    void timerCallback() override;

    //==============================================================================
    /** The current State; read by the status display on any thread. */
    std::atomic<int> state { off };

    /** Timer ticks counted while learning; 0 when waiting begins. */
    std::atomic<int> tickCount { 0 };

    /** The value of tickCount when the current state was entered. */
    std::atomic<int> stateStartTick { 0 };

    /** The controller chosen most recently, -1 none. */
    int getPendingCC() const noexcept { return pendingCC.load(); }

    /** The parameter chosen most recently, -1 none. */
    int getPendingParameter() const noexcept { return pendingParameter.load(); }

    /** The controller of the link just made, -1 none. */
    int getLinkedCC() const noexcept { return linkedCC.load(); }

    /** The parameter of the link just made, -1 none. */
    int getLinkedParameter() const noexcept { return linkedParameter.load(); }

private:
    void switchOnSteps();
    void switchOffSteps();
    void enterState (State newState);
    void returnToWaiting();
    void notify();
    void reportAssignment (int cc, int parameterIndex);

    template <typename Call>
    void callListeners (Call&& call);

    juce::CriticalSection lock;
    std::atomic<bool> active { false };
    std::atomic<int> pendingCC { -1 }, pendingParameter { -1 }, linkedCC { -1 }, linkedParameter { -1 };
    juce::Array<MidiLearnListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
