/*
 * Tests the drum machine's pattern randomizer through a RenderTestMachine started on a temporary
 * support file, mostly by way of its KarvelonSeq sequencer. The fixture builds the machine with a
 * fixed wall clock, then switches on the internal sequencer and editing (host mode). Its helpers
 * read one instrument's steps in four ways: as played by stepping the edited pattern as a host
 * pattern, as returned by the randomizer's step lookup, as shown by the step-state parameters, and
 * by rank against a threshold. The tests compare these views as Next, Prev, Accept, Undo, mode
 * changes, events, saves and loads act on a pending sequence.
 */
#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Track indices used by the tests; accent is the pattern's accent track, not an instrument of its
// own.
constexpr int bassDrum = 0, snare = 1, lowTom = 2, accent = KarvelonPattern::accentTrack;
constexpr int numSteps = KarvelonPattern::numSteps, numTracks = KarvelonPattern::numTracks;

using Track = std::array<int, numSteps>;

/** A machine whose generator starts from a fixed wall clock, editing (host mode) with the internal
    sequencer on. */
class RandomizerTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, not list order: support's file exists before start
    // reads it, the clock is set before the machine is made, and seq binds only once machine
    // exists.
    RandomizerTest()
        : clock ([] { return std::int64_t { 1234567890 }; }), machine (RenderTestMachine::start (support.getFile())),
          seq (machine->sequencer())
    {
        // The internal sequencer goes on before editing is turned on.
        machine->setIntSeqState (true);
        machine->setHostModeState (true);
    }

    // The cast assumes the sequencer's edited pattern is a KarvelonPattern; the returned reference
    // follows whichever pattern is edited at the time of the call.
    KarvelonPattern& edited() { return *static_cast<KarvelonPattern*> (seq.getEditedPattern()); }

    // Copies one track's step values into a fixed array so whole tracks can be compared by value
    // with EXPECT_EQ.
    static Track trackOf (const KarvelonPattern& pattern, int track)
    {
        Track t {};

        for (int s = 0; s < numSteps; ++s)
            t[(size_t) s] = pattern.getStepValue (track, s);

        return t;
    }

    /** The steps of the edited pattern at which instrument sounds when it is played through. */
    std::vector<int> heardSteps (int instrument)
    {
        // A step is pushed once per matching trigger, so two triggers of the instrument on one
        // step would list that step twice.
        std::vector<int> heard;
        // Plays the edited pattern by number, so the thinning the randomizer applies while playing
        // is included in what is heard.
        seq.startHostPattern (seq.getEditedPatternNumber());

        for (int s = 0; s < numSteps; ++s)
        {
            machine->triggers.clear();
            // Triggers are cleared first, so only this step's triggers are scanned.
            seq.triggerHostPatternStep (false);

            for (const auto& t : machine->triggers)
                if (t.instrument == instrument)
                    heard.push_back (s);

            seq.goToNextHostPatternStep();
        }

        // Playback stops and the trigger log is cleared, so the caller starts from an empty log.
        seq.stopHostPatterns();
        machine->triggers.clear();
        return heard;
    }

    /** The steps of the edited pattern the step lamps show set for instrument. */
    std::vector<int> shownSteps (int instrument)
    {
        // A step counts as shown when the randomizer's lookup returns anything other than the
        // empty value.
        std::vector<int> shown;

        for (int s = 0; s < numSteps; ++s)
            if (seq.getRandStepFromEditedPattern (instrument, s) != KarvelonStep::emptyValue)
                shown.push_back (s);

        return shown;
    }

    /** The step buttons whose lamp is on. */
    std::vector<int> litSteps()
    {
        // Step-state parameters are not per instrument; a value above zero counts as lit, whatever
        // instrument is displayed.
        std::vector<int> lit;

        for (int s = 0; s < numSteps; ++s)
            if (machine->getParameterManager().getParameterAsFloat (DrumMachine::firstStepStateIndex + s) > 0.0f)
                lit.push_back (s);

        return lit;
    }

    /** The steps whose rank lies below threshold. */
    std::vector<int> rankedBelow (int instrument, float threshold)
    {
        // The comparison is strict, so a rank equal to the threshold is not listed.
        std::vector<int> steps;

        for (int s = 0; s < numSteps; ++s)
            if (seq.getRandomizerRankValue (instrument, s) < threshold)
                steps.push_back (s);

        return steps;
    }

    void setThreshold (int instrument, float value)
    {
        // Each instrument has its own threshold parameter, offset from the first one, and the
        // value is passed in 0..1.
        machine->processParameterAsFloat01 (DrumMachine::firstRandomizerThresholdParameter + instrument, value);
    }

    bool parameter (int index) { return machine->getParameterManager().getParameterAsBool (index); }

    // Declared first and so destroyed last, after the machine built on its file.
    juce::TemporaryFile support { "support" };
    // Held for the whole test, so each generator seed comes from the same clock value.
    DrumMachineSeq::ScopedWallClock clock;
    std::unique_ptr<RenderTestMachine> machine;
    // Refers into machine's sequencer; valid only while machine lives.
    KarvelonSeq& seq;
};
TEST_F (RandomizerTest, APatternFileLoadedOverAPendingSequencePutsOutItsLamps)
{
    // A temporary file with the pattern extension.
    juce::TemporaryFile file (".kvptr");
    // Saved before any randomizing, so the file holds the pattern as it was.
    ASSERT_TRUE (machine->saveEditedPattern (file.getFile()));

    machine->selectInstrumentExclusive (bassDrum);
    machine->setRandModeState (true);
    machine->setNextRandomSequence();
    ASSERT_TRUE (parameter (DrumMachine::randomizerActiveAndFilledIndex));

    // Loading over the pending sequence must clear the filled state, its published parameter and
    // the bass drum's randomized lamp.
    machine->loadEditedPattern (file.getFile());
    EXPECT_FALSE (seq.isRandomizerFilled());
    EXPECT_FALSE (parameter (DrumMachine::randomizerActiveAndFilledIndex));
    EXPECT_FALSE (parameter (DrumMachine::firstRandomizedLampParameter + bassDrum));
}

} // namespace

// Each case gives the threshold and how many of the 16 steps stay; the same steps must play, be
// shown, light and survive Accept.
TEST_F (RandomizerTest, ThresholdDecidesHowManyStepsSoundLightAndStayAfterAccept)
{
    struct Case
    {
        float threshold;
        size_t kept;
    };

    // A randomized track plays the ranks 0 to ceil(16 t) - 1.
    const Case cases[] = { { 0.5f, 8 }, { 0.0f, 0 }, { 1.0f, 16 }, { 0.3f, 5 }, { 0.0625f, 1 }, { 0.99f, 16 } };

    // Worked cases: 0.3 × 16 = 4.8, rounded up to 5 steps; 0.0625 × 16 = 1 step; 0.99 × 16 =
    // 15.84, so all 16 steps.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.threshold);
        // Each case starts from an empty pattern.
        edited().clear (-1);
        machine->selectInstrumentExclusive (bassDrum);
        setThreshold (bassDrum, c.threshold);
        machine->setRandModeState (true);
        machine->setNextRandomSequence();

        // Next must leave a pending sequence, or nothing below tests anything.
        ASSERT_TRUE (seq.isRandomizerFilled());
        const auto drawn = trackOf (edited(), bassDrum);
        const auto expected = rankedBelow (bassDrum, c.threshold);
        // The rank count checks the case's expected number before the three views are compared
        // with those ranks.
        EXPECT_EQ (expected.size(), c.kept);

        // The pattern holds all 16 hits; only the thresholds thin them.
        for (int s = 0; s < numSteps; ++s)
            EXPECT_NE (drawn[(size_t) s], KarvelonStep::emptyValue) << s;

        EXPECT_EQ (heardSteps (bassDrum), expected);
        EXPECT_EQ (shownSteps (bassDrum), expected);
        EXPECT_EQ (litSteps(), expected);

        // Accept writes the thinning into the pattern: ranked steps keep their drawn value and all
        // others become empty.
        machine->acceptRandomizer();
        EXPECT_FALSE (seq.isRandomizerFilled());
        const auto accepted = trackOf (edited(), bassDrum);

        for (int s = 0; s < numSteps; ++s)
        {
            const bool kept = std::find (expected.begin(), expected.end(), s) != expected.end();
            EXPECT_EQ (accepted[(size_t) s], kept ? drawn[(size_t) s] : KarvelonStep::emptyValue) << s;
        }

        // Accepted steps are ordinary content now: the threshold no longer touches them.
        setThreshold (bassDrum, 0.0f);
        // With the threshold at 0 a pending sequence would be silent, so hearing the same steps
        // shows they are stored content.
        EXPECT_EQ (heardSteps (bassDrum), expected);
        // Switched off so the next case switches on from scratch.
        machine->setRandModeState (false);
    }
}

TEST_F (RandomizerTest, ThinningAppliesOnlyToThePatternTheRandomizerWorksOn)
{
    machine->selectInstrumentExclusive (snare);
    setThreshold (snare, 0.25f);
    machine->setRandModeState (true);
    machine->setNextRandomSequence();

    auto& randomized = edited();
    // Picks pattern 40, or 41 when 40 is the edited one, so the copy never lands on the randomized
    // pattern.
    auto& other = seq.getPattern (seq.getEditedPatternNumber() == 40 ? 41 : 40);
    other = randomized;

    int heardInOther = 0;
    seq.startHostPattern (seq.getEditedPatternNumber() == 40 ? 41 : 40);

    for (int s = 0; s < numSteps; ++s)
    {
        machine->triggers.clear();
        seq.triggerHostPatternStep (false);
        // Counts this step's snare triggers; each of the 16 steps should add exactly one.
        heardInOther += (int) machine->triggerSamples (snare).size();
        seq.goToNextHostPatternStep();
    }

    EXPECT_EQ (heardInOther, numSteps);
    EXPECT_EQ (heardSteps (snare).size(), 4u);
}

// Prev must restore both the seed and every step value and rank produced by the first Next.
TEST_F (RandomizerTest, NextNextPrevRegeneratesTheFirstSequence)
{
    // One flag per track; Next and Prev randomize only the flagged tracks.
    bool selection[numTracks] = {};
    selection[bassDrum] = selection[lowTom] = selection[accent] = true;
    // A threshold of 1 keeps every step, so changes between sequences are not hidden by thinning.
    seq.setRandomizerThreshold (bassDrum, 1.0f);

    // Switches on at the sequencer, bypassing the machine's parameters.
    seq.turnOnRandomizer();
    EXPECT_FALSE (seq.isPrevRandomSequenceExist());
    const auto before = trackOf (edited(), bassDrum);
    // Prev with no history must neither fill the randomizer nor change the track.
    seq.goToPrevRandomSequence (selection, false);
    EXPECT_FALSE (seq.isRandomizerFilled()) << "Prev with an empty history does nothing";
    EXPECT_EQ (trackOf (edited(), bassDrum), before);

    // Packs each step value plus ten times its rank into one number, so a change in either value
    // or rank alters the snapshot.
    auto snapshot = [&]
    {
        std::vector<float> values;

        for (int i : { bassDrum, lowTom, accent })
            for (int s = 0; s < numSteps; ++s)
                values.push_back ((float) edited().getStepValue (i, s) + 10.0f * seq.getRandomizerRankValue (i, s));

        return values;
    };

    seq.goToNextRandomSequence (selection, false);
    const auto firstSeed = seq.getCurrentRandomSeed();
    const auto first = snapshot();

    seq.goToNextRandomSequence (selection, false);
    EXPECT_NE (seq.getCurrentRandomSeed(), firstSeed);
    EXPECT_NE (snapshot(), first);
    EXPECT_TRUE (seq.isPrevRandomSequenceExist());

    seq.goToPrevRandomSequence (selection, false);
    EXPECT_EQ (seq.getCurrentRandomSeed(), firstSeed);
    EXPECT_EQ (snapshot(), first);
    // After going back to the first sequence no older one remains.
    EXPECT_FALSE (seq.isPrevRandomSequenceExist());
}

// Every seed must lie in 1..1000000, and only the newest maxSeedHistory seeds can be reached
// again.
TEST_F (RandomizerTest, TheHistoryKeepsTheNewestThousandSeeds)
{
    bool selection[numTracks] = {};
    selection[snare] = true;
    seq.turnOnRandomizer();
    std::vector<std::int32_t> seeds;

    // Five Nexts beyond the limit; with limit N the seeds are indexed 0 to N + 4 and the current
    // one is the last.
    for (int n = 0; n < DrumMachineSeq::maxSeedHistory + 5; ++n)
    {
        seq.goToNextRandomSequence (selection, false);
        seeds.push_back (seq.getCurrentRandomSeed());
        ASSERT_GE (seeds.back(), 1);
        ASSERT_LE (seeds.back(), 1000000);
    }

    // The five oldest entries were dropped, so the count stays at the limit.
    EXPECT_EQ (seq.getNumOfRandomSeedsInHistory(), DrumMachineSeq::maxSeedHistory);

    // Prev walks back to the oldest seed kept, then stops.
    for (size_t k = seeds.size() - 2; k >= 4; --k)
    {
        seq.goToPrevRandomSequence (selection, false);
        ASSERT_EQ (seq.getCurrentRandomSeed(), seeds[k]) << k;
    }

    // One more Prev finds nothing older and stays on seeds[4].
    seq.goToPrevRandomSequence (selection, false);
    EXPECT_EQ (seq.getCurrentRandomSeed(), seeds[4]);
}

// Each way of ending a sequence must give back the tracks as they were when it began and leave no
// step thinned.
TEST_F (RandomizerTest, UndoAndSwitchingOffBringBackTheTracksAsTheRandomizerFoundThem)
{
    // Steps 0, 3, ..., 15: bass drum alternates values 1 and 2, snare and accent hold 2.
    for (int s = 0; s < numSteps; s += 3)
    {
        edited().setStepValue (bassDrum, s, 1 + s % 2);
        edited().setStepValue (snare, s, 2);
        edited().setStepValue (accent, s, 2);
    }

    const KarvelonPattern original (edited());
    bool selection[numTracks] = {};
    // Snare is left out, so it doubles as a check that unselected tracks are untouched.
    selection[bassDrum] = selection[accent] = true;

    struct Case
    {
        const char* what;
        std::function<void()> end;
    };

    const Case cases[] = {
        { "undo", [&] { seq.restoreRandomizedPattern(); } },
        { "switching off while filled", [&] { seq.turnOffRandomizer(); } },
        { "undo after accept and another Next",
          [&]
          {
              seq.acceptRandomizedPattern();
              seq.goToNextRandomSequence (selection, false);
              seq.restoreRandomizedPattern();
          } },
    };

    for (const auto& c : cases)
    {
        seq.turnOnRandomizer();
        seq.goToNextRandomSequence (selection, false);
        // Next must actually change the bass drum, or the restore checks would pass trivially.
        EXPECT_NE (trackOf (edited(), bassDrum), trackOf (original, bassDrum)) << c.what;
        EXPECT_EQ (trackOf (edited(), snare), trackOf (original, snare)) << c.what << ": not selected";

        c.end();
        EXPECT_FALSE (seq.isRandomizerFilled()) << c.what;

        for (int i : { bassDrum, snare, accent })
            EXPECT_EQ (trackOf (edited(), i), trackOf (original, i)) << c.what << ", track " << i;

        for (int s = 0; s < numSteps; ++s)
            EXPECT_FALSE (seq.isStepThinnedByRandomizer (&edited(), bassDrum, s)) << c.what;

        // Switched off so each case starts its own randomizing session.
        seq.turnOffRandomizer();
    }
}

// Once accepted, switching off clears the randomized pattern but keeps the accepted steps and what
// they play.
TEST_F (RandomizerTest, SwitchingOffAfterAcceptKeepsTheAcceptedTracks)
{
    machine->selectInstrumentExclusive (lowTom);
    setThreshold (lowTom, 0.5f);
    machine->setRandModeState (true);
    machine->setNextRandomSequence();
    const auto heard = heardSteps (lowTom);
    machine->acceptRandomizer();
    const auto accepted = trackOf (edited(), lowTom);

    machine->setRandModeState (false);
    EXPECT_EQ (seq.getRandomizedPattern(), nullptr);
    EXPECT_EQ (trackOf (edited(), lowTom), accepted);
    EXPECT_EQ (heardSteps (lowTom), heard);
}

// A flam Next only ranks the existing steps; the following flam Next deletes the steps those ranks
// hid.
TEST_F (RandomizerTest, FlamNextOnlyRanksTheStepsAndTheNextOneDeletesWhatItHid)
{
    // Even steps only, with values alternating 1 and 2.
    for (int s = 0; s < numSteps; s += 2)
        edited().setStepValue (bassDrum, s, 1 + (s / 2) % 2);

    const auto before = trackOf (edited(), bassDrum);
    bool selection[numTracks] = {};
    selection[bassDrum] = true;
    seq.setRandomizerThreshold (bassDrum, 0.5f);

    seq.turnOnRandomizer();
    seq.goToNextRandomSequence (selection, true);
    EXPECT_TRUE (seq.isRandomizerFilled());
    EXPECT_EQ (trackOf (edited(), bassDrum), before) << "the steps stay";
    const auto hidden = [&]
    {
        std::vector<int> steps;

        for (int s = 0; s < numSteps; ++s)
            if (seq.isStepThinnedByRandomizer (&edited(), bassDrum, s))
                steps.push_back (s);

        return steps;
    }();
    // At threshold 0.5 half of the 16 ranks hide a step: 16 × 0.5 = 8.
    EXPECT_EQ (hidden.size(), 8u);

    // Hidden steps that were already empty stay empty; set ones become empty.
    seq.goToNextRandomSequence (selection, true);
    auto expected = before;

    for (int s : hidden)
        expected[(size_t) s] = KarvelonStep::emptyValue;

    EXPECT_EQ (trackOf (edited(), bassDrum), expected);
}

// The accent lane is drawn full and thinned only by the threshold, which takes effect on what is
// heard without a new Next.
TEST_F (RandomizerTest, ARandomizedAccentLaneHoldsAll16AccentsBeforeThinning)
{
    machine->selectInstrumentExclusive (accent);
    setThreshold (accent, 1.0f);
    machine->setRandModeState (true);
    machine->setNextRandomSequence();

    const auto lane = trackOf (edited(), accent);

    for (int s = 0; s < numSteps; ++s)
        EXPECT_EQ (lane[(size_t) s], KarvelonStep::accentedValue) << s;

    EXPECT_EQ (heardSteps (accent).size(), 16u);
    // Changing the threshold of a pending sequence changes what plays immediately: 16 × 0.5 = 8
    // steps.
    setThreshold (accent, 0.5f);
    EXPECT_EQ (heardSteps (accent), rankedBelow (accent, 0.5f));
    EXPECT_EQ (heardSteps (accent).size(), 8u);
}

// The cases run in order on one machine, each acting on the state left by the one before.
TEST_F (RandomizerTest, PublishesItsStatesLampsAndCurrentInstrument)
{
    auto randomizedLamps = [&]
    {
        std::vector<int> lit;

        for (int i = 0; i < numTracks; ++i)
            if (parameter (DrumMachine::firstRandomizedLampParameter + i))
                lit.push_back (i);

        return lit;
    };

    auto currentLamps = [&]
    {
        std::vector<int> lit;

        for (int i = 0; i < numTracks; ++i)
            if (parameter (DrumMachine::firstRandomizerCurrentLampParameter + i))
                lit.push_back (i);

        return lit;
    };

    struct Case
    {
        const char* what;
        std::function<void()> act;
        bool on, filled, empty;
        std::vector<int> randomized, current;
    };

    const Case cases[] = {
        { "off", [] {}, false, false, false, {}, {} },
        { "on", [&] { machine->setRandModeState (true); }, true, false, true, {}, {} },
        { "next", [&] { machine->setNextRandomSequence(); }, true, true, false, { snare }, { snare } },
        { "showing an unselected instrument does nothing",
          [&] { EXPECT_TRUE (machine->processRandomizerEvent (DrumMachine::firstSelectAloneEvent + lowTom)); },
          true,
          true,
          false,
          { snare },
          { snare } },
        { "not editing hides everything", [&] { machine->setHostModeState (false); }, false, false, false, {}, {} },
        { "editing again", [&] { machine->setHostModeState (true); }, true, true, false, { snare }, { snare } },
        { "accept", [&] { machine->acceptRandomizer(); }, true, false, true, {}, {} },
        { "off again", [&] { machine->setRandModeState (false); }, false, false, false, {}, {} },
    };

    // Snare is the only selected instrument, so Next randomizes and lights only the snare.
    machine->selectInstrumentExclusive (snare);

    // After each action the on, filled and not-filled states and both lamp rows are checked.
    for (const auto& c : cases)
    {
        c.act();
        EXPECT_EQ (parameter (DrumMachine::randomizerStateIndex), c.on) << c.what;
        EXPECT_EQ (parameter (DrumMachine::randomizerActiveAndFilledIndex), c.filled) << c.what;
        EXPECT_EQ (parameter (DrumMachine::randomizerActiveButNotFilledIndex), c.empty) << c.what;
        EXPECT_EQ (randomizedLamps(), c.randomized) << c.what;
        EXPECT_EQ (currentLamps(), c.current) << c.what;
    }
}

// Each case builds its own state, sends one event and checks whether it was handled and what it
// changed.
TEST_F (RandomizerTest, EventsActOnlyInTheirModes)
{
    struct Case
    {
        const char* what;
        bool editing, randOn, filled;
        int uid;
        bool handled;
        std::function<void()> check;
    };

    machine->selectInstrumentExclusive (bassDrum);
    // Written before each event and captured by reference by the checks, so they compare against
    // the seed before the event.
    std::int32_t seedBefore = 0;

    const Case cases[] = {
        { "toggle while not editing", false, false, false, DrumMachine::toggleRandomizerEvent, false,
          [&] { EXPECT_FALSE (machine->getRandModeState()); } },
        { "toggle on", true, false, false, DrumMachine::toggleRandomizerEvent, true,
          [&] { EXPECT_TRUE (machine->getRandModeState()); } },
        { "toggle off undoes a pending sequence", true, true, true, DrumMachine::toggleRandomizerEvent, true,
          [&]
          {
              EXPECT_FALSE (machine->getRandModeState());
              EXPECT_FALSE (seq.isRandomizerFilled());
              EXPECT_EQ (edited().getStepValue (bassDrum, 0), KarvelonStep::emptyValue);
          } },
        { "next without the randomizer is the pattern's", true, false, false, DrumMachine::nextEvent, false,
          [&] { EXPECT_FALSE (seq.isRandomizerFilled()); } },
        { "next with the randomizer", true, true, false, DrumMachine::nextEvent, true,
          [&] { EXPECT_TRUE (seq.isRandomizerFilled()); } },
        { "prev with nothing pending", true, true, false, DrumMachine::prevEvent, true,
          [&] { EXPECT_TRUE (seq.isRandomizerFilled()); } },
        { "prev with a history", true, true, true, DrumMachine::prevEvent, true,
          [&] { EXPECT_NE (seq.getCurrentRandomSeed(), seedBefore); } },
        { "next while not editing", false, true, true, DrumMachine::nextEvent, false,
          [&] { EXPECT_EQ (seq.getCurrentRandomSeed(), seedBefore); } },
        { "accept with nothing pending", true, true, false, DrumMachine::acceptEvent, false, [] {} },
        { "accept", true, true, true, DrumMachine::acceptEvent, true,
          [&] { EXPECT_FALSE (seq.isRandomizerFilled()); } },
        { "accept while not editing", false, true, true, DrumMachine::acceptEvent, false,
          [&] { EXPECT_TRUE (seq.isRandomizerFilled()); } },
        { "undo with nothing pending is the clipboard's", true, true, false, DrumMachine::undoEvent, false, [] {} },
        { "undo", true, true, true, DrumMachine::undoEvent, true,
          [&]
          {
              EXPECT_FALSE (seq.isRandomizerFilled());
              EXPECT_EQ (edited().getStepValue (bassDrum, 0), KarvelonStep::emptyValue);
          } },
        { "select an instrument with nothing pending", true, true, false, DrumMachine::firstSelectAloneEvent + snare,
          false, [] {} },
        { "toggle a selected instrument while pending shows it", true, true, true,
          DrumMachine::firstToggleSelectionEvent + bassDrum, true,
          [&] { EXPECT_EQ (machine->getInstrumentSelectedInRandMode(), bassDrum); } },
        { "an unknown uid", true, true, true, DrumMachine::undoEvent + 1, false, [] {} },
    };

    for (const auto& c : cases)
    {
        // Reset: randomizer off, empty pattern, editing on, then the case's randomizer state.
        machine->setRandModeState (false);
        edited().clear (-1);
        machine->setHostModeState (true);
        machine->setRandModeState (c.randOn);

        if (c.filled)
        {
            // Two Nexts leave a previous seed in the history, so Prev has something to go back to.
            machine->setNextRandomSequence();
            machine->setNextRandomSequence();
        }

        // Shows a different instrument from the selected bass drum, so the toggle-selection case
        // can prove it switches the shown one.
        machine->selectInstrumentInRandMode (lowTom);
        // Editing is set last, after the sequence is drawn, since the randomizer steps above need
        // editing on.
        machine->setHostModeState (c.editing);
        seedBefore = seq.getCurrentRandomSeed();

        EXPECT_EQ (machine->processRandomizerEvent (c.uid), c.handled) << c.what;
        c.check();
        // Editing back on so the next case's reset acts in host mode.
        machine->setHostModeState (true);
    }
}

// When the edited pattern moves, the next Next undoes the old pattern's pending sequence and
// randomizes the new one.
TEST_F (RandomizerTest, NextFollowsTheEditedPatternAndUndoesWhatItLeftPending)
{
    machine->selectInstrumentExclusive (bassDrum);
    machine->setRandModeState (true);
    machine->setNextRandomSequence();
    auto* first = &edited();
    ASSERT_EQ (seq.getRandomizedPattern(), first);

    // Something else moves the edited pattern while the sequence is pending.
    seq.startHostPattern ((seq.getEditedPatternNumber() + 5) % KarvelonSeq::numPatterns);
    // Makes the playing host pattern the edited one, so edited() now refers to another pattern.
    ASSERT_TRUE (seq.switchEditedPatternToCurrentlyPlayedHostPattern());
    auto* second = &edited();
    ASSERT_NE (first, second);

    machine->setNextRandomSequence();
    EXPECT_EQ (seq.getRandomizedPattern(), second);
    // Compared with a value-initialised Track: the bass drum of the first pattern is back to how
    // it was before randomizing.
    EXPECT_EQ (trackOf (*first, bassDrum), Track {}) << "the pattern left behind is as it was";
    EXPECT_NE (trackOf (*second, bassDrum), Track {});

    // keepRandomizedPatternValid alone does the same for a move made while nothing is pending.
    machine->acceptRandomizer();
    seq.startHostPattern ((seq.getEditedPatternNumber() + 5) % KarvelonSeq::numPatterns);
    seq.switchEditedPatternToCurrentlyPlayedHostPattern();
    // Called by itself, it must retarget the randomizer to the new edited pattern.
    machine->keepRandomizedPatternValid();
    EXPECT_EQ (seq.getRandomizedPattern(), &edited());
}

// Both the pattern as heard and its XML round trip must hold only the steps that play, with their
// live values, plus the untouched tempo and other tracks.
TEST_F (RandomizerTest, APatternSavedWhileASequenceIsPendingHoldsWhatIsHeard)
{
    machine->selectInstrumentExclusive (bassDrum);
    setThreshold (bassDrum, 0.5f);
    edited().setTempo (97.5);
    edited().setStepValue (snare, 3, 2);
    machine->setRandModeState (true);
    machine->setNextRandomSequence();
    const int p = seq.getEditedPatternNumber();

    const auto heard = seq.getPatternAsHeard (p);
    EXPECT_EQ (heard.getTempo(), 97.5);
    EXPECT_EQ (heard.getStepValue (snare, 3), 2);

    KarvelonPattern reloaded;
    reloaded.importFromXml (*seq.exportPatternToXml (p, DrumMachineSeq::common));

    // The const_cast only adds const, giving both pointers one type for the braced list.
    for (const KarvelonPattern* saved : { &heard, const_cast<const KarvelonPattern*> (&reloaded) })
    {
        std::vector<int> set;

        for (int s = 0; s < numSteps; ++s)
            if (saved->getStepValue (bassDrum, s) != KarvelonStep::emptyValue)
            {
                set.push_back (s);
                EXPECT_EQ (saved->getStepValue (bassDrum, s), edited().getStepValue (bassDrum, s));
            }

        EXPECT_EQ (set, heardSteps (bassDrum));
        // Threshold 0.5 leaves 16 × 0.5 = 8 steps.
        EXPECT_EQ (set.size(), 8u);
    }

    // Saving changes nothing live: the sequence is still pending and can be undone.
    EXPECT_TRUE (seq.isRandomizerFilled());
    // Undo returns the bass drum to the empty track it had before Next.
    machine->undoRandomizer();
    EXPECT_EQ (trackOf (edited(), bassDrum), Track {});
}

// In flam mode Next keeps the existing steps and only ranks them, so what plays is the set steps
// whose rank is below the threshold.
TEST_F (RandomizerTest, FlamModeNextKeepsTheStepsAndFlamModeStaysWhileASequenceIsPending)
{
    for (int s = 0; s < numSteps; s += 2)
        edited().setStepValue (snare, s, 1 + (s / 4) % 2);

    const auto before = trackOf (edited(), snare);
    machine->selectInstrumentExclusive (snare);
    setThreshold (snare, 0.5f);
    machine->setFlamModeState (true);
    machine->setRandModeState (true);
    machine->setNextRandomSequence();

    ASSERT_TRUE (seq.isRandomizerFilled());
    EXPECT_EQ (trackOf (edited(), snare), before);
    EXPECT_EQ (heardSteps (snare),
               [&]
               {
                   std::vector<int> steps;

                   for (int s : rankedBelow (snare, 0.5f))
                       if (before[(size_t) s] != KarvelonStep::emptyValue)
                           steps.push_back (s);

                   return steps;
               }());

    // The toggle event must be refused while a sequence is pending.
    EXPECT_FALSE (machine->canChangeFlamModeState());
    machine->processEvent (DrumMachine::toggleFlamModeEvent);
    EXPECT_TRUE (machine->getFlamModeState()) << "flam mode cannot change under a pending sequence";
}

// Switching from pattern write mode to host mode moves the randomizer to the newly edited pattern
// and undoes what it left pending.
TEST_F (RandomizerTest, ModeSwitchesTakeTheRandomizerAlongAndUndoWhatIsLeftPending)
{
    machine->setHostModeState (false);
    machine->setPattWriteModeState (true);
    auto& written = edited();
    machine->selectInstrumentExclusive (bassDrum);
    machine->setRandModeState (true);
    machine->setNextRandomSequence();
    ASSERT_EQ (seq.getRandomizedPattern(), &written);

    // Host mode edits the host cursor's pattern, another one.
    machine->setHostModeState (true);
    // The two modes edit different patterns, so the randomizer has to follow.
    ASSERT_NE (&edited(), &written);
    EXPECT_EQ (seq.getRandomizedPattern(), &edited());
    EXPECT_FALSE (seq.isRandomizerFilled());
    EXPECT_EQ (trackOf (written, bassDrum), Track {});
    EXPECT_FALSE (parameter (DrumMachine::randomizerActiveAndFilledIndex));
    // The randomizer stays on but empty on the new pattern.
    EXPECT_TRUE (parameter (DrumMachine::randomizerActiveButNotFilledIndex));

    // A Next event randomizes only the new edited pattern; the written one stays empty.
    machine->processEvent (DrumMachine::nextEvent);
    EXPECT_NE (trackOf (edited(), bassDrum), Track {});
    EXPECT_EQ (trackOf (written, bassDrum), Track {});
}

// Entering length or tap mode switches the randomizer off, undoing the pending sequence so the
// track is empty and no step is thinned.
TEST_F (RandomizerTest, LengthOrTapModeSwitchTheRandomizerOffAndUndoThePendingSequence)
{
    struct Case
    {
        const char* what;
        int uid;
    };

    const Case cases[] = { { "length mode", DrumMachine::toggleLengthModeEvent },
                           { "tap mode", DrumMachine::toggleTapModeEvent } };

    machine->selectInstrumentExclusive (lowTom);

    for (const auto& c : cases)
    {
        // Events are used here rather than direct calls, so the path through the machine's event
        // handling is tested.
        machine->processEvent (DrumMachine::toggleRandomizerEvent);
        machine->processEvent (DrumMachine::nextEvent);
        ASSERT_TRUE (seq.isRandomizerFilled()) << c.what;

        machine->processEvent (c.uid);
        EXPECT_FALSE (machine->getRandModeState()) << c.what;
        EXPECT_EQ (seq.getRandomizedPattern(), nullptr) << c.what;
        EXPECT_EQ (trackOf (edited(), lowTom), Track {}) << c.what;
        EXPECT_FALSE (seq.isStepThinnedByRandomizer (&edited(), lowTom, 0)) << c.what;
        // Sent again to leave the mode before the next case.
        machine->processEvent (c.uid);
    }
}

// A pattern imported over a pending sequence replaces it, is not thinned, and becomes the base
// that Undo returns to.
TEST_F (RandomizerTest, APatternLoadedOverAPendingSequenceStandsAsLoaded)
{
    const int p = seq.getEditedPatternNumber();
    KarvelonPattern file;
    file.setStepValue (bassDrum, 2, 1);
    file.setStepValue (snare, 4, 2);
    // Exports another pattern only to get an element of the right shape, then replaces its
    // children with the file pattern's content.
    auto element = seq.exportPatternToXml ((p + 1) % KarvelonSeq::numPatterns, DrumMachineSeq::common);
    element->deleteAllChildElements();
    file.exportToXml (*element);

    machine->selectInstrumentExclusive (bassDrum);
    // Threshold 0 would silence every randomized step, so any step heard after the import comes
    // from the loaded pattern.
    setThreshold (bassDrum, 0.0f);
    machine->setRandModeState (true);
    machine->setNextRandomSequence();
    ASSERT_TRUE (seq.isRandomizerFilled());

    seq.importPatternFromXml (*element, p, DrumMachineSeq::common);
    EXPECT_FALSE (seq.isRandomizerFilled());
    EXPECT_EQ (heardSteps (bassDrum), std::vector<int> { 2 }) << "no rank thins the loaded steps";

    // The import already ended the sequence, so Undo must not bring back the pre-import tracks.
    machine->undoRandomizer();
    EXPECT_EQ (trackOf (edited(), bassDrum), trackOf (file, bassDrum));

    // The loaded pattern is what the randomizer now works on and goes back to.
    machine->setNextRandomSequence();
    machine->undoRandomizer();
    EXPECT_EQ (trackOf (edited(), bassDrum), trackOf (file, bassDrum));
    EXPECT_EQ (trackOf (edited(), snare), trackOf (file, snare));
}
