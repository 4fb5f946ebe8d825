#pragma once

#include "PresetBank.h"

#include <vector>

/**
    What the preset manager's tree shows of a bank: its name, each group's name and size, and the name
    of every preset the groups cover. Two equal layouts mean that every index the tree holds names the
    same group or preset in both, so a tree built from one may act on a bank that has the other.
*/
struct PresetBankLayout
{
    struct Group
    {
        juce::String name;
        int numPresets = 0;

        bool operator== (const Group& other) const { return name == other.name && numPresets == other.numPresets; }
    };

    /** The layout that bank has now. */
    static PresetBankLayout of (const PresetBank& bank);

    bool operator== (const PresetBankLayout& other) const;

    bool operator!= (const PresetBankLayout& other) const { return ! (*this == other); }

    juce::String bankName;
    std::vector<Group> groups;
    juce::StringArray presetNames;
};
