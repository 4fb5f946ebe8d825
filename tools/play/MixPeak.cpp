#include "MixPeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

void MixPeak::add (const float* left, const float* right, int frames) noexcept
{
    if (frames <= 0)
        return;

    const auto l = juce::FloatVectorOperations::findMinAndMax (left, frames);
    const auto r = juce::FloatVectorOperations::findMinAndMax (right, frames);
    const auto blockPeak = juce::jmax (-l.getStart(), l.getEnd(), -r.getStart(), r.getEnd());

    // One thread adds at a time, so a plain load and store keep the running maximum.
    if (blockPeak > peak.load (std::memory_order_relaxed))
        peak.store (blockPeak, std::memory_order_relaxed);
}
