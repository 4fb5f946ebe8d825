#include "../support/TestDrumMachine.h"
#include "HostedProbe.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::uint32_t maxFrames = 256;
constexpr int numCycles = 60;

/** The product in a unit, as a host opens it, with the notes it gets played straight through the drum map. */
struct HostedKarvelon
{
    HostedKarvelon()
        : host (
              [this]
              {
                  auto machine = TestDrumMachine::start (support.getFile());
                  // The notes below play the voices only while the internal sequencer is off; a state saved
                  // by the product carries it, so a host sees it switched off in both units alike.
                  machine->setIntSeqState (false);
                  return machine.release();
              })
    {
    }

    OSStatus start()
    {
        if (const auto status = host.configure (sampleRate, maxFrames); status != AudioUnitStatus::noErr)
            return status;

        return host.unit.initialize();
    }

    /** Sixteen channels, one vector each, of cycles in which the seven voices are hit in turn. */
    std::vector<std::vector<float>> play()
    {
        std::vector<std::vector<float>> channels (16);
        const int keys[] = { 36, 38, 45, 50, 49, 46, 42 }; // the factory drum map's seven voices

        for (int cycle = 0; cycle < numCycles; ++cycle)
        {
            if (cycle % 8 == 0)
                host.unit.sendMidi (0x99, (std::uint8_t) keys[(cycle / 8) % 7], (std::uint8_t) (70 + cycle), 17);

            for (std::uint32_t bus = 0; bus < HostedProbe::numBusses; ++bus)
            {
                const auto out = host.render (bus, (double) cycle * maxFrames, maxFrames);
                EXPECT_EQ (out.status, AudioUnitStatus::noErr);
                auto& left = channels[bus * 2];
                auto& right = channels[bus * 2 + 1];
                left.insert (left.end(), out.left.begin(), out.left.end());
                right.insert (right.end(), out.right.begin(), out.right.end());
            }
        }

        return channels;
    }

    juce::TemporaryFile support { "support" };
    HostedProbe host;
};

/** Changes every voice's sound away from the factory values, as a host's automation would. */
void setSound (HostedProbe& host)
{
    for (AudioUnitParameterID id = 0; id < 22; ++id)
        ASSERT_EQ (host.unit.setParameter (id, AudioUnitScopes::global, 0, 0.1f + 0.035f * (float) id),
                   AudioUnitStatus::noErr);
}
} // namespace

TEST (KarvelonThroughTheAdapter, TheSavedStateRestoredInAFreshUnitRendersBitIdenticalAudio)
{
    HostedKarvelon first;
    ASSERT_EQ (first.host.openStatus, AudioUnitStatus::noErr);
    ASSERT_EQ (first.start(), AudioUnitStatus::noErr);
    setSound (first.host);

    CFPropertyListRef state = nullptr;
    ASSERT_EQ (first.host.unit.getProperty (AudioUnitProperties::classInfo, AudioUnitScopes::global, 0, state),
               AudioUnitStatus::noErr);
    ASSERT_NE (state, nullptr);
    const auto played = first.play();

    HostedKarvelon fresh;
    ASSERT_EQ (fresh.host.openStatus, AudioUnitStatus::noErr);
    ASSERT_EQ (fresh.host.unit.setProperty (AudioUnitProperties::classInfo, AudioUnitScopes::global, 0, state),
               AudioUnitStatus::noErr);
    CFRelease (state);
    ASSERT_EQ (fresh.start(), AudioUnitStatus::noErr);
    const auto replayed = fresh.play();

    // The comparison means something only when the voices sound and the state changed their sound.
    HostedKarvelon unrestored;
    ASSERT_EQ (unrestored.start(), AudioUnitStatus::noErr);
    const auto factorySound = unrestored.play();

    const auto sounds = [] (const std::vector<float>& channel)
    { return std::any_of (channel.begin(), channel.end(), [] (float s) { return s != 0.0f; }); };
    ASSERT_TRUE (sounds (played[0])) << "the voices play on the first output";
    EXPECT_NE (played[0], factorySound[0]) << "the state must change the sound for the test to show anything";

    for (size_t c = 0; c < played.size(); ++c)
    {
        ASSERT_EQ (played[c].size(), replayed[c].size());
        EXPECT_TRUE (played[c] == replayed[c]) << "channel " << c << " differs after the state's round trip";
    }
}
