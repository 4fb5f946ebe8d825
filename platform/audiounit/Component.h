#pragma once

#include "AudioUnitTypes.h"

#include <mutex>

/**
    The component dispatch of the stand-in: a host opens a unit by calling its entry function with the
    open request and an instance record, and from then on sends every request through the same entry,
    with what the unit stored as the instance's storage.

    Each request carries its arguments as one typed record (the platform packs them into words); the
    records below are this layer's own.
*/
struct ComponentInstanceRecord
{
    void* storage = nullptr;
};

inline void SetComponentInstanceStorage (ComponentInstance instance, void* storage)
{
    instance->storage = storage;
}

inline void* GetComponentInstanceStorage (ComponentInstance instance)
{
    return instance->storage;
}

/** Held while a unit is being opened, so that units of a process are created one at a time. */
std::recursive_mutex& componentOpenLock();

namespace ComponentSelectors
{
constexpr std::int16_t open = -1, close = -2;
constexpr std::int16_t initialize = 1, uninitialize = 2, getPropertyInfo = 3, getProperty = 4, setProperty = 5,
                       getParameter = 6, setParameter = 7, reset = 9, render = 14;
constexpr std::int16_t midiEvent = 0x101, sysEx = 0x102, startNote = 0x105, stopNote = 0x106;
} // namespace ComponentSelectors

struct ComponentParameters
{
    std::int16_t what = 0;
    ComponentInstance instance = nullptr; // the instance being opened (open only)
    void* arguments = nullptr;            // the request's argument record, or nullptr
};

namespace ComponentArguments
{
struct Reset
{
    AudioUnitScope scope = AudioUnitScopes::global;
    AudioUnitElement element = 0;
};

struct PropertyInfo
{
    AudioUnitPropertyID id = 0;
    AudioUnitScope scope = AudioUnitScopes::global;
    AudioUnitElement element = 0;
    std::uint32_t* size = nullptr;
    bool* writable = nullptr;
};

/** data must hold size bytes; a get writes the size it filled back into size. */
struct Property
{
    AudioUnitPropertyID id = 0;
    AudioUnitScope scope = AudioUnitScopes::global;
    AudioUnitElement element = 0;
    void* data = nullptr;
    std::uint32_t* size = nullptr;
};

struct Parameter
{
    AudioUnitParameterID id = 0;
    AudioUnitScope scope = AudioUnitScopes::global;
    AudioUnitElement element = 0;
    AudioUnitParameterValue value = 0.0f; // set: in; get: out
    std::uint32_t sampleOffset = 0;
};

/** data: one buffer per channel of the bus; a buffer with no data gets the unit's own. */
struct Render
{
    AudioUnitRenderActionFlags* flags = nullptr;
    const AudioTimeStamp* timeStamp = nullptr;
    std::uint32_t busNumber = 0;
    std::uint32_t numberFrames = 0;
    AudioBufferList* data = nullptr;
};

struct MidiEvent
{
    std::uint32_t status = 0, data1 = 0, data2 = 0, offsetSampleFrame = 0;
};

struct SysEx
{
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
};

struct Note
{
    std::uint32_t noteId = 0;
    float pitch = 0.0f, velocity = 0.0f;
    std::uint32_t offsetSampleFrame = 0;
};
} // namespace ComponentArguments
