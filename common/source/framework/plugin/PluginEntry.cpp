#include "plugin/PluginEntry.h"

// Kept apart from BasePlugin so that programs which link the framework without a product (the tests)
// need no createBasePlugin.
juce::AudioProcessor* createPluginFilter()
{
    return BasePlugin::startUp (createBasePlugin());
}
