/*
 * Implements the base of an Audio Unit. DispatchRequest turns each component selector into a call.
 * Every standard property request first passes GetStandardPropertyInfo, which checks scope and
 * element where they matter and fixes the byte size before the getter or setter runs; ids it does
 * not know go to overridable hooks. Input, output and one global element hold parameters and
 * formats, and output elements also own the render buffers. Those buffers are allocated from
 * maxFramesPerSlice in DoInitialize and released in DoCleanup. DoRender validates the host's
 * request, lets RenderBus fill the output buffers, then copies or lends them to the host.
 */
#include "AUBase.h"

#include <cstring>

namespace
{
// RestoreState accepts only dictionaries whose version number equals this value exactly; SaveState
// always writes it.
constexpr std::int64_t stateVersion = 0;
constexpr const char* versionKey = "version";
constexpr const char* nameKey = "name";

// Accepts only non-interleaved 32-bit float linear PCM with 1 to AudioBufferList::maxBuffers
// channels and a positive rate. For example, a stereo 48000 Hz float non-interleaved format
// passes, while an interleaved or 16-bit one returns false and the setter answers
// formatNotSupported.
bool isSupportedFormat (const AudioStreamBasicDescription& f)
{
    return f.formatId == AudioStreamBasicDescription::linearPCM &&
           f.formatFlags == AudioStreamBasicDescription::floatNonInterleaved && f.bitsPerChannel == 32 &&
           f.channelsPerFrame >= 1 && f.channelsPerFrame <= AudioBufferList::maxBuffers && f.sampleRate > 0.0;
}

// Stream formats exist only on input and output busses, so the global scope is refused with
// invalidScope.
bool isBusScope (AudioUnitScope scope)
{
    return scope == AudioUnitScopes::input || scope == AudioUnitScopes::output;
}

// Copying bytes through memcpy puts a property value into the host's untyped buffer with no
// alignment or aliasing requirement on it; callers have already checked that the buffer is large
// enough.
template <typename Value>
void write (void* data, const Value& value)
{
    std::memcpy (data, &value, sizeof (Value));
}

// The counterpart of write, used for values the host passes to DispatchSetProperty after their
// size has been checked.
template <typename Value>
Value read (const void* data)
{
    Value value;
    std::memcpy (&value, data, sizeof (Value));
    return value;
}
} // namespace

AUBase::AUBase (ComponentInstance instance, std::uint32_t numInputs, std::uint32_t numOutputs)
    : componentInstance (instance), numInputBusses (numInputs), numOutputBusses (numOutputs)
{
}

AUBase::~AUBase()
{
    // Releases the reference to the current preset name that SetAFactoryPresetAsCurrent retained.
    CFRelease (presentPreset.presetName);
}

void AUBase::CreateElements()
{
    // The flag keeps a repeated call from appending a second set of busses.
    if (elementsCreated)
        return;

    for (std::uint32_t i = 0; i < numInputBusses; ++i)
        inputs.push_back (std::make_unique<AUElement>());

    for (std::uint32_t i = 0; i < numOutputBusses; ++i)
        outputs.push_back (std::make_unique<AUOutputElement>());

    elementsCreated = true;
}

//==============================================================================
AUElement* AUBase::GetElement (AudioUnitScope scope, AudioUnitElement element)
{
    // The global scope has exactly one element, number 0; any other number yields null, which
    // callers turn into invalidElement.
    if (scope == AudioUnitScopes::global)
        return element == 0 ? &globalElement : nullptr;

    if (scope == AudioUnitScopes::input)
        return element < inputs.size() ? inputs[element].get() : nullptr;

    if (scope == AudioUnitScopes::output)
        return GetOutput (element);

    return nullptr;
}

AUOutputElement* AUBase::GetOutput (AudioUnitElement element)
{
    return element < outputs.size() ? outputs[element].get() : nullptr;
}

const AUOutputElement* AUBase::GetOutput (AudioUnitElement element) const
{
    return element < outputs.size() ? outputs[element].get() : nullptr;
}

std::uint32_t AUBase::GetNumberOfElements (AudioUnitScope scope) const
{
    // Reports one global element to match GetElement; an unknown scope has none.
    if (scope == AudioUnitScopes::global)
        return 1;

    return scope == AudioUnitScopes::input    ? (std::uint32_t) inputs.size()
           : scope == AudioUnitScopes::output ? (std::uint32_t) outputs.size()
                                              : 0;
}

bool AUBase::NeedsToRender (const AudioTimeStamp& timeStamp) noexcept
{
    // A second pull for the same sample time is answered from the last render. Reset stores -1, so
    // a render at sample time 0 right after it still counts as new.
    if (timeStamp.sampleTime == lastRenderSampleTime)
        return false;

    lastRenderSampleTime = timeStamp.sampleTime;
    return true;
}

//==============================================================================
OSStatus AUBase::Reset (AudioUnitScope, AudioUnitElement)
{
    lastRenderSampleTime = -1.0;
    return AudioUnitStatus::noErr;
}

// These three hooks handle property ids that GetStandardPropertyInfo does not know; the base
// supports none of them.
OSStatus AUBase::GetPropertyInfo (AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, std::uint32_t&, bool&)
{
    return AudioUnitStatus::invalidProperty;
}

OSStatus AUBase::GetProperty (AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*)
{
    return AudioUnitStatus::invalidProperty;
}

OSStatus AUBase::SetProperty (AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, std::uint32_t)
{
    return AudioUnitStatus::invalidProperty;
}

OSStatus AUBase::GetParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                               AudioUnitParameterValue& value)
{
    // The element is looked up before the id is checked, so an unknown element gives
    // invalidElement even for an id that would be valid.
    auto* e = GetElement (scope, element);

    if (e == nullptr)
        return AudioUnitStatus::invalidElement;

    // Ids at or above the element's parameter count are refused before the element is read.
    if ((int) id >= e->GetNumberOfParameters())
        return AudioUnitStatus::invalidParameter;

    value = e->GetParameter (id);
    return AudioUnitStatus::noErr;
}

OSStatus AUBase::SetParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                               AudioUnitParameterValue value, std::uint32_t)
{
    auto* e = GetElement (scope, element);

    if (e == nullptr)
        return AudioUnitStatus::invalidElement;

    if ((int) id >= e->GetNumberOfParameters())
        return AudioUnitStatus::invalidParameter;

    // The sample offset is ignored, so the value takes effect at once.
    e->SetParameter (id, value);
    return AudioUnitStatus::noErr;
}

OSStatus AUBase::RenderBus (AudioUnitRenderActionFlags&, const AudioTimeStamp&, std::uint32_t busNumber,
                            std::uint32_t numberFrames)
{
    // The default render writes silence: each channel of the output element's buffers is zeroed
    // for numberFrames samples, e.g. 512 frames clear 2048 bytes per channel. DoRender has already
    // checked that the bus exists.
    auto* list = GetOutput (busNumber)->GetBufferList();

    for (std::uint32_t c = 0; c < list->numberBuffers; ++c)
        std::memset (list->buffers[c].data, 0, numberFrames * sizeof (float));

    return AudioUnitStatus::noErr;
}

// Base answer for the parameterInfo property; an overriding unit supplies the description.
OSStatus AUBase::GetParameterInfo (AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&)
{
    return AudioUnitStatus::invalidParameter;
}

OSStatus AUBase::SaveState (CFPropertyListRef* outData)
{
    // The dictionary goes to the caller. The lambda takes ownership of every value handed to it,
    // storing it under a freshly created key and then releasing both, which is why the preset name
    // is retained before being passed.
    auto* dictionary = CFDictionaryCreateMutable();
    const auto setValue = [dictionary] (const char* key, CFTypeRef value)
    {
        auto* keyString = CFStringCreateWithUTF8 (key);
        CFDictionarySetValue (dictionary, keyString, value);
        CFRelease (keyString);
        CFRelease (value);
    };

    setValue (versionKey, CFNumberCreate (stateVersion));

    // The name entry is optional, and RestoreState tolerates its absence.
    if (presentPreset.presetName != nullptr)
        setValue (nameKey, CFRetain (presentPreset.presetName));

    *outData = dictionary;
    return AudioUnitStatus::noErr;
}

OSStatus AUBase::RestoreState (CFPropertyListRef data)
{
    // The state must be a dictionary carrying a number equal to stateVersion; anything else is
    // rejected before any field is applied, so a malformed state changes nothing.
    if (data == nullptr || CFGetTypeID (data) != CFTypeID::dictionary)
        return AudioUnitStatus::invalidPropertyValue;

    const auto version = CFDictionaryGetValue (data, versionKey);

    if (version == nullptr || CFGetTypeID (version) != CFTypeID::number || CFNumberGetValue (version) != stateVersion)
        return AudioUnitStatus::invalidPropertyValue;

    // A name that is missing or not a string is skipped without failing. A valid one becomes the
    // current preset with number -1, a negative number of the kind DispatchSetProperty also stores
    // directly instead of passing to NewFactoryPresetSet.
    if (const auto name = CFDictionaryGetValue (data, nameKey);
        name != nullptr && CFGetTypeID (name) == CFTypeID::string)
        SetAFactoryPresetAsCurrent ({ -1, name });

    return AudioUnitStatus::noErr;
}

// The base offers no presets, so reading factoryPresets fails here even though its info query
// succeeds in the global scope.
OSStatus AUBase::GetPresets (CFArrayRef*)
{
    return AudioUnitStatus::invalidProperty;
}

// Setting a preset with a non-negative number lands here, and the base has none to select.
OSStatus AUBase::NewFactoryPresetSet (const AUPreset&)
{
    return AudioUnitStatus::invalidProperty;
}

void AUBase::SetAFactoryPresetAsCurrent (const AUPreset& preset)
{
    // Retaining the new name before releasing the old one keeps the name alive when the same
    // object is set again.
    CFRetain (preset.presetName);
    CFRelease (presentPreset.presetName);
    presentPreset = preset;
}

//==============================================================================
OSStatus AUBase::CallHostBeatAndTempo (double* currentBeat, double* currentTempo) const
{
    // Each host call returns unimplemented when the host has not registered that callback through
    // the hostCallbacks property; otherwise it forwards the host's user data with the caller's
    // out-pointers.
    if (hostCallbacks.beatAndTempoProc == nullptr)
        return AudioUnitStatus::unimplemented;

    return hostCallbacks.beatAndTempoProc (hostCallbacks.hostUserData, currentBeat, currentTempo);
}

OSStatus AUBase::CallHostMusicalTimeLocation (std::uint32_t* deltaSampleOffsetToNextBeat, float* timeSigNumerator,
                                              std::uint32_t* timeSigDenominator, double* currentMeasureDownBeat) const
{
    if (hostCallbacks.musicalTimeLocationProc == nullptr)
        return AudioUnitStatus::unimplemented;

    return hostCallbacks.musicalTimeLocationProc (hostCallbacks.hostUserData, deltaSampleOffsetToNextBeat,
                                                  timeSigNumerator, timeSigDenominator, currentMeasureDownBeat);
}

OSStatus AUBase::CallHostTransportState (bool* isPlaying, bool* transportStateChanged, double* currentSampleInTimeLine,
                                         bool* isCycling, double* cycleStartBeat, double* cycleEndBeat) const
{
    if (hostCallbacks.transportStateProc == nullptr)
        return AudioUnitStatus::unimplemented;

    return hostCallbacks.transportStateProc (hostCallbacks.hostUserData, isPlaying, transportStateChanged,
                                             currentSampleInTimeLine, isCycling, cycleStartBeat, cycleEndBeat);
}

//==============================================================================
OSStatus AUBase::DispatchRequest (const ComponentParameters& params)
{
    namespace Args = ComponentArguments;
    const auto* args = params.arguments;

    switch (params.what)
    {
        case ComponentSelectors::initialize:
            return DoInitialize();

        case ComponentSelectors::uninitialize:
            return DoCleanup();

        case ComponentSelectors::reset:
        {
            const auto* r = static_cast<const Args::Reset*> (args);
            // A reset without arguments resets the global scope, element 0.
            return r != nullptr ? Reset (r->scope, r->element) : Reset (AudioUnitScopes::global, 0);
        }

        case ComponentSelectors::getPropertyInfo:
            // Every selector that needs an argument block answers paramErr when none is given,
            // instead of dereferencing it.
            return args != nullptr ? DispatchGetPropertyInfo (*static_cast<const Args::PropertyInfo*> (args))
                                   : AudioUnitStatus::paramErr;

        case ComponentSelectors::getProperty:
            return args != nullptr ? DispatchGetProperty (*static_cast<const Args::Property*> (args))
                                   : AudioUnitStatus::paramErr;

        case ComponentSelectors::setProperty:
            return args != nullptr ? DispatchSetProperty (*static_cast<const Args::Property*> (args))
                                   : AudioUnitStatus::paramErr;

        case ComponentSelectors::getParameter:
        {
            if (args == nullptr)
                return AudioUnitStatus::paramErr;

            // getParameter writes its result back into the argument block, so the block is used
            // without const here.
            auto* p = static_cast<Args::Parameter*> (params.arguments);
            return GetParameter (p->id, p->scope, p->element, p->value);
        }

        case ComponentSelectors::setParameter:
        {
            if (args == nullptr)
                return AudioUnitStatus::paramErr;

            const auto* p = static_cast<const Args::Parameter*> (args);
            return SetParameter (p->id, p->scope, p->element, p->value, p->sampleOffset);
        }

        case ComponentSelectors::render:
            return args != nullptr ? DoRender (*static_cast<const Args::Render*> (args)) : AudioUnitStatus::paramErr;

        default:
            return AudioUnitStatus::unimplemented;
    }
}

// Initialization is idempotent. The overridable Initialize runs first, and if it fails no buffers
// are allocated and the unit stays uninitialized. Buffers are sized from maxFramesPerSlice, which
// is why that property cannot change while initialized.
OSStatus AUBase::DoInitialize()
{
    if (initialized)
        return AudioUnitStatus::noErr;

    if (const auto status = Initialize(); status != AudioUnitStatus::noErr)
        return status;

    for (auto& output : outputs)
        output->AllocateBuffers (maxFramesPerSlice);

    initialized = true;
    return AudioUnitStatus::noErr;
}

OSStatus AUBase::DoCleanup()
{
    // Cleanup and buffer release happen only after a successful initialization; a second call just
    // returns noErr.
    if (initialized)
    {
        Cleanup();

        for (auto& output : outputs)
            output->ReleaseBuffers();

        initialized = false;
    }

    return AudioUnitStatus::noErr;
}

OSStatus AUBase::DoRender (const ComponentArguments::Render& args)
{
    // Checks run in this order: missing timestamp or buffer list, not initialized, too many
    // frames, unknown bus, then a channel count that differs from the bus's.
    if (args.timeStamp == nullptr || args.data == nullptr)
        return AudioUnitStatus::paramErr;

    if (! initialized)
        return AudioUnitStatus::uninitialized;

    if (args.numberFrames > maxFramesPerSlice)
        return AudioUnitStatus::tooManyFramesToProcess;

    auto* output = GetOutput (args.busNumber);

    if (output == nullptr)
        return AudioUnitStatus::invalidElement;

    if (args.data->numberBuffers != output->GetNumberOfChannels())
        return AudioUnitStatus::paramErr;

    // Prepares the bus buffers for this frame count before the render hook fills them.
    output->PrepareBuffers (args.numberFrames);
    // A host that passes no flags gets a local zero, so RenderBus can always take a reference.
    AudioUnitRenderActionFlags noFlags = 0;
    const auto status =
        RenderBus (args.flags != nullptr ? *args.flags : noFlags, *args.timeStamp, args.busNumber, args.numberFrames);

    if (status != AudioUnitStatus::noErr)
        return status;

    const auto& rendered = *output->GetBufferList();

    for (std::uint32_t c = 0; c < args.data->numberBuffers; ++c)
    {
        auto& hostBuffer = args.data->buffers[c];
        // Each host buffer is told it holds exactly numberFrames floats, e.g. 256 frames give 1024
        // bytes.
        hostBuffer.dataByteSize = args.numberFrames * (std::uint32_t) sizeof (float);

        // A host buffer with null data is pointed at the output element's own buffer instead of
        // receiving a copy.
        if (hostBuffer.data == nullptr)
            hostBuffer.data = rendered.buffers[c].data;
        else
            std::memcpy (hostBuffer.data, rendered.buffers[c].data, hostBuffer.dataByteSize);
    }

    return AudioUnitStatus::noErr;
}

//==============================================================================
OSStatus AUBase::GetStandardPropertyInfo (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                          std::uint32_t& size, bool& writable)
{
    namespace P = AudioUnitProperties;
    const bool global = scope == AudioUnitScopes::global;
    // Cleared first so that every case which does not set it reports a read-only property.
    writable = false;

    switch (id)
    {
        // classInfo is the saved state: reading it calls SaveState and writing it calls
        // RestoreState.
        case P::classInfo:
            size = sizeof (CFPropertyListRef);
            writable = true;
            return global ? AudioUnitStatus::noErr : AudioUnitStatus::invalidScope;

        // There is no scope or element check here; the size is that of one info record.
        case P::parameterInfo:
            size = sizeof (AudioUnitParameterInfo);
            return AudioUnitStatus::noErr;

        case P::streamFormat:
            if (! isBusScope (scope))
                return AudioUnitStatus::invalidScope;

            // Looking up the element here lets the getter and setter dereference it without
            // another check.
            if (GetElement (scope, element) == nullptr)
                return AudioUnitStatus::invalidElement;

            size = sizeof (AudioStreamBasicDescription);
            writable = StreamFormatWritable (scope, element);
            return AudioUnitStatus::noErr;

        // Any scope is accepted, and GetNumberOfElements returns 0 for one it does not know.
        case P::elementCount:
            size = sizeof (std::uint32_t);
            return AudioUnitStatus::noErr;

        case P::elementName:
            if (GetElement (scope, element) == nullptr)
                return AudioUnitStatus::invalidElement;

            size = sizeof (CFStringRef);
            return AudioUnitStatus::noErr;

        // Both are global doubles; tailTime is refused outright for a unit that does not support a
        // tail.
        case P::latency:
        case P::tailTime:
            if (id == P::tailTime && ! SupportsTail())
                return AudioUnitStatus::invalidProperty;

            size = sizeof (double);
            return global ? AudioUnitStatus::noErr : AudioUnitStatus::invalidScope;

        case P::supportedNumChannels:
        {
            const AUChannelInfo* infos = nullptr;
            // The size covers the whole table, e.g. 2 entries take 2 * sizeof (AUChannelInfo)
            // bytes; an empty table means the property does not exist.
            const auto count = SupportedNumChannels (&infos);

            if (count == 0)
                return AudioUnitStatus::invalidProperty;

            size = count * (std::uint32_t) sizeof (AUChannelInfo);
            return global ? AudioUnitStatus::noErr : AudioUnitStatus::invalidScope;
        }

        case P::maximumFramesPerSlice:
            size = sizeof (std::uint32_t);
            writable = true;
            return global ? AudioUnitStatus::noErr : AudioUnitStatus::invalidScope;

        case P::factoryPresets:
            size = sizeof (CFArrayRef);
            return global ? AudioUnitStatus::noErr : AudioUnitStatus::invalidScope;

        case P::hostCallbacks:
            size = sizeof (HostCallbackInfo);
            writable = true;
            return global ? AudioUnitStatus::noErr : AudioUnitStatus::invalidScope;

        case P::presentPreset:
            size = sizeof (AUPreset);
            writable = true;
            return global ? AudioUnitStatus::noErr : AudioUnitStatus::invalidScope;

        default:
            // Ids outside the standard set go to the overridable GetPropertyInfo, which fills size
            // and writable itself.
            return GetPropertyInfo (id, scope, element, size, writable);
    }
}

OSStatus AUBase::DispatchGetPropertyInfo (const ComponentArguments::PropertyInfo& args)
{
    std::uint32_t size = 0;
    bool writable = false;
    const auto status = GetStandardPropertyInfo (args.id, args.scope, args.element, size, writable);

    if (status == AudioUnitStatus::noErr)
    {
        // The host may pass null for either out-pointer, and nothing is written unless the query
        // succeeded.
        if (args.size != nullptr)
            *args.size = size;

        if (args.writable != nullptr)
            *args.writable = writable;
    }

    return status;
}

OSStatus AUBase::DispatchGetProperty (const ComponentArguments::Property& args)
{
    namespace P = AudioUnitProperties;
    std::uint32_t size = 0;
    bool writable = false;

    // The info query both validates scope and element and gives the exact byte count that the
    // switch below writes.
    if (const auto status = GetStandardPropertyInfo (args.id, args.scope, args.element, size, writable);
        status != AudioUnitStatus::noErr)
        return status;

    // The caller's buffer must be at least that large; its size is then replaced by the exact
    // count.
    if (args.data == nullptr || args.size == nullptr || *args.size < size)
        return AudioUnitStatus::paramErr;

    *args.size = size;
    auto* data = args.data;

    switch (args.id)
    {
        case P::classInfo:
        {
            // SaveState creates a new dictionary, and the pointer is handed to the caller.
            CFPropertyListRef state = nullptr;
            const auto status = SaveState (&state);

            if (status == AudioUnitStatus::noErr)
                write (data, state);

            return status;
        }

        case P::parameterInfo:
        {
            AudioUnitParameterInfo info;
            const auto status = GetParameterInfo (args.scope, args.element, info);

            if (status == AudioUnitStatus::noErr)
                write (data, info);

            return status;
        }

        case P::streamFormat:
            // The element exists, since the info query returned invalidElement otherwise.
            write (data, GetElement (args.scope, args.element)->GetStreamFormat());
            return AudioUnitStatus::noErr;

        case P::elementCount:
            write (data, GetNumberOfElements (args.scope));
            return AudioUnitStatus::noErr;

        case P::elementName:
            // The name is retained so that the caller receives its own reference.
            write (data, CFRetain (GetElement (args.scope, args.element)->GetName()));
            return AudioUnitStatus::noErr;

        case P::latency:
            write (data, GetLatency());
            return AudioUnitStatus::noErr;

        case P::tailTime:
            write (data, GetTailTime());
            return AudioUnitStatus::noErr;

        case P::supportedNumChannels:
        {
            const AUChannelInfo* infos = nullptr;
            const auto count = SupportedNumChannels (&infos);
            // Copies the whole channel table; the info query has already rejected an empty one.
            std::memcpy (data, infos, count * sizeof (AUChannelInfo));
            return AudioUnitStatus::noErr;
        }

        case P::maximumFramesPerSlice:
            write (data, maxFramesPerSlice);
            return AudioUnitStatus::noErr;

        case P::factoryPresets:
        {
            CFArrayRef presets = nullptr;
            const auto status = GetPresets (&presets);

            if (status == AudioUnitStatus::noErr)
                write (data, presets);

            return status;
        }

        case P::hostCallbacks:
            write (data, hostCallbacks);
            return AudioUnitStatus::noErr;

        case P::presentPreset:
            // The returned preset carries a retained name, so the caller holds a reference
            // separate from the one this unit keeps.
            write (data, AUPreset { presentPreset.presetNumber, CFRetain (presentPreset.presetName) });
            return AudioUnitStatus::noErr;

        default:
            // Other ids reach GetProperty only after the overridable info query has accepted
            // scope, element and buffer size.
            return GetProperty (args.id, args.scope, args.element, data);
    }
}

OSStatus AUBase::DispatchSetProperty (const ComponentArguments::Property& args)
{
    namespace P = AudioUnitProperties;
    std::uint32_t size = 0;
    bool writable = false;

    if (const auto status = GetStandardPropertyInfo (args.id, args.scope, args.element, size, writable);
        status != AudioUnitStatus::noErr)
        return status;

    // Writability comes from the info query, so stream formats follow StreamFormatWritable per bus
    // and unknown ids follow the overriding unit's answer.
    if (! writable)
        return AudioUnitStatus::propertyNotWritable;

    // A missing size counts as 0 bytes, which fails the check below for any property whose size is
    // above zero.
    const std::uint32_t given = args.size != nullptr ? *args.size : 0;

    if (args.data == nullptr || given < size)
        return AudioUnitStatus::paramErr;

    const auto* data = args.data;

    switch (args.id)
    {
        case P::classInfo:
            // The host's property list is handed to RestoreState unchanged; a wrong type or
            // version gives invalidPropertyValue.
            return RestoreState (read<CFPropertyListRef> (data));

        case P::streamFormat:
        {
            const auto format = read<AudioStreamBasicDescription> (data);

            // An unsupported format is rejected before the element is touched, so the bus keeps
            // its previous format.
            if (! isSupportedFormat (format))
                return AudioUnitStatus::formatNotSupported;

            GetElement (args.scope, args.element)->SetStreamFormat (format);
            return AudioUnitStatus::noErr;
        }

        case P::maximumFramesPerSlice:
        {
            const auto frames = read<std::uint32_t> (data);

            // Checked before the value: the output buffers were sized from the current maximum in
            // DoInitialize, so it may only change while uninitialized.
            if (initialized)
                return AudioUnitStatus::cannotDoInCurrentContext;

            // Zero is refused, and any positive count is accepted as is.
            if (frames == 0)
                return AudioUnitStatus::invalidPropertyValue;

            maxFramesPerSlice = frames;
            return AudioUnitStatus::noErr;
        }

        case P::hostCallbacks:
            // The host's callback table is copied whole; null entries make the matching CallHost
            // method return unimplemented.
            hostCallbacks = read<HostCallbackInfo> (data);
            return AudioUnitStatus::noErr;

        case P::presentPreset:
        {
            const auto preset = read<AUPreset> (data);

            // A non-negative number selects a factory preset through NewFactoryPresetSet; a
            // negative one is stored directly as the current preset, retaining its name.
            if (preset.presetNumber >= 0)
                return NewFactoryPresetSet (preset);

            SetAFactoryPresetAsCurrent (preset);
            return AudioUnitStatus::noErr;
        }

        default:
            // Unknown ids go to the overriding unit with the size the host actually gave, not the
            // minimum.
            return SetProperty (args.id, args.scope, args.element, data, given);
    }
}
