// Hosts without a tempo, narrow buffers and taps on a stopped clock, through whole rendered blocks.

#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 512;
constexpr int bassDrum = 0, snare = 1;

void everyStep (RenderTestMachine& m, int instrument)
{
    for (int step = 0; step < KarvelonPattern::numSteps; ++step)
        m.sequencer().getPattern (0).setStepValue (instrument, step, KarvelonStep::normalValue);
}

juce::AudioPlayHead::PositionInfo transport (std::optional<double> bpm, std::optional<double> ppq)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);

    if (bpm)
        info.setBpm (*bpm);

    if (ppq)
        info.setPpqPosition (*ppq);

    return info;
}
} // namespace

TEST (RenderLoopFaults, AHostThatLosesItsTempoLeavesTheClocksAtTheLastUsableOne)
{
    struct Case
    {
        const char* what;
        std::optional<double> lostBpm;
    };

    // The host follows its own tempo (internal sync off) at 121 beats a minute for two blocks, then
    // reports a tempo of 0, or none at all.
    const Case cases[] = { { "tempo 0", 0.0 }, { "no tempo", std::nullopt } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TemporaryFile support ("support");
        auto m = RenderTestMachine::start (support.getFile());
        m->setIntSeqState (true);
        m->setIntSyncState (false);
        m->setHostPlayDetectionType (DrumMachine::byTransportChange);
        everyStep (*m, bassDrum);
        m->setPlayHead (&m->playHead);

        for (int block = 0; block < 200; ++block)
        {
            m->playHead.position = block < 2 ? transport (121.0, std::nullopt) : transport (c.lostBpm, std::nullopt);
            m->renderBlock (blockSize);
        }

        // A step of 60 x 44100 / 121 / 4 = 5466.94 samples all the way (where the pattern begins again,
        // one sample more).
        const auto bd = m->triggerSamples (bassDrum);
        ASSERT_GT (bd.size(), 17u);

        for (size_t i = 1; i < bd.size(); ++i)
        {
            EXPECT_GE (bd[i] - bd[i - 1], 5466) << i;
            EXPECT_LE (bd[i] - bd[i - 1], 5468) << i;
        }

        m->setPlayHead (nullptr);
    }
}

TEST (RenderLoopFaults, OutputsAndTheTriggerPulseStayInsideTheBuffer)
{
    // Buffers narrower than the sixteen channels: what has no channel pair is skipped, and the rest is
    // still mixed where it belongs.
    for (const int numChannels : { 0, 1, 3, 14, 15 })
    {
        SCOPED_TRACE (numChannels);
        juce::TemporaryFile support ("support");
        auto m = RenderTestMachine::start (support.getFile());
        m->setIntSeqState (true);
        everyStep (*m, bassDrum);
        m->getCore()->setTriggerOutputState (true);
        m->setStartStopRequest (1);
        std::vector<std::vector<float>> audio;

        for (int block = 0; block < 8; ++block)
            m->renderBlock (blockSize, {}, &audio, numChannels);

        ASSERT_FALSE (m->triggerSamples (bassDrum).empty());

        if (numChannels >= 2)
        {
            EXPECT_GT (juce::FloatVectorOperations::findMaximum (audio[0].data(), (int) audio[0].size()), 0.0f);
        }

        for (size_t c = 2; c < audio.size(); ++c)
            EXPECT_EQ (juce::FloatVectorOperations::findMaximum (audio[c].data(), (int) audio[c].size()), 0.0f) << c;
    }
}

TEST (RenderLoopFaults, ATapWhileTheClockIsStoppedSoundsAtOnceAndIsNotWritten)
{
    juce::TemporaryFile support ("support");
    auto m = RenderTestMachine::start (support.getFile());
    m->setIntSeqState (true);
    m->setStartStopRequest (1);

    // Late in the first step (5512.5 samples at 120 beats a minute) a tap belongs to the next step and
    // leaves the clock's mark at "nearer the next step"; then playback stops before that step.
    for (int block = 0; block < 8; ++block)
        m->renderBlock (blockSize);

    m->getSeq()->tapNormalStep (snare);
    m->renderBlock (1);
    m->setStartStopRequest (2);
    m->renderBlock (blockSize);
    ASSERT_FALSE (m->getNativeClock().isRunning());
    ASSERT_FALSE (m->getNativeClock().isNearerPreviousStep());
    ASSERT_TRUE (m->triggers.empty());

    m->getSeq()->tapAccentedStep (bassDrum);
    const auto tappedAt = m->getRenderedSamples();
    m->renderBlock (blockSize);

    ASSERT_EQ (m->triggerSamples (bassDrum), std::vector<long> { tappedAt });
    EXPECT_EQ (m->sequencer().getPattern (0).getStepValue (bassDrum, 0), KarvelonStep::emptyValue);
    EXPECT_EQ (m->sequencer().getPattern (0).getStepValue (bassDrum, 1), KarvelonStep::emptyValue);
}
