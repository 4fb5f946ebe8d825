// The sequencer modes: setters, the publishers of their states and the step buttons' lamps.

#include "DrumMachine.h"

//==============================================================================
void DrumMachine::setPattWriteModeState (bool on)
{
    pattWriteModeState = on;
    // Stores the new state first, so the republish reads it.
    updatePattWriteModeState();
}

void DrumMachine::setAutoFollowModeState (bool on)
{
    autoFollowModeState = on;
    updateAutoFollowModeState();
}

void DrumMachine::setLengthModeState (bool on)
{
    // Length, tap and the randomizer use the step buttons each in their own way: one at a time.
    if (lengthModeState.exchange (on) != on && on)
    {
        // Reached only when length mode switches from off to on. Setting it on while it is already
        // on leaves tap mode and the randomizer untouched.
        switchRandomizerOffForExclusiveMode();
        tapModeState = false;
        updateTapModeState();
    }

    // Published on every call, even when the state did not change.
    updateLengthModeState();
}

void DrumMachine::setTapModeState (bool on)
{
    if (tapModeState.exchange (on) != on && on)
    {
        // This call cannot come back here: setLengthModeState acts on other modes only when
        // switching on.
        setLengthModeState (false);
        switchRandomizerOffForExclusiveMode();
    }

    updateTapModeState();
}

void DrumMachine::setFlamModeState (bool on)
{
    flamModeState = on;
    updateFlamModeState();
}

void DrumMachine::switchRandomizerOffForExclusiveMode()
{
    // Off as its own button switches it: a pending sequence is undone, not left thinning the pattern.
    if (getRandModeState())
        setRandModeState (false);
}

//==============================================================================
void DrumMachine::updateIntSeqState()
{
    // Without a sequencer nothing is published, not even the sequencer lamp.
    if (seq == nullptr)
        return;

    parameters.setParameterAsBool (internalSequencerStateIndex, getIntSeqState(), false);
    updateHostDisplay();
    // Each dependent lamp is republished, since all of them read the internal sequencer state.
    updateIntSyncState();
    updateHostModeState();
    updateNoteOffState();
    updatePattWriteModeState();
    updatePatternTempo();
    updatePatternScale();
    updatePatternNumber();
    parameters.setParameterAsBool (nativeModeReadyStateIndex, isNativeModeInReadyState(), false);
    updateStepButtonsBlinking();

    // A stopped clock sends no more ticks: the playing-step mark is put right here.
    updatePlayingStepState();
}

void DrumMachine::updateIntSyncState()
{
    parameters.setParameterAsBool (internalSyncStateIndex, isIntSyncActive(), false);

    // The tempo is only republished once a sequencer exists.
    if (seq != nullptr)
        updatePatternTempo();
}

void DrumMachine::updateHostModeState()
{
    if (seq == nullptr)
        return;

    parameters.setParameterAsBool (hostModeStateIndex, isHostModeActive(), false);
    updateHostDisplay();
    updatePattWriteModeState();
    updatePatternName();
    updatePatternNumber();
    parameters.setParameterAsBool (nativeModeReadyStateIndex, isNativeModeInReadyState(), false);
    updateStepButtonsBlinking();
    updatePatternTempo();
    updatePatternScale();
}

void DrumMachine::updateNoteOffState()
{
    parameters.setParameterAsBool (noteOffStateIndex, isNoteOffStateActive(), false);
}

void DrumMachine::updatePattWriteModeState()
{
    if (seq == nullptr)
        return;

    // The edited pattern is moved only while the internal sequencer runs. In host mode it goes to
    // the host pattern now playing. In write mode it goes to the playing native pattern when the
    // native clock runs, and to the initial one when it does not.
    if (getIntSeqState())
    {
        bool moved = false;

        if (getHostModeState())
            moved = seq->switchEditedPatternToCurrentlyPlayedHostPattern();
        else if (getPattWriteModeState())
            moved = nativeClock.isRunning() ? seq->switchEditedPatternToCurrentlyPlayedNativePattern()
                                            : seq->switchEditedNativePatternToInitial();

        // Controls are refreshed only when the sequencer reports that the edited pattern changed.
        if (moved)
            updateEditedPatternControls();
    }

    // Auto-follow depends on the write and host states just set, so it is republished next.
    updateAutoFollowModeState();

    // The randomizer goes where the edited pattern went: Next must never write into a pattern not shown.
    keepRandomizedPatternValid();
    updateRandModeState();
    updateLengthModeState();

    updateTapModeState();
    updateFlamModeState();
    updateAllInstrumentsSelectionStates();

    updateStepLengthStates();
    updateStepButtonsParameters();

    updatePatternNumber();
    updatePatternName();
    updatePatternNameEditionState();
    updatePatternTempo();

    parameters.setParameterAsBool (nativeModeReadyStateIndex, isNativeModeInReadyState(), false);
    updateStepButtonsBlinking();

    // Host mode edits too, so the write lamp lights; but only outside host mode can the button act.
    parameters.setParameterAsBool (writeModeStateIndex, isPattWriteModeActive(), false);
    parameters.setParameterAsBool (writeModeActivityIndex, getIntSeqState() && ! getHostModeState(), false);
}

void DrumMachine::updateAutoFollowModeState()
{
    parameters.setParameterAsBool (autoFollowStateIndex, isAutoFollowModeActive(), false);
    updatePatternNameEditionState();
}

void DrumMachine::updateLengthModeState()
{
    parameters.setParameterAsBool (lengthModeStateIndex, isLengthModeActive(), false);
    updateStepButtonsParameters();
    updateAutoFollowModeState();
}

void DrumMachine::updateTapModeState()
{
    parameters.setParameterAsBool (tapModeStateIndex, isTapModeActive(), false);
    updateStepButtonsParameters();
    updateAutoFollowModeState();
    updateAllInstrumentsSelectionStates();
}

void DrumMachine::updateFlamModeState()
{
    parameters.setParameterAsBool (flamModeStateIndex, isFlamModeActive(), false);
    updateStepButtonsParameters();
}

void DrumMachine::updateNativeModeReadyState()
{
    parameters.setParameterAsBool (nativeModeReadyStateIndex, isNativeModeInReadyState(), false);
    updateStepButtonsBlinking();
}

//==============================================================================
int DrumMachine::getStepLengthShown()
{
    // Returns 0 with no sequencer or with the internal sequencer off, which turns every length
    // lamp off.
    if (seq == nullptr || ! getIntSeqState())
        return 0;

    // In write mode, the edited pattern's length; otherwise, the length of the native pattern
    // actually playing.
    return isPattWriteModeActive() ? seq->getEditedPatternLength() : seq->getActualNativePatternLength();
}

void DrumMachine::publishStepLengthStates (int numStepsInside)
{
    // Lamps below the count light up. For example, a count of 12 lights lamps 0 to 11 and clears
    // the rest.
    for (int k = 0; k < numSteps; ++k)
        parameters.setParameterAsBool (firstStepLengthStateIndex + k, k < numStepsInside, false);
}

void DrumMachine::updateStepLengthStates()
{
    publishStepLengthStates (getStepLengthShown());
}

void DrumMachine::updateStepButtonsBlinking()
{
    const bool lengthMode = isLengthModeActive();
    // Next-pattern blinking applies only outside write mode, while the internal sequencer runs.
    const bool nativeMode = getIntSeqState() && ! isPattWriteModeActive() && seq != nullptr;

    for (int k = 0; k < numSteps; ++k)
    {
        const int index = firstStepBlinkingIndex + k;

        // Told even when already on, so that every lamp starts its blinking afresh in step.
        if (lengthMode)
            parameters.setParameterAsBool (index, true, true);
        else
            parameters.setParameterAsBool (index, nativeMode && seq->isStepOfNextNativePatternToPlay (k), false);
    }
}

void DrumMachine::updatePlayingStepState()
{
    if (seq == nullptr)
        return;

    // -1 lights no lamp. It stays -1 in length mode, with the internal sequencer off, or when no
    // clock condition below holds.
    int playing = -1;

    // In host mode, a step is marked only while the host clock runs and its cursor is inside the
    // edited pattern. In native mode the clock must run, and in write mode the cursor must also be
    // inside the edited pattern.
    if (getIntSeqState() && ! isLengthModeActive())
    {
        if (isHostModeActive())
        {
            if (hostClock.isRunning() && seq->isHostPatternsCursorWithinEditedPattern())
                playing = seq->getActualHostStepNumber();
        }
        else if (nativeClock.isRunning() &&
                 (! isPattWriteModeActive() || seq->isNativePatternsCursorWithinEditedPattern()))
        {
            playing = seq->getActualNativeStepNumber();
        }
    }

    // Exactly one lamp, or none, is set.
    for (int k = 0; k < numSteps; ++k)
        parameters.setParameterAsBool (firstStepInverseIndex + k, k == playing, false);
}
