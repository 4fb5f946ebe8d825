#pragma once

#include "plugin/BasePlugin.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

/** Helpers for tests that arrange a plug-in's bank of presets in groups. */
namespace PresetBankTestKit
{
/** A "PresetBank" of the plug-in with groups "G0", "G1", ... of those sizes, holding presets named
    "Loaded 0", "Loaded 1", ... in bank order. */
inline std::unique_ptr<juce::XmlElement> bankDocument (BasePlugin& plugin, const std::vector<int>& sizes)
{
    auto bank = std::make_unique<juce::XmlElement> ("PresetBank");
    bank->setAttribute ("name", "Test Bank");
    int next = 0;

    for (size_t g = 0; g < sizes.size(); ++g)
    {
        auto* group = bank->createNewChildElement ("PresetGroup");
        group->setAttribute ("name", "G" + juce::String ((int) g));

        for (int i = 0; i < sizes[g]; ++i)
        {
            auto preset = plugin.dumpPresetToXml (0);
            preset->setAttribute ("name", "Loaded " + juce::String (next++));
            group->addChildElement (preset.release());
        }
    }

    return bank;
}

/** The sizes of the plug-in's groups, then "whole" when they cover the bank and it holds each of its
    preset records exactly once, else "broken". */
inline std::string layout (const BasePlugin& plugin)
{
    std::string text;
    int total = 0;

    for (int g = 0; g < plugin.getNumOfGroups(); ++g)
    {
        text += std::to_string (plugin.getGroupCapacity (g)) + " ";
        total += plugin.getGroupCapacity (g);
    }

    std::set<GenericPreset*> records;

    for (int p = 0; p < plugin.getNumOfPresets(); ++p)
        records.insert (plugin.getPreset (p));

    const auto whole = total == plugin.getNumOfPresets() && (int) records.size() == plugin.getNumOfPresets() &&
                       records.count (nullptr) == 0;
    return text + (whole ? "whole" : "broken");
}
} // namespace PresetBankTestKit
