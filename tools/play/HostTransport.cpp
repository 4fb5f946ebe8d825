/*
 * Holds the play flag, tempo and position as atomics shared by two threads: setPlaying and
 * setTempo come from the message thread, while advance and the three host callbacks run on the
 * render thread. A stop only raises rewindPending, and advance performs the rewind at its next
 * call, so only advance writes beat and sample. getCallbacks hands out static functions with this
 * object as their user data. Each callback casts that pointer back and fills only the out-pointers
 * that are not null.
 */
#include "HostTransport.h"

#include <algorithm>
#include <cmath>

void HostTransport::setPlaying (bool shouldPlay) noexcept
{
    // exchange hands back the previous state, so setting the state it already has returns here and
    // does not raise changed.
    if (playing.exchange (shouldPlay) == shouldPlay)
        return;

    // The render thread owns the position; it rewinds on its next block.
    if (! shouldPlay)
        rewindPending = true;

    // transportState clears this when it reports it, so each real play or stop is reported once.
    changed = true;
}

void HostTransport::setTempo (double bpm) noexcept
{
    // A request of 400 gives 300, and one of 10 gives 30.
    tempo = std::clamp (bpm, minTempo, maxTempo);
}

void HostTransport::advance (int frames, double sampleRate) noexcept
{
    // The exchange clears the flag as it reads it, so one stop rewinds once. The rewind happens
    // before the playing check, so a stopped transport still returns to zero.
    if (rewindPending.exchange (false))
    {
        beat = 0.0;
        sample = 0.0;
    }

    if (! playing.load() || sampleRate <= 0.0)
        return;

    // For 512 frames at 44100 Hz and 120 bpm, the beat moves on by 512 / 44100 * 2, about 0.0232.
    beat = beat.load() + (double) frames / sampleRate * tempo.load() / 60.0;
    sample = sample.load() + (double) frames;
}

HostCallbackInfo HostTransport::getCallbacks() noexcept
{
    HostCallbackInfo info;
    // The static callbacks receive this pointer as self and cast it back to the transport.
    info.hostUserData = this;
    info.beatAndTempoProc = beatAndTempo;
    info.musicalTimeLocationProc = musicalTimeLocation;
    info.transportStateProc = transportState;
    return info;
}

OSStatus HostTransport::beatAndTempo (void* self, double* currentBeat, double* currentTempo)
{
    const auto& t = *static_cast<HostTransport*> (self);

    if (currentBeat != nullptr)
        *currentBeat = t.beat.load();

    if (currentTempo != nullptr)
        *currentTempo = t.tempo.load();

    return AudioUnitStatus::noErr;
}

OSStatus HostTransport::musicalTimeLocation (void* self, std::uint32_t* deltaSampleOffsetToNextBeat,
                                             float* timeSigNumerator, std::uint32_t* timeSigDenominator,
                                             double* currentMeasureDownBeat)
{
    const auto& t = *static_cast<HostTransport*> (self);
    const auto beat = t.beat.load();

    if (deltaSampleOffsetToNextBeat != nullptr)
        *deltaSampleOffsetToNextBeat = 0;

    if (timeSigNumerator != nullptr)
        *timeSigNumerator = (float) beatsPerBar;

    if (timeSigDenominator != nullptr)
        *timeSigDenominator = 4;

    // The bar's downbeat, at four beats a bar: beat 9.5 gives floor(2.375) * 4 = 8.
    if (currentMeasureDownBeat != nullptr)
        *currentMeasureDownBeat = std::floor (beat / beatsPerBar) * beatsPerBar;

    return AudioUnitStatus::noErr;
}

OSStatus HostTransport::transportState (void* self, bool* isPlaying, bool* transportStateChanged,
                                        double* currentSampleInTimeLine, bool* isCycling, double* cycleStartBeat,
                                        double* cycleEndBeat)
{
    auto& t = *static_cast<HostTransport*> (self);

    if (isPlaying != nullptr)
        *isPlaying = t.playing.load();

    if (transportStateChanged != nullptr)
        *transportStateChanged = t.changed.exchange (false);

    if (currentSampleInTimeLine != nullptr)
        *currentSampleInTimeLine = t.sample.load();

    if (isCycling != nullptr)
        *isCycling = false;

    if (cycleStartBeat != nullptr)
        *cycleStartBeat = 0.0;

    if (cycleEndBeat != nullptr)
        *cycleEndBeat = 0.0;

    return AudioUnitStatus::noErr;
}
