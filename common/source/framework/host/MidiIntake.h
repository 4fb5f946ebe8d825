#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/**
    Collects the host's MIDI between render cycles and hands it to the render thread.

    Host threads add events under the intake lock, which only they take: an add waits at most for
    another add, never for a render. The render thread takes everything collected without any lock: the
    events go into one of two buffers, and the render thread flips which one the adds fill, then owns
    the other. When an add is under way at that very moment, the render leaves the events where they are
    for the next cycle rather than wait. Nothing is ever dropped; an add may grow its buffer (on the
    host's thread), the render never allocates.
*/
class MidiIntake final
{
public:
    MidiIntake() = default;

    /** Empties both buffers and gives each room for bytes of events. Not while a render may run. */
    void prepare (int bytes);

    /** Appends one message at a sample position of the next block. Any thread. */
    void add (const juce::uint8* data, int numBytes, int samplePosition);

    /** Render thread: replaces block's events with all collected ones, leaving the intake empty, unless an
        add is under way; then block is left alone and false is returned. Never waits or allocates. */
    bool takeInto (juce::MidiBuffer& block) noexcept;

    MidiIntake (const MidiIntake&) = delete;
    MidiIntake& operator= (const MidiIntake&) = delete;

private:
    // Bit 0: the buffer that adds fill; bit 1: an add is filling it.
    static constexpr unsigned fillingMask = 1u, addingFlag = 2u;

    juce::CriticalSection incomingLock;
    juce::MidiBuffer buffers[2];
    std::atomic<unsigned> state { 0 };
};
