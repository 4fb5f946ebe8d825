/*
 * Drives the sequencer of a machine started on a temporary file. The tests check chain setup,
 * chained and host pattern playback, accent velocities and tapped steps, including taps requested
 * from a second thread. The fixture keeps a reference to the machine's sequencer and reads what
 * sounded from the machine's triggers list. takeTriggers drains that list, so each check sees only
 * the triggers since the previous one. The tests step and trigger the sequencer by hand.
 */
#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr int bassDrum = 0, snare = 1, accent = KarvelonPattern::accentTrack;

class KarvelonSeqTest : public ::testing::Test
{
protected:
    // support is declared before machine, so its file exists when start receives it; seq binds to
    // the sequencer of the machine just started.
    KarvelonSeqTest() : machine (RenderTestMachine::start (support.getFile())), seq (machine->sequencer())
    {
        machine->setIntSeqState (true);
    }

    /** The instruments triggered since the last call, with their velocities. */
    std::vector<std::pair<int, float>> takeTriggers()
    {
        std::vector<std::pair<int, float>> taken;

        for (const auto& t : machine->triggers)
            taken.emplace_back (t.instrument, t.velocity);

        // Clearing makes the next call return only newer triggers.
        machine->triggers.clear();
        return taken;
    }

    juce::TemporaryFile support { "support" };
    std::unique_ptr<RenderTestMachine> machine;
    KarvelonSeq& seq;
};
} // namespace

TEST_F (KarvelonSeqTest, ChainSettersOrderTheEndsAndMoveTheStoppedCursor)
{
    // A fresh machine starts on host pattern 2, step 0.
    EXPECT_EQ (seq.getActualHostPatternNumber(), 2);
    EXPECT_EQ (seq.getActualHostStepNumber(), 0);

    // All cases run on the same sequencer, one after another, so each starts from the chain the
    // previous one left.
    struct Case
    {
        const char* what;
        std::function<void (KarvelonSeq&)> set;
        int first, last, bank, nativePattern;
    };

    // There are twelve slots per bank: the stopped cursor moves to bank times 12 plus the first
    // slot, so bank 3 slot 5 gives 41 and bank 7 slot 0 gives 84. setChain limits slot 14 to 11,
    // slot -3 to 0 and bank 9 to 7, then orders the ends.
    const Case cases[] = {
        { "pattern ends given backwards", [] (KarvelonSeq& s) { s.setChainPatterns (9, 4); }, 4, 9, 0, 4 },
        { "a last slot below the first exchanges them",
          [] (KarvelonSeq& s)
          {
              s.setChainPatterns (9, 4);
              s.setChainLastPattern (2);
          },
          2, 4, 0, 2 },
        { "a first slot above the last exchanges them",
          [] (KarvelonSeq& s)
          {
              s.setChainPatterns (3, 4);
              s.setChainFirstPattern (7);
          },
          4, 7, 0, 4 },
        { "the proposed bank",
          [] (KarvelonSeq& s)
          {
              s.proposeChainBank (3);
              s.setChainPatterns (5, 5);
          },
          5, 5, 3, 41 },
        { "slots and banks from outside are limited", [] (KarvelonSeq& s) { s.setChain (14, -3, 9); }, 0, 11, 7, 84 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.set (seq);
        EXPECT_EQ (seq.getChainFirst(), c.first);
        EXPECT_EQ (seq.getChainLast(), c.last);
        EXPECT_EQ (seq.getChainBank(), c.bank);
        EXPECT_EQ (seq.getActualNativePatternNumber(), c.nativePattern);
        EXPECT_EQ (seq.getEditedPatternNumber(), c.nativePattern);
    }
}

TEST_F (KarvelonSeqTest, TheChainPlaysItsPatternsInTurnAndANewChainWaitsForThePatternToEnd)
{
    // Length 1 everywhere, so each step advance ends a pattern and moves along the chain.
    for (int p = 0; p < KarvelonSeq::numPatterns; ++p)
        seq.getPattern (p).setLength (1);

    // Bank 1, slots 3 to 5 are patterns 15, 16 and 17; after 17 the chain wraps back to 15.
    seq.setChain (3, 5, 1);
    seq.startNativePattern();
    std::vector<int> played { seq.getActualNativePatternNumber() };

    for (int i = 0; i < 4; ++i)
    {
        // True means the advance moved on to another pattern.
        EXPECT_TRUE (seq.goToNextNativePatternStep());
        played.push_back (seq.getActualNativePatternNumber());
    }

    EXPECT_EQ (played, (std::vector<int> { 15, 16, 17, 15, 16 }));

    // One slot: the same pattern again, and every end counts as a move.
    seq.setChain (4, 4, 0);
    seq.startNativePattern();
    EXPECT_TRUE (seq.goToNextNativePatternStep());
    EXPECT_EQ (seq.getActualNativePatternNumber(), 4);

    // Pattern 20 plays; the chain becomes bank 1, slots 0-3: 20 finishes, then 12.
    seq.getPattern (20).setLength (2);
    // Bank 1 slot 8 is pattern 20, given two steps so that the chain change arrives in the middle
    // of it.
    seq.setChain (8, 8, 1);
    seq.startNativePattern();
    seq.setChain (0, 3, 1);
    EXPECT_EQ (seq.getActualNativePatternNumber(), 20);
    // The first advance only reaches step 1 of pattern 20; the second ends it and starts the new
    // chain at bank 1 slot 0, pattern 12.
    EXPECT_FALSE (seq.goToNextNativePatternStep());
    EXPECT_TRUE (seq.goToNextNativePatternStep());
    EXPECT_EQ (seq.getActualNativePatternNumber(), 12);
}

TEST_F (KarvelonSeqTest, AHostPatternShortenedUnderTheCursorWrapsToItsFirstStep)
{
    seq.startHostPattern (5);

    for (int i = 0; i < 10; ++i)
        seq.goToNextHostPatternStep();

    ASSERT_EQ (seq.getActualHostStepNumber(), 10);
    // The cursor now lies past the new length 4, so the next advance returns to step 0 instead of
    // going on to 11.
    seq.getPattern (5).setLength (4);
    seq.goToNextHostPatternStep();
    EXPECT_EQ (seq.getActualHostStepNumber(), 0);

    // A number outside the bank sets the playing flag and leaves the cursor.
    seq.stopHostPatterns();
    seq.startHostPattern (96);
    EXPECT_TRUE (seq.areHostPatternsPlaying());
    EXPECT_EQ (seq.getActualHostPatternNumber(), 5);
}

TEST_F (KarvelonSeqTest, TheAccentLaneLiftsTheStepsItSharesAndSoundsAloneAtTheGracePoint)
{
    // With the amount at 0.5, a plain step plays at 48/127 (about 0.378), and an accented voice
    // step adds 0.377. A voice on a step the accent lane also marks adds 0.623 times the amount,
    // 0.3115. The accent lane itself plays at that lift plus an accented voice's velocity. The
    // accented snare on step 2 therefore expects 0.3115 + 0.378 + 0.377, about 1.066.
    machine->processParameterAsFloat01 (DrumMachine::accentAmountParameter, 0.5f);
    auto& p = seq.getPattern (0);
    p.setStepValue (accent, 0, KarvelonStep::accentedValue);
    p.setStepValue (accent, 2, KarvelonStep::accentedValue);
    p.setStepValue (bassDrum, 2, KarvelonStep::normalValue);
    p.setStepValue (snare, 2, KarvelonStep::accentedValue);
    p.setStepValue (snare, 3, KarvelonStep::normalValue);
    seq.setChain (0, 0, 0);
    seq.startNativePattern();

    const float base = (float) (48.0 / 127.0), accented = (float) (48.0 / 127.0 + 0.377);
    const float lift = (float) (0.623 * 0.5);
    const float accentLane = (float) (0.623 * 0.5 + 48.0 / 127.0 + 0.377);

    struct Step
    {
        int step;
        bool grace;
        std::vector<std::pair<int, float>> expected;
    };

    // A grace trigger sounds only the accent lane, on the steps where it is set, so step 3 with no
    // accent sounds nothing. The expected order is the accent lane first, then voices by track
    // index.
    const Step steps[] = {
        { 0, false, { { accent, accentLane } } },
        { 0, true, { { accent, accentLane } } },
        { 2,
          false,
          { { accent, accentLane }, { bassDrum, (float) (lift + 48.0 / 127.0) }, { snare, lift + accented } } },
        { 2, true, { { accent, accentLane } } },
        { 3, false, { { snare, base } } },
        { 3, true, {} },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.step);

        // Moves the native cursor to the wanted step; both triggers of a step then happen without
        // moving.
        while (seq.getActualNativeStepNumber() != s.step)
            seq.goToNextNativePatternStep();

        seq.triggerNativePatternStep (s.grace);
        const auto got = takeTriggers();
        // An ASSERT, so the loop below never indexes past either list; the pairs are compared in
        // order.
        ASSERT_EQ (got.size(), s.expected.size());

        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ (got[i].first, s.expected[i].first);
            EXPECT_FLOAT_EQ (got[i].second, s.expected[i].second);
        }
    }
}

TEST_F (KarvelonSeqTest, TapsSoundNowOrInTheNextStepAndAreWrittenOnlyWhileTheClockRuns)
{
    seq.setChain (0, 0, 0);
    seq.startNativePattern();
    auto& p = seq.getPattern (0);

    // Stopped clock: it sounds and writes nothing.
    ASSERT_TRUE (seq.tapAccentedStep (snare));
    ASSERT_TRUE (seq.isAnythingToTap());
    seq.tapNow (false, DrumMachineSeq::native);
    seq.flushTapBuffers();
    // The tap sounds at the accented voice velocity, 48/127 + 0.377, with no accent lift.
    EXPECT_EQ (takeTriggers(), (std::vector<std::pair<int, float>> { { snare, (float) (48.0 / 127.0 + 0.377) } }));
    EXPECT_EQ (p.getStepValue (snare, 0), KarvelonStep::emptyValue);

    // Running: written into the playing step as well.
    seq.tapNormalStep (bassDrum);
    seq.tapNormalStep (snare);
    ASSERT_TRUE (seq.isAnythingToTap());
    seq.tapNow (true, DrumMachineSeq::native);
    seq.flushTapBuffers();
    EXPECT_EQ (takeTriggers().size(), 2u);
    EXPECT_EQ (p.getStepValue (bassDrum, 0), KarvelonStep::normalValue);
    EXPECT_EQ (p.getStepValue (snare, 0), KarvelonStep::normalValue);
    // A tap that has been carried out leaves nothing pending.
    EXPECT_FALSE (seq.isAnythingToTap());

    // A selection tap after a single one replaces it; it belongs to the next step, where it is
    // written just before the step plays, and sounds as part of it.
    const bool selection[8] = { false, false, false, true, false, false, false, true };
    seq.tapNormalStep (bassDrum);
    // The selection marks track 3 and track 7, the accent track.
    seq.tapAccentedStep (selection);
    ASSERT_TRUE (seq.isAnythingToTap());
    seq.tapInNextStepIntoActualPattern (DrumMachineSeq::native);
    seq.flushTapBuffers();
    // The tap is deferred to the next step, so nothing sounds now.
    EXPECT_TRUE (takeTriggers().empty());

    // A host step does not take the native source's tap.
    seq.startHostPattern (7);
    seq.triggerHostPatternStep (false);
    EXPECT_EQ (seq.getPattern (7).getStepValue (3, 0), KarvelonStep::emptyValue);

    seq.goToNextNativePatternStep();
    seq.triggerNativePatternStep (false);
    // On the next native step the selection is written into step 1, on track 3 and on the accent
    // track, while the replaced bass drum tap is not written.
    EXPECT_EQ (p.getStepValue (3, 1), KarvelonStep::accentedValue);
    EXPECT_EQ (p.getStepValue (accent, 1), KarvelonStep::accentedValue);
    EXPECT_EQ (p.getStepValue (bassDrum, 1), KarvelonStep::emptyValue);

    std::vector<int> sounded;

    for (const auto& t : takeTriggers())
        sounded.push_back (t.first);

    EXPECT_EQ (sounded, (std::vector<int> { accent, 3 }));
}

TEST_F (KarvelonSeqTest, TapRequestsFromAnotherThreadAreEachCarriedOutOnce)
{
    // Each round the editor taps all seven voices one by one while the render side keeps taking taps;
    // every voice must sound exactly once per round, however the requests fall between its looks.
    constexpr int rounds = 300, voices = 7;
    // sounded is the machine's trigger count, published by the main loop after each tap; the
    // editor reads it to wait for each round to finish.
    std::atomic<int> sounded { 0 };
    std::atomic<bool> done { false }, stuck { false };

    std::thread editor (
        [&]
        {
            // Stopping once stuck ends the editor early, so done gets set and the main loop exits.
            for (int round = 0; round < rounds && ! stuck; ++round)
            {
                // tapNormalStep returns false while it cannot take the request, so the editor
                // retries until each voice is accepted.
                for (int v = 0; v < voices; ++v)
                    while (! seq.tapNormalStep (v))
                        std::this_thread::yield();

                const auto until = juce::Time::getMillisecondCounter() + 2000;

                // Waits until every tap of this round has sounded, so at most one round is
                // outstanding at a time.
                while (sounded.load() < (round + 1) * voices)
                {
                    if (juce::Time::getMillisecondCounter() > until)
                    {
                        stuck = true;
                        break;
                    }

                    std::this_thread::yield();
                }
            }

            done = true;
        });

    // The main thread plays the render side, polling until the editor finishes; only this thread
    // touches machine->triggers during the run.
    while (! done.load())
    {
        if (seq.isAnythingToTap())
        {
            seq.tapNow (false, DrumMachineSeq::native);
            seq.flushTapBuffers();
            // triggers is never cleared in this test, so its size is the running total that the
            // editor compares with (round + 1) times voices.
            sounded = (int) machine->triggers.size();
        }
    }

    editor.join();
    EXPECT_FALSE (stuck.load()) << "a tap was lost";

    std::vector<int> perVoice (voices, 0);

    // After join, only this thread remains, and each voice must appear exactly once per round.
    for (const auto& t : machine->triggers)
        ++perVoice[(size_t) t.instrument];

    EXPECT_EQ (perVoice, std::vector<int> (voices, rounds));
}
