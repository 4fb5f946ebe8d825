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

    const juce::ScopedLock sl (lock);
    listeners.add (listener);
}

void MidiLearn::removeListener (MidiLearnListener* listener)
{
    const juce::ScopedLock sl (lock);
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
    const juce::ScopedLock sl (lock);
    setActive (! active.load());
}

void MidiLearn::setActive (bool shouldBeActive)
{
    const juce::ScopedLock sl (lock);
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
    const juce::ScopedLock sl (lock);
    switchOnSteps();
}

void MidiLearn::midiLearnTurnOff()
{
    const juce::ScopedLock sl (lock);
    switchOffSteps();
}

//==============================================================================
void MidiLearn::setParameter (int parameterIndex)
{
    const juce::ScopedLock sl (lock);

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

void MidiLearn::setMidiCC (int cc)
{
    if (! juce::isPositiveAndNotGreaterThan (cc, highestController))
        return;

    const juce::ScopedLock sl (lock);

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
    const juce::ScopedLock sl (lock);
    reportAssignment (pendingCC.load(), pendingParameter.load());
}

void MidiLearn::unlinkCurrentConnection()
{
    const juce::ScopedLock sl (lock);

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
    const juce::ScopedLock sl (lock);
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
    const juce::ScopedLock sl (lock);
    enterState (parameterChosen);
}

void MidiLearn::midiLearnControlerAssigned()
{
    const juce::ScopedLock sl (lock);
    enterState (controllerChosen);
}

void MidiLearn::midiLearnConnnectionMade()
{
    const juce::ScopedLock sl (lock);
    enterState (connectionMade);
}

void MidiLearn::midiLearnConnnectionBroken()
{
    const juce::ScopedLock sl (lock);
    enterState (unlinked);
}

void MidiLearn::midiLearnCancel()
{
    const juce::ScopedLock sl (lock);
    clearAll();
    enterState (cancelled);
}

void MidiLearn::clearAll()
{
    const juce::ScopedLock sl (lock);
    pendingCC = noChoice;
    pendingParameter = noChoice;
    linkedCC = noChoice;
    linkedParameter = noChoice;
}

void MidiLearn::updateState()
{
    const juce::ScopedLock sl (lock);
    notify();
}

//==============================================================================
void MidiLearn::timerCallback()
{
    const juce::ScopedLock sl (lock);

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
