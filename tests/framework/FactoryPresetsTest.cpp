// Checks the factory preset and bank that the bundle ships, read straight from the files and through
// a started plug-in with the product's names.

#include "../support/DocumentTestPlugins.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// The folder named by KARVELON_SHIPPED_RESOURCES at compile time, holding the files the bundle
// ships.
const juce::File shippedResources (KARVELON_SHIPPED_RESOURCES);
// Only parameters with index 0..23 are presetable; presetableIndices drops the rest.
constexpr int numPresetable = 24;

std::unique_ptr<juce::XmlElement> parseShipped (const char* name)
{
    // JUCE answers null for a missing file or bad XML, and the tests assert on that null.
    return juce::XmlDocument::parse (shippedResources.getChildFile (name));
}

/** Name to index of the presetable parameters, from the shipped definitions. */
std::map<juce::String, int> presetableIndices()
{
    std::map<juce::String, int> indices;
    const auto definitions = parseShipped ("parameters.xml");

    // An absent index reads as -1, so that entry is skipped. A name listed twice keeps its last
    // index.
    for (auto* param : definitions->getChildWithTagNameIterator ("param"))
        if (const int index = param->getIntAttribute ("index", -1); juce::isPositiveAndBelow (index, numPresetable))
            indices[param->getStringAttribute ("name")] = index;

    return indices;
}

/** The values of a shipped preset by parameter index; checks that it names every presetable parameter once. */
std::vector<float> valuesOf (const juce::XmlElement& preset, const std::map<juce::String, int>& indices)
{
    // -1 marks an index not yet set, which catches a name given twice. An index left at -1 then
    // fails the caller's 0..1 range check.
    std::vector<float> values ((size_t) numPresetable, -1.0f);

    for (auto* param : preset.getChildWithTagNameIterator ("param"))
    {
        const auto found = indices.find (param->getStringAttribute ("name"));
        EXPECT_NE (found, indices.end()) << param->getStringAttribute ("name");

        if (found != indices.end())
        {
            EXPECT_EQ (values[(size_t) found->second], -1.0f) << "named twice: " << found->first;
            values[(size_t) found->second] = (float) param->getDoubleAttribute ("value");
        }
    }

    return values;
}
} // namespace

TEST (FactoryPresets, EveryShippedPresetIsOursAndSetsEveryPresetableParameterWithinItsRange)
{
    const auto indices = presetableIndices();
    // Each of the 24 presetable parameters must have its own name.
    ASSERT_EQ ((int) indices.size(), numPresetable);

    auto single = parseShipped ("default.kvprs");
    auto bank = parseShipped ("default.kvprsb");
    ASSERT_NE (single, nullptr);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->getTagName(), "PresetBank");

    // The single preset is checked like the bank's but left out of the distinct-kit count below.
    std::vector<const juce::XmlElement*> presets { single.get() };

    for (auto* group : bank->getChildWithTagNameIterator ("PresetGroup"))
    {
        EXPECT_TRUE (group->getStringAttribute ("name").isNotEmpty());

        for (auto* preset : group->getChildWithTagNameIterator ("Preset"))
            presets.push_back (preset);
    }

    ASSERT_GT (presets.size(), 8u);
    // Between 9 and 129 presets in all, the single preset included.
    ASSERT_LE (presets.size(), 129u);
    std::set<std::vector<float>> distinctKits;

    for (const auto* preset : presets)
    {
        const auto name = preset->getStringAttribute ("name");
        SCOPED_TRACE (name);
        EXPECT_EQ (preset->getStringAttribute ("application"), "Karvelon");
        EXPECT_TRUE (name.isNotEmpty());

        const auto values = valuesOf (*preset, indices);

        for (int i = 0; i < numPresetable; ++i)
            EXPECT_TRUE (values[(size_t) i] >= 0.0f && values[(size_t) i] <= 1.0f) << i;

        // The linking switches are on or off, never in between.
        for (const char* link : { "Toms Linked", "Hi-Hats Linked" })
        {
            // at throws if a link name is not among the presetable parameters.
            const float v = values[(size_t) indices.at (link)];
            EXPECT_TRUE (v == 0.0f || v == 1.0f) << link;
        }

        // Every voice can be heard.
        for (int level = 0; level < 7; ++level)
            EXPECT_GT (values[(size_t) level], 0.2f) << level;

        if (preset != single.get())
            distinctKits.insert (values);
    }

    // Equal value vectors collapse in the set, so a set one smaller than the preset list means no
    // two bank kits match.
    EXPECT_EQ (distinctKits.size(), presets.size() - 1) << "two factory kits are the same";
}

TEST (FactoryPresets, StartUpLoadsTheFactoryBankAndAppliesItsFirstKit)
{
    const juce::TemporaryFile support ("support");
    auto plugin = startShippedPlugin (support.getFile());
    const auto indices = presetableIndices();
    const auto defaultValues = valuesOf (*parseShipped ("default.kvprs"), indices);
    auto bank = parseShipped ("default.kvprsb");

    EXPECT_EQ (plugin->getBankName(), bank->getStringAttribute ("name"));
    // g counts groups and p counts presets across the whole bank. p is the plug-in's flat preset
    // index, e.g. the first preset of the second group follows all presets of the first.
    int g = 0, p = 0;

    for (auto* group : bank->getChildWithTagNameIterator ("PresetGroup"))
    {
        EXPECT_EQ (plugin->getGroupName (g), group->getStringAttribute ("name"));
        // A group's capacity equals the number of presets the bank gives it.
        EXPECT_EQ (plugin->getGroupCapacity (g), group->getNumChildElements());
        ++g;

        for (auto* preset : group->getChildWithTagNameIterator ("Preset"))
        {
            EXPECT_EQ (plugin->getPresetName (p), preset->getStringAttribute ("name"));
            const auto values = valuesOf (*preset, indices);

            for (int i = 0; i < numPresetable; ++i)
                EXPECT_FLOAT_EQ (plugin->getPreset (p)->getParam (i), values[(size_t) i]) << p << " " << i;

            // Only the first kit is applied to the live parameters at start-up.
            if (p == 0)
            {
                for (int i = 0; i < numPresetable; ++i)
                    EXPECT_FLOAT_EQ (plugin->getParameterManager().getParameterAsFloat (i), values[(size_t) i]) << i;
            }

            ++p;
        }
    }

    // One group beyond the bank's is added for the slots the bank leaves empty.
    ASSERT_EQ (plugin->getNumOfGroups(), g + 1);
    EXPECT_EQ (plugin->getGroupName (g), "Not used");
    // Its capacity is the remaining slots, numPresets minus the bank's p presets.
    EXPECT_EQ (plugin->getGroupCapacity (g), BasePlugin::numPresets - p);

    // The rest of the bank holds the factory default kit.
    for (int i = 0; i < numPresetable; ++i)
    {
        EXPECT_FLOAT_EQ (plugin->getDefaultPreset().getParam (i), defaultValues[(size_t) i]);
        // The last slot stands for every unused slot and holds the default kit.
        EXPECT_FLOAT_EQ (plugin->getPreset (BasePlugin::numPresets - 1)->getParam (i), defaultValues[(size_t) i]);
    }

    EXPECT_EQ (plugin->getCurrentPreset(), 0);
}
