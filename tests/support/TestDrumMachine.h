#pragma once

#include "Karvelon.h"
#include "KarvelonCore.h"
#include "KarvelonSeq.h"
#include "bundle/PluginBundle.h"

#include <memory>

/**
    The product built headless: no window, no host. The drum-machine tests build on it.

    start() reads the bundle's resources from a folder of the test's choosing (the shipped resources
    unless told otherwise) and keeps its settings file in supportFolder, so that no settings of the
    machine running the tests are read or written.
*/
class TestDrumMachine : public Karvelon
{
public:
    using DrumMachine::processRandomizerEvent;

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
};
