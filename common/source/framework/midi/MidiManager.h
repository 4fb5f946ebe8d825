#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Reads a block's MIDI events one sample position at a time.

    A render loop that works sample by sample asks, at each position, whether an event falls exactly
    there. Events are read in order with one held ahead; at the end of the block the events that lie
    beyond it are carried over to the next block, shifted to its time base.

    One block: feed() at the start, isMessageAtSamplePosition() for every position 0 .. n - 1 in
    increasing order (in a loop per position until it answers false), flush (n) at the end.

    Both event buffers are reserved at construction and reused, so reading a block of ordinary
    events allocates nothing. Render thread only.
*/
class MidiManager final
{
public:
    //==============================================================================
    MidiManager();

    /** Rereads the active buffer from its first event; forgets the event held ahead. */
    void resetIterator();

    /** Adds the host's events for this block after anything carried over, keeping their time stamps,
        and rewinds to the first event. */
    void feed (const juce::MidiBuffer& events);

    /** True when an event lies exactly at position; message then holds it. Call repeatedly for one
        position until it answers false: several events at one position all arrive there, in buffer
        order. An event at a position already passed is never delivered in this block. */
    bool isMessageAtSamplePosition (juce::MidiMessage& message, int position);

    /** Ends a block of numSamples samples: events inside it are dropped, events at or after its end
        wait for the next block, shifted by -numSamples. */
    void flush (int numSamples);

    /** Drops every event, carried over or not; nothing is delivered until the next feed(). */
    void flushAll();

    /** Swaps the two buffers and rewinds. */
    void switchBuffers();

private:
    //==============================================================================
    /** Room for a few hundred short events per buffer before a block could need more. */
    static constexpr size_t reservedBytesPerBuffer = 4096;

    juce::MidiBufferIterator iterator;
    bool hasMore = false;
    bool eventHeld = false;
    int heldPosition = -1;
    juce::MidiBuffer bufferA, bufferB;
    juce::MidiBuffer* activeBuffer = &bufferA;
    juce::MidiBuffer* spareBuffer = &bufferB;

    JUCE_DECLARE_NON_COPYABLE (MidiManager)
};
