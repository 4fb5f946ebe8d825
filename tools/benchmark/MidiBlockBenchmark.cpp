// Cost per event of the host's MIDI on its way through the render loop: as many events as the host adapter's
// intake holds (131,072, a cell each) in one block, against the same events spread over 1,000 blocks; and the
// time of one block with 30,000 note-ons on one sample.

#include "Karvelon.h"
#include "StartedMachine.h"
#include "midi/MidiBufferWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;
constexpr int intakeEvents = 131072;
constexpr int numBlocks = 1000;

/** A key that the factory drum map leaves unassigned and that selects no host pattern: its notes go the whole
    way through the render loop's MIDI handling and play nothing, so the audio costs the same whichever block
    they come in. */
constexpr int silentKey = 110;

std::unique_ptr<Karvelon> makeMachine (const juce::File& support)
{
    auto machine = startMachine<Karvelon> (support, sampleRate, blockSize);
    // Notes go through the drum map.
    machine->setIntSeqState (false);
    return machine;
}

/** The i-th event of a mix of what hosts send: notes, aftertouch, controllers, pitch bend and a system
    exclusive message of 20 bytes (longer than a message keeps in place). */
juce::MidiMessage mixedEvent (int i)
{
    switch (i % 8)
    {
        case 0:
            return juce::MidiMessage::noteOn (1, silentKey, (juce::uint8) 100);
        case 1:
            return juce::MidiMessage::aftertouchChange (1, silentKey, i % 128);
        case 2:
            return juce::MidiMessage::controllerEvent (1, 3, i % 128);
        case 3:
            return juce::MidiMessage::noteOff (1, silentKey);
        case 4:
            return juce::MidiMessage::channelPressureChange (1, i % 128);
        case 5:
            return juce::MidiMessage::pitchWheel (1, (i * 37) % 16384);
        case 6:
        {
            juce::uint8 sysEx[18] = { 0x7d };
            sysEx[1] = (juce::uint8) (i % 128);
            return juce::MidiMessage::createSysExMessage (sysEx, (int) sizeof (sysEx));
        }
        default:
            return juce::MidiMessage::noteOn (1, silentKey, (juce::uint8) 0);
    }
}

/** The schedule's blocks: the intake's worth of events spread evenly over the first numBlocksWithEvents blocks,
    and over the samples of each or all on its first sample, the later blocks empty. */
std::vector<juce::MidiBuffer> makeSchedule (int numBlocksWithEvents, bool onFirstSample)
{
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int b = 0; b < numBlocksWithEvents; ++b)
    {
        const int first = (int) ((long) intakeEvents * b / numBlocksWithEvents);
        const int end = (int) ((long) intakeEvents * (b + 1) / numBlocksWithEvents);

        for (int i = first; i < end; ++i)
        {
            const auto message = mixedEvent (i);
            const auto position = onFirstSample ? 0 : (juce::int32) ((long) (i - first) * blockSize / (end - first));
            MidiBufferWriter::append (blocks[(size_t) b], message, position);
        }
    }

    return blocks;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Renders the schedule's blocks as a host does, each block's events copied into a buffer with room for a full
    intake (as the adapter's is), and returns the seconds spent in processBlock. */
double renderSchedule (Karvelon& machine, const std::vector<juce::MidiBuffer>& blocks, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (16, blockSize);
    double seconds = 0.0;

    for (const auto& block : blocks)
    {
        MidiBufferWriter::copy (block, midi);
        const auto start = std::chrono::steady_clock::now();
        machine.processBlock (buffer, midi);
        seconds += secondsSince (start);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    return seconds;
}

// The intake's worth of events in the first of 1,000 blocks (blocks:1) or spread over all of them (blocks:1000),
// over the samples of each block or on its first sample. Each iteration also renders the same 1,000 blocks with
// no events: the difference is what the events cost, and "ns/event" divides it by their number. One event every
// four samples (1,000 blocks, over the samples) costs about twice what one of a burst does (50 against 25 ns):
// each comes between two samples of the voices, which then run slower. On the first sample of each block the
// events cost what they cost in one block.
void midiEventsPerBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile support ("support");
    auto machine = makeMachine (support.getFile());
    const auto withEvents = makeSchedule ((int) state.range (0), state.range (1) != 0);
    const auto withoutEvents = makeSchedule (0, false);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) intakeEvents * 24);
    double eventSeconds = 0.0, emptySeconds = 0.0;

    for (auto _ : state)
    {
        eventSeconds += renderSchedule (*machine, withEvents, midi);
        emptySeconds += renderSchedule (*machine, withoutEvents, midi);
    }

    const auto iterations = (double) state.iterations();
    state.counters["ns/event"] = 1.0e9 * (eventSeconds - emptySeconds) / (iterations * intakeEvents);
    state.counters["block ms"] = 1.0e3 * eventSeconds / (iterations * numBlocks);
}

// One block with 30,000 note-ons of the bass drum's key on its first sample, through the drum map.
void noteOnsOnOneSample (benchmark::State& state)
{
    constexpr int numNotes = 30000, bassDrumKey = 36;
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile support ("support");
    auto machine = makeMachine (support.getFile());
    juce::MidiBuffer notes;

    for (int i = 0; i < numNotes; ++i)
    {
        MidiBufferWriter::append (notes, juce::MidiMessage::noteOn (1, bassDrumKey, (juce::uint8) (1 + i % 127)), 0);
    }

    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) notes.data.size());
    const std::vector<juce::MidiBuffer> oneBlock { notes };
    double seconds = 0.0;

    for (auto _ : state)
        seconds += renderSchedule (*machine, oneBlock, midi);

    state.counters["block ms"] = 1.0e3 * seconds / (double) state.iterations();
}
} // namespace

BENCHMARK (midiEventsPerBlock)
    ->ArgNames ({ "blocks", "onFirstSample" })
    ->ArgsProduct ({ { 1, numBlocks }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (20);
BENCHMARK (noteOnsOnOneSample)->Unit (benchmark::kMillisecond)->Iterations (3);
