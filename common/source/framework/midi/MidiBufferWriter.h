#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Writes events into a MIDI buffer's storage directly, in the buffer's own layout (each event a 32-bit sample
    position, a 16-bit size and its bytes, in time order), for time that grows with the events written only.

    juce::MidiBuffer::addEvent looks for its insert position from the first event on every call, so filling a
    buffer with n events costs n^2 / 2 steps even in time order: 131,072 events in one block took 24 s. These
    write at the end, or merge in one pass, and allocate only when the buffer's reserved storage is used up.
*/
struct MidiBufferWriter
{
    /** Appends an event of numBytes bytes (one whole message) at samplePosition, which must not lie before the
        buffer's last event. */
    static void append (juce::MidiBuffer& buffer, const juce::uint8* data, int numBytes, int samplePosition);

    /** Appends a message at samplePosition, which must not lie before the buffer's last event. */
    static void append (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int samplePosition);

    /** Makes destination hold source's events, in destination's own storage. */
    static void copy (const juce::MidiBuffer& source, juce::MidiBuffer& destination);

    /** Puts every event of events into buffer, each ahead of buffer's own events on its sample. One pass over
        both; buffer grows only by the bytes of events. */
    static void mergeAhead (const juce::MidiBuffer& events, juce::MidiBuffer& buffer);
};
