// The whole render loop under the real-time trap: a busy pattern with MIDI, controllers during MIDI
// learn and program changes, while the message thread's listeners take their time.

#include "../support/MessageLoop.h"
#include "../support/RealtimeTrap.h"
#include "../support/RenderTestMachine.h"
#include "../support/SlowMessageThread.h"
#include "../support/TestDrumMachine.h"
#include "../support/ThreadCpuTime.h"
#include "midi/MidiBufferWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace SlowMessageThread;

// The render loop keeps going for at least runMs; if by then it has rendered fewer than minBlocks
// blocks, it continues until it has, but never past giveUpMs.
constexpr int runMs = 10000, minBlocks = 1000, giveUpMs = 120000, blockSize = 512;
// Every host parameter, presetable or not, gets its own MIDI learn slot and a mapped controller.
constexpr int numHost = TestDrumMachine::numPresetable + TestDrumMachine::numNotPresetable;
// Parameter i is mapped to controller 20 + i % 100, so controller numbers run from 20 to 119 and
// then start again at 20.
constexpr int firstMappedController = 20;

/** The step lamps' listener: slow too, and on the message thread. */
struct SlowClockListener final : ClockListener
{
    // Sleeps for listenerMs so that each clock callback holds up the message thread the way a slow
    // editor would.
    void clockStateChanged (Clock*) override { juce::Thread::sleep (listenerMs); }

    // Counts the ticks that arrive on some other thread, which the test expects to be zero, then
    // sleeps like the state callback does.
    void clockTickOccured (Clock*) override
    {
        offMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
        ++ticks;
        juce::Thread::sleep (listenerMs);
    }

    // Both counters are atomic so the test can read them whichever thread wrote them.
    std::atomic<int> ticks { 0 }, offMessageThread { 0 };
};

/** Every voice busy on every pattern of a chain of three. */
void fillBusyChain (KarvelonSeq& seq)
{
    // Patterns 0, 1 and 2 get tempos 180, 200 and 220, scale 6 only on pattern 1 (4 otherwise),
    // and shuffle 0, 0.2 and 0.4.
    for (int p = 0; p < 3; ++p)
    {
        auto& pattern = seq.getPattern (p);
        pattern.setTempo (180.0 + 20.0 * p);
        pattern.setScale (p == 1 ? 6 : 4);
        pattern.setShuffle (0.2 * p);

        // Fills a checkerboard where step + track is even; the value goes 1, 1, 2, 2, 1, 1 and so
        // on down the steps, because (step / 2) % 2 flips every two steps.
        for (int step = 0; step < KarvelonPattern::numSteps; ++step)
            for (int track = 0; track < KarvelonPattern::numTracks; ++track)
                if ((step + track) % 2 == 0)
                    pattern.setStepValue (track, step, 1 + (step / 2) % 2);
    }

    seq.setChain (0, 2, 0);
}
} // namespace

TEST (RenderLoopRealtime, TheRenderLoopNeverWaitsOrAllocatesWhileTheMessageThreadTakesItsTime)
{
    juce::TemporaryFile support ("support");
    auto machine = TestDrumMachine::start (support.getFile());
    // The machine is prepared for 44100 Hz and 512-sample blocks, the same size the render thread
    // hands it.
    machine->prepareToPlay (44100.0, blockSize);
    auto& seq = static_cast<KarvelonSeq&> (*machine->getSeq());
    fillBusyChain (seq);
    machine->setIntSeqState (true);
    // With the trigger output on, the trigger pulse is rendered as part of every block as well.
    machine->getCore()->setTriggerOutputState (true);

    // Each voice is sent to its own output, 1 + v, so every output route gets mixed.
    for (int v = 0; v < machine->getNumOfVoices(); ++v)
        machine->setCurrentOutputAssign (v, 1 + v);

    // Learn is set up for every host parameter, so the incoming controllers on the render thread
    // pass through MIDI learn.
    machine->setNumOfMidiLearnParameters (numHost);
    machine->setPresetStoringType (BasePlugin::automatic);

    for (int i = 0; i < numHost; ++i)
        machine->mapMidiCCToParameter ((unsigned char) (firstMappedController + i % 100), i);

    auto& registry = machine->getParameterManager();
    // Parameters the render thread changes while playing (lamps, play state, MIDI activity,
    // pattern number, a step state) plus parameter 0, so that each listener below actually gets
    // called.
    const int listened[] = { 0,
                             DrumMachine::firstTriggeredLampParameter,
                             DrumMachine::firstTriggeredLampParameter + 7,
                             DrumMachine::playStateIndex,
                             BasePlugin::midiActivityIndex,
                             DrumMachine::patternNumberIndex,
                             DrumMachine::firstStepStateIndex + 1 };
    // One slow listener per listened parameter; the array takes its size from the list so the two
    // can't drift apart.
    std::array<SlowListener, std::size (listened)> listeners;

    for (size_t l = 0; l < listeners.size(); ++l)
        registry.addListenerToParameter (listened[l], &listeners[l]);

    SlowClockListener stepLamps;
    machine->getNativeClock().addClockListener (&stepLamps);
    // Turns MIDI learn on for the whole run; it is switched off again after the checks, before the
    // listeners are removed.
    machine->toggleMidiLearn();

    RealtimeTrap trap;
    std::atomic<bool> renderDone { false };
    std::atomic<int> blocks { 0 };
    // Only the render thread writes sum, and the test reads it only after join, which orders the
    // two, so it needs no atomic.
    double sum = 0.0;

    std::thread render (
        [&]
        {
            juce::AudioBuffer<float> buffer (16, blockSize);
            juce::MidiBuffer midi;
            // Space for the machine's outgoing MIDI is reserved up front, so writing output inside
            // the trapped block has no need to grow the buffer.
            midi.ensureSize (DrumMachine::midiOutReservedBytes);
            // At least so long and so many blocks, to meet the listeners often: a busy machine gives the thread
            // fewer blocks in the time.
            const auto startMs = juce::Time::getMillisecondCounter();
            // Say 10 s yield only 800 blocks on a busy machine: goOn stays true until block 1000
            // or 120 s, whichever comes first.
            const auto goOn = [&] (int block)
            {
                // The millisecond counter is unsigned, so the subtraction stays correct even if
                // the counter wraps around during the run.
                const auto elapsedMs = juce::Time::getMillisecondCounter() - startMs;
                return elapsedMs < (juce::uint32) runMs || (block < minBlocks && elapsedMs < (juce::uint32) giveUpMs);
            };

            for (int block = 0; goOn (block); ++block)
            {
                // Every block carries a controller at sample 3, cycling through the mapped
                // controllers with value block % 128, and a host pattern key held from sample 40
                // to 300, rotating over the first three keys.
                midi.clear();
                midi.addEvent (
                    juce::MidiMessage::controllerEvent (1, firstMappedController + block % numHost, block % 128), 3);
                midi.addEvent (
                    juce::MidiMessage::noteOn (1, DrumMachine::firstHostPatternKey + block % 3, (juce::uint8) 90), 40);
                midi.addEvent (juce::MidiMessage::noteOff (1, DrumMachine::firstHostPatternKey + block % 3), 300);

                // Every sixteenth block adds a program change at sample 100, stepping through the
                // presets in turn.
                if (block % 16 == 0)
                    midi.addEvent (juce::MidiMessage::programChange (1, (block / 16) % BasePlugin::numPresets), 100);

                // Now and then everything stops and the user starts it again.
                if (block % 200 == 199)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), blockSize - 1);

                // Blocks 0, 400, 800 and so on request a start (1) and blocks 200, 600 and so on a
                // stop (2), each one coming right after block 199's all-notes-off at the last
                // sample.
                if (block % 200 == 0)
                    machine->setStartStopRequest (block % 400 == 0 ? 1 : 2);

                {
                    // The trap's mark covers only processBlock; the magnitude, the counter and the
                    // sleep that follow are not checked.
                    const RealtimeTrap::ScopedMark renderThread (trap);
                    machine->processBlock (buffer, midi);
                }

                // Adds channel 0's peak for the block, so the run must have made some sound for
                // sum to end up above zero.
                sum += buffer.getMagnitude (0, blockSize);
                ++blocks;
                // The 1 ms pause leaves the message thread time to run its chores between blocks.
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            renderDone = true;
        });

    // The randomizer writing, thinning, accepting and undoing sequences in the playing chain's first pattern.
    bool everyTrack[KarvelonPattern::numTracks];
    // All tracks are selected, so each randomizer step touches every track.
    std::fill (std::begin (everyTrack), std::end (everyTrack), true);

    // The buttons pressed meanwhile: in and out of write, host, auto-follow, tap and length mode and the
    // randomizer, with steps, selections, taps, the clipboard and the edited pattern's neighbours, so that
    // the render thread follows playback with the edited pattern and lights the step lamps after taps.
    const int buttons[] = { DrumMachine::togglePatternWriteModeEvent,
                            DrumMachine::firstPressStepEvent + 4,
                            DrumMachine::toggleRandomizerEvent,
                            DrumMachine::nextEvent,
                            DrumMachine::tapOrAcceptEvent,
                            DrumMachine::nextEvent,
                            DrumMachine::undoEvent,
                            DrumMachine::toggleRandomizerEvent,
                            DrumMachine::toggleAutoFollowModeEvent,
                            DrumMachine::firstToggleSelectionEvent + 7,
                            DrumMachine::firstPressStepEvent + 9,
                            DrumMachine::tapEvent,
                            DrumMachine::copyTracksEvent,
                            DrumMachine::nextEvent,
                            DrumMachine::pasteEvent,
                            DrumMachine::toggleTapModeEvent,
                            DrumMachine::firstPressStepEvent + 2,
                            DrumMachine::tapOrAcceptEvent,
                            DrumMachine::toggleTapModeEvent,
                            DrumMachine::toggleHostModeEvent,
                            DrumMachine::firstPressStepEvent + 6,
                            DrumMachine::toggleLengthModeEvent,
                            DrumMachine::firstPressStepEvent + 11,
                            DrumMachine::toggleLengthModeEvent,
                            DrumMachine::toggleHostModeEvent,
                            DrumMachine::firstSelectAloneEvent + 2,
                            DrumMachine::clearEvent,
                            DrumMachine::togglePatternWriteModeEvent,
                            DrumMachine::firstPressStepEvent + 13,
                            DrumMachine::firstPressStepWithCtrlEvent + 1 };

    // The editor's work meanwhile: MIDI learn's ticks, taps, step edits, chain changes, preset names, the
    // buttons above and the randomizer.
    MessageThreadChores chores (
        [&, round = 0]() mutable
        {
            // Drives MIDI learn's timer by hand on the message thread, at the same time as the
            // render thread is feeding it controllers.
            machine->getMidiLearn().timerCallback();
            // Taps and step toggles go round tracks 0 to 6, patterns 0 to 2, tracks 0 to 7 and
            // steps 0 to 15, and the chain switches between one and two patterns.
            seq.tapAccentedStep (round % 7);
            seq.getPattern (round % 3).toggleStepValue (round % 8, round % 16);
            seq.setChainPatterns (0, 1 + round % 2);
            machine->setPresetName (round % BasePlugin::numPresets, "Kit " + juce::String (round));

            // A six-round cycle: randomizer on, next sequence, a new threshold, next sequence
            // again, then accept or restore, then off; the second argument of the next-sequence
            // call is true only when round % 12 == 3, and the accept happens only when round % 12
            // == 4.
            switch (round % 6)
            {
                case 0:
                    seq.turnOnRandomizer();
                    break;
                case 1:
                case 3:
                    seq.goToNextRandomSequence (everyTrack, round % 12 == 3);
                    break;
                case 2:
                    seq.setRandomizerThreshold (round % 8, (float) (round % 17) / 16.0f);
                    break;
                case 4:
                    if (round % 12 == 4)
                        seq.acceptRandomizedPattern();
                    else
                        seq.restoreRandomizedPattern();
                    break;
                default:
                    seq.turnOffRandomizer();
                    break;
            }

            // Each round presses one button, working through the list in order and starting over
            // at the end.
            machine->processEvent (buttons[(size_t) round % std::size (buttons)]);
            ++round;
        });

    // The test thread runs the dispatch loop in 10 ms slices, so the chores' timer and the
    // listeners' calls carry on until the render thread finishes.
    while (! renderDone.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // The timer is stopped before the join so no chore starts up once rendering has ended.
    chores.stopTimer();
    render.join();
    // Runs the remaining messages until listener 0 has seen parameter 0's final value, which means
    // the queued calls have been delivered before the counts are checked.
    runMessageLoopUntil ([&] { return listeners[0].lastSeen.load() == registry.getParameterAsFloat (listened[0]); });

    EXPECT_TRUE (trap.isClean()) << trap.describe();
    EXPECT_GE (blocks.load(), minBlocks) << "too few blocks to have met the listeners often";
    EXPECT_GT (sum, 0.0);

    for (size_t l = 0; l < listeners.size(); ++l)
    {
        // Each listened parameter must have been reported more than once, and never from outside
        // the message thread.
        EXPECT_GT (listeners[l].calls.load(), 1) << listened[l];
        EXPECT_EQ (listeners[l].offMessageThread.load(), 0) << listened[l];
    }

    EXPECT_GT (stepLamps.ticks.load(), 1);
    EXPECT_EQ (stepLamps.offMessageThread.load(), 0);

    // The listeners were declared after the machine, so they are destroyed before it; unhooking
    // them here keeps the machine from calling them once they are gone.
    machine->getNativeClock().removeClockListener (&stepLamps);
    machine->getMidiLearn().setActive (false);

    for (size_t l = 0; l < listeners.size(); ++l)
        registry.removeListenerFromParameter (listened[l], &listeners[l]);
}

// Switching the sequencer off during a block of about 39 incoming events per sample must put its
// note-offs at sample 0, in the host's own buffer, ahead of every incoming event, without waiting
// or allocating.
TEST (RenderLoopRealtime, ASwitchedOffSequencersNoteOffsJoinALongIncomingBlockInPlaceAndAheadOfItsEvents)
{
    constexpr int numIncoming = 20000, bassDrum = 0;
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (true);
    auto& pattern = m->sequencer().getPattern (0);
    pattern.setTempo (120.0);
    pattern.setStepValue (bassDrum, 0, KarvelonStep::normalValue);
    m->setStartStopRequest (1);
    m->renderBlock (blockSize);
    const auto keys = keysOf (*m, bassDrum);
    ASSERT_FALSE (keys.empty());
    // One outgoing note per bass drum key, which is exactly what the note-offs have to close.
    ASSERT_EQ (m->midiOutLog.size(), keys.size()) << "the bass drum's notes sound when the sequencer goes off";

    // A long block of aftertouch, which plays nothing, a few events on every sample from the first on.
    // The host's buffer has room for a few more events, as hosts leave it.
    std::vector<std::pair<std::vector<juce::uint8>, int>> expected;

    for (const int key : keys)
    {
        // The expected output is first one note-off per key at sample 0, then every incoming event
        // unchanged, in its original order.
        const auto off = juce::MidiMessage::noteOff (1, key);
        expected.push_back ({ { off.getRawData(), off.getRawData() + off.getRawDataSize() }, 0 });
    }

    juce::MidiBuffer midi;

    for (int i = 0; i < numIncoming; ++i)
    {
        // Channels cycle 1 to 16 and the note goes round 0 to 127; the value rises by one every
        // 128 events.
        const auto touch = juce::MidiMessage::aftertouchChange (1 + i % 16, i % 128, (i / 128) % 128);
        // Event i sits at sample i * 512 / 20000: event 0 at 0, event 19999 at 511.
        const int sample = i * blockSize / numIncoming;
        midi.addEvent (touch, sample);
        expected.push_back ({ { touch.getRawData(), touch.getRawData() + touch.getRawDataSize() }, sample });
    }

    // Only 1024 bytes of room beyond the incoming events, well over what the handful of note-offs
    // need.
    midi.ensureSize ((size_t) midi.data.size() + 1024);
    juce::AudioBuffer<float> buffer (16, blockSize);
    // Switching off between blocks means the next processBlock is the one that has to send the
    // note-offs.
    m->setIntSeqState (false);
    RealtimeTrap trap;

    {
        const RealtimeTrap::ScopedMark renderThread (trap);
        m->processBlock (buffer, midi);
    }

    EXPECT_TRUE (trap.isClean()) << trap.describe();

    std::vector<std::pair<std::vector<juce::uint8>, int>> handedToHost;

    // processBlock leaves its output in midi, so reading the buffer back gives exactly what the
    // host is handed.
    for (const auto meta : midi)
        handedToHost.push_back ({ { meta.data, meta.data + meta.numBytes }, meta.samplePosition });

    ASSERT_EQ (handedToHost.size(), expected.size());
    // Comparing as whole vectors checks raw bytes, sample positions and order all at once.
    EXPECT_TRUE (handedToHost == expected);
}

// A block's MIDI must cost time in proportion to its events however many come in one block: a block of n events
// and one of 8n are timed by the thread's CPU time (which a busy machine does not skew), and the ratio must stay
// near 8, where work that grows with the square of the events gives about 64.
TEST (RenderLoopRealtime, ABlocksMidiCostsTimeInProportionToItsEvents)
{
    // Each size is measured three times and the least is kept; maxRatio 16 sits between the 8 of
    // linear work and the 64 of quadratic work.
    constexpr int n = 4096, runs = 3, bassDrumKey = 36, firstPatternKey = DrumMachine::firstHostPatternKey;
    constexpr double maxRatio = 16.0;

    struct Case
    {
        const char* name;
        bool intSeq;
        /** The i-th of numEvents events and its position. */
        std::function<std::pair<juce::MidiMessage, int> (int i, int numEvents)> event;
    };

    const Case cases[] = {
        { "note-ons on one sample through the drum map", false,
          [] (int i, int)
          { return std::make_pair (juce::MidiMessage::noteOn (1, bassDrumKey, (juce::uint8) (1 + i % 127)), 0); } },
        { "host pattern keys, system exclusive and controllers over two blocks, with the sequencer's notes", true,
          [] (int i, int numEvents)
          {
              // Positions run from 0 to 2 * blockSize - 1, so for 4096 events the last one lands
              // at 1023 and about half of them lie past the block's end, to be carried over into
              // the next block.
              const int position = (int) ((long) i * 2 * blockSize / numEvents);

              switch (i % 3)
              {
                  case 0:
                      return std::make_pair (juce::MidiMessage::noteOn (1, firstPatternKey, (juce::uint8) 100),
                                             position);
                  case 1:
                  {
                      // A twelve-byte system exclusive payload whose second byte changes from
                      // event to event.
                      const juce::uint8 data[] = { 0x7d, (juce::uint8) (i % 128), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
                      return std::make_pair (juce::MidiMessage::createSysExMessage (data, (int) sizeof (data)),
                                             position);
                  }
                  default:
                      return std::make_pair (juce::MidiMessage::controllerEvent (1, 3, i % 128), position);
              }
          } },
    };

    for (const auto& c : cases)
    {
        juce::TemporaryFile support ("support");
        auto machine = TestDrumMachine::start (support.getFile());
        machine->prepareToPlay (44100.0, blockSize);
        machine->setIntSeqState (c.intSeq);
        // Host mode is on only in the case with the sequencer, where the host pattern keys are
        // supposed to take effect.
        machine->setHostModeState (c.intSeq);
        auto& pattern = static_cast<KarvelonSeq&> (*machine->getSeq()).getPattern (0);

        // A hit on step 0 for tracks 0 to 6 gives the sequencer notes of its own to add to the
        // output.
        for (int track = 0; track < 7; ++track)
            pattern.setStepValue (track, 0, KarvelonStep::normalValue);

        juce::AudioBuffer<float> buffer (16, blockSize);

        const auto cost = [&] (int numEvents)
        {
            juce::MidiBuffer events, midi, nextMidi;

            for (int i = 0; i < numEvents; ++i)
            {
                const auto [message, position] = c.event (i, numEvents);
                // The events are built once per size, outside the timed part.
                MidiBufferWriter::append (events, message, position);
            }

            // Room for the incoming events plus eight times the outgoing reserve, so that output
            // from either block does not have to grow the buffers while it is being timed.
            midi.ensureSize ((size_t) events.data.size() + (size_t) DrumMachine::midiOutReservedBytes * 8);
            nextMidi.ensureSize ((size_t) DrumMachine::midiOutReservedBytes * 8);

            // The block and the next, empty but for what is carried over into it.
            return leastThreadCpuSeconds (
                runs,
                [&]
                {
                    // Before each run, midi gets the same events back and nextMidi is emptied,
                    // because processBlock leaves its output in the buffers.
                    midi.clear();
                    midi.data.addArray (events.data.begin(), events.data.size());
                    nextMidi.clear();
                },
                [&]
                {
                    // Both blocks are timed, so the events carried over are counted in what they
                    // cost.
                    machine->processBlock (buffer, midi);
                    machine->processBlock (buffer, nextMidi);
                });
        };

        // Costs that grow with the events give a ratio near 8; costs that grow with their square
        // would give about 64.
        const double ratio = cost (8 * n) / cost (n);
        EXPECT_LT (ratio, maxRatio) << c.name;
    }
}
