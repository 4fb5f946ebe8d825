#include "../support/TestPlugin.h"
#include "../support/TestPluginEntry.h"
#include "audiounit/AudioUnitEventNotify.h"
#include "audiounit/HostedUnit.h"
#include "host/JuceAU.h"
#include "host/KarvelonAUEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** Reads what a render loop reads: its MIDI, the play head and parameter values. */
class ReadingPlugin final : public TestPlugin
{
public:
    using TestPlugin::TestPlugin;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (const auto metadata : midi)
            messages += metadata.numBytes > 0 ? 1 : 0;

        const auto position = getPlayHead()->getPosition();
        const float level = getParameter (0) + (position.hasValue() ? (float) *position->getBpm() : 0.0f);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, buffer.getNumSamples());

        ++blocks;
    }

    std::atomic<int> blocks { 0 }, messages { 0 };
};

void countEvent (void* context, const AudioUnitEvent&)
{
    ++*static_cast<std::atomic<int>*> (context);
}

/** Makes the reading plug-in with the test definitions, and tells where through made. */
ScopedPluginFactory::Factory readingPluginFactory (ReadingPlugin*& made)
{
    return [&made]
    {
        const PluginBundle::ScopedResourcesFolder resources (juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
        made = new ReadingPlugin (8, 2);
        return made;
    };
}

/** Gives the unit's eight busses stereo floats at 44.1 kHz and blocks of up to frames. */
void configureBusses (HostedUnit& unit, std::uint32_t frames)
{
    for (std::uint32_t bus = 0; bus < 8; ++bus)
        ASSERT_EQ (unit.setProperty (AudioUnitProperties::streamFormat, AudioUnitScopes::output, bus,
                                     AudioStreamBasicDescription::floats (44100.0, 2)),
                   AudioUnitStatus::noErr);

    ASSERT_EQ (unit.setProperty (AudioUnitProperties::maximumFramesPerSlice, AudioUnitScopes::global, 0, frames),
               AudioUnitStatus::noErr);
}
} // namespace

TEST (HostAdapterConcurrency, RenderingMidiParametersAndGesturesOnTheirOwnThreads)
{
    // A host's threads at once on one unit: the render thread pulls all eight busses each cycle, one thread
    // sends MIDI, one sets and reads parameters, two send gestures, and the message thread delivers what
    // the plug-in hands it. The sanitizer watches them all.
    constexpr int runMs = 1500, minBlocks = 100, giveUpMs = 120000;
    constexpr std::uint32_t frames = 128;

    ReadingPlugin* plugin = nullptr;
    const ScopedPluginFactory factory (readingPluginFactory (plugin));

    HostedUnit unit (KarvelonAUEntry);
    ASSERT_EQ (unit.open(), AudioUnitStatus::noErr);

    configureBusses (unit, frames);
    ASSERT_EQ (unit.initialize(), AudioUnitStatus::noErr);

    std::atomic<int> events { 0 }, sentMessages { 0 };
    AudioUnitEventListeners::add (countEvent, &events);

    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    threads.emplace_back (
        [&]
        {
            std::vector<float> samples (16 * frames);
            AudioTimeStamp timeStamp;

            while (! stop.load())
            {
                for (std::uint32_t bus = 0; bus < 8; ++bus)
                {
                    AudioBufferList list;
                    list.numberBuffers = 2;

                    for (std::uint32_t c = 0; c < 2; ++c)
                        list.buffers[c] = { 1, frames * (std::uint32_t) sizeof (float),
                                            samples.data() + (bus * 2 + c) * frames };

                    unit.render (timeStamp, bus, frames, list);
                }

                timeStamp.sampleTime += frames;
            }
        });

    threads.emplace_back (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                unit.sendMidi (0x90, (std::uint8_t) (36 + i % 12), 100, (std::uint32_t) (i % frames));
                ++sentMessages;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    threads.emplace_back (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                unit.setParameter ((AudioUnitParameterID) (i % 10), AudioUnitScopes::global, 0,
                                   (float) (i % 100) / 99.0f);
                AudioUnitParameterValue value = 0.0f;
                unit.getParameter ((AudioUnitParameterID) (i % 10), AudioUnitScopes::global, 0, value);
            }
        });

    for (const bool begin : { true, false })
        threads.emplace_back (
            [&, begin]
            {
                for (int i = 0; ! stop.load(); ++i)
                {
                    if (begin)
                        plugin->beginParameterChangeGesture (i % 10);
                    else
                        plugin->endParameterChangeGesture (i % 10);

                    std::this_thread::sleep_for (std::chrono::microseconds (100));
                }
            });

    // At least so long, and until the plug-in has rendered so many blocks and the message thread has
    // delivered an event: a busy machine gives the threads less time.
    const auto startMs = juce::Time::getMillisecondCounter();
    const auto goOn = [&]
    {
        const auto elapsedMs = juce::Time::getMillisecondCounter() - startMs;
        return elapsedMs < (juce::uint32) runMs ||
               ((plugin->blocks.load() < minBlocks || events.load() == 0) && elapsedMs < (juce::uint32) giveUpMs);
    };

    while (goOn())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    stop = true;

    for (auto& t : threads)
        t.join();

    // The last messages reach the plug-in with the next cycle.
    AudioTimeStamp last;
    last.sampleTime = -2.0;
    std::vector<float> left (frames), right (frames);
    AudioBufferList list;
    list.numberBuffers = 2;
    list.buffers[0] = { 1, frames * (std::uint32_t) sizeof (float), left.data() };
    list.buffers[1] = { 1, frames * (std::uint32_t) sizeof (float), right.data() };
    EXPECT_EQ (unit.render (last, 0, frames, list), AudioUnitStatus::noErr);

    AudioUnitEventListeners::remove (countEvent, &events);

    EXPECT_GE (plugin->blocks.load(), minBlocks);
    EXPECT_EQ (plugin->messages.load(), sentMessages.load());
    EXPECT_GT (events.load(), 0);
    EXPECT_EQ (unit.close(), AudioUnitStatus::noErr);
}

TEST (HostAdapterConcurrency, MidiKeepsArrivingWhileTheUnitIsMadeReadyAndPutAwayAgainAndAgain)
{
    // A host may send MIDI from its own threads at any time, also while another thread initialises the
    // unit or cleans it up: each message is queued or refused, nothing touches memory that went away, and
    // what came before the unit was made ready is not played.
    constexpr std::uint32_t frames = 128;
    ReadingPlugin* plugin = nullptr;
    const ScopedPluginFactory factory (readingPluginFactory (plugin));

    HostedUnit unit (KarvelonAUEntry);
    ASSERT_EQ (unit.open(), AudioUnitStatus::noErr);

    configureBusses (unit, frames);

    std::atomic<bool> stop { false };
    std::atomic<int> otherStatuses { 0 }, cycles { 0 };
    std::vector<std::thread> threads;

    for (int s = 0; s < 2; ++s)
        threads.emplace_back (
            [&, s]
            {
                const juce::uint8 sysEx[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };

                for (int i = 0; ! stop.load(); ++i)
                {
                    const auto status = i % 8 == 0 ? unit.sendSysEx (sysEx, sizeof (sysEx))
                                                   : unit.sendMidi ((std::uint8_t) (0x90 | s), 36, 100, 0);
                    otherStatuses += status == AudioUnitStatus::noErr || status == JuceAU::midiNotQueued ? 0 : 1;
                }
            });

    threads.emplace_back (
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                EXPECT_EQ (unit.initialize(), AudioUnitStatus::noErr);
                EXPECT_EQ (unit.uninitialize(), AudioUnitStatus::noErr);
                ++cycles;
            }

            stop = true;
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (cycles.load(), 200);
    EXPECT_EQ (otherStatuses.load(), 0);

    // Made ready once more, the unit plays only what is sent after.
    ASSERT_EQ (unit.initialize(), AudioUnitStatus::noErr);

    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (unit.sendMidi (0x90, (std::uint8_t) (40 + i), 100, 0), AudioUnitStatus::noErr);

    AudioTimeStamp timeStamp;
    std::vector<float> left (frames), right (frames);
    AudioBufferList list;
    list.numberBuffers = 2;
    list.buffers[0] = { 1, frames * (std::uint32_t) sizeof (float), left.data() };
    list.buffers[1] = { 1, frames * (std::uint32_t) sizeof (float), right.data() };
    EXPECT_EQ (unit.render (timeStamp, 0, frames, list), AudioUnitStatus::noErr);
    EXPECT_EQ (plugin->messages.load(), 5);
    EXPECT_EQ (unit.close(), AudioUnitStatus::noErr);
}
