// The editor's buttons: what each event does in each mode.

#include "DrumMachine.h"

namespace
{
// The two values passed to setStartStopRequest by the transport events below.
constexpr int startRequest = 1;
constexpr int stopRequest = 2;

/** The scales the four scale buttons choose, in event order. */
constexpr int scaleOfEvent[] = { 6, 3, 8, 4 };

// Tests a half-open range. For example, isIn (uid, 100, 16) is true for 100 to 115.
bool isIn (int uid, int first, int count) noexcept
{
    return uid >= first && uid < first + count;
}
} // namespace

//==============================================================================
void DrumMachine::processEvent (int uid)
{
    // The randomizer sees every event first; an event it takes reaches no other handler.
    if (processRandomizerEvent (uid))
        return;

    // Ranges are tried in order: low events up to, but not including, tapOrAcceptEvent; then mode
    // events below tapEvent; then editing events up to lastEvent inclusive. Loading, saving and
    // the ctrl-step presses are excluded and fall through to BasePlugin.
    if (uid >= firstToggleMuteEvent && uid < tapOrAcceptEvent)
        processLowEvent (uid);
    else if (uid >= toggleInternalSequencerEvent && uid < tapEvent)
        processModeEvent (uid);
    else if (uid >= tapEvent && uid <= lastEvent && uid != loadPatternsEvent && uid != savePatternsEvent &&
             ! isIn (uid, firstPressStepWithCtrlEvent, numSteps))
        processEditingEvent (uid);
    else
        BasePlugin::processEvent (uid);
}

void DrumMachine::processLowEvent (int uid)
{
    // Both modes are read once, before dispatch, so every branch uses the same values.
    const bool editing = isPattWriteModeActive();
    const bool flam = isFlamModeActive();

    if (isIn (uid, firstToggleMuteEvent, numVoices))
    {
        const int v = uid - firstToggleMuteEvent;
        // Flips the mute: 1.0 when it was off, 0.0 when it was on.
        processParameterAsFloat01 (firstMuteParameter + v, getMute (v) ? 0.0f : 1.0f);
    }
    else if (isIn (uid, firstExclusiveMuteEvent, numVoices))
    {
        const int v = uid - firstExclusiveMuteEvent;
        exclusiveMuteOrSolo (firstMuteParameter, v, getMute (v));
    }
    else if (isIn (uid, firstToggleSoloEvent, numVoices))
    {
        const int v = uid - firstToggleSoloEvent;
        processParameterAsFloat01 (firstSoloParameter + v, getSolo (v) ? 0.0f : 1.0f);
    }
    else if (isIn (uid, firstExclusiveSoloEvent, numVoices))
    {
        const int v = uid - firstExclusiveSoloEvent;
        exclusiveMuteOrSolo (firstSoloParameter, v, getSolo (v));
    }
    else if (isIn (uid, firstSelectAloneEvent, numInstruments))
    {
        // With a random sequence shown, the selection buttons choose what the randomizer shows.
        if (editing && ! isRandModeActiveAndFilled())
            selectInstrumentExclusive (uid - firstSelectAloneEvent);
    }
    else if (isIn (uid, firstToggleSelectionEvent, numInstruments))
    {
        if (editing && ! isRandModeActiveAndFilled())
            toggleInstrumentSelectionState (uid - firstToggleSelectionEvent);
    }
    else if (isIn (uid, firstPlainTapEvent, numInstruments))
    {
        const int i = uid - firstPlainTapEvent;
        // Flam mode turns plain taps into flammed ones, just as it does for accented taps below.
        flam ? tapFlammed (i) : tapNormal (i);
    }
    else if (isIn (uid, firstAccentedTapEvent, numInstruments))
    {
        const int i = uid - firstAccentedTapEvent;
        flam ? tapFlammed (i) : tapAccented (i);
    }
}

void DrumMachine::exclusiveMuteOrSolo (int firstParameter, int v, bool wasOn)
{
    // Voice v flips; every other voice takes the state v had.
    for (int other = 0; other < numVoices; ++other)
        if (other != v)
            processParameterAsFloat01 (firstParameter + other, wasOn ? 1.0f : 0.0f);

    // Voice v is written last, after all the others.
    processParameterAsFloat01 (firstParameter + v, wasOn ? 0.0f : 1.0f);
}

void DrumMachine::processModeEvent (int uid)
{
    // Read once. Sync, host mode, note-off mode and the transport events do nothing while the
    // internal sequencer is off.
    const bool seqOn = getIntSeqState();
    const bool editing = isPattWriteModeActive();

    switch (uid)
    {
        case toggleInternalSequencerEvent:
            // Only this toggle acts whether or not the sequencer is on.
            toggleIntSeqState();
            break;
        case toggleInternalSyncEvent:
            if (seqOn)
                toggleIntSyncState();
            break;
        case toggleHostModeEvent:
            if (seqOn)
                toggleHostModeState();
            break;
        case toggleNoteOffModeEvent:
            if (seqOn)
                toggleNoteOffState();
            break;
        case togglePatternWriteModeEvent:
            if (canChangePattWriteModeState())
                togglePattWriteMode();
            break;
        case toggleAutoFollowModeEvent:
            if (canChangeAutoFollowModeState())
                toggleAutoFollowMode();
            break;
        case toggleLengthModeEvent:
            if (editing)
                toggleLengthMode();
            break;
        case toggleTapModeEvent:
            if (editing)
                toggleTapMode();
            break;
        case toggleFlamModeEvent:
            if (canChangeFlamModeState())
                toggleFlamMode();
            break;
        case startStopEvent:
            // Decided by what the clock does, not by the last request: playback that the lowest C started
            // must stop at the first press.
            if (seqOn)
                setStartStopRequest (nativeClock.isRunning() ? stopRequest : startRequest);
            break;
        case startEvent:
            if (seqOn)
                setStartStopRequest (startRequest);
            break;
        case stopEvent:
            if (seqOn)
                setStartStopRequest (stopRequest);
            break;
        default:
            // The randomizer's own toggle: its part of the events takes it.
            break;
    }
}

void DrumMachine::processEditingEvent (int uid)
{
    // Every event in this group is ignored outside pattern-write mode.
    if (! isPattWriteModeActive())
        return;

    const bool randomizer = getRandModeState();

    if (isIn (uid, firstPressStepEvent, numSteps))
    {
        // Buttons are counted from 1. For example, the third button sets the length to 3 in length
        // mode, and otherwise toggles step index 2.
        const int button = uid - firstPressStepEvent + 1;

        if (getLengthModeState())
        {
            seq->setEditedPatternLength (button);
            // The lamps show the length read back from the sequencer, not the button number.
            publishStepLengthStates (seq->getEditedPatternLength());
            updateStepButtonsParameters();
        }
        else
        {
            toggleEditedPatternStep (button - 1);
        }

        return;
    }

    if (isIn (uid, firstSelectScaleEvent, 4))
    {
        // For example, the second scale button sets 3 steps per beat, taken from the table.
        seq->setEditedPatternScale (scaleOfEvent[uid - firstSelectScaleEvent]);
        updatePatternScale();
        return;
    }

    switch (uid)
    {
        case tapEvent:
        case tapAccentedEvent:
            // Taps are ignored while the randomizer is on.
            if (randomizer)
                break;

            // Flam takes precedence over the accent for both tap events.
            if (getFlamModeState())
                tapFlammedIntoSelectedInstruments();
            else if (uid == tapEvent)
                tapNormalIntoSelectedInstruments();
            else
                tapAccentedIntoSelectedInstruments();
            break;
        case shiftLeftEvent:
            if (! randomizer)
                shiftSelectedTracksLeft (1);
            break;
        case shiftRightEvent:
            if (! randomizer)
                shiftSelectedTracksRight (1);
            break;
        case shiftLeftAllTracksEvent:
            if (! randomizer)
                shiftEditedPatternLeft (1);
            break;
        case shiftRightAllTracksEvent:
            if (! randomizer)
                shiftEditedPatternRight (1);
            break;
        case prevEvent:
        case nextEvent:
            // With the randomizer on these walk its history, which its part of the events does.
            if (randomizer || isAutoFollowModeActive())
                break;

            // Reached only with the randomizer off and auto-follow inactive.
            if (uid == prevEvent)
                goToPrevEditedPattern();
            else
                goToNextEditedPattern();
            break;
        case undoEvent:
            // Undo here only cancels a pending copy.
            if (! isRandModeActiveAndFilled() && isClipboardNotEmpty())
                cancelCopying();
            break;
        case copyTracksEvent:
            if (! randomizer)
                copySelectedTracks();
            break;
        case copyPatternEvent:
            if (! randomizer)
                copyEditedPattern();
            break;
        case pasteEvent:
            if (randomizer)
                break;

            // A tracks copy is pasted in preference to a pattern copy.
            if (clipboardHoldsTracks)
                pasteCopiedTracks();
            else if (clipboardHoldsPattern)
                pasteCopiedPattern();
            break;
        case clearEvent:
            if (randomizer || getLengthModeState())
                break;

            // A pending copy is what Clear takes back first; only a second press clears steps.
            if (isClipboardNotEmpty())
                cancelCopying();
            else
                clearSelectedTracks();
            break;
        case clearAllInstrumentsEvent:
            // Unlike Clear, this still acts with the randomizer on; only length mode blocks it.
            if (getLengthModeState())
                break;

            seq->clearEditedPattern();
            updateStepButtonsParameters();
            break;
        default:
            // Accept belongs to the randomizer's part of the events.
            break;
    }
}
