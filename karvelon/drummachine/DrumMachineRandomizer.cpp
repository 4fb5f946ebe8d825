/*
 * Drives the drum machine's randomizer mode. It switches the mode on or off, steps through random
 * sequences, accepts or undoes the pending sequence, and picks which randomized instrument is
 * shown. Every action ends in updateRandModeState, which republishes the mode flag, the filled and
 * not-filled flags, the per-instrument randomized and current lamps, and the step buttons. Before
 * stepping to another random sequence, keepRandomizedPatternValid moves the randomizer onto the
 * currently edited pattern. processRandomizerEvent maps UI event ids onto these actions and
 * returns whether it consumed the event.
 */
#include "DrumMachine.h"

void DrumMachine::setRandModeState (bool on)
{
    // Asking for the state already held skips the sequencer calls but still reaches the republish
    // below.
    if (on != getRandModeState())
    {
        randModeState = on;

        if (seq != nullptr)
        {
            if (on)
            {
                // Length, tap and the randomizer exclude each other.
                setLengthModeState (false);
                // Tap mode is cleared directly and then published, rather than passed through a
                // setter.
                tapModeState = false;
                updateTapModeState();
                seq->turnOnRandomizer();
            }
            else
            {
                seq->turnOffRandomizer();
            }
        }
    }

    // Runs even when nothing changed or seq is null, so the parameters always match
    // isRandModeActive.
    updateRandModeState();
}

void DrumMachine::updateRandModeState()
{
    parameters.setParameterAsBool (randomizerStateIndex, isRandModeActive(), false);
    updateRandModeExtraStates();
    updateInstrumentsRandStates();
    updateInstrumentsRandSelections();
    updateStepButtonsParameters();
}

void DrumMachine::updateRandModeExtraStates()
{
    parameters.setParameterAsBool (randomizerActiveAndFilledIndex, isRandModeActiveAndFilled(), false);
    parameters.setParameterAsBool (randomizerActiveButNotFilledIndex, isRandModeActiveAndNotFilled(), false);
}

void DrumMachine::updateInstrumentsRandStates()
{
    const bool filled = isRandModeActiveAndFilled();

    // An instrument's lamp is lit only while the randomizer holds a sequence and that instrument
    // is part of it; when not filled, the short-circuit skips asking seq.
    for (int i = 0; i < numInstruments; ++i)
        parameters.setParameterAsBool (firstRandomizedLampParameter + i, filled && seq->isInstrumentRandomized (i),
                                       false);
}

void DrumMachine::updateInstrumentsRandSelections()
{
    const bool filled = isRandModeActiveAndFilled();

    // At most one lamp is lit; an out-of-range current instrument lights none.
    for (int i = 0; i < numInstruments; ++i)
        parameters.setParameterAsBool (firstRandomizerCurrentLampParameter + i,
                                       filled && i == randomizerCurrentInstrument.load(), false);
}

//==============================================================================
void DrumMachine::setNextRandomSequence()
{
    if (seq == nullptr)
        return;

    // Must come before the step, so the new sequence is generated for the pattern the user is
    // editing.
    keepRandomizedPatternValid();
    const auto selection = getInstrumentSelectionCopy();
    seq->goToNextRandomSequence (selection.data(), isFlamModeActive());
    showFirstRandomizedInstrument();
}

void DrumMachine::setPrevRandomSequence()
{
    if (seq == nullptr)
        return;

    keepRandomizedPatternValid();
    const auto selection = getInstrumentSelectionCopy();
    seq->goToPrevRandomSequence (selection.data(), isFlamModeActive());
    showFirstRandomizedInstrument();
}

void DrumMachine::showFirstRandomizedInstrument()
{
    // Callers have already checked seq for null. If the shown instrument is not randomized in the
    // new sequence, the view jumps to the first selected one. For example, current 3 is not
    // randomized and the first selected is 1, so 1 is shown.
    if (seq->isRandomizerFilled() && ! seq->isInstrumentRandomized (randomizerCurrentInstrument.load()))
        randomizerCurrentInstrument = getFirstSelectedInstrument();

    updateRandModeState();
}

void DrumMachine::acceptRandomizer()
{
    if (seq != nullptr)
        seq->acceptRandomizedPattern();

    updateRandModeState();
}

void DrumMachine::undoRandomizer()
{
    if (seq != nullptr)
        seq->restoreRandomizedPattern();

    updateRandModeState();
}

void DrumMachine::selectInstrumentInRandMode (int i)
{
    // There is no range check here; an index outside the instruments simply lights no current
    // lamp.
    randomizerCurrentInstrument = i;
    updateRandModeState();
}

bool DrumMachine::isInstrumentSelectedInRandModeValid() const
{
    return seq != nullptr && seq->isRandomizerFilled() &&
           seq->isInstrumentRandomized (randomizerCurrentInstrument.load());
}

void DrumMachine::keepRandomizedPatternValid()
{
    // Returns early when the mode is off or the randomizer already targets the edited pattern.
    if (seq == nullptr || ! isRandModeActive() || seq->getRandomizedPattern() == seq->getEditedPattern())
        return;

    // The user no longer sees the pattern the pending sequence was written into: it is undone there,
    // as switching the randomizer off would, rather than kept without ever having been accepted.
    seq->restoreRandomizedPattern();
    seq->switchRandomizerToCurrentlyEditedPattern();
    updateRandModeState();
}

//==============================================================================
bool DrumMachine::processRandomizerEvent (int uid)
{
    // Toggle, next and previous need pattern write mode; accept, undo and instrument choice need
    // only a filled randomizer.
    const bool editing = isPattWriteModeActive();

    if (uid == toggleRandomizerEvent)
    {
        if (! editing)
            return false;

        toggleRandMode();
        return true;
    }

    if (uid == nextEvent || uid == prevEvent)
    {
        if (! editing || ! getRandModeState())
            return false;

        if (uid == nextEvent)
            setNextRandomSequence();
        else
            setPrevRandomSequence();

        return true;
    }

    if (uid == acceptEvent || uid == undoEvent)
    {
        if (! isRandModeActiveAndFilled())
            return false;

        if (uid == acceptEvent)
            acceptRandomizer();
        else
            undoRandomizer();

        return true;
    }

    // Covers both the select-alone ids and the toggle-selection ids. For example, with
    // select-alone starting at 100, toggle at 116 and 16 instruments, ids 100 to 131 match.
    const bool selectsInstrument = uid >= firstSelectAloneEvent && uid < firstToggleSelectionEvent + numInstruments;

    if (selectsInstrument && isRandModeActiveAndFilled())
    {
        // While a sequence is pending the instrument buttons only choose which selected track is shown.
        const int i = uid < firstToggleSelectionEvent ? uid - firstSelectAloneEvent : uid - firstToggleSelectionEvent;

        // A press on an unselected instrument is ignored but still consumed, so no other handler
        // sees it.
        if (getInstrumentSelectionState (i))
            selectInstrumentInRandMode (i);

        return true;
    }

    return false;
}
