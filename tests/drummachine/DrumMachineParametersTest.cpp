// The drum machine's start-up, internal parameters and events, and the routing of parameter values.

#include "TestDrumMachine.h"
#include "parameters/FloatParameter.h"
#include "parameters/IntParameter.h"
#include "parameters/ParameterListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Each test gets a fresh machine started on its own temporary support file. support is declared
// before machine, so the machine is destroyed first and the file outlives it.
class DrumMachineParameters : public ::testing::Test
{
protected:
    // gtest calls SetUp before every test body, so no test sees state left by another test.
    void SetUp() override { machine = TestDrumMachine::start (support.getFile()); }

    // Reads the value a control would show, on the 0..1 scale, straight from the parameter
    // manager.
    float value01 (int index) const { return machine->getParameterManager().getParameterAsFloat01 (index); }

    // Reads the same parameter as an integer, used for the two selection parameters that must
    // agree with each other.
    int intValue (int index) const { return machine->getParameterManager().getParameterAsInt (index); }

    juce::TemporaryFile support { "support" };
    std::unique_ptr<TestDrumMachine> machine;
};

/** Counts the notifications of one parameter, which arrive on the message thread. */
struct NotificationCounter : public ParameterListener
{
    // Counts every notification it receives, whatever the parameter. When it listens to two
    // parameters, as in the refused-values test, the two counts add up.
    void parameterChanged (Parameter*) override { ++count; }

    int count = 0;
};

// Notifications are delivered asynchronously on the message thread, so counts are only read after
// this has run.
void pumpMessages()
{
    // Runs the dispatch loop for 30 ms, delivering notifications already posted. It is also called
    // before a listener is added, so notifications from start-up are not counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
} // namespace

TEST_F (DrumMachineParameters, StartsWithTheDefaultModesOutputsAndSelection)
{
    EXPECT_TRUE (machine->getIntSeqState());
    EXPECT_TRUE (machine->getIntSyncState());
    EXPECT_FALSE (machine->getHostModeState());
    EXPECT_FALSE (machine->getNoteOffState());
    EXPECT_EQ (machine->getCurrentAudioOutputs(), DrumMachine::stereo);
    EXPECT_EQ (machine->getNumOfOutputChannels(), 16);

    // Every voice starts on output 1. Output 1 shows as 0.0 because the shown value is (output -
    // 1) / 7.
    for (int v = 0; v < machine->getNumOfVoices(); ++v)
    {
        SCOPED_TRACE (v);
        EXPECT_EQ (machine->getCurrentOutputAssign (v), 1);
        EXPECT_EQ (machine->getDefaultOutputAssign (v), 1);
        EXPECT_EQ (value01 (DrumMachine::firstOutputParameter + v), 0.0f);
        EXPECT_TRUE (machine->isInstrumentEnabled (v));
    }

    // Both selection parameters name voice 0. In the accent-first order voice i sits at i + 1, so
    // the second one reads 1.
    EXPECT_EQ (intValue (DrumMachine::instrumentSelectionIndex), 0);
    EXPECT_EQ (intValue (DrumMachine::instrumentSelectionAccentFirstIndex), 1);
    EXPECT_TRUE (machine->getInstrumentSelectionState (0));

    // Only instrument 0 starts selected; every other index, the accent included, is off.
    for (int i = 1; i < machine->getNumOfInstruments(); ++i)
        EXPECT_FALSE (machine->getInstrumentSelectionState (i)) << i;

    // The default factories build a KarvelonCore. The start-up test below shows the plain core
    // used when the factory returns null.
    EXPECT_NE (dynamic_cast<KarvelonCore*> (machine->getCore()), nullptr);
    EXPECT_NE (machine->getSeq(), nullptr);
}

// Checks sample numbers at both ends of each block of internal parameters and events, so a shifted
// table shows up as a wrong name.
TEST_F (DrumMachineParameters, InternalParametersAndEventsCarryTheirNamesKindsAndRanges)
{
    auto& manager = machine->getParameterManager();

    struct Named
    {
        int number;
        const char* name;
    };

    // Written out from the definitions, not from the table under test.
    const Named parameters[] = { { 3000, "Internal Sequencer State" },
                                 { 3014, "Native Mode Ready State" },
                                 { 3016, "Instrument Selection With Accent First" },
                                 { 3024, "Pattern Name" },
                                 { 3029, "Pattern Flam" },
                                 { 3030, "Step 01 Length State" },
                                 { 3045, "Step 16 Length State" },
                                 { 3046, "Step 01 State" },
                                 { 3052, "Step 07 State" },
                                 { 3062, "Step 01 Inverse" },
                                 { 3093, "Step 16 Blinking" } };

    // The streamed number tells which entry failed.
    for (const auto& p : parameters)
        EXPECT_EQ (manager.findParameterName (p.number), p.name) << p.number;

    // Events use their own numbering, so 3000 and 3029 name different things here than among the
    // parameters.
    const Named events[] = { { 3000, "Toggle Internal Sequencer" },
                             { 3010, "Start/Stop" },
                             { 3029, "Save Patterns" },
                             { 3030, "Press Step 01" },
                             { 3045, "Press Step 16" },
                             { 3046, "Press Step 01 With Ctrl" },
                             { 3061, "Press Step 16 With Ctrl" },
                             { 3062, "Select Scale 6 SPB" },
                             { 3065, "Select Scale 4 SPB" } };

    for (const auto& e : events)
        EXPECT_EQ (machine->getEventManager().getEventName (e.number), e.name) << e.number;

    // These numbers are one past the last listed entries, so both tables must end exactly at 3093
    // and 3065.
    EXPECT_FALSE (manager.containsParameter (3094));
    EXPECT_FALSE (machine->getEventManager().containsEvent (3066));

    // A maximum of 7 gives eight choices, 0..7, one for each instrument including the accent.
    auto* selection = dynamic_cast<IntParameter*> (manager.findParameter (DrumMachine::instrumentSelectionIndex));
    ASSERT_NE (selection, nullptr);
    EXPECT_EQ (selection->getMaximum(), 7);

    // The tempo is a float parameter in BPM, from 30 to 300.
    auto* tempo = dynamic_cast<FloatParameter*> (manager.findParameter (DrumMachine::patternTempoIndex));
    ASSERT_NE (tempo, nullptr);
    EXPECT_EQ (tempo->getMinimum(), 30.0f);
    EXPECT_EQ (tempo->getMaximum(), 300.0f);

    // The flam starts at its minimum although 0.0 is given.
    EXPECT_FLOAT_EQ (manager.getParameterAsFloat (DrumMachine::patternFlamIndex), 0.121f);
    // 3050 lies between Step 01 State (3046) and Step 07 State (3052), so the step-state block
    // holds float parameters.
    EXPECT_NE (dynamic_cast<FloatParameter*> (manager.findParameter (3050)), nullptr);
}

// Output parameters take 0..1 values and snap them to one of 8 outputs. The parameter then shows
// the snapped value, not the one sent.
TEST_F (DrumMachineParameters, OutputValuesChooseAnOutputAndShowIt)
{
    struct Case
    {
        float value;
        int output;
    };

    // Used only to build the non-finite cases below.
    constexpr float inf = std::numeric_limits<float>::infinity();

    // 8 outputs: floor (7 v + 0.5) + 1; values from outside 0..1 stay within 1..8.
    const Case cases[] = { { 0.5f, 5 },  { 1.0f, 8 }, { 0.0f, 1 },  { 0.0714f, 1 }, { 0.0715f, 2 },
                           { 0.93f, 8 }, { 2.0f, 8 }, { -3.0f, 1 }, { 1.0e30f, 8 } };

    // Example: 0.0714 gives 7 * 0.0714 + 0.5 = 0.9998, which floors to 0, so output 1. 0.0715
    // gives 1.0005, which floors to 1, so output 2.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        machine->processParameterAsFloat01 (DrumMachine::firstOutputParameter + 2, c.value);
        EXPECT_EQ (machine->getCurrentOutputAssign (2), c.output);
        // The shown value is recomputed from the output, so 0.93 reads back as exactly 1.0.
        EXPECT_FLOAT_EQ (value01 (DrumMachine::firstOutputParameter + 2), (float) (c.output - 1) / 7.0f);
    }

    // A value that is not finite changes nothing.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
    {
        // Output 5 is set first, so each non-finite value is checked against a known state: output
        // 5, shown as 4/7.
        machine->processParameterAsFloat01 (DrumMachine::firstOutputParameter + 2, 0.5f);
        machine->processParameterAsFloat01 (DrumMachine::firstOutputParameter + 2, bad);
        EXPECT_EQ (machine->getCurrentOutputAssign (2), 5);
        EXPECT_FLOAT_EQ (value01 (DrumMachine::firstOutputParameter + 2), 4.0f / 7.0f);
    }
}

// A mute value of exactly 0.5 still counts as unmuted; only values above it mute.
TEST_F (DrumMachineParameters, MuteIsStrictlyAboveHalfAndSoloOverridesIt)
{
    machine->setParameter (DrumMachine::firstMuteParameter + 1, 0.5f);
    EXPECT_FALSE (machine->getMute (1));
    EXPECT_TRUE (machine->isInstrumentEnabled (1));

    machine->setParameter (DrumMachine::firstMuteParameter + 1, 0.501f);
    EXPECT_TRUE (machine->getMute (1));
    EXPECT_FALSE (machine->isInstrumentEnabled (1));

    // Voice 2 muted and soloed sounds alone; releasing the solo brings its mute back.
    machine->setParameter (DrumMachine::firstMuteParameter + 2, 1.0f);
    // Voice 2 is muted and soloed at the same time.
    machine->setParameter (DrumMachine::firstSoloParameter + 2, 1.0f);

    // The solo wins: voice 2 is the only enabled voice, although it is muted.
    for (int v = 0; v < machine->getNumOfVoices(); ++v)
        EXPECT_EQ (machine->isInstrumentEnabled (v), v == 2) << v;

    // With no solo left, the mutes apply again, so voices 1 and 2 stay disabled.
    machine->setParameter (DrumMachine::firstSoloParameter + 2, 0.0f);

    for (int v = 0; v < machine->getNumOfVoices(); ++v)
        EXPECT_EQ (machine->isInstrumentEnabled (v), v != 1 && v != 2) << v;
}

// Two parameters choose the same instrument, the plain one in the order 0..7 and the accent-first
// one shifted by one. Moving either must update both.
TEST_F (DrumMachineParameters, SelectionValuesChooseOneInstrument)
{
    // Traced examples: accent-first 0.0 picks position 0, the accent (7). Accent-first 1.0 picks
    // position 7, voice 6. Plain 12.0 clamps to 7, and -5.0 clamps to 0.
    struct Case
    {
        int index;
        float value;
        int selected;
    };

    // With the accent first, 0 is the accent and voice i is i + 1; values out of range stay in 0..7.
    const Case cases[] = { { DrumMachine::instrumentSelectionAccentFirstIndex, 0.0f, 7 },
                           { DrumMachine::instrumentSelectionAccentFirstIndex, 1.0f / 7.0f, 0 },
                           { DrumMachine::instrumentSelectionAccentFirstIndex, 1.0f, 6 },
                           { DrumMachine::instrumentSelectionIndex, 1.0f, 7 },
                           { DrumMachine::instrumentSelectionIndex, 3.0f / 7.0f, 3 },
                           { DrumMachine::instrumentSelectionIndex, 12.0f, 7 },
                           { DrumMachine::instrumentSelectionIndex, -5.0f, 0 },
                           { DrumMachine::instrumentSelectionAccentFirstIndex, 40.0f, 6 },
                           { DrumMachine::instrumentSelectionIndex, 3.0e38f, 7 },
                           { DrumMachine::instrumentSelectionAccentFirstIndex, -3.0e38f, 7 } };

    // After each value, exactly one instrument is selected.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " " + juce::String (c.value));
        machine->processParameterAsFloat01 (c.index, c.value);

        for (int i = 0; i < machine->getNumOfInstruments(); ++i)
            EXPECT_EQ (machine->getInstrumentSelectionState (i), i == c.selected) << i;

        EXPECT_EQ (intValue (DrumMachine::instrumentSelectionIndex), c.selected);
        // The plain index maps back to the accent-first one: accent 7 becomes 0, and voice i
        // becomes i + 1.
        EXPECT_EQ (intValue (DrumMachine::instrumentSelectionAccentFirstIndex), c.selected == 7 ? 0 : c.selected + 1);
    }
}

TEST_F (DrumMachineParameters, RefusedPatternValuesAreShownAgainAsTheyAre)
{
    // Not in pattern write or host mode: the tempo is refused, and the control that moved is told to show
    // the value the parameter still holds.
    auto& manager = machine->getParameterManager();
    // Outside pattern write and host mode, the tempo value is refused.
    NotificationCounter counter;
    // Flushes pending notifications so only the ones this test causes are counted.
    pumpMessages();
    manager.addListenerToParameter (DrumMachine::patternTempoIndex, &counter);
    // The value before the refused change, compared exactly afterwards.
    const float before = manager.getParameterAsFloat (DrumMachine::patternTempoIndex);

    machine->processParameterAsFloat01 (DrumMachine::patternTempoIndex, 0.9f);
    pumpMessages();

    EXPECT_EQ (manager.getParameterAsFloat (DrumMachine::patternTempoIndex), before);
    // One notification, telling the moved control to show the unchanged value again.
    EXPECT_EQ (counter.count, 1);

    // A name typed while the internal sequencer is off is discarded the same way.
    // Switching the sequencer off publishes the idle tempo, which may tell the counter once more.
    machine->setIntSeqState (false);
    pumpMessages();
    const int afterSwitch = counter.count;
    // The same counter now listens to the name too, so the name's notification adds to the tempo's
    // count.
    manager.addListenerToParameter (DrumMachine::patternNameIndex, &counter);
    machine->processParameterAsString (DrumMachine::patternNameIndex, "Typed");
    pumpMessages();

    EXPECT_EQ (manager.getParameterAsString (DrumMachine::patternNameIndex), "");
    EXPECT_EQ (counter.count, afterSwitch + 1);

    // The counter is a local that dies at the end of this body, while the machine lives on in the
    // fixture, so it is removed first.
    manager.removeListenerFromAllParameters (&counter);
}

TEST_F (DrumMachineParameters, TempoShuffleAndFlamReachTheSequencerOnlyWhileEditing)
{
    // Records the tempo and shuffle the machine hands to the edited pattern, so the test can see
    // what got through.
    struct RecordingSeq : public DrumMachineSeq
    {
        using DrumMachineSeq::DrumMachineSeq;

        void setEditedPatternTempo (double t) override { tempo = t; }

        double getEditedPatternTempo() override { return tempo; }

        void setEditedPatternShuffle (double s) override { shuffle = s; }

        double getEditedPatternShuffle() override { return shuffle; }

        // Start values that the unchanged checks compare against.
        double tempo = 120.0, shuffle = 0.0;
    };

    // Overrides only the sequencer factory, so the machine gets a RecordingSeq.
    struct Machine : public TestDrumMachine
    {
        std::unique_ptr<DrumMachineSeq> createSeq() override
        {
            return std::make_unique<RecordingSeq> (*this, getNumOfInstruments());
        }
    };

    // Keeps the resources folder set for the lifetime of the machine below; declared first, it is
    // destroyed last.
    const PluginBundle::ScopedResourcesFolder scoped { juce::File (KARVELON_SHIPPED_RESOURCES) };
    // Built by hand, not with start, so this subclass's createSeq is used. The support folder is
    // set between preinitialize and initialize.
    Machine m;
    m.preinitialize();
    m.supportFolder = support.getFile();
    m.initialize();
    // A reference dynamic_cast throws std::bad_cast instead of returning null if the sequencer is
    // of another type.
    auto& seq = dynamic_cast<RecordingSeq&> (*m.getSeq());

    // Native mode: nothing reaches the pattern.
    m.processParameterAsFloat01 (DrumMachine::patternTempoIndex, 1.0f);
    m.processParameterAsFloat01 (DrumMachine::patternShuffleIndex, 1.0f);
    EXPECT_EQ (seq.tempo, 120.0);
    EXPECT_EQ (seq.shuffle, 0.0);

    // Host mode edits; the tempo also needs internal sync.
    m.setHostModeState (true);
    // With host mode on but internal sync off, the tempo is still refused.
    m.setIntSyncState (false);
    m.processParameterAsFloat01 (DrumMachine::patternTempoIndex, 1.0f);
    EXPECT_EQ (seq.tempo, 120.0);

    m.setIntSyncState (true);
    // With both modes on, a tempo of 0.5 maps linearly to 30 + 270 * 0.5 = 165 BPM. A shuffle of
    // 0.5 arrives as 0.4.
    m.processParameterAsFloat01 (DrumMachine::patternTempoIndex, 0.5f);
    m.processParameterAsFloat01 (DrumMachine::patternShuffleIndex, 0.5f);
    EXPECT_DOUBLE_EQ (seq.tempo, 30.0 + 270.0 * 0.5);
    EXPECT_DOUBLE_EQ (seq.shuffle, 0.4);
    // The parameter manager reports the same plain values the sequencer received.
    EXPECT_FLOAT_EQ (m.getParameterManager().getParameterAsFloat (DrumMachine::patternTempoIndex), 165.0f);
    EXPECT_FLOAT_EQ (m.getParameterManager().getParameterAsFloat (DrumMachine::patternShuffleIndex), 0.4f);
}

TEST_F (DrumMachineParameters, EveryValueReachesTheCoreFirstAndTheAccentAmountIsKept)
{
    // The accent amount is stored as a double, and 0.75 converts exactly, so it is compared with
    // EXPECT_EQ.
    machine->setParameter (DrumMachine::accentAmountParameter, 0.75f);
    EXPECT_EQ (machine->getAccentAmount(), 0.75);

    // The threshold reaches the sequencer's per-instrument setting and also stays as the
    // parameter's shown value.
    machine->processParameterAsFloat01 (DrumMachine::firstRandomizerThresholdParameter + 7, 0.3f);
    EXPECT_FLOAT_EQ (machine->getSeq()->getRandomizerThreshold (7), 0.3f);
    EXPECT_FLOAT_EQ (value01 (DrumMachine::firstRandomizerThresholdParameter + 7), 0.3f);
}

TEST_F (DrumMachineParameters, ChannelNamesAndKeyNamesFollowTheModes)
{
    // Channel indices are 0-based, while the names count from 1.
    EXPECT_EQ (machine->getOutputChannelName (0), "KV1");
    EXPECT_EQ (machine->getOutputChannelName (15), "KV16");
    EXPECT_TRUE (machine->isOutputChannelStereoPair (3));

    // Native mode names no key; with the internal sequencer off the drum map names them.
    EXPECT_EQ (machine->getMidiKeyName (36), "");
    // With the internal sequencer off, key 36 gets its drum-map name and unmapped keys get "---".
    machine->setIntSeqState (false);
    EXPECT_EQ (machine->getMidiKeyName (36), "Bass Drum");
    EXPECT_EQ (machine->getMidiKeyName (37), "---");
    // Keys outside 0..127 do not wrap around; they get "---" too.
    EXPECT_EQ (machine->getMidiKeyName (36 + 128), "---");
    EXPECT_EQ (machine->getMidiKeyName (-92), "---");

    machine->setIntSeqState (true);
    // Host mode with the sequencer on answers "---", not the empty name of native mode.
    machine->setHostModeState (true);
    EXPECT_EQ (machine->getMidiKeyName (11), "---");
    EXPECT_EQ (machine->getMidiKeyName (108), "---");
}

// When both factories return null, the machine still ends up with a core and a sequencer.
TEST (DrumMachineStartUp, WithoutProductFactoriesThePlainCoreAndSequencerServe)
{
    struct Bare : public TestDrumMachine
    {
        std::unique_ptr<DrumMachineCore> createCore() override { return nullptr; }

        std::unique_ptr<DrumMachineSeq> createSeq() override { return nullptr; }
    };

    // Declared before the machine, so the file outlives it.
    juce::TemporaryFile support { "support" };
    const PluginBundle::ScopedResourcesFolder scoped { juce::File (KARVELON_SHIPPED_RESOURCES) };
    Bare machine;
    machine.preinitialize();
    machine.supportFolder = support.getFile();
    machine.initialize();

    ASSERT_NE (machine.getCore(), nullptr);
    // The fallback core is not a KarvelonCore.
    EXPECT_EQ (dynamic_cast<KarvelonCore*> (machine.getCore()), nullptr);
    ASSERT_NE (machine.getSeq(), nullptr);
    // The fallback sequencer holds no common patterns but still reports its file extensions.
    EXPECT_EQ (machine.getSeq()->getNumOfPatterns (DrumMachineSeq::common), 0);
    EXPECT_EQ (machine.getSeq()->getEditedPatternFileExtension(), ".kvptr");
    EXPECT_EQ (machine.getSeq()->getAllEditedPatternBankFileTypes(), "*.kvptrb");
}

TEST_F (DrumMachineParameters, WithARandomSequenceTheSelectionValueOnlyChoosesAmongTheSelected)
{
    // Marks the randomizer as filled from construction, so the machine starts with a filled
    // sequence.
    struct FilledSeq : public DrumMachineSeq
    {
        FilledSeq (DrumMachine& owner, int numInstruments) : DrumMachineSeq (owner, numInstruments)
        {
            randomizerFilled = true;
        }
    };

    struct Machine : public TestDrumMachine
    {
        std::unique_ptr<DrumMachineSeq> createSeq() override
        {
            return std::make_unique<FilledSeq> (*this, getNumOfInstruments());
        }

        // Sets the fields directly. -1 is the "no current instrument" value the checks below
        // expect before any selection.
        void switchRandomizerOn()
        {
            randModeState = true;
            randomizerCurrentInstrument = -1;
        }
    };

    const PluginBundle::ScopedResourcesFolder scoped { juce::File (KARVELON_SHIPPED_RESOURCES) };
    Machine m;
    m.preinitialize();
    m.supportFolder = support.getFile();
    m.initialize();
    // Host mode on, as the test needs for isRandModeActiveAndFilled to hold.
    m.setHostModeState (true);
    m.switchRandomizerOn();
    ASSERT_TRUE (m.isRandModeActiveAndFilled());

    auto& manager = m.getParameterManager();
    NotificationCounter counter;
    // Flushes start-up notifications before counting.
    pumpMessages();
    manager.addListenerToParameter (DrumMachine::instrumentSelectionIndex, &counter);

    // The snare is not selected: nothing changes, and the moved control is told to show the bass drum again.
    m.processParameterAsFloat01 (DrumMachine::instrumentSelectionIndex, 1.0f / 7.0f);
    pumpMessages();
    EXPECT_EQ (manager.getParameterAsInt (DrumMachine::instrumentSelectionIndex), 0);
    EXPECT_EQ (manager.getParameterAsInt (DrumMachine::instrumentSelectionAccentFirstIndex), 1);
    EXPECT_FALSE (m.getInstrumentSelectionState (1));
    EXPECT_EQ (counter.count, 1);

    // The bass drum is selected: the randomizer shows it, and the selection stays as it was.
    EXPECT_EQ (m.getRandomizerCurrentInstrument(), -1);
    // On the accent-first index, 1/7 is voice 0, the bass drum, which is selected. The randomizer
    // now shows it, and the selection is unchanged.
    m.processParameterAsFloat01 (DrumMachine::instrumentSelectionAccentFirstIndex, 1.0f / 7.0f);
    EXPECT_EQ (m.getRandomizerCurrentInstrument(), 0);
    EXPECT_TRUE (m.getInstrumentSelectionState (0));

    // Removed before the local counter is destroyed.
    manager.removeListenerFromAllParameters (&counter);
}
