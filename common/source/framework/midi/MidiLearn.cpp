#include "midi/MidiLearn.h"

#include "events/ListenerWalk.h"

namespace
{
constexpr int noChoice = -1;
constexpr int highestController = 127;
} // namespace

MidiLearn::~MidiLearn()
{
    stopTimer();
}

//==============================================================================
MidiLearn::ScopedTransition::ScopedTransition (MidiLearn& learnToLock) : learn (learnToLock)
{
    // Trying first costs nothing and, inside a listener call, where the lock is this thread's already,
    // makes no blocking call at all.
    if (! learn.lock.tryEnter())
        learn.lock.enter();

    // Choices queued before this transition come first.
    if (++learn.lockDepth == 1)
        learn.carryOutQueuedChoices();
}

MidiLearn::ScopedTransition::~ScopedTransition()
{
    const bool outermost = learn.lockDepth == 1;

    if (outermost)
        learn.carryOutQueuedChoices(); // and those queued while it ran

    --learn.lockDepth;
    learn.lock.exit();

    // A choice queued between the last look and the exit found the lock taken: its thread left it to us.
    if (outermost)
        learn.carryOutQueuedChoicesIfFree();
}

void MidiLearn::request (Choice choice)
{
    if (! choices.push (choice))
    {
        ++droppedChoices;
        return;
    }

    carryOutQueuedChoicesIfFree();
}

void MidiLearn::carryOutQueuedChoicesIfFree()
{
    // A bounded number of rounds: while other threads keep choosing faster than the listeners run, a
    // thread that looked after every batch would never get away. What is left then waits for the next
    // thread that takes the lock: the next choice, or the next tick at the latest.
    for (int round = 0; round < maxRoundsAfterRelease; ++round)
    {
        // Every thread that queued a choice and every thread that let the lock go passes through here, and
        // these steps on the one atomic follow each other in a single order. A later one sees all that an
        // earlier one's thread did before it: the thread that let the lock go after a choice was queued
        // finds the choice, and the thread that queued it after the lock was let go finds the lock free.
        handOverSteps.fetch_add (1, std::memory_order_acq_rel);

        if (! choices.hasPending())
            return;

        const juce::ScopedTryLock tryLock (lock);

        if (! tryLock.isLocked())
            return; // the holder carries the queued choices out before it lets go

        // Inside this thread's own transition (a listener chose something) the outer level carries it out.
        if (lockDepth != 0)
            return;

        const juce::ScopedValueSetter<int> depth (lockDepth, 1);

        // Nothing ready: a push has begun whose thread has not filled it yet, and that thread comes here next.
        if (! carryOutQueuedChoices())
            return;
    }
}

bool MidiLearn::carryOutQueuedChoices()
{
    // Only the choices queued so far: those that come while they are carried out wait for the next round,
    // so a stream of choices faster than the listeners cannot keep this thread here for ever.
    bool carriedOut = false;
    Choice choice;

    for (auto count = choices.getNumPending(); count > 0 && choices.pop (choice); --count)
    {
        carriedOut = true;

        if (choice.isController)
            chooseController (choice.value);
        else
            chooseParameter (choice.value);
    }

    return carriedOut;
}

//==============================================================================
template <typename Call>
void MidiLearn::callListeners (Call&& call)
{
    ListenerWalk::newestFirst ([this] { return listeners.size(); },
                               [this, &call] (int i) { call (*listeners.getUnchecked (i)); });
}

void MidiLearn::notify()
{
    callListeners ([this] (MidiLearnListener& l) { l.midiLearnStateChanged (this); });
}

void MidiLearn::enterState (State newState)
{
    // The start tick goes first, so that nobody sees the new state with the previous state's tick.
    stateStartTick = tickCount.load();
    state = newState;
    notify();
}

void MidiLearn::reportAssignment (int cc, int parameterIndex)
{
    linkedCC = cc;
    linkedParameter = parameterIndex;
    callListeners ([cc, parameterIndex] (MidiLearnListener& l) { l.midiLearnSetAssignment (cc, parameterIndex); });
    enterState (connectionMade);
}

//==============================================================================
void MidiLearn::addListener (MidiLearnListener* listener)
{
    if (listener == nullptr)
        return;

    const ScopedTransition transition (*this);
    listeners.add (listener);
}

void MidiLearn::removeListener (MidiLearnListener* listener)
{
    const ScopedTransition transition (*this);
    const int index = listeners.indexOf (listener);

    if (index >= 0)
        listeners.remove (index);
}

bool MidiLearn::isUnlinkConnectionPossible() const noexcept
{
    return linkedCC.load() != noChoice && linkedParameter.load() != noChoice;
}

//==============================================================================
void MidiLearn::toggleActivity()
{
    const ScopedTransition transition (*this);
    setActive (! active.load());
}

void MidiLearn::setActive (bool shouldBeActive)
{
    const ScopedTransition transition (*this);
    active = shouldBeActive;

    if (shouldBeActive)
        switchOnSteps();
    else
        switchOffSteps();
}

void MidiLearn::switchOnSteps()
{
    clearAll();
    tickCount = 0;
    state = waiting;
    notify();
    startTimer (tickIntervalMs);
}

void MidiLearn::switchOffSteps()
{
    stopTimer();
    state = off;
    notify();
}

void MidiLearn::midiLearnTurnOn()
{
    const ScopedTransition transition (*this);
    switchOnSteps();
}

void MidiLearn::midiLearnTurnOff()
{
    const ScopedTransition transition (*this);
    switchOffSteps();
}

//==============================================================================
void MidiLearn::setParameter (int parameterIndex)
{
    request ({ false, parameterIndex });
}

void MidiLearn::setMidiCC (int cc)
{
    if (juce::isPositiveAndNotGreaterThan (cc, highestController))
        request ({ true, cc });
}

void MidiLearn::chooseParameter (int parameterIndex)
{
    // A new choice after a link starts afresh.
    if (linkedParameter.load() != noChoice && linkedParameter.load() != parameterIndex)
        clearAll();

    if (pendingParameter.load() == parameterIndex)
        return;

    pendingParameter = parameterIndex;

    if (pendingCC.load() != noChoice && parameterIndex != noChoice)
    {
        reportAssignment (pendingCC.load(), parameterIndex);
        return;
    }

    callListeners ([parameterIndex] (MidiLearnListener& l) { l.midiLearnSetParameter (parameterIndex); });
    enterState (parameterChosen);
}

void MidiLearn::chooseController (int cc)
{
    if (linkedCC.load() != noChoice && linkedCC.load() != cc)
        clearAll();

    if (pendingCC.load() == cc)
        return;

    pendingCC = cc;

    if (pendingParameter.load() != noChoice)
    {
        reportAssignment (cc, pendingParameter.load());
        return;
    }

    callListeners ([cc] (MidiLearnListener& l) { l.midiLearnSetMidiCC (cc); });
    enterState (controllerChosen);
}

void MidiLearn::assign()
{
    const ScopedTransition transition (*this);
    reportAssignment (pendingCC.load(), pendingParameter.load());
}

void MidiLearn::unlinkCurrentConnection()
{
    const ScopedTransition transition (*this);

    if (! isUnlinkConnectionPossible())
        return;

    const int cc = linkedCC.load();
    const int parameterIndex = linkedParameter.load();
    callListeners ([cc, parameterIndex] (MidiLearnListener& l) { l.midiLearnUnsetAssignment (cc, parameterIndex); });
    clearAll();
    enterState (unlinked);
}

//==============================================================================
void MidiLearn::midiLearnWait()
{
    const ScopedTransition transition (*this);
    returnToWaiting();
}

void MidiLearn::returnToWaiting()
{
    clearAll();
    tickCount = 0;
    state = waiting;
    notify();
}

void MidiLearn::midiLearnParameterAssigned()
{
    const ScopedTransition transition (*this);
    enterState (parameterChosen);
}

void MidiLearn::midiLearnControlerAssigned()
{
    const ScopedTransition transition (*this);
    enterState (controllerChosen);
}

void MidiLearn::midiLearnConnnectionMade()
{
    const ScopedTransition transition (*this);
    enterState (connectionMade);
}

void MidiLearn::midiLearnConnnectionBroken()
{
    const ScopedTransition transition (*this);
    enterState (unlinked);
}

void MidiLearn::midiLearnCancel()
{
    const ScopedTransition transition (*this);
    clearAll();
    enterState (cancelled);
}

void MidiLearn::clearAll()
{
    const ScopedTransition transition (*this);
    pendingCC = noChoice;
    pendingParameter = noChoice;
    linkedCC = noChoice;
    linkedParameter = noChoice;
}

void MidiLearn::updateState()
{
    const ScopedTransition transition (*this);
    notify();
}

//==============================================================================
void MidiLearn::timerCallback()
{
    const ScopedTransition transition (*this);

    if (! active.load())
        return;

    const int elapsedTicks = tickCount.load() - stateStartTick.load();

    switch (state.load())
    {
        case parameterChosen:
        case controllerChosen:
            if (elapsedTicks > choiceTimeoutTicks)
            {
                clearAll();
                enterState (cancelled);
            }
            break;

        case connectionMade:
            if (elapsedTicks > connectionShownTicks)
                returnToWaiting();
            break;

        case unlinked:
            if (elapsedTicks > unlinkShownTicks)
                returnToWaiting();
            break;

        case cancelled:
            if (elapsedTicks > cancelShownTicks)
                returnToWaiting();
            break;

        default:
            break;
    }

    // Every tick while learning tells the listeners once more: it drives the blinking status texts.
    notify();
    ++tickCount;
}
