/*
 * Drives the hosted unit offline on the calling thread. open sets a stereo float format on each
 * output bus, the frame limit and three host callbacks, then initializes; the destructor undoes
 * this only while the unit is open. renderCycle and runStopped both pull every bus through
 * renderBusses, which stamps each cycle with unitClock, but only renderCycle moves position, the
 * timeline the callbacks report. The callbacks recover the host from the user data pointer set in
 * open, so the object must keep its address while the unit is open, which the deleted copy helps
 * keep.
 */
#include "OfflineHost.h"

#include "host/JuceAU.h"
#include "host/KarvelonAUEntry.h"

#include <cmath>

namespace
{
// Bar length in beats: the musical-time callback reports it as the numerator and places downbeats
// on its multiples.
constexpr int beatsPerBar = 4;
// Key of the unit's version entry, copied from its current class info into each dictionary
// restoreState hands over.
constexpr const char* versionKey = "version";
} // namespace

OfflineHost::OfflineHost (double rate, int block)
    : sampleRate (rate), blockSize (block), unit (KarvelonAUEntry), cycleChannels (numChannels, block)
{
}

OfflineHost::~OfflineHost()
{
    if (unit.isOpen())
    {
        unit.uninitialize();
        unit.close();
    }
}

// Each step stops at the first refusal and returns text with the unit's status; an empty string
// means every step succeeded and the unit is initialized.
juce::String OfflineHost::open()
{
    if (const auto status = unit.open(); status != AudioUnitStatus::noErr)
        return "the plug-in unit did not open (status " + juce::String (status) + ")";

    // Every bus gets two float channels, matching the two buffers renderBusses hands each bus.
    for (std::uint32_t bus = 0; bus < (std::uint32_t) numBusses; ++bus)
        if (const auto status = unit.setProperty (AudioUnitProperties::streamFormat, AudioUnitScopes::output, bus,
                                                  AudioStreamBasicDescription::floats (sampleRate, 2));
            status != AudioUnitStatus::noErr)
            return "the unit refused a stereo bus at " + juce::String (sampleRate) + " Hz (status " +
                   juce::String (status) + ")";

    // renderBusses asserts that no cycle exceeds blockSize, the limit the unit is given here.
    if (const auto status = unit.setProperty (AudioUnitProperties::maximumFramesPerSlice, AudioUnitScopes::global, 0,
                                              (std::uint32_t) blockSize);
        status != AudioUnitStatus::noErr)
        return "the unit refused a block of " + juce::String (blockSize) + " frames (status " + juce::String (status) +
               ")";

    HostCallbackInfo callbacks;
    // The static callbacks cast this pointer back to OfflineHost to read tempo, position and
    // transport.
    callbacks.hostUserData = this;
    callbacks.beatAndTempoProc = beatAndTempo;
    callbacks.musicalTimeLocationProc = musicalTimeLocation;
    callbacks.transportStateProc = transportState;

    if (const auto status =
            unit.setProperty (AudioUnitProperties::hostCallbacks, AudioUnitScopes::global, 0, callbacks);
        status != AudioUnitStatus::noErr)
        return "the unit refused the host's callbacks (status " + juce::String (status) + ")";

    if (const auto status = unit.initialize(); status != AudioUnitStatus::noErr)
        return "the unit did not initialize (status " + juce::String (status) + ")";

    return {};
}

//==============================================================================
juce::MemoryBlock OfflineHost::saveState()
{
    // getProperty fills state; it is released below after the bytes are copied out.
    CFPropertyListRef state = nullptr;

    if (unit.getProperty (AudioUnitProperties::classInfo, AudioUnitScopes::global, 0, state) !=
            AudioUnitStatus::noErr ||
        state == nullptr)
        return {};

    juce::MemoryBlock pluginState;

    // Only a data entry under the state key is kept; a missing key or another type leaves the
    // block empty.
    if (const auto blob = CFDictionaryGetValue (state, JuceAU::stateKey);
        blob != nullptr && CFGetTypeID (blob) == CFTypeID::data)
        pluginState.append (CFDataGetBytePtr (blob), (size_t) CFDataGetLength (blob));

    CFRelease (state);
    return pluginState;
}

OSStatus OfflineHost::restoreState (const juce::MemoryBlock& pluginState)
{
    // The dictionary a host keeps for the unit: the unit's own version, then the plug-in's part.
    auto* state = CFDictionaryCreateMutable();
    // setValue takes ownership of value and releases it after inserting, so callers pass a
    // retained or newly created object, as CFRetain and CFDataCreate below do.
    const auto setValue = [state] (const char* key, CFTypeRef value)
    {
        auto* keyString = CFStringCreateWithUTF8 (key);
        CFDictionarySetValue (state, keyString, value);
        CFRelease (keyString);
        CFRelease (value);
    };

    // If the current class info cannot be read, the dictionary goes out without a version entry.
    if (CFPropertyListRef saved = nullptr; unit.getProperty (AudioUnitProperties::classInfo, AudioUnitScopes::global, 0,
                                                             saved) == AudioUnitStatus::noErr &&
                                           saved != nullptr)
    {
        if (const auto version = CFDictionaryGetValue (saved, versionKey))
            setValue (versionKey, CFRetain (version));

        CFRelease (saved);
    }

    setValue (JuceAU::stateKey,
              CFDataCreate (static_cast<const std::uint8_t*> (pluginState.getData()), (CFIndex) pluginState.getSize()));

    const auto status = unit.setProperty (AudioUnitProperties::classInfo, AudioUnitScopes::global, 0,
                                          static_cast<CFPropertyListRef> (state));
    // The dictionary is released whatever status setProperty returned.
    CFRelease (state);
    return status;
}

OSStatus OfflineHost::setParameter (int id, float value)
{
    return unit.setParameter ((AudioUnitParameterID) id, AudioUnitScopes::global, 0, value);
}

OSStatus OfflineHost::sendMidi (const juce::MidiMessage& message, int offsetInCycle)
{
    const auto* data = message.getRawData();

    // SysEx goes whole; other messages send up to three bytes, with absent data bytes as 0, at
    // offsetInCycle frames into the next cycle.
    if (message.isSysEx())
        return unit.sendSysEx (data, (std::uint32_t) message.getRawDataSize());

    const auto size = message.getRawDataSize();
    return unit.sendMidi (data[0], size > 1 ? data[1] : 0, size > 2 ? data[2] : 0, (std::uint32_t) offsetInCycle);
}

//==============================================================================
OSStatus OfflineHost::renderCycle (int frames)
{
    // position moves only after the busses are rendered, so a callback during rendering reports
    // the cycle's first sample; it moves even when rendering failed.
    const auto result = renderBusses (frames);
    position += frames;
    return result;
}

OSStatus OfflineHost::runStopped (std::int64_t frames)
{
    // Example: 1200 frames with blockSize 512 render cycles of 512, 512 and 176; unitClock grows
    // by 1200, position stays, and the first failing cycle ends the run.
    playing = false;

    for (std::int64_t done = 0; done < frames;)
    {
        const auto cycle = (int) juce::jmin ((std::int64_t) blockSize, frames - done);

        if (const auto status = renderBusses (cycle); status != AudioUnitStatus::noErr)
            return status;

        done += cycle;
    }

    return AudioUnitStatus::noErr;
}

OSStatus OfflineHost::renderBusses (int frames)
{
    jassert (frames > 0 && frames <= blockSize);

    // The unit renders once per time stamp and hands the other busses what it rendered then: every cycle
    // needs a stamp of its own, which the timeline's position is not while the transport stands still.
    AudioTimeStamp timeStamp;
    timeStamp.sampleTime = (double) unitClock;
    OSStatus result = AudioUnitStatus::noErr;

    for (int bus = 0; bus < numBusses; ++bus)
    {
        AudioBufferList buffers;
        // Each bus writes straight into channels 2b and 2b + 1 of cycleChannels; the byte size
        // covers only this cycle's frames.
        buffers.numberBuffers = 2;

        for (int c = 0; c < 2; ++c)
            buffers.buffers[c] = { 1, (std::uint32_t) frames * (std::uint32_t) sizeof (float),
                                   cycleChannels.getWritePointer (bus * 2 + c) };

        // Every bus is pulled even after one fails; result keeps the first failure.
        if (const auto status = unit.render (timeStamp, (std::uint32_t) bus, (std::uint32_t) frames, buffers);
            status != AudioUnitStatus::noErr && result == AudioUnitStatus::noErr)
            result = status;
    }

    // reportedPlaying catches up after each cycle, so the transport callback reports a change only
    // in the first cycle after playing flips.
    reportedPlaying = playing;
    unitClock += frames;
    return result;
}

void OfflineHost::runMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

//==============================================================================
double OfflineHost::beatsAtPosition() const noexcept
{
    // Example: position 96000 at 48000 Hz and 120 bpm gives 2 s at 2 beats per second, 4 beats.
    return (double) position / sampleRate * tempo / 60.0;
}

OSStatus OfflineHost::beatAndTempo (void* self, double* beat, double* beatsPerMinute)
{
    const auto& host = *static_cast<OfflineHost*> (self);

    if (beat != nullptr)
        *beat = host.beatsAtPosition();

    if (beatsPerMinute != nullptr)
        *beatsPerMinute = host.tempo;

    return AudioUnitStatus::noErr;
}

OSStatus OfflineHost::musicalTimeLocation (void* self, std::uint32_t* toNextBeat, float* numerator,
                                           std::uint32_t* denominator, double* downBeat)
{
    const auto& host = *static_cast<OfflineHost*> (self);
    const auto beats = host.beatsAtPosition();

    if (toNextBeat != nullptr)
    {
        // Example at 48000 Hz and 120 bpm: 24000 samples per beat; at beat 4.25 it reports 0.75 ×
        // 24000 = 18000. On a whole beat it reports 0.
        const auto samplesPerBeat = host.sampleRate * 60.0 / host.tempo;
        *toNextBeat = (std::uint32_t) std::ceil ((std::ceil (beats) - beats) * samplesPerBeat);
    }

    if (numerator != nullptr)
        *numerator = (float) beatsPerBar;

    if (denominator != nullptr)
        *denominator = 4;

    // Example: beat 6.5 gives floor(1.625) × 4 = 4, the first beat of the current bar.
    if (downBeat != nullptr)
        *downBeat = std::floor (beats / beatsPerBar) * beatsPerBar;

    return AudioUnitStatus::noErr;
}

OSStatus OfflineHost::transportState (void* self, bool* isPlaying, bool* changed, double* sampleInTimeLine,
                                      bool* cycling, double* cycleStart, double* cycleEnd)
{
    const auto& host = *static_cast<OfflineHost*> (self);

    if (isPlaying != nullptr)
        *isPlaying = host.playing;

    if (changed != nullptr)
        *changed = host.playing != host.reportedPlaying;

    if (sampleInTimeLine != nullptr)
        *sampleInTimeLine = (double) host.position;

    // The timeline never loops, so no cycle range is reported.
    if (cycling != nullptr)
        *cycling = false;

    if (cycleStart != nullptr)
        *cycleStart = 0.0;

    if (cycleEnd != nullptr)
        *cycleEnd = 0.0;

    return AudioUnitStatus::noErr;
}
