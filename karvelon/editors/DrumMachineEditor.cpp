/*
 * Builds the drum machine's options, default-settings and pattern menus from the drum machine's
 * current state each time they open, and turns the chosen ids back into calls on the drum machine,
 * its core or its sequencer. expandOptionsMenu assembles the options menu from the sub-menu
 * getters, and processExpandedOptionsMenuResults answers it: first the trigger-output instrument
 * range, then the fixed ids, with every other id going to the sequencer's default-patterns
 * handler. The load and save pattern menus are opened by events, rebuilt into member menus, shown
 * at a named button and answered by their own handlers through file choosers.
 */
#include "DrumMachineEditor.h"

#include "DrumMachine.h"
#include "InstrumentNames.h"

DrumMachineEditor::DrumMachineEditor (DrumMachine* drumMachineToEdit)
    : InstrumentEditor (drumMachineToEdit), drumMachine (drumMachineToEdit)
{
}

void DrumMachineEditor::eventOccured (int uid)
{
    switch (uid)
    {
        // Without the internal sequencer there is no edited pattern to load into or save from.
        case loadPatternsEvent:
            // While the sequencer is off the event is consumed here and never reaches the
            // framework's editor.
            if (drumMachine->isIntSeqActive())
                showLoadPatternsMenu();
            break;
        case savePatternsEvent:
            if (drumMachine->isIntSeqActive())
                showSavePatternsMenu();
            break;
        default:
            InstrumentEditor::eventOccured (uid);
            break;
    }
}

//==============================================================================
void DrumMachineEditor::expandOptionsMenu (juce::PopupMenu& menu)
{
    auto& dm = *drumMachine;

    // The three modes only mean something with the internal sequencer; off, they keep showing their state.
    menu.addItem (internalSequencerId, "Internal Sequencer", true, dm.getIntSeqState());
    menu.addItem (internalSyncId, "Internal Synchronization", dm.canChangeIntSyncState(), dm.getIntSyncState());
    menu.addItem (hostModeId, "Host Mode", dm.canChangeHostModeState(), dm.getHostModeState());
    menu.addItem (noteOffId, "Note Off", dm.canChangeNoteOffState(), dm.getNoteOffState());
    menu.addSeparator();
    // Rebuilt on every expansion, so its ticks follow the core's current state.
    menu.addSubMenu ("Trigger Output", getTriggerOutputSubMenu());
    menu.addSeparator();
    addMidiCCMenus (menu);
    menu.addSeparator();
    // Both drum map items are always enabled; their answers open file choosers in
    // processExpandedOptionsMenuResults.
    menu.addItem (loadDrumMapId, "Load Drum Map");
    menu.addItem (saveDrumMapId, "Save Drum Map");
    menu.addSeparator();
    menu.addSubMenu ("Default Settings", getDefaultSettingsSubMenu());
    menu.addSubMenu ("Default Resources", getDefaultResourcesSubMenu());
    menu.addSeparator();
}

juce::PopupMenu DrumMachineEditor::getTriggerOutputSubMenu()
{
    const auto& core = *drumMachine->getCore();
    // Read once, so the "off" tick and the instrument ticks agree with each other.
    const auto on = core.isTriggerOutputOn();
    juce::PopupMenu menu;
    menu.addItem (triggerOutputOffId, "off", true, ! on);
    menu.addSeparator();

    // Instrument i gets id firstTriggerOutputInstrumentId + i, so instrument 3 is 18019; the
    // result handler subtracts the same base to get the instrument back.
    for (int i = 0; i < drumMachine->getNumOfInstruments(); ++i)
        menu.addItem (firstTriggerOutputInstrumentId + i, InstrumentNames::getInstrumentNameAbbr (i), true,
                      on && core.getTriggerOutputInstrument() == i);

    return menu;
}

juce::PopupMenu DrumMachineEditor::getOutputAssignsSubMenu()
{
    juce::PopupMenu menu;
    menu.addItem (setOutputsAsDefaultId, "Set Current Choice As Default");
    menu.addItem (resetDefaultOutputsId, "Reset To Factory Settings");
    menu.addSeparator();

    // One line per group of voicesPerAssignmentLine voices, each starting at voice first: with 10
    // voices the lines start at 0, 4 and 8, giving three lines.
    for (int first = 0; first < drumMachine->getNumOfVoices(); first += voicesPerAssignmentLine)
        menu.addItem (informationId, drumMachine->getDefaultOutputsAssignationsAsString (first), false, false);

    return menu;
}

juce::PopupMenu DrumMachineEditor::getDefaultSettingsSubMenu()
{
    auto& dm = *drumMachine;
    juce::PopupMenu menu;
    menu.addSubMenu ("Output Assigns", getOutputAssignsSubMenu());
    menu.addSeparator();
    menu.addItem (defaultInternalSequencerId, "Internal Sequencer", true, dm.defaultIntSeqState);
    // The three dependent defaults can be picked only while the default internal sequencer is on;
    // the result handler flips them without checking this.
    menu.addItem (defaultInternalSyncId, "Internal Synchronization", dm.defaultIntSeqState, dm.defaultIntSyncState);
    menu.addItem (defaultHostModeId, "Host Mode", dm.defaultIntSeqState, dm.defaultHostModeState);
    menu.addItem (defaultNoteOffId, "Note Off", dm.defaultIntSeqState, dm.defaultNoteOffState);
    menu.addSeparator();

    juce::PopupMenu detection;
    // At most one detection item is ticked, and none if the type is neither of the two.
    const auto type = dm.getHostPlayDetectionType();
    detection.addItem (byTransportChangeId, "By Transport Change", true, type == DrumMachine::byTransportChange);
    detection.addItem (byLowestCNoteOnId, "By Lowest C Note On", true, type == DrumMachine::byLowestCNoteOn);
    menu.addSubMenu ("Host Play Detection", detection);
    menu.addSeparator();
    addPresetBehaviorMenus (menu);
    return menu;
}

juce::PopupMenu DrumMachineEditor::getDefaultDrumMapSubMenu()
{
    // Mode 0 ticks the factory item and mode 1 adds the user-defined lines; any other value shows
    // neither.
    const auto mode = drumMachine->getDefaultDrumMapMode();
    juce::PopupMenu menu;
    menu.addItem (factoryDrumMapId, "Factory Mapping", true, mode == 0);
    menu.addSeparator();

    if (mode == 1)
    {
        // Enabled but carrying informationId, so choosing it falls to the default branch of the
        // result handler.
        menu.addItem (informationId, "User Defined", true, true);
        menu.addItem (informationId, drumMachine->getUserDefinedDrumMapFileName(), false, false);
    }

    // The answer goes to chooseDefaultFile, which offers only the one drum map type.
    menu.addItem (chooseDefaultDrumMapId, "Choose File");
    return menu;
}

juce::PopupMenu DrumMachineEditor::getDefaultResourcesSubMenu()
{
    juce::PopupMenu menu;
    addDefaultPresetsMenu (menu);
    // The sequencer adds its own items to the same menu; their answers reach it through the
    // default branch of processExpandedOptionsMenuResults.
    drumMachine->getSeq()->addDefaultPatternsMenu (menu);
    addDefaultMidiCCSettingsMenu (menu);
    menu.addSubMenu ("Drum Map", getDefaultDrumMapSubMenu());
    return menu;
}

//==============================================================================
void DrumMachineEditor::processExpandedOptionsMenuResults (int result)
{
    auto* dm = drumMachine;

    // Checked before the switch because these ids are not case labels and would otherwise fall to
    // the sequencer: with 11 instruments, 18016 to 18026 select instruments 0 to 10, so 18018
    // selects instrument 2.
    if (result >= firstTriggerOutputInstrumentId && result < firstTriggerOutputInstrumentId + dm->getNumOfInstruments())
    {
        // The output is switched on first; setTriggerOutputState also asks the render thread to
        // reset the pulse generator.
        dm->getCore()->setTriggerOutputState (true);
        dm->getCore()->setTriggerOutputInstrument (result - firstTriggerOutputInstrumentId);
        return;
    }

    switch (result)
    {
        case triggerOutputOffId:
            // Only the state changes; the chosen instrument is kept.
            dm->getCore()->setTriggerOutputState (false);
            break;
        case internalSequencerId:
            dm->toggleIntSeqState();
            break;
        case internalSyncId:
            dm->toggleIntSyncState();
            break;
        case hostModeId:
            dm->toggleHostModeState();
            break;
        case noteOffId:
            dm->toggleNoteOffState();
            break;
        case loadDrumMapId:
            // The loader's result is not used, while the save lambdas return theirs to
            // chooseFileToSave.
            chooseFileToLoad ("Load drum map", dm->getAllDrumMapFileTypes(),
                              [dm] (const juce::File& file) { dm->loadDrumMap (file); });
            break;
        case saveDrumMapId:
            chooseFileToSave ("Save drum map", dm->getDrumMapFileExtension(),
                              [dm] (const juce::File& file) { return dm->saveDrumMap (file); });
            break;
        case factoryDrumMapId:
            dm->setDefaultDrumMapMode (0);
            break;
        case chooseDefaultDrumMapId:
            chooseDefaultFile ("Choose default Drum Map file", dm->getDrumMapFileType(),
                               [dm] (const juce::File& file) { dm->setUserDefinedDrumMapFile (file); });
            break;
        case setOutputsAsDefaultId:
            dm->setCurrentOutputsAssignationsAsDefault();
            break;
        case resetDefaultOutputsId:
            dm->resetDefaultOutputsAssignations();
            break;
        case defaultInternalSequencerId:
            // Plain flag flips of the defaults; the live modes are changed only through the drum
            // machine's toggles.
            dm->defaultIntSeqState = ! dm->defaultIntSeqState;
            break;
        case defaultInternalSyncId:
            dm->defaultIntSyncState = ! dm->defaultIntSyncState;
            break;
        case defaultHostModeId:
            dm->defaultHostModeState = ! dm->defaultHostModeState;
            break;
        case defaultNoteOffId:
            dm->defaultNoteOffState = ! dm->defaultNoteOffState;
            break;
        case byTransportChangeId:
            dm->setHostPlayDetectionType (DrumMachine::byTransportChange);
            break;
        case byLowestCNoteOnId:
            dm->setHostPlayDetectionType (DrumMachine::byLowestCNoteOn);
            break;
        default:
            // Every unmatched id, informationId included, goes to the sequencer, which acts only
            // on its own ids.
            dm->getSeq()->processDefaultPatternsMenuResults (result);
            break;
    }
}

//==============================================================================
juce::PopupMenu DrumMachineEditor::buildLoadPatternsMenu()
{
    // Clearing first keeps items from piling up across openings; the caller gets a copy of the
    // member menu.
    loadMenu.clear();
    loadMenu.addItem (loadPatternId, "Load Pattern");
    loadMenu.addItem (loadPatternBankId, "Load Pattern Bank");
    return loadMenu;
}

juce::PopupMenu DrumMachineEditor::buildSavePatternsMenu()
{
    saveMenu.clear();
    saveMenu.addItem (savePatternId, "Save Pattern");
    saveMenu.addItem (savePatternBankId, "Save Pattern Bank");
    return saveMenu;
}

// Unlike the browse menu, the pattern menus leave the keyboard focus where it is.
void DrumMachineEditor::showLoadPatternsMenu()
{
    // The chosen id comes back through the callback, not as a return value.
    showMenuAt (buildLoadPatternsMenu(), patternPrevButtonName,
                [this] (int result) { processLoadPatternsMenuResult (result); });
}

void DrumMachineEditor::showSavePatternsMenu()
{
    showMenuAt (buildSavePatternsMenu(), patternNextButtonName,
                [this] (int result) { processSavePatternsMenuResult (result); });
}

void DrumMachineEditor::processLoadPatternsMenuResult (int result)
{
    auto* dm = drumMachine;
    // The sequencer supplies the file types, while loading and saving go through the drum machine.
    auto& seq = *dm->getSeq();

    switch (result)
    {
        case loadPatternId:
            chooseFileToLoad ("Load single pattern", seq.getAllEditedPatternFileTypes(),
                              [dm] (const juce::File& file) { dm->loadEditedPattern (file); });
            break;
        case loadPatternBankId:
            chooseFileToLoad ("Load pattern bank", seq.getAllEditedPatternBankFileTypes(),
                              [dm] (const juce::File& file) { dm->loadEditedPatternBank (file); });
            break;
        // A dismissed menu or any other id leaves everything unchanged.
        default:
            break;
    }
}

void DrumMachineEditor::processSavePatternsMenuResult (int result)
{
    auto* dm = drumMachine;
    auto& seq = *dm->getSeq();

    switch (result)
    {
        case savePatternId:
            // The save lambda returns the drum machine's result to chooseFileToSave.
            chooseFileToSave ("Save current pattern", seq.getEditedPatternFileExtension(),
                              [dm] (const juce::File& file) { return dm->saveEditedPattern (file); });
            break;
        case savePatternBankId:
            chooseFileToSave ("Save pattern bank", seq.getEditedPatternBankFileExtension(),
                              [dm] (const juce::File& file) { return dm->saveEditedPatternBank (file); });
            break;
        default:
            break;
    }
}
