/*
 * Builds the default-patterns part of a popup menu: one submenu titled "Patterns" when host and
 * native patterns are shared, otherwise one for host and one for native. Each submenu's item ids
 * are its bank's first id plus a fixed offset, so one id names both the bank and the action.
 */
#include "DrumMachineSeq.h"

#include <juce_gui_basics/juce_gui_basics.h>

void DrumMachineSeq::addDefaultPatternsMenu (juce::PopupMenu& menu)
{
    struct Bank
    {
        const char* title;
        PatternType type;
        int firstId;
    };

    const Bank separate[] = { { "Host Patterns", host, firstHostDefaultPatternsMenuId },
                              { "Native Patterns", native, firstNativeDefaultPatternsMenuId } };

    const auto addBank = [this, &menu] (const Bank& bank)
    {
        const auto mode = getDefaultPatterns (bank.type);
        juce::PopupMenu sub;
        // The tick marks the mode now in force. With user-defined patterns neither of these two
        // items is ticked, and the file name is listed instead.
        sub.addItem (bank.firstId + useFactoryPatternsMenuOffset, "Use Factory Patterns", true,
                     mode == factoryPatterns);
        sub.addItem (bank.firstId + useClearPatternsMenuOffset, "Use Clear Patterns", true, mode == clearPatterns);
        sub.addSeparator();

        if (mode == userDefinedPatterns)
        {
            // Information only: an id that no handler knows, never chosen.
            constexpr int informationId = -1;
            sub.addItem (informationId, "User Defined", true, true);
            sub.addItem (informationId, getUserDefinedPatternsFile (bank.type).getFileName(), false, false);
        }

        sub.addItem (bank.firstId + chooseFileMenuOffset, "Choose File");
        menu.addSubMenu (bank.title, sub);
    };

    if (! areHostAndNativePatternsSeparate())
    {
        addBank ({ "Patterns", common, firstCommonDefaultPatternsMenuId });
        return;
    }

    for (const auto& bank : separate)
        addBank (bank);
}
