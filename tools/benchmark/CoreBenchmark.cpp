// Cost of the voice core per sample: every voice sounding, every voice idle, and idle again after every
// voice has sounded and died away (which must cost no more than never having sounded). Rendering runs under
// the denormal guard, as the render loop does.

#include "KarvelonCore.h"
#include "dsp/DenormalFlushGuard.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
constexpr int blockSize = 512;
constexpr float sampleRate = 44100.0f;

void prepare (KarvelonCore& core, bool hatsLinked)
{
    core.setSampleRate (sampleRate);
    for (int i = 0; i < KarvelonCore::numParameters; ++i)
        core.setParameter (i, 0.5f);
    core.setParameter (KarvelonCore::tomsLinkedSwitch, 0.0f);
    core.setParameter (KarvelonCore::hiHatsLinkedSwitch, hatsLinked ? 1.0f : 0.0f);
}

void triggerAll (KarvelonCore& core)
{
    for (int instrument = 0; instrument < KarvelonCore::numVoiceOutputs; ++instrument)
        core.trigger (instrument, 1.0f);
}

void renderBlock (KarvelonCore& core, std::array<double, KarvelonCore::numVoiceOutputs>& out)
{
    for (int i = 0; i < blockSize; ++i)
    {
        core.process (out.data());
        benchmark::DoNotOptimize (out);
    }
}

void reportPerSample (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns/sample"] = benchmark::Counter ((double) (state.iterations() * blockSize),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// All seven voices retriggered every 0.1 s, so that they never fall silent.
void coreSounding (benchmark::State& state)
{
    const DenormalFlushGuard guard;
    KarvelonCore core (nullptr);
    prepare (core, state.range (0) != 0);
    std::array<double, KarvelonCore::numVoiceOutputs> out {};
    int sinceTrigger = 1 << 30;

    for (auto _ : state)
    {
        if (sinceTrigger >= (int) (sampleRate * 0.1f))
        {
            triggerAll (core);
            sinceTrigger = 0;
        }
        renderBlock (core, out);
        sinceTrigger += blockSize;
    }
    reportPerSample (state);
}

// Idle from the start (second argument 0), or after every voice was hit once and left to die away for a
// minute of audio (1): the two must cost the same.
void coreIdle (benchmark::State& state)
{
    const DenormalFlushGuard guard;
    KarvelonCore core (nullptr);
    prepare (core, state.range (0) != 0);
    std::array<double, KarvelonCore::numVoiceOutputs> out {};

    if (state.range (1) != 0)
    {
        triggerAll (core);
        for (int i = 0; i < (int) sampleRate * 60 / blockSize; ++i)
            renderBlock (core, out);
    }

    for (auto _ : state)
        renderBlock (core, out);
    reportPerSample (state);
}
} // namespace

// First argument: 0 = hi-hats separate, 1 = hi-hats linked. Separate hi-hats never end by design (only
// the shared path runs an end-of-sound follower), so after sounding they keep computing.
BENCHMARK (coreSounding)->ArgName ("hatsLinked")->Arg (0)->Arg (1);
BENCHMARK (coreIdle)->ArgNames ({ "hatsLinked", "afterSounding" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
