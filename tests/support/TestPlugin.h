#pragma once

#include "bundle/PluginBundle.h"
#include "plugin/BasePlugin.h"

#include <memory>

/**
    The smallest concrete plug-in: the framework with no product on top, short name "XX", reading its
    parameters and events from a fixture folder (tests/data/plugin unless told otherwise).
    Fixture parameters 0..29 are floats in 0..1; parameter 0 starts at 0.5 and parameter 1 at 0.25.
*/
class TestPlugin : public BasePlugin
{
public:
    TestPlugin (int numPresetable, int numNotPresetable) : BasePlugin (numPresetable, numNotPresetable) {}

    /** A plug-in built with the given fixture folder as its bundle's resources. */
    static std::unique_ptr<TestPlugin> create (int numPresetable = 2, int numNotPresetable = 1,
                                               const char* fixture = "plugin")
    {
        const PluginBundle::ScopedResourcesFolder resources (juce::File (KARVELON_TEST_DATA).getChildFile (fixture));
        return std::make_unique<TestPlugin> (numPresetable, numNotPresetable);
    }

    juce::String getPluginName() const override { return "TestPlugin"; }

    void prepareToPlay (double, int) override {}

    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    bool acceptsMidi() const override { return true; }

    bool producesMidi() const override { return false; }

    juce::String getSoftwareDesigner() override { return {}; }

    juce::String getSoftwareVersion() override { return {}; }

    juce::String getSoftwareUrl() override { return {}; }

    juce::String getSoftwareYear() override { return {}; }
};
