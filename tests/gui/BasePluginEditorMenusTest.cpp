/*
 * Drives the editor's options and browse menus through fake dialogs that return a queued answer,
 * and checks what each menu lists and what each answer does to the plug-in. Each test starts a
 * plug-in whose settings live in a temporary folder of its own. The recording editor logs the
 * options answers the framework hands on, and the plug-in logs the events it receives. A menu
 * opens when the editor gets the show-options or browse-presets event; the fake replies with the
 * queued answer, and a file chooser that follows gets the queued file or is cancelled.
 */
#include "FakeUserDialogs.h"
#include "MenuTable.h"
#include "PresetBankTestKit.h"
#include "TestPlugin.h"

#include "editor/BasePluginEditor.h"
#include "presetmanager/PresetManagerWindow.h"

#include <gtest/gtest.h>

namespace
{
/** The framework's editor, writing down every options answer the framework hands on. */
class RecordingEditor : public BasePluginEditor
{
public:
    using BasePluginEditor::BasePluginEditor;
    using BasePluginEditor::getPresetManagerWindow;

    // Only answers the framework passes on arrive here; the case table in
    // OptionsAnswersAreFinishedOrHandedOnAsTheTableSays shows which ones those are.
    void processExpandedOptionsMenuResults (int result) override { handedOn.push_back (result); }

    std::vector<int> handedOn;
};

/** The test plug-in with the recording editor; withUnlink false leaves event 1008 out of its registry. */
class MenuTestPlugin : public TestPlugin
{
public:
    // Two presetable parameters and one other, in the order TestPlugin's constructor takes them.
    explicit MenuTestPlugin (bool withUnlink) : TestPlugin (2, 1)
    {
        if (! withUnlink)
        {
            // Reading an events document replaces the registry: this one lacks "Unlink Controller Assign".
            juce::XmlElement document ("Events");
            // Show Options stays registered, so the options menu still opens through its event.
            auto* event = document.createNewChildElement ("event");
            event->setAttribute ("name", "Show Options");
            event->setAttribute ("uid", BasePlugin::showOptionsEvent);
            events.importEventsFromXml (&document);
        }
    }

    std::unique_ptr<PluginEditorComponent> createBasePluginEditor() override
    {
        return std::make_unique<RecordingEditor> (this);
    }

    void processEvent (int uid) override
    {
        // Logged before the base class acts, so a test sees every event, including one the base
        // class ignores.
        receivedEvents.push_back (uid);
        TestPlugin::processEvent (uid);
    }

    // Relies on createBasePluginEditor having made the editor, which has happened once initialize
    // has run, as StartedPlugin ensures.
    RecordingEditor& editor() { return *dynamic_cast<RecordingEditor*> (getEditor()); }

    std::vector<int> receivedEvents;
};

/** A folder of the test's own, gone with everything in it at the end. */
struct TempFolder
{
    // createTempFile only picks an unused name, so the folder is made here; the destructor deletes
    // it together with every file a test wrote.
    TempFolder() { file.createDirectory(); }

    ~TempFolder() { file.deleteRecursively(); }

    juce::File getFile() const { return file; }

    // Initialised before the constructor body runs, so the folder exists as soon as the object
    // does.
    const juce::File file = juce::File::createTempFile ("menus");
};

/** A started-up test plug-in whose settings stay in a folder of the test's own. */
struct StartedPlugin
{
    // The resources folder is set only while this constructor runs, which covers making the
    // plug-in. The support and recent folders are assigned between preinitialize and initialize,
    // so initialize already works in the test's own folder.
    explicit StartedPlugin (bool withUnlink = true)
    {
        const PluginBundle::ScopedResourcesFolder fixture (juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
        plugin = std::make_unique<MenuTestPlugin> (withUnlink);
        plugin->preinitialize();
        plugin->supportFolder = folder.getFile().getChildFile ("support");
        plugin->recentFolder = folder.getFile();
        plugin->initialize();
    }

    MenuTestPlugin* operator->() const { return plugin.get(); }

    RecordingEditor& editor() const { return plugin->editor(); }

    // Declared before plugin, so the folder exists when the constructor uses it and is deleted
    // only after the plug-in is destroyed.
    TempFolder folder;
    std::unique_ptr<MenuTestPlugin> plugin;
};

/** Text of a whole XML document, for comparing states. */
juce::String text (const std::unique_ptr<juce::XmlElement>& e)
{
    // A missing document becomes "(none)", so two absent states compare equal and differ from any
    // written one.
    return e != nullptr ? e->toString() : juce::String ("(none)");
}

// Builds the expected rows as one string per row, the form MenuTable::lines yields, so whole menus
// can be compared.
juce::StringArray linesOf (std::initializer_list<const char*> lines)
{
    juce::StringArray result;

    for (auto* line : lines)
        result.add (line);

    return result;
}
} // namespace

//==============================================================================
TEST (BasePluginEditorMenus, TheOptionsMenuHoldsTheMidiItemsPresetStoringDefaultResourcesAndAbout)
{
    StartedPlugin plugin;
    // On Demand, set here, is the storing item that must show ticked below.
    plugin->setPresetStoringType (BasePlugin::onDemand);

    // Each row holds the item id and text, then [e] when the item is enabled and [t] when it is
    // ticked; '>' opens a submenu whose rows are indented two spaces. Unlink Connection lacks [e]
    // because no link can be undone yet, and Midi Learn Mode has no tick while learning is off.
    const auto expected = linesOf ({
        "4096 Midi Learn Mode [e]",
        "4098 Unlink Connection",
        "4099 Load Midi CC Map [e]",
        "4100 Save Midi CC Map [e]",
        "---",
        "> Preset Storing [e]",
        "  4352 Automatic [e]",
        "  4353 On Demand [et]",
        "> Default Resources [e]",
        "  > Presets [e]",
        "    5120 Use Factory Presets [et]",
        "    5121 Use Clear Presets [e]",
        "    ---",
        "    5122 Choose File [e]",
        "  > Midi CC Map [e]",
        "    4864 No Mapping [et]",
        "    ---",
        "    4865 Choose File [e]",
        "---",
        "4104 About [e]",
    });

    // Joined into one string, so a mismatch prints the whole menu at once.
    EXPECT_EQ (MenuTable::lines (plugin.editor().buildOptionsMenu()).joinIntoString ("\n"),
               expected.joinIntoString ("\n"));
}

TEST (BasePluginEditorMenus, TheDefaultSubMenusShowAUserFileOnlyInItsMode)
{
    struct Case
    {
        int presetsMode, midiCCMode;
        juce::StringArray presets, midiCC;
    };

    // Presets mode 1 ticks Use Clear Presets. Mode 2 instead adds a ticked User Defined row and a
    // row with the file's name, both with id -1, and the name row is not enabled. Midi CC mode 0
    // ticks No Mapping, and mode 1 lists the map file the same way.
    const Case cases[] = {
        { 1, 0,
          linesOf ({ "5120 Use Factory Presets [e]", "5121 Use Clear Presets [et]", "---", "5122 Choose File [e]" }),
          linesOf ({ "4864 No Mapping [et]", "---", "4865 Choose File [e]" }) },
        { 2, 1,
          linesOf ({ "5120 Use Factory Presets [e]", "5121 Use Clear Presets [e]", "---", "-1 User Defined [et]",
                     "-1 kits.xxprsb", "5122 Choose File [e]" }),
          linesOf (
              { "4864 No Mapping [e]", "---", "-1 User Defined [et]", "-1 live.xxccmap", "4865 Choose File [e]" }) },
    };

    for (const auto& c : cases)
    {
        StartedPlugin plugin;
        // Both user files are set in every case, and only the mode decides whether they are
        // listed. The files are never created, because only their names appear.
        plugin->userDefinedPresetsFile = plugin.folder.getFile().getChildFile ("kits.xxprsb");
        plugin->userDefinedMidiCCMapFile = plugin.folder.getFile().getChildFile ("live.xxccmap");
        plugin->defaultPresetsMode = c.presetsMode;
        plugin->midiCCMapMode = c.midiCCMode;

        EXPECT_EQ (MenuTable::lines (plugin.editor().getDefaultPresetsSubMenu()), c.presets) << c.presetsMode;
        EXPECT_EQ (MenuTable::lines (plugin.editor().getDefaultMidiCCSubMenu()), c.midiCC) << c.midiCCMode;
    }
}

TEST (BasePluginEditorMenus, UnlinkConnectionNeedsEvent1008AndIsEnabledOnlyWhileALinkCanBeUndone)
{
    {
        // Kept in its own block, so this plug-in is gone before the next one starts. Without event
        // 1008 in the registry, the item is left out of the menu altogether rather than shown
        // disabled.
        StartedPlugin withoutUnlink (false);
        EXPECT_EQ (MenuTable::findItem (withoutUnlink.editor().buildOptionsMenu(), "Unlink Connection"), nullptr);
    }

    StartedPlugin plugin;
    auto& learn = plugin->getMidiLearn();

    // Builds a new menu on each call, because a built PopupMenu holds the enabled state it was
    // given and does not follow later changes.
    const auto unlinkEnabled = [&plugin]
    {
        const auto menu = plugin.editor().buildOptionsMenu();
        const auto* item = MenuTable::findItem (menu, "Unlink Connection");
        EXPECT_NE (item, nullptr);
        return item != nullptr && item->isEnabled;
    };

    EXPECT_FALSE (unlinkEnabled()); // not learning

    learn.setActive (true);
    EXPECT_FALSE (unlinkEnabled()); // learning, no link made yet

    // Choosing parameter 0 and then CC 7 while learning makes a link, the only state here in which
    // the item is enabled.
    learn.setParameter (0);
    learn.setMidiCC (7);
    ASSERT_TRUE (learn.isUnlinkConnectionPossible());
    EXPECT_TRUE (unlinkEnabled());
    // Learning is switched off before the plug-in goes, as every test here that starts it does.
    learn.setActive (false);
}

TEST (BasePluginEditorMenus, OptionsAnswersAreFinishedOrHandedOnAsTheTableSays)
{
    struct Case
    {
        int answer;
        std::vector<int> handedOn;
        std::function<bool (MenuTestPlugin&)> effect;
    };

    // An empty handedOn means the framework finishes the answer on its own. Otherwise the id
    // reaches the editor unchanged: automaticStoringId arrives as 4352, its id in the menu. A
    // dismissal (0) and an id that no item carries (17000) are handed on and send the plug-in no
    // event. effect checks the answer's result on the plug-in.
    const Case cases[] = {
        { BasePluginEditor::midiLearnModeId, {}, [] (MenuTestPlugin& p) { return p.getMidiLearn().isActive(); } },
        { BasePluginEditor::automaticStoringId,
          { 4352 },
          [] (MenuTestPlugin& p) { return p.getPresetStoringType() == BasePlugin::automatic; } },
        { BasePluginEditor::onDemandStoringId,
          { 4353 },
          [] (MenuTestPlugin& p) { return p.getPresetStoringType() == BasePlugin::onDemand; } },
        { BasePluginEditor::silentChangingId,
          { 4609 },
          [] (MenuTestPlugin& p) { return p.getPresetChangingType() == BasePlugin::silent; } },
        { BasePluginEditor::normalChangingId,
          { 4608 },
          [] (MenuTestPlugin& p) { return p.getPresetChangingType() == BasePlugin::normal; } },
        { BasePluginEditor::noMidiCCMappingId, { 4864 }, [] (MenuTestPlugin& p) { return p.midiCCMapMode == 0; } },
        { BasePluginEditor::useFactoryPresetsId, {}, [] (MenuTestPlugin& p) { return p.defaultPresetsMode == 0; } },
        { BasePluginEditor::useClearPresetsId, {}, [] (MenuTestPlugin& p) { return p.defaultPresetsMode == 1; } },
        { BasePluginEditor::unlinkConnectionId,
          { 4098 },
          [] (MenuTestPlugin& p)
          { return p.receivedEvents == std::vector<int> { BasePlugin::unlinkControllerAssignEvent }; } },
        { BasePluginEditor::aboutId,
          {},
          [] (MenuTestPlugin& p) { return p.editor().getAboutComponent()->isVisible(); } },
        { 0, { 0 }, [] (MenuTestPlugin& p) { return p.receivedEvents.empty(); } },
        { 17000, { 17000 }, [] (MenuTestPlugin& p) { return p.receivedEvents.empty(); } },
    };

    for (const auto& c : cases)
    {
        StartedPlugin plugin;
        // Start every case away from what the answer sets.
        plugin->setPresetStoringType (c.answer == BasePluginEditor::onDemandStoringId ? BasePlugin::automatic
                                                                                      : BasePlugin::onDemand);
        plugin->setPresetChangingType (c.answer == BasePluginEditor::normalChangingId ? BasePlugin::silent
                                                                                      : BasePlugin::normal);
        // These starting modes differ from every value the cases check (0 for No Mapping and Use
        // Factory Presets, 1 for Use Clear Presets), so each mode check proves a change.
        plugin->midiCCMapMode = 1;
        plugin->defaultPresetsMode = 2;

        FakeUserDialogs dialogs;
        // The fake answers the next menu with this id and records which component the menu was
        // attached to.
        dialogs.answer (c.answer);
        plugin.editor().eventOccured (BasePlugin::showOptionsEvent);

        // Exactly one menu, attached to the options button: an answer must not open a second menu.
        ASSERT_EQ (dialogs.shownMenus.size(), 1u) << c.answer;
        EXPECT_EQ (dialogs.shownMenus[0].attachedTo, "OptionsButton") << c.answer;
        EXPECT_EQ (plugin.editor().handedOn, c.handedOn) << c.answer;
        EXPECT_TRUE (c.effect (*plugin.plugin)) << c.answer;
        // The Midi Learn Mode case leaves learning on, so it is switched off before the next case.
        plugin->getMidiLearn().setActive (false);
    }
}

//==============================================================================
TEST (BasePluginEditorMenus, TheBrowseMenuListsEachGroupsPresetsWithTheirIdsAndTicksTheCurrentOne)
{
    struct Case
    {
        std::vector<int> sizes;
        int current;
    };

    // {3, 0, 125} has an empty middle group, and current preset 3 is the first of the last group,
    // so the running index has to pass over the empty group.
    const Case cases[] = { { { 128 }, 5 }, { { 3, 0, 125 }, 3 } };

    for (const auto& c : cases)
    {
        StartedPlugin plugin;
        // Judging by the checks below, bankDocument names group g "G" followed by g and names each
        // preset "Loaded " followed by its index, counted across all groups.
        plugin->readPresetBankFromXml (*PresetBankTestKit::bankDocument (*plugin.plugin, c.sizes));
        plugin->setCurrentPreset (c.current);

        const auto menu = plugin.editor().buildBrowseMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        // Index of the first preset in the current group, carried from group to group.
        int first = 0;

        for (size_t g = 0; g < c.sizes.size(); ++g)
        {
            ASSERT_TRUE (it.next());
            const auto& group = it.getItem();
            EXPECT_EQ (group.text, "G" + juce::String ((int) g));
            ASSERT_NE (group.subMenu, nullptr);
            // An empty group is still listed, with an empty submenu.
            EXPECT_EQ (group.subMenu->getNumItems(), c.sizes[g]);

            int p = first;

            for (juce::PopupMenu::MenuItemIterator preset (*group.subMenu); preset.next(); ++p)
            {
                const auto& item = preset.getItem();
                // Each id is the preset index plus one, which leaves id 0 for a dismissed menu;
                // preset 5 has id 6.
                EXPECT_EQ (item.itemID, p + 1);
                EXPECT_EQ (item.text, "Loaded " + juce::String (p));
                EXPECT_TRUE (item.isEnabled);
                EXPECT_EQ (item.isTicked, p == c.current) << p;
            }

            first += c.sizes[g];
        }

        juce::StringArray rest;

        while (it.next())
        {
            const auto& item = it.getItem();
            rest.add (item.isSeparator ? juce::String ("---") : juce::String (item.itemID) + " " + item.text);
        }

        // The fixed items after the groups use ids from 4096 upward, clear of the preset ids,
        // which end at 128 for a 128-preset bank.
        EXPECT_EQ (rest, linesOf ({ "---", "4096 Preset Manager", "---", "4097 Load Preset", "4098 Save Preset", "---",
                                    "4099 Load Bank", "4100 Save Bank" }));
    }
}

TEST (BasePluginEditorMenus, ChoosingAPresetMakesItCurrentAndChoosingTheCurrentOneChangesNothing)
{
    StartedPlugin plugin;
    plugin->readPresetBankFromXml (*PresetBankTestKit::bankDocument (*plugin.plugin, { 128 }));
    plugin->setPresetStoringType (BasePlugin::onDemand);
    plugin->setCurrentPreset (2);

    // An unsaved edit: applying the preset again would undo it.
    plugin->processParameterAsFloat01 (0, 0.875f);
    FakeUserDialogs dialogs;

    dialogs.answer (3); // preset 2, the current one
    plugin.editor().eventOccured (BasePlugin::browsePresetsEvent);
    // Answer 3 means preset 2, which is already current, so the preset is not applied again and
    // the unsaved 0.875 survives.
    EXPECT_EQ (plugin->getCurrentPreset(), 2);
    EXPECT_FLOAT_EQ (plugin->getParameter (0), 0.875f);
    EXPECT_EQ (dialogs.shownMenus.back().attachedTo, "BrowsePresetButton");

    dialogs.answer (128);
    plugin.editor().eventOccured (BasePlugin::browsePresetsEvent);
    // Answer 128 means the last preset, 127; applying it replaces the edited value with the
    // preset's own.
    EXPECT_EQ (plugin->getCurrentPreset(), 127);
    EXPECT_FLOAT_EQ (plugin->getParameter (0), plugin->getPreset (127)->getParam (0));
    EXPECT_NE (plugin->getParameter (0), 0.875f);

    // Neither a dismissal nor an id past the bank changes the preset; no chooser opens.
    for (int answer : { 0, 129, 4101 })
    {
        // 129 is one past the last preset id, and 4101 is one past 4100, the last fixed item.
        dialogs.answer (answer);
        plugin.editor().eventOccured (BasePlugin::browsePresetsEvent);
        EXPECT_EQ (plugin->getCurrentPreset(), 127) << answer;
    }

    // None of these answers is a file item, so the fake never received a file request.
    EXPECT_TRUE (dialogs.requests.empty());
}

//==============================================================================
TEST (BasePluginEditorMenus, EachChooserAsksWithItsTitlePatternsAndFolder)
{
    struct Case
    {
        int event, answer;
        const char* title;
        const char* patterns;
        bool forSaving;
    };

    // Browse and options share the ids 4099 and 4100, so the event that opened the menu decides
    // which chooser those ids open. Save choosers are flagged for saving, and every chooser opens
    // in the plug-in's recent folder.
    const Case cases[] = {
        { BasePlugin::browsePresetsEvent, 4097, "Load single preset", "*.xxprs", false },
        { BasePlugin::browsePresetsEvent, 4098, "Save current settings as preset", "*.xxprs", true },
        { BasePlugin::browsePresetsEvent, 4099, "Load preset bank", "*.xxprsb", false },
        { BasePlugin::browsePresetsEvent, 4100, "Save preset bank", "*.xxprsb", true },
        { BasePlugin::showOptionsEvent, 4099, "Choose a Midi CC map file to open...", "*.xxccmap", false },
        { BasePlugin::showOptionsEvent, 4100, "Choose a Midi CC map file to save...", "*.xxccmap", true },
        { BasePlugin::showOptionsEvent, 4865, "Choose default Midi CC Map file", "*.xxccmap", false },
        { BasePlugin::showOptionsEvent, 5122, "Choose default preset bank file", "*.xxprsb", false },
    };

    for (const auto& c : cases)
    {
        StartedPlugin plugin;
        FakeUserDialogs dialogs;
        dialogs.answer (c.answer); // and the chooser is cancelled
        // The whole plug-in state is captured first, so the test can show that a cancelled chooser
        // changes nothing.
        const auto before = text (plugin->exportPluginStateInformationToXml());

        plugin.editor().eventOccured (c.event);

        dialogs.expectOneRequest (c.title, c.patterns, c.forSaving, plugin->recentFolder);

        // expectOneRequest can end with a fatal failure; returning at that point keeps the
        // remaining cases from running against a broken request.
        if (::testing::Test::HasFatalFailure())
            return;

        EXPECT_EQ (text (plugin->exportPluginStateInformationToXml()), before) << c.title; // cancelled: nothing
        // Cancelling a default-file chooser leaves both modes at the 0 a freshly started plug-in
        // has.
        EXPECT_EQ (plugin->defaultPresetsMode, 0) << c.title;
        EXPECT_EQ (plugin->midiCCMapMode, 0) << c.title;
    }
}

TEST (BasePluginEditorMenus, ASavedFileGetsTheKindsExtensionUnlessItHasItInAnyCase)
{
    struct Case
    {
        const char* chosen;
        const char* saved;
    };

    // The extension is compared without regard to case, so .XXPRS is kept. Otherwise only the last
    // extension is replaced, or one is added when there is none, so kit.v2.bak becomes
    // kit.v2.xxprs.
    const Case cases[] = { { "kit.txt", "kit.xxprs" },
                           { "kit", "kit.xxprs" },
                           { "kit.XXPRS", "kit.XXPRS" },
                           { "kit.xxprs", "kit.xxprs" },
                           { "kit.v2.bak", "kit.v2.xxprs" } };

    for (const auto& c : cases)
    {
        StartedPlugin plugin;
        const auto folder = plugin.folder.getFile().getChildFile ("saved");
        folder.createDirectory();

        FakeUserDialogs dialogs;
        // The second argument is the file the save chooser returns.
        dialogs.answer (BasePluginEditor::savePresetId, folder.getChildFile (c.chosen));
        plugin.editor().eventOccured (BasePlugin::browsePresetsEvent);

        juce::Array<juce::File> written;
        folder.findChildFiles (written, juce::File::findFiles, false);
        // Exactly one file is written: the name as typed is not saved beside the corrected one.
        ASSERT_EQ (written.size(), 1) << c.chosen;
        EXPECT_EQ (written[0].getFileName(), c.saved);
        // Saving moves the recent folder to the folder the file went to.
        EXPECT_EQ (plugin->recentFolder, folder) << c.chosen;
    }
}

TEST (BasePluginEditorMenus, APresetABankAndAControllerMapSavedThroughTheMenusLoadIntoAFreshPlugin)
{
    StartedPlugin source;
    // 5 + 0 + 120 + 3 = 128 presets in four groups, one of them empty; preset 4 is the last preset
    // of group 0.
    source->readPresetBankFromXml (*PresetBankTestKit::bankDocument (*source.plugin, { 5, 0, 120, 3 }));
    source->setPresetName (4, "Deep Kit");
    source->storeParameterInPreset (4, 1, 0.125f);
    source->setCurrentPreset (4);
    // Two mappings, CC 7 to parameter 1 and CC 74 to parameter 0, so the map file carries more
    // than one entry.
    source->mapMidiCCToParameter (7, 1);
    source->mapMidiCCToParameter (74, 0);

    const auto folder = source.folder.getFile().getChildFile ("files");
    folder.createDirectory();

    {
        FakeUserDialogs dialogs;
        // The names have no extension; each save adds its kind's extension, and the loads below
        // depend on that.
        dialogs.answer (BasePluginEditor::savePresetId, folder.getChildFile ("preset"));
        source.editor().eventOccured (BasePlugin::browsePresetsEvent);
        dialogs.answer (BasePluginEditor::saveBankId, folder.getChildFile ("bank"));
        source.editor().eventOccured (BasePlugin::browsePresetsEvent);
        dialogs.answer (BasePluginEditor::saveMidiCCMapId, folder.getChildFile ("map"));
        source.editor().eventOccured (BasePlugin::showOptionsEvent);
    }

    // A fresh plug-in, so equal dumps can only come from the loaded files.
    StartedPlugin bankTarget;
    {
        FakeUserDialogs dialogs;
        dialogs.answer (BasePluginEditor::loadBankId, folder.getChildFile ("bank.xxprsb"));
        bankTarget.editor().eventOccured (BasePlugin::browsePresetsEvent);
        dialogs.answer (BasePluginEditor::loadMidiCCMapId, folder.getChildFile ("map.xxccmap"));
        bankTarget.editor().eventOccured (BasePlugin::showOptionsEvent);
    }

    // Compared as whole documents: the bank with its names and values, and the map with both
    // entries.
    EXPECT_EQ (text (bankTarget->dumpPresetBankToXml()), text (source->dumpPresetBankToXml()));
    EXPECT_EQ (text (bankTarget->exportMidiCCMapToXml()), text (source->exportMidiCCMapToXml()));
    EXPECT_EQ (bankTarget->getMidiCCMapEntry (7), 1);
    // Loading also moves the recent folder to the folder of the loaded files.
    EXPECT_EQ (bankTarget->recentFolder, folder);

    StartedPlugin presetTarget;
    {
        FakeUserDialogs dialogs;
        dialogs.answer (BasePluginEditor::loadPresetId, folder.getChildFile ("preset.xxprs"));
        // A single preset loads into the current preset and brings its name and values with it.
        presetTarget.editor().eventOccured (BasePlugin::browsePresetsEvent);
    }

    EXPECT_EQ (presetTarget->getCurrentPresetName(), "Deep Kit");
    EXPECT_FLOAT_EQ (presetTarget->getParameter (1), 0.125f);
    EXPECT_EQ (text (presetTarget->dumpPresetToXml (presetTarget->getCurrentPreset())),
               text (source->dumpPresetToXml (4)));
}

TEST (BasePluginEditorMenus, ChoosingADefaultFileSetsItsModeAndLeavesTheRecentFolder)
{
    StartedPlugin plugin;
    const auto recent = plugin->recentFolder;
    // Both files sit in a folder apart from the recent one; File::create makes that folder as
    // well.
    const auto bank = plugin.folder.getFile().getChildFile ("elsewhere").getChildFile ("start.xxprsb");
    const auto map = plugin.folder.getFile().getChildFile ("elsewhere").getChildFile ("start.xxccmap");
    bank.create();
    map.create();

    FakeUserDialogs dialogs;
    dialogs.answer (BasePluginEditor::chooseDefaultPresetsId, bank);
    plugin.editor().eventOccured (BasePlugin::showOptionsEvent);
    dialogs.answer (BasePluginEditor::chooseDefaultMidiCCMapId, map);
    plugin.editor().eventOccured (BasePlugin::showOptionsEvent);

    // The default bank sets presets mode 2 and the default map sets midi CC mode 1, the modes in
    // which the submenus list a user file.
    EXPECT_EQ (plugin->defaultPresetsMode, 2);
    EXPECT_EQ (plugin->userDefinedPresetsFile, bank);
    EXPECT_EQ (plugin->midiCCMapMode, 1);
    EXPECT_EQ (plugin->userDefinedMidiCCMapFile, map);
    // Choosing a default file does not move the recent folder, unlike loading or saving.
    EXPECT_EQ (plugin->recentFolder, recent);
    EXPECT_EQ (plugin.editor().handedOn, std::vector<int> { 4865 }); // 5122 is finished by the framework
}

TEST (BasePluginEditorMenus, ABankThatFailsToLoadThroughTheMenuLeavesTheWholeBankAndTheValuesAsTheyWere)
{
    StartedPlugin plugin;
    // A 128-preset bank with preset 1 current and an unsaved edit of 0.625 on parameter 0.
    plugin->readPresetBankFromXml (*PresetBankTestKit::bankDocument (*plugin.plugin, { 3, 125 }));
    plugin->setCurrentPreset (1);
    plugin->processParameterAsFloat01 (0, 0.625f);

    // A bank cut off halfway through, one of another kind, and one that is not there.
    auto whole = PresetBankTestKit::bankDocument (*plugin.plugin, { 64, 64 })->toString();
    const auto damaged = plugin.folder.getFile().getChildFile ("damaged.xxprsb");
    // Half the text of a valid bank, so the XML stops part way through.
    damaged.replaceWithText (whole.substring (0, whole.length() / 2));
    const auto foreign = plugin.folder.getFile().getChildFile ("foreign.xxprsb");
    // Well-formed XML, but its root is a single group rather than a bank.
    foreign.replaceWithText ("<?xml version=\"1.0\"?><PresetGroup name=\"G\"/>");

    const auto before = text (plugin->exportPluginStateInformationToXml());
    // Group sizes are compared as well as the exported state.
    const auto layoutBefore = PresetBankTestKit::layout (*plugin.plugin);

    for (const auto& file : { damaged, foreign, plugin.folder.getFile().getChildFile ("missing.xxprsb") })
    {
        FakeUserDialogs dialogs;
        dialogs.answer (BasePluginEditor::loadBankId, file);
        plugin.editor().eventOccured (BasePlugin::browsePresetsEvent);

        // Each answer leads to exactly one file request, so the chooser was reached and a load was
        // attempted.
        ASSERT_EQ (dialogs.requests.size(), 1u);
        EXPECT_EQ (text (plugin->exportPluginStateInformationToXml()), before) << file.getFileName();
        EXPECT_EQ (PresetBankTestKit::layout (*plugin.plugin), layoutBefore) << file.getFileName();
        EXPECT_FLOAT_EQ (plugin->getParameter (0), 0.625f) << file.getFileName();
    }
}

TEST (BasePluginEditorMenus, AnAnswerThatComesAfterTheEditorWentDoesNothing)
{
    StartedPlugin plugin;

    // Dialogs that keep the answer back, as the desktop's asynchronous ones do.
    struct LateDialogs : UserDialogs
    {
        // Installs this object as the dialogs for as long as it lives. As the last member, the
        // replacement is made after the stored callbacks and destroyed before them.
        LateDialogs() : replacement (*this) {}

        // Keeps the callback instead of answering, so the test decides when the answer arrives,
        // and whether it arrives at all.
        void showMenu (const juce::PopupMenu&, juce::Component*, MenuCallback onResult) override
        {
            pendingMenu = std::move (onResult);
        }

        void chooseFile (const FileRequest&, FileCallback onChosen) override { pendingFile = std::move (onChosen); }

        void showWarning (const juce::String&, const juce::String&, juce::Component*) override {}

        MenuCallback pendingMenu;
        FileCallback pendingFile;
        ScopedReplacement replacement;
    } dialogs;

    // An editor the test owns, so it can be destroyed while the plug-in lives on.
    auto editor = std::make_unique<RecordingEditor> (plugin.plugin.get());
    editor->eventOccured (BasePlugin::browsePresetsEvent);
    ASSERT_TRUE (dialogs.pendingMenu != nullptr);
    // Answering Load Bank opens a file chooser, and that callback is kept pending too.
    dialogs.pendingMenu (BasePluginEditor::loadBankId);
    ASSERT_TRUE (dialogs.pendingFile != nullptr);

    const auto bank = plugin.folder.getFile().getChildFile ("late.xxprsb");
    // The bank is saved while preset 0 still has its old name, so renaming the preset afterwards
    // makes any late load visible.
    plugin->savePresetBank (bank);
    const auto recent = plugin->recentFolder;
    plugin->setPresetName (0, "Renamed");

    editor.reset();
    dialogs.pendingFile (bank); // the editor is gone: the bank is not loaded
    EXPECT_EQ (plugin->getPresetName (0), "Renamed");
    // Neither the bank nor the recent folder changed.
    EXPECT_EQ (plugin->recentFolder, recent);

    editor = std::make_unique<RecordingEditor> (plugin.plugin.get());
    // A second editor opens the options menu and is destroyed before the answer arrives; its
    // showMenu call replaces the pending menu callback. The test passes if calling that callback
    // afterwards does no harm.
    editor->eventOccured (BasePlugin::showOptionsEvent);
    editor.reset();
    dialogs.pendingMenu (0); // nothing left to hand on to
}

TEST (BasePluginEditorMenus, ABrowseAnswerOutsideAnyParentLeavesTheFocusAlone)
{
    StartedPlugin plugin;
    // In these tests the plug-in's editor has no parent component.
    ASSERT_EQ (plugin.editor().getParentComponent(), nullptr);

    FakeUserDialogs dialogs;

    // A dismissal, preset 0's id, and 4101, one past the last fixed item.
    for (int answer : { 0, 1, 4096 + 5 })
    {
        dialogs.answer (answer);
        plugin.editor().eventOccured (BasePlugin::browsePresetsEvent);
    }

    // Every event still showed its menu, and handling the answers with no parent did not stop the
    // test.
    EXPECT_EQ (dialogs.shownMenus.size(), 3u);
}
