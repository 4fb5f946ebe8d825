// What the render loop does with MIDI, the transport and the user's start and stop: one table of the
// cases that matter, each rendered through processBlock.

#include "../support/RealtimeTrap.h"
#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// Samples per rendered block; an event at position blockSize falls in the next block.
constexpr int blockSize = 512;
constexpr int bassDrum = 0, snare = 1, accent = KarvelonPattern::accentTrack;
// Parameter indices of the triggered lamps for the bass drum and the accent.
constexpr int bassDrumLamp = DrumMachine::firstTriggeredLampParameter + bassDrum;
constexpr int accentLamp = DrumMachine::firstTriggeredLampParameter + accent;

/** An incoming event at a position of a block (a position of blockSize belongs to the next block). */
struct Event
{
    // Index of the render-loop block the event is sent in.
    int block;
    int position;
    juce::MidiMessage message;
};

juce::MidiMessage noteOn (int key, int velocity = 100)
{
    // Always on MIDI channel 1.
    return juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity);
}

juce::MidiMessage noteOff (int key)
{
    return juce::MidiMessage::noteOff (1, key);
}

/** Pattern p: the instrument on every step, at the given tempo, scale 4 unless told. */
void everyStep (RenderTestMachine& m, int p, int instrument, double tempo, int scale = 4, double shuffle = 0.0)
{
    // Sets every step of the instrument to normal; other tracks of the pattern are left as they
    // are.
    auto& pattern = m.sequencer().getPattern (p);
    pattern.setTempo (tempo);
    pattern.setScale (scale);
    pattern.setShuffle (shuffle);

    for (int step = 0; step < KarvelonPattern::numSteps; ++step)
        pattern.setStepValue (instrument, step, KarvelonStep::normalValue);
}

juce::AudioPlayHead::PositionInfo transport (bool playing, std::optional<double> bpm, std::optional<double> ppq)
{
    // Tempo and position are set only when given, so a case can leave either out.
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);

    if (bpm)
        info.setBpm (*bpm);

    if (ppq)
        info.setPpqPosition (*ppq);

    return info;
}

// Each block gets a fresh MidiBuffer with only the events for that block; events for blocks at or
// past numBlocks are never sent.
void render (RenderTestMachine& m, int numBlocks, const std::vector<Event>& events,
             const std::function<void (int)>& beforeBlock = {})
{
    for (int b = 0; b < numBlocks; ++b)
    {
        // The hook runs before the block is rendered, so transport changes apply to that block.
        if (beforeBlock)
            beforeBlock (b);

        juce::MidiBuffer midi;

        for (const auto& e : events)
            if (e.block == b)
                midi.addEvent (e.message, e.position);

        m.renderBlock (blockSize, midi);
    }
}

// Counts only note-ons in the output log; note-offs are ignored.
int countNoteOns (const RenderTestMachine& m)
{
    int n = 0;

    for (const auto& e : m.midiOutLog)
        n += e.message.isNoteOn() ? 1 : 0;

    return n;
}
} // namespace

// Each case gets its own machine, is set up, given its events over numBlocks blocks and then
// checked.
TEST (RenderLoopEvents, TheCasesThatMatter)
{
    struct Case
    {
        const char* what;
        std::function<void (RenderTestMachine&)> setUp;
        std::function<std::vector<Event> (RenderTestMachine&)> events;
        int numBlocks;
        std::function<void (RenderTestMachine&)> check;
        // Optional per-block hook, used to change the transport between blocks.
        std::function<void (RenderTestMachine&, int block)> beforeBlock = {};
    };

    // The first key keysOf returns for the snare.
    const auto snareKey = [] (RenderTestMachine& m) { return keysOf (m, snare).front(); };
    // Builds a set-up that turns on the internal sequencer with the given host and note-off modes.
    const auto intSeq = [] (bool hostMode, bool noteOffMode)
    {
        return [=] (RenderTestMachine& m)
        {
            m.setIntSeqState (true);
            m.setHostModeState (hostMode);
            m.setNoteOffState (noteOffMode);
        };
    };

    const Case cases[] = {
        { "a mapped note-on plays its instrument at velocity / 127 on its sample",
          [] (RenderTestMachine& m) { m.setIntSeqState (false); },
          [=] (RenderTestMachine& m) {
              return std::vector<Event> { { 0, 100, noteOn (snareKey (m), 100) } };
          },
          1,
          [] (RenderTestMachine& m)
          {
              ASSERT_EQ (m.triggers.size(), 1u);
              EXPECT_EQ (m.triggers[0].instrument, snare);
              // 100 / 127 is the velocity scaled to 0..1; the sample is the event's position in
              // block 0.
              EXPECT_EQ (m.triggers[0].velocity, 100.0f / 127.0f);
              EXPECT_EQ (m.triggers[0].sample, 100);
          } },

        { "with the internal sequencer a mapped key plays nothing, and keys 12..107 start host pattern key - 12",
          intSeq (false, false),
          [=] (RenderTestMachine& m)
          {
              // Key firstHostPatternKey + 40 should start host pattern 40.
              return std::vector<Event> { { 0, 10, noteOn (snareKey (m)) },
                                          { 0, 20, noteOn (DrumMachine::firstHostPatternKey + 40) } };
          },
          1,
          [] (RenderTestMachine& m)
          {
              EXPECT_TRUE (m.triggerSamples (snare).empty());
              EXPECT_EQ (m.getSeq()->getActualHostPatternNumber(), 40);
              EXPECT_TRUE (m.getHostClock().isRunning());
          } },

        { "two note-ons of one host key and one note-off keep it playing in note-off mode", intSeq (true, true),
          [] (RenderTestMachine&)
          {
              const int key = DrumMachine::firstHostPatternKey + 3;
              // Two note-ons count two held notes; one note-off leaves one, so the pattern keeps
              // playing.
              return std::vector<Event> { { 0, 0, noteOn (key) }, { 0, 10, noteOn (key) }, { 0, 20, noteOff (key) } };
          },
          1, [] (RenderTestMachine& m) { EXPECT_TRUE (m.getHostClock().isRunning()); } },

        { "the second note-off stops it", intSeq (true, true),
          [] (RenderTestMachine&)
          {
              const int key = DrumMachine::firstHostPatternKey + 3;
              // The second note-off brings the held count to zero, which stops the clock and the
              // host patterns.
              return std::vector<Event> {
                  { 0, 0, noteOn (key) }, { 0, 10, noteOn (key) }, { 0, 20, noteOff (key) }, { 0, 30, noteOff (key) }
              };
          },
          1,
          [] (RenderTestMachine& m)
          {
              EXPECT_FALSE (m.getHostClock().isRunning());
              EXPECT_FALSE (m.getSeq()->areHostPatternsPlaying());
          } },

        { "a note-on of another host pattern restarts the clock and counts one held note", intSeq (true, true),
          [] (RenderTestMachine&)
          {
              const int a = DrumMachine::firstHostPatternKey + 3, b = DrumMachine::firstHostPatternKey + 4;
              // b's note-on restarts with b counted once, so its single note-off stops playback
              // despite a's two held notes.
              return std::vector<Event> {
                  { 0, 0, noteOn (a) }, { 0, 10, noteOn (a) }, { 0, 100, noteOn (b) }, { 0, 200, noteOff (b) }
              };
          },
          1,
          [] (RenderTestMachine& m)
          {
              EXPECT_FALSE (m.getHostClock().isRunning());
              EXPECT_EQ (m.getSeq()->getActualHostPatternNumber(), 4);
          } },

        { "key 0 starts native playback when host play is detected by the lowest C",
          [=] (RenderTestMachine& m)
          {
              intSeq (false, false) (m);
              m.setHostPlayDetectionType (DrumMachine::byLowestCNoteOn);
          },
          [] (RenderTestMachine&) {
              return std::vector<Event> { { 0, 5, noteOn (0) } };
          },
          1,
          [] (RenderTestMachine& m)
          {
              EXPECT_TRUE (m.getNativeClock().isRunning());
              EXPECT_TRUE (m.getSeq()->areNativePatternsPlaying());
          } },

        { "key 0 starts nothing when host play is detected by the transport",
          [=] (RenderTestMachine& m)
          {
              intSeq (false, false) (m);
              m.setHostPlayDetectionType (DrumMachine::byTransportChange);
          },
          [] (RenderTestMachine&) {
              return std::vector<Event> { { 0, 5, noteOn (0) } };
          },
          1, [] (RenderTestMachine& m) { EXPECT_FALSE (m.getNativeClock().isRunning()); } },

        { "key 0 does not restart native playback that runs",
          [=] (RenderTestMachine& m)
          {
              intSeq (false, false) (m);
              m.setHostPlayDetectionType (DrumMachine::byLowestCNoteOn);
              // 300 beats a minute at scale 8 gives steps of 1102.5 samples.
              everyStep (m, 0, bassDrum, 300.0, 8);
              m.setStartStopRequest (1);
          },
          [] (RenderTestMachine&) {
              // Block 5, position 0 is sample 2560.
              return std::vector<Event> { { 5, 0, noteOn (0) } };
          },
          6,
          [] (RenderTestMachine& m)
          {
              // Steps of 1102.5 samples: a restart at sample 2560 would have played a step there.
              const std::vector<long> expected { 0, 1102, 2205 };
              EXPECT_EQ (m.triggerSamples (bassDrum), expected);
              EXPECT_EQ (m.getSeq()->getActualNativeStepNumber(), 2);
          } },

        { "an all-notes-off stops both clocks and both pattern kinds within its sample",
          [=] (RenderTestMachine& m)
          {
              intSeq (false, false) (m);
              everyStep (m, 0, bassDrum, 300.0, 8);
              m.setStartStopRequest (1);
          },
          [] (RenderTestMachine&)
          {
              // The all-notes-off is at block 2, position 1102 − 1024 = 78, which is sample 1102,
              // exactly where the second step is due.
              return std::vector<Event> { { 0, 3, noteOn (DrumMachine::firstHostPatternKey + 1) },
                                          { 2, 1102 - 2 * blockSize, juce::MidiMessage::allNotesOff (1) } };
          },
          4,
          [] (RenderTestMachine& m)
          {
              // The step due on the same sample never plays: the stop comes first.
              EXPECT_EQ (m.triggerSamples (bassDrum), std::vector<long> { 0 });
              EXPECT_FALSE (m.getNativeClock().isRunning());
              EXPECT_FALSE (m.getHostClock().isRunning());
              EXPECT_FALSE (m.getSeq()->areNativePatternsPlaying());
              EXPECT_FALSE (m.getSeq()->areHostPatternsPlaying());

              // The generated note ends there too.
              ASSERT_FALSE (m.midiOutLog.empty());
              EXPECT_TRUE (m.midiOutLog.back().message.isNoteOff());
              EXPECT_EQ (m.midiOutLog.back().sample, 1102);
          } },

        { "a transport start by transport change starts native playback at its pattern's tempo, shuffle and scale",
          [] (RenderTestMachine& m)
          {
              m.setIntSeqState (true);
              m.setIntSyncState (true);
              m.setHostPlayDetectionType (DrumMachine::byTransportChange);
              // Pattern tempo 151 with shuffle 0.5, while the transport reports 100 beats a
              // minute.
              everyStep (m, 0, bassDrum, 151.0, 8, 0.5);
              m.setPlayHead (&m.playHead);
              m.playHead.position = transport (true, 100.0, 0.0);
          },
          [] (RenderTestMachine&) { return std::vector<Event>(); }, 8,
          [] (RenderTestMachine& m)
          {
              // 151 beats a minute, 8 steps a beat: a step of 2190.4 samples, odd steps half a step late.
              const auto bd = m.triggerSamples (bassDrum);
              ASSERT_GE (bd.size(), 2u);
              EXPECT_EQ (bd[0], 0);
              EXPECT_EQ (bd[1], 3285);
          } },

        { "a muted voice neither sounds nor lights nor writes MIDI",
          [] (RenderTestMachine& m)
          {
              m.setIntSeqState (false);
              m.setMute (snare, true);
          },
          [=] (RenderTestMachine& m) {
              return std::vector<Event> { { 0, 7, noteOn (snareKey (m)) } };
          },
          1,
          [] (RenderTestMachine& m)
          {
              EXPECT_TRUE (m.triggers.empty());
              EXPECT_TRUE (m.litLamps.empty());
              EXPECT_TRUE (m.getMidiOut().isEmpty());
          } },

        { "with the internal sequencer the outgoing MIDI holds exactly the generated notes, on channel 1",
          [=] (RenderTestMachine& m)
          {
              intSeq (false, false) (m);
              everyStep (m, 0, bassDrum, 300.0, 8);
              m.setStartStopRequest (1);
          },
          [] (RenderTestMachine&) {
              // A controller change and an unmapped note-on that must not reach the output.
              return std::vector<Event> { { 0, 5, juce::MidiMessage::controllerEvent (1, 20, 3) },
                                          { 1, 7, noteOn (120) } };
          },
          6,
          [] (RenderTestMachine& m)
          {
              const auto keys = keysOf (m, bassDrum);
              ASSERT_FALSE (keys.empty());
              // The expected log: at each bass drum trigger, note-offs of its keys (none before
              // the first), then note-ons, all on that sample.
              std::vector<std::tuple<bool, int, long>> expected, actual;
              bool sent = false;

              for (const auto t : m.triggerSamples (bassDrum))
              {
                  for (const int key : keys)
                      if (sent)
                          expected.emplace_back (false, key, t);

                  for (const int key : keys)
                      expected.emplace_back (true, key, t);

                  sent = true;
              }

              for (const auto& e : m.midiOutLog)
              {
                  EXPECT_EQ (e.message.getChannel(), 1);
                  actual.emplace_back (e.message.isNoteOn(), e.message.getNoteNumber(), e.sample);
              }

              // More than two triggers, so the note-off pairing is checked at least twice.
              EXPECT_GT (m.triggerSamples (bassDrum).size(), 2u);
              EXPECT_EQ (actual, expected);
          } },

        { "the accent lights its lamp and writes no MIDI",
          [=] (RenderTestMachine& m)
          {
              intSeq (false, false) (m);
              m.sequencer().getPattern (0).setStepValue (accent, 0, KarvelonStep::accentedValue);
              m.setStartStopRequest (1);
          },
          [] (RenderTestMachine&) { return std::vector<Event>(); }, 1,
          [] (RenderTestMachine& m)
          {
              // Only the accent lamp lights, from the accent on step 0.
              EXPECT_EQ (m.litLamps, std::vector<int> { accentLamp });
              EXPECT_TRUE (m.midiOutLog.empty());
          } },

        { "an event stamped at the block's end plays at the next block's first sample",
          [] (RenderTestMachine& m) { m.setIntSeqState (false); },
          [=] (RenderTestMachine& m) {
              // Position blockSize in block 0 is sample 512, the first sample of block 1.
              return std::vector<Event> { { 0, blockSize, noteOn (snareKey (m)) } };
          },
          2, [] (RenderTestMachine& m) { EXPECT_EQ (m.triggerSamples (snare), std::vector<long> { blockSize }); } },

        { "a host stop ends the generated notes in its own block",
          [] (RenderTestMachine& m)
          {
              m.setIntSeqState (true);
              m.setHostPlayDetectionType (DrumMachine::byTransportChange);
              everyStep (m, 0, bassDrum, 120.0);
              m.setPlayHead (&m.playHead);
          },
          [] (RenderTestMachine&) { return std::vector<Event>(); }, 3,
          [] (RenderTestMachine& m)
          {
              const auto keys = keysOf (m, bassDrum);
              ASSERT_FALSE (keys.empty());
              // Exactly one note-on and one note-off per key: the second step falls well beyond
              // the 1536 samples rendered.
              ASSERT_EQ ((int) m.midiOutLog.size(), 2 * (int) keys.size());

              for (size_t k = 0; k < keys.size(); ++k)
              {
                  EXPECT_TRUE (m.midiOutLog[k].message.isNoteOn());
                  EXPECT_TRUE (m.midiOutLog[keys.size() + k].message.isNoteOff());
                  EXPECT_EQ (m.midiOutLog[keys.size() + k].message.getNoteNumber(), keys[k]);
                  // Note-offs at sample 1024, the first sample of block 2, where the transport
                  // stops.
                  EXPECT_EQ (m.midiOutLog[keys.size() + k].sample, 2 * blockSize);
              }
          },
          [] (RenderTestMachine& m, int block) { m.playHead.position = transport (block < 2, 120.0, 0.0); } },

        { "a chain of one-step patterns sends one note per step where it wraps",
          [=] (RenderTestMachine& m)
          {
              intSeq (false, false) (m);

              for (int p = 0; p < 2; ++p)
              {
                  everyStep (m, p, bassDrum, 300.0, 8);
                  // Each pattern is one step long, so each chain step crosses a pattern join.
                  m.sequencer().getPattern (p).setLength (1);
              }

              m.sequencer().setChain (0, 1, 0);
              m.setStartStopRequest (1);
          },
          [] (RenderTestMachine&) { return std::vector<Event>(); }, 20,
          [] (RenderTestMachine& m)
          {
              const auto bd = m.triggerSamples (bassDrum);
              ASSERT_GT (bd.size(), 4u);

              // Each pattern's one step, then the next pattern exactly a step (1102.5 samples) later: the
              // joins lose no time.
              for (size_t i = 1; i < bd.size(); ++i)
                  EXPECT_EQ (bd[i] - bd[0], (long) std::floor ((double) i * 1102.5)) << i;

              // One note-on per trigger for each mapped key.
              EXPECT_EQ (countNoteOns (m), (int) (bd.size() * keysOf (m, bassDrum).size()));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh support file and machine for each case, so no state carries over.
        juce::TemporaryFile support ("support");
        auto machine = RenderTestMachine::start (support.getFile());
        c.setUp (*machine);
        render (*machine, c.numBlocks, c.events (*machine),
                [&] (int block)
                {
                    if (c.beforeBlock)
                        c.beforeBlock (*machine, block);
                });
        c.check (*machine);
        // Detaches the play head before the machine, which owns it, is destroyed.
        machine->setPlayHead (nullptr);
    }
}

TEST (RenderLoopEvents, OnlyWholeChannelMessagesPlayAndLongOnesAreReadWithoutAllocating)
{
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (false);
    // Reserved ahead so that lighting a lamp during processBlock needs no allocation inside the
    // trap.
    m->litLamps.reserve (16);
    const int key = keysOf (*m, snare).front();

    // A note-on cut short of its velocity, a system exclusive message of 40 bytes that holds a note-on's
    // bytes, then a whole note-on.
    const juce::uint8 cutShort[] = { 0x90, (juce::uint8) key };
    // A system exclusive message whose body carries a note-on status and the key, which must not
    // be read as a note-on.
    std::vector<juce::uint8> sysEx (40, (juce::uint8) key);
    sysEx[0] = 0xf0;
    sysEx[1] = 0x90;
    sysEx.back() = 0xf7;
    juce::MidiBuffer midi;
    midi.addEvent (cutShort, (int) sizeof (cutShort), 10);
    midi.addEvent (sysEx.data(), (int) sysEx.size(), 20);
    midi.addEvent (noteOn (key, 90), 30);
    // All three messages must be in the buffer, or the single-trigger check would prove nothing.
    ASSERT_EQ (midi.getNumEvents(), 3);

    juce::AudioBuffer<float> buffer (16, blockSize);
    RealtimeTrap trap;

    {
        // Only the processBlock call runs inside the trap's marked scope.
        const RealtimeTrap::ScopedMark renderThread (trap);
        m->processBlock (buffer, midi);
    }

    EXPECT_TRUE (trap.isClean()) << trap.describe();
    ASSERT_EQ (m->triggers.size(), 1u);
    EXPECT_EQ (m->triggers[0].instrument, snare);
    EXPECT_EQ (m->triggers[0].velocity, 90.0f / 127.0f);
    // Only the whole note-on at sample 30 plays, at 90 / 127.
    EXPECT_EQ (m->triggers[0].sample, 30);
}
