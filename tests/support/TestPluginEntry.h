#pragma once

#include "plugin/PluginEntry.h"

#include <functional>

/**
    The test binary's link point: createPluginFilter makes what the factory in place makes, nothing when
    none is (the host adapter then refuses to open). The product links its own createPluginFilter; tests
    open the adapter on a plug-in of their choosing.
*/
class ScopedPluginFactory final
{
public:
    using Factory = std::function<juce::AudioProcessor*()>;

    /** Puts factory in place while this lives; nests. */
    explicit ScopedPluginFactory (Factory factory);
    ~ScopedPluginFactory();

    ScopedPluginFactory (const ScopedPluginFactory&) = delete;
    ScopedPluginFactory& operator= (const ScopedPluginFactory&) = delete;

private:
    Factory previous;
};
