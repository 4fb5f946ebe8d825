// Where the render loop puts every trigger: checked against sample positions worked out from the
// patterns' tempo, scale, shuffle and flam alone, whatever the block sizes the host chooses.

#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 44100.0;

struct PatternSettings
{
    double tempo;
    int scale;
    double shuffle;
    int length;
};

/** Bass drum on every step, an accented snare on every odd step, the accent lane on every third. */
void fill (KarvelonPattern& p, const PatternSettings& settings)
{
    p.clear (-1);
    p.setTempo (settings.tempo);
    p.setScale (settings.scale);
    p.setShuffle (settings.shuffle);
    p.setLength (settings.length);

    for (int step = 0; step < KarvelonPattern::numSteps; ++step)
    {
        p.setStepValue (0, step, KarvelonStep::normalValue);

        if (step % 2 == 1)
            p.setStepValue (1, step, KarvelonStep::accentedValue);

        if (step % 3 == 0)
            p.setStepValue (KarvelonPattern::accentTrack, step, KarvelonStep::accentedValue);
    }
}

/** A moment in samples, exact (long double), from the start of the rendering. */
using Moment = long double;

bool isNearWholeSample (Moment m)
{
    return std::fabs (m - std::round (m)) < 1.0e-6L;
}

/** Where a step begins within its pattern, in samples: even steps on the grid of two steps, odd steps
    one step later, delayed by the shuffle (a fraction of a step). */
Moment stepOffset (const PatternSettings& p, int step, Moment extra = 0.0L)
{
    const Moment samplesPerQuarter = 60.0L * (Moment) sampleRate / (Moment) p.tempo;
    const Moment stepQuarters = 1.0L / (Moment) p.scale;
    const Moment shuffle = step % 2 == 1 ? (Moment) p.shuffle : 0.0L;
    return ((Moment) step + shuffle + extra) * stepQuarters * samplesPerQuarter;
}

struct Expected
{
    std::vector<Moment> bassDrum, snare, accent;
};

/** The chain plays its patterns in turn from sample 0, each pass beginning at the exact moment the one
    before ends (the step point after its last step), however many passes came before: nothing is lost
    at the joins. With a flam the accent lane sounds again a flam later. */
Expected expectedTriggers (const std::vector<PatternSettings>& chain, double flam, long numSamples)
{
    Expected e;
    Moment start = 0.0L;

    for (size_t k = 0;; k = (k + 1) % chain.size())
    {
        const auto& p = chain[k];

        for (int step = 0; step < p.length; ++step)
        {
            const Moment at = start + stepOffset (p, step);

            if (at >= (Moment) numSamples)
                return e;

            e.bassDrum.push_back (at);

            if (step % 2 == 1)
                e.snare.push_back (at);

            if (step % 3 == 0)
            {
                e.accent.push_back (at);

                if (flam > 0.0)
                    e.accent.push_back (start + stepOffset (p, step, (Moment) flam));
            }
        }

        start += stepOffset (p, p.length);
    }
}

/** Every trigger on its sample: exactly the last whole sample at or before its moment, or within one
    sample where the moment is itself a whole sample (the clock counts its position in floating point
    and may land on either side). */
void expectAtMoments (const std::vector<long>& actual, std::vector<Moment> expected, long numSamples, const char* what)
{
    std::sort (expected.begin(), expected.end());

    // The last samples are left out: a moment there may fall on either side of the end.
    while (! expected.empty() && expected.back() >= (Moment) (numSamples - 2))
        expected.pop_back();

    std::vector<long> inside;

    for (const auto s : actual)
        if (s < numSamples - 2)
            inside.push_back (s);

    ASSERT_EQ (inside.size(), expected.size()) << what;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto m = expected[i];

        if (isNearWholeSample (m))
            EXPECT_LE (std::abs (inside[i] - (long) std::round (m)), 1) << what << " #" << i;
        else
            EXPECT_EQ (inside[i], (long) std::floor (m)) << what << " #" << i << " at " << (double) m;
    }
}

std::unique_ptr<RenderTestMachine> chainMachine (const juce::File& support, const std::vector<PatternSettings>& chain,
                                                 double flam)
{
    auto machine = RenderTestMachine::start (support, flam, sampleRate);
    auto& seq = machine->sequencer();

    for (size_t k = 0; k < chain.size(); ++k)
        fill (seq.getPattern ((int) k), chain[k]);

    seq.setChain (0, (int) chain.size() - 1, 0);
    machine->setIntSeqState (true);
    machine->setIntSyncState (true);
    machine->setStartStopRequest (1);
    return machine;
}
} // namespace

TEST (RenderLoopTiming, EveryTriggerLandsOnItsAnalyticSampleWhateverTheBlockSizes)
{
    struct Case
    {
        const char* what;
        std::vector<PatternSettings> chain;
        double flam;
        juce::int64 seed;
    };

    // The tempo changes inside blocks, where the chain moves to a pattern of another tempo. Shuffle and
    // flam together stay below one step, so that each step's grace point comes before the next step.
    const Case cases[] = {
        { "straight steps, no flam", { { 121.0, 4, 0.0, 16 }, { 97.5, 3, 0.0, 5 }, { 173.2, 8, 0.0, 7 } }, 0.0, 1 },
        { "shuffled, flammed", { { 121.0, 4, 0.5, 16 }, { 97.5, 3, 0.25, 5 }, { 173.2, 8, 0.7, 7 } }, 0.25, 2 },
        { "fast and short", { { 300.0, 8, 0.3, 3 }, { 33.3, 6, 0.1, 1 }, { 211.1, 4, 0.0, 11 } }, 0.121, 3 },
    };

    constexpr long numSamples = 400000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TemporaryFile support ("support");
        auto machine = chainMachine (support.getFile(), c.chain, c.flam);
        juce::Random random (c.seed);

        while (machine->getRenderedSamples() < numSamples)
            machine->renderBlock (
                (int) juce::jmin ((long) random.nextInt ({ 1, 4097 }), numSamples - machine->getRenderedSamples()));

        const auto expected = expectedTriggers (c.chain, c.flam, numSamples);
        expectAtMoments (machine->triggerSamples (0), expected.bassDrum, numSamples, "bass drum");
        expectAtMoments (machine->triggerSamples (1), expected.snare, numSamples, "snare");

        // Without a flam the grace point falls on the step itself, where the accent lane sounds twice.
        if (c.flam > 0.0)
            expectAtMoments (machine->triggerSamples (KarvelonPattern::accentTrack), expected.accent, numSamples,
                             "accent lane");
    }
}

TEST (RenderLoopTiming, AChainKeepsTimeOverTwoHundredAndFiftySixPasses)
{
    // Passes of different lengths, scales and tempos, one after another, 64 rounds of the chain: 1.9, 1.0,
    // 0.3 and 1.8 seconds a pass, about 325 seconds in all. A pass that began a sample late would put every
    // later step one more sample behind; a step played twice at a join shows as one trigger too many.
    const std::vector<PatternSettings> chain {
        { 124.0, 4, 0.0, 16 }, { 97.5, 3, 0.2, 5 }, { 173.2, 8, 0.0, 7 }, { 60.7, 6, 0.45, 11 }
    };
    constexpr int rounds = 64;
    Moment chainSamples = 0.0L;

    for (const auto& p : chain)
        chainSamples += stepOffset (p, p.length);

    // A little way into the 257th pass, so that the first step after the last join is checked too.
    const auto numSamples = (long) (rounds * chainSamples + stepOffset (chain[0], 1)) + 10;

    juce::TemporaryFile support ("support");
    auto machine = chainMachine (support.getFile(), chain, 0.0);

    while (machine->getRenderedSamples() < numSamples)
        machine->renderBlock ((int) juce::jmin (4096L, numSamples - machine->getRenderedSamples()));

    const auto expected = expectedTriggers (chain, 0.0, numSamples);
    ASSERT_EQ (expected.bassDrum.size(), (size_t) (rounds * (16 + 5 + 7 + 11) + 2));
    expectAtMoments (machine->triggerSamples (0), expected.bassDrum, numSamples, "bass drum");
    expectAtMoments (machine->triggerSamples (1), expected.snare, numSamples, "snare");

    // The generated MIDI says the same: one note-on of the bass drum's key on each of its steps' samples.
    int bassDrumKey = -1;

    for (int key = 127; key >= 0; --key)
        if (machine->getAssignedInstrument (key) == 0)
            bassDrumKey = key;

    ASSERT_GE (bassDrumKey, 0);
    std::vector<long> noteOns;

    for (const auto& e : machine->midiOutLog)
        if (e.message.isNoteOn() && e.message.getNoteNumber() == bassDrumKey)
            noteOns.push_back (e.sample);

    EXPECT_EQ (noteOns, machine->triggerSamples (0));
}

TEST (RenderLoopTiming, TheInternalClockRendersBitIdenticalAudioForAnyBlockSize)
{
    const PatternSettings busy { 133.3, 4, 0.35, 16 };
    constexpr long numSamples = 100000;
    std::vector<std::vector<float>> reference;

    for (const int blockSize : { 4096, 1, 7, 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        juce::TemporaryFile support ("support");
        auto machine = chainMachine (support.getFile(), { busy, { 90.0, 3, 0.0, 7 } }, 0.0);
        auto& pattern = machine->sequencer().getPattern (0);

        for (int step = 0; step < KarvelonPattern::numSteps; ++step)
            for (int voice = 0; voice < 7; ++voice)
                if ((step + voice) % 3 == 0)
                    pattern.setStepValue (voice, step, 1 + step % 2);

        for (int voice = 0; voice < 7; ++voice)
            machine->setCurrentOutputAssign (voice, 1 + voice);

        machine->getCore()->setTriggerOutputState (true);
        std::vector<std::vector<float>> audio;

        while (machine->getRenderedSamples() < numSamples)
            machine->renderBlock ((int) juce::jmin ((long) blockSize, numSamples - machine->getRenderedSamples()), {},
                                  &audio);

        if (reference.empty())
        {
            reference = audio;

            for (int c = 0; c < 16; ++c)
                EXPECT_GT (juce::FloatVectorOperations::findMaximum (audio[(size_t) c].data(), (int) numSamples), 0.0f)
                    << "channel " << c << " stays silent: the comparison proves little there";

            continue;
        }

        for (size_t c = 0; c < reference.size(); ++c)
            EXPECT_TRUE (audio[c] == reference[c]) << "channel " << c;
    }
}
