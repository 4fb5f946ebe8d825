/*
 * Holds one process-wide plug-in factory; each ScopedPluginFactory swaps its own in and puts the
 * earlier one back when destroyed, and createPluginFilter builds with whichever is in place.
 */
#include "TestPluginEntry.h"

namespace
{
ScopedPluginFactory::Factory& currentFactory()
{
    static ScopedPluginFactory::Factory factory;
    return factory;
}
} // namespace

// The current factory moves into previous before the new one goes in, so scopes must end in
// reverse order of creation.
ScopedPluginFactory::ScopedPluginFactory (Factory factory) : previous (std::move (currentFactory()))
{
    currentFactory() = std::move (factory);
}

ScopedPluginFactory::~ScopedPluginFactory()
{
    currentFactory() = std::move (previous);
}

juce::AudioProcessor* createPluginFilter()
{
    const auto& factory = currentFactory();
    // An empty factory gives nullptr instead of throwing std::bad_function_call.
    return factory ? factory() : nullptr;
}
