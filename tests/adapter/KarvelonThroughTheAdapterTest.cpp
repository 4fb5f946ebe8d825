#include "../support/RealtimeTrap.h"
#include "../support/TestDrumMachine.h"
#include "HostedProbe.h"

#include <algorithm>
#include <functional>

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

namespace
{
/** The product with a core that notes each trigger's instrument and sample into room the test makes
    beforehand, so that noting allocates nothing. */
class NotingKarvelon final : public TestDrumMachine
{
public:
    struct Trigger
    {
        int instrument;
        long sample;

        bool operator== (const Trigger& other) const
        {
            return instrument == other.instrument && sample == other.sample;
        }
    };

    class NotingCore final : public KarvelonCore
    {
    public:
        NotingCore (DrumMachine* owner, std::vector<Trigger>& log) : KarvelonCore (owner), triggers (log) {}

        void trigger (int instrument, float velocity) override
        {
            if (triggers.size() < triggers.capacity())
                triggers.push_back ({ instrument, samples });

            KarvelonCore::trigger (instrument, velocity);
        }

        void process (double* outputs) override
        {
            KarvelonCore::process (outputs);
            ++samples;
        }

    private:
        std::vector<Trigger>& triggers;
        long samples = 0;
    };

    std::unique_ptr<DrumMachineCore> createCore() override { return std::make_unique<NotingCore> (this, triggers); }

    std::vector<Trigger> triggers;
};
} // namespace

TEST (KarvelonThroughTheAdapter, AFullIntakeReachesTheVoicesOnItsSamplesWithoutAllocating)
{
    // As many messages as the intake has cells, each taking one, sent before a cycle as a host may.
    constexpr int numMessages = MidiIntake::hostCells;
    constexpr std::uint32_t frames = 512;
    const int voiceKeys[] = { 36, 38, 45, 50, 49, 46, 42 }; // the factory drum map's seven voices, in order

    using Trigger = NotingKarvelon::Trigger;

    struct Case
    {
        const char* what;
        bool intSeq;
        int numCycles;
        size_t numTriggers;
        /** Sends message i; returns the triggers it makes, if any. */
        std::function<std::vector<Trigger> (HostedUnit&, int i)> send;
    };

    const Case cases[] = {
        { "drum-map notes among system exclusive messages, controllers and aftertouch, half of them past the cycle",
          false, 2, numMessages / 4,
          [&] (HostedUnit& unit, int i)
          {
              const int note = i / 4;
              const auto frame = (std::uint32_t) ((long) note * 2 * frames / (numMessages / 4));
              std::vector<Trigger> made;
              auto status = AudioUnitStatus::noErr;

              switch (i % 4)
              {
                  case 0:
                      status = unit.sendMidi (0x90, (std::uint8_t) voiceKeys[note % 7], 100, frame);
                      made.push_back ({ note % 7, (long) frame });
                      break;
                  case 1:
                  {
                      // Eighteen bytes, one cell: all the system exclusive messages the intake can hold.
                      std::uint8_t sysEx[MidiIntake::cellBytes] = { 0xf0, 0x7d, (std::uint8_t) (note % 128) };
                      sysEx[MidiIntake::cellBytes - 1] = 0xf7;
                      status = unit.sendSysEx (sysEx, sizeof (sysEx));
                      break;
                  }
                  case 2:
                      status = unit.sendMidi (0xb0, 3, (std::uint8_t) (note % 128), frame);
                      break;
                  default:
                      status = unit.sendMidi (0xa0, (std::uint8_t) voiceKeys[note % 7], 50, frame);
                      break;
              }

              EXPECT_EQ (status, AudioUnitStatus::noErr) << i;
              return made;
          } },
        { "a host pattern's key on every sample, which plays its step there each time", true, 1, frames * 7,
          [&] (HostedUnit& unit, int i)
          {
              const auto frame = (std::uint32_t) ((long) i * frames / numMessages);
              EXPECT_EQ (unit.sendMidi (0x90, DrumMachine::firstHostPatternKey, 100, frame), AudioUnitStatus::noErr)
                  << i;

              // The pattern plays every voice on its first step; the first note on each sample restarts it.
              std::vector<Trigger> made;

              if (i == 0 || (std::uint32_t) ((long) (i - 1) * frames / numMessages) != frame)
                  for (int v = 0; v < 7; ++v)
                      made.push_back ({ v, (long) frame });

              return made;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TemporaryFile support ("support");
        NotingKarvelon* machine = nullptr;
        HostedProbe host (
            [&]
            {
                const PluginBundle::ScopedResourcesFolder scoped (juce::File (KARVELON_SHIPPED_RESOURCES));
                machine = new NotingKarvelon();
                machine->preinitialize();
                machine->supportFolder = support.getFile();
                machine->initialize();
                machine->setIntSeqState (c.intSeq);
                machine->setHostModeState (c.intSeq);
                auto& pattern = static_cast<KarvelonSeq&> (*machine->getSeq()).getPattern (0);

                for (int track = 0; track < 7; ++track)
                    pattern.setStepValue (track, 0, KarvelonStep::normalValue);

                machine->triggers.reserve ((size_t) numMessages);
                return machine;
            });
        ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
        ASSERT_EQ (host.configure (sampleRate, frames), AudioUnitStatus::noErr);
        ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

        std::vector<Trigger> expected;

        for (int i = 0; i < numMessages; ++i)
            for (const auto& t : c.send (host.unit, i))
                expected.push_back (t);

        std::vector<float> left (frames), right (frames);
        AudioBufferList bus;
        bus.numberBuffers = 2;
        bus.buffers[0] = { 1, frames * (std::uint32_t) sizeof (float), left.data() };
        bus.buffers[1] = { 1, frames * (std::uint32_t) sizeof (float), right.data() };
        RealtimeTrap trap;
        AudioTimeStamp timeStamp;

        for (int cycle = 0; cycle < c.numCycles; ++cycle)
        {
            timeStamp.sampleTime = (double) cycle * frames;
            auto status = AudioUnitStatus::unspecified;

            {
                const RealtimeTrap::ScopedMark renderThread (trap);
                status = host.unit.render (timeStamp, 0, frames, bus);
            }

            EXPECT_EQ (status, AudioUnitStatus::noErr);
        }

        EXPECT_TRUE (trap.isClean()) << trap.describe();

        // In time order, and on one sample in the order the messages were sent (a step plays its voices in
        // track order).
        ASSERT_EQ (expected.size(), c.numTriggers);
        ASSERT_EQ (machine->triggers.size(), expected.size());
        const auto& got = machine->triggers;
        const auto firstDifference =
            (size_t) (std::mismatch (expected.begin(), expected.end(), got.begin()).first - expected.begin());
        EXPECT_EQ (firstDifference, expected.size())
            << "trigger " << firstDifference << " is instrument " << got[firstDifference].instrument << " on sample "
            << got[firstDifference].sample << ", expected instrument " << expected[firstDifference].instrument
            << " on sample " << expected[firstDifference].sample;
    }
}
