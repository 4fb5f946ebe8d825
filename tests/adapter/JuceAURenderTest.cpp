/*
 * Tests for a JUCE plug-in hosted as an audio unit through HostedProbe, which configures the unit,
 * initializes it, renders one bus at a time and sends it MIDI. The probe plug-in can write a
 * constant to each channel that encodes the channel and the block, so every output sample shows
 * which block and channel produced it. The unit renders bus by bus, but the plug-in runs once per
 * sample time, and the tests count blocks to check this. recordMidi captures what the plug-in
 * receives, and RealtimeTrap counts waits on the render and intake threads. Each test calls
 * configure, then initialize, and only then can it render successfully.
 */
#include "../support/RealtimeTrap.h"
#include "../support/TimeLimits.h"
#include "HostedProbe.h"
#include "host/JuceAU.h"

#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
// maxFrames is the largest block the unit is configured for, so a render of maxFrames + 1 is
// refused. frames is the 64-frame cycle that most tests render.
constexpr std::uint32_t maxFrames = 512, frames = 64;

// The value the tests expect on a channel in a block: 100 × (channel + 1) + block, so channel 3 in
// block 2 holds 402.
float signature (int channel, int block)
{
    return 100.0f * (float) (channel + 1) + (float) block;
}

// Uses exact float comparison, which works because signatures are small whole numbers that floats
// hold exactly. An empty vector counts as all equal.
bool allEqual (const std::vector<float>& samples, float value)
{
    return std::all_of (samples.begin(), samples.end(), [value] (float s) { return s == value; });
}

/** A plug-in of one stereo output that takes no other layout. */
class StereoOnlyProcessor final : public juce::AudioProcessor
{
public:
    // Has no inputs and one stereo output, so of the probe host's eight busses only bus 0 has
    // plug-in channels behind it.
    StereoOnlyProcessor() : AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    // Refuses every other layout, so the host cannot widen this plug-in to sixteen channels and
    // must serve the other busses without it.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.inputBuses.isEmpty() && layout.outputBuses.size() == 1 &&
               layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    const juce::String getName() const override { return "StereoOnly"; }

    void prepareToPlay (double, int) override {}

    void releaseResources() override {}

    // Always passes block 0, so every block this plug-in renders carries the first block's
    // signatures.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        writeChannelSignatures (buffer, midi, 0);
    }

    double getTailLengthSeconds() const override { return 0.0; }

    bool acceptsMidi() const override { return true; }

    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }

    int getCurrentProgram() override { return 0; }

    void setCurrentProgram (int) override {}

    const juce::String getProgramName (int) override { return {}; }

    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}

    void setStateInformation (const void*, int) override {}
};

// One MIDI message as the plug-in saw it.
struct ReceivedMessage
{
    // The raw bytes, with the status byte's kind and channel joined.
    std::vector<juce::uint8> bytes;
    // Offset of the message within the block that delivered it.
    int samplePosition;
    // Block index reported by the probe's onBlock, counting only blocks the plug-in actually ran.
    int block;
};

/** Keeps what each block brings, for tests that do not care about allocating. */
void recordMidi (ProbePlugin& plugin, std::vector<ReceivedMessage>& received)
{
    // The lambda holds received by reference, so the vector must outlive rendering. push_back may
    // allocate unless the caller reserved room.
    plugin.onBlock = [&received] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int block)
    {
        // Silences the output, because these tests look only at MIDI.
        buffer.clear();

        // Copies the messages in the buffer's order, which the ordering checks below depend on.
        for (const auto metadata : midi)
            received.push_back (
                { { metadata.data, metadata.data + metadata.numBytes }, metadata.samplePosition, block });
    };
}
} // namespace

TEST (JuceAURender, OneCycleRunsThePluginOnceAndEveryBusGetsItsPair)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    // With this callback, channel c of block n holds signature (c, n).
    host.plugin->onBlock = writeChannelSignatures;
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    // The host pulls the last bus first: whichever bus comes first starts the cycle.
    for (const std::uint32_t bus : { 7u, 0u, 3u, 1u, 2u, 4u, 5u, 6u })
    {
        // Every render here is at sample time 0, so all eight belong to one cycle. Bus b gets
        // channels 2b and 2b + 1: bus 3 expects 700 on the left and 800 on the right.
        const auto out = host.render (bus, 0.0, frames);
        ASSERT_EQ (out.status, AudioUnitStatus::noErr) << bus;
        EXPECT_TRUE (allEqual (out.left, signature ((int) bus * 2, 0))) << bus << ": " << out.left[0];
        EXPECT_TRUE (allEqual (out.right, signature ((int) bus * 2 + 1, 0))) << bus << ": " << out.right[0];
    }

    // Eight renders at the same sample time ran the plug-in only once.
    EXPECT_EQ (host.plugin->blocks.load(), 1);

    // Sample time 64 starts a new cycle, so the plug-in runs block 1 and bus 0's left channel
    // holds 101.
    const auto next = host.render (0, (double) frames, frames);
    EXPECT_EQ (host.plugin->blocks.load(), 2);
    EXPECT_TRUE (allEqual (next.left, signature (0, 1)));
}

TEST (JuceAURender, ResetMakesTheSameSampleTimeRenderAgain)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    host.plugin->onBlock = writeChannelSignatures;
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    host.render (0, 1000.0, frames);
    // Repeating sample time 1000 counts as the same cycle and does not run the plug-in again.
    host.render (0, 1000.0, frames);
    EXPECT_EQ (host.plugin->blocks.load(), 1);

    // Reset makes the unit forget the last cycle's sample time, so the next render at 1000 runs
    // the plug-in.
    ASSERT_EQ (host.unit.reset(), AudioUnitStatus::noErr);
    const auto again = host.render (0, 1000.0, frames);
    EXPECT_EQ (host.plugin->blocks.load(), 2);
    // The block counter does not restart, so the new block is 1 and its left channel holds 101
    // rather than 100.
    EXPECT_TRUE (allEqual (again.left, signature (0, 1)));
}

TEST (JuceAURender, BussesBeyondThePluginsChannelsGetZeros)
{
    HostedProbe host ([] { return new StereoOnlyProcessor(); });
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);
    // Initializing left the plug-in's layout at two channels.
    ASSERT_EQ (host.adapter().getPlugin().getTotalNumOutputChannels(), 2);

    const auto first = host.render (0, 0.0, frames);
    EXPECT_TRUE (allEqual (first.left, signature (0, 0)));
    EXPECT_TRUE (allEqual (first.right, signature (1, 0)));

    // Busses with no plug-in channels behind them still render without error, but they output
    // zeros.
    for (std::uint32_t bus = 1; bus < HostedProbe::numBusses; ++bus)
    {
        const auto out = host.render (bus, 0.0, frames);
        EXPECT_EQ (out.status, AudioUnitStatus::noErr);
        EXPECT_TRUE (allEqual (out.left, 0.0f) && allEqual (out.right, 0.0f)) << bus;
    }
}

TEST (JuceAURender, InitializeWithAMonoBusIsRefusedAndPreparesNothing)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    // Makes bus 3 mono, and initialize refuses that layout.
    ASSERT_EQ (host.setBusChannels (3, sampleRate, 1), AudioUnitStatus::noErr);

    EXPECT_EQ (host.unit.initialize(), AudioUnitStatus::formatNotSupported);
    EXPECT_EQ (host.plugin->prepareCalls, 0);
    EXPECT_FALSE (host.adapter().isPrepared());
    // A refused initialize leaves the unit unable to render.
    EXPECT_EQ (host.render (0, 0.0, frames).status, AudioUnitStatus::uninitialized);

    // Restoring stereo lets initialize succeed, so the refusal left nothing behind that blocks a
    // retry.
    ASSERT_EQ (host.setBusChannels (3, sampleRate, 2), AudioUnitStatus::noErr);
    EXPECT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);
}

TEST (JuceAURender, InitializePreparesSixteenOutputsAtTheFirstBussRate)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    const auto& p = *host.plugin;
    EXPECT_EQ (p.prepareCalls, 1);
    EXPECT_EQ (p.preparedInputs, 0);
    // Eight stereo busses give 16 outputs and no inputs.
    EXPECT_EQ (p.preparedOutputs, 16);
    EXPECT_EQ (p.preparedSampleRate, sampleRate);
    EXPECT_EQ (p.preparedBlockSize, (int) maxFrames);
    EXPECT_EQ (p.getBusCount (false), 8) << "the plug-in keeps its eight stereo busses";
    EXPECT_EQ (host.adapter().getRenderBuffer().getNumChannels(), 16);
    // The render buffer is 32 samples longer than maxFrames, and the test pins that exact size.
    EXPECT_EQ (host.adapter().getRenderBuffer().getNumSamples(), 544);

    // While initialized the formats stay as they are; cleaning up unprepares the plug-in.
    EXPECT_EQ (host.setBusChannels (0, 44100.0, 2), AudioUnitStatus::propertyNotWritable);
    // Uninitializing unprepares the plug-in and shrinks the render buffer to two channels.
    ASSERT_EQ (host.unit.uninitialize(), AudioUnitStatus::noErr);
    EXPECT_FALSE (host.adapter().isPrepared());
    EXPECT_EQ (host.adapter().getRenderBuffer().getNumChannels(), 2);
}

TEST (JuceAURender, RendersTheUnitCannotServeAreRefused)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    host.plugin->onBlock = writeChannelSignatures;
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);

    EXPECT_EQ (host.render (0, 0.0, frames).status, AudioUnitStatus::uninitialized);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);
    // 513 frames exceeds the configured maximum of 512.
    EXPECT_EQ (host.render (0, 0.0, maxFrames + 1).status, AudioUnitStatus::tooManyFramesToProcess);
    // The busses are numbered 0 to 7, so bus 8 does not exist.
    EXPECT_EQ (host.render (8, 0.0, frames).status, AudioUnitStatus::invalidElement);
    // Neither refused render ran the plug-in.
    EXPECT_EQ (host.plugin->blocks.load(), 0);
    EXPECT_EQ (host.render (0, 0.0, maxFrames).status, AudioUnitStatus::noErr);
    EXPECT_EQ (host.plugin->blocks.load(), 1);
}

TEST (JuceAURender, MidiThatArrivesWhileSuspendedComesWithTheFirstBlockAfter)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    std::vector<ReceivedMessage> received;
    recordMidi (*host.plugin, received);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    // While suspended, the plug-in's processBlock does not run, so the note sent at frame 5 stays
    // queued.
    host.plugin->suspendProcessing (true);
    ASSERT_EQ (host.unit.sendMidi (0x90, 36, 100, 5), AudioUnitStatus::noErr);
    const auto silent = host.render (0, 0.0, frames);
    EXPECT_TRUE (allEqual (silent.left, 0.0f));
    EXPECT_EQ (host.plugin->blocks.load(), 0);

    host.plugin->suspendProcessing (false);
    // The first cycle after resuming delivers the note in block 0, still at frame 5.
    host.render (0, (double) frames, frames);
    // A second cycle shows the note is not delivered twice.
    host.render (0, 2.0 * frames, frames);

    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].bytes, (std::vector<juce::uint8> { 0x90, 36, 100 }));
    EXPECT_EQ (received[0].samplePosition, 5);
    EXPECT_EQ (received[0].block, 0);
}

TEST (JuceAURender, ACycleThatFindsTheCallbackLockTakenRendersSilenceAtOnceAndKeepsTheMidi)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    std::vector<ReceivedMessage> received;
    // Reserving room means the recording lambda never needs to grow the vector.
    received.reserve (4);
    recordMidi (*host.plugin, received);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.sendMidi (0x90, 36, 100, 3), AudioUnitStatus::noErr);

    // Another thread holds the plug-in's callback lock, as while it changes how the plug-in runs. It lets go
    // as soon as the render is about to wait for it (the trap counts a wait before it begins), so that such a
    // render shows as a failure rather than a hang, and never lets go before the render has tried.
    RealtimeTrap trap;
    // held tells the main thread that the lock is taken. release ends the holder's wait if the
    // render never waits for the lock.
    std::atomic<bool> held { false }, release { false };
    std::thread holder (
        [&]
        {
            const juce::ScopedLock lock (host.plugin->getCallbackLock());
            held = true;

            // The holder keeps the lock until either the main thread sets release or the trap
            // counts a blocking wait.
            while (! release.load() && trap.getBlockingWaits() == 0)
                std::this_thread::yield();
        });

    // The render must not start until the lock is surely held, or it would find the lock free.
    while (! held.load())
        std::this_thread::yield();

    HostedProbe::BusOutput out;
    {
        // Marks this thread to the trap as a render thread while the scope lasts.
        const RealtimeTrap::ScopedMark render (trap);
        out = host.render (0, 0.0, frames);
    }

    release = true;
    holder.join();

    EXPECT_EQ (trap.getBlockingWaits(), 0) << trap.describe();
    // One contended try-lock means the render tried the callback lock once, failed, and gave up
    // without waiting.
    EXPECT_EQ (trap.getContendedTryLocks(), 1);
    EXPECT_EQ (out.status, AudioUnitStatus::noErr);
    EXPECT_TRUE (allEqual (out.left, 0.0f) && allEqual (out.right, 0.0f));
    EXPECT_EQ (host.plugin->blocks.load(), 0);

    // With the lock free, the next cycle runs block 0 and delivers the queued note at its original
    // frame 3.
    host.render (0, (double) frames, frames);
    EXPECT_EQ (host.plugin->blocks.load(), 1);
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].samplePosition, 3);
}

TEST (JuceAURender, MessagesArriveWithTheirChannelAndStartFrame)
{
    struct Case
    {
        juce::uint8 status, data1, data2;
        std::uint32_t startFrame;
        std::vector<juce::uint8> expected;
    };

    // The dispatch hands the status's kind and channel apart; the plug-in must see them joined again.
    const Case cases[] = {
        { 0x99, 38, 100, 17, { 0x99, 38, 100 } }, // note-on on channel 10
        { 0x80, 36, 0, 0, { 0x80, 36, 0 } },      // note-off on channel 1
        { 0xbf, 7, 64, 63, { 0xbf, 7, 64 } },     // controller on channel 16
        { 0xc3, 5, 0, 20, { 0xc3, 5 } },          // program change on channel 4: one data byte
    };

    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    std::vector<ReceivedMessage> received;
    recordMidi (*host.plugin, received);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    for (const auto& c : cases)
        ASSERT_EQ (host.unit.sendMidi (c.status, c.data1, c.data2, c.startFrame), AudioUnitStatus::noErr);

    // System exclusive messages are sent without a start frame, so this one is expected at sample
    // position 0.
    const juce::uint8 sysEx[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    ASSERT_EQ (host.unit.sendSysEx (sysEx, sizeof (sysEx)), AudioUnitStatus::noErr);
    host.render (0, 0.0, frames);

    ASSERT_EQ (received.size(), std::size (cases) + 1);

    for (const auto& c : cases)
    {
        // The test looks messages up by their bytes rather than their index, so it does not depend
        // on the order across frames.
        const auto found = std::find_if (received.begin(), received.end(),
                                         [&] (const ReceivedMessage& m) { return m.bytes == c.expected; });
        ASSERT_NE (found, received.end()) << std::hex << (int) c.status;
        EXPECT_EQ (found->samplePosition, (int) c.startFrame) << std::hex << (int) c.status;
    }

    const std::vector<juce::uint8> wholeSysEx (std::begin (sysEx), std::end (sysEx));
    const auto found = std::find_if (received.begin(), received.end(),
                                     [&] (const ReceivedMessage& m) { return m.bytes == wholeSysEx; });
    ASSERT_NE (found, received.end());
    EXPECT_EQ (found->samplePosition, 0);
}

TEST (JuceAURender, ADenseTickOfAHundredThousandMessagesReachesTheNextCycleWholeInLinearTime)
{
    // As an offline host sends a song's many notes on one tick before the cycle that plays them: all of
    // them arrive, sorted by start frame and in sending order at each, in well under two seconds of the
    // thread's own processor time, eight times that under the sanitizers (70 to 150 ms here).
    constexpr int perFrame = 1600, count = (int) frames * perFrame; // 102,400

    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    std::vector<ReceivedMessage> received;
    received.reserve ((size_t) count);
    recordMidi (*host.plugin, received);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    // Thread CPU time leaves out time this thread spends descheduled, so the limit measures only
    // the work done.
    const auto start = threadCpuSeconds();

    // Message i goes to frame i % 64, with data bytes i / 128 % 128 and i % 128. For example, i =
    // 130 goes to frame 2 with bytes 1 and 2.
    for (int i = 0; i < count; ++i)
        host.unit.sendMidi (0x90, (std::uint8_t) (i / 128 % 128), (std::uint8_t) (i % 128),
                            (std::uint32_t) (i % (int) frames));

    host.render (0, 0.0, frames);
    EXPECT_LT (threadCpuSeconds() - start, 2.0 * sanitizerSlowdown);

    ASSERT_EQ (received.size(), (size_t) count);
    int misplaced = 0;

    for (int k = 0; k < count; ++k)
    {
        // Delivery is sorted by frame and then by sending order, so entry k is message frame + 64
        // × (k % 1600) at frame k / 1600. For example, k = 1601 is message 65 at frame 1.
        const int frame = k / perFrame, i = frame + (int) frames * (k % perFrame);
        const auto& m = received[(size_t) k];

        if (m.samplePosition != frame || m.block != 0 ||
            m.bytes != std::vector<juce::uint8> { 0x90, (juce::uint8) (i / 128 % 128), (juce::uint8) (i % 128) })
            ++misplaced;
    }

    EXPECT_EQ (misplaced, 0);
}

TEST (JuceAURender, MidiFromAnotherThreadIsDeliveredOnceInOrderWhileRenderingNeitherAllocatesNorWaits)
{
    constexpr int numMessages = 20000, messagesPerBurst = 40;

    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    // Each message carries its sequence number in its two data bytes.
    std::vector<int> delivered;
    // The callback never pushes beyond this capacity, so recording never reallocates on the render
    // thread.
    delivered.reserve (numMessages);
    std::atomic<int> deliveredCount { 0 };
    host.plugin->onBlock = [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int block)
    {
        writeChannelSignatures (buffer, midi, block);

        // Decodes the sequence number as data1 × 128 + data2, so bytes 2 and 44 give 300.
        for (const auto metadata : midi)
            if (metadata.numBytes == 3 && delivered.size() < delivered.capacity())
                delivered.push_back (metadata.data[1] * 128 + metadata.data[2]);

        deliveredCount = (int) delivered.size();
    };

    // Sixteen channel vectors that persist across cycles; bus b renders into channels 2b and 2b +
    // 1.
    std::vector<std::vector<float>> channels (16, std::vector<float> (frames));
    std::vector<AudioBufferList> busBuffers (HostedProbe::numBusses);

    for (std::uint32_t bus = 0; bus < HostedProbe::numBusses; ++bus)
    {
        busBuffers[bus].numberBuffers = 2;

        // Each bus has two buffers of one channel each, each frames × 4 bytes long and pointing
        // into the shared vectors.
        for (std::uint32_t c = 0; c < 2; ++c)
            busBuffers[bus].buffers[c] = { 1, frames * (std::uint32_t) sizeof (float), channels[bus * 2 + c].data() };
    }

    RealtimeTrap renderTrap, intakeTrap;
    std::atomic<bool> sent { false };
    std::atomic<int> wrongSamples { 0 };

    std::thread midiThread (
        [&]
        {
            for (int i = 0; i < numMessages; ++i)
            {
                {
                    const RealtimeTrap::ScopedMark intake (intakeTrap);
                    // The intake trap marks only the send, so only the MIDI intake is watched for
                    // waits.
                    host.unit.sendMidi (0xb0, (std::uint8_t) (i / 128), (std::uint8_t) (i % 128), 0);
                }

                // Yielding every 40 messages lets the sends interleave with render cycles.
                if (i % messagesPerBurst == 0)
                    std::this_thread::yield();
            }

            sent = true;
        });

    std::thread renderThread (
        [&]
        {
            AudioTimeStamp timeStamp;

            // Runs until every message is sent and delivered. The cycle cap ends the loop if
            // delivery stalls.
            for (int cycle = 0; ! sent.load() || deliveredCount.load() < numMessages; ++cycle)
            {
                {
                    const RealtimeTrap::ScopedMark render (renderTrap);

                    for (std::uint32_t bus = 0; bus < HostedProbe::numBusses; ++bus)
                        host.unit.render (timeStamp, bus, frames, busBuffers[bus]);
                }

                // Every channel of the cycle came from the one block just rendered.
                const int block = host.plugin->blocks.load() - 1;

                // The last sample of each channel must carry the signature of the block just run.
                // A mismatch means a bus got an older block.
                for (int c = 0; c < 16; ++c)
                    if (channels[(size_t) c][frames - 1] != signature (c, block))
                        ++wrongSamples;

                // Advancing the sample time makes each cycle new, so the plug-in runs once per
                // cycle.
                timeStamp.sampleTime += frames;

                if (cycle > 10000000)
                    break;
            }
        });

    midiThread.join();
    renderThread.join();

    EXPECT_TRUE (renderTrap.isClean()) << renderTrap.describe();
    // The intake is checked only for blocking waits, while the render thread must be entirely
    // clean.
    EXPECT_EQ (intakeTrap.getBlockingWaits(), 0) << intakeTrap.describe();
    EXPECT_EQ (wrongSamples.load(), 0);
    ASSERT_EQ (delivered.size(), (size_t) numMessages);

    // Every message arrives exactly once and in the order it was sent.
    for (int i = 0; i < numMessages; ++i)
        ASSERT_EQ (delivered[(size_t) i], i) << "message " << i;
}

TEST (JuceAURender, AMessageThatCannotBeQueuedIsRefusedToTheHost)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    std::vector<ReceivedMessage> received;
    recordMidi (*host.plugin, received);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    // Longer than an event can be.
    std::vector<juce::uint8> tooLong (65536, 0x11);
    tooLong.front() = 0xf0;
    tooLong.back() = 0xf7;
    // A 65536-byte system exclusive message is refused outright rather than truncated.
    EXPECT_EQ (host.unit.sendSysEx (tooLong.data(), (std::uint32_t) tooLong.size()), JuceAU::midiNotQueued);

    // Every cell taken: the next note and a short system exclusive message find no room.
    int queued = 0;

    // Stopping at hostCells + 1 ends the loop even if the intake never filled.
    while (queued < MidiIntake::hostCells + 1 && host.unit.sendMidi (0x90, 36, 100, 0) == AudioUnitStatus::noErr)
        ++queued;

    // Exactly hostCells notes fit in the intake.
    EXPECT_EQ (queued, MidiIntake::hostCells);
    EXPECT_EQ (host.unit.sendMidi (0x80, 36, 0, 0), JuceAU::midiNotQueued);
    const juce::uint8 sysEx[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    // With every cell taken, even a six-byte system exclusive message finds no room.
    EXPECT_EQ (host.unit.sendSysEx (sysEx, sizeof (sysEx)), JuceAU::midiNotQueued);
    EXPECT_NE (JuceAU::midiNotQueued, AudioUnitStatus::noErr);

    // A cycle takes them and makes room again.
    host.render (0, 0.0, frames);
    // One cycle delivers every queued note and frees the cells, so the next note fits.
    EXPECT_EQ (received.size(), (size_t) MidiIntake::hostCells);
    EXPECT_EQ (host.unit.sendMidi (0x80, 36, 0, 3), AudioUnitStatus::noErr);
}
