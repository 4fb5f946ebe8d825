#pragma once

#include "audiounit/MusicDeviceBase.h"
#include "midi/MidiIntake.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Connects the plug-in that createPluginFilter makes to a host through the audio-unit API: an instrument
    unit with no inputs and eight stereo output busses.

    Each render cycle of the host runs the plug-in once into sixteen internal channels, however many
    busses the host pulls, and hands each bus its pair. The adapter takes the host's MIDI, answers the
    parameter, preset, state and property requests, tells the host of the plug-in's parameter changes
    and gestures, and is the plug-in's play head, reading tempo, position and transport from the host.

    Threads: the render hook runs on the host's render thread and neither allocates nor waits; MIDI may
    arrive on any thread and never waits for a render; notifications come from whichever thread changes
    a value. The unit is made and closed on the host's main thread.
*/
class JuceAU final : public MusicDeviceBase,
                     public juce::AudioProcessorListener,
                     public juce::AudioPlayHead,
                     public juce::ComponentListener
{
public:
    static constexpr std::uint32_t numOutputBusses = 8;
    static constexpr OSStatus version = 0x10404;
    /** Read-only, global: the plug-in object and then the adapter, for the editor views. */
    static constexpr AudioUnitPropertyID privatePropertyId = 0x1a45ffe9;
    static constexpr const char* stateKey = "jucePluginState";
    /** What the MIDI and system exclusive hooks return for a message they could not queue: no room left
        until the next render cycle, or a system exclusive message longer than an event can be. */
    static constexpr OSStatus midiNotQueued = AudioUnitStatus::memoryFull;

    /** Opens the unit with a new plug-in; throws the status -1 when the link makes none. */
    explicit JuceAU (ComponentInstance instance);
    ~JuceAU() override;

    //==============================================================================
    OSStatus Version() override { return version; }

    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset (AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              std::uint32_t& size, bool& writable) override;
    OSStatus GetProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data) override;
    OSStatus SetProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                          std::uint32_t size) override;
    OSStatus GetParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                           AudioUnitParameterValue& value) override;
    OSStatus SetParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                           AudioUnitParameterValue value, std::uint32_t sampleOffset) override;
    OSStatus RenderBus (AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, std::uint32_t busNumber,
                        std::uint32_t numberFrames) override;
    OSStatus GetParameterInfo (AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info) override;
    OSStatus SaveState (CFPropertyListRef* outData) override;
    OSStatus RestoreState (CFPropertyListRef data) override;
    OSStatus GetPresets (CFArrayRef* outData) override;
    OSStatus NewFactoryPresetSet (const AUPreset& preset) override;

    int GetNumCustomUIComponents() override { return 1; }

    void GetUIComponentDescs (ComponentDescription* descriptions) override;
    double GetLatency() override;

    double GetTailTime() override { return 0.0; }

    bool SupportsTail() override { return true; }

    bool StreamFormatWritable (AudioUnitScope, AudioUnitElement) override { return ! IsInitialized(); }

    std::uint32_t SupportedNumChannels (const AUChannelInfo** outInfo) override;

    //==============================================================================
    OSStatus StartNote (std::uint32_t, float, float, std::uint32_t) override { return AudioUnitStatus::noErr; }

    OSStatus StopNote (std::uint32_t, std::uint32_t) override { return AudioUnitStatus::noErr; }

    OSStatus HandleMidiEvent (std::uint8_t status, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2,
                              std::uint32_t startFrame) override;
    OSStatus HandleSysEx (const std::uint8_t* data, std::uint32_t length) override;

    //==============================================================================
    juce::Optional<PositionInfo> getPosition() const override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    /** A host view sized to the editor needs the platform's native views; this platform has none. */
    void componentMovedOrResized (juce::Component&, bool, bool) override {}

    //==============================================================================
    /** The plug-in the unit runs. */
    juce::AudioProcessor& getPlugin() const noexcept { return *plugin; }

    /** The internal channels every render cycle fills (tests look at its size). */
    const juce::AudioSampleBuffer& getRenderBuffer() const noexcept { return renderBuffer; }

    bool isPrepared() const noexcept { return prepared; }

private:
    void prepare();
    void notifyHost (std::uint32_t eventType, int index);
    void releasePresetNames();

    // Holds the GUI library for the unit's lifetime; counted, so that the last unit of a process shuts
    // it down and a process that already runs it keeps it.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> guiLibrary;
    std::unique_ptr<juce::AudioProcessor> plugin;
    juce::AudioSampleBuffer renderBuffer { 2, 16 };
    juce::HeapBlock<float*> channelPointers;
    MidiIntake incomingMidi;
    bool prepared = false;
    SMPTETime lastSmpteTime;
    const AUChannelInfo channelConfiguration { 0, 2 };
    // The parts every notification shares; each notification sends a copy of its own, so that two
    // threads notifying at once cannot mix their types and parameters.
    AudioUnitEvent eventRecord;
    juce::MemoryBlock presetRecords;

    JUCE_DECLARE_NON_COPYABLE (JuceAU)
};
