#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Reads a block's MIDI events one sample position at a time.

    A render loop that works sample by sample asks, at each position, whether an event falls exactly
    there. Events are read in order with one held ahead; at the end of the block the events that lie
    beyond it are carried over to the next block, shifted to its time base, where they go ahead of that
    block's own events on the same position.

    One block: feed() at the start, isMessageAtSamplePosition() for every position 0 .. n - 1 in
    increasing order (in a loop per position until it answers false), flush (n) at the end. The block's
    events are read where they lie, in the buffer fed, which must stay as it is until flush(); only the
    carried events are copied. Each step costs time in proportion to the events and their bytes, however
    many come in one block.

    prepare() reserves the room for the carried events, so that reading blocks allocates nothing.
    Render thread only.
*/
class MidiManager final
{
public:
    //==============================================================================
    /** The most bytes of events carried from one block to the next: the largest block the host adapter
        hands over (131,072 messages of up to 18 bytes, each with its 6-byte header: 3 MiB). Past that
        the latest events are dropped, so that a host that stamps its events far ahead makes nothing grow
        on the render thread. */
    static const size_t maxCarriedBytes;

    MidiManager() = default;

    /** Reserves the room for maxCarriedBytes of carried events, twice (the events carried and the ones
        carried on from them). Not on the render thread: it allocates, the first time. */
    void prepare();

    /** Starts a block: its events are those of events from position 0 on (earlier ones are dropped),
        after anything carried over. events is read in place until flush() or flushAll(). */
    void feed (const juce::MidiBuffer& events);
    void feed (const juce::MidiBuffer&&) = delete;

    /** True when an event lies exactly at position; event then views it (its bytes stay valid until
        flush() or flushAll()). Call repeatedly for one position until it answers false: several events
        at one position all arrive there, in order. An event at a position already passed is never
        delivered in this block. */
    bool isMessageAtSamplePosition (juce::MidiMessageMetadata& event, int position);

    /** Ends a block of numSamples samples: events inside it are dropped, events at or after its end
        wait for the next block, shifted by -numSamples. */
    void flush (int numSamples);

    /** Drops every event, carried over or fed; nothing is delivered until the next feed(). */
    void flushAll();

private:
    //==============================================================================
    bool readNext (juce::MidiMessageMetadata& event) noexcept;
    void rewind() noexcept;

    const juce::MidiBuffer* incoming = nullptr;
    juce::MidiBuffer carried, spare;
    juce::MidiBufferIterator nextCarried, endCarried, nextIncoming, endIncoming;
    juce::MidiMessageMetadata held;
    bool eventHeld = false;

    JUCE_DECLARE_NON_COPYABLE (MidiManager)
};
