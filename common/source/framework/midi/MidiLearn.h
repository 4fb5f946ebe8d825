#pragma once

#include "midi/MidiLearnListener.h"
#include "threads/BoundedRequestQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>

/**
    The state machine behind MIDI learn: the user touches a parameter and moves a controller, in either
    order, and the two are linked. It knows nothing of the controller map; it reports its choices to its
    listeners. A 100 ms timer cancels a half-made choice after about nine seconds and returns to waiting
    a few seconds after a link, an unlink or a cancel.

    Controller messages drive it on the render thread, host parameter changes on host threads, the timer
    and the menus on the message thread. Transitions and their listener calls run one at a time under a
    lock. The two choices that come from the render and host threads, setMidiCC and setParameter, never
    wait for it: each is queued without a lock, and the caller carries out every queued choice itself when
    the lock is free; when another thread holds it (a timer tick telling the listeners, say), that thread
    carries the choices out, in the order they came, before it lets go. No choice waits, and none is
    lost: a thread that keeps finding new choices after its own stops after a few batches
    (maxRoundsAfterRelease), and what is left is carried out by the next thread that takes the lock, the
    next choice or, while learning, the next tick. The queue holds requestQueueSize choices; only a
    thread that holds the lock that long (a listener that blocks) could overflow it, and a choice that
    finds it full is dropped and counted.

    Listeners therefore run on whichever thread carries a transition out: the message thread for ticks and
    menus, the render thread or a host thread for choices, or a thread that was holding the lock for the
    choices queued meanwhile. They must not block, allocate on the render thread or touch a component.

    The state and tick fields are atomics that a display may read at any time; the tick at which a state
    begins is written before the state, so a reader that loads state first and stateStartTick second never
    pairs a new state with an earlier state's tick.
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

    /** A controller (0..127) was moved. Other numbers are ignored. Any thread; never waits. */
    void setMidiCC (int cc);

    /** A parameter was touched. Any thread; never waits. */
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

    /** How many choices setMidiCC and setParameter can hold while another thread carries a transition out. */
    static constexpr size_t requestQueueSize = 1024;

    /** How many batches of queued choices a thread carries out after its own transition, at most. */
    static constexpr int maxRoundsAfterRelease = 4;

    /** Choices dropped because the queue was full; 0 unless a listener blocked. */
    int getNumDroppedChoices() const noexcept { return droppedChoices.load(); }

    /**
        Keeps transitions out while it lives: the controller map's writers hold it, so that a map entry is
        never written while a link is being made on another thread. Inside a listener call it takes nothing
        more (the lock is the caller's already), so the render thread never waits here; elsewhere it waits
        for a transition in progress, which only the message thread and host threads may do.
    */
    class ScopedTransition
    {
    public:
        explicit ScopedTransition (MidiLearn& learn);
        ~ScopedTransition();

    private:
        MidiLearn& learn;

        JUCE_DECLARE_NON_COPYABLE (ScopedTransition)
    };

private:
    /** A choice that came from setMidiCC or setParameter. */
    struct Choice
    {
        bool isController = false;
        int value = -1;
    };

    void request (Choice choice);
    void carryOutQueuedChoicesIfFree();
    bool carryOutQueuedChoices();
    void chooseController (int cc);
    void chooseParameter (int parameterIndex);

    void switchOnSteps();
    void switchOffSteps();
    void enterState (State newState);
    void returnToWaiting();
    void notify();
    void reportAssignment (int cc, int parameterIndex);

    template <typename Call>
    void callListeners (Call&& call);

    juce::CriticalSection lock;
    int lockDepth = 0; // how deeply the lock's holder has entered it; written under the lock
    BoundedRequestQueue<Choice, requestQueueSize> choices;
    std::atomic<int> droppedChoices { 0 };
    std::atomic<unsigned> handOverSteps { 0 }; // orders a queued choice against the lock's release
    std::atomic<bool> active { false };
    std::atomic<int> pendingCC { -1 }, pendingParameter { -1 }, linkedCC { -1 }, linkedParameter { -1 };
    juce::Array<MidiLearnListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
