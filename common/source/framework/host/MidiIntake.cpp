/*
 * Double-buffered MIDI handoff: adds write, under the lock, into the buffer that bit 0 of state
 * selects and set bit 1 while writing. takeInto flips bit 0 only when no add is marked, then swaps
 * out the buffer that was being filled.
 */
#include "host/MidiIntake.h"

void MidiIntake::prepare (int bytes)
{
    const juce::ScopedLock sl (incomingLock);

    for (auto& b : buffers)
    {
        b.clear();
        b.ensureSize ((size_t) bytes);
    }
}

void MidiIntake::add (const juce::uint8* data, int numBytes, int samplePosition)
{
    const juce::ScopedLock sl (incomingLock);
    const auto s = state.fetch_or (addingFlag, std::memory_order_acquire);
    buffers[s & fillingMask].addEvent (data, numBytes, samplePosition);
    state.fetch_and (~addingFlag, std::memory_order_release);
}

bool MidiIntake::takeInto (juce::MidiBuffer& block) noexcept
{
    auto s = state.load (std::memory_order_relaxed);

    // An add that sets its flag after the load changes state, so the compare-exchange fails rather
    // than flipping mid-add.
    if ((s & addingFlag) != 0 ||
        ! state.compare_exchange_strong (s, s ^ fillingMask, std::memory_order_acq_rel, std::memory_order_relaxed))
        return false;

    auto& taken = buffers[s & fillingMask];
    // Cleared first so that the storage swapped back into the intake starts empty for the next
    // fill.
    block.clear();
    block.swapWith (taken);
    return true;
}
