#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** Where a channel, after being quiet (below a twentieth of its peak over the whole buffer) for a while, gets
    loud (above a fifth) between the samples from and to: the hits, accented or not. */
inline std::vector<int> findHits (const juce::AudioBuffer<float>& samples, int channel, int from, int to)
{
    constexpr int quietFor = 2000;
    const auto peak = samples.getMagnitude (channel, 0, samples.getNumSamples());
    std::vector<int> hits;
    int quiet = quietFor;
    bool armed = true;

    for (int s = from; s < std::min (to, samples.getNumSamples()); ++s)
    {
        const auto level = std::abs (samples.getSample (channel, s));
        quiet = level < 0.05f * peak ? quiet + 1 : 0;
        armed = armed || quiet >= quietFor;

        if (armed && level > 0.2f * peak)
        {
            hits.push_back (s);
            armed = false;
        }
    }

    return hits;
}
