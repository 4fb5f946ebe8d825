// Cost per sample of each voice while it sounds, and while it is idle after a hit has long ended.
// Rendering runs in blocks under DenormalFlushGuard, as the render loop does; the "NoFlush" runs show the
// stall that the guard prevents once the peak follower has decayed into denormals.

#include "KarvelonBassDrum.h"
#include "KarvelonHiTom.h"
#include "KarvelonLowTom.h"
#include "KarvelonSnareDrum.h"
#include "dsp/DenormalFlushGuard.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <type_traits>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;
constexpr int retriggerEvery = 8192;  // keeps a sounding voice in its loud part
constexpr int idleAfterHit = 8000000; // enough for the peak follower to reach the bottom of the denormals

struct NoiseBlock
{
    NoiseBlock()
    {
        std::uint32_t seed = 12345;

        for (auto& v : values)
        {
            seed = seed * 1664525u + 1013904223u;
            v = (seed / 4294967296.0 - 0.5) * 1.5;
        }
    }

    std::array<double, blockSize> values;
};

const NoiseBlock noise;

template <typename Voice>
void prepare (Voice& voice)
{
    voice.setSampleRate (sampleRate);

    if constexpr (std::is_same_v<Voice, KarvelonBassDrum>)
    {
        voice.setTune (0.5);
        voice.setTone (0.5);
        voice.setDecay (0.5);
    }
    else if constexpr (std::is_same_v<Voice, KarvelonSnareDrum>)
    {
        voice.setTone (0.5);
        voice.setSnappy (0.5);
        voice.setTune (0.5);
    }
    else
    {
        voice.setTune (0.5);
        voice.setDecay (0.5);
    }

    voice.setLevel (1.0);
}

template <typename Voice>
double renderBlock (Voice& voice)
{
    double sum = 0.0;

    for (int i = 0; i < blockSize; ++i)
    {
        if constexpr (std::is_same_v<Voice, KarvelonBassDrum>)
            sum += voice.process();
        else
            sum += voice.processInput (noise.values[(size_t) i]);
    }

    return sum;
}

// One block as the render loop runs it (under the guard), or without the guard.
template <bool flush, typename Voice>
double renderBlockFlushed (Voice& voice)
{
    if constexpr (flush)
    {
        DenormalFlushGuard guard;
        return renderBlock (voice);
    }
    else
    {
        return renderBlock (voice);
    }
}

void reportPerSample (benchmark::State& state)
{
    state.counters["perSample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Voice>
void sounding (benchmark::State& state)
{
    Voice voice;
    prepare (voice);
    int sinceTrigger = retriggerEvery;

    for (auto _ : state)
    {
        if (sinceTrigger >= retriggerEvery)
        {
            voice.trigger (1.0);
            sinceTrigger = 0;
        }

        benchmark::DoNotOptimize (renderBlockFlushed<true> (voice));
        sinceTrigger += blockSize;
    }

    reportPerSample (state);
}

template <typename Voice, bool flush>
void idleAfterSounding (benchmark::State& state)
{
    Voice voice;
    prepare (voice);
    voice.trigger (1.0);

    for (int i = 0; i < idleAfterHit / blockSize; ++i)
        benchmark::DoNotOptimize (renderBlockFlushed<flush> (voice));

    if (voice.isActive())
        state.SkipWithError ("the voice still sounds");

    for (auto _ : state)
        benchmark::DoNotOptimize (renderBlockFlushed<flush> (voice));

    reportPerSample (state);
}
} // namespace

#define KARVELON_VOICE_BENCHMARKS(Voice)                                                                               \
    BENCHMARK_TEMPLATE (sounding, Voice);                                                                              \
    BENCHMARK_TEMPLATE (idleAfterSounding, Voice, true)->Name ("idleAfterSounding<" #Voice ">");                       \
    BENCHMARK_TEMPLATE (idleAfterSounding, Voice, false)->Name ("idleAfterSoundingNoFlush<" #Voice ">");

KARVELON_VOICE_BENCHMARKS (KarvelonBassDrum)
KARVELON_VOICE_BENCHMARKS (KarvelonSnareDrum)
KARVELON_VOICE_BENCHMARKS (KarvelonLowTom)
KARVELON_VOICE_BENCHMARKS (KarvelonHiTom)
