/*
 * Manages an element's retained name and parameter values, and lays out an output bus's
 * per-channel buffers in one contiguous block for rendering.
 */
#include "AUElement.h"

AUElement::~AUElement()
{
    CFRelease (name);
}

void AUElement::SetName (CFStringRef newName)
{
    // Retaining before releasing keeps a name alive when it is set again to itself.
    CFRetain (newName);
    CFRelease (name);
    name = newName;
}

void AUElement::UseIndexedParameters (int count)
{
    parameters.assign ((size_t) count, 0.0f);
}

void AUOutputElement::AllocateBuffers (std::uint32_t maxFrames)
{
    const auto channels = GetNumberOfChannels();
    // Channels sit end to end: with 2 channels and 4096 frames there are 8192 floats, and the
    // second buffer starts at 4096.
    storage.assign ((size_t) channels * maxFrames, 0.0f);
    bufferList.numberBuffers = channels;

    for (std::uint32_t c = 0; c < channels; ++c)
        bufferList.buffers[c] = { 1, maxFrames * (std::uint32_t) sizeof (float),
                                  storage.data() + (size_t) c * maxFrames };

    allocated = true;
}

void AUOutputElement::ReleaseBuffers()
{
    storage = {};
    bufferList = {};
    allocated = false;
}

void AUOutputElement::PrepareBuffers (std::uint32_t frames) noexcept
{
    for (std::uint32_t c = 0; c < bufferList.numberBuffers; ++c)
        bufferList.buffers[c].dataByteSize = frames * (std::uint32_t) sizeof (float);
}
