// The render loop against the host's transport and the user's Start and Stop: where host and native
// patterns start, whose grid the native clock keeps, what must leave running playback alone, and that
// every note the plug-in hands the host is ended in what it hands the host, however playback ends.

#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

namespace
{
constexpr int blockSize = 512;
constexpr int bassDrum = 0, snare = 1, closedHiHat = 6;

juce::AudioPlayHead::PositionInfo transport (bool playing, double bpm, double ppq)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);
    info.setBpm (bpm);
    info.setPpqPosition (ppq);
    return info;
}

/** Pattern p at the tempo and scale, with each instrument on the steps given. */
void lay (RenderTestMachine& m, int p, double tempo, int scale,
          const std::vector<std::pair<int, std::vector<int>>>& tracks)
{
    auto& pattern = m.sequencer().getPattern (p);
    pattern.setTempo (tempo);
    pattern.setScale (scale);
    pattern.setShuffle (0.0);

    for (const auto& [instrument, steps] : tracks)
        for (const int step : steps)
            pattern.setStepValue (instrument, step, KarvelonStep::normalValue);
}

std::vector<int> range (int first, int last)
{
    std::vector<int> steps;

    for (int k = first; k <= last; ++k)
        steps.push_back (k);

    return steps;
}

/** Renders blocks first..last - 1, calling beforeBlock with each block's number first. */
void renderBlocks (RenderTestMachine& m, int first, int last, const std::function<void (int)>& beforeBlock = {},
                   const std::function<juce::MidiBuffer (int)>& incoming = {})
{
    for (int b = first; b < last; ++b)
    {
        if (beforeBlock)
            beforeBlock (b);

        m.renderBlock (blockSize, incoming ? incoming (b) : juce::MidiBuffer());
    }
}

/** At 299 beats a minute (a pattern's tempo goes up to 300) and eight steps a beat a step is 1106.187
    samples: no step of a pass falls on a whole sample, where the clock's arithmetic may land on either side. */
constexpr double fastTempo = 299.0;
} // namespace

TEST (RenderLoopTransport, AHostPatternStartedByItsKeyPlaysItsFirstStepOnTheKeysSample)
{
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (true);
    m->setIntSyncState (true);
    m->setHostModeState (true);
    lay (*m, 5, 120.0, 4, { { bassDrum, { 0 } }, { snare, { 1 } } });

    juce::MidiBuffer keyDown;
    keyDown.addEvent (juce::MidiMessage::noteOn (1, DrumMachine::firstHostPatternKey + 5, (juce::uint8) 100), 10);
    m->renderBlock (blockSize, keyDown);

    EXPECT_EQ (m->triggerSamples (bassDrum), std::vector<long> { 10 });
    EXPECT_TRUE (m->triggerSamples (snare).empty());

    // 120 beats a minute, four steps a beat: step 1 is 5512.5 samples after the key.
    renderBlocks (*m, 1, 12);
    EXPECT_EQ (m->triggerSamples (bassDrum), std::vector<long> { 10 });
    EXPECT_EQ (m->triggerSamples (snare), std::vector<long> { 5522 });
}

TEST (RenderLoopTransport, WithoutInternalSyncTheNativeClockKeepsTheHostsGrid)
{
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (true);
    m->setIntSyncState (false);
    m->setHostPlayDetectionType (DrumMachine::byTransportChange);

    // The pattern's own tempo is not the host's: only the host's may count.
    lay (*m, 0, 97.0, 4, { { snare, { 0 } }, { bassDrum, { 1, 3, 5, 7, 9, 11, 13, 15 } } });
    m->setPlayHead (&m->playHead);

    // The host starts a tenth of a beat in, at 120 beats a minute: 22050 samples a beat.
    constexpr double startPpq = 0.1, samplesPerBeat = 22050.0;
    renderBlocks (*m, 0, 80,
                  [&] (int b)
                  { m->playHead.position = transport (true, 120.0, startPpq + b * blockSize / samplesPerBeat); });
    m->setPlayHead (nullptr);

    // Step 0 plays as the host starts; step k is due at beat k / 4, (k / 4 - 0.1) beats after the start:
    // the odd steps at floor (3307.5 + 11025 j). On the native clock's own grid step 1 would come at 5512.
    EXPECT_EQ (m->triggerSamples (snare), std::vector<long> { 0 });
    const std::vector<long> oddSteps { 3307, 14332, 25357, 36382 };
    EXPECT_EQ (m->triggerSamples (bassDrum), oddSteps);
}

TEST (RenderLoopTransport, RunningNativePlaybackGoesOnUndisturbed)
{
    struct Case
    {
        const char* what;
        bool startedByHost;
        std::function<void (RenderTestMachine&, int block)> beforeBlock;
    };

    const Case cases[] = {
        { "the host starts", false,
          [] (RenderTestMachine& m, int b)
          {
              m.setPlayHead (&m.playHead);
              m.playHead.position = transport (b >= 3, 120.0, 0.0);
          } },
        { "a second Start", false,
          [] (RenderTestMachine& m, int b)
          {
              if (b == 3)
                  m.setStartStopRequest (1);
          } },
        { "the user's Stop while the host plays", true,
          [] (RenderTestMachine& m, int b)
          {
              m.setPlayHead (&m.playHead);
              m.playHead.position = transport (true, 120.0, 0.0);

              if (b == 3)
                  m.setStartStopRequest (2);
          } },
    };

    constexpr int numBlocks = 30;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TemporaryFile support ("support");
        auto m = RenderTestMachine::start (support.getFile());
        m->setIntSeqState (true);
        m->setIntSyncState (true);
        m->setHostPlayDetectionType (DrumMachine::byTransportChange);
        lay (*m, 0, fastTempo, 8, { { bassDrum, range (0, 15) }, { snare, { 0 } } });

        if (! c.startedByHost)
            m->setStartStopRequest (1);

        renderBlocks (*m, 0, numBlocks, [&] (int b) { c.beforeBlock (*m, b); });
        m->setPlayHead (nullptr);

        // The first fourteen steps of the first pass at floor (k * 1106.187); step 0 (the snare) once.
        const std::vector<long> steps { 0,    1106, 2212, 3318,  4424,  5530,  6637,
                                        7743, 8849, 9955, 11061, 12168, 13274, 14380 };
        EXPECT_EQ (m->triggerSamples (bassDrum), steps);
        EXPECT_EQ (m->triggerSamples (snare), std::vector<long> { 0 });
        EXPECT_EQ (m->getSeq()->getActualNativeStepNumber(), 13);
        EXPECT_TRUE (m->getNativeClock().isRunning());
    }
}

TEST (RenderLoopTransport, TheUsersStartWhileTheHostPlaysIsRefusedNotKept)
{
    // The host plays without starting the pattern (its start is the lowest C): a Start pressed meanwhile
    // is refused, not kept for later.
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (true);
    m->setHostPlayDetectionType (DrumMachine::byLowestCNoteOn);
    lay (*m, 0, fastTempo, 8, { { bassDrum, range (0, 15) } });
    m->setPlayHead (&m->playHead);

    renderBlocks (*m, 0, 8,
                  [&] (int b)
                  {
                      m->playHead.position = transport (b < 4, 120.0, 0.0);

                      if (b == 1)
                          m->setStartStopRequest (1);
                  });
    m->setPlayHead (nullptr);

    EXPECT_TRUE (m->triggers.empty());
    EXPECT_FALSE (m->getNativeClock().isRunning());
    EXPECT_TRUE (m->midiOutLog.empty());
}

TEST (RenderLoopTransport, TheUsersStopEndsEverySoundingNoteOnItsSample)
{
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (true);
    lay (*m, 0, fastTempo, 8, { { bassDrum, range (0, 15) }, { snare, { 0 } }, { closedHiHat, { 1 } } });
    m->setStartStopRequest (1);

    // Steps 0 and 1 (samples 0 and 1106) sound; the Stop takes effect at the next block's start.
    renderBlocks (*m, 0, 6,
                  [&] (int b)
                  {
                      if (b == 3)
                          m->setStartStopRequest (2);
                  });

    constexpr long stopSample = 3 * blockSize;
    std::vector<std::tuple<bool, int, long>> afterStop, expected;

    for (const auto& e : m->midiOutLog)
        if (e.sample >= stopSample)
            afterStop.emplace_back (e.message.isNoteOn(), e.message.getNoteNumber(), e.sample);

    for (const int voice : { bassDrum, snare, closedHiHat })
    {
        ASSERT_FALSE (keysOf (*m, voice).empty());

        for (const int key : keysOf (*m, voice))
            expected.emplace_back (false, key, stopSample);
    }

    EXPECT_EQ (afterStop, expected);
    EXPECT_EQ (m->triggerSamples (bassDrum), (std::vector<long> { 0, 1106 }));
    EXPECT_FALSE (m->getNativeClock().isRunning());
}

TEST (RenderLoopTransport, AutoFollowWaitsWhileARandomSequenceIsPending)
{
    for (const bool randomizer : { false, true })
    {
        SCOPED_TRACE (randomizer ? "randomizer on" : "randomizer off");
        juce::TemporaryFile support ("support");
        auto m = RenderTestMachine::start (support.getFile());
        auto& seq = m->sequencer();
        m->setIntSeqState (true);

        // A one-step pattern 0 hands over to pattern 1 one step (1106.2 samples) after the start.
        for (int p = 0; p < 2; ++p)
            lay (*m, p, fastTempo, 8, { { bassDrum, range (0, 15) } });

        seq.getPattern (0).setLength (1);
        seq.setChain (0, 1, 0);
        m->setPattWriteModeState (true);
        m->setAutoFollowModeState (true);
        ASSERT_EQ (seq.getEditedPatternNumber(), 0);

        if (randomizer)
        {
            m->selectInstrumentExclusive (bassDrum);
            m->setRandModeState (true);
            m->setNextRandomSequence();
            ASSERT_TRUE (seq.isRandomizerFilled());
        }

        m->setStartStopRequest (1);
        renderBlocks (*m, 0, 4);

        ASSERT_EQ (seq.getActualNativePatternNumber(), 1);
        EXPECT_EQ (seq.getEditedPatternNumber(), randomizer ? 0 : 1);
        EXPECT_EQ (seq.isRandomizerFilled(), randomizer);
    }
}

TEST (RenderLoopTransport, EveryNoteHandedToTheHostIsEndedInWhatTheHostGetsHoweverPlaybackEnds)
{
    enum class Start
    {
        byUser,
        byHost,
        byHostPatternKey
    };

    using End = std::function<void (RenderTestMachine&, const juce::MemoryBlock& stateWithoutSequencer)>;

    struct Case
    {
        const char* what;
        Start start;
        long endSample;
        End end;
        std::vector<std::pair<long, juce::MidiMessage>> incoming = {};
    };

    constexpr int endBlock = 4;
    constexpr long endBlockStart = endBlock * blockSize;
    const End nothing = [] (RenderTestMachine&, const juce::MemoryBlock&) {};
    const auto keyDown = juce::MidiMessage::noteOn (1, DrumMachine::firstHostPatternKey, (juce::uint8) 100);
    const auto keyUp = juce::MidiMessage::noteOff (1, DrumMachine::firstHostPatternKey);

    const Case cases[] = {
        { "the sequencer's switch (event 3000)", Start::byUser, endBlockStart,
          [] (RenderTestMachine& m, const juce::MemoryBlock&)
          { m.processEvent (DrumMachine::toggleInternalSequencerEvent); } },
        { "the sequencer switched off in code", Start::byUser, endBlockStart,
          [] (RenderTestMachine& m, const juce::MemoryBlock&) { m.setIntSeqState (false); } },
        { "a restored state with the sequencer off", Start::byUser, endBlockStart,
          [] (RenderTestMachine& m, const juce::MemoryBlock& state)
          { m.setStateInformation (state.getData(), (int) state.getSize()); } },
        { "the host stops", Start::byHost, endBlockStart,
          [] (RenderTestMachine& m, const juce::MemoryBlock&)
          { m.playHead.position = transport (false, 120.0, 0.0); } },
        { "the user's Stop", Start::byUser, endBlockStart,
          [] (RenderTestMachine& m, const juce::MemoryBlock&) { m.setStartStopRequest (2); } },
        { "an all-notes-off",
          Start::byUser,
          endBlockStart + 100,
          nothing,
          { { endBlockStart + 100, juce::MidiMessage::allNotesOff (1) } } },
        { "host mode switched on", Start::byUser, endBlockStart,
          [] (RenderTestMachine& m, const juce::MemoryBlock&) { m.setHostModeState (true); } },
        { "host mode switched off",
          Start::byHostPatternKey,
          endBlockStart,
          [] (RenderTestMachine& m, const juce::MemoryBlock&) { m.setHostModeState (false); },
          { { 0, keyDown } } },
        { "the host pattern's key released in note-off mode",
          Start::byHostPatternKey,
          endBlockStart + 100,
          nothing,
          { { 0, keyDown }, { endBlockStart + 100, keyUp } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TemporaryFile support ("support");
        auto m = RenderTestMachine::start (support.getFile());
        m->setHostPlayDetectionType (DrumMachine::byTransportChange);
        lay (*m, 0, fastTempo, 8, { { bassDrum, range (0, 15) }, { snare, { 0, 3 } }, { closedHiHat, { 1 } } });

        juce::MemoryBlock stateWithoutSequencer;
        m->setIntSeqState (false);
        m->getStateInformation (stateWithoutSequencer);
        m->setIntSeqState (true);
        m->setHostModeState (c.start == Start::byHostPatternKey);
        m->setNoteOffState (c.start == Start::byHostPatternKey);

        m->setPlayHead (&m->playHead);
        m->playHead.position = transport (c.start == Start::byHost, 120.0, 0.0);

        if (c.start == Start::byUser)
            m->setStartStopRequest (1);

        renderBlocks (
            *m, 0, endBlock + 4,
            [&] (int b)
            {
                if (b == endBlock)
                    c.end (*m, stateWithoutSequencer);
            },
            [&] (int b)
            {
                juce::MidiBuffer midi;

                for (const auto& [sample, message] : c.incoming)
                    if (sample / blockSize == b)
                        midi.addEvent (message, (int) (sample % blockSize));

                return midi;
            });
        m->setPlayHead (nullptr);

        // Each key alternates on, off, on, ... and ends off; the last note-offs come where playback ended.
        std::map<int, std::vector<bool>> eventsPerKey;
        int noteOns = 0;
        long lastSample = -1;

        for (const auto& e : m->midiOutLog)
        {
            EXPECT_TRUE (e.message.isNoteOnOrOff());
            eventsPerKey[e.message.getNoteNumber()].push_back (e.message.isNoteOn());
            noteOns += e.message.isNoteOn() ? 1 : 0;
            lastSample = e.sample;
        }

        // Steps 0 to 1 before the end: the bass drum twice, the snare and the hi-hat once.
        const auto numKeys = [&] (int voice) { return (int) keysOf (*m, voice).size(); };
        EXPECT_EQ (noteOns, 2 * numKeys (bassDrum) + numKeys (snare) + numKeys (closedHiHat));
        EXPECT_EQ (lastSample, c.endSample);

        for (const auto& [key, onOff] : eventsPerKey)
        {
            std::vector<bool> alternating;

            for (size_t i = 0; i < onOff.size() + onOff.size() % 2; ++i)
                alternating.push_back (i % 2 == 0);

            EXPECT_EQ (onOff, alternating) << "key " << key;
        }
    }
}

TEST (RenderLoopTransport, WithTheSequencerOffTheHostGetsTheIncomingNotesAloneAndNoStrayNoteOffsLater)
{
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (false);
    const int key = keysOf (*m, snare).front();

    juce::MidiBuffer played;
    played.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 10);
    played.addEvent (juce::MidiMessage::noteOff (1, key), 300);
    m->renderBlock (blockSize, played);

    // Switched on later, the sequencer has no note of its own to end.
    m->setIntSeqState (true);
    renderBlocks (*m, 1, 4);

    std::vector<std::tuple<bool, int, long>> handedToHost;

    for (const auto& e : m->midiOutLog)
        handedToHost.emplace_back (e.message.isNoteOn(), e.message.getNoteNumber(), e.sample);

    EXPECT_EQ (m->triggerSamples (snare), std::vector<long> { 10 });
    EXPECT_EQ (handedToHost, (std::vector<std::tuple<bool, int, long>> { { true, key, 10 }, { false, key, 300 } }));
}

TEST (RenderLoopTransport, TheNoteOffsOfASequencerSwitchedOffGoAheadOfIncomingNotesOnTheirSample)
{
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (true);
    lay (*m, 0, fastTempo, 8, { { bassDrum, { 0 } } });
    m->setStartStopRequest (1);
    m->renderBlock (blockSize);

    // The same key comes in on the first sample of the block that the sequencer is off for.
    const auto keys = keysOf (*m, bassDrum);
    ASSERT_FALSE (keys.empty());
    m->setIntSeqState (false);
    juce::MidiBuffer played;
    played.addEvent (juce::MidiMessage::noteOn (1, keys.front(), (juce::uint8) 90), 0);
    played.addEvent (juce::MidiMessage::noteOff (1, keys.front()), 100);
    m->renderBlock (blockSize, played);

    std::vector<std::tuple<bool, int, long>> handedToHost, expected;

    for (const auto& e : m->midiOutLog)
        handedToHost.emplace_back (e.message.isNoteOn(), e.message.getNoteNumber(), e.sample);

    for (const int key : keys)
        expected.emplace_back (true, key, 0);

    for (const int key : keys)
        expected.emplace_back (false, key, blockSize);

    expected.emplace_back (true, keys.front(), blockSize);
    expected.emplace_back (false, keys.front(), blockSize + 100);
    EXPECT_EQ (handedToHost, expected);
}

TEST (RenderLoopTransport, NativePlaybackThatRanFreeTakesTheHostsGridWhenTheHostStarts)
{
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (true);
    m->setIntSyncState (false);
    m->setHostPlayDetectionType (DrumMachine::byTransportChange);

    // Fifteen steps with half a step of shuffle: every pass ends on a delayed odd step, 3.875 beats on,
    // off the grid of the host's beats.
    lay (*m, 0, 97.0, 4, { { bassDrum, range (0, 14) } });
    m->sequencer().getPattern (0).setLength (15);
    m->sequencer().getPattern (0).setShuffle (0.5);
    m->setPlayHead (&m->playHead);
    m->playHead.position = transport (false, 120.0, 0.0);

    // The user starts playback while the host stands; it runs two passes and a beat on its own.
    m->setStartStopRequest (1);
    constexpr int hostStartBlock = 377;
    renderBlocks (*m, 0, hostStartBlock);
    ASSERT_EQ (m->triggerSamples (bassDrum).size(), 35u);

    // The host starts at beat 8.1, 22050 samples a beat: its next steps are the odd one at 8.375 and the
    // even one at 8.5, 6063.75 and 8820 samples on.
    constexpr double startPpq = 8.1, samplesPerBeat = 22050.0;
    renderBlocks (*m, hostStartBlock, hostStartBlock + 18,
                  [&] (int b)
                  {
                      m->playHead.position =
                          transport (true, 120.0, startPpq + (b - hostStartBlock) * blockSize / samplesPerBeat);
                  });
    m->setPlayHead (nullptr);

    const long hostStart = hostStartBlock * blockSize;
    std::vector<long> afterHostStart;

    for (const long s : m->triggerSamples (bassDrum))
        if (s >= hostStart)
            afterHostStart.push_back (s - hostStart);

    EXPECT_EQ (afterHostStart, (std::vector<long> { 6063, 8820 }));
}
