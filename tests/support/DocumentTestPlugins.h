#pragma once

#include "TestPlugin.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

/**
    Plug-ins for the document tests, started up against a resources folder and a support folder of the
    test's choosing, so that no settings file of the machine running the tests is read.
*/
class NamedTestPlugin : public TestPlugin
{
public:
    NamedTestPlugin (int numPresetable, int numNotPresetable, juce::String name, juce::String shortName)
        : TestPlugin (numPresetable, numNotPresetable), pluginName (std::move (name)), shortName (std::move (shortName))
    {
    }

    juce::String getPluginName() const override { return pluginName; }

    juce::String getPluginShortName() const override { return shortName; }

private:
    const juce::String pluginName, shortName;
};

/** Builds and starts a plug-in with resources from resourcesFolder and settings in supportFolder. */
inline std::unique_ptr<NamedTestPlugin> startPlugin (int numPresetable, int numNotPresetable, const juce::String& name,
                                                     const juce::String& shortName, const juce::File& resourcesFolder,
                                                     const juce::File& supportFolder)
{
    const PluginBundle::ScopedResourcesFolder resources (resourcesFolder);
    auto plugin = std::make_unique<NamedTestPlugin> (numPresetable, numNotPresetable, name, shortName);
    plugin->preinitialize();
    plugin->supportFolder = supportFolder;
    plugin->initialize();
    return plugin;
}

/** The product's counts and names with the shipped definitions, factory preset and factory bank. */
inline std::unique_ptr<NamedTestPlugin> startShippedPlugin (const juce::File& supportFolder)
{
    return startPlugin (24, 23, "Karvelon", "KV", juce::File (KARVELON_SHIPPED_RESOURCES), supportFolder);
}

/** The small fixture plug-in (a = 2, b = 1, "TestPlugin", "XX"), whose fixture folder has no factory files. */
inline std::unique_ptr<NamedTestPlugin> startFixturePlugin (const juce::File& supportFolder, int a = 2, int b = 1)
{
    return startPlugin (a, b, "TestPlugin", "XX", juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"),
                        supportFolder);
}

/** What must hold after any document, however broken, has been read: a whole bank, finite values in
    range for the host, a current preset that exists and a controller map of known parameters. */
inline void expectConsistent (BasePlugin& plugin, const std::string& context)
{
    SCOPED_TRACE (context);
    int presetsInGroups = 0;

    for (int g = 0; g < plugin.getNumOfGroups(); ++g)
    {
        ASSERT_GE (plugin.getGroupCapacity (g), 0);
        presetsInGroups += plugin.getGroupCapacity (g);
    }

    EXPECT_EQ (presetsInGroups, plugin.getNumOfPresets());
    EXPECT_TRUE (juce::isPositiveAndBelow (plugin.getCurrentPreset(), plugin.getNumOfPresets()));

    for (int p = 0; p < plugin.getNumOfPresets(); ++p)
    {
        auto* preset = plugin.getPreset (p);
        ASSERT_NE (preset, nullptr);

        for (int i = 0; i < preset->getNumValues(); ++i)
            ASSERT_TRUE (std::isfinite (preset->getParam (i))) << "preset " << p << " value " << i;
    }

    const int numHostParameters = plugin.getNumParameters();

    for (int i = 0; i < numHostParameters; ++i)
    {
        const float value = plugin.getParameter (i);
        ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << "parameter " << i << " = " << value;
    }

    for (int cc = 0; cc < BasePlugin::numMidiControllers; ++cc)
    {
        const int entry = plugin.getMidiCCMapEntry (cc);
        ASSERT_TRUE (entry == -1 || juce::isPositiveAndBelow (entry, numHostParameters)) << "controller " << cc;
    }
}
