#pragma once

#include "plugin/BasePlugin.h"

/** The product's factory: a new plug-in object of the product's class, owned by the caller. Each
    product defines it once. */
BasePlugin* createBasePlugin();

/** What the host adapter calls once per instance: the product's plug-in, preinitialized and
    initialized, or nullptr when the product made none. */
juce::AudioProcessor* createPluginFilter();
