#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A system-exclusive message of numBytes bytes, its start and end bytes included; the bytes between count
    up from first + 1, kept below 128, so that a message cut or shifted anywhere reads differently. */
inline std::vector<juce::uint8> makeSysEx (int numBytes, juce::uint8 first)
{
    std::vector<juce::uint8> bytes ((size_t) numBytes);
    bytes.front() = 0xf0;

    for (int i = 1; i < numBytes - 1; ++i)
        bytes[(size_t) i] = (juce::uint8) ((first + i) & 0x7f);

    bytes.back() = 0xf7;
    return bytes;
}
