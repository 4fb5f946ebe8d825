#pragma once

#include "DrumMachineCore.h"
#include "DrumMachineSeq.h"
#include "DrumMap.h"
#include "DrumMapHandOver.h"
#include "clock/Clock.h"
#include "clock/ClockListener.h"
#include "midi/MidiManager.h"
#include "plugin/BasePlugin.h"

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
    and mode flags (atomics) and the drum map (handed over whole, see DrumMapHandOver). The generated MIDI
    (midiOut) belongs to the render thread alone: note-offs asked for elsewhere are requests that the
    render thread carries out in beginRenderBlock(). The message side of the drum map is guarded by a
    lock that the render thread never takes.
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
    /** Gives the core and the clocks the rate and empties the MIDI reader. Not while rendering. */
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

    // The publishers of the modes. The drum machine's own bodies come with the modes; until then they
    // publish nothing.
    virtual void updateIntSeqState() {}

    virtual void updateIntSyncState() {}

    virtual void updateHostModeState() {}

    virtual void updateNoteOffState() {}

    virtual void updatePattWriteModeState() {}

    virtual void updateAutoFollowModeState() {}

    virtual void updateLengthModeState() {}

    /** The step lamps: states, inverse marks, blinking. */
    virtual void updateStepButtonsParameters();

    virtual void updateEditedPatternControls() {}

    virtual void updateStepButtonsStates() {}

    virtual void updateStepButtonsInverse() {}

    virtual void updateStepButtonsBlinking() {}

    /** The step lamps after a tap (render thread). The editing work fills it; until then nothing is
        published. */
    virtual void updateAfterTapping() {}

    /** Marks the playing step among the step buttons (message thread, from the clocks' notifications).
        The step buttons' work fills it; until then nothing is published. */
    void updatePlayingStepState() {}

    //==============================================================================
    // Start and stop from the user interface, and how host playback is detected.

    /** 1 asks the render thread to start native playback, 2 to stop it; taken up at its next block.
        Any thread. */
    void setStartStopRequest (int request) noexcept { startStopRequest = request; }

    /** The request the render thread last carried out (1 start, 2 stop; a host stop counts as 2). */
    int getLastStartStopRequest() const noexcept { return lastStartStopRequestSeen.load(); }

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
        silenced voice; else the core's trigger, the instrument's lamp, and for a voice its MIDI notes. */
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

    /** The sample of the block at which generated events are stamped. */
    void setMidiOutPosition (int sample) noexcept { midiOutPosition = sample; }

    /** The MIDI generated in this block. */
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

    /** False when nothing was written. */
    bool saveDrumMap (const juce::File& file) const;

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

    virtual void updateRandModeState() {}

    /** Clipboard flags. */
    void cancelCopying();

    bool isClipboardHoldingTracks() const noexcept { return clipboardHoldsTracks; }

    bool isClipboardHoldingPattern() const noexcept { return clipboardHoldsPattern; }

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
        controls are refreshed. Saving settles a pending random sequence first. False when nothing was
        written; the file on disk then stays as it was. */
    bool saveEditedPattern (const juce::File& file);
    bool saveEditedPatternBank (const juce::File& file);
    void loadEditedPattern (const juce::File& file);
    void loadEditedPatternBank (const juce::File& file);

    /** Called before the patterns are written to a file or into the state, so that a random sequence
        still pending is saved as the randomizer decides. Nothing is pending without the randomizer. */
    virtual void settlePendingRandomSequenceBeforeSaving() {}

    //==============================================================================
    DrumMachineCore* getCore() const noexcept { return core.get(); }

    DrumMachineSeq* getSeq() const noexcept { return seq.get(); }

    int getNumOfVoices() const noexcept { return numVoices; }

    int getNumOfInstruments() const noexcept { return numInstruments; }

    double getAccentAmount() const noexcept { return accentAmount.load(); }

    Clock& getHostClock() noexcept { return hostClock; }

    Clock& getNativeClock() noexcept { return nativeClock; }

protected:
    /** Changes of a value that the drum machine refused or left alone: the parameter's listeners are told
        again, so that a control moved by the user shows the value the parameter still holds. */
    void republishParameter (int index);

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
    void handleMidiEvent (const juce::MidiMessage& message, const ModeSnapshot& modes);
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

    /** Voices whose notes other threads asked to end, one bit each. */
    std::atomic<std::uint32_t> noteOffRequests { 0 };

    juce::MidiBuffer midiOut;
    int midiOutPosition = 0;

    std::unique_ptr<bool[]> instrumentSelection;
    bool clipboardHoldsTracks = false, clipboardHoldsPattern = false;
    std::unique_ptr<bool[]> clipboardTrackSelection;
    int numCopiedTracks = 0;

    int lastStartStopRequest = 0;
    std::atomic<int> lastStartStopRequestSeen { 0 };
    std::atomic<int> startStopRequest { 0 };

    /** Render thread: the voices' and the pulse's samples of a stretch of the block, mixed into the
        outputs together when the stretch is full. Sized at construction. */
    static constexpr int mixChunkSamples = 256;
    std::vector<float> voiceChunk;
    std::vector<float> pulseChunk;

    /** Render thread: the block's MIDI event, reused for every event. */
    juce::MidiMessage midiEvent;

    Clock hostClock;
    Clock nativeClock;

    int heldHostNotes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumMachine)
};
