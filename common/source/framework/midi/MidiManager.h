#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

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
    MidiManager() = default;

    /** Reserves room for maxCarriedBytes bytes of carried events, twice (the events carried and the ones
        carried on from them), and from then on carries at most that many bytes, each event counted with
        its 6-byte header, from one block to the next: past that the latest events are dropped, so that a
        host that stamps its events far ahead makes nothing grow on the render thread. The caller passes
        the largest block its host hands over. Until the first prepare() nothing is dropped, and the room
        grows as it must. Not on the render thread: it allocates, the first time. */
    void prepare (size_t maxCarriedBytes);

    /** Rereads the block from its first event, the carried events merged with the ones fed; forgets the
        event held ahead. Between flush() and the next feed() only the carried events are read. */
    void resetIterator() noexcept;

    /** Starts a block: its events are those of events from position 0 on (earlier ones are dropped),
        after anything carried over. events is read in place until flush() or flushAll(). */
    void feed (const juce::MidiBuffer& events);
    void feed (const juce::MidiBuffer&&) = delete;

    /** True when an event lies exactly at position; event then views it (its bytes stay valid until
        flush() or flushAll()). Call repeatedly for one position until it answers false: several events
        at one position all arrive there, in order. An event at a position already passed is never
        delivered in this block. Allocates nothing. */
    bool isMessageAtSamplePosition (juce::MidiMessageMetadata& event, int position);

    /** The same, with message a copy of the event, its time stamp the event's sample position; message is
        left alone when the answer is false. The copy of a message longer than 8 bytes allocates, as
        juce::MidiMessage does: a render loop reads through the overload above. */
    bool isMessageAtSamplePosition (juce::MidiMessage& message, int position);

    /** Ends a block of numSamples samples: events inside it are dropped, events at or after its end
        wait for the next block, shifted by -numSamples. */
    void flush (int numSamples);

    /** Drops every event, carried over or fed; nothing is delivered until the next feed(). */
    void flushAll();

    /** Swaps the two buffers, the carried events and the spare ones, and rewinds (resetIterator()); the
        events fed, if any, stay. After flush() the spare buffer holds the events that had been carried
        into the block it ended, on that block's time base; before the first flush() and after flushAll()
        it is empty. Allocates nothing. */
    void switchBuffers() noexcept;

private:
    //==============================================================================
    bool readNext (juce::MidiMessageMetadata& event) noexcept;

    const juce::MidiBuffer* incoming = nullptr;
    juce::MidiBuffer carried, spare;
    juce::MidiBufferIterator nextCarried, endCarried, nextIncoming, endIncoming;
    juce::MidiMessageMetadata held;
    bool eventHeld = false;
    size_t maxCarried = std::numeric_limits<size_t>::max();

    JUCE_DECLARE_NON_COPYABLE (MidiManager)
};
