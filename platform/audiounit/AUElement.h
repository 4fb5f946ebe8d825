#pragma once

#include "AudioUnitTypes.h"

#include <vector>

/**
    One element (bus) of a unit's scope in the audio-unit stand-in: its stream format, its name and,
    for the global element, the unit's indexed parameter values. An output element also owns the
    buffers its bus renders into; they exist while the unit is initialized.
*/
class AUElement
{
public:
    AUElement() = default;
    virtual ~AUElement();

    const AudioStreamBasicDescription& GetStreamFormat() const noexcept { return format; }

    void SetStreamFormat (const AudioStreamBasicDescription& newFormat) { format = newFormat; }

    std::uint32_t GetNumberOfChannels() const noexcept { return format.channelsPerFrame; }

    /** The element's name, or nullptr; not retained for the caller. */
    CFStringRef GetName() const noexcept { return name; }

    /** Keeps a reference to the new name (nullptr clears it). */
    void SetName (CFStringRef newName);

    /** Gives the element count parameters, all 0. */
    void UseIndexedParameters (int count);

    int GetNumberOfParameters() const noexcept { return (int) parameters.size(); }

    /** The value of the parameter id; id must be below GetNumberOfParameters(). */
    AudioUnitParameterValue GetParameter (AudioUnitParameterID id) const { return parameters[id]; }

    void SetParameter (AudioUnitParameterID id, AudioUnitParameterValue value) { parameters[id] = value; }

    AUElement (const AUElement&) = delete;
    AUElement& operator= (const AUElement&) = delete;

private:
    AudioStreamBasicDescription format;
    CFStringRef name = nullptr;
    std::vector<AudioUnitParameterValue> parameters;
};

/** An output bus: an element with the buffers its renders fill. */
class AUOutputElement final : public AUElement
{
public:
    /** Sizes one buffer per channel for maxFrames samples (the unit's initialization). */
    void AllocateBuffers (std::uint32_t maxFrames);

    void ReleaseBuffers();

    /** The bus's buffers, each set to frames samples by the render request; nullptr when not allocated. */
    AudioBufferList* GetBufferList() noexcept { return allocated ? &bufferList : nullptr; }

    /** Sets each buffer's byte size for a render of frames samples. */
    void PrepareBuffers (std::uint32_t frames) noexcept;

private:
    std::vector<float> storage;
    AudioBufferList bufferList;
    bool allocated = false;
};
