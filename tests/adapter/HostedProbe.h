#pragma once

#include "../support/TestPlugin.h"
#include "../support/TestPluginEntry.h"
#include "audiounit/HostedUnit.h"
#include "host/KarvelonAUEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The fixture plug-in with a processBlock the test decides, and a record of how it was prepared. */
class ProbePlugin final : public TestPlugin
{
public:
    using TestPlugin::TestPlugin;

    void prepareToPlay (double sampleRate, int maxBlock) override
    {
        preparedSampleRate = sampleRate;
        preparedBlockSize = maxBlock;
        preparedInputs = getTotalNumInputChannels();
        preparedOutputs = getTotalNumOutputChannels();
        ++prepareCalls;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (onBlock)
            onBlock (buffer, midi, blocks.load());

        ++blocks;
    }

    /** Called by processBlock with the number of blocks before this one. */
    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&, int)> onBlock;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0, preparedInputs = -1, preparedOutputs = -1, prepareCalls = 0;
    std::atomic<int> blocks { 0 };
};

/** Writes 100 x (channel + 1) + block number into every sample of a block, so each channel says where it came from. */
inline void writeChannelSignatures (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int block)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 100.0f * (float) (c + 1) + (float) block,
                                           buffer.getNumSamples());
}

/** A host's view of one unit opened through the component entry, running a ProbePlugin (or another plug-in). */
class HostedProbe
{
public:
    static constexpr std::uint32_t numBusses = 8;

    explicit HostedProbe (int numPresetable = 2, int numNotPresetable = 1)
        : HostedProbe (
              [=]
              {
                  const PluginBundle::ScopedResourcesFolder resources (
                      juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
                  return new ProbePlugin (numPresetable, numNotPresetable);
              })
    {
    }

    explicit HostedProbe (std::function<juce::AudioProcessor*()> makePlugin)
    {
        const ScopedPluginFactory factory (
            [&]
            {
                auto* made = makePlugin();
                plugin = dynamic_cast<ProbePlugin*> (made);
                return made;
            });
        openStatus = unit.open();
    }

    /** The unit object the entry stored. */
    JuceAU& adapter() const { return *static_cast<JuceAU*> (unit.getStorage()); }

    /** Sets every bus to stereo floats at the rate, and the maximum frames per slice. */
    OSStatus configure (double sampleRate, std::uint32_t maxFrames, std::uint32_t channels = 2)
    {
        for (std::uint32_t bus = 0; bus < numBusses; ++bus)
            if (const auto status = setBusChannels (bus, sampleRate, channels); status != AudioUnitStatus::noErr)
                return status;

        return unit.setProperty (AudioUnitProperties::maximumFramesPerSlice, AudioUnitScopes::global, 0, maxFrames);
    }

    OSStatus setBusChannels (std::uint32_t bus, double sampleRate, std::uint32_t channels)
    {
        return unit.setProperty (AudioUnitProperties::streamFormat, AudioUnitScopes::output, bus,
                                 AudioStreamBasicDescription::floats (sampleRate, channels));
    }

    struct BusOutput
    {
        OSStatus status = AudioUnitStatus::unspecified;
        std::vector<float> left, right;
    };

    /** Renders one stereo bus into buffers that start out holding garbage. */
    BusOutput render (std::uint32_t bus, double sampleTime, std::uint32_t frames, std::uint32_t smpteType = 0)
    {
        BusOutput out;
        out.left.assign (frames, garbage);
        out.right.assign (frames, garbage);
        AudioBufferList list;
        list.numberBuffers = 2;
        list.buffers[0] = { 1, frames * (std::uint32_t) sizeof (float), out.left.data() };
        list.buffers[1] = { 1, frames * (std::uint32_t) sizeof (float), out.right.data() };
        AudioTimeStamp timeStamp;
        timeStamp.sampleTime = sampleTime;
        timeStamp.smpteTime.type = smpteType;
        out.status = unit.render (timeStamp, bus, frames, list);
        return out;
    }

    static constexpr float garbage = -99.0f;

    ProbePlugin* plugin = nullptr; // owned by the unit; nullptr when the unit runs another kind
    HostedUnit unit { KarvelonAUEntry };
    OSStatus openStatus = AudioUnitStatus::unspecified;
};
