/*
 * Takes a snapshot of a bank's name, its groups and its preset names, so the tree can tell by
 * comparison whether the bank has changed since it last looked.
 */
#include "PresetBankLayout.h"

PresetBankLayout PresetBankLayout::of (const PresetBank& bank)
{
    PresetBankLayout layout;
    layout.bankName = bank.getBankName();
    // Sums the group sizes, for example groups of 3 and 2 give 5, so the names of presets 0 to 4
    // are read.
    int numPresets = 0;

    for (int g = 0; g < bank.getNumOfGroups(); ++g)
    {
        const auto size = bank.getGroupCapacity (g);
        layout.groups.push_back ({ bank.getGroupName (g), size });
        numPresets += size;
    }

    for (int p = 0; p < numPresets; ++p)
        layout.presetNames.add (bank.getPresetName (p));

    return layout;
}

bool PresetBankLayout::operator== (const PresetBankLayout& other) const
{
    return bankName == other.bankName && groups == other.groups && presetNames == other.presetNames;
}
