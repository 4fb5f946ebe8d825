// The render loop against the host's transport and the user's Start and Stop: where host and native
// patterns start, whose grid the native clock keeps, what must leave running playback alone, and that
// every note the plug-in hands the host is ended in what it hands the host, however playback ends.

#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <cmath>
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

namespace
{
constexpr double hostSamplesPerBeat = 22050.0; // 120 beats a minute at 44.1 kHz

/** Pattern 0 for the native clock to follow the host with: fifteen steps with half a step of shuffle, the
    bass drum on every one. Every pass ends on a delayed odd step, 3.875 beats on, off the grid of the host's
    beats. The pattern's own tempo is not the host's. */
std::unique_ptr<RenderTestMachine> startOffTheHostsGrid (const juce::File& supportFolder)
{
    auto m = RenderTestMachine::start (supportFolder);
    m->setIntSeqState (true);
    m->setIntSyncState (false);
    m->setHostPlayDetectionType (DrumMachine::byTransportChange);
    lay (*m, 0, 97.0, 4, { { bassDrum, range (0, 14) } });
    m->sequencer().getPattern (0).setLength (15);
    m->sequencer().getPattern (0).setShuffle (0.5);
    m->setPlayHead (&m->playHead);
    return m;
}

/** The bass drum's triggers from sample first on, counted from it. */
std::vector<long> triggersFrom (const RenderTestMachine& m, long first)
{
    std::vector<long> samples;

    for (const long s : m.triggerSamples (bassDrum))
        if (s >= first)
            samples.push_back (s - first);

    return samples;
}

/** The samples at which the beats fall at 120 beats a minute, counted from beat fromBeat (which falls on
    a whole sample). Each beat is a whole number of eighths, whose sample is exact in a double. */
std::vector<long> samplesOfBeats (const std::vector<double>& beats, double fromBeat)
{
    std::vector<long> samples;

    for (const double beat : beats)
        samples.push_back ((long) std::floor (beat * hostSamplesPerBeat) -
                           (long) std::llround (fromBeat * hostSamplesPerBeat));

    return samples;
}

/** A free run of two passes and a beat by the user's Start while the host stands; then the host starts at
    beat 8.1 and plays for numHostBlocks blocks. The bass drum's triggers from the host's start on. */
std::vector<long> stepsAfterTheHostStartsOnAFreeRun (int numHostBlocks)
{
    juce::TemporaryFile support ("support");
    auto m = startOffTheHostsGrid (support.getFile());
    m->playHead.position = transport (false, 120.0, 0.0);

    m->setStartStopRequest (1);
    constexpr int hostStartBlock = 377;
    renderBlocks (*m, 0, hostStartBlock);
    EXPECT_EQ (m->triggerSamples (bassDrum).size(), 35u);

    constexpr double startPpq = 8.1;
    renderBlocks (*m, hostStartBlock, hostStartBlock + numHostBlocks,
                  [&] (int b) {
                      m->playHead.position =
                          transport (true, 120.0, startPpq + (b - hostStartBlock) * blockSize / hostSamplesPerBeat);
                  });
    m->setPlayHead (nullptr);
    return triggersFrom (*m, hostStartBlock * blockSize);
}
} // namespace

TEST (RenderLoopTransport, NativePlaybackThatRanFreeTakesTheHostsGridWhenTheHostStarts)
{
    // Step 4 of the third pass has just played. The host's next steps are the odd one at 8.375 and the even
    // one at 8.5, 6063.75 and 8820 samples on.
    EXPECT_EQ (stepsAfterTheHostStartsOnAFreeRun (18), (std::vector<long> { 6063, 8820 }));
}

TEST (RenderLoopTransport, NativePlaybackOnTheHostsGridCountsEachLaterPassFromItsEnd)
{
    // The rest of the third pass, steps 5 to 14, falls on the host's grid; its end, the odd step at 10.875,
    // begins the fourth pass, whose steps fall 0.25 beats apart from there, the odd ones 0.125 later; the
    // fifth pass begins 3.875 beats on, at 14.75. On the host's own grid the fourth pass would go on at 11.0.
    const std::vector<double> beats { 8.375,  8.5,    8.875,  9.0,    9.375,  9.5,    9.875,  10.0,   10.375,
                                      10.5,   10.875, 11.25,  11.375, 11.75,  11.875, 12.25,  12.375, 12.75,
                                      12.875, 13.25,  13.375, 13.75,  13.875, 14.25,  14.375, 14.75,  15.125 };

    // Up to beat 15.205, before the fifth pass's step 2.
    EXPECT_EQ (stepsAfterTheHostStartsOnAFreeRun (306), samplesOfBeats (beats, 8.1));
}

TEST (RenderLoopTransport, NativePlaybackTakesTheHostsGridAgainWhenInternalSyncIsSwitchedOff)
{
    juce::TemporaryFile support ("support");
    auto m = startOffTheHostsGrid (support.getFile());

    // The host plays from beat 0 and the pattern follows it; from block 20 (beat 0.464) internal sync lets it
    // run at its own 97 beats a minute, on which its first pass ends at beat 3.875 of its own count; at
    // block 262 (the host's beat 6.084, after 5.007 beats of the pattern) internal sync goes off again.
    constexpr int syncOnBlock = 20, syncOffBlock = 262;
    renderBlocks (*m, 0, syncOffBlock + 40,
                  [&] (int b)
                  {
                      if (b == syncOnBlock)
                          m->setIntSyncState (true);

                      if (b == syncOffBlock)
                          m->setIntSyncState (false);

                      m->playHead.position = transport (true, 120.0, b * blockSize / hostSamplesPerBeat);
                  });
    m->setPlayHead (nullptr);

    // Step 4 of the second pass has just played: steps 5 to 8 fall on the host's grid, at 6.375, 6.5, 6.875
    // and 7. Counted on from the end of the pass that ran at its own tempo (3.875 beats), the host's 6.084
    // would read 2.209 and the odd step would come at the host's 6.25.
    const double syncOffBeat = syncOffBlock * blockSize / hostSamplesPerBeat;
    EXPECT_EQ (triggersFrom (*m, syncOffBlock * blockSize), samplesOfBeats ({ 6.375, 6.5, 6.875, 7.0 }, syncOffBeat));
}
