#pragma once

#include "DrumMachine.h"
#include "KarvelonCore.h"
#include "KarvelonSeq.h"
#include "bundle/PluginBundle.h"

#include <memory>

/**
    A drum machine with the product's names, outputs, velocities and voice core, built headless: no
    window, no host. The later drum-machine tests build on it.

    start() reads the bundle's resources from a folder of the test's choosing (the shipped resources
    unless told otherwise) and keeps its settings file in supportFolder, so that no settings of the
    machine running the tests are read.
*/
class TestDrumMachine : public DrumMachine
{
public:
    static constexpr int numPresetable = 24;
    static constexpr int numNotPresetable = 23;

    TestDrumMachine() : DrumMachine (numPresetable, numNotPresetable) {}

    /** A fully initialised drum machine. */
    static std::unique_ptr<TestDrumMachine>
    start (const juce::File& supportFolder, const juce::File& resources = juce::File (KARVELON_SHIPPED_RESOURCES))
    {
        const PluginBundle::ScopedResourcesFolder scoped (resources);
        auto machine = std::make_unique<TestDrumMachine>();
        machine->preinitialize();
        machine->supportFolder = supportFolder;
        machine->initialize();
        return machine;
    }

    juce::String getPluginName() const override { return "Karvelon"; }

    juce::String getPluginShortName() const override { return "KV"; }

    int getNumOfAudioOutputs() const override { return 8; }

    std::unique_ptr<DrumMachineCore> createCore() override { return std::make_unique<KarvelonCore> (this); }

    std::unique_ptr<DrumMachineSeq> createSeq() override
    {
        return std::make_unique<KarvelonSeq> (*this, getNumOfInstruments());
    }

    double getBaseTriggerVelocity() const override { return 48.0 / 127.0; }

    double getAccentedStepVelocityAdd() const override { return 0.377; }

    double getAccentTrackVelocityFactor() const override { return 0.623; }

    juce::String getSoftwareDesigner() override { return {}; }

    juce::String getSoftwareVersion() override { return {}; }

    juce::String getSoftwareUrl() override { return {}; }

    juce::String getSoftwareYear() override { return {}; }
};
