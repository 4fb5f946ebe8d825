#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/**
    The largest magnitude a stereo mix has reached, over every block it was given: a negative excursion
    counts as much as a positive one (1 is full scale).

    Threads: one thread adds blocks at a time (the one that renders); any thread may read the peak.
*/
class MixPeak
{
public:
    MixPeak() = default;

    /** Takes the block's largest magnitude, of either sign, on either channel, into the peak. */
    void add (const float* left, const float* right, int frames) noexcept;

    /** The peak so far; 0 before any block. */
    float get() const noexcept { return peak.load (std::memory_order_relaxed); }

private:
    std::atomic<float> peak { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (MixPeak)
};
