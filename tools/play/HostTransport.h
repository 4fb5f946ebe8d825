#pragma once

#include "audiounit/AudioUnitTypes.h"

#include <atomic>

/**
    The transport the play window gives the plug-in's play head, as a host's timeline would: play and
    stop, a tempo, and the position in beats and samples that the rendered blocks move on. The adapter
    reads it through the host callbacks on the render thread; the window sets it on the message thread.
    Only atomics are shared, so neither side waits for the other.

    Stopping returns to the start, so that every play begins on a bar.
*/
class HostTransport final
{
public:
    static constexpr double minTempo = 30.0;
    static constexpr double maxTempo = 300.0;
    static constexpr double beatsPerBar = 4.0;

    void setPlaying (bool shouldPlay) noexcept;

    bool isPlaying() const noexcept { return playing.load(); }

    /** Limited to minTempo..maxTempo. */
    void setTempo (double bpm) noexcept;

    double getTempo() const noexcept { return tempo.load(); }

    /** The position in beats from the start. */
    double getBeat() const noexcept { return beat.load(); }

    /** Render thread, after each rendered block: moves the position on while playing. */
    void advance (int frames, double sampleRate) noexcept;

    /** The host callbacks to give the unit, with this transport as their user data. */
    HostCallbackInfo getCallbacks() noexcept;

private:
    static OSStatus beatAndTempo (void* self, double* currentBeat, double* currentTempo);
    static OSStatus musicalTimeLocation (void* self, std::uint32_t* deltaSampleOffsetToNextBeat,
                                         float* timeSigNumerator, std::uint32_t* timeSigDenominator,
                                         double* currentMeasureDownBeat);
    static OSStatus transportState (void* self, bool* isPlaying, bool* transportStateChanged,
                                    double* currentSampleInTimeLine, bool* isCycling, double* cycleStartBeat,
                                    double* cycleEndBeat);

    std::atomic<bool> playing { false };
    std::atomic<bool> changed { false };
    std::atomic<bool> rewindPending { false };
    std::atomic<double> tempo { 120.0 };
    std::atomic<double> beat { 0.0 };
    std::atomic<double> sample { 0.0 };
};
