// Cost of the whole render loop per sample: a busy chain that keeps all seven voices sounding, mixed to
// sixteen channels with the trigger pulse and the lamps, against the voice core alone (its voices and its
// trigger pulse) fed the very same triggers in the same run; and the loop stopped and silent. Also the worst 512-sample
// block of ten seconds against the median block.

#include "Karvelon.h"
#include "KarvelonCore.h"
#include "KarvelonSeq.h"
#include "StartedMachine.h"
#include "dsp/DenormalFlushGuard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;
constexpr int blocksInTenSeconds = (int) (10.0 * sampleRate) / blockSize;

struct Trigger
{
    int instrument;
    float velocity;
    long sample;
};

/** The product's core, noting its triggers when asked (to replay them on a bare core). */
class NotingCore final : public KarvelonCore
{
public:
    using KarvelonCore::KarvelonCore;

    void trigger (int instrument, float velocity) override
    {
        if (log != nullptr)
            log->push_back ({ instrument, velocity, samples });

        KarvelonCore::trigger (instrument, velocity);
    }

    void process (double* outputs) override
    {
        KarvelonCore::process (outputs);
        ++samples;
    }

    std::vector<Trigger>* log = nullptr;
    long samples = 0;
};

/** The product with the noting core. */
class BenchmarkDrumMachine final : public Karvelon
{
public:
    std::unique_ptr<DrumMachineCore> createCore() override { return std::make_unique<NotingCore> (this); }

    NotingCore& notingCore() { return static_cast<NotingCore&> (*getCore()); }
};

/** A started machine; busy: every voice on every step of a fast chain, each voice on its own output,
    the trigger pulse on, playing; otherwise stopped with nothing to play. */
std::unique_ptr<BenchmarkDrumMachine> makeMachine (const juce::File& support, bool busy)
{
    auto machine = startMachine<BenchmarkDrumMachine> (support, sampleRate, blockSize);
    machine->setIntSeqState (true);

    for (int i = 0; i < KarvelonCore::numParameters; ++i)
        machine->getCore()->setParameter (i, 0.5f);

    if (! busy)
        return machine;

    auto& seq = static_cast<KarvelonSeq&> (*machine->getSeq());

    for (int p = 0; p < 3; ++p)
    {
        auto& pattern = seq.getPattern (p);
        pattern.setTempo (140.0 + 10.0 * p);
        pattern.setScale (4);

        for (int step = 0; step < KarvelonPattern::numSteps; ++step)
            for (int track = 0; track < KarvelonPattern::numTracks; ++track)
                pattern.setStepValue (track, step, 1 + (step + track) % 2);
    }

    seq.setChain (0, 2, 0);

    for (int v = 0; v < machine->getNumOfVoices(); ++v)
        machine->setCurrentOutputAssign (v, 1 + v);

    machine->getCore()->setTriggerOutputState (true);
    machine->setStartStopRequest (1);
    return machine;
}

void reportPerSample (benchmark::State& state, double seconds, long samples, const char* name)
{
    state.counters[name] = 1.0e9 * seconds / (double) samples;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// The loop with everything sounding, beside the bare core replaying the same triggers. Each
// iteration is ten seconds of audio in 512-sample blocks.
void renderLoopBusy (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile support ("support");

    // The triggers of ten seconds, noted once.
    std::vector<Trigger> triggers;
    triggers.reserve (1 << 16);
    {
        auto noting = makeMachine (support.getFile(), true);
        noting->notingCore().log = &triggers;
        juce::AudioBuffer<float> buffer (16, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocksInTenSeconds; ++b)
            noting->processBlock (buffer, midi);
    }

    std::vector<double> blockSeconds;
    blockSeconds.reserve ((size_t) blocksInTenSeconds * 64);
    double loopSeconds = 0.0, coreSeconds = 0.0;
    long samples = 0;

    for (auto _ : state)
    {
        auto machine = makeMachine (support.getFile(), true);
        // The bare core: a core set up exactly as the playing machine's, driven directly, its trigger
        // pulse rendered too (the pulse is the core's work, not the loop's).
        auto bare = makeMachine (support.getFile(), false);
        auto& core = bare->notingCore();
        core.setTriggerOutputState (true);

        juce::AudioBuffer<float> buffer (16, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (DrumMachine::midiOutReservedBytes);
        std::vector<double> voices (KarvelonCore::numVoiceOutputs);
        size_t next = 0;

        for (int b = 0; b < blocksInTenSeconds; ++b)
        {
            auto start = std::chrono::steady_clock::now();
            {
                const DenormalFlushGuard guard;

                for (int s = 0; s < blockSize; ++s)
                {
                    const long at = (long) b * blockSize + s;

                    for (; next < triggers.size() && triggers[next].sample == at; ++next)
                        core.trigger (triggers[next].instrument, triggers[next].velocity);

                    core.process (voices.data());
                    benchmark::DoNotOptimize (voices.data());
                    benchmark::DoNotOptimize (core.processTriggerOutput());
                }
            }
            coreSeconds += secondsSince (start);
            midi.clear();
            start = std::chrono::steady_clock::now();
            machine->processBlock (buffer, midi);
            const auto loopBlock = secondsSince (start);
            blockSeconds.push_back (loopBlock);
            loopSeconds += loopBlock;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        samples += (long) blocksInTenSeconds * blockSize;
    }

    std::sort (blockSeconds.begin(), blockSeconds.end());
    reportPerSample (state, loopSeconds, samples, "loop ns/sample");
    reportPerSample (state, coreSeconds, samples, "core ns/sample");
    state.counters["loop adds %"] = 100.0 * (loopSeconds / coreSeconds - 1.0);
    state.counters["worst/median block"] = blockSeconds.back() / blockSeconds[blockSeconds.size() / 2];
}

// Stopped and silent: no pattern plays, no voice sounds; what the block costs on its own, beside the
// idle core alone in the same run.
void renderLoopStoppedSilent (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile support ("support");
    auto machine = makeMachine (support.getFile(), false);
    auto bare = makeMachine (support.getFile(), false);
    auto& core = bare->notingCore();
    juce::AudioBuffer<float> buffer (16, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> voices (KarvelonCore::numVoiceOutputs);
    double loopSeconds = 0.0, coreSeconds = 0.0;
    long samples = 0;

    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        machine->processBlock (buffer, midi);
        loopSeconds += secondsSince (start);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        start = std::chrono::steady_clock::now();
        {
            const DenormalFlushGuard guard;

            for (int s = 0; s < blockSize; ++s)
            {
                core.process (voices.data());
                benchmark::DoNotOptimize (voices.data());
            }
        }
        coreSeconds += secondsSince (start);
        samples += blockSize;
    }

    reportPerSample (state, loopSeconds, samples, "loop ns/sample");
    reportPerSample (state, coreSeconds, samples, "idle core ns/sample");
}
} // namespace

BENCHMARK (renderLoopBusy)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (renderLoopStoppedSilent);
