#pragma once

#include "HostTransport.h"
#include "MixPeak.h"
#include "audiounit/HostedUnit.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

class JuceAU;

/**
    The host side of the play window: opens the plug-in's unit through its component entry, renders its
    eight stereo busses once per block and mixes them into one stereo pair for the default audio device,
    sends it the MIDI of every MIDI input of the system, and gives its play head the transport.

    Without an audio device (none there, none that opens, or none asked for) a thread of its own renders
    at the pace of the clock and drops the sound, so the plug-in runs and its lamps move all the same.

    Threads: made, started and stopped on the message thread; blocks render on the device's thread or the
    silent thread, MIDI arrives on the MIDI thread; the unit takes requests from all of them at once.
*/
class UnitPlayer final : public juce::AudioIODeviceCallback, public juce::MidiInputCallback, private juce::Thread
{
public:
    static constexpr double silentSampleRate = 44100.0;
    static constexpr int silentBlockSize = 512;
    static constexpr std::uint32_t numBusses = 8;

    /** What start() says of MIDI when the system's MIDI sequencer cannot be opened (no sound hardware). */
    static constexpr const char* noMidiSequencer = "no MIDI input (the system has no MIDI sequencer to take it from)";

    explicit UnitPlayer (HostTransport& transport);
    ~UnitPlayer() override;

    /** Opens and initialises the unit; the empty text, or why it failed. */
    juce::String open();

    /** Starts playing: the default audio device when asked and one opens, else silently. Returns what it
        plays through. */
    juce::String start (bool useAudioDevice);

    /** Stops the device or the silent thread; the unit stays open. */
    void stop();

    /** The plug-in and the adapter, as the unit's private property gives them to an editor view. */
    juce::AudioProcessor* getPlugin() const noexcept { return plugin; }

    JuceAU* getAdapter() const noexcept { return adapter; }

    /** Render cycles so far. */
    std::int64_t getRenderedBlocks() const noexcept { return renderedBlocks.load(); }

    /** The largest magnitude of the mixed pair so far, over every cycle rendered (1 is full scale). */
    float getMixPeak() const noexcept { return mixPeak.get(); }

    /** Sets one of the unit's parameters as a host does; the unit's status. */
    OSStatus setParameter (AudioUnitParameterID id, float value);

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;

    void audioDeviceStopped() override {}

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    void run() override;

    /** Sets every bus's format and the largest block, around an uninitialise and initialise, as hosts do. */
    void prepare (double sampleRate, int maximumFrames);

    /** Renders frames (at most the prepared maximum) into left and right, the busses mixed. */
    void renderCycle (float* left, float* right, int frames);

    HostTransport& transport;
    HostedUnit unit;
    juce::AudioProcessor* plugin = nullptr;
    JuceAU* adapter = nullptr;
    HostCallbackInfo callbacks;

    juce::AudioDeviceManager devices;
    bool usingDevice = false;
    juce::StringArray openedMidiInputs;

    double sampleRate = silentSampleRate;
    int maximumFrames = silentBlockSize;
    std::vector<float> busLeft, busRight;     // one bus's pair, reused by every bus of a cycle
    std::vector<float> spareLeft, spareRight; // the silent thread's output, and a device's missing channels
    double sampleTime = 0.0;
    std::atomic<std::int64_t> renderedBlocks { 0 };
    MixPeak mixPeak;

    JUCE_DECLARE_NON_COPYABLE (UnitPlayer)
};
