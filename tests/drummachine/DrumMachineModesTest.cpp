// The sequencer modes: what each publishes, how they exclude each other, where the edited pattern goes
// when write or host mode changes, and the step buttons' four families of lamps.

#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Track indices used both inside a pattern and as offsets into the per-instrument lamp parameters:
// bd is track 0 and sd is track 1.
constexpr int bd = 0, sd = 1;

/** The product with the randomizer's flag within the test's reach. */
class ModesMachine : public RenderTestMachine
{
public:
    // The shipped resources folder is in scope only while the machine starts up. The support
    // folder is assigned after preinitialize and before initialize. With the internal sequencer on
    // and host mode off, each test begins in native mode with write mode off.
    static std::unique_ptr<ModesMachine> start (const juce::File& support)
    {
        const PluginBundle::ScopedResourcesFolder scoped (juce::File (KARVELON_SHIPPED_RESOURCES));
        auto machine = std::make_unique<ModesMachine>();
        machine->preinitialize();
        machine->supportFolder = support;
        machine->initialize();
        // 44.1 kHz and 512-sample blocks; the render tests below count time in these units.
        machine->prepareToPlay (44100.0, 512);
        machine->setIntSeqState (true);
        machine->setHostModeState (false);
        return machine;
    }

    // Sets the flag directly rather than through a setter, so a test can then check whether
    // entering another mode clears it.
    void raiseRandomizerFlag() { randModeState = true; }

    bool parameter (int index) { return getParameterManager().getParameterAsBool (index); }

    // Brightness of step lamp k, read from the k-th of the consecutive step-state parameters; the
    // tests expect 0, 0.5 or 1.
    float level (int k) { return getParameterManager().getParameterAsFloat (firstStepStateIndex + k); }

    // The pattern the step buttons edit, found by the sequencer's current edited number; tests
    // write steps into it and then refresh the lamps.
    KarvelonPattern& editedPattern() { return sequencer().getPattern (sequencer().getEditedPatternNumber()); }
};

class DrumMachineModes : public ::testing::Test
{
protected:
    // Declared before machine, and members are initialized in declaration order, so the file
    // exists when start receives it.
    juce::TemporaryFile support { "support" };
    std::unique_ptr<ModesMachine> machine = ModesMachine::start (support.getFile());
};
} // namespace

TEST_F (DrumMachineModes, HostModeEditsAndLightsTheWriteLampButTheWriteButtonCannotAct)
{
    // Host mode forces editing: write mode reads active and its state lamp lights, while the
    // activity parameter goes false and the write button's setter is refused.
    machine->setHostModeState (true);

    EXPECT_TRUE (machine->isPattWriteModeActive());
    EXPECT_TRUE (machine->parameter (DrumMachine::writeModeStateIndex));
    EXPECT_FALSE (machine->parameter (DrumMachine::writeModeActivityIndex));
    EXPECT_FALSE (machine->canChangePattWriteModeState());
    EXPECT_TRUE (machine->parameter (DrumMachine::hostModeStateIndex));

    // Leaving host mode undoes both: the state lamp goes off and the write button is usable again.
    machine->setHostModeState (false);
    EXPECT_FALSE (machine->parameter (DrumMachine::writeModeStateIndex));
    EXPECT_TRUE (machine->parameter (DrumMachine::writeModeActivityIndex));
}

TEST_F (DrumMachineModes, LengthTapAndTheRandomizerExcludeEachOther)
{
    // Write mode comes first, since the mode lamps are published only while editing is possible,
    // as the next test shows.
    machine->setPattWriteModeState (true);
    machine->raiseRandomizerFlag();

    // Entering length mode clears the randomizer flag.
    machine->setLengthModeState (true);
    EXPECT_FALSE (machine->getRandModeState());
    EXPECT_TRUE (machine->isLengthModeActive());

    machine->raiseRandomizerFlag();
    // Tap mode clears both the randomizer and length mode, in the flag and in the lamp alike.
    machine->setTapModeState (true);
    EXPECT_FALSE (machine->getRandModeState());
    EXPECT_FALSE (machine->getLengthModeState());
    EXPECT_FALSE (machine->parameter (DrumMachine::lengthModeStateIndex));
    EXPECT_TRUE (machine->parameter (DrumMachine::tapModeStateIndex));
    EXPECT_FALSE (machine->parameter (DrumMachine::firstSelectedLampParameter + bd)) << "no selection in tap mode";

    // Length mode in turn clears tap, and bd's selection lamp reads on again without any selection
    // made in this test.
    machine->setLengthModeState (true);
    EXPECT_FALSE (machine->getTapModeState());
    EXPECT_TRUE (machine->parameter (DrumMachine::firstSelectedLampParameter + bd));
}

TEST_F (DrumMachineModes, AnActiveTestIsFalseWheneverItsPreconditionsFailWhateverTheFlag)
{
    // Both flags are set while write mode is still off.
    machine->setLengthModeState (true);
    machine->setFlamModeState (true);

    EXPECT_TRUE (machine->getLengthModeState());
    EXPECT_FALSE (machine->isLengthModeActive()) << "no editing in native mode";
    EXPECT_FALSE (machine->parameter (DrumMachine::lengthModeStateIndex));
    EXPECT_FALSE (machine->parameter (DrumMachine::flamModeStateIndex));

    // Turning write mode on is enough to light both lamps, because the flags were kept.
    machine->setPattWriteModeState (true);
    EXPECT_TRUE (machine->parameter (DrumMachine::lengthModeStateIndex));
    EXPECT_TRUE (machine->parameter (DrumMachine::flamModeStateIndex));
}

TEST_F (DrumMachineModes, InLengthModeEveryLampIsFullAndBlinksAndTheBlinkingIsToldAgain)
{
    machine->setPattWriteModeState (true);
    machine->setLengthModeState (true);
    // Flushes pending changes, so the next check starts with none pending.
    MessageThreadDelivery::deliverAllPending();
    auto* blinking = machine->getParameterManager().findParameter (DrumMachine::firstStepBlinkingIndex + 3);
    ASSERT_NE (blinking, nullptr);
    EXPECT_FALSE (blinking->isChangePending());

    // Even though the value is unchanged, the refresh queues a change notice for the blink
    // parameter.
    machine->updateStepButtonsBlinking();
    EXPECT_TRUE (blinking->isChangePending()) << "already on, and still told";

    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ (machine->level (k), 1.0f) << k;
        EXPECT_TRUE (machine->parameter (DrumMachine::firstStepBlinkingIndex + k)) << k;
    }

    // Leaving length mode turns every blink parameter off.
    machine->setLengthModeState (false);

    for (int k = 0; k < 16; ++k)
        EXPECT_FALSE (machine->parameter (DrumMachine::firstStepBlinkingIndex + k)) << k;
}

TEST_F (DrumMachineModes, InNativeModeTheLampsShowTheChainInTheProposedBankAndTheBank)
{
    // One proposed bank and the sixteen lamp levels expected for it.
    struct Case
    {
        int proposedBank;
        std::vector<float> levels;
    };

    // Every case uses the same chain, built by setChain (3, 6, 2), and only the proposed bank
    // varies; lamps 3 to 6 are full only when bank 2 is proposed.
    const Case cases[] = {
        { 2, { 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0 } },
        { 6, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 } },
        { 1, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // Set again inside the loop, so each case starts from the same chain rather than from
        // whatever the previous proposal left.
        machine->sequencer().setChain (3, 6, 2);
        machine->sequencer().proposeChainBank (c.proposedBank);
        // The lamps are read only after this explicit refresh.
        machine->updateStepButtonsParameters();

        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (machine->level (k), c.levels[(size_t) k]) << "bank " << c.proposedBank << " level " << k + 1;

        // The stopped chain's first slot blinks.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (machine->parameter (DrumMachine::firstStepBlinkingIndex + k), k == 3) << k;
    }
}

TEST_F (DrumMachineModes, InWriteModeALampShowsTheValueTheSelectedTracksShare)
{
    // Adds sd to the selection; the checks below rely on bd being selected already.
    machine->setPattWriteModeState (true);
    machine->setInstrumentSelectionState (sd, true);
    auto& pattern = machine->editedPattern();
    // Value 1 reads as a level of 0.5 and value 2 as 1.0, as long as every selected track holds
    // the same value at that step.
    pattern.setStepValue (bd, 4, 1);
    pattern.setStepValue (sd, 4, 1);
    pattern.setStepValue (bd, 9, 2);
    pattern.setStepValue (sd, 9, 2);
    machine->updateStepButtonsParameters();

    EXPECT_EQ (machine->level (4), 0.5f);
    EXPECT_EQ (machine->level (9), 1.0f);
    EXPECT_EQ (machine->level (0), 0.0f);

    // sd's step 4 now differs from bd's, and a length of 9 covers steps 0 to 8 only.
    pattern.setStepValue (sd, 4, 2);
    pattern.setLength (9);
    machine->updateStepButtonsParameters();
    EXPECT_EQ (machine->level (4), 0.0f) << "the tracks differ";
    EXPECT_EQ (machine->level (9), 0.0f) << "past the length";
}

TEST_F (DrumMachineModes, WriteAndHostModeMoveTheEditedPatternToWhatTheyEdit)
{
    // A stopped chain from slot 5 to 7 in bank 1. Entering write mode edits number 17, and the
    // pattern-number parameter reads 18, one above it.
    machine->sequencer().setChain (5, 7, 1);
    machine->setPattWriteModeState (true);
    EXPECT_EQ (machine->sequencer().getEditedPatternNumber(), 17) << "the stopped chain's first";
    EXPECT_EQ (machine->getParameterManager().getParameterAsInt (DrumMachine::patternNumberIndex), 18);

    // Host mode moves editing away from the chain to the sequencer's host start pattern.
    machine->setHostModeState (true);
    EXPECT_EQ (machine->sequencer().getEditedPatternNumber(), KarvelonSeq::initialHostPattern);

    // Three steps forward from the host start pattern.
    for (int n = 0; n < 3; ++n)
        machine->goToNextEditedPattern();

    EXPECT_EQ (machine->getParameterManager().getParameterAsInt (DrumMachine::patternNumberIndex), 17)
        << "pattern 5 as the note that plays it";

    // Leaving host mode returns editing to the chain's first pattern, 17, not to the host pattern
    // reached above.
    machine->setHostModeState (false);
    EXPECT_EQ (machine->sequencer().getEditedPatternNumber(), 17);

    // Re-entering write mode reads the chain again: slot 5 in bank 0 gives 5, published as 6.
    machine->sequencer().setChain (5, 5, 0);
    machine->setPattWriteModeState (false);
    machine->setPattWriteModeState (true);
    EXPECT_EQ (machine->sequencer().getEditedPatternNumber(), 5);
    EXPECT_EQ (machine->getParameterManager().getParameterAsInt (DrumMachine::patternNumberIndex), 6);
}

TEST_F (DrumMachineModes, TheEditedPatternStopsAtBothEndsAndStillRefreshes)
{
    machine->setPattWriteModeState (true);

    // From 0, a hundred steps would pass the end, but the edited number stops at 95.
    for (int n = 0; n < 100; ++n)
        machine->goToNextEditedPattern();

    EXPECT_EQ (machine->sequencer().getEditedPatternNumber(), 95);
    // Changes the pattern without a refresh, so only the next call can bring step 0's lamp to
    // full.
    machine->editedPattern().setStepValue (bd, 0, 2);
    machine->goToNextEditedPattern();
    EXPECT_EQ (machine->level (0), 1.0f) << "refreshed although it did not move";

    // A hundred steps back stop at 0 in the same way.
    for (int n = 0; n < 100; ++n)
        machine->goToPrevEditedPattern();

    EXPECT_EQ (machine->sequencer().getEditedPatternNumber(), 0);
}

TEST_F (DrumMachineModes, PatternValuesArePublishedAsTheControlsCanShowThem)
{
    // The sequencer off: no pattern tempo applies, and the display is not handed a value below its range.
    machine->setIntSeqState (false);
    // Reads 120 rather than any pattern's tempo, and the tempo lamp is off.
    EXPECT_EQ (machine->getParameterManager().getParameterAsFloat (DrumMachine::patternTempoIndex), 120.0f);
    EXPECT_FALSE (machine->parameter (DrumMachine::patternTempoStateIndex));

    // The product's patterns have no flam: the control shows its least.
    machine->setIntSeqState (true);
    machine->setPattWriteModeState (true);
    // 0.3 is asked for and 0.121 is read back.
    machine->setEditedPatternFlam (0.3);
    EXPECT_FLOAT_EQ (machine->getParameterManager().getParameterAsFloat (DrumMachine::patternFlamIndex), 0.121f);

    // Set on the pattern directly, so updateEditedPatternControls must run before the tempo
    // control shows 87.3.
    machine->editedPattern().setTempo (87.3);
    // 1.5 lies beyond what the shuffle control shows; the published value is 0.8.
    machine->setEditedPatternShuffle (1.5);
    machine->updateEditedPatternControls();
    EXPECT_FLOAT_EQ (machine->getParameterManager().getParameterAsFloat (DrumMachine::patternTempoIndex), 87.3f);
    EXPECT_FLOAT_EQ (machine->getParameterManager().getParameterAsFloat (DrumMachine::patternShuffleIndex), 0.8f);
    EXPECT_TRUE (machine->parameter (DrumMachine::patternTempoStateIndex));

    // The setter publishes the name with no separate refresh call.
    machine->setEditedPatternName ("Backbeat");
    EXPECT_EQ (machine->getParameterManager().getParameterAsString (DrumMachine::patternNameIndex), "Backbeat");
}

TEST_F (DrumMachineModes, TheInverseLampMarksThePlayingStepOnlyOfTheEditedPattern)
{
    auto& seq = machine->sequencer();
    // 300 BPM, so a few blocks are enough to get past the first steps.
    seq.getPattern (0).setTempo (300.0);
    seq.setChain (0, 1, 0);
    // Starts playback of the chain of patterns 0 to 1 in bank 0.
    machine->setStartStopRequest (1);

    // Into the third step of pattern 0: at 300 BPM a step is 2205 samples.
    for (int b = 0; b < 10; ++b)
        machine->renderBlock (512);

    // Refreshes the playing-step lamps and returns the steps whose inverse lamp is on.
    const auto inverseMarks = [&]
    {
        machine->updatePlayingStepState();
        std::vector<int> marked;

        for (int k = 0; k < 16; ++k)
            if (machine->parameter (DrumMachine::firstStepInverseIndex + k))
                marked.push_back (k);

        return marked;
    };

    // Ten blocks of 512 are 5120 samples; 5120 / 2205 ≈ 2.3, so playback is inside step 2.
    const int playing = seq.getActualNativeStepNumber();
    EXPECT_EQ (playing, 2);
    EXPECT_EQ (inverseMarks(), std::vector<int> { playing }) << "native mode";

    // Write mode starts on the playing pattern 0, so the mark stays.
    machine->setPattWriteModeState (true);
    EXPECT_EQ (seq.getEditedPatternNumber(), 0) << "the playing pattern is edited";
    EXPECT_EQ (inverseMarks(), std::vector<int> { playing });

    machine->goToNextEditedPattern();
    EXPECT_TRUE (inverseMarks().empty()) << "another pattern is edited";

    machine->goToPrevEditedPattern();
    // Back on pattern 0, but length mode removes the mark.
    machine->setLengthModeState (true);
    EXPECT_TRUE (inverseMarks().empty()) << "length mode marks nothing";
}

TEST_F (DrumMachineModes, ThePatternNameFollowsPlaybackFromTheRenderThreadOnTheMessageThread)
{
    auto& seq = machine->sequencer();
    seq.getPattern (0).setTempo (300.0);
    // One step of 2205 samples at 300 BPM, so a single 4096-sample block runs past pattern 0 into
    // pattern 1.
    seq.getPattern (0).setLength (1);
    seq.setPatternName (0, "Intro", DrumMachineSeq::common);
    seq.setPatternName (1, "Groove", DrumMachineSeq::common);
    seq.setChain (0, 1, 0);
    // Publishes the first pattern's name before playback starts.
    machine->updateEditedPatternControls();
    ASSERT_EQ (machine->getParameterManager().getParameterAsString (DrumMachine::patternNameIndex), "Intro");
    machine->setStartStopRequest (1);

    // Past the one-step first pattern into the second, rendered where a host renders.
    std::thread render ([&] { machine->renderBlock (4096); });
    render.join();
    ASSERT_EQ (seq.getActualNativePatternNumber(), 1);

    // Pattern 1 is published as 2, written during the block itself.
    EXPECT_EQ (machine->getParameterManager().getParameterAsInt (DrumMachine::patternNumberIndex), 2)
        << "published by the render thread itself";
    EXPECT_EQ (machine->getParameterManager().getParameterAsString (DrumMachine::patternNameIndex), "Intro")
        << "the text waits for the message thread";

    // Runs what the render thread queued for the message thread, which includes writing the new
    // name.
    MessageThreadDelivery::deliverAllPending();
    EXPECT_EQ (machine->getParameterManager().getParameterAsString (DrumMachine::patternNameIndex), "Groove");
}
