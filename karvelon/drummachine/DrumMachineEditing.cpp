// Editing the edited pattern: steps of the selected tracks, clear, shift, the clipboard, the pattern's
// values with their publishers, the instrument selection and taps.

#include "DrumMachine.h"

#include "threads/MessageThreadDelivery.h"

//==============================================================================
void DrumMachine::goToNextEditedPattern()
{
    seq->goToNextEditedPattern();
    // The randomizer is moved to the new edited pattern before any control is republished, so the
    // lamps never show it on the old one.
    keepRandomizedPatternValid();
    updateEditedPatternControls();
}

void DrumMachine::goToPrevEditedPattern()
{
    seq->goToPrevEditedPattern();
    keepRandomizedPatternValid();
    updateEditedPatternControls();
}

void DrumMachine::updateEditedPatternControls()
{
    // Without a sequencer nothing is published, which lets this run before one exists.
    if (seq == nullptr)
        return;

    updateStepButtonsParameters();
    updateStepLengthStates();
    updatePatternNumber();

    // The name is a text, which the render thread never touches: it asks the message thread instead.
    if (MessageThreadDelivery::isMessageThread())
        updatePatternName();
    else
        patternNameDelivery.requestDelivery();

    updatePatternFlam();
    updatePatternShuffle();
    updatePatternTempo();
    updatePatternScale();
    // The native-mode ready lamp is recomputed because changing the edited pattern can change it.
    parameters.setParameterAsBool (nativeModeReadyStateIndex, isNativeModeInReadyState(), false);
    updateStepButtonsBlinking();
}

void DrumMachine::updateAfterTapping()
{
    updateStepButtonsParameters();
}

//==============================================================================
void DrumMachine::toggleEditedPatternStep (int step)
{
    // Steps past the current length are ignored. For example, with length 12, any step from 12
    // upward does nothing.
    if (step < 0 || step >= seq->getEditedPatternLength())
        return;

    const bool flam = isFlamModeActive();
    const int first = getFirstSelectedInstrument();

    // With one track selected, it cycles on its own. With none selected, first is -1 and nothing
    // changes.
    if (getNumSelectedInstruments() <= 1)
    {
        if (first >= 0)
            seq->toggleStepInEditedPattern (first, step, flam);
    }
    else
    {
        // Tracks that agree cycle together; tracks that disagree all start again from empty.
        int common = seq->getStepFromEditedPattern (first, step);

        // The scan starts after first, because common already holds first's value. For example,
        // selected values A, A, B make common the empty value, and all three then get the value
        // toggled from empty.
        for (int i = first + 1; i < numInstruments; ++i)
            if (getInstrumentSelectionState (i) && seq->getStepFromEditedPattern (i, step) != common)
                common = seq->getEmptyStepValue();

        // Computed once, so every selected track receives the same new value.
        const int toggled = seq->getToggledStep (common, flam);

        for (int i = first; i < numInstruments; ++i)
            if (getInstrumentSelectionState (i))
                seq->setStepInEditedPattern (i, step, toggled);
    }

    updateStepButtonsParameters();
}

void DrumMachine::clearSelectedTracks()
{
    for (int i = 0; i < numInstruments; ++i)
        if (getInstrumentSelectionState (i))
            seq->clearTrackInEditedPattern (i);

    updateStepButtonsParameters();
}

void DrumMachine::clearAllTracks()
{
    for (int i = 0; i < numInstruments; ++i)
        seq->clearTrackInEditedPattern (i);

    updateStepButtonsParameters();
}

void DrumMachine::shiftSelectedTracksLeft (int amount)
{
    for (int i = 0; i < numInstruments; ++i)
        if (getInstrumentSelectionState (i))
            seq->shiftTrackLeftInEditedPattern (i, amount);

    updateStepButtonsParameters();
}

void DrumMachine::shiftSelectedTracksRight (int amount)
{
    for (int i = 0; i < numInstruments; ++i)
        if (getInstrumentSelectionState (i))
            seq->shiftTrackRightInEditedPattern (i, amount);

    updateStepButtonsParameters();
}

void DrumMachine::shiftEditedPatternLeft (int amount)
{
    for (int i = 0; i < numInstruments; ++i)
        seq->shiftTrackLeftInEditedPattern (i, amount);

    updateStepButtonsParameters();
}

void DrumMachine::shiftEditedPatternRight (int amount)
{
    for (int i = 0; i < numInstruments; ++i)
        seq->shiftTrackRightInEditedPattern (i, amount);

    updateStepButtonsParameters();
}

//==============================================================================
void DrumMachine::copySelectedTracks()
{
    // Both are reset before the loop, so copying with nothing selected leaves clipboardHoldsTracks
    // false. The clipboard's selection entry is rewritten for every instrument.
    numCopiedTracks = 0;
    clipboardHoldsTracks = false;

    for (int i = 0; i < numInstruments; ++i)
    {
        clipboardTrackSelection[(size_t) i] = getInstrumentSelectionState (i);

        if (clipboardTrackSelection[(size_t) i])
        {
            clipboardHoldsTracks = true;
            ++numCopiedTracks;
            seq->copyTrackFromEditedPattern (i);
        }
    }

    // Copying tracks discards a copied pattern; copyEditedPattern does the reverse, so the two
    // flags are not both set by these copies.
    clipboardHoldsPattern = false;
    updateClipboardState();
}

void DrumMachine::copyEditedPattern()
{
    clipboardHoldsPattern = true;
    clipboardHoldsTracks = false;
    seq->copyEditedPattern();
    updateClipboardState();
}

void DrumMachine::pasteCopiedTracksWithoutRefresh()
{
    // A single copied track goes into every selected track. For example, copied track 2 with
    // tracks 0 and 5 selected gives 2→0 and 2→5.
    if (numCopiedTracks == 1)
    {
        int source = 0;

        // A count of one means exactly one entry is true, so this scan stops on it.
        while (! clipboardTrackSelection[(size_t) source])
            ++source;

        for (int target = 0; target < numInstruments; ++target)
            if (getInstrumentSelectionState (target))
                seq->pasteCopiedTrackToEditedPattern (source, target);

        return;
    }

    // With several copied tracks, each goes back to its own position, whatever is selected now.
    for (int s = 0; s < numInstruments; ++s)
        if (clipboardTrackSelection[(size_t) s])
            seq->pasteCopiedTrackToEditedPattern (s, s);
}

void DrumMachine::pasteCopiedTracks()
{
    if (! clipboardHoldsTracks)
        return;

    pasteCopiedTracksWithoutRefresh();
    // A full refresh of the edited pattern's controls follows the paste, not only the step
    // buttons.
    updateEditedPatternControls();
}

void DrumMachine::pasteCopiedPattern()
{
    if (! clipboardHoldsPattern)
        return;

    seq->pasteCopiedPatternToEditedPattern();
    updateEditedPatternControls();
}

void DrumMachine::updateClipboardState()
{
    parameters.setParameterAsBool (clipboardTracksStateIndex, clipboardHoldsTracks, false);
    parameters.setParameterAsBool (clipboardPatternStateIndex, clipboardHoldsPattern, false);
}

//==============================================================================
void DrumMachine::setEditedPatternName (const juce::String& name)
{
    seq->setEditedPatternName (name);
    updatePatternName();
    // The host display is refreshed as well, because the name is shown there.
    updateHostDisplay();
}

void DrumMachine::setEditedPatternTempo (double bpm)
{
    seq->setEditedPatternTempo (bpm);
    updatePatternTempo();
}

void DrumMachine::setEditedPatternShuffle (double shuffle)
{
    seq->setEditedPatternShuffle (shuffle);
    updatePatternShuffle();
}

void DrumMachine::setEditedPatternFlam (double flam)
{
    seq->setEditedPatternFlam (flam);
    updatePatternFlam();
}

void DrumMachine::setEditedPatternScale (int stepsPerBeat)
{
    seq->setEditedPatternScale (stepsPerBeat);
    updatePatternScale();
}

void DrumMachine::setEditedPatternLength (int numStepsPlayed)
{
    seq->setEditedPatternLength (numStepsPlayed);
    updateStepLengthStates();
    updateStepButtonsParameters();
}

//==============================================================================
int DrumMachine::getNumSelectedInstruments() const
{
    int count = 0;

    for (int i = 0; i < numInstruments; ++i)
        count += getInstrumentSelectionState (i) ? 1 : 0;

    return count;
}

int DrumMachine::getFirstSelectedInstrument() const
{
    for (int i = 0; i < numInstruments; ++i)
        if (getInstrumentSelectionState (i))
            return i;

    // Returns -1 when nothing is selected; toggleEditedPatternStep relies on this to do nothing.
    return -1;
}

std::array<bool, DrumMachine::maxVoices> DrumMachine::getInstrumentSelectionCopy() const
{
    // Value-initialised, so entries from numInstruments up to maxVoices stay false.
    std::array<bool, maxVoices> selection {};

    for (int i = 0; i < numInstruments; ++i)
        selection[(size_t) i] = getInstrumentSelectionState (i);

    return selection;
}

void DrumMachine::setInstrumentSelectionState (int i, bool selected)
{
    // An out-of-range index, or a state that is already set, returns before anything is published.
    if (! juce::isPositiveAndBelow (i, numInstruments) || instrumentSelection[(size_t) i] == selected)
        return;

    instrumentSelection[(size_t) i] = selected;
    updateInstrumentSelectionState (i);
}

void DrumMachine::toggleInstrumentSelectionState (int i)
{
    if (! juce::isPositiveAndBelow (i, numInstruments))
        return;

    // The selection never becomes empty this way.
    if (getInstrumentSelectionState (i) && getNumSelectedInstruments() == 1)
        return;

    // Unlike setInstrumentSelectionState, a toggle also refreshes the step buttons.
    instrumentSelection[(size_t) i] = ! instrumentSelection[(size_t) i];
    updateInstrumentSelectionState (i);
    updateStepButtonsParameters();
}

void DrumMachine::updateAllInstrumentsSelectionStates()
{
    for (int i = 0; i < numInstruments; ++i)
        updateInstrumentSelectionState (i);
}

//==============================================================================
void DrumMachine::tapNormal (int instrument)
{
    seq->tapNormalStep (instrument);
}

void DrumMachine::tapAccented (int instrument)
{
    seq->tapAccentedStep (instrument);
}

void DrumMachine::tapFlammed (int instrument)
{
    seq->tapFlammedStep (instrument);
}

void DrumMachine::tapNormalIntoSelectedInstruments()
{
    // The temporary array lives until the end of the full expression, so the pointer is valid only
    // for the duration of this call.
    seq->tapNormalStep (getInstrumentSelectionCopy().data());
}

void DrumMachine::tapAccentedIntoSelectedInstruments()
{
    seq->tapAccentedStep (getInstrumentSelectionCopy().data());
}

void DrumMachine::tapFlammedIntoSelectedInstruments()
{
    seq->tapFlammedStep (getInstrumentSelectionCopy().data());
}
