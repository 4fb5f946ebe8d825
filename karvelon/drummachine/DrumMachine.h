#pragma once

#include "DrumMachineCore.h"
#include "DrumMachineSeq.h"
#include "DrumMap.h"
#include "DrumMapHandOver.h"
#include "clock/Clock.h"
#include "clock/ClockListener.h"
#include "midi/MidiManager.h"
#include "plugin/BasePlugin.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/**
    The drum machine: the plug-in on top of the framework with the seven-voice core, the sequencer, the
    two step clocks, the drum map, the output assignment, mute and solo, and the sequencer modes with
    their internal parameters (3000-3093) and events (3000-3065).

    Threads. The render thread only reads what other threads write here: the mute/solo result (one
    atomic word that carries mute, solo and the enabled voices, changed whole), the output assignments
    and mode flags (atomics), the instrument selection (atomics: the render thread relights the step lamps
    after taps and when the edited pattern follows playback) and the drum map (handed over whole, see
    DrumMapHandOver). Pattern texts stay on the message thread: a refresh on the render thread asks it to
    publish the pattern name. The generated MIDI (midiOut) belongs to the render thread alone: note-offs
    asked for elsewhere are requests that the render thread carries out in beginRenderBlock(). The message
    side of the drum map is guarded by a lock that the render thread never takes.
*/
class DrumMachine : public BasePlugin, public ClockListener
{
public:
    /** Output characteristics; only stereo is ever put in use. */
    enum AudioOutputs
    {
        stereo = 0,
        mono = 1
    };

    //==============================================================================
    // Host parameters the drum machine reads by index.
    static constexpr int accentAmountParameter = 7;
    static constexpr int firstMuteParameter = 25;
    static constexpr int firstSoloParameter = 32;
    static constexpr int firstRandomizerThresholdParameter = 39;
    static constexpr int firstOutputParameter = 47;
    static constexpr int firstTriggeredLampParameter = 54;
    static constexpr int firstRandomizedLampParameter = 62;
    static constexpr int firstSelectedLampParameter = 70;

    // Internal parameters.
    static constexpr int internalSequencerStateIndex = 3000;
    static constexpr int internalSyncStateIndex = 3001;
    static constexpr int hostModeStateIndex = 3002;
    static constexpr int noteOffStateIndex = 3003;
    static constexpr int playStateIndex = 3004;
    static constexpr int writeModeStateIndex = 3005;
    static constexpr int writeModeActivityIndex = 3006;
    static constexpr int autoFollowStateIndex = 3007;
    static constexpr int randomizerStateIndex = 3008;
    static constexpr int randomizerActiveAndFilledIndex = 3009;
    static constexpr int randomizerActiveButNotFilledIndex = 3010;
    static constexpr int lengthModeStateIndex = 3011;
    static constexpr int tapModeStateIndex = 3012;
    static constexpr int flamModeStateIndex = 3013;
    static constexpr int nativeModeReadyStateIndex = 3014;
    static constexpr int instrumentSelectionIndex = 3015;
    static constexpr int instrumentSelectionAccentFirstIndex = 3016;
    static constexpr int clipboardTracksStateIndex = 3017;
    static constexpr int clipboardPatternStateIndex = 3018;
    static constexpr int patternScale6StateIndex = 3019;
    static constexpr int patternScale3StateIndex = 3020;
    static constexpr int patternScale8StateIndex = 3021;
    static constexpr int patternScale4StateIndex = 3022;
    static constexpr int patternNumberIndex = 3023;
    static constexpr int patternNameIndex = 3024;
    static constexpr int patternNameEditionStateIndex = 3025;
    static constexpr int patternTempoStateIndex = 3026;
    static constexpr int patternTempoIndex = 3027;
    static constexpr int patternShuffleIndex = 3028;
    static constexpr int patternFlamIndex = 3029;
    static constexpr int firstStepLengthStateIndex = 3030;
    static constexpr int firstStepStateIndex = 3046;
    static constexpr int firstStepInverseIndex = 3062;
    static constexpr int firstStepBlinkingIndex = 3078;
    static constexpr int lastInternalParameterIndex = 3093;

    /** The step buttons. */
    static constexpr int numSteps = 16;

    /** The MIDI keys that select host patterns: key 12 plays pattern 0, key 107 pattern 95. */
    static constexpr int firstHostPatternKey = 12;
    static constexpr int lastHostPatternKey = 107;

    // Events.
    static constexpr int firstEvent = 3000;
    static constexpr int lastEvent = 3065;

    /** Bytes reserved for the MIDI generated in one block: every key's note-on and then three more
        note-off and note-on pairs, at 9 bytes an event. Blocks that stay within it never make the buffer
        grow on the render thread. */
    static constexpr int midiOutReservedBytes = 16384;

    /** Bytes of a generated note-on or note-off in a MIDI buffer: its 6-byte header and 3 bytes. */
    static constexpr int noteEventBytes = 9;

    // The low events that events.xml names: eight families of one event per voice or instrument, then the
    // product's tap-or-accept button.
    static constexpr int firstToggleMuteEvent = 0;
    static constexpr int firstExclusiveMuteEvent = 7;
    static constexpr int firstToggleSoloEvent = 14;
    static constexpr int firstExclusiveSoloEvent = 21;
    static constexpr int firstSelectAloneEvent = 28;
    static constexpr int firstToggleSelectionEvent = 36;
    static constexpr int firstPlainTapEvent = 44;
    static constexpr int firstAccentedTapEvent = 52;
    static constexpr int tapOrAcceptEvent = 60;

    // The drum machine's own events that other code sends or tests name.
    static constexpr int toggleInternalSequencerEvent = 3000;
    static constexpr int toggleInternalSyncEvent = 3001;
    static constexpr int toggleHostModeEvent = 3002;
    static constexpr int toggleNoteOffModeEvent = 3003;
    static constexpr int togglePatternWriteModeEvent = 3004;
    static constexpr int toggleAutoFollowModeEvent = 3005;
    static constexpr int toggleRandomizerEvent = 3006;
    static constexpr int toggleLengthModeEvent = 3007;
    static constexpr int toggleTapModeEvent = 3008;
    static constexpr int toggleFlamModeEvent = 3009;
    static constexpr int startStopEvent = 3010;
    static constexpr int startEvent = 3011;
    static constexpr int stopEvent = 3012;
    static constexpr int tapEvent = 3013;
    static constexpr int tapAccentedEvent = 3014;
    static constexpr int shiftLeftEvent = 3015;
    static constexpr int shiftRightEvent = 3016;
    static constexpr int shiftLeftAllTracksEvent = 3017;
    static constexpr int shiftRightAllTracksEvent = 3018;
    static constexpr int prevEvent = 3019;
    static constexpr int nextEvent = 3020;
    static constexpr int acceptEvent = 3021;
    static constexpr int undoEvent = 3022;
    static constexpr int copyTracksEvent = 3023;
    static constexpr int copyPatternEvent = 3024;
    static constexpr int pasteEvent = 3025;
    static constexpr int clearEvent = 3026;
    static constexpr int clearAllInstrumentsEvent = 3027;
    static constexpr int loadPatternsEvent = 3028;
    static constexpr int savePatternsEvent = 3029;
    static constexpr int firstPressStepEvent = 3030;
    static constexpr int firstPressStepWithCtrlEvent = 3046;
    static constexpr int firstSelectScaleEvent = 3062;

    /** The number of the drum machine's internal parameters and events. */
    static constexpr int numInternalParameters = lastInternalParameterIndex - internalSequencerStateIndex + 1;
    static constexpr int numEvents = lastEvent - firstEvent + 1;

    /** The name of internal parameter index (3000-3093), or of event uid (3000-3065); empty otherwise.
        The one table both initialize and the checks read. */
    static juce::String getInternalParameterName (int index);
    static juce::String getEventName (int uid);

    /** Host play detection: 0 by transport change, 1 by the lowest C note on. */
    enum HostPlayDetection
    {
        byTransportChange = 0,
        byLowestCNoteOn = 1
    };

    //==============================================================================
    /** The framework part with the two counts, then the members; registers with both clocks. */
    DrumMachine (int numPresetable, int numNotPresetable);

    /** Deletes the sequencer, then the core, and leaves both clocks. */
    ~DrumMachine() override;

    //==============================================================================
    /** Gives the core and the clocks the rate, empties the MIDI reader and reserves the room the MIDI of
        blocks of up to blockSize samples takes. Not while rendering. */
    void prepareToPlay (double sampleRate, int blockSize) override;

    void releaseResources() override;

    /** Renders one block on the render thread: follows the host's transport and tempo, reads the MIDI
        sample by sample, drives both step clocks and the sequencer, renders and mixes the voices with
        the trigger pulse, and with the internal sequencer on replaces the block's MIDI by the generated
        notes. Never allocates, never waits for another thread, never touches a text. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    int getNumInputChannelsOffered() const override { return 0; }

    int getNumOutputChannelsOffered() const override { return getNumOfOutputChannels(); }

    const juce::String getInputChannelName (int) const override { return {}; }

    /** The short name followed by channel + 1: "KV1" .. "KV16". */
    const juce::String getOutputChannelName (int channel) const override;

    bool isInputChannelStereoPair (int) const override { return false; }

    bool isOutputChannelStereoPair (int) const override { return currentAudioOutputs.load() == stereo; }

    bool acceptsMidi() const override { return true; }

    bool producesMidi() const override { return true; }

    /** In native mode nothing; in host mode the name of the pattern the key selects; otherwise the
        instrument the drum map gives the key. "---" for keys that select or play nothing. */
    juce::String getMidiKeyName (int key) override;

    /** Internal parameters and events, core and sequencer, outputs, the framework's start-up, the
        default modes and outputs, the drum map. Runs once. */
    void initialize() override;

    /** The value goes to the core, then by index to mute, solo, randomizer thresholds, outputs, accent,
        the instrument selection and the edited pattern's tempo, shuffle and flam. Values that are not
        finite are dropped. Any thread. */
    void processParameterAsFloat01 (int index, float value01) override;

    /** "Pattern Name" renames the edited pattern while it can be edited; other indices go to the
        framework. */
    void processParameterAsString (int index, const juce::String& text) override;

    /** The native clock started or stopped (message thread). */
    void clockStateChanged (Clock* clock) override;

    /** A clock fired a step (message thread). */
    void clockTickOccured (Clock* clock) override;

    //==============================================================================
    virtual int getNumOfAdditionalDrumMapFileExtensions() const { return 0; }

    virtual juce::String getAdditionalDrumMapFileExtension (int) const { return {}; }

    /** The number of stereo outputs; the product supplies it. */
    virtual int getNumOfAudioOutputs() const = 0;

    /** The product's voice core; without one the drum machine makes the plain core, which is silent. */
    virtual std::unique_ptr<DrumMachineCore> createCore() { return nullptr; }

    /** The product's sequencer; without one the drum machine makes the plain one, which plays nothing. */
    virtual std::unique_ptr<DrumMachineSeq> createSeq() { return nullptr; }

    /** The sequencer's velocities: a plain step, what an accented step adds, and the factor of the accent
        amount on an accent-lane step. */
    virtual double getBaseTriggerVelocity() const { return 0.0; }

    virtual double getAccentedStepVelocityAdd() const { return 0.0; }

    virtual double getAccentTrackVelocityFactor() const { return 0.0; }

    // The publishers of the modes (message thread).
    virtual void updateIntSeqState();

    virtual void updateIntSyncState();

    virtual void updateHostModeState();

    virtual void updateNoteOffState();

    /** Moves the edited pattern to the source that write or host mode now edits, then republishes
        every mode and the edited pattern's values. */
    virtual void updatePattWriteModeState();

    virtual void updateAutoFollowModeState();

    virtual void updateLengthModeState();

    /** The step lamps: states, inverse marks, blinking. Also on the render thread. */
    virtual void updateStepButtonsParameters();

    /** Republishes the step lamps, step lengths and the edited pattern's values. Also runs on the render
        thread at the end of a block: there the pattern name, a text, is left to the message thread. */
    virtual void updateEditedPatternControls();

    virtual void updateStepButtonsStates() {}

    virtual void updateStepButtonsInverse() {}

    /** "Step nn Blinking": all on in length mode (told even when already on), the chain's playing or next
        slot in native mode, none otherwise. Also on the render thread. */
    virtual void updateStepButtonsBlinking();

    /** The step lamps after a tap (render thread). */
    virtual void updateAfterTapping();

    /** Marks the playing step among the step buttons (message thread, from the clocks' notifications). */
    void updatePlayingStepState();

    void updateTapModeState();
    void updateFlamModeState();
    void updateNativeModeReadyState();

    /** "Step nn Length State": the steps inside the length of the pattern the buttons show. */
    void updateStepLengthStates();

    //==============================================================================
    // Start and stop from the user interface, and how host playback is detected.

    /** 1 asks the render thread to start native playback, 2 to stop it; taken up at its next block.
        Any thread. */
    void setStartStopRequest (int request) noexcept { startStopRequest = request; }

    HostPlayDetection getHostPlayDetectionType() const noexcept
    {
        return (HostPlayDetection) hostPlayDetectionType.load();
    }

    void setHostPlayDetectionType (HostPlayDetection type) noexcept { hostPlayDetectionType = type; }

    //==============================================================================
    // Outputs.

    /** Output channels offered: two per output in stereo, one in mono. */
    int getNumOfOutputChannels() const;

    /** Always puts stereo in use, whatever it is given. */
    void setCurrentAudioOutputs (AudioOutputs);

    AudioOutputs getCurrentAudioOutputs() const noexcept { return currentAudioOutputs.load(); }

    /** The 1-based output of voice v; 0 for a voice outside 0..numVoices-1. Any thread. */
    int getCurrentOutputAssign (int v) const noexcept;

    int getDefaultOutputAssign (int v) const noexcept;

    /** Voice v plays on output a, limited to 1..getNumOfAudioOutputs(); its output parameter shows
        (a - 1) / (outputs - 1). A voice outside 0..numVoices-1 is ignored. */
    void setCurrentOutputAssign (int v, int a);

    void setDefaultOutputAssign (int v, int a);

    void resetDefaultOutputsAssignations();
    void setCurrentOutputsAssignationsAsDefault();
    void setDefaultOutputsAssignationsAsCurrent();
    void resetCurrentOutputsAssignations();

    /** "BD(1) SD(1) LT(1) HT(1) " for the four voices from first (fewer at the end). */
    juce::String getDefaultOutputsAssignationsAsString (int first) const;

    //==============================================================================
    // Mute and solo: a voice sounds unless another voice is soloed, or, with no solo, it is muted.

    bool getMute (int v) const noexcept;
    bool getSolo (int v) const noexcept;
    void setMute (int v, bool on);
    void setSolo (int v, bool on);

    /** Recomputes the enabled voices from mute and solo. */
    void recalcInstrumentsStates();

    /** Whether voice v may sound (the mute/solo result); true for the accent and any index not a voice.
        Any thread; one atomic load. */
    bool isInstrumentEnabled (int v) const noexcept;

    //==============================================================================
    // Triggers, lamps and the generated MIDI. Render thread, except where noted.

    /** Plays instrument i at velocity (0..1, the accent lane up to about 1.38): nothing for a muted or
        silenced voice; else the core's trigger, the instrument's lamp, and for a voice its MIDI notes
        unless the block being rendered hands the host the incoming events instead (the internal
        sequencer off). */
    void triggerInstrument (int instrument, float velocity);

    /** The sequencer's trigger, its velocity formed from the three velocity constants. */
    void triggerInstrument (int instrument, bool accented, bool accentTrack);

    /** Plays the instrument the drum map gives key, if any. */
    void noteOn (int key, float velocity);

    /** Switches every lit instrument lamp off. */
    void turnOffTriggerredInstruments();

    /** The render thread's block start: empties the generated MIDI, stamps from sample 0, takes up a
        drum map loaded meanwhile and writes the note-offs other threads asked for. */
    void beginRenderBlock();

    /** The sample of the block at which generated events are stamped; within a block it never goes back,
        since the events are appended in time order. */
    void setMidiOutPosition (int sample) noexcept { midiOutPosition = sample; }

    /** The MIDI generated in this block (after a block with the internal sequencer off that ended its
        notes, merged with the incoming events as the host got them). */
    const juce::MidiBuffer& getMidiOut() const noexcept { return midiOut; }

    /** Voice v's note-offs for the keys that got its note-ons, then note-ons (channel 1) for every key
        the drum map gives it now. */
    void midiOutTrigger (int v, float velocity);

    /** Voice v's note-offs for the keys that got its note-ons, if any are outstanding. */
    void midiOutSuppress (int v);

    void midiOutSuppressAll();

    /** Asks the render thread to end voice v's notes (every voice's for requestMidiOutSuppressAll) at
        its next block. Any thread. */
    void requestMidiOutSuppress (int v);
    void requestMidiOutSuppressAll();

    /** The drum map as the render thread sees it (the copy taken up at the last block start). */
    int getRenderDrumMapEntry (int key) const noexcept { return renderDrumMap.getInstrument (key); }

    //==============================================================================
    // The drum map (message and host threads).

    bool isNoteAssigned (int key) const;

    /** The instrument of key; -1 when it plays nothing or is not 0..127. */
    int getAssignedInstrument (int key) const;

    juce::String getAssignedInstrumentFullName (int key) const;

    juce::String getDrumMapName() const;

    void clearDrumMap();

    std::unique_ptr<juce::XmlElement> exportDrumMapToXml() const;

    /** Any element tagged "DrumMap", whatever its application. */
    bool isXmlTagOfDrumMap (const juce::XmlElement& e) const;

    void importDrumMapFromXml (const juce::XmlElement& e);
    void importDrumMapFromXml_v10 (const juce::XmlElement& e);
    void importDrumMapFromXml_v11 (const juce::XmlElement& e);

    /** Fails, with the file's name and the reason, when nothing was written. */
    juce::Result saveDrumMap (const juce::File& file) const;

    /** A readable drum-map document replaces the map and the host is asked to refresh its key names;
        anything else changes nothing. */
    void loadDrumMap (const juce::File& file);

    /** The bundle resource; true when it parsed to an element. */
    bool loadDrumMapFromResource (const juce::String& name);

    juce::String getDrumMapFileExtension() const;
    juce::String getDrumMapFileType() const;
    juce::String getAllDrumMapFileTypes() const;

    /** The file start-up loads (default drum-map mode 1). */
    void setUserDefinedDrumMapFile (const juce::File& file);

    juce::String getUserDefinedDrumMapFileName() const;

    /** 0 the factory map, 1 the user-defined file. */
    int getDefaultDrumMapMode() const noexcept { return defaultDrumMapMode; }

    void setDefaultDrumMapMode (int mode) noexcept { defaultDrumMapMode = mode; }

    //==============================================================================
    // Modes (the flags are read by the render thread).

    bool getIntSeqState() const noexcept { return intSeqState.load(); }

    bool getIntSyncState() const noexcept { return intSyncState.load(); }

    bool getHostModeState() const noexcept { return hostModeState.load(); }

    bool getNoteOffState() const noexcept { return noteOffState.load(); }

    bool getPattWriteModeState() const noexcept { return pattWriteModeState.load(); }

    bool getAutoFollowModeState() const noexcept { return autoFollowModeState.load(); }

    bool getRandModeState() const noexcept { return randModeState.load(); }

    bool getLengthModeState() const noexcept { return lengthModeState.load(); }

    bool getTapModeState() const noexcept { return tapModeState.load(); }

    bool getFlamModeState() const noexcept { return flamModeState.load(); }

    bool isIntSeqActive() const noexcept { return getIntSeqState(); }

    bool isIntSyncActive() const noexcept { return getIntSeqState() && getIntSyncState(); }

    bool isHostModeActive() const noexcept { return getIntSeqState() && getHostModeState(); }

    bool isNoteOffStateActive() const noexcept { return getIntSeqState() && getNoteOffState(); }

    /** Editing: the internal sequencer with pattern write mode or host mode. */
    bool isPattWriteModeActive() const noexcept
    {
        return getIntSeqState() && (getPattWriteModeState() || getHostModeState());
    }

    bool isRandModeActive() const noexcept { return isPattWriteModeActive() && getRandModeState(); }

    bool isRandModeActiveAndFilled() const { return isRandModeActive() && seq != nullptr && seq->isRandomizerFilled(); }

    bool isRandModeActiveAndNotFilled() const { return isRandModeActive() && ! isRandModeActiveAndFilled(); }

    bool isAutoFollowModeActive() const noexcept
    {
        return isPattWriteModeActive() && ! getLengthModeState() && (getAutoFollowModeState() || getTapModeState());
    }

    bool isLengthModeActive() const noexcept { return isPattWriteModeActive() && getLengthModeState(); }

    bool isTapModeActive() const noexcept { return isPattWriteModeActive() && getTapModeState(); }

    bool isFlamModeActive() const noexcept { return isPattWriteModeActive() && getFlamModeState(); }

    /** Native mode: the internal sequencer plays the chain, neither writing nor in host mode. */
    bool isNativeModeInReadyState() const noexcept
    {
        return getIntSeqState() && ! getPattWriteModeState() && ! getHostModeState() && ! nativeClock.isRunning();
    }

    bool isNativeModeActive() const noexcept { return getIntSeqState() && ! getHostModeState(); }

    bool areNativePatternsCurrentlyEdited() const noexcept
    {
        return getIntSeqState() && getPattWriteModeState() && ! getHostModeState();
    }

    bool areHostPatternsCurrentlyEdited() const noexcept { return getIntSeqState() && getHostModeState(); }

    bool isPattWriteModeActiveAndNotAutoFollow() const noexcept
    {
        return isPattWriteModeActive() && ! getAutoFollowModeState();
    }

    // Whether a control may change a mode or value now. The setters do not ask; the events do.
    bool canChangeIntSyncState() const noexcept { return getIntSeqState(); }

    bool canChangeHostModeState() const noexcept { return getIntSeqState(); }

    bool canChangeNoteOffState() const noexcept { return getIntSeqState(); }

    bool canChangePattWriteModeState() const noexcept { return getIntSeqState() && ! getHostModeState(); }

    bool canChangeAutoFollowModeState() const noexcept
    {
        return isPattWriteModeActive() && ! getLengthModeState() && ! getTapModeState();
    }

    bool canChangeRandModeState() const noexcept { return isPattWriteModeActive(); }

    bool canChangeLengthModeState() const noexcept { return isPattWriteModeActive(); }

    bool canChangeTapModeState() const noexcept { return isPattWriteModeActive(); }

    bool canChangeFlamModeState() const
    {
        return isPattWriteModeActive() && ! (getRandModeState() && seq != nullptr && seq->isRandomizerFilled());
    }

    bool canChangeInstrumentSelection() const noexcept { return isPattWriteModeActive(); }

    bool isInstrumentSelectionActive() const noexcept { return isPattWriteModeActive(); }

    bool canChangePatternTempo() const noexcept { return isPattWriteModeActive() && getIntSyncState(); }

    bool canChangePatternShuffle() const noexcept { return isPattWriteModeActive(); }

    bool canChangePatternFlam() const noexcept { return isPattWriteModeActive(); }

    bool canChangePatternScale() const noexcept { return isPattWriteModeActive(); }

    /** When the flag changes: the flag, and the render thread is asked to end every voice's notes. */
    void setIntSeqState (bool on);

    void toggleIntSeqState() { setIntSeqState (! getIntSeqState()); }

    void setIntSyncState (bool on);

    void toggleIntSyncState() { setIntSyncState (! getIntSyncState()); }

    /** When the flag changes while a whole pattern is copied, the copy is cancelled. */
    void setHostModeState (bool on);

    void toggleHostModeState() { setHostModeState (! getHostModeState()); }

    void setNoteOffState (bool on);

    void toggleNoteOffState() { setNoteOffState (! getNoteOffState()); }

    void setPattWriteModeState (bool on);

    void togglePattWriteMode() { setPattWriteModeState (! getPattWriteModeState()); }

    void setAutoFollowModeState (bool on);

    void toggleAutoFollowMode() { setAutoFollowModeState (! getAutoFollowModeState()); }

    /** Switching it on switches tap mode and the randomizer off. */
    void setLengthModeState (bool on);

    void toggleLengthMode() { setLengthModeState (! getLengthModeState()); }

    /** Switching it on switches length mode and the randomizer off. */
    void setTapModeState (bool on);

    void toggleTapMode() { setTapModeState (! getTapModeState()); }

    void setFlamModeState (bool on);

    void toggleFlamMode() { setFlamModeState (! getFlamModeState()); }

    /** The defaults that initialize copies in (kept in the user settings). */
    bool defaultIntSeqState = true, defaultIntSyncState = true, defaultHostModeState = false,
         defaultNoteOffState = false;

    //==============================================================================
    // Instrument selection (message thread).

    bool getInstrumentSelectionState (int i) const;

    /** Makes i the only selected instrument and publishes 3015 and 3016. */
    void selectInstrumentExclusive (int i);

    /** Publishes instrument i's selected lamp: its selection while editing without tap mode. */
    void updateInstrumentSelectionState (int i);

    /** The instrument the randomizer shows; -1 none. */
    int getRandomizerCurrentInstrument() const noexcept { return randomizerCurrentInstrument.load(); }

    //==============================================================================
    // The randomizer mode (message thread; DrumMachineRandomizer.cpp). The sequencer holds the random
    // sequences; the drum machine switches the randomizer, forwards the user's moves and publishes
    // 3008-3010, the randomized lamps (62-69) and the randomizer's current instrument (78-85).

    static constexpr int firstRandomizerCurrentLampParameter = 78;

    /** On: length and tap mode go off and the randomizer takes the edited pattern. Off: a pending
        sequence is undone. Then everything is published. */
    void setRandModeState (bool on);

    void toggleRandMode() { setRandModeState (! getRandModeState()); }

    /** 3008-3010, 62-69 and 78-85, then the step lamps. */
    virtual void updateRandModeState();

    /** 3009 and 3010 only. */
    void updateRandModeExtraStates();

    /** 62-69 only: the randomized lamps. */
    void updateInstrumentsRandStates();

    /** 78-85 only: the lamp of the randomizer's current instrument. */
    void updateInstrumentsRandSelections();

    /** A fresh sequence in the selected tracks of the edited pattern (flam while flam mode is in
        force), or the previous one again. The randomizer first moves to the edited pattern if that
        changed, so a sequence is only ever written where the user sees it. */
    void setNextRandomSequence();
    void setPrevRandomSequence();

    void acceptRandomizer();
    void undoRandomizer();

    /** The randomized instrument whose steps the step lamps show. */
    void selectInstrumentInRandMode (int i);

    int getInstrumentSelectedInRandMode() const noexcept { return randomizerCurrentInstrument.load(); }

    /** A sequence is pending and the current instrument is one of its tracks. */
    bool isInstrumentSelectedInRandModeValid() const;

    /** While the randomizer is on, it follows the edited pattern when that is another one than it works
        on; a sequence still pending on the pattern it leaves is undone there. Every move of the edited
        pattern calls it. */
    void keepRandomizedPatternValid();

    /** Clipboard flags. */
    void cancelCopying();

    bool isClipboardHoldingTracks() const noexcept { return clipboardHoldsTracks; }

    bool isClipboardHoldingPattern() const noexcept { return clipboardHoldsPattern; }

    //==============================================================================
    // Editing the edited pattern (message thread).

    void goToNextEditedPattern();
    void goToPrevEditedPattern();

    /** Toggles a step (0-15) in every selected track: one track cycles by itself; several that agree
        cycle together, several that disagree all become normal. Steps past the length are left alone. */
    void toggleEditedPatternStep (int step);

    void clearSelectedTracks();
    void clearAllTracks();
    void shiftSelectedTracksLeft (int amount);
    void shiftSelectedTracksRight (int amount);
    void shiftEditedPatternLeft (int amount);
    void shiftEditedPatternRight (int amount);

    /** The selected tracks go to the clipboard; with none selected the clipboard is left empty. */
    void copySelectedTracks();
    void copyEditedPattern();

    /** One copied track fills every selected track; several go back onto their own tracks. */
    void pasteCopiedTracks();
    void pasteCopiedPattern();

    bool isClipboardNotEmpty() const noexcept { return clipboardHoldsTracks || clipboardHoldsPattern; }

    void updateClipboardState();

    void setEditedPatternName (const juce::String& name);
    void setEditedPatternTempo (double bpm);
    void setEditedPatternShuffle (double shuffle);
    void setEditedPatternFlam (double flam);
    void setEditedPatternScale (int stepsPerBeat);
    void setEditedPatternLength (int numStepsPlayed);

    int getNumSelectedInstruments() const;

    /** The lowest selected instrument; -1 when none. */
    int getFirstSelectedInstrument() const;

    void setInstrumentSelectionState (int i, bool selected);

    /** Inverts i's selection, unless it is the only selected instrument. */
    void toggleInstrumentSelectionState (int i);

    void updateAllInstrumentsSelectionStates();

    // Taps: queued for the render thread, which plays and writes them.
    void tapNormal (int instrument);
    void tapAccented (int instrument);
    void tapFlammed (int instrument);
    void tapNormalIntoSelectedInstruments();
    void tapAccentedIntoSelectedInstruments();
    void tapFlammedIntoSelectedInstruments();

    //==============================================================================
    /** The editor's buttons: modes, steps, clipboard, taps, mute, solo and selection. Message thread. */
    void processEvent (int uid) override;

    // Publishers of the edited pattern's values.
    void updatePatternNumber();
    void updatePatternName();
    void updatePatternNameEditionState();
    void updatePatternTempo();
    void updatePatternShuffle();
    void updatePatternFlam();
    void updatePatternScale();

    //==============================================================================
    // Settings and state (DrumMachineState.cpp): the drum machine's part of the user settings, of the
    // default resources and of the plug-in state. Readers skip what they do not know and leave a value
    // when its word or number is unknown or out of range; they run on the message thread or, for the
    // state, on a host thread while the render thread plays, and reach it only through atomics, the
    // drum-map hand-over and the pattern setters.

    std::unique_ptr<juce::XmlElement> exportUserSettingsToXml() override;
    void importUserSettingsFromXml (const juce::XmlElement& e) override;
    std::unique_ptr<juce::XmlElement> exportDefaultResourcesSettingsToXml() override;
    void importDefaultResourcesSettingsFromXml (const juce::XmlElement& e) override;
    std::unique_ptr<juce::XmlElement> exportPluginStateInformationToXml() override;
    void importPluginStateInformationFromXml (const juce::XmlElement& e) override;

    std::unique_ptr<juce::XmlElement> exportDefaultAudioOutputsSettingsToXml();
    std::unique_ptr<juce::XmlElement> exportDefaultAudioOutputsCharacteristicsToXml();
    std::unique_ptr<juce::XmlElement> exportDefaultAudioOutputsAssignationsToXml();
    std::unique_ptr<juce::XmlElement> exportDefaultIntSeqSettingsToXml();
    std::unique_ptr<juce::XmlElement> exportDefaultDrumMapSettingsToXml();
    std::unique_ptr<juce::XmlElement> exportCurrentIntSeqSettingsToXml();
    std::unique_ptr<juce::XmlElement> exportCurrentAudioOutputsSettingsToXml();
    std::unique_ptr<juce::XmlElement> exportCurrentAudioOutputsAssignationsToXml();
    std::unique_ptr<juce::XmlElement> exportTriggerOutputCharacteristicsToXml();

    void importDefaultAudioOutputsSettingsFromXml (const juce::XmlElement& e);
    void importDefaultAudioOutputsCharacteristicsFromXml (const juce::XmlElement& e);
    void importDefaultAudioOutputsAssignationsFromXml (const juce::XmlElement& e);
    void importDefaultIntSeqSettingsFromXml (const juce::XmlElement& e);
    void importDefaultDrumMapSettingsFromXml (const juce::XmlElement& e);
    void importCurrentIntSeqSettingsFromXml (const juce::XmlElement& e);
    void importCurrentAudioOutputsSettingsFromXml (const juce::XmlElement& e);
    void importCurrentAudioOutputsAssignationsFromXml (const juce::XmlElement& e);
    void importTriggerOutputCharacteristicsFromXml (const juce::XmlElement& e);

    bool isXmlTagOfCurrentIntSeqSettings (const juce::XmlElement& e) const;
    bool isXmlTagOfDefaultIntSeqSettings (const juce::XmlElement& e) const;
    bool isXmlTagOfDefaultDrumMapSettings (const juce::XmlElement& e) const;

    /** By transport change becomes by the lowest C note on, and anything else by transport change. */
    void toggleHostPlayDetectionType() noexcept;

    /** The output characteristic the settings keep (only ever written, never put in use). */
    AudioOutputs getDefaultAudioOutputs() const noexcept { return defaultAudioOutputs.load(); }

    void setDefaultAudioOutputs (AudioOutputs outputs) noexcept { defaultAudioOutputs = outputs; }

    /** The edited pattern's file and its bank's: the sequencer's, and after a load the edited pattern's
        controls are refreshed. Saving settles a pending random sequence first. Fails, with the file's
        name and the reason, when nothing was written; the file on disk then stays as it was. */
    juce::Result saveEditedPattern (const juce::File& file);
    juce::Result saveEditedPatternBank (const juce::File& file);
    void loadEditedPattern (const juce::File& file);
    void loadEditedPatternBank (const juce::File& file);

    //==============================================================================
    DrumMachineCore* getCore() const noexcept { return core.get(); }

    DrumMachineSeq* getSeq() const noexcept { return seq.get(); }

    int getNumOfVoices() const noexcept { return numVoices; }

    int getNumOfInstruments() const noexcept { return numInstruments; }

    double getAccentAmount() const noexcept { return accentAmount.load(); }

    Clock& getHostClock() noexcept { return hostClock; }

    Clock& getNativeClock() noexcept { return nativeClock; }

protected:
    /** The randomizer's events: Toggle Randomizer, Prev and Next while the randomizer mode is set,
        Accept, Undo of a pending sequence, and the instrument buttons choosing the shown track while a
        sequence is pending. True when the uid was the randomizer's to handle in the current modes;
        false leaves it to the caller. */
    bool processRandomizerEvent (int uid);

    /** Changes of a value that the drum machine refused or left alone: the parameter's listeners are told
        again, so that a control moved by the user shows the value the parameter still holds. */
    void republishParameter (int index);

    /** The instrument selection as plain flags, for the sequencer's selection taps. */
    std::array<bool, 8> getInstrumentSelectionCopy() const;

    /** One sample of each voice, written by the core. Render thread. */
    std::vector<double> voiceOutputs;

    // The live modes: written on the message thread, read by the render thread.
    std::atomic<bool> intSeqState { false }, intSyncState { false }, hostModeState { false }, noteOffState { false };
    std::atomic<int> hostPlayDetectionType { byTransportChange };
    std::atomic<bool> pattWriteModeState { false }, autoFollowModeState { false }, randModeState { false };
    std::atomic<int> randomizerCurrentInstrument { 0 };
    std::atomic<bool> lengthModeState { false }, tapModeState { false }, flamModeState { false };

private:
    //==============================================================================
    // Mute, solo and the enabled voices packed in one word: bits 0-7 mute, 8-15 solo, 16-23 enabled.
    static constexpr int maxVoices = 8;
    static constexpr int soloShift = 8;
    static constexpr int enabledShift = 16;
    static constexpr std::uint32_t voiceBits = (1u << maxVoices) - 1u;

    static std::uint32_t withEnabledVoices (std::uint32_t muteSolo) noexcept;
    void changeMuteSolo (std::uint32_t bit, bool on);

    void addInternalParameters();
    void addEvents();
    void publishOutputParameter (int v, int a);
    int limitOutput (int a) const noexcept;
    void publishDrumMap (const DrumMap& map);
    void replaceDrumMap (const std::function<void (DrumMap&)>& change);
    void selectFromParameter (int i);
    void showFirstRandomizedInstrument();

    // Modes, editing and events (DrumMachineModes.cpp, DrumMachineEditing.cpp, DrumMachineEvents.cpp).
    int getStepLengthShown();
    void publishStepLengthStates (int numStepsInside);
    void switchRandomizerOffForExclusiveMode();
    void processLowEvent (int uid);
    void processModeEvent (int uid);
    void processEditingEvent (int uid);
    void exclusiveMuteOrSolo (int firstParameter, int v, bool wasOn);
    void tapSelection (int stepValue);
    void pasteCopiedTracksWithoutRefresh();

    //==============================================================================
    // The render loop (DrumMachineRender.cpp).

    /** The modes as one block sees them, read once at its start. */
    struct ModeSnapshot
    {
        bool intSeq, intSync, hostMode, noteOff, pattWrite, autoFollow, length, rand, tap;
        int detection;
        bool nativeRunning;
    };

    ModeSnapshot takeModeSnapshot() const noexcept;
    double followHostTransport (const ModeSnapshot& modes);
    void applyStartStopRequest (const ModeSnapshot& modes);
    void startNativePlayback (const ModeSnapshot& modes, bool byNote);
    void stopEverything();
    void refreshHostClock (bool intSync);
    void refreshNativeClock (bool intSync);
    void handleMidiEvent (const juce::MidiMessageMetadata& event, const ModeSnapshot& modes);
    void tickClocks (const ModeSnapshot& modes);
    void tap (const ModeSnapshot& modes);

    /** Where this block mixes each voice and the trigger pulse: a channel pair, or -1 for none. */
    struct MixRouting
    {
        int voicePairs[8];
        int pulsePair;
        bool pulseOn;
    };

    MixRouting takeMixRouting (int numChannels) const noexcept;
    void mixChunk (const MixRouting& routing, float* const* channels, int chunkStart, int numSamples);
    void followPlayingPatternWithEditedOne (const ModeSnapshot& modes);
    void endBlockLamps();

    //==============================================================================
    // Members in the order of the drum machine's data model.
    double currentSampleRate = 0.0;
    bool hostPlaying = false;
    bool nativeStartedByNote = false;

    /** Whether the native clock was given the host's position in the last block. */
    bool nativeFollowedHost = false;
    double hostTempo = 0.0;
    double hostPpqPosition = 0.0;

    /** The message side's map; the render thread reads its own copy from renderDrumMap. */
    DrumMap drumMap;
    mutable juce::CriticalSection drumMapLock;
    DrumMapHandOver renderDrumMap;

    int defaultDrumMapMode = 0;
    juce::File userDefinedDrumMapFile;

    const int numVoices = 7;
    const int numInstruments = 8;

    std::atomic<std::uint32_t> muteSolo;

    std::atomic<AudioOutputs> defaultAudioOutputs { stereo };
    std::atomic<AudioOutputs> currentAudioOutputs { stereo };
    std::unique_ptr<std::atomic<int>[]> currentOutputAssign;
    std::unique_ptr<std::atomic<int>[]> defaultOutputAssign;
    std::unique_ptr<std::atomic<bool>[]> instrumentTriggered;

    std::unique_ptr<DrumMachineCore> core;
    std::unique_ptr<DrumMachineSeq> seq;

    MidiManager midiManager;

    std::atomic<double> accentAmount { 0.0 };

    /** Render thread: whether a voice's note-on is outstanding, and on which keys it went out. */
    std::vector<bool> instrumentNoteSent;
    std::vector<std::bitset<DrumMap::numKeys>> keysWithNoteOn;

    /** Render thread: whether the block being rendered hands the host the generated notes (the
        internal sequencer on), set at each block start. */
    bool generatedNotesReachHost = true;

    /** Voices whose notes other threads asked to end, one bit each. */
    std::atomic<std::uint32_t> noteOffRequests { 0 };

    juce::MidiBuffer midiOut;
    int midiOutPosition = 0;

    /** Read by the render thread when it refreshes the step lamps after a tap. */
    std::unique_ptr<std::atomic<bool>[]> instrumentSelection;
    bool clipboardHoldsTracks = false, clipboardHoldsPattern = false;
    std::unique_ptr<bool[]> clipboardTrackSelection;
    int numCopiedTracks = 0;

    std::atomic<int> startStopRequest { 0 };

    /** Render thread: the voices' and the pulse's samples of a stretch of the block, mixed into the
        outputs together when the stretch is full. Sized at construction. */
    static constexpr int mixChunkSamples = 256;
    std::vector<float> voiceChunk;
    std::vector<float> pulseChunk;

    Clock hostClock;
    Clock nativeClock;

    int heldHostNotes = 0;

    /** The pattern name, a text, published on the message thread when the render thread asks. */
    MessageThreadDelivery patternNameDelivery { [this] { updatePatternName(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumMachine)
};
