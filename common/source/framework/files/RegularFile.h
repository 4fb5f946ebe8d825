#pragma once

#include <juce_core/juce_core.h>

/**
    Reads a file whose path came from outside (the settings, a menu, a host) without letting the path
    decide how long or how much is read.

    Only a regular file is read, after links are resolved: a character device would be read until memory
    runs out and a named pipe would block for ever. Nothing is opened in a way that can block, and a file
    above the size limit is refused before it is read.
*/
struct RegularFile
{
    /** The largest document read: far above any preset, bank, map or settings file. */
    static constexpr juce::int64 maxDocumentBytes = 64 * 1024 * 1024;

    /** Replaces bytes with the whole file. Fails, with bytes emptied and a message naming the file and
        the reason, when the path names no regular file, cannot be read, or holds more than maxBytes. */
    static juce::Result read (const juce::File& file, juce::MemoryBlock& bytes,
                              juce::int64 maxBytes = maxDocumentBytes);
};
