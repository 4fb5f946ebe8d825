/*
 * Runs a drum machine's render side on one thread while other threads change it, and checks what
 * the render side sees. The first test reads the drum map at each block, plays notes and triggers
 * sample by sample, and reads output assignments while a control thread swaps between two maps
 * with no key in common and changes mutes, solos, outputs and sequencer state. It counts blocks
 * that saw parts of both maps and outputs outside 1 to 8. The other two tests let
 * PlayingRenderThread play patterns and chains while the message thread edits patterns, modes and
 * the randomizer, or presses buttons, running the dispatch loop now and then. At the end they
 * check that enough blocks played, that sound came out, and that the refreshed step controls match
 * the pattern.
 */
#include "../support/TestDrumMachine.h"
#include "KarvelonSeq.h"
#include "PlayingRenderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** Two maps that share no key: a render block must find all of one and none of the other. */
constexpr int firstKeyOfA = 36, firstKeyOfB = 60;

// Key firstKey + v goes to the v-th abbreviation, so a complete map makes getRenderDrumMapEntry
// return v for each of its seven keys: from 36, key 36 is "BD" and key 42 is "CH".
std::unique_ptr<juce::XmlElement> mapFrom (int firstKey)
{
    auto map = std::make_unique<juce::XmlElement> ("DrumMap");
    map->setAttribute ("ver", "1.1");
    map->setAttribute ("name", "Keys from " + juce::String (firstKey));
    const char* abbreviations[] = { "BD", "SD", "LT", "HT", "CY", "OH", "CH" };

    for (int v = 0; v < 7; ++v)
    {
        auto* assign = map->createNewChildElement ("assign");
        assign->setAttribute ("midiKey", firstKey + v);
        assign->setAttribute ("instrument", abbreviations[v]);
    }

    return map;
}
} // namespace

TEST (DrumMachineConcurrency, MapsMutesSolosAndOutputsChangeWhileTheRenderThreadPlays)
{
    juce::TemporaryFile support ("support");
    auto machine = TestDrumMachine::start (support.getFile());
    machine->prepareToPlay (44100.0, 64);

    // Map A is imported and published before the render thread starts, so its first block already
    // has exactly one whole map to find.
    const auto mapA = mapFrom (firstKeyOfA), mapB = mapFrom (firstKeyOfB);
    machine->importDrumMapFromXml (*mapA);
    machine->beginRenderBlock();

    std::atomic<bool> done { false };
    // halfMaps counts blocks that saw a mix of the two maps, badOutputs counts output readings
    // outside 1 to 8, and blocks counts finished render blocks, which the main thread waits on and
    // which picks the instrument to trigger.
    std::atomic<int> halfMaps { 0 }, badOutputs { 0 }, blocks { 0 };

    // What the render loop will do at each block and sample.
    std::thread render (
        [&]
        {
            // One slot per voice, filled by process at each sample.
            std::vector<double> voices ((size_t) machine->getNumOfVoices());

            while (! done.load())
            {
                machine->beginRenderBlock();
                int mappedA = 0, mappedB = 0;

                // All fourteen keys are read after one beginRenderBlock, so they all come from the
                // same published map.
                for (int v = 0; v < 7; ++v)
                {
                    mappedA += machine->getRenderDrumMapEntry (firstKeyOfA + v) == v ? 1 : 0;
                    mappedB += machine->getRenderDrumMapEntry (firstKeyOfB + v) == v ? 1 : 0;
                }

                // A consistent block sees 7 and 0 or 0 and 7; any other count, such as 3 and 4,
                // means the block read a map that was only partly imported.
                if (! ((mappedA == 7 && mappedB == 0) || (mappedA == 0 && mappedB == 7)))
                    ++halfMaps;

                // 64 samples, the block size given to prepareToPlay.
                for (int s = 0; s < 64; ++s)
                {
                    machine->setMidiOutPosition (s);

                    // Samples 0, 16, 32 and 48 play keys 36, 37, 38 and 39 of map A.
                    if (s % 16 == 0)
                        machine->noteOn (firstKeyOfA + (s / 16) % 7, 0.8f);

                    // At sample 40 the triggered instrument index runs 0 to 7 as blocks counts up.
                    if (s == 40)
                        machine->triggerInstrument ((blocks.load() % 8), true, true);

                    machine->getCore()->process (voices.data());

                    for (int v = 0; v < 7; ++v)
                    {
                        const int output = machine->getCurrentOutputAssign (v);
                        // The control thread sets outputs from values 0.0 to 1.0, and every
                        // reading must still fall in 1 to 8.
                        badOutputs += (output < 1 || output > 8) ? 1 : 0;
                        juce::ignoreUnused (machine->isInstrumentEnabled (v));
                    }
                }

                machine->turnOffTriggerredInstruments();
                ++blocks;
            }
        });

    // The message and host threads: maps, mutes, solos, outputs and requests for note-offs.
    std::thread control (
        [&]
        {
            // Map B goes in on even rounds and map A on odd ones, so the last round, 399, leaves A
            // in place.
            for (int round = 0; round < 400; ++round)
            {
                machine->importDrumMapFromXml (round % 2 == 0 ? *mapB : *mapA);
                // Voice round % 7 is muted for seven rounds and then unmuted for seven; a solo
                // goes on every third round.
                machine->setParameter (DrumMachine::firstMuteParameter + round % 7, (round / 7) % 2 == 0 ? 1.0f : 0.0f);
                machine->setParameter (DrumMachine::firstSoloParameter + round % 7, round % 3 == 0 ? 1.0f : 0.0f);
                // The output parameter steps through 0.0 to 1.0 in tenths, (round % 11) / 10.
                machine->processParameterAsFloat01 (DrumMachine::firstOutputParameter + round % 7,
                                                    (float) (round % 11) / 10.0f);
                machine->setSolo ((round + 3) % 7, false);

                if (round % 5 == 0)
                    machine->setIntSeqState (! machine->getIntSeqState());

                if (round % 7 == 0)
                    machine->requestMidiOutSuppress (round % 7);

                // Reads the key name and exports the map while imports and rendering go on.
                juce::ignoreUnused (machine->getMidiKeyName (firstKeyOfA), machine->exportDrumMapToXml());
            }
        });

    control.join();

    // The control thread may finish before the render thread has done much, so at least 50 blocks
    // must pass before it is stopped.
    while (blocks.load() < 50)
        std::this_thread::yield();

    done = true;
    render.join();

    EXPECT_EQ (halfMaps.load(), 0);
    EXPECT_EQ (badOutputs.load(), 0);
    // Lets messages posted from the threads be delivered before the test ends.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (DrumMachineConcurrency, PatternsPlayWhileTheEditorChangesThemTheChainAndTheModes)
{
    juce::TemporaryFile support ("support");
    auto machine = TestDrumMachine::start (support.getFile());
    machine->prepareToPlay (44100.0, 256);
    auto& seq = static_cast<KarvelonSeq&> (*machine->getSeq());
    machine->setIntSeqState (true);

    // Every step of patterns 0 to 3 gets value 1 on instrument step % 8, so any chained pattern
    // makes sound.
    for (int step = 0; step < KarvelonPattern::numSteps; ++step)
        for (int p = 0; p < 4; ++p)
            seq.getPattern (p).setStepValue (step % 8, step, 1);

    seq.getPattern (0).setTempo (300.0);
    seq.setChain (0, 3, 0);
    machine->setStartStopRequest (1);

    // The render thread plays, with host notes and controllers now and then.
    PlayingRenderThread render (*machine,
                                [] (int block, juce::MidiBuffer& midi)
                                {
                                    // Every third block a host pattern note, key offset 0 to 3, at
                                    // sample 10; every fifth block controller 7 at sample 20.
                                    if (block % 3 == 0)
                                        midi.addEvent (juce::MidiMessage::noteOn (
                                                           1, DrumMachine::firstHostPatternKey + block % 4, (juce::uint8) 100),
                                                       10);

                                    if (block % 5 == 0)
                                        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block % 128), 20);
                                });

    // The editor on the message thread, as in a host (pattern names and the modes' publishers belong to
    // it): step edits, pattern values, whole patterns loaded, names, chains, taps, start and stop, and the
    // modes.
    {
        // Pattern 1 is exported once and loaded each round into pattern (round + 2) % 4, which the
        // chain may be playing.
        auto element = seq.exportPatternToXml (1, DrumMachineSeq::common);

        for (int round = 0; round < 2000; ++round)
        {
            auto& pattern = seq.getPattern (round % 4);
            pattern.toggleStepValue (round % 8, round % 16);
            // Length 1 to 16, scale 3 to 8, shuffle 0.0 to 0.8 and tempo 30 to 299, all changing
            // on each round.
            pattern.setLength (1 + round % 16);
            pattern.setScale (3 + round % 6);
            pattern.setShuffle ((round % 9) * 0.1);
            pattern.setTempo (30.0 + round % 270);
            seq.importPatternFromXml (*element, (round + 2) % 4, DrumMachineSeq::common);
            seq.setPatternName (round % 4, "Beat " + juce::String (round), DrumMachineSeq::common);
            seq.setChainPatterns (round % 3, 1 + round % 3);
            seq.setChainLastPattern (round % 4);
            seq.tapNormalStep (round % 8);

            // Rounds 0, 100, 200 and so on request 1, rounds 50, 150 and so on request 2.
            if (round % 50 == 0)
                machine->setStartStopRequest (1 + (round / 50) % 2);

            if (round % 97 == 0)
                machine->setHostModeState (! machine->getHostModeState());

            // The randomizer on the pattern being edited, which the chain plays now and then.
            if (round % 41 == 0)
                machine->setRandModeState (! machine->getRandModeState());

            machine->processParameterAsFloat01 (DrumMachine::firstRandomizerThresholdParameter + round % 8,
                                                (float) (round % 11) / 10.0f);

            // Each round does at most one randomizer action, tested in this order: round 15 steps
            // to the next sequence, 35 to the previous one, 77 accepts and 11 undoes.
            if (round % 3 == 0)
                machine->setNextRandomSequence();
            else if (round % 5 == 0)
                machine->setPrevRandomSequence();
            else if (round % 7 == 0)
                machine->acceptRandomizer();
            else if (round % 11 == 0)
                machine->undoRandomizer();

            // Every tenth round runs the message loop for a millisecond, so posted work is handled
            // while the edits go on.
            if (round % 10 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }

    render.finish();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The loudest sample above zero shows the patterns actually sounded.
    EXPECT_GE (render.getBlocksPlayed(), PlayingRenderThread::minimumBlocks);
    EXPECT_GT (render.getLoudestSample(), 0.0f);
}

TEST (DrumMachineConcurrency, ButtonsEditAndSwitchModesWhileTheRenderThreadPlaysAndFollows)
{
    juce::TemporaryFile support ("support");
    auto machine = TestDrumMachine::start (support.getFile());
    machine->prepareToPlay (44100.0, 256);
    auto& seq = static_cast<KarvelonSeq&> (*machine->getSeq());
    machine->setIntSeqState (true);

    // Patterns 0, 1 and 2 get lengths 4, 5 and 6, with instrument p set on the even steps.
    for (int p = 0; p < 3; ++p)
    {
        seq.getPattern (p).setTempo (300.0);
        seq.getPattern (p).setLength (4 + p);

        for (int step = 0; step < KarvelonPattern::numSteps; step += 2)
            seq.getPattern (p).setStepValue (p, step, 1);
    }

    seq.setChain (0, 2, 0);
    machine->setStartStopRequest (1);

    // The render thread plays the chain and host patterns, follows them with the edited pattern, taps and
    // lights the step lamps.
    PlayingRenderThread render (*machine,
                                [] (int block, juce::MidiBuffer& midi)
                                {
                                    // A host pattern note, key offset 0 to 2, every seventh block
                                    // at sample 10.
                                    if (block % 7 == 0)
                                        midi.addEvent (juce::MidiMessage::noteOn (
                                                           1, DrumMachine::firstHostPatternKey + block % 3, (juce::uint8) 100),
                                                       10);
                                });

    // The user's buttons on the message thread: modes in and out, steps, selections, taps, the clipboard,
    // the edited pattern's neighbours, lengths, scales, the chain and start and stop.
    const int buttons[] = { DrumMachine::togglePatternWriteModeEvent,
                            DrumMachine::firstPressStepEvent + 1,
                            DrumMachine::toggleAutoFollowModeEvent,
                            DrumMachine::firstToggleSelectionEvent + 3,
                            DrumMachine::firstPressStepEvent + 3,
                            DrumMachine::tapAccentedEvent,
                            DrumMachine::copyPatternEvent,
                            DrumMachine::nextEvent,
                            DrumMachine::pasteEvent,
                            DrumMachine::toggleTapModeEvent,
                            DrumMachine::firstPressStepEvent + 2,
                            DrumMachine::toggleTapModeEvent,
                            DrumMachine::toggleHostModeEvent,
                            DrumMachine::shiftLeftEvent,
                            DrumMachine::toggleLengthModeEvent,
                            DrumMachine::firstPressStepEvent + 5,
                            DrumMachine::toggleLengthModeEvent,
                            DrumMachine::firstSelectScaleEvent + 1,
                            DrumMachine::toggleHostModeEvent,
                            DrumMachine::firstSelectAloneEvent + 1,
                            DrumMachine::clearEvent,
                            DrumMachine::togglePatternWriteModeEvent,
                            DrumMachine::firstPressStepEvent + 1,
                            DrumMachine::firstPressStepWithCtrlEvent + 2,
                            DrumMachine::startStopEvent,
                            DrumMachine::firstExclusiveMuteEvent + 2,
                            DrumMachine::toggleInternalSyncEvent,
                            DrumMachine::toggleInternalSyncEvent };

    for (int round = 0; round < 3000; ++round)
    {
        // The 28 buttons repeat a little over 107 times in 3000 rounds; each mode toggle except
        // auto follow appears twice in the list.
        machine->processEvent (buttons[(size_t) round % std::size (buttons)]);

        if (round % 5 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    render.finish();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_GE (render.getBlocksPlayed(), PlayingRenderThread::minimumBlocks);

    // Whatever the render thread published last, the message thread's refresh agrees with the pattern.
    machine->setPattWriteModeState (true);
    // With the render thread stopped, the edit view is fixed on pattern write, instrument 0 alone,
    // before the refresh.
    machine->setLengthModeState (false);
    machine->setTapModeState (false);
    machine->selectInstrumentExclusive (0);
    machine->updateEditedPatternControls();
    auto& edited = seq.getPattern (seq.getEditedPatternNumber());

    // Each step within the pattern's length must read 0.5 times its value: 0.5 for a set step, 0
    // for an empty one.
    for (int k = 0; k < edited.getLength(); ++k)
        EXPECT_EQ (machine->getParameterManager().getParameterAsFloat (DrumMachine::firstStepStateIndex + k),
                   0.5f * (float) edited.getStepValue (0, k))
            << k;
}
