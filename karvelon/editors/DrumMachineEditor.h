#pragma once

#include "InstrumentEditor.h"

class DrumMachine;

/**
    The editor of a drum machine: its own options menu (sequencer modes, trigger output, MIDI items,
    drum map, default settings and resources) and the pattern load and save menus that the "Load
    Patterns" and "Save Patterns" events open while the internal sequencer is on.

    Options answers it does not handle go on to the sequencer's default-patterns handler, which acts on
    its own ids and ignores the rest. Message thread only; the modes, trigger output, drum map and
    patterns it changes reach the render thread through the drum machine's own hand-overs.
*/
class DrumMachineEditor : public InstrumentEditor
{
public:
    /** The drum machine's options ids. */
    enum OptionsIds
    {
        defaultInternalSequencerId = 16386,
        defaultInternalSyncId = 16387,
        defaultHostModeId = 16388,
        defaultNoteOffId = 16389,
        setOutputsAsDefaultId = 17152,
        resetDefaultOutputsId = 17153,
        internalSequencerId = 17664,
        internalSyncId = 17665,
        hostModeId = 17666,
        noteOffId = 17667,
        byTransportChangeId = 17920,
        byLowestCNoteOnId = 17921,
        loadDrumMapId = 17936,
        saveDrumMapId = 17937,
        factoryDrumMapId = 17952,
        chooseDefaultDrumMapId = 17953,
        triggerOutputOffId = 18000,
        firstTriggerOutputInstrumentId = 18016
    };

    /** The pattern menus' ids. */
    enum PatternMenuIds
    {
        loadPatternId = 18176,
        loadPatternBankId = 18177,
        savePatternId = 18432,
        savePatternBankId = 18433
    };

    /** The events that open the pattern menus. */
    static constexpr int loadPatternsEvent = 3028;
    static constexpr int savePatternsEvent = 3029;

    /** Where the pattern menus open. */
    static constexpr const char* patternPrevButtonName = "PattPrevButton";
    static constexpr const char* patternNextButtonName = "PattNextButton";

    /** The voices each information line of the output assignment shows. */
    static constexpr int voicesPerAssignmentLine = 4;

    explicit DrumMachineEditor (DrumMachine* drumMachine);

    /** 3028 and 3029 open the pattern menus while the internal sequencer is on and do nothing while it is
        off; every other event goes to the framework's editor. */
    void eventOccured (int uid) override;

    void expandOptionsMenu (juce::PopupMenu& menu) override;
    void processExpandedOptionsMenuResults (int result) override;

    /** Builds, shows (at "PattPrevButton", or the mouse) and handles the pattern load menu. */
    void showLoadPatternsMenu();

    /** Builds, shows (at "PattNextButton", or the mouse) and handles the pattern save menu. */
    void showSavePatternsMenu();

    /** The two halves of the pattern menus, for checking them as tables. */
    juce::PopupMenu buildLoadPatternsMenu();
    juce::PopupMenu buildSavePatternsMenu();
    void processLoadPatternsMenuResult (int result);
    void processSavePatternsMenuResult (int result);

    /** The sub-menus of the options menu. */
    juce::PopupMenu getTriggerOutputSubMenu();
    juce::PopupMenu getDefaultSettingsSubMenu();
    juce::PopupMenu getDefaultResourcesSubMenu();
    juce::PopupMenu getOutputAssignsSubMenu();
    juce::PopupMenu getDefaultDrumMapSubMenu();

private:
    /** Refilled each time the pattern menus open. */
    juce::PopupMenu loadMenu, saveMenu;
    DrumMachine* const drumMachine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumMachineEditor)
};
