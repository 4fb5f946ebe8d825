#pragma once

#include "DrumMap.h"

#include <atomic>

/**
    Hands whole drum maps to the render thread without a lock: a triple buffer of key entries.

    The writer fills the spare copy and swaps it with the one waiting; the render thread takes up the
    waiting copy at the start of a block, when it holds no entry of its old one. Neither side waits,
    nothing is allocated or freed after construction, and the render thread never sees a map half
    written: a note during a load finds either the old map or the new one.

    One writer at a time (the drum machine serialises them); one reading thread.
*/
class DrumMapHandOver
{
public:
    /** Every copy starts with every key unassigned. */
    DrumMapHandOver();

    /** Publishes entries; the render thread sees them from its next takeUpLatest(). Writer side. */
    void publish (const DrumMap::Entries& entries) noexcept;

    /** Makes the latest published entries the render thread's own; true when they changed. Render thread,
        at the start of a block. */
    bool takeUpLatest() noexcept;

    /** The render thread's entry for key (unassigned outside 0..127). Render thread. */
    int getInstrument (int key) const noexcept
    {
        return juce::isPositiveAndBelow (key, DrumMap::numKeys) ? (int) copies[(size_t) reading][(size_t) key]
                                                                : DrumMap::unassigned;
    }

private:
    static constexpr int freshBit = 4;
    static constexpr int indexMask = 3;

    std::array<DrumMap::Entries, 3> copies;

    /** The copy waiting between the two sides, with freshBit while the reader has not taken it up. */
    std::atomic<int> waiting { 1 };
    int writing = 2;
    int reading = 0;

    static_assert (std::atomic<int>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (DrumMapHandOver)
};
