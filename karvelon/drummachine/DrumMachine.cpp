/*
 * Implements the drum machine plug-in's host-facing layer. It gives the internal parameters and
 * events their names and types, and creates the core and the sequencer, falling back to the
 * built-in ones when a subclass supplies none. It turns incoming parameter values into voice,
 * mute, solo, output, selection and pattern changes. Values are limited before they index
 * anything, and pattern values are taken only in write mode; otherwise the parameter is
 * republished. The update methods write the displayed state back into the parameters from the
 * sequencer and the mode flags, and the clock callbacks keep the ready state and the playing step
 * current.
 */
#include "DrumMachine.h"

#include "InstrumentNames.h"
#include "midi/MidiIntake.h"
#include "parameters/BoolParameter.h"
#include "parameters/FloatParameter.h"
#include "parameters/IntParameter.h"
#include "parameters/StringParameter.h"

#include <cmath>

namespace
{
/** The named internal parameters 3000-3029, in index order. */
const char* const namedParameters[] = { "Internal Sequencer State",
                                        "Internal Sync State",
                                        "Host Mode State",
                                        "Note Off State",
                                        "Play State",
                                        "Write Mode State",
                                        "Write Mode Activity",
                                        "Auto Follow State",
                                        "Randomizer State",
                                        "Randomizer Active And Filled",
                                        "Randomizer Active But Not Filled",
                                        "Length Mode State",
                                        "Tap Mode State",
                                        "Flam Mode State",
                                        "Native Mode Ready State",
                                        "Instrument Selection",
                                        "Instrument Selection With Accent First",
                                        "Clipboard Tracks State",
                                        "Clipboard Pattern State",
                                        "Pattern Scale 6 SPB State",
                                        "Pattern Scale 3 SPB State",
                                        "Pattern Scale 8 SPB State",
                                        "Pattern Scale 4 SPB State",
                                        "Pattern Number",
                                        "Pattern Name",
                                        "Pattern Name Edition State",
                                        "Pattern Tempo State",
                                        "Pattern Tempo",
                                        "Pattern Shuffle",
                                        "Pattern Flam" };

/** The four runs of step parameters that follow: "Step 01 <kind>" .. "Step 16 <kind>". */
const char* const stepParameterKinds[] = { "Length State", "State", "Inverse", "Blinking" };

/** The named events 3000-3029, in uid order. */
const char* const namedEvents[] = { "Toggle Internal Sequencer",
                                    "Toggle Internal Sync",
                                    "Toggle Host Mode",
                                    "Toggle Note Off Mode",
                                    "Toggle Pattern Write Mode",
                                    "Toggle Auto Follow Mode",
                                    "Toggle Randomizer",
                                    "Toggle Length Mode",
                                    "Toggle Tap Mode",
                                    "Toggle Flam Mode",
                                    "Start/Stop",
                                    "Start",
                                    "Stop",
                                    "Tap",
                                    "Tap Accented",
                                    "Shift Left",
                                    "Shift Right",
                                    "Shift Left All Tracks",
                                    "Shift Right All Tracks",
                                    "Prev",
                                    "Next",
                                    "Accept",
                                    "Undo",
                                    "Copy Tracks",
                                    "Copy Pattern",
                                    "Paste",
                                    "Clear",
                                    "Clear All Instruments",
                                    "Load Patterns",
                                    "Save Patterns" };

/** The two runs of step events, then the four scale events. */
const char* const stepEventSuffixes[] = { "", " With Ctrl" };
const char* const scaleEvents[] = { "Select Scale 6 SPB", "Select Scale 3 SPB", "Select Scale 8 SPB",
                                    "Select Scale 4 SPB" };

constexpr int numNamedParameters = (int) (sizeof (namedParameters) / sizeof (namedParameters[0]));
// In getEventName the step events start right after the last named event, so adding a name here
// shifts every step and scale event name by one uid.
constexpr int numNamedEvents = (int) (sizeof (namedEvents) / sizeof (namedEvents[0]));

juce::String stepNumber (int step)
{
    // Two digits with a leading zero: step 4 gives "04".
    return juce::String (step).paddedLeft ('0', 2);
}

// The pattern values' ranges as the editor's controls map them.
constexpr double minTempo = 30.0, tempoSpan = 270.0, maxTempo = 300.0, defaultTempo = 120.0;
constexpr double maxShuffle = 0.8;
// minFlam + flamSpan equals maxFlam, just as minTempo + tempoSpan equals maxTempo, so a value of 0
// maps to the minimum and 1 to the maximum.
constexpr double minFlam = 0.121, flamSpan = 0.262, maxFlam = 0.383;
constexpr int maxPatternNumber = 127;

/** floor (count x v + 0.5), the product formed in single precision as the controls' laws are. */
int nearestStep (int count, float value01)
{
    // With count 7 and value 0.5 the product is 3.5 and the result is 4; halves round up.
    return (int) std::floor ((double) ((float) count * value01) + 0.5);
}

const char* const noKeyName = "---";
} // namespace

//==============================================================================
juce::String DrumMachine::getInternalParameterName (int index)
{
    // isPositiveAndBelow also rejects negative offsets, so indices below the first internal one
    // fall through to the step test.
    const int offset = index - internalSequencerStateIndex;

    if (juce::isPositiveAndBelow (offset, numNamedParameters))
        return namedParameters[offset];

    const int stepOffset = index - firstStepLengthStateIndex;

    // Any index in neither range gets an empty name.
    if (! juce::isPositiveAndBelow (stepOffset, numSteps * 4))
        return {};

    // The remainder picks the step and the quotient picks the kind: with 16 steps, offset 35 gives
    // step 35 % 16 + 1 = 4 and kind 35 / 16 = 2, so "Step 04 Inverse".
    return "Step " + stepNumber (stepOffset % numSteps + 1) + " " + stepParameterKinds[stepOffset / numSteps];
}

juce::String DrumMachine::getEventName (int uid)
{
    const int offset = uid - firstEvent;

    if (juce::isPositiveAndBelow (offset, numNamedEvents))
        return namedEvents[offset];

    // Event uids run as the named events, then numSteps plain and numSteps "With Ctrl" step
    // presses, then the four scale events; with 16 steps, offset 47 gives stepOffset 17, which is
    // "Press Step 02 With Ctrl".
    const int stepOffset = offset - numNamedEvents;

    if (juce::isPositiveAndBelow (stepOffset, numSteps * 2))
        return "Press Step " + stepNumber (stepOffset % numSteps + 1) + stepEventSuffixes[stepOffset / numSteps];

    const int scaleOffset = stepOffset - numSteps * 2;

    if (juce::isPositiveAndBelow (scaleOffset, 4))
        return scaleEvents[scaleOffset];

    // Uids outside every run get an empty name.
    return {};
}

//==============================================================================
DrumMachine::DrumMachine (int numPresetable, int numNotPresetable)
    : BasePlugin (numPresetable, numNotPresetable), muteSolo (withEnabledVoices (0))
{
    // The build stops wherever these atomic types would need a lock.
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<double>::is_always_lock_free);
    jassert (numInstruments <= maxVoices);

    // Per-voice arrays are sized by numVoices and per-instrument arrays by numInstruments; every
    // slot is given a value below before any use.
    currentOutputAssign.reset (new std::atomic<int>[(size_t) numVoices]);
    defaultOutputAssign.reset (new std::atomic<int>[(size_t) numVoices]);
    instrumentTriggered.reset (new std::atomic<bool>[(size_t) numInstruments]);
    instrumentSelection.reset (new std::atomic<bool>[(size_t) numInstruments]);
    clipboardTrackSelection.reset (new bool[(size_t) numInstruments]);
    voiceOutputs.assign ((size_t) numVoices, 0.0);
    voiceChunk.assign ((size_t) (numVoices * mixChunkSamples), 0.0f);
    pulseChunk.assign ((size_t) mixChunkSamples, 0.0f);
    instrumentNoteSent.assign ((size_t) numVoices, false);
    keysWithNoteOn.assign ((size_t) numVoices, {});

    for (int v = 0; v < numVoices; ++v)
    {
        // Outputs are numbered from 1, as in processParameterAsFloat01, so every voice starts on
        // the first output.
        currentOutputAssign[(size_t) v] = 1;
        defaultOutputAssign[(size_t) v] = 1;
    }

    for (int i = 0; i < numInstruments; ++i)
    {
        instrumentTriggered[(size_t) i] = false;
        instrumentSelection[(size_t) i] = false;
        clipboardTrackSelection[(size_t) i] = false;
    }

    // Reserved up front; prepareToPlay keeps at least this size and grows the buffer for larger
    // blocks.
    midiOut.ensureSize ((size_t) midiOutReservedBytes);

    // Both clocks report to this object; clockStateChanged ignores every clock but the native one.
    hostClock.addClockListener (this);
    nativeClock.addClockListener (this);
}

DrumMachine::~DrumMachine()
{
    // No name delivery may reach a sequencer that is gone.
    patternNameDelivery.stopDeliveries();
    seq.reset();
    core.reset();
    hostClock.removeClockListener (this);
    nativeClock.removeClockListener (this);
}

//==============================================================================
void DrumMachine::addInternalParameters()
{
    // A parameter of the same index or name in parameters.xml would win; the check of the shipped
    // resources makes sure there is none.
    auto add = [this] (Parameter* p) { parameters.addParameter (p, true); };
    auto name = [] (int index) { return getInternalParameterName (index); };

    // Each index from the first internal one through lastInternalParameterIndex gets exactly one
    // parameter, whose type and range the index decides.
    for (int index = internalSequencerStateIndex; index <= lastInternalParameterIndex; ++index)
    {
        switch (index)
        {
            case instrumentSelectionIndex:
            case instrumentSelectionAccentFirstIndex:
                // Both selection parameters range from 0 to numVoices, the same range nearestStep
                // (numVoices, v) yields for v from 0 to 1.
                add (new IntParameter (index, name (index), {}, 0, numVoices, 0));
                break;
            case patternNumberIndex:
                add (new IntParameter (index, name (index), {}, 0, maxPatternNumber, 0));
                break;
            case patternNameIndex:
                add (new StringParameter (index, name (index), {}, {}));
                break;
            case patternTempoIndex:
                add (new FloatParameter (index, name (index), {}, (float) minTempo, (float) maxTempo,
                                         (float) defaultTempo));
                break;
            case patternShuffleIndex:
                add (new FloatParameter (index, name (index), {}, 0.0f, (float) maxShuffle, 0.0f));
                break;
            case patternFlamIndex:
                // 0.0 is given and raised to the minimum by the parameter itself.
                add (new FloatParameter (index, name (index), {}, (float) minFlam, (float) maxFlam, 0.0f));
                break;
            default:
                // Only the run of step State parameters is a float from 0 to 1; every other index
                // not named above, including the other step runs and the named states, is a
                // boolean that starts off.
                if (index >= firstStepStateIndex && index < firstStepInverseIndex)
                    add (new FloatParameter (index, name (index), {}, 0.0f, 1.0f, 0.0f));
                else
                    add (new BoolParameter (index, name (index), {}, false));
                break;
        }
    }
}

void DrumMachine::addEvents()
{
    // Every uid from firstEvent through lastEvent is registered under the name getEventName builds
    // for it.
    for (int uid = firstEvent; uid <= lastEvent; ++uid)
        events.addEvent (getEventName (uid), uid);
}

void DrumMachine::initialize()
{
    // Parameters and events are registered before anything below writes to them.
    addInternalParameters();
    addEvents();

    core = createCore();

    // createCore and createSeq may return nullptr, and then the built-in core and sequencer are
    // used.
    if (core == nullptr)
        core = std::make_unique<DrumMachineCore> (this);

    seq = createSeq();

    if (seq == nullptr)
        seq = std::make_unique<DrumMachineSeq> (*this, numInstruments);

    for (int v = 0; v < numVoices; ++v)
    {
        currentOutputAssign[(size_t) v] = 1;
        // An output value of 0.0 maps to output 1 through the output mapping in
        // processParameterAsFloat01.
        updateParameterAsFloat01 (firstOutputParameter + v, 0.0f);
    }

    resetDefaultOutputsAssignations();

    // Selecting instrument 0 alone also writes the two selection parameters and refreshes the step
    // buttons.
    selectInstrumentExclusive (0);
    updatePatternNumber();

    BasePlugin::initialize();

    setIntSeqState (defaultIntSeqState);
    setIntSyncState (defaultIntSyncState);
    setHostModeState (defaultHostModeState);
    setNoteOffState (defaultNoteOffState);

    setCurrentAudioOutputs (stereo);
    setDefaultOutputsAssignationsAsCurrent();

    // Mode 0 loads the map from the resources, mode 1 from the user's file, and any other mode
    // loads no map.
    if (defaultDrumMapMode == 0)
        loadDrumMapFromResource ("default" + getDrumMapFileExtension());
    else if (defaultDrumMapMode == 1)
        loadDrumMap (userDefinedDrumMapFile);

    // The sequencer is initialized after the drum map is loaded, and the pattern controls are
    // filled after that.
    seq->initialize();
    updateEditedPatternControls();
}

//==============================================================================
void DrumMachine::processParameterAsFloat01 (int index, float value01)
{
    // A value that is not finite would reach the voices and index the outputs; the framework refuses
    // it anyway.
    if (! std::isfinite (value01))
        return;

    // The core, when present, receives every finite value first, before any of the range handling
    // below.
    if (core != nullptr)
        core->setParameter (index, value01);

    if (index >= firstMuteParameter && index < firstMuteParameter + numVoices)
    {
        // Only values above 0.5 count as on, so 0.5 itself is off; the same holds for solo.
        setMute (index - firstMuteParameter, value01 > 0.5f);
    }
    else if (index >= firstSoloParameter && index < firstSoloParameter + numVoices)
    {
        setSolo (index - firstSoloParameter, value01 > 0.5f);
    }
    else if (index >= firstRandomizerThresholdParameter && index < firstRandomizerThresholdParameter + numInstruments)
    {
        if (seq != nullptr)
            seq->setRandomizerThreshold (index - firstRandomizerThresholdParameter, value01);

        // The step button parameters are refreshed after every threshold change.
        updateStepButtonsParameters();
    }
    else if (index >= firstOutputParameter && index < firstOutputParameter + numVoices)
    {
        // Outputs come from hosts and stored states as any float: limited before they index anything.
        const int numOutputs = getNumOfAudioOutputs();
        // With 8 outputs and a value of 0.5, nearestStep (7, 0.5) is 4, so the output is 5, and
        // value01 becomes 4 / 7 = 0.571; the value the base class receives is thus snapped to that
        // output.
        const int output = limitOutput (nearestStep (numOutputs - 1, juce::jlimit (0.0f, 1.0f, value01)) + 1);
        currentOutputAssign[(size_t) (index - firstOutputParameter)] = output;
        // With a single output the value is pinned at 0, which also avoids dividing by zero.
        value01 = numOutputs > 1 ? (float) (output - 1) / (float) (numOutputs - 1) : 0.0f;
    }
    else if (index == accentAmountParameter)
    {
        // The accent amount is stored as given, and the value still goes on to the base class.
        accentAmount = (double) value01;
    }
    else if (index == instrumentSelectionIndex)
    {
        // A crafted state can hold any value: limited before it indexes the selection.
        selectFromParameter (nearestStep (numVoices, juce::jlimit (0.0f, 1.0f, value01)));
        // Returns without calling the base class, because selectFromParameter decides what the
        // selection parameters hold.
        return;
    }
    else if (index == instrumentSelectionAccentFirstIndex)
    {
        const int accentFirst = nearestStep (numVoices, juce::jlimit (0.0f, 1.0f, value01));
        // This parameter shows selection numVoices as 0 and each other selection i as i + 1, and
        // the line reverses that: with 4 voices, for instance, value 0 gives 4 and a step of 2
        // gives 1.
        selectFromParameter (accentFirst == 0 ? numVoices : accentFirst - 1);
        return;
    }
    else if (index == patternTempoIndex)
    {
        // A tempo is taken only in write mode with internal sync on; otherwise the parameter is
        // republished and nothing changes.
        if (isPattWriteModeActive() && getIntSyncState())
        {
            // Value 0.5 gives 30 + 270 × 0.5 = 165.
            seq->setEditedPatternTempo (minTempo + tempoSpan * (double) value01);
            updatePatternTempo();
        }
        else
        {
            republishParameter (index);
        }

        return;
    }
    else if (index == patternShuffleIndex || index == patternFlamIndex)
    {
        if (! isPattWriteModeActive())
        {
            republishParameter (index);
            return;
        }

        if (index == patternShuffleIndex)
        {
            seq->setEditedPatternShuffle (maxShuffle * (double) value01);
            // The parameter is set from what the sequencer holds after the change, not from the
            // incoming value.
            parameters.setParameterAsFloat (index, (float) seq->getEditedPatternShuffle());
        }
        else
        {
            // Value 0.5 gives 0.121 + 0.262 × 0.5 = 0.252.
            seq->setEditedPatternFlam (minFlam + flamSpan * (double) value01);
            updatePatternFlam();
        }

        return;
    }

    // Reached by every index not handled above, and also by mute, solo, threshold, output and
    // accent after their handling.
    BasePlugin::processParameterAsFloat01 (index, value01);
}

void DrumMachine::selectFromParameter (int i)
{
    // Outside a filled randomizer, the knob selects one instrument alone.
    if (! isRandModeActiveAndFilled())
    {
        selectInstrumentExclusive (i);
        return;
    }

    // In a filled randomizer only an instrument that is already selected can be chosen; any other
    // choice leaves the selection alone and republishes both selection parameters.
    if (getInstrumentSelectionState (i))
    {
        // The knob chose which selected instrument the randomizer shows: the parameters hold that choice.
        randomizerCurrentInstrument = i;
        parameters.setParameterAsInt (instrumentSelectionIndex, i);
        parameters.setParameterAsInt (instrumentSelectionAccentFirstIndex, i < numVoices ? i + 1 : 0);
        updateRandModeState();
    }
    else
    {
        republishParameter (instrumentSelectionIndex);
        republishParameter (instrumentSelectionAccentFirstIndex);
    }
}

void DrumMachine::processParameterAsString (int index, const juce::String& text)
{
    if (index != patternNameIndex)
    {
        BasePlugin::processParameterAsString (index, text);
        return;
    }

    // The name is taken only in write mode; otherwise the parameter is republished.
    if (! isPattWriteModeActive())
    {
        republishParameter (index);
        return;
    }

    seq->setEditedPatternName (text);
    updatePatternName();
    updateHostDisplay();
}

void DrumMachine::republishParameter (int index)
{
    // Listeners reread the value on the message thread; asking for it is safe from any thread.
    if (auto* p = parameters.findParameter (index))
        p->requestChangeMessage();
}

//==============================================================================
void DrumMachine::prepareToPlay (double sampleRate, int blockSize)
{
    if (core != nullptr)
    {
        core->prepareToPlay();
        core->setSampleRate ((float) sampleRate);
    }

    currentSampleRate = sampleRate;
    hostClock.setSampleRate (sampleRate);
    nativeClock.setSampleRate (sampleRate);
    // The most the MIDI reader carries from one block to the next: the largest block the host adapter's
    // intake hands over, every cell a message of its own.
    midiManager.prepare (MidiIntake::largestBlockBytes (MidiIntake::hostCells));
    midiManager.flushAll();

    // A host pattern restarted by a note on every sample steps every voice on each one, and each voice
    // writes a note-off and a note-on for each of its keys: 126 bytes a sample with the factory map's one
    // key a voice, 64.5 kB for 512 samples. A user map that gives the voices many keys can write more in such
    // a block; the buffer then grows on the render thread once and keeps that size.
    midiOut.ensureSize (juce::jmax ((size_t) midiOutReservedBytes,
                                    (size_t) juce::jmax (0, blockSize) * (size_t) numVoices * 2 * noteEventBytes));
}

void DrumMachine::releaseResources()
{
    if (core != nullptr)
        core->releaseResources();
}

void DrumMachine::clockStateChanged (Clock* clock)
{
    // Only state changes of the native clock matter here.
    if (clock != &nativeClock)
        return;

    const bool nativeModeReady = getIntSeqState() && ! getPattWriteModeState() && ! getHostModeState();
    // The native mode is shown as ready only while the internal sequencer is on, write mode and
    // host mode are off, and the native clock is stopped, so starting the clock clears it.
    parameters.setParameterAsBool (nativeModeReadyStateIndex, nativeModeReady && ! nativeClock.isRunning(), false);
    updateStepButtonsBlinking();
}

void DrumMachine::clockTickOccured (Clock*)
{
    // Each tick of either clock refreshes the playing step.
    updatePlayingStepState();
}

//==============================================================================
void DrumMachine::setIntSeqState (bool on)
{
    // exchange returns the former state, so MIDI output is suppressed only on a real change, while
    // the display update always runs.
    if (intSeqState.exchange (on) != on)
        requestMidiOutSuppressAll();

    updateIntSeqState();
}

void DrumMachine::setIntSyncState (bool on)
{
    intSyncState = on;
    updateIntSyncState();
}

void DrumMachine::setHostModeState (bool on)
{
    if (hostModeState.exchange (on) != on)
    {
        // The patterns of the mode left behind play no more steps: their notes end at the next block.
        requestMidiOutSuppressAll();

        // A clipboard that holds only tracks is kept across the mode change.
        if (clipboardHoldsPattern)
            cancelCopying();
    }

    updateHostModeState();
}

void DrumMachine::setNoteOffState (bool on)
{
    noteOffState = on;
    updateNoteOffState();
}

void DrumMachine::updateStepButtonsParameters()
{
    updateStepButtonsStates();
    updateStepButtonsInverse();
    updateStepButtonsBlinking();
}

//==============================================================================
bool DrumMachine::getInstrumentSelectionState (int i) const
{
    // Range-checked, so any index outside the instruments, including a negative one, reads as
    // unselected.
    return juce::isPositiveAndBelow (i, numInstruments) && instrumentSelection[(size_t) i];
}

void DrumMachine::selectInstrumentExclusive (int i)
{
    for (int j = 0; j < numInstruments; ++j)
    {
        // Only instruments whose state changes have their lamp parameter rewritten; an i outside
        // the instruments deselects them all.
        if (instrumentSelection[(size_t) j] != (j == i))
        {
            instrumentSelection[(size_t) j] = (j == i);
            updateInstrumentSelectionState (j);
        }
    }

    parameters.setParameterAsInt (instrumentSelectionIndex, i);
    // The accent-first parameter shows i as i + 1 below numVoices, and as 0 for numVoices or more.
    parameters.setParameterAsInt (instrumentSelectionAccentFirstIndex, i < numVoices ? i + 1 : 0);
    updateStepButtonsParameters();
}

void DrumMachine::updateInstrumentSelectionState (int i)
{
    // A lamp lights only for a selected instrument in write mode with tap mode off; an
    // out-of-range i is ignored.
    if (juce::isPositiveAndBelow (i, numInstruments))
        parameters.setParameterAsBool (
            firstSelectedLampParameter + i,
            isPattWriteModeActive() && ! getTapModeState() && instrumentSelection[(size_t) i], false);
}

void DrumMachine::cancelCopying()
{
    clipboardHoldsTracks = false;
    clipboardHoldsPattern = false;
    parameters.setParameterAsBool (clipboardTracksStateIndex, false, false);
    parameters.setParameterAsBool (clipboardPatternStateIndex, false, false);
}

//==============================================================================
void DrumMachine::updatePatternNumber()
{
    int number = 0;

    // Shows 0 while the internal sequencer is off. In host mode the number is offset by the first
    // host pattern key; otherwise it counts from 1, so pattern 0 shows as 1.
    if (getIntSeqState())
    {
        if (getHostModeState())
            number = seq->getEditedPatternNumber() + firstHostPatternKey;
        else if (getPattWriteModeState())
            number = seq->getEditedPatternNumber() + 1;
        else
            number = seq->getActualNativePatternNumber() + 1;
    }

    parameters.setParameterAsInt (patternNumberIndex, number);
}

void DrumMachine::updatePatternName()
{
    juce::String name;

    // Empty while the internal sequencer is off; in write mode the edited pattern is shown,
    // otherwise the playing native one.
    if (getIntSeqState())
        name = isPattWriteModeActive() ? seq->getEditedPatternName() : seq->getActualNativePatternName();

    parameters.setParameterAsString (patternNameIndex, name);
}

void DrumMachine::updatePatternNameEditionState()
{
    parameters.setParameterAsBool (patternNameEditionStateIndex, isPattWriteModeActive(), false);
}

void DrumMachine::updatePatternTempo()
{
    // With the internal sequencer off no pattern tempo applies; the display's range starts at 30, so it
    // is given its resting value rather than a 0 it would show as 30. The tempo state says it is idle.
    double tempo = defaultTempo;

    if (getIntSeqState())
        tempo = isPattWriteModeActive() ? seq->getEditedPatternTempo() : seq->getActualNativePatternTempo();

    parameters.setParameterAsFloat (patternTempoIndex, (float) tempo);
    // The tempo state is on exactly where processParameterAsFloat01 accepts a tempo: in write mode
    // with internal sync on.
    parameters.setParameterAsBool (patternTempoStateIndex, isPattWriteModeActive() && getIntSyncState(), false);
}

void DrumMachine::updatePatternShuffle()
{
    parameters.setParameterAsFloat (patternShuffleIndex, (float) seq->getEditedPatternShuffle());
}

void DrumMachine::updatePatternFlam()
{
    // A sequencer whose patterns have no flam reports 0.5, outside what the flam control can show; such
    // patterns play without grace notes, so the control shows its least flam rather than its greatest.
    const double flam = seq->getEditedPatternFlam();
    const bool showable = flam >= minFlam && flam <= maxFlam;
    parameters.setParameterAsFloat (patternFlamIndex, (float) (showable ? flam : minFlam));
}

void DrumMachine::updatePatternScale()
{
    int scale = 0;

    // A scale of 0, while the internal sequencer is off, lights none of the four states.
    if (getIntSeqState())
        scale = isPattWriteModeActive() ? seq->getEditedPatternScale() : seq->getActualNativePatternScale();

    constexpr int scales[] = { 6, 3, 8, 4 };
    constexpr int indices[] = { patternScale6StateIndex, patternScale3StateIndex, patternScale8StateIndex,
                                patternScale4StateIndex };

    // Exactly one state is on when the scale is 6, 3, 8 or 4, and none for any other value.
    for (int k = 0; k < 4; ++k)
        updateParameterAsBool (indices[k], scale == scales[k]);
}

//==============================================================================
juce::String DrumMachine::getMidiKeyName (int key)
{
    if (getIntSeqState())
    {
        // With the internal sequencer on and host mode off, no key has a name.
        if (! getHostModeState())
            return {};

        // In host mode, keys firstHostPatternKey through lastHostPatternKey name the host
        // patterns, with firstHostPatternKey naming pattern 0; every other key gets the no-key
        // text.
        if (key >= firstHostPatternKey && key <= lastHostPatternKey)
            return seq->getPatternName (key - firstHostPatternKey, DrumMachineSeq::host);

        return noKeyName;
    }

    // With the internal sequencer off, a key names the instrument the drum map assigns to it, or
    // shows the no-key text when none is assigned.
    const int instrument = getAssignedInstrument (key);
    return instrument == DrumMap::unassigned ? juce::String (noKeyName)
                                             : InstrumentNames::getInstrumentFullName (instrument);
}
