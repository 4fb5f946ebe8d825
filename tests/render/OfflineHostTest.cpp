/*
 * Tests OfflineHost by opening it on a ProbePlugin whose per-block callback writes each channel's
 * signature and records the play head's position and the block's sample count into
 * ProbedHost::seen. Each test drives the host with renderCycle or runStopped. It then checks the
 * plug-in's block count, the output channels, the host's sample position and the recorded timeline
 * against values worked out from sampleRate and blockSize.
 */
#include "OfflineHost.h"
#include "../adapter/HostedProbe.h"

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 300;

struct Seen
{
    juce::AudioPlayHead::PositionInfo position;
    int samples = 0;
};

/** Opens the host on a probe that writes each channel's signature and keeps what its play head said. */
struct ProbedHost
{
    ProbedHost()
    {
        // open() is called while the factory is still in scope, at the end of this constructor.
        // The lambda sets probe as it builds the plug-in, so probe stays null if the lambda never
        // runs.
        const ScopedPluginFactory factory (
            [this]
            {
                const PluginBundle::ScopedResourcesFolder resources (
                    juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
                probe = new ProbePlugin (2, 1);
                probe->onBlock = [this] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int block)
                {
                    writeChannelSignatures (buffer, midi, block);
                    // Copies what the play head reports for this block, so that each cycle's
                    // timeline can be checked after rendering has ended.
                    seen.push_back ({ *probe->getPlayHead()->getPosition(), buffer.getNumSamples() });
                };
                return probe;
            });
        error = host.open();
    }

    OfflineHost host { sampleRate, blockSize };
    ProbePlugin* probe = nullptr;
    std::vector<Seen> seen;
    juce::String error;
};
} // namespace

TEST (OfflineHost, EachCycleRunsThePluginOnceAndFillsAllSixteenChannels)
{
    ProbedHost probed;
    ASSERT_TRUE (probed.error.isEmpty()) << probed.error;

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        // The third cycle is shorter than a block, so the last-sample check reads index 16 and the
        // position ends at 2 * 300 + 17 = 617.
        const auto frames = cycle == 2 ? 17 : blockSize;
        ASSERT_EQ (probed.host.renderCycle (frames), AudioUnitStatus::noErr);
        EXPECT_EQ (probed.probe->blocks.load(), cycle + 1);
        EXPECT_EQ (probed.seen.back().samples, frames);
        const auto& channels = probed.host.getCycleChannels();

        for (int c = 0; c < OfflineHost::numChannels; ++c)
        {
            // A signature is 100 times the one-based channel number plus the cycle index: channel
            // 0 on cycle 2 reads 102. Matching the last sample against the first shows the whole
            // block was written.
            EXPECT_EQ (channels.getSample (c, 0), 100.0f * (float) (c + 1) + (float) cycle) << c;
            EXPECT_EQ (channels.getSample (c, frames - 1), channels.getSample (c, 0)) << c;
        }
    }

    EXPECT_EQ (probed.host.getPosition(), 2 * blockSize + 17);
}

TEST (OfflineHost, ThePlayHeadFollowsTheHostsOwnTimeline)
{
    ProbedHost probed;
    ASSERT_TRUE (probed.error.isEmpty()) << probed.error;
    probed.host.setTempo (90.0);
    probed.host.setPlaying (true);

    const int cycles = 400; // about 2.7 s: several bars at 90 beats per minute
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        // Stopping only before the last cycle lets the check below expect playing on every cycle
        // but that one.
        if (cycle == cycles - 1)
            probed.host.setPlaying (false);

        ASSERT_EQ (probed.host.renderCycle (blockSize), AudioUnitStatus::noErr);
    }

    ASSERT_EQ ((int) probed.seen.size(), cycles);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto& p = probed.seen[(size_t) cycle].position;
        // The expected timeline starts at zero and moves one block per cycle. Cycle 100 is at
        // 30,000 / 44,100 = 0.680 s, or 1.020 beats.
        const auto seconds = (double) (cycle * blockSize) / sampleRate;
        const auto beats = seconds * 90.0 / 60.0;
        EXPECT_EQ (p.getIsPlaying(), cycle < cycles - 1) << cycle;
        EXPECT_DOUBLE_EQ (p.getBpm().orFallback (0.0), 90.0);
        EXPECT_NEAR (p.getPpqPosition().orFallback (-1.0), beats, 1.0e-9) << cycle;
        EXPECT_NEAR (p.getTimeInSeconds().orFallback (-1.0), seconds, 1.0e-9) << cycle;
        // Bars are four beats long. The last cycle, 399, is at 119,700 samples, which is 2.714 s
        // or 4.071 beats, so its bar starts at beat 4.
        EXPECT_DOUBLE_EQ (p.getPpqPositionOfLastBarStart().orFallback (-1.0), 4.0 * std::floor (beats / 4.0)) << cycle;
        const auto signature = p.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature { 0, 0 });
        EXPECT_EQ (signature.numerator, 4);
        EXPECT_EQ (signature.denominator, 4);
    }
}

TEST (OfflineHost, RunningWithTheTransportStoppedRendersEveryCycleAndLeavesTheTimelineWhereItIs)
{
    ProbedHost probed;
    ASSERT_TRUE (probed.error.isEmpty()) << probed.error;
    probed.host.setTempo (90.0);
    probed.host.setPlaying (true);

    // Two whole cycles and a short one, stopped although play was asked for before; then play starts at the
    // timeline's first sample.
    ASSERT_EQ (probed.host.runStopped (2 * blockSize + 17), AudioUnitStatus::noErr);
    EXPECT_EQ (probed.host.getPosition(), 0);
    probed.host.setPlaying (true);
    ASSERT_EQ (probed.host.renderCycle (blockSize), AudioUnitStatus::noErr);

    // Each cycle reached the plug-in (a cycle the unit took for one it had rendered would not) and wrote
    // its own signature.
    ASSERT_EQ (probed.probe->blocks.load(), 4);
    // The stopped run is split like renderCycle calls: two whole blocks, then the 17-frame
    // remainder. The fourth entry is the playing cycle.
    const int frames[] = { blockSize, blockSize, 17, blockSize };

    for (int cycle = 0; cycle < 4; ++cycle)
    {
        const auto& seen = probed.seen[(size_t) cycle];
        EXPECT_EQ (seen.samples, frames[cycle]) << cycle;
        EXPECT_EQ (seen.position.getIsPlaying(), cycle == 3) << cycle;
        EXPECT_EQ (seen.position.getPpqPosition().orFallback (-1.0), 0.0) << cycle;
        EXPECT_EQ (seen.position.getTimeInSeconds().orFallback (-1.0), 0.0) << cycle;
    }

    // The playing cycle has index 3, so channel 0 reads 100 * 1 + 3.
    EXPECT_EQ (probed.host.getCycleChannels().getSample (0, 0), 100.0f + 3.0f);
    // Only the playing cycle advanced the position, by one block.
    EXPECT_EQ (probed.host.getPosition(), blockSize);
}
