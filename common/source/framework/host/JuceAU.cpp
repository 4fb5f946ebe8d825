/*
 * Forwards the host's instrument-unit calls to a plug-in object and converts between the two
 * sides' types. The constructor makes the plug-in and names the busses. Initialize checks that
 * every bus is stereo and then calls prepare, which sizes the plug-in, renderBuffer and
 * channelPointers; Cleanup undoes that, and the prepared flag tells Reset whether to prepare
 * again. RenderBus renders every channel into renderBuffer once per time stamp, and each bus call
 * copies its own slice out. Host MIDI enters incomingMidi and leaves it during rendering,
 * parameter, preset and state calls go straight to the plug-in, and listener callbacks become host
 * events through notifyHost.
 */
#include "host/JuceAU.h"

#include "audiounit/AudioUnitEventNotify.h"
#include "plugin/BasePlugin.h"
#include "plugin/PluginEntry.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace
{
// Room for this many short messages between two cycles (more than a dense song's worth on one tick); more
// are dropped and counted. Cells are only paid for in memory once a flood has used them.
// The render buffer is a little longer than the longest slice, as slack for plug-ins that look ahead.
constexpr int renderBufferSlackSamples = 32;
// Used for both flag fields of the view description in GetUIComponentDescs.
constexpr std::uint32_t customViewFlags = 0;

// Copies byte for byte, so the host's untyped property buffer needs no particular alignment;
// GetPropertyInfo has already told the host the size.
template <typename Value>
void write (void* data, const Value& value)
{
    std::memcpy (data, &value, sizeof (Value));
}

// Makes a new string that the caller must release: the constructor and NewFactoryPresetSet release
// theirs at once, and preset names are released in releasePresetNames.
CFStringRef createString (const juce::String& text)
{
    return CFStringCreateWithUTF8 (text.toRawUTF8());
}

// The host's SMPTE type indexes the table, so type 0 gives 24 frames per second and type 3 gives
// 30; any type from 6 up gives an unknown rate.
juce::AudioPlayHead::FrameRate frameRateOfSmpteType (std::uint32_t type)
{
    using Rate = juce::AudioPlayHead::FrameRateType;
    static constexpr Rate rates[] = { Rate::fps24, Rate::fps25,   Rate::fps30drop,
                                      Rate::fps30, Rate::fps2997, Rate::fps2997drop };
    return type < std::size (rates) ? rates[type] : Rate::fpsUnknown;
}
} // namespace

JuceAU::JuceAU (ComponentInstance instance)
    : MusicDeviceBase (instance, 0, numOutputBusses, 0, 0), incomingMidi (MidiIntake::hostCells)
{
    // The bus elements must exist before the names below are set through GetOutput.
    CreateElements();

    // The first unit makes the opening thread the message thread.
    guiLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    // The plug-in is made after the GUI library starts and is destroyed before it stops, as the
    // destructor's order shows.
    plugin.reset (createPluginFilter());

    if (plugin == nullptr)
        throw AudioUnitStatus::unspecified;

    // The plug-in's position queries are answered by getPosition, and its parameter changes reach
    // the listener callbacks below.
    plugin->setPlayHead (this);
    plugin->addListener (this);

    // Host parameter ids are the plug-in's indices, 0 to count minus one, which GetParameter and
    // GetParameterInfo rely on.
    Globals().UseIndexedParameters (plugin->getNumParameters());

    // These fields are the same in every notification; notifyHost fills in the event type and the
    // parameter id.
    eventRecord.parameter.audioUnit = instance;
    eventRecord.parameter.scope = AudioUnitScopes::global;
    eventRecord.parameter.element = 0;

    for (std::uint32_t i = 0; i < numOutputBusses; ++i)
    {
        // Bus i takes the name of the plug-in's output channel i, and the string is released once
        // the bus has it.
        const auto name = createString (plugin->getOutputChannelName ((int) i));
        GetOutput (i)->SetName (name);
        CFRelease (name);
    }
}

JuceAU::~JuceAU()
{
    // Teardown runs in the reverse order of construction: the plug-in goes first and the GUI
    // library goes last.
    plugin.reset();
    channelPointers.free();
    releasePresetNames();
    guiLibrary.reset();
}

//==============================================================================
OSStatus JuceAU::Initialize()
{
    // Every bus must carry exactly the two channels of channelConfiguration; a mono or wider bus
    // fails here, before the base initializes anything.
    for (std::uint32_t bus = 0; bus < numOutputBusses; ++bus)
        if (GetOutput (bus)->GetNumberOfChannels() != (std::uint32_t) channelConfiguration.outChannels)
            return AudioUnitStatus::formatNotSupported;

    MusicDeviceBase::Initialize();
    prepare();
    return AudioUnitStatus::noErr;
}

void JuceAU::prepare()
{
    // Bus 0's format stands for every bus, since Initialize has checked that they agree in channel
    // count.
    const auto& format = GetOutput (0)->GetStreamFormat();
    const auto sampleRate = format.sampleRate;
    const auto maxFrames = (int) GetMaxFramesPerSlice();

    // Eight stereo busses give 2 × 8 = 16 outputs.
    const auto wantedOutputs = (int) (format.channelsPerFrame * numOutputBusses);

    // JUCE's setPlayConfigDetails keeps only the main bus of a plug-in laid out in busses: one that already
    // has the channels keeps its busses and takes just the rate and size.
    if (plugin->getTotalNumInputChannels() == 0 && plugin->getTotalNumOutputChannels() == wantedOutputs)
        plugin->setRateAndBufferSizeDetails (sampleRate, maxFrames);
    else
        plugin->setPlayConfigDetails (0, wantedOutputs, sampleRate, maxFrames);

    // The counts are read back after configuring because the plug-in may keep a layout of its own.
    // For example, 0 + 16 channels at 512 frames make a buffer of 512 + 32 = 544 samples.
    const auto numInputs = plugin->getTotalNumInputChannels(), numOutputs = plugin->getTotalNumOutputChannels();
    renderBuffer.setSize (numInputs + numOutputs, maxFrames + renderBufferSlackSamples);
    plugin->prepareToPlay (sampleRate, maxFrames);

    // What came while the unit was not ready is not for the blocks to come.
    incomingMidi.drain();

    channelPointers.free();
    // Holds one pointer per channel of the wider side plus one spare, all zero-filled; 16 outputs
    // give 17 entries.
    channelPointers.calloc ((size_t) juce::jmax (numInputs, numOutputs) + 1);
    // RenderBus asserts this flag, and Reset checks it before resetting the plug-in.
    prepared = true;
}

void JuceAU::Cleanup()
{
    MusicDeviceBase::Cleanup();
    plugin->releaseResources();
    // Shrinks back to the starting size, so the render memory is freed until the next prepare.
    renderBuffer.setSize (2, 16);
    // MIDI may still arrive: it fills the pool, which stays, and is dropped; Initialize throws it away.
    incomingMidi.drain();
    prepared = false;
}

OSStatus JuceAU::Reset (AudioUnitScope scope, AudioUnitElement element)
{
    // Ensures that plugin->reset always meets a plug-in that has a rate and block size.
    if (! prepared)
        prepare();

    plugin->reset();
    return MusicDeviceBase::Reset (scope, element);
}

//==============================================================================
OSStatus JuceAU::GetPropertyInfo (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                  std::uint32_t& size, bool& writable)
{
    if (scope == AudioUnitScopes::global)
    {
        switch (id)
        {
            case privatePropertyId:
                // Two pointers, matching the plug-in and adapter that GetProperty copies out.
                size = 2 * sizeof (void*);
                writable = false;
                return AudioUnitStatus::noErr;

            case AudioUnitProperties::offlineRender:
                size = sizeof (std::uint32_t);
                writable = true;
                return AudioUnitStatus::noErr;

            case AudioUnitProperties::instrumentCount:
                size = sizeof (std::uint32_t);
                writable = false;
                return AudioUnitStatus::noErr;

            default:
                break;
        }
    }

    // Any other id, and every non-global scope, goes to the base.
    return MusicDeviceBase::GetPropertyInfo (id, scope, element, size, writable);
}

OSStatus JuceAU::GetProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data)
{
    if (scope == AudioUnitScopes::global)
    {
        switch (id)
        {
            case privatePropertyId:
            {
                void* const pointers[] = { plugin.get(), this };
                std::memcpy (data, pointers, sizeof (pointers));
                return AudioUnitStatus::noErr;
            }

            case AudioUnitProperties::offlineRender:
                // Given as 1 or 0 in 32 bits, the size that GetPropertyInfo reports.
                write (data, (std::uint32_t) (plugin->isNonRealtime() ? 1 : 0));
                return AudioUnitStatus::noErr;

            case AudioUnitProperties::instrumentCount:
                write (data, (std::uint32_t) 1);
                return AudioUnitStatus::noErr;

            default:
                break;
        }
    }

    return MusicDeviceBase::GetProperty (id, scope, element, data);
}

OSStatus JuceAU::SetProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                              std::uint32_t size)
{
    if (scope == AudioUnitScopes::global && id == AudioUnitProperties::offlineRender)
    {
        std::uint32_t value = 0;
        // Read as a 32-bit flag; any nonzero value switches the plug-in to non-realtime.
        std::memcpy (&value, data, sizeof (value));
        plugin->setNonRealtime (value != 0);
        return AudioUnitStatus::noErr;
    }

    return MusicDeviceBase::SetProperty (id, scope, element, data, size);
}

OSStatus JuceAU::GetParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                               AudioUnitParameterValue& value)
{
    if (scope != AudioUnitScopes::global)
        return MusicDeviceBase::GetParameter (id, scope, element, value);

    // The id is used directly as the plug-in's index, and the value is returned in the 0 to 1
    // range that GetParameterInfo describes.
    value = plugin->getParameter ((int) id);
    return AudioUnitStatus::noErr;
}

OSStatus JuceAU::SetParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                               AudioUnitParameterValue value, std::uint32_t sampleOffset)
{
    if (scope != AudioUnitScopes::global)
        return MusicDeviceBase::SetParameter (id, scope, element, value, sampleOffset);

    // The sample offset is not passed on, so the plug-in takes the value at once.
    plugin->setParameter ((int) id, value);
    return AudioUnitStatus::noErr;
}

//==============================================================================
OSStatus JuceAU::RenderBus (AudioUnitRenderActionFlags&, const AudioTimeStamp& timeStamp, std::uint32_t busNumber,
                            std::uint32_t numberFrames)
{
    const auto numOutputs = plugin->getTotalNumOutputChannels();

    // Only the first bus pulled for a new time stamp renders; the plug-in runs once per cycle and
    // the later busses copy from renderBuffer.
    if (NeedsToRender (timeStamp))
    {
        // Kept for getPosition, which the plug-in may call during processBlock.
        lastSmpteTime = timeStamp.smpteTime;
        jassert (prepared && (int) numberFrames <= renderBuffer.getNumSamples());

        if (numberFrames != 0 && numOutputs > 0)
        {
            // The wrapper below points into renderBuffer instead of owning memory, and is cut to
            // this cycle's frame count.
            for (int i = 0; i < numOutputs; ++i)
                channelPointers[i] = renderBuffer.getWritePointer (i);

            juce::AudioSampleBuffer buffer (channelPointers.get(), numOutputs, (int) numberFrames);

            {
                // Whoever holds the callback lock is changing how the plug-in runs: the cycle renders
                // silence rather than wait, and the MIDI stays queued for the next one.
                const juce::ScopedTryLock callbackLock (plugin->getCallbackLock());

                // A suspended plug-in also yields silence.
                if (! callbackLock.isLocked() || plugin->isSuspended())
                {
                    buffer.clear();
                }
                else
                {
                    // What the plug-in writes into the block is not passed on: the next take clears it.
                    plugin->processBlock (buffer, incomingMidi.take());
                }
            }
        }
        else
        {
            // With no frames or no outputs the whole buffer is zeroed, so every bus copies
            // silence.
            renderBuffer.clear();
        }
    }

    auto* output = GetOutput (busNumber);

    if (output == nullptr)
        throw AudioUnitStatus::invalidElement;

    auto* buffers = output->GetBufferList();

    if (buffers == nullptr)
        throw AudioUnitStatus::unspecified;

    std::uint32_t firstChannel = 0;

    // A bus starts at the sum of the channel counts of the busses before it; with stereo busses,
    // bus 3 starts at channel 6 and takes channels 6 and 7.
    for (std::uint32_t bus = 0; bus < busNumber; ++bus)
        firstChannel += GetOutput (bus)->GetNumberOfChannels();

    for (std::uint32_t j = 0; j < buffers->numberBuffers; ++j)
    {
        auto* destination = static_cast<float*> (buffers->buffers[j].data);
        const auto channel = (int) (firstChannel + j);

        // Channels beyond the plug-in's outputs are zeroed instead of being left as the host
        // supplied them.
        if (numOutputs > channel)
            std::memcpy (destination, renderBuffer.getReadPointer (channel), numberFrames * sizeof (float));
        else
            std::memset (destination, 0, numberFrames * sizeof (float));
    }

    return AudioUnitStatus::noErr;
}

//==============================================================================
OSStatus JuceAU::HandleMidiEvent (std::uint8_t status, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2,
                                  std::uint32_t startFrame)
{
    // Status and channel share one byte, so note-on 0x90 on channel 3 becomes 0x93; startFrame
    // becomes the event's sample position.
    const juce::uint8 bytes[] = { (juce::uint8) (status | channel), data1, data2 };
    return incomingMidi.add (bytes, (int) sizeof (bytes), (int) startFrame) ? AudioUnitStatus::noErr : midiNotQueued;
}

OSStatus JuceAU::HandleSysEx (const std::uint8_t* data, std::uint32_t length)
{
    // A MIDI buffer counts bytes in an int.
    if (length > (std::uint32_t) std::numeric_limits<int>::max())
        return AudioUnitStatus::paramErr;

    // Queued at sample position 0, the start of the block.
    return incomingMidi.add (data, (int) length, 0) ? AudioUnitStatus::noErr : midiNotQueued;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> JuceAU::getPosition() const
{
    // Every field gets a neutral value first, so a host callback that fails below still leaves a
    // usable answer.
    PositionInfo info;
    info.setTimeSignature (TimeSignature { 0, 0 });
    info.setTimeInSeconds (0.0);
    info.setEditOriginTime (0.0);
    info.setPpqPositionOfLastBarStart (0.0);
    info.setIsPlaying (false);
    info.setIsRecording (false);
    info.setFrameRate (frameRateOfSmpteType (lastSmpteTime.type));

    double beat = 0.0, tempo = 0.0;

    if (CallHostBeatAndTempo (&beat, &tempo) != AudioUnitStatus::noErr)
        beat = tempo = 0.0;

    info.setPpqPosition (beat);
    info.setBpm (tempo);

    std::uint32_t toNextBeat = 0, denominator = 0;
    float numerator = 0.0f;
    double downBeat = 0.0;

    if (CallHostMusicalTimeLocation (&toNextBeat, &numerator, &denominator, &downBeat) == AudioUnitStatus::noErr)
    {
        // The host gives the numerator as a float and it is truncated, so 6.0 becomes 6 and 7.5
        // becomes 7.
        info.setTimeSignature (TimeSignature { (int) numerator, (int) denominator });
        info.setPpqPositionOfLastBarStart (downBeat);
    }

    bool playing = false, changed = false, cycling = false;
    double sampleInTimeLine = 0.0, cycleStart = 0.0, cycleEnd = 0.0;

    if (CallHostTransportState (&playing, &changed, &sampleInTimeLine, &cycling, &cycleStart, &cycleEnd) ==
        AudioUnitStatus::noErr)
    {
        info.setIsPlaying (playing);
        const auto sampleRate = GetOutput (0)->GetStreamFormat().sampleRate;
        // Timeline sample divided by the rate: 96000 at 48000 Hz is 2.0 seconds.
        info.setTimeInSeconds (sampleInTimeLine / sampleRate);
    }

    return info;
}

//==============================================================================
OSStatus JuceAU::GetParameterInfo (AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info)
{
    namespace Flags = AudioUnitParameterFlags;

    // Unsigned, so that an id beyond the signed range is refused rather than read as a negative index.
    if (scope != AudioUnitScopes::global || id >= (AudioUnitParameterID) juce::jmax (0, plugin->getNumParameters()))
        return AudioUnitStatus::invalidParameter;

    // Fits in an int because the check above keeps it below the plug-in's count; with 10
    // parameters, ids 0 to 9 pass and 10 is refused.
    const auto index = (int) id;
    const auto name = plugin->getParameterName (index);
    info.flags = Flags::isReadable | Flags::isWritable | Flags::hasCFNameString;

    // A parameter that is unnamed or not automatable is marked non-realtime.
    if (name.isEmpty() || ! plugin->isParameterAutomatable (index))
        info.flags |= Flags::nonRealTime;

    if (plugin->isMetaParameter (index))
        info.flags |= Flags::isGlobalMeta;

    info.cfNameString = createString (name);
    // The fixed-size name field takes a copy truncated to its size.
    name.copyToUTF8 (info.name, sizeof (info.name));
    info.unit = 0;
    // Every parameter is described as 0 to 1, matching the values GetParameter and SetParameter
    // pass through unchanged.
    info.minValue = 0.0f;
    info.maxValue = 1.0f;
    info.defaultValue = 0.0f;
    return AudioUnitStatus::noErr;
}

//==============================================================================
OSStatus JuceAU::SaveState (CFPropertyListRef* outData)
{
    // The base fills its own keys first; if that fails, the save ends before the plug-in is asked
    // for its state.
    if (const auto status = MusicDeviceBase::SaveState (outData); status != AudioUnitStatus::noErr)
        return status;

    juce::MemoryBlock state;
    plugin->getCurrentProgramStateInformation (state);

    // An empty state adds no key, which RestoreState later treats as nothing to restore.
    if (state.getSize() > 0)
    {
        const auto data = CFDataCreate (static_cast<const std::uint8_t*> (state.getData()), (CFIndex) state.getSize());
        const auto key = CFStringCreateWithUTF8 (stateKey);
        // The base made the dictionary for this call; it is ours to fill until handed out.
        CFDictionarySetValue (const_cast<CFMutableDictionaryRef> (*outData), key, data);
        CFRelease (key);
        CFRelease (data);
    }

    return AudioUnitStatus::noErr;
}

OSStatus JuceAU::RestoreState (CFPropertyListRef data)
{
    if (const auto status = MusicDeviceBase::RestoreState (data); status != AudioUnitStatus::noErr)
        return status;

    const auto state = CFDictionaryGetValue (data, stateKey);

    // A missing, non-data or empty entry counts as success and leaves the plug-in as it was.
    if (state == nullptr || CFGetTypeID (state) != CFTypeID::data || CFDataGetLength (state) <= 0)
        return AudioUnitStatus::noErr;

    // A host must hear when the plug-in refused its state, or it plays on with what the plug-in held.
    const auto* bytes = CFDataGetBytePtr (state);
    const auto size = (int) CFDataGetLength (state);

    // Only a BasePlugin can report a refusal; any other plug-in takes the bytes with no result,
    // and the call returns noErr.
    if (auto* base = dynamic_cast<BasePlugin*> (plugin.get()))
        return base->restoreCurrentProgramState (bytes, size) ? AudioUnitStatus::noErr
                                                              : AudioUnitStatus::invalidPropertyValue;

    plugin->setCurrentProgramStateInformation (bytes, size);
    return AudioUnitStatus::noErr;
}

//==============================================================================
OSStatus JuceAU::GetPresets (CFArrayRef* outData)
{
    // With no destination, no records or names are made.
    if (outData == nullptr)
        return AudioUnitStatus::noErr;

    // The names made by the previous call are released before its records are overwritten.
    releasePresetNames();
    const auto numPresets = juce::jmax (0, plugin->getNumPrograms());
    // One zero-filled record per program. The array's entries point into this block, and its names
    // stay until the next call or the destructor.
    presetRecords.setSize ((size_t) numPresets * sizeof (AUPreset), true);
    auto* records = static_cast<AUPreset*> (presetRecords.getData());
    auto* presets = CFArrayCreateMutable (false);

    for (int i = 0; i < numPresets; ++i)
    {
        records[i] = { i, createString (plugin->getProgramName (i)) };
        CFArrayAppendValue (presets, &records[i]);
    }

    *outData = presets;
    return AudioUnitStatus::noErr;
}

void JuceAU::releasePresetNames()
{
    auto* records = static_cast<AUPreset*> (presetRecords.getData());

    // The record count is the block size divided by the record size, so an empty block releases
    // nothing.
    for (size_t i = 0; i < presetRecords.getSize() / sizeof (AUPreset); ++i)
        CFRelease (records[i].presetName);

    presetRecords.setSize (0);
}

OSStatus JuceAU::NewFactoryPresetSet (const AUPreset& preset)
{
    const auto number = preset.presetNumber;

    // Numbers at or past the program count are refused.
    if (number >= plugin->getNumPrograms())
        return AudioUnitStatus::invalidProperty;

    // The name is made for this call only and is released once SetAFactoryPresetAsCurrent has
    // returned.
    const AUPreset record { number, createString (plugin->getProgramName (number)) };
    plugin->setCurrentProgram (number);
    SetAFactoryPresetAsCurrent (record);
    CFRelease (record.presetName);
    return AudioUnitStatus::noErr;
}

void JuceAU::GetUIComponentDescs (ComponentDescription* descriptions)
{
    // Fills one description, matching the count of one that GetNumCustomUIComponents returns.
    descriptions[0] = { fourCharCode ("auvw"), fourCharCode ("KvRn"), fourCharCode ("Qlmg"), customViewFlags,
                        customViewFlags };
}

double JuceAU::GetLatency()
{
    const auto sampleRate = GetOutput (0)->GetStreamFormat().sampleRate;
    // Latency in samples divided by the rate: 256 samples at 48000 Hz is about 5.3 ms. A zero rate
    // gives 0 instead of dividing by zero.
    return sampleRate > 0.0 ? plugin->getLatencySamples() / sampleRate : 0.0;
}

std::uint32_t JuceAU::SupportedNumChannels (const AUChannelInfo** outInfo)
{
    // One configuration with no inputs and two outputs per bus, which Initialize enforces.
    if (outInfo != nullptr)
        *outInfo = &channelConfiguration;

    return 1;
}

//==============================================================================
void JuceAU::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    notifyHost (AudioUnitEventTypes::parameterValueChange, index);
}

void JuceAU::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    notifyHost (AudioUnitEventTypes::beginParameterChangeGesture, index);
}

void JuceAU::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    notifyHost (AudioUnitEventTypes::endParameterChangeGesture, index);
}

void JuceAU::notifyHost (std::uint32_t eventType, int index)
{
    // The plug-in's index is used directly as the host's parameter id, as in GetParameter.
    auto event = eventRecord;
    event.eventType = eventType;
    event.parameter.parameterId = (AudioUnitParameterID) index;
    AUEventListenerNotify (nullptr, nullptr, &event);
}
