/*
 * Hosts the plug-in through its audio-unit entry. open fetches the plug-in and adapter pointers
 * from a private property, installs the transport's host callbacks and prepares the unit at the
 * silent defaults. start enables every MIDI input, then renders either on the default audio device
 * or on a paced silent thread. Every block goes through renderCycle, which renders each bus into
 * shared scratch buffers and sums them. prepare resizes those buffers, so every render must stay
 * within the prepared maximum block size.
 */
#include "UnitPlayer.h"

#include "host/JuceAU.h"
#include "host/KarvelonAUEntry.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace
{
// A global, because the handler is a plain C function with no user pointer; QuietAlsaErrors resets
// it and reads it back.
std::atomic<bool> alsaReportedAnError { false };

/** Takes ALSA's error reports in place of its own printing to stderr, whose library-internal text reads as
    a fault to a user: the player says in its own words what it could not find. */
void noteAlsaError (const char*, int, const char*, int, const char*, ...)
{
    alsaReportedAnError = true;
}

/** While it lives, ALSA's errors are only noted (wasReported), not printed. */
class QuietAlsaErrors
{
public:
    QuietAlsaErrors()
    {
        // Reset here, so wasReported covers only the errors raised while this instance lives.
        alsaReportedAnError = false;
        snd_lib_error_set_handler (noteAlsaError);
    }

    // A null handler puts ALSA's default printing back.
    ~QuietAlsaErrors() { snd_lib_error_set_handler (nullptr); }

    static bool wasReported() noexcept { return alsaReportedAnError; }

    QuietAlsaErrors (const QuietAlsaErrors&) = delete;
    QuietAlsaErrors& operator= (const QuietAlsaErrors&) = delete;
};
} // namespace

UnitPlayer::UnitPlayer (HostTransport& transportToUse)
    : juce::Thread ("Karvelon silent render"), transport (transportToUse), unit (KarvelonAUEntry)
{
}

UnitPlayer::~UnitPlayer()
{
    // Stopped first, so no device or silent thread is still rendering into the unit while it
    // closes.
    stop();
    unit.close();
}

juce::String UnitPlayer::open()
{
    if (const auto status = unit.open(); status != AudioUnitStatus::noErr)
        return "the unit did not open (status " + juce::String (status) + ")";

    // The property fills in two pointers, the plug-in first and the adapter second; a null plug-in
    // counts as failure even when the status is noErr.
    void* pointers[2] = { nullptr, nullptr };
    std::uint32_t size = sizeof (pointers);
    ComponentArguments::Property request { JuceAU::privatePropertyId, AudioUnitScopes::global, 0, pointers, &size };

    if (unit.send (ComponentSelectors::getProperty, &request) != AudioUnitStatus::noErr || pointers[0] == nullptr)
        return "the unit gave no plug-in";

    plugin = static_cast<juce::AudioProcessor*> (pointers[0]);
    adapter = static_cast<JuceAU*> (pointers[1]);

    // Kept in a member and passed from there, so the callbacks live as long as the player.
    callbacks = transport.getCallbacks();
    unit.setProperty (AudioUnitProperties::hostCallbacks, AudioUnitScopes::global, 0, callbacks);
    // Initialises the unit and sizes the buffers before anything can render.
    prepare (silentSampleRate, silentBlockSize);
    return {};
}

juce::String UnitPlayer::start (bool useAudioDevice)
{
    // MIDI plays the plug-in with or without sound.
    const QuietAlsaErrors quiet;

    for (const auto& input : juce::MidiInput::getAvailableDevices())
    {
        devices.setMidiInputDeviceEnabled (input.identifier, true);
        openedMidiInputs.add (input.name);
    }

    const auto midi = ! openedMidiInputs.isEmpty()     ? "MIDI from " + openedMidiInputs.joinIntoString (", ")
                      : QuietAlsaErrors::wasReported() ? juce::String (noMidiSequencer)
                                                       : juce::String ("no MIDI input");

    // initialiseWithDefaultDevices returns an empty string on success, here with 0 inputs and 2
    // outputs; a device must also actually be current.
    if (useAudioDevice && devices.initialiseWithDefaultDevices (0, 2).isEmpty() &&
        devices.getCurrentAudioDevice() != nullptr)
    {
        // Adding the callback calls audioDeviceAboutToStart, which prepares the unit again at the
        // device's rate; sampleRate in the returned text reflects that.
        devices.addAudioCallback (this);
        usingDevice = true;
        // Only now: opening the device prepares the unit again.
        devices.addMidiInputDeviceCallback ({}, this);
        return devices.getCurrentAudioDevice()->getName() + " at " + juce::String (sampleRate, 0) + " Hz, " + midi;
    }

    // An earlier device run may have left its own rate and block size, so the silent values are
    // restored before the thread renders.
    prepare (silentSampleRate, silentBlockSize);
    startThread (juce::Thread::Priority::high);
    devices.addMidiInputDeviceCallback ({}, this);
    return "no audio device, rendering silently at " + juce::String (silentSampleRate, 0) + " Hz, " + midi;
}

void UnitPlayer::stop()
{
    // MIDI is detached first, so no message reaches the unit while rendering shuts down.
    devices.removeMidiInputDeviceCallback ({}, this);

    if (usingDevice)
    {
        devices.removeAudioCallback (this);
        devices.closeAudioDevice();
        usingDevice = false;
    }

    // Returns at once if the silent thread is not running; otherwise it wakes run's wait and gives
    // it up to 2000 ms to see threadShouldExit.
    stopThread (2000);
}

OSStatus UnitPlayer::setParameter (AudioUnitParameterID id, float value)
{
    return unit.setParameter (id, AudioUnitScopes::global, 0, value);
}

//==============================================================================
void UnitPlayer::prepare (double rate, int frames)
{
    unit.uninitialize();
    sampleRate = rate;
    // Clamped to at least 1, so the buffers are never empty; renderCycle and the IO callback both
    // keep each cycle at or below this count.
    maximumFrames = juce::jmax (frames, 1);

    for (std::uint32_t bus = 0; bus < numBusses; ++bus)
        unit.setProperty (AudioUnitProperties::streamFormat, AudioUnitScopes::output, bus,
                          AudioStreamBasicDescription::floats (sampleRate, 2));

    unit.setProperty (AudioUnitProperties::maximumFramesPerSlice, AudioUnitScopes::global, 0,
                      (std::uint32_t) maximumFrames);
    unit.initialize();

    for (auto* buffer : { &busLeft, &busRight, &spareLeft, &spareRight })
        buffer->assign ((size_t) maximumFrames, 0.0f);
}

void UnitPlayer::renderCycle (float* left, float* right, int frames)
{
    // Cleared first because the busses are added into the output; a bus that fails to render then
    // simply adds nothing.
    std::fill (left, left + frames, 0.0f);
    std::fill (right, right + frames, 0.0f);

    AudioTimeStamp timeStamp;
    timeStamp.sampleTime = sampleTime;

    // The first bus renders the whole plug-in; the others hand out their pairs of the same cycle.
    for (std::uint32_t bus = 0; bus < numBusses; ++bus)
    {
        // Every bus renders into the same scratch pair, which is added into the output before the
        // next bus overwrites it.
        AudioBufferList list;
        list.numberBuffers = 2;
        list.buffers[0] = { 1, (std::uint32_t) frames * (std::uint32_t) sizeof (float), busLeft.data() };
        list.buffers[1] = { 1, (std::uint32_t) frames * (std::uint32_t) sizeof (float), busRight.data() };

        if (unit.render (timeStamp, bus, (std::uint32_t) frames, list) != AudioUnitStatus::noErr)
            continue;

        juce::FloatVectorOperations::add (left, busLeft.data(), frames);
        juce::FloatVectorOperations::add (right, busRight.data(), frames);
    }

    mixPeak.add (left, right, frames);

    // Moved on only after the render, so the next cycle's time stamp and play head start where
    // this one ended; 512 frames at 44100 Hz advance them by about 11.6 ms.
    transport.advance (frames, sampleRate);
    sampleTime += frames;
    ++renderedBlocks;
}

//==============================================================================
void UnitPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // At 48000 Hz with 256-sample buffers, for example, every scratch buffer becomes 256 floats.
    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void UnitPlayer::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                   int numOutputChannels, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    // A missing output channel renders into a spare buffer instead, so the unit and transport
    // still advance and only that sound is dropped.
    auto* left = numOutputChannels > 0 && outputChannelData[0] != nullptr ? outputChannelData[0] : nullptr;
    auto* right = numOutputChannels > 1 && outputChannelData[1] != nullptr ? outputChannelData[1] : nullptr;

    // Splits the device block into prepared-size cycles: 1024 samples with a maximum of 512 render
    // as two cycles, at offsets 0 and 512.
    for (int done = 0; done < numSamples;)
    {
        const auto n = juce::jmin (numSamples - done, maximumFrames);
        renderCycle (left != nullptr ? left + done : spareLeft.data(),
                     right != nullptr ? right + done : spareRight.data(), n);
        done += n;
    }

    // Only the first two channels carry the mix; any further channels are set to silence.
    for (int c = 2; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);
}

void UnitPlayer::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    // System-exclusive messages are sent whole; short messages of one to three bytes are padded
    // with zeros, and other sizes are dropped.
    if (message.isSysEx())
        unit.sendSysEx (data, (std::uint32_t) size);
    else if (size > 0 && size <= 3)
        unit.sendMidi (data[0], size > 1 ? data[1] : 0, size > 2 ? data[2] : 0, 0);
}

void UnitPlayer::run()
{
    // Keeps to the clock: each cycle waits until the sound it made would have been played.
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    std::int64_t frames = 0;

    while (! threadShouldExit())
    {
        renderCycle (spareLeft.data(), spareRight.data(), silentBlockSize);
        frames += silentBlockSize;

        // Due times are counted from the start and the total frames, so rounding in one wait does
        // not build up; after 10 cycles (5120 frames) the next is due about 116.1 ms in.
        const auto dueMs = startMs + 1000.0 * (double) frames / silentSampleRate;
        const auto waitMs = dueMs - juce::Time::getMillisecondCounterHiRes();

        // The +1 rounds the wait up, so the loop does not wake before the sound is due;
        // stopThread's notify ends it early.
        if (waitMs > 0.0)
            wait ((int) waitMs + 1);
    }
}
