/*
 * Builds the editor's two popup menus afresh from the plug-in's state each time they open, shows
 * them through UserDialogs and turns the chosen id into plug-in calls. showMenuAt and chooseFile
 * both keep a safe pointer to the editor, so an answer that arrives after the editor is gone is
 * dropped. Every load, save and default-file command goes through chooseFile. Options ids that the
 * framework does not end with a return are handed on to processExpandedOptionsMenuResults for a
 * subclass. Browse answers other than the four file commands end by giving the keyboard focus to
 * the editor's parent; browse ids 1 up to the preset count select presets, and the fixed commands
 * sit from 4096 up.
 */
#include "editor/BasePluginEditor.h"

#include "midi/MidiLearn.h"
#include "plugin/BasePlugin.h"
#include "presetmanager/PresetManagerWindow.h"

namespace
{
/** A line that only informs: never chosen, greyed out unless enabled says otherwise. */
void addInformationLine (juce::PopupMenu& menu, const juce::String& text, bool enabled, bool ticked)
{
    // Every such line shares informationId, so none of them matches a case in either result
    // switch; the enabled flag only decides whether the line is greyed.
    menu.addItem (BasePluginEditor::informationId, text, enabled, ticked);
}

/** The tail of the default sub-menus while a user file is in use: "User Defined" ticked, the name greyed. */
void addUserDefinedLines (juce::PopupMenu& menu, const juce::String& fileName)
{
    // The first line is enabled and ticked to mark the user file as the active choice; the second
    // shows that file's name greyed, as a label.
    addInformationLine (menu, "User Defined", true, true);
    addInformationLine (menu, fileName, false, false);
}
} // namespace

//==============================================================================
void BasePluginEditor::showMenuAt (const juce::PopupMenu& menu, const juce::String& childName,
                                   std::function<void (int)> handle)
{
    // The menu's answer comes later, possibly after the editor was deleted; the safe pointer then
    // reads null and the handler is skipped, which is what lets the callers' lambdas capture this.
    juce::Component::SafePointer<BasePluginEditor> editor (this);

    // When no child has that name, getComponentByName returns nullptr and the menu is shown at the
    // mouse instead.
    UserDialogs::get().showMenu (menu, getComponentByName (childName),
                                 [editor, handle = std::move (handle)] (int result)
                                 {
                                     if (editor != nullptr)
                                         handle (result);
                                 });
}

void BasePluginEditor::showOptionsMenu()
{
    // Capturing this works here because showMenuAt calls the handler only while the editor still
    // exists.
    showMenuAt (buildOptionsMenu(), optionsButtonName, [this] (int result) { processOptionsMenuResult (result); });
}

void BasePluginEditor::showBrowseMenu()
{
    showMenuAt (buildBrowseMenu(), browsePresetButtonName, [this] (int result) { processBrowseMenuResult (result); });
}

//==============================================================================
juce::PopupMenu BasePluginEditor::buildOptionsMenu()
{
    juce::PopupMenu menu;
    expandOptionsMenu (menu);
    // Appended after the content a subclass may replace, so About always comes last; it stays
    // disabled until initialize has made the about box.
    menu.addItem (aboutId, "About", aboutComponent != nullptr, false);
    return menu;
}

void BasePluginEditor::expandOptionsMenu (juce::PopupMenu& menu)
{
    addMidiCCMenus (menu);
    menu.addSeparator();
    addPresetBehaviorMenus (menu);
    addDefaultResourcesMenu (menu);
    menu.addSeparator();
}

void BasePluginEditor::addMidiCCMenus (juce::PopupMenu& menu)
{
    auto& learn = plugin->getMidiLearn();
    // Ticked while learning is active, so the user sees the state that choosing the item will
    // toggle.
    menu.addItem (midiLearnModeId, "Midi Learn Mode", true, learn.isActive());

    // The unlink item exists only when unlinkAvailable is set, and is enabled only while learning
    // is active and the learner reports a connection it can unlink.
    if (unlinkAvailable)
        menu.addItem (unlinkConnectionId, "Unlink Connection", learn.isActive() && learn.isUnlinkConnectionPossible(),
                      false);

    menu.addItem (loadMidiCCMapId, "Load Midi CC Map");
    menu.addItem (saveMidiCCMapId, "Save Midi CC Map");
}

juce::PopupMenu BasePluginEditor::getPresetChangingSubMenu()
{
    const auto type = plugin->getPresetChangingType();
    juce::PopupMenu menu;
    // The item matching the plug-in's current changing type is ticked; the storing sub-menu below
    // works the same way.
    menu.addItem (normalChangingId, "Normal", true, type == BasePlugin::normal);
    menu.addItem (silentChangingId, "Silent", true, type == BasePlugin::silent);
    return menu;
}

juce::PopupMenu BasePluginEditor::getPresetStoringSubMenu()
{
    const auto type = plugin->getPresetStoringType();
    juce::PopupMenu menu;
    menu.addItem (automaticStoringId, "Automatic", true, type == BasePlugin::automatic);
    menu.addItem (onDemandStoringId, "On Demand", true, type == BasePlugin::onDemand);
    return menu;
}

void BasePluginEditor::addPresetBehaviorMenus (juce::PopupMenu& menu)
{
    // Each sub-menu appears only when the plug-in lets that behaviour be chosen; with neither
    // selectable, nothing is added.
    if (plugin->isPresetChangingTypeSelectable())
        menu.addSubMenu ("Preset Changing", getPresetChangingSubMenu());

    if (plugin->isPresetStoringTypeSelectable())
        menu.addSubMenu ("Preset Storing", getPresetStoringSubMenu());
}

juce::PopupMenu BasePluginEditor::getDefaultPresetsSubMenu()
{
    // defaultPresetsMode 0 ticks factory presets, 1 ticks clear presets, and 2 adds the ticked
    // "User Defined" line with the user file's name.
    const auto mode = plugin->defaultPresetsMode;
    juce::PopupMenu menu;
    menu.addItem (useFactoryPresetsId, "Use Factory Presets", true, mode == 0);
    menu.addItem (useClearPresetsId, "Use Clear Presets", true, mode == 1);
    menu.addSeparator();

    if (mode == 2)
        addUserDefinedLines (menu, plugin->getUserDefinedPresetsFileName());

    menu.addItem (chooseDefaultPresetsId, "Choose File");
    return menu;
}

void BasePluginEditor::addDefaultPresetsMenu (juce::PopupMenu& menu)
{
    menu.addSubMenu ("Presets", getDefaultPresetsSubMenu());
}

juce::PopupMenu BasePluginEditor::getDefaultMidiCCSubMenu()
{
    // midiCCMapMode 0 ticks No Mapping; 1 adds the ticked "User Defined" line with the user map's
    // name.
    const auto mode = plugin->midiCCMapMode;
    juce::PopupMenu menu;
    menu.addItem (noMidiCCMappingId, "No Mapping", true, mode == 0);
    menu.addSeparator();

    if (mode == 1)
        addUserDefinedLines (menu, plugin->getUserDefinedMidiCCMapFileName());

    menu.addItem (chooseDefaultMidiCCMapId, "Choose File");
    return menu;
}

void BasePluginEditor::addDefaultMidiCCSettingsMenu (juce::PopupMenu& menu)
{
    menu.addSubMenu ("Midi CC Map", getDefaultMidiCCSubMenu());
}

void BasePluginEditor::addDefaultResourcesMenu (juce::PopupMenu& menu)
{
    juce::PopupMenu resources;
    // Both default sub-menus are nested under one entry, e.g. Default Resources > Presets > Choose
    // File.
    addDefaultPresetsMenu (resources);
    addDefaultMidiCCSettingsMenu (resources);
    menu.addSubMenu ("Default Resources", resources);
}

//==============================================================================
void BasePluginEditor::processOptionsMenuResult (int result)
{
    auto* p = plugin;

    // Cases ending in return are finished here. Those ending in break, and any id without a case,
    // including 0, fall through to processExpandedOptionsMenuResults, so a subclass sees them too.
    switch (result)
    {
        case midiLearnModeId:
            p->toggleMidiLearn();
            return;
        case unlinkConnectionId:
            p->processEvent (BasePlugin::unlinkControllerAssignEvent);
            break;
        case loadMidiCCMapId:
            // The load and save commands only open a chooser; the map is read or written later, in
            // the chooser's callback, after this handler has returned.
            chooseFileToLoad ("Choose a Midi CC map file to open...", p->getAllMidiCCMapFileTypes(),
                              [p] (const juce::File& file) { p->loadMidiCCMap (file); });
            return;
        case saveMidiCCMapId:
            chooseFileToSave ("Choose a Midi CC map file to save...", p->getMidiCCMapFileExtension(),
                              [p] (const juce::File& file) { return p->saveMidiCCMap (file); });
            return;
        case aboutId:
            // The about box is a hidden child made by initialize; About shows it and raises it
            // among its siblings without taking the keyboard focus.
            if (aboutComponent != nullptr)
            {
                aboutComponent->setVisible (true);
                aboutComponent->toFront (false);
            }
            return;
        case automaticStoringId:
            p->setPresetStoringType (BasePlugin::automatic);
            break;
        case onDemandStoringId:
            p->setPresetStoringType (BasePlugin::onDemand);
            break;
        case normalChangingId:
            p->setPresetChangingType (BasePlugin::normal);
            break;
        case silentChangingId:
            p->setPresetChangingType (BasePlugin::silent);
            break;
        case noMidiCCMappingId:
            p->midiCCMapMode = 0;
            break;
        case chooseDefaultMidiCCMapId:
            // A default file leaves the recently used folder as it is, unlike the load and save
            // commands.
            chooseDefaultFile ("Choose default Midi CC Map file", p->getMidiCCMapFileType(),
                               [p] (const juce::File& file) { p->setUserDefinedMidiCCMapFile (file); });
            break;
        case useFactoryPresetsId:
            // Modes 0 and 1 are the factory and clear choices that getDefaultPresetsSubMenu ticks.
            p->defaultPresetsMode = 0;
            return;
        case useClearPresetsId:
            p->defaultPresetsMode = 1;
            return;
        case chooseDefaultPresetsId:
            chooseDefaultFile ("Choose default preset bank file", p->getPresetBankFileType(),
                               [p] (const juce::File& file) { p->setUserDefinedPresetsFile (file); });
            return;
        default:
            break;
    }

    processExpandedOptionsMenuResults (result);
}

//==============================================================================
juce::PopupMenu BasePluginEditor::buildBrowseMenu()
{
    juce::PopupMenu menu;
    // Preset indices run on across groups: each group's items start where the previous group's
    // capacity ended.
    const auto current = plugin->getCurrentPreset();
    int first = 0;

    for (int g = 0; g < plugin->getNumOfGroups(); ++g)
    {
        juce::PopupMenu group;
        const auto count = plugin->getGroupCapacity (g);

        // The item id is the preset index plus one, so no preset uses 0, the value a dismissed
        // menu returns. Example: capacities 64 and 64 give group 0 ids 1..64 for presets 0..63 and
        // group 1 ids 65..128 for presets 64..127.
        for (int p = first; p < first + count; ++p)
            group.addItem (p + 1, plugin->getPresetName (p), true, p == current);

        menu.addSubMenu (plugin->getGroupName (g), group);
        first += count;
    }

    menu.addSeparator();
    // The fixed commands start at 4096, above the preset ids as long as there are fewer presets
    // than that.
    menu.addItem (presetManagerId, "Preset Manager");
    menu.addSeparator();
    menu.addItem (loadPresetId, "Load Preset");
    menu.addItem (savePresetId, "Save Preset");
    menu.addSeparator();
    menu.addItem (loadBankId, "Load Bank");
    menu.addItem (saveBankId, "Save Bank");
    return menu;
}

void BasePluginEditor::processBrowseMenuResult (int result)
{
    auto* p = plugin;

    // The four file commands return, and so skip the focus step at the end.
    switch (result)
    {
        case loadPresetId:
            chooseFileToLoad ("Load single preset", p->getAllPresetFileTypes(),
                              [p] (const juce::File& file) { p->loadCurrentPreset (file); });
            return;
        case savePresetId:
            chooseFileToSave ("Save current settings as preset", p->getPresetFileExtension(),
                              [p] (const juce::File& file) { return p->saveCurrentPreset (file); });
            return;
        case loadBankId:
            chooseFileToLoad ("Load preset bank", p->getAllPresetBankFileTypes(),
                              [p] (const juce::File& file) { p->loadPresetBank (file); });
            return;
        case saveBankId:
            chooseFileToSave ("Save preset bank", p->getPresetBankFileExtension(),
                              [p] (const juce::File& file) { return p->savePresetBank (file); });
            return;
        case presetManagerId:
            openPresetManagerWindow();
            break;
        default:
            // Any other id is read as a preset id. With 10 presets, id 5 selects preset index 4
            // unless it is already current, and an id above 10 changes nothing.
            if (juce::isPositiveAndNotGreaterThan (result, p->getNumOfPresets()) && result - 1 != p->getCurrentPreset())
                p->setCurrentPreset (result - 1);
            break;
    }

    // After a preset choice or the preset manager, the editor's parent takes the keyboard focus
    // back.
    giveFocusToParent();
}

void BasePluginEditor::openPresetManagerWindow()
{
    // The window deletes itself when the user closes it; the safe pointer then reads null.
    if (getPresetManagerWindow() == nullptr)
        setPresetManagerWindow (std::make_unique<PresetManagerWindow> (*plugin));

    if (auto* window = getPresetManagerWindow())
    {
        // The title follows the plug-in's name each time the window opens, also for a window that
        // already existed.
        window->setName (plugin->getPluginName() + " - Preset Manager");

        // A hidden window cannot come to the front: show it first.
        window->setVisible (true);
        window->toFront (true);
    }
}

void BasePluginEditor::giveFocusToParent()
{
    // Outside a window (a test, or a host that has not shown it yet) there is no parent to take it.
    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();
}

//==============================================================================
juce::File BasePluginEditor::withKindExtension (const juce::File& file, const juce::String& extension)
{
    // The comparison ignores case: with extension ".xyz", "bank.XYZ" is kept as it is.
    if (file.getFileExtension().equalsIgnoreCase (extension))
        return file;

    // Replaces the last extension or appends one: "bank.txt" becomes "bank.xyz", and "bank"
    // becomes "bank.xyz".
    return file.withFileExtension (extension);
}

void BasePluginEditor::chooseFile (const UserDialogs::FileRequest& request, bool updatesRecentFolder,
                                   std::function<void (const juce::File&)> action)
{
    // The chooser answers later, possibly after the editor has gone; the safe pointer lets the
    // callback detect that.
    juce::Component::SafePointer<BasePluginEditor> editor (this);

    UserDialogs::get().chooseFile (request,
                                   [editor, updatesRecentFolder, action = std::move (action)] (const juce::File& chosen)
                                   {
                                       // The plug-in owns the editor: while the editor lives, so does the plug-in.
                                       if (editor == nullptr || chosen == juce::File())
                                           return;

                                       // The chosen file goes to the action first; only then, and
                                       // only for load and save choosers, does its folder become
                                       // the recently used one.
                                       action (chosen);

                                       if (updatesRecentFolder)
                                           editor->plugin->setRecentlyUsedLoadSaveDirectory (
                                               chosen.getParentDirectory());
                                   });
}

void BasePluginEditor::chooseFileToLoad (const juce::String& title, const juce::String& patterns,
                                         std::function<void (const juce::File&)> load)
{
    // The chooser starts in the plug-in's recently used folder; the last field is true only for
    // the save chooser, which warns before overwriting.
    chooseFile ({ title, plugin->recentFolder, patterns, false }, true, std::move (load));
}

void BasePluginEditor::chooseFileToSave (const juce::String& title, const juce::String& extension,
                                         std::function<juce::Result (const juce::File&)> save)
{
    // The filter has a single pattern built from the extension. A typed name may lack the
    // extension, so it is added before saving.
    chooseFile ({ title, plugin->recentFolder, DocumentConventions::getFileType (extension), true }, true,
                [this, extension, save = std::move (save)] (const juce::File& chosen)
                {
                    // Example: "My Bank" chosen with ".xyz" is saved as "My Bank.xyz".
                    const auto file = withKindExtension (chosen, extension);

                    // A failed Result is the only sign that nothing reached disk, so its message
                    // is shown together with the full path; a successful save shows nothing.
                    // Capturing this works because chooseFile runs the action only while the
                    // editor exists.
                    if (const auto saved = save (file); saved.failed())
                        UserDialogs::get().showWarning (
                            "Not saved", "\"" + file.getFullPathName() + "\" was not saved: " + saved.getErrorMessage(),
                            this);
                });
}

void BasePluginEditor::chooseDefaultFile (const juce::String& title, const juce::String& patterns,
                                          std::function<void (const juce::File&)> use)
{
    // false leaves the recently used folder where it was.
    chooseFile ({ title, plugin->recentFolder, patterns, false }, false, std::move (use));
}
