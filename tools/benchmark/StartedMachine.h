#pragma once

// A drum machine started from the shipped resources and made ready to play, as a host starts one.

#include "bundle/PluginBundle.h"

#include <memory>

template <typename Machine>
std::unique_ptr<Machine> startMachine (const juce::File& support, double sampleRate, int blockSize)
{
    const PluginBundle::ScopedResourcesFolder scoped (juce::File (KARVELON_SHIPPED_RESOURCES));
    auto machine = std::make_unique<Machine>();
    machine->preinitialize();
    machine->supportFolder = support;
    machine->initialize();
    machine->prepareToPlay (sampleRate, blockSize);
    return machine;
}
