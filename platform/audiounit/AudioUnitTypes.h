#pragma once

#include "CoreFoundation.h"

#include <cstdint>

/**
    Types and codes of the audio-unit platform, as this system's stand-in knows them.

    Linux has no audio-unit platform, so the host adapter runs on a small layer of our own that offers
    just what the adapter uses: the records it reads and fills, the codes it returns, and the scopes,
    properties and requests a host sends it. Field names are this layer's own; the numeric codes are
    those hosts and units exchange, so that results read the same on any platform. Request selectors
    other than open and close are numbered by this layer alone.
*/
using OSStatus = std::int32_t;
using ComponentResult = OSStatus;
using AudioUnitScope = std::uint32_t;
using AudioUnitElement = std::uint32_t;
using AudioUnitPropertyID = std::uint32_t;
using AudioUnitParameterID = std::uint32_t;
using AudioUnitParameterValue = float;
using AudioUnitRenderActionFlags = std::uint32_t;
using OSType = std::uint32_t;

struct ComponentInstanceRecord;
using ComponentInstance = ComponentInstanceRecord*;

/** Builds a four-character code such as 'auvw' from its text. */
constexpr OSType fourCharCode (const char (&text)[5])
{
    return ((OSType) (unsigned char) text[0] << 24) | ((OSType) (unsigned char) text[1] << 16) |
           ((OSType) (unsigned char) text[2] << 8) | (OSType) (unsigned char) text[3];
}

namespace AudioUnitScopes
{
constexpr AudioUnitScope global = 0, input = 1, output = 2;
}

namespace AudioUnitStatus
{
constexpr OSStatus noErr = 0;
constexpr OSStatus unspecified = -1;
constexpr OSStatus unimplemented = -4;
constexpr OSStatus paramErr = -50;
constexpr OSStatus memoryFull = -108;
constexpr OSStatus invalidPropertyValue = -10851;
constexpr OSStatus cannotDoInCurrentContext = -10863;
constexpr OSStatus propertyNotWritable = -10865;
constexpr OSStatus invalidScope = -10866;
constexpr OSStatus uninitialized = -10867;
constexpr OSStatus formatNotSupported = -10868;
constexpr OSStatus tooManyFramesToProcess = -10874;
constexpr OSStatus invalidElement = -10877;
constexpr OSStatus invalidParameter = -10878;
constexpr OSStatus invalidProperty = -10879;
} // namespace AudioUnitStatus

namespace AudioUnitProperties
{
constexpr AudioUnitPropertyID classInfo = 0;              // the unit's state, a dictionary
constexpr AudioUnitPropertyID parameterInfo = 4;          // AudioUnitParameterInfo of the element's parameter
constexpr AudioUnitPropertyID streamFormat = 8;           // AudioStreamBasicDescription of a bus
constexpr AudioUnitPropertyID elementCount = 11;          // std::uint32_t per scope
constexpr AudioUnitPropertyID latency = 12;               // double, seconds
constexpr AudioUnitPropertyID supportedNumChannels = 13;  // AUChannelInfo array
constexpr AudioUnitPropertyID maximumFramesPerSlice = 14; // std::uint32_t
constexpr AudioUnitPropertyID tailTime = 20;              // double, seconds
constexpr AudioUnitPropertyID factoryPresets = 24;        // CFArrayRef of AUPreset pointers
constexpr AudioUnitPropertyID hostCallbacks = 27;         // HostCallbackInfo
constexpr AudioUnitPropertyID elementName = 30;           // CFStringRef
constexpr AudioUnitPropertyID presentPreset = 36;         // AUPreset
constexpr AudioUnitPropertyID offlineRender = 37;         // std::uint32_t, 0 or 1
constexpr AudioUnitPropertyID instrumentCount = 1000;     // std::uint32_t
} // namespace AudioUnitProperties

/** Kinds of AudioUnitEvent. */
namespace AudioUnitEventTypes
{
constexpr std::uint32_t parameterValueChange = 0, beginParameterChangeGesture = 1, endParameterChangeGesture = 2;
}

/** Flags of AudioUnitParameterInfo. */
namespace AudioUnitParameterFlags
{
constexpr std::uint32_t nonRealTime = 0x01000000u;
constexpr std::uint32_t isGlobalMeta = 0x10000000u;
constexpr std::uint32_t hasCFNameString = 0x08000000u;
constexpr std::uint32_t isWritable = 0x80000000u;
constexpr std::uint32_t isReadable = 0x40000000u;
} // namespace AudioUnitParameterFlags

/** SMPTE time of a render time stamp; type 0 24 fps, 1 25, 2 30 drop-frame, 3 30, 4 29.97, 5 29.97 drop-frame. */
struct SMPTETime
{
    std::uint32_t type = 0;
    std::int16_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};

/** When a render happens: the sample time in the host's timeline and its SMPTE form. */
struct AudioTimeStamp
{
    double sampleTime = 0.0;
    SMPTETime smpteTime;
};

/** One non-interleaved channel of 32-bit float samples. */
struct AudioBuffer
{
    std::uint32_t numberChannels = 1;
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};

/** The channels of one bus; a bus of this layer has at most maxBuffers channels. */
struct AudioBufferList
{
    static constexpr std::uint32_t maxBuffers = 8;

    std::uint32_t numberBuffers = 0;
    AudioBuffer buffers[maxBuffers];
};

/** A bus's stream format. This layer knows only linear-PCM, non-interleaved 32-bit floats. */
struct AudioStreamBasicDescription
{
    static constexpr OSType linearPCM = fourCharCode ("lpcm");
    static constexpr std::uint32_t floatNonInterleaved = (1u << 0) | (1u << 5);

    double sampleRate = 44100.0;
    OSType formatId = linearPCM;
    std::uint32_t formatFlags = floatNonInterleaved;
    std::uint32_t bytesPerPacket = 4, framesPerPacket = 1, bytesPerFrame = 4;
    std::uint32_t channelsPerFrame = 2, bitsPerChannel = 32;

    static AudioStreamBasicDescription floats (double sampleRate, std::uint32_t channels)
    {
        AudioStreamBasicDescription d;
        d.sampleRate = sampleRate;
        d.channelsPerFrame = channels;
        return d;
    }
};

/** One supported channel configuration: inputs and outputs per bus. */
struct AUChannelInfo
{
    std::int16_t inChannels = 0, outChannels = 0;
};

/** What a host shows of a parameter. */
struct AudioUnitParameterInfo
{
    char name[52] = {};
    CFStringRef cfNameString = nullptr; // one reference for the caller
    std::uint32_t unit = 0;             // 0: generic
    AudioUnitParameterValue minValue = 0.0f, maxValue = 0.0f, defaultValue = 0.0f;
    std::uint32_t flags = 0;
};

/** A preset as a host lists it. */
struct AUPreset
{
    std::int32_t presetNumber = 0;
    CFStringRef presetName = nullptr;
};

/** A parameter of a unit, as an event names it. */
struct AudioUnitParameter
{
    ComponentInstance audioUnit = nullptr;
    AudioUnitParameterID parameterId = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;
};

/** A notification to the host: a parameter's value changed or a gesture on it began or ended. */
struct AudioUnitEvent
{
    std::uint32_t eventType = 0;
    AudioUnitParameter parameter;
};

/** Names a component, such as a unit's view. */
struct ComponentDescription
{
    OSType componentType = 0, componentSubType = 0, componentManufacturer = 0;
    std::uint32_t componentFlags = 0, componentFlagsMask = 0;
};

/** The host's answers to a unit that asks for tempo, position and transport. Each is optional. */
struct HostCallbackInfo
{
    using BeatAndTempoProc = OSStatus (*) (void* hostUserData, double* currentBeat, double* currentTempo);
    using MusicalTimeLocationProc = OSStatus (*) (void* hostUserData, std::uint32_t* deltaSampleOffsetToNextBeat,
                                                  float* timeSigNumerator, std::uint32_t* timeSigDenominator,
                                                  double* currentMeasureDownBeat);
    using TransportStateProc = OSStatus (*) (void* hostUserData, bool* isPlaying, bool* transportStateChanged,
                                             double* currentSampleInTimeLine, bool* isCycling, double* cycleStartBeat,
                                             double* cycleEndBeat);

    void* hostUserData = nullptr;
    BeatAndTempoProc beatAndTempoProc = nullptr;
    MusicalTimeLocationProc musicalTimeLocationProc = nullptr;
    TransportStateProc transportStateProc = nullptr;
};
