// The machine played as a user plays it, through the editor's events only: patterns built step by step,
// copied to another slot, chained and played; the rendered triggers must be the patterns the events built.

#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
constexpr int bd = 0, sd = 1, lt = 2, ch = 6;
constexpr double sampleRate = 44100.0;

/** A user at the editor: each call is one button. */
struct User
{
    RenderTestMachine& m;

    void press (int uid) { m.processEvent (uid); }

    void pressStep (int button) { press (DrumMachine::firstPressStepEvent + button - 1); }

    void pressStepWithCtrl (int button) { press (DrumMachine::firstPressStepWithCtrlEvent + button - 1); }

    void selectAlone (int instrument) { press (DrumMachine::firstSelectAloneEvent + instrument); }

    /** A knob of the editor turned to value01. */
    void turn (int parameter, float value01) { m.processParameterAsFloat01 (parameter, value01); }
};

/** The instruments triggered on one sample. */
struct Hit
{
    long sample;
    std::set<int> instruments;
    float snareVelocity;
};

std::vector<Hit> groupBySample (const std::vector<RenderTestMachine::Trigger>& triggers)
{
    std::vector<Hit> hits;

    for (const auto& t : triggers)
    {
        if (hits.empty() || hits.back().sample != t.sample)
            hits.push_back ({ t.sample, {}, 0.0f });

        hits.back().instruments.insert (t.instrument);

        if (t.instrument == sd)
            hits.back().snareVelocity = t.velocity;
    }

    return hits;
}

/** The steps a pattern plays, from its track strings: for each step with a hit, its instruments. */
struct ExpectedStep
{
    double offsetInSteps;
    std::set<int> instruments;
    bool accentedSnare;
};

std::vector<ExpectedStep> stepsOf (const std::vector<juce::String>& tracks, int length, double shuffle)
{
    std::vector<ExpectedStep> steps;

    for (int k = 0; k < length; ++k)
    {
        ExpectedStep step { k % 2 == 0 ? (double) k : k + shuffle, {}, false };

        for (int i = 0; i < (int) tracks.size(); ++i)
        {
            if (tracks[(size_t) i][k] != '.')
                step.instruments.insert (i);

            if (i == sd && tracks[(size_t) i][k] == 'O')
                step.accentedSnare = true;
        }

        if (! step.instruments.empty())
            steps.push_back (step);
    }

    return steps;
}
} // namespace

TEST (DrumMachineScenario, PatternsBuiltCopiedAndChainedThroughEventsPlayAsBuilt)
{
    juce::TemporaryFile support ("support");
    auto machine = RenderTestMachine::start (support.getFile(), 0.0, sampleRate);
    auto& m = *machine;
    auto& seq = m.sequencer();
    User user { m };

    // The sequencer on, then write mode: the stopped chain's first pattern, 0, is edited.
    if (m.getIntSeqState())
        user.press (DrumMachine::toggleInternalSequencerEvent);

    user.press (DrumMachine::toggleInternalSequencerEvent);
    ASSERT_TRUE (m.getParameterManager().getParameterAsBool (DrumMachine::internalSequencerStateIndex));
    user.press (DrumMachine::togglePatternWriteModeEvent);
    ASSERT_TRUE (m.isPattWriteModeActive());
    ASSERT_EQ (seq.getEditedPatternNumber(), 0);

    // A beat: bass drum on the quarters, a snare accented on 5 and plain on 11, hi-hats off the beat.
    user.selectAlone (bd);

    for (const int button : { 1, 5, 9, 13 })
        user.pressStep (button);

    user.selectAlone (sd);
    user.pressStep (5);
    user.pressStep (5);
    user.pressStep (11);
    user.selectAlone (ch);

    for (const int button : { 2, 6, 10 })
        user.pressStep (button);

    // Twelve steps long, shuffled, at 165 BPM.
    user.press (DrumMachine::toggleLengthModeEvent);
    user.pressStep (12);
    user.press (DrumMachine::toggleLengthModeEvent);
    user.turn (DrumMachine::patternShuffleIndex, 0.5f);
    user.turn (DrumMachine::patternTempoIndex, 0.5f);

    // Copied into slot 1, which keeps its own tempo, and given one more kick there.
    user.press (DrumMachine::copyPatternEvent);
    user.press (DrumMachine::nextEvent);
    user.press (DrumMachine::pasteEvent);
    user.selectAlone (bd);
    user.pressStep (2);

    // A random low tom in slot 1, thinned to half by its threshold: Next, Next, back to the first with
    // Prev, and kept with the product's tap-or-accept button.
    user.selectAlone (lt);
    user.turn (DrumMachine::firstRandomizerThresholdParameter + lt, 0.5f);
    user.press (DrumMachine::toggleRandomizerEvent);
    user.press (DrumMachine::nextEvent);
    const auto firstSeed = seq.getCurrentRandomSeed();
    user.press (DrumMachine::nextEvent);
    user.press (DrumMachine::prevEvent);
    ASSERT_EQ (seq.getCurrentRandomSeed(), firstSeed);
    ASSERT_EQ (seq.getEditedPatternNumber(), 1) << "Prev and Next walk the randomizer's seeds, not the patterns";
    ASSERT_TRUE (m.getParameterManager().getParameterAsBool (DrumMachine::randomizerActiveAndFilledIndex));

    std::vector<int> drawn, lit;

    for (int k = 0; k < KarvelonPattern::numSteps; ++k)
    {
        const bool heard = ! seq.isStepThinnedByRandomizer (&seq.getPattern (1), lt, k);
        drawn.push_back (heard ? seq.getPattern (1).getStepValue (lt, k) : KarvelonStep::emptyValue);

        if (m.getParameterManager().getParameterAsFloat (DrumMachine::firstStepStateIndex + k) > 0.0f)
            lit.push_back (k);
    }

    std::vector<int> heardInLength;

    for (int k = 0; k < 12; ++k)
        if (drawn[(size_t) k] != KarvelonStep::emptyValue)
            heardInLength.push_back (k);

    EXPECT_EQ (lit, heardInLength) << "the step lamps show the low tom's heard steps within the length";
    EXPECT_EQ (KarvelonPattern::numSteps - std::count (drawn.begin(), drawn.end(), KarvelonStep::emptyValue), 8);

    user.press (DrumMachine::tapOrAcceptEvent);
    user.press (DrumMachine::toggleRandomizerEvent);
    EXPECT_FALSE (seq.isRandomizerFilled());

    for (int k = 0; k < KarvelonPattern::numSteps; ++k)
        EXPECT_EQ (seq.getPattern (1).getStepValue (lt, k), drawn[(size_t) k]) << "accepted step " << k;

    // What the events built, read back as a user reads the step lamps.
    const auto& first = seq.getPattern (0);
    const auto& second = seq.getPattern (1);
    EXPECT_EQ (first.getTrackAsString (bd), "o...o...o...");
    EXPECT_EQ (first.getTrackAsString (sd), "....O.....o.");
    EXPECT_EQ (first.getTrackAsString (ch), ".o...o...o..");
    EXPECT_EQ (second.getTrackAsString (bd), "oo..o...o...");
    EXPECT_EQ (second.getTrackAsString (sd), first.getTrackAsString (sd));
    EXPECT_EQ (second.getTrackAsString (ch), first.getTrackAsString (ch));
    EXPECT_EQ (first.getLength(), 12);
    EXPECT_EQ (second.getLength(), 12);
    EXPECT_DOUBLE_EQ (first.getShuffle(), 0.4);
    EXPECT_DOUBLE_EQ (first.getTempo(), 165.0);
    EXPECT_DOUBLE_EQ (second.getTempo(), 120.0);

    // Out of write mode the step buttons choose the chain: slot 1, extended with Ctrl to slot 2.
    user.press (DrumMachine::togglePatternWriteModeEvent);
    user.pressStep (1);
    user.pressStepWithCtrl (2);
    EXPECT_EQ (seq.getChainFirst(), 0);
    EXPECT_EQ (seq.getChainLast(), 1);
    EXPECT_EQ (m.getParameterManager().getParameterAsFloat (DrumMachine::firstStepStateIndex + 1), 1.0f);

    user.press (DrumMachine::startEvent);

    for (int b = 0; b < 480; ++b)
        m.renderBlock (512);

    ASSERT_TRUE (m.getNativeClock().isRunning());

    // The expected hits: the first pattern at 165 BPM, the second at 120, twice over.
    struct Played
    {
        std::vector<ExpectedStep> steps;
        double samplesPerStep;
    };

    const auto tracksOf = [] (const KarvelonPattern& p)
    {
        std::vector<juce::String> tracks;

        for (int i = 0; i < KarvelonPattern::numTracks; ++i)
            tracks.push_back (p.getTrackAsString (i));

        return tracks;
    };

    const Played chain[] = { { stepsOf (tracksOf (first), 12, 0.4), sampleRate * 60.0 / (165.0 * 4.0) },
                             { stepsOf (tracksOf (second), 12, 0.4), sampleRate * 60.0 / (120.0 * 4.0) } };

    const auto hits = groupBySample (m.triggers);
    ASSERT_FALSE (hits.empty());
    const long start = hits.front().sample;
    double patternStart = 0.0;
    size_t h = 0;

    for (int round = 0; round < 2; ++round)
    {
        for (const auto& played : chain)
        {
            for (const auto& step : played.steps)
            {
                ASSERT_LT (h, hits.size()) << "round " << round;
                const auto expectedSample = (double) start + patternStart + step.offsetInSteps * played.samplesPerStep;
                EXPECT_EQ (hits[h].instruments, step.instruments) << "hit " << h;
                EXPECT_NEAR ((double) hits[h].sample, expectedSample, 2.0) << "hit " << h;

                if (step.instruments.count (sd) != 0)
                {
                    EXPECT_EQ (hits[h].snareVelocity > 0.5f, step.accentedSnare) << "hit " << h;
                }

                ++h;
            }

            patternStart += 12.0 * played.samplesPerStep;
        }
    }
}
