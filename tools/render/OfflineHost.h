#pragma once

#include "audiounit/HostedUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

/**
    A host that renders offline: opens the unit through its component entry, gives it eight stereo busses
    at one rate and block size, and pulls every bus of every cycle, as a host does, from a timeline of its
    own that the unit's play head reads (tempo, position in quarter notes and samples, transport playing).

        OfflineHost host (48000.0, 512);
        host.open();                 // an error text, empty when the unit runs
        host.sendMidi (0x99, 36, 100, 0);
        host.renderCycle (512);      // the sixteen channels in getCycleChannels()

    Everything runs on the calling thread, which is also the unit's message thread; the host lets the
    messages the plug-in posted run between cycles, as a host's main thread would.
*/
class OfflineHost final
{
public:
    static constexpr int numBusses = 8;
    static constexpr int numChannels = numBusses * 2;

    OfflineHost (double sampleRate, int blockSize);
    ~OfflineHost();

    /** Opens and initializes the unit; returns what went wrong, empty when it runs. */
    juce::String open();

    double getSampleRate() const noexcept { return sampleRate; }

    int getBlockSize() const noexcept { return blockSize; }

    //==============================================================================
    /** The timeline the play head reports. */
    void setTempo (double beatsPerMinute) noexcept { tempo = beatsPerMinute; }

    void setPlaying (bool shouldPlay) noexcept { playing = shouldPlay; }

    /** The sample of the timeline the next cycle starts at. */
    std::int64_t getPosition() const noexcept { return position; }

    //==============================================================================
    /** The plug-in's part of the state the unit saves (empty when it has none or saving failed). */
    juce::MemoryBlock saveState();

    /** Hands a plug-in state (as saveState gives it) to the unit; returns the unit's status. */
    OSStatus restoreState (const juce::MemoryBlock& pluginState);

    OSStatus setParameter (int id, float value);
    OSStatus sendMidi (const juce::MidiMessage& message, int offsetInCycle);

    //==============================================================================
    /** Renders one cycle of frames (at most the block size) from every bus and advances the timeline.
        Returns the first failing status of the unit, or 0. */
    OSStatus renderCycle (int frames);

    /** Runs the unit for frames with the transport stopped, in cycles of the block size and a last shorter
        one, as a host runs a plug-in before play is pressed: the unit's clock advances, the timeline stays
        where it is, and what the cycles render is dropped. Leaves the transport stopped. Returns the first
        failing status of the unit, or 0. */
    OSStatus runStopped (std::int64_t frames);

    /** The sixteen channels of the last cycle: bus b on channels 2b and 2b + 1. */
    const juce::AudioBuffer<float>& getCycleChannels() const noexcept { return cycleChannels; }

    /** Runs what the plug-in left for the message thread. */
    void runMessages();

    OfflineHost (const OfflineHost&) = delete;
    OfflineHost& operator= (const OfflineHost&) = delete;

private:
    static OSStatus beatAndTempo (void* self, double* beat, double* beatsPerMinute);
    static OSStatus musicalTimeLocation (void* self, std::uint32_t* toNextBeat, float* numerator,
                                         std::uint32_t* denominator, double* downBeat);
    static OSStatus transportState (void* self, bool* isPlaying, bool* changed, double* sampleInTimeLine, bool* cycling,
                                    double* cycleStart, double* cycleEnd);

    double beatsAtPosition() const noexcept;
    OSStatus renderBusses (int frames);

    const double sampleRate;
    const int blockSize;
    HostedUnit unit;
    juce::AudioBuffer<float> cycleChannels;
    double tempo = 120.0;
    bool playing = false, reportedPlaying = false;
    std::int64_t position = 0;  // on the timeline
    std::int64_t unitClock = 0; // frames the unit has rendered: each cycle's time stamp
};
