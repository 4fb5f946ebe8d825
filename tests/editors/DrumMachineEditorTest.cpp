/*
 * Tests the drum machine's editor by driving its options menu, its pattern menus and its file
 * choosers, then checking the machine's state or the menu rebuilt afterwards. Each test starts a
 * machine with StartedMachine and sets the states the menu should reflect. It queues answers on a
 * FakeUserDialogs, fires an editor event through eventOccured, and compares the outcome. MenuTable
 * renders a menu as text lines such as "17664 Internal Sequencer [et]": "e" means enabled, "t"
 * means ticked, "---" is a separator, "> Title" opens a sub-menu, and the sub-menu's items are
 * indented by two spaces. FakeUserDialogs also records the menus, chooser requests and warnings
 * the editor shows, and the tests check those records.
 */
#include "FakeUserDialogs.h"
#include "MenuTable.h"
#include "PermissionOverrides.h"
#include "TestDrumMachine.h"

#include "DrumMachineEditor.h"
#include "KarvelonEditor.h"
#include "editor/InstrumentAboutComponent.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A product started headless with its settings in a folder of the test's own, and its editor. */
struct StartedMachine
{
    // Gives each fixture its own folder, with the machine's support files under it and the recent
    // folder pointing at it, so file tests don't touch each other.
    StartedMachine()
    {
        // createTempFile only picks an unused name, so the folder is created here before anything
        // is written inside it.
        folder.createDirectory();
        machine = TestDrumMachine::start (folder.getChildFile ("support"));
        // The chooser tests expect every chooser to open here, and the default-file tests expect
        // this folder to stay unchanged.
        machine->recentFolder = folder;
    }

    // Releases the machine before deleting the folder, so the machine is gone before its support
    // files are removed.
    ~StartedMachine()
    {
        machine.reset();
        folder.deleteRecursively();
    }

    // Lets tests call the machine's own setters and getters directly on the fixture.
    TestDrumMachine* operator->() const { return machine.get(); }

    // Reaches the DrumMachineEditor interface: buildOptionsMenu, eventOccured and the pattern
    // button lookups.
    DrumMachineEditor& editor() const { return *dynamic_cast<DrumMachineEditor*> (machine->getEditor()); }

    DrumMachineCore& core() const { return *machine->getCore(); }

    // Declared before the machine, so the name exists when the constructor body uses it.
    const juce::File folder = juce::File::createTempFile ("dmeditor");
    std::unique_ptr<TestDrumMachine> machine;
};

// Builds the expected menu lines from string literals, for comparison with MenuTable output.
juce::StringArray linesOf (std::initializer_list<const char*> lines)
{
    juce::StringArray result;

    for (auto* line : lines)
        result.add (line);

    return result;
}

/** The lines of the sub-menu with that title, searched through the whole menu. */
juce::StringArray subMenuLines (const juce::PopupMenu& menu, const juce::String& title)
{
    // Searches the whole menu tree, so nested titles such as "Drum Map" are found. A missing title
    // yields a one-line marker instead of a crash, and a failed comparison then names the title
    // that was missing.
    const auto* item = MenuTable::findItem (menu, title);
    return item != nullptr && item->subMenu != nullptr ? MenuTable::lines (*item->subMenu)
                                                       : juce::StringArray ("(no sub-menu " + title + ")");
}

/** One line as MenuTable writes it. */
juce::String item (int id, const juce::String& itemText, bool enabled, bool ticked)
{
    // For example, item (17665, "Internal Synchronization", false, true) gives "17665 Internal
    // Synchronization [t]". An item that is neither enabled nor ticked gets no brackets, as in
    // "4098 Unlink Connection".
    const juce::String flags = juce::String (enabled ? "e" : "") + (ticked ? "t" : "");
    return juce::String (id) + " " + itemText + (flags.isEmpty() ? "" : " [" + flags + "]");
}

juce::String text (const std::unique_ptr<juce::XmlElement>& e)
{
    // Prints a missing export as "(none)", so two exports can be compared as text and a missing
    // one shows up clearly.
    return e != nullptr ? e->toString() : juce::String ("(none)");
}
} // namespace

//==============================================================================
TEST (DrumMachineEditor, TheProductMakesAKarvelonEditorWithTheInstrumentAboutBox)
{
    StartedMachine machine;
    // The product's editor must be a KarvelonEditor, and its about component must be the
    // instrument's.
    EXPECT_NE (dynamic_cast<KarvelonEditor*> (machine->getEditor()), nullptr);
    EXPECT_NE (dynamic_cast<InstrumentAboutComponent*> (machine.editor().getAboutComponent()), nullptr);
}

TEST (DrumMachineEditor, TheOptionsMenuHoldsItsFifteenPositionsThenAbout)
{
    StartedMachine machine;
    // Sets every state and default the menu shows, so each tick in the expected text is fixed.
    machine->setIntSeqState (true);
    machine->setIntSyncState (false);
    machine->setHostModeState (true);
    machine->setNoteOffState (false);
    machine.core().setTriggerOutputState (false);
    machine->setPresetStoringType (BasePlugin::onDemand);
    machine->defaultIntSeqState = true;
    machine->defaultIntSyncState = false;
    machine->defaultHostModeState = true;
    machine->defaultNoteOffState = false;
    machine->setHostPlayDetectionType (DrumMachine::byLowestCNoteOn);
    machine->setDefaultDrumMapMode (0);
    machine->defaultPresetsMode = 0;
    machine->midiCCMapMode = 0;

    // Assigns voice v to output v + 1, which gives "BD(1) SD(2) LT(3) HT(4)" and "CY(5) OH(6)
    // CH(7)": seven voices spread over two disabled -1 lines.
    for (int v = 0; v < 7; ++v)
        machine->setDefaultOutputAssign (v, v + 1);

    // The ticks follow the settings above. The sequencer and host mode are on, trigger output is
    // off so "off" is ticked, detection is by lowest C, storing is on demand, and every resource
    // mode is 0, which ticks the factory or no-mapping choice.
    const auto expected = linesOf ({
        "17664 Internal Sequencer [et]",
        "17665 Internal Synchronization [e]",
        "17666 Host Mode [et]",
        "17667 Note Off [e]",
        "---",
        "> Trigger Output [e]",
        "  18000 off [et]",
        "  ---",
        "  18016 BD [e]",
        "  18017 SD [e]",
        "  18018 LT [e]",
        "  18019 HT [e]",
        "  18020 CY [e]",
        "  18021 OH [e]",
        "  18022 CH [e]",
        "  18023 AC [e]",
        "---",
        "4096 Midi Learn Mode [e]",
        "4098 Unlink Connection",
        "4099 Load Midi CC Map [e]",
        "4100 Save Midi CC Map [e]",
        "---",
        "17936 Load Drum Map [e]",
        "17937 Save Drum Map [e]",
        "---",
        "> Default Settings [e]",
        "  > Output Assigns [e]",
        "    17152 Set Current Choice As Default [e]",
        "    17153 Reset To Factory Settings [e]",
        "    ---",
        "    -1 BD(1) SD(2) LT(3) HT(4) ",
        "    -1 CY(5) OH(6) CH(7) ",
        "  ---",
        "  16386 Internal Sequencer [et]",
        "  16387 Internal Synchronization [e]",
        "  16388 Host Mode [et]",
        "  16389 Note Off [e]",
        "  ---",
        "  > Host Play Detection [e]",
        "    17920 By Transport Change [e]",
        "    17921 By Lowest C Note On [et]",
        "  ---",
        "  > Preset Storing [e]",
        "    4352 Automatic [e]",
        "    4353 On Demand [et]",
        "> Default Resources [e]",
        "  > Presets [e]",
        "    5120 Use Factory Presets [et]",
        "    5121 Use Clear Presets [e]",
        "    ---",
        "    5122 Choose File [e]",
        "  > Patterns [e]",
        "    20992 Use Factory Patterns [et]",
        "    20993 Use Clear Patterns [e]",
        "    ---",
        "    20994 Choose File [e]",
        "  > Midi CC Map [e]",
        "    4864 No Mapping [et]",
        "    ---",
        "    4865 Choose File [e]",
        "  > Drum Map [e]",
        "    17952 Factory Mapping [et]",
        "    ---",
        "    17953 Choose File [e]",
        "---",
        "4104 About [e]",
    });

    // Both sides are joined into one string, so a mismatch shows the whole menu at once.
    EXPECT_EQ (MenuTable::lines (machine.editor().buildOptionsMenu()).joinIntoString ("\n"),
               expected.joinIntoString ("\n"));
}

TEST (DrumMachineEditor, WithTheSequencerOffTheModesAreDisabledButKeepTheirTicks)
{
    struct Case
    {
        bool sequencer, sync, hostMode, noteOff;
    };

    // Cases: sequencer off with the other modes on; sequencer off with mixed modes; sequencer on
    // with host mode off.
    const Case cases[] = { { false, true, true, true }, { false, false, true, false }, { true, true, false, true } };

    for (const auto& c : cases)
    {
        StartedMachine machine;
        // The sequencer is switched on before the other modes are set, and set to the case's value
        // only afterwards, so the modes are always set while it is on.
        machine->setIntSeqState (true);
        machine->setIntSyncState (c.sync);
        machine->setHostModeState (c.hostMode);
        machine->setNoteOffState (c.noteOff);
        machine->setIntSeqState (c.sequencer);

        machine->defaultIntSeqState = c.sequencer;
        machine->defaultIntSyncState = c.sync;
        machine->defaultHostModeState = c.hostMode;
        machine->defaultNoteOffState = c.noteOff;

        const auto menu = machine.editor().buildOptionsMenu();
        const auto lines = MenuTable::lines (menu);
        const auto defaults = subMenuLines (menu, "Default Settings");

        // Internal Sequencer is always enabled. The other three are enabled only when the
        // sequencer is on, but they keep their own ticks. For case one, Host Mode reads "17666
        // Host Mode [t]".
        EXPECT_EQ (lines[0], item (17664, "Internal Sequencer", true, c.sequencer));
        EXPECT_EQ (lines[1], item (17665, "Internal Synchronization", c.sequencer, c.sync));
        EXPECT_EQ (lines[2], item (17666, "Host Mode", c.sequencer, c.hostMode));
        EXPECT_EQ (lines[3], item (17667, "Note Off", c.sequencer, c.noteOff));

        // The defaults follow the default state of the sequencer the same way.
        EXPECT_TRUE (defaults.contains (item (16386, "Internal Sequencer", true, c.sequencer)));
        // The defaults sub-menu is checked with contains, because only the presence of these lines
        // matters here, not where they sit.
        EXPECT_TRUE (defaults.contains (item (16387, "Internal Synchronization", c.sequencer, c.sync)));
        EXPECT_TRUE (defaults.contains (item (16388, "Host Mode", c.sequencer, c.hostMode)));
        EXPECT_TRUE (defaults.contains (item (16389, "Note Off", c.sequencer, c.noteOff)));
    }
}

TEST (DrumMachineEditor, TheTriggerOutputIsOffOrOneOfEightInstrumentsAndOffKeepsTheInstrument)
{
    StartedMachine machine;
    // Sets instrument 2 while the output is off, so the first step shows that choosing an
    // instrument replaces it.
    machine.core().setTriggerOutputInstrument (2);
    machine.core().setTriggerOutputState (false);
    FakeUserDialogs dialogs;

    struct Step
    {
        int answer;
        bool on;
        int instrument;
        const char* ticked; // the one ticked line of the sub-menu afterwards
    };

    // Ids 18016 to 18023 select instruments 0 to 7, so 18022 is CH, which is 6. 18000 turns the
    // output off and keeps instrument 6, and 18023 then gives AC, which is 7.
    const Step steps[] = { { 18022, true, 6, "18022 CH [et]" },
                           { 18000, false, 6, "18000 off [et]" },
                           { 18023, true, 7, "18023 AC [et]" },
                           { 18016, true, 0, "18016 BD [et]" } };

    // Ten lines: "off", a separator, and the eight instruments.
    EXPECT_EQ (subMenuLines (machine.editor().buildOptionsMenu(), "Trigger Output").size(), 10);

    for (const auto& step : steps)
    {
        // The queued id is picked when the options event shows the menu.
        dialogs.answer (step.answer);
        machine.editor().eventOccured (BasePlugin::showOptionsEvent);

        EXPECT_EQ (machine.core().isTriggerOutputOn(), step.on) << step.answer;
        EXPECT_EQ (machine.core().getTriggerOutputInstrument(), step.instrument) << step.answer;

        juce::StringArray ticked;

        // Gathers every ticked line, whose flags end in "t]", with its indentation trimmed.
        // Exactly one line may be ticked.
        for (const auto& line : subMenuLines (machine.editor().buildOptionsMenu(), "Trigger Output"))
            if (line.endsWith ("t]"))
                ticked.add (line.trim());

        EXPECT_EQ (ticked, juce::StringArray (step.ticked)) << step.answer;
    }
}

TEST (DrumMachineEditor, OptionsAnswersChangeModesDefaultsAndDetection)
{
    struct Case
    {
        int answer;
        // before asserts the starting state the answer should change, and after checks the change.
        std::function<bool (TestDrumMachine&)> before, after;
    };

    // The mode ids and the default mode ids flip their state. 17921 switches detection to lowest
    // C. 17152 copies the current assign of voice 3 (5) into the default. 17952 moves the default
    // drum map mode from 1 to 0.
    const Case cases[] = {
        { 17664, [] (TestDrumMachine& m) { return m.getIntSeqState(); },
          [] (TestDrumMachine& m) { return ! m.getIntSeqState(); } },
        { 17665, [] (TestDrumMachine& m) { return m.getIntSyncState(); },
          [] (TestDrumMachine& m) { return ! m.getIntSyncState(); } },
        { 17666, [] (TestDrumMachine& m) { return ! m.getHostModeState(); },
          [] (TestDrumMachine& m) { return m.getHostModeState(); } },
        { 17667, [] (TestDrumMachine& m) { return ! m.getNoteOffState(); },
          [] (TestDrumMachine& m) { return m.getNoteOffState(); } },
        { 16386, [] (TestDrumMachine& m) { return m.defaultIntSeqState; },
          [] (TestDrumMachine& m) { return ! m.defaultIntSeqState; } },
        { 16387, [] (TestDrumMachine& m) { return m.defaultIntSyncState; },
          [] (TestDrumMachine& m) { return ! m.defaultIntSyncState; } },
        { 16388, [] (TestDrumMachine& m) { return ! m.defaultHostModeState; },
          [] (TestDrumMachine& m) { return m.defaultHostModeState; } },
        { 16389, [] (TestDrumMachine& m) { return ! m.defaultNoteOffState; },
          [] (TestDrumMachine& m) { return m.defaultNoteOffState; } },
        { 17921, [] (TestDrumMachine& m) { return m.getHostPlayDetectionType() == DrumMachine::byTransportChange; },
          [] (TestDrumMachine& m) { return m.getHostPlayDetectionType() == DrumMachine::byLowestCNoteOn; } },
        { 17152, [] (TestDrumMachine& m) { return m.getDefaultOutputAssign (3) == 1; },
          [] (TestDrumMachine& m) { return m.getDefaultOutputAssign (3) == 5; } },
        { 17952, [] (TestDrumMachine& m) { return m.getDefaultDrumMapMode() == 1; },
          [] (TestDrumMachine& m) { return m.getDefaultDrumMapMode() == 0; } },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh machine with the same start, so no answer's effect leaks into the
        // next case.
        StartedMachine machine;
        machine->setIntSeqState (true);
        machine->setIntSyncState (true);
        machine->setHostModeState (false);
        machine->setNoteOffState (false);
        machine->defaultIntSeqState = true;
        machine->defaultIntSyncState = true;
        machine->defaultHostModeState = false;
        machine->defaultNoteOffState = false;
        machine->setHostPlayDetectionType (DrumMachine::byTransportChange);
        machine->setDefaultOutputAssign (3, 1);
        machine->setCurrentOutputAssign (3, 5);
        machine->setDefaultDrumMapMode (1);

        // An ASSERT here ends the test, because the after check would mean nothing from a wrong
        // start.
        ASSERT_TRUE (c.before (*machine.machine)) << c.answer;
        FakeUserDialogs dialogs;
        dialogs.answer (c.answer);
        machine.editor().eventOccured (BasePlugin::showOptionsEvent);
        EXPECT_TRUE (c.after (*machine.machine)) << c.answer;
    }

    // The default output assignment goes back to the factory's, not the current one.
    StartedMachine machine;
    // Neither 6 nor 5 is the factory value of 1 that is expected after the reset, so the check
    // shows which source the reset used.
    machine->setDefaultOutputAssign (3, 6);
    machine->setCurrentOutputAssign (3, 5);
    FakeUserDialogs dialogs;
    dialogs.answer (17153);
    machine.editor().eventOccured (BasePlugin::showOptionsEvent);
    EXPECT_EQ (machine->getDefaultOutputAssign (3), 1);
    EXPECT_EQ (machine->getCurrentOutputAssign (3), 5);
}

TEST (DrumMachineEditor, AnswersItDoesNotHandleReachTheSequencersDefaultPatternsHandler)
{
    StartedMachine machine;
    FakeUserDialogs dialogs;

    // 20993 is the sequencer's "Use Clear Patterns"; 4352 is handed on by the framework and ignored there.
    dialogs.answer (20993);
    // The first answer ticks Clear Patterns in the sequencer's Patterns sub-menu.
    machine.editor().eventOccured (BasePlugin::showOptionsEvent);
    EXPECT_TRUE (
        subMenuLines (machine.editor().buildOptionsMenu(), "Patterns").contains ("20993 Use Clear Patterns [et]"));

    dialogs.answer (4352);
    machine.editor().eventOccured (BasePlugin::showOptionsEvent);
    // After the framework's 4352, preset storing is automatic and the sequencer's Clear Patterns
    // choice is still ticked.
    EXPECT_EQ (machine->getPresetStoringType(), BasePlugin::automatic);
    EXPECT_TRUE (
        subMenuLines (machine.editor().buildOptionsMenu(), "Patterns").contains ("20993 Use Clear Patterns [et]"));
}

TEST (DrumMachineEditor, ThePatternMenusOpenOnlyWithTheInternalSequencer)
{
    StartedMachine machine;
    FakeUserDialogs dialogs;

    // With the sequencer off, neither pattern event shows a menu.
    machine->setIntSeqState (false);
    machine.editor().eventOccured (DrumMachineEditor::loadPatternsEvent);
    machine.editor().eventOccured (DrumMachineEditor::savePatternsEvent);
    EXPECT_TRUE (dialogs.shownMenus.empty());

    machine->setIntSeqState (true);
    machine.editor().eventOccured (DrumMachineEditor::loadPatternsEvent);
    machine.editor().eventOccured (DrumMachineEditor::savePatternsEvent);
    // The ASSERT guards the indexing below.
    ASSERT_EQ (dialogs.shownMenus.size(), 2u);
    EXPECT_EQ (MenuTable::lines (dialogs.shownMenus[0].menu),
               linesOf ({ "18176 Load Pattern [e]", "18177 Load Pattern Bank [e]" }));
    EXPECT_EQ (MenuTable::lines (dialogs.shownMenus[1].menu),
               linesOf ({ "18432 Save Pattern [e]", "18433 Save Pattern Bank [e]" }));

    // Each opens at its pattern button, or at the mouse when the skin has none.
    const auto expectPlace = [&machine] (const FakeUserDialogs::ShownMenu& shown, const char* button)
    {
        // Which placement to expect depends on whether the skin has the named button, so the check
        // holds for any skin.
        if (machine.editor().getComponentByName (button) != nullptr)
            EXPECT_EQ (shown.attachedTo, button);
        else
            EXPECT_TRUE (shown.atMouse) << button;
    };

    expectPlace (dialogs.shownMenus[0], DrumMachineEditor::patternPrevButtonName);
    expectPlace (dialogs.shownMenus[1], DrumMachineEditor::patternNextButtonName);
    // No answer was queued, so both menus close without a choice and no chooser is asked for.
    EXPECT_TRUE (dialogs.requests.empty()); // dismissed: no chooser
}

TEST (DrumMachineEditor, EachChooserAsksWithItsTitlePatternsAndKind)
{
    struct Case
    {
        int event, answer;
        const char* title;
        const char* patterns;
        bool forSaving;
    };

    // Drum maps use *.kvdrmap, single patterns *.kvptr and banks *.kvptrb. forSaving tells a save
    // dialog from an open one.
    const Case cases[] = {
        { BasePlugin::showOptionsEvent, 17936, "Load drum map", "*.kvdrmap", false },
        { BasePlugin::showOptionsEvent, 17937, "Save drum map", "*.kvdrmap", true },
        { BasePlugin::showOptionsEvent, 17953, "Choose default Drum Map file", "*.kvdrmap", false },
        { DrumMachineEditor::loadPatternsEvent, 18176, "Load single pattern", "*.kvptr", false },
        { DrumMachineEditor::loadPatternsEvent, 18177, "Load pattern bank", "*.kvptrb", false },
        { DrumMachineEditor::savePatternsEvent, 18432, "Save current pattern", "*.kvptr", true },
        { DrumMachineEditor::savePatternsEvent, 18433, "Save pattern bank", "*.kvptrb", true },
    };

    for (const auto& c : cases)
    {
        StartedMachine machine;
        machine->setIntSeqState (true);
        FakeUserDialogs dialogs;
        dialogs.answer (c.answer);
        machine.editor().eventOccured (c.event);

        // Also checks that the chooser starts in machine.folder, the recent folder set by the
        // fixture.
        dialogs.expectOneRequest (c.title, c.patterns, c.forSaving, machine.folder);
    }
}

TEST (DrumMachineEditor, ADrumMapAPatternAndAPatternBankSavedThroughTheMenusLoadIntoAFreshMachine)
{
    StartedMachine source;
    source->setIntSeqState (true);
    auto& seq = source->getKarvelonSeq();

    // Patterns 0, 5 and 95 each get a distinct name, tempo and steps, including a step at p % 16
    // (0, 5 and 15), so a lost or misplaced pattern changes the exported bank.
    for (int p : { 0, 5, 95 })
    {
        auto& pattern = seq.getPattern (p);
        pattern.setName ("Made " + juce::String (p));
        pattern.setTempo (90.0 + p);
        pattern.setLength (12);
        pattern.setStepValue (0, p % 16, KarvelonStep::accentedValue);
        pattern.setStepValue (6, 3, KarvelonStep::normalValue);
    }

    // A cleared map differs from the factory one, which assigns note 36, so a load can be seen.
    source->clearDrumMap();
    const auto folder = source.folder.getChildFile ("files");
    folder.createDirectory();

    {
        FakeUserDialogs dialogs;
        // Each answer carries a file. "map.TXT" is saved as "map.kvdrmap", "one" gains ".kvptr",
        // and "all.KVPTRB" is kept as it is, as the checks below show.
        dialogs.answer (DrumMachineEditor::saveDrumMapId, folder.getChildFile ("map.TXT"));
        source.editor().eventOccured (BasePlugin::showOptionsEvent);
        dialogs.answer (DrumMachineEditor::savePatternId, folder.getChildFile ("one"));
        source.editor().eventOccured (DrumMachineEditor::savePatternsEvent);
        dialogs.answer (DrumMachineEditor::savePatternBankId, folder.getChildFile ("all.KVPTRB"));
        source.editor().eventOccured (DrumMachineEditor::savePatternsEvent);
    }

    EXPECT_TRUE (folder.getChildFile ("map.kvdrmap").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("one.kvptr").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("all.KVPTRB").existsAsFile());

    StartedMachine bankTarget;
    bankTarget->setIntSeqState (true);
    // An ASSERT confirms that note 36 starts assigned, so -1 after the load proves the cleared map
    // arrived.
    ASSERT_NE (bankTarget->getAssignedInstrument (36), -1); // the factory map
    {
        FakeUserDialogs dialogs;
        dialogs.answer (DrumMachineEditor::loadDrumMapId, folder.getChildFile ("map.kvdrmap"));
        bankTarget.editor().eventOccured (BasePlugin::showOptionsEvent);
        dialogs.answer (DrumMachineEditor::loadPatternBankId, folder.getChildFile ("all.KVPTRB"));
        bankTarget.editor().eventOccured (DrumMachineEditor::loadPatternsEvent);
    }

    EXPECT_EQ (bankTarget->getAssignedInstrument (36), -1);
    EXPECT_EQ (text (bankTarget->exportDrumMapToXml()), text (source->exportDrumMapToXml()));
    EXPECT_EQ (text (bankTarget->getSeq()->exportPatternBankToXml (DrumMachineSeq::common)),
               text (source->getSeq()->exportPatternBankToXml (DrumMachineSeq::common)));
    // A load through the menu moves the recent folder to the file's folder.
    EXPECT_EQ (bankTarget->recentFolder, folder);

    StartedMachine patternTarget;
    patternTarget->setIntSeqState (true);
    {
        FakeUserDialogs dialogs;
        dialogs.answer (DrumMachineEditor::loadPatternId, folder.getChildFile ("one.kvptr"));
        patternTarget.editor().eventOccured (DrumMachineEditor::loadPatternsEvent);
    }

    // A single pattern loads into the edited pattern. It is compared with the source's edited
    // pattern, whose name is "Made 0".
    const auto edited = patternTarget->getSeq()->getEditedPatternNumber();
    EXPECT_EQ (text (patternTarget->getSeq()->exportPatternToXml (edited, DrumMachineSeq::common)),
               text (source->getSeq()->exportPatternToXml (source->getSeq()->getEditedPatternNumber(),
                                                           DrumMachineSeq::common)));
    EXPECT_EQ (patternTarget->getKarvelonSeq().getPattern (edited).getName(), "Made 0");
}

TEST (DrumMachineEditor, ChoosingADefaultDrumMapFileSetsItsModeAndLeavesTheRecentFolder)
{
    StartedMachine machine;
    const auto map = machine.folder.getChildFile ("elsewhere").getChildFile ("studio.kvdrmap");
    map.getParentDirectory().createDirectory();
    // Writes the machine's current map to a file in a folder other than the recent one.
    machine->saveDrumMap (map);

    FakeUserDialogs dialogs;
    dialogs.answer (DrumMachineEditor::chooseDefaultDrumMapId, map);
    machine.editor().eventOccured (BasePlugin::showOptionsEvent);

    EXPECT_EQ (machine->getDefaultDrumMapMode(), 1);
    // Choosing a default file leaves the recent folder where it was, unlike loading and saving.
    EXPECT_EQ (machine->recentFolder, machine.folder);
    // The sub-menu now ticks a disabled "User Defined" line, follows it with a disabled line
    // holding the file name, and unticks Factory Mapping.
    EXPECT_EQ (subMenuLines (machine.editor().buildOptionsMenu(), "Drum Map"),
               linesOf ({ "17952 Factory Mapping [e]", "---", "-1 User Defined [et]", "-1 studio.kvdrmap",
                          "17953 Choose File [e]" }));
}

TEST (DrumMachineEditor, ADrumMapSavedThroughTheMenuLoadsIntoAFreshMachineAndAFailedLoadChangesNothing)
{
    StartedMachine source;
    source->clearDrumMap();
    const auto folder = source.folder.getChildFile ("maps");
    folder.createDirectory();

    {
        FakeUserDialogs dialogs;
        // "empty.TXT" is saved as "empty.kvdrmap", which the next check expects.
        dialogs.answer (DrumMachineEditor::saveDrumMapId, folder.getChildFile ("empty.TXT"));
        source.editor().eventOccured (BasePlugin::showOptionsEvent);
    }

    const auto saved = folder.getChildFile ("empty.kvdrmap");
    ASSERT_TRUE (saved.existsAsFile());

    StartedMachine target;
    ASSERT_NE (target->getAssignedInstrument (36), -1); // the factory map
    const auto factory = text (target->exportDrumMapToXml());

    // A map cut off halfway and a document of another kind are refused whole.
    const auto damaged = folder.getChildFile ("damaged.kvdrmap");
    // The first half of the factory map's XML, so the document is cut off.
    damaged.replaceWithText (factory.substring (0, factory.length() / 2));
    const auto foreign = folder.getChildFile ("foreign.kvdrmap");
    // Well-formed XML whose root is of another kind.
    foreign.replaceWithText ("<?xml version=\"1.0\"?><PresetBank name=\"x\"/>");

    for (const auto& file : { damaged, foreign })
    {
        FakeUserDialogs dialogs;
        dialogs.answer (DrumMachineEditor::loadDrumMapId, file);
        target.editor().eventOccured (BasePlugin::showOptionsEvent);
        // After each refused file the map still matches the factory export.
        EXPECT_EQ (text (target->exportDrumMapToXml()), factory) << file.getFileName();
    }

    {
        FakeUserDialogs dialogs;
        dialogs.answer (DrumMachineEditor::loadDrumMapId, saved);
        target.editor().eventOccured (BasePlugin::showOptionsEvent);
    }

    EXPECT_EQ (target->getAssignedInstrument (36), -1);
    EXPECT_EQ (text (target->exportDrumMapToXml()), text (source->exportDrumMapToXml()));
    EXPECT_EQ (target->recentFolder, folder);
}

TEST (DrumMachineEditor, TheDefaultPatternsSubMenuShowsAChosenBankFileAsUserDefined)
{
    StartedMachine machine;
    const auto bank = machine.folder.getChildFile ("elsewhere").getChildFile ("grooves.kvptrb");
    bank.getParentDirectory().createDirectory();

    juce::String askedTitle;
    // Replaces the sequencer's chooser for the default bank with one that records the title and
    // returns the bank directly. The bank file itself is never written.
    machine->getSeq()->setDefaultBankChooser (
        [&] (const juce::String& title, const juce::File&, const juce::String&)
        {
            askedTitle = title;
            return bank;
        });

    FakeUserDialogs dialogs;
    // 20994 is Choose File in the Patterns sub-menu, so it reaches the chooser set above.
    dialogs.answer (20994);
    machine.editor().eventOccured (BasePlugin::showOptionsEvent);

    EXPECT_EQ (askedTitle, "Choose default patterns bank file");
    EXPECT_EQ (subMenuLines (machine.editor().buildOptionsMenu(), "Patterns"),
               linesOf ({ "20992 Use Factory Patterns [e]", "20993 Use Clear Patterns [e]", "---",
                          "-1 User Defined [et]", "-1 grooves.kvptrb", "20994 Choose File [e]" }));
    EXPECT_EQ (machine->recentFolder, machine.folder);
}

TEST (DrumMachineEditor, APatternBankThatFailsToLoadThroughTheMenuLeavesEveryPatternAsItWas)
{
    StartedMachine machine;
    machine->setIntSeqState (true);
    machine->getKarvelonSeq().getPattern (3).setName ("Kept");
    const auto before = text (machine->getSeq()->exportPatternBankToXml (DrumMachineSeq::common));

    // "Kept" is renamed in the file, so even a partly applied load would change the export.
    const auto whole = before.replace ("Kept", "Replaced");
    const auto damaged = machine.folder.getChildFile ("damaged.kvptrb");
    damaged.replaceWithText (whole.substring (0, whole.length() / 2));
    const auto foreign = machine.folder.getChildFile ("foreign.kvptrb");
    // Renames every "Karvelon" in an otherwise complete bank document.
    foreign.replaceWithText (whole.replace ("Karvelon", "Another"));

    for (const auto& file : { damaged, foreign })
    {
        FakeUserDialogs dialogs;
        dialogs.answer (DrumMachineEditor::loadPatternBankId, file);
        machine.editor().eventOccured (DrumMachineEditor::loadPatternsEvent);
        // Each attempt makes exactly one chooser request.
        ASSERT_EQ (dialogs.requests.size(), 1u);
        EXPECT_EQ (text (machine->getSeq()->exportPatternBankToXml (DrumMachineSeq::common)), before)
            << file.getFileName();
    }
}

TEST (DrumMachineEditor, EverySaveThatFailsIsShownWithTheFileAndTheReasonAndAGoodOneIsNot)
{
    const struct
    {
        // Each save is reached through its event and id, and carries the extension its file gets.
        int event, id;
        const char* extension;
    } saves[] = {
        { BasePlugin::browsePresetsEvent, BasePluginEditor::savePresetId, ".kvprs" },
        { BasePlugin::browsePresetsEvent, BasePluginEditor::saveBankId, ".kvprsb" },
        { BasePlugin::showOptionsEvent, BasePluginEditor::saveMidiCCMapId, ".kvccmap" },
        { BasePlugin::showOptionsEvent, DrumMachineEditor::saveDrumMapId, ".kvdrmap" },
        { DrumMachineEditor::savePatternsEvent, DrumMachineEditor::savePatternId, ".kvptr" },
        { DrumMachineEditor::savePatternsEvent, DrumMachineEditor::savePatternBankId, ".kvptrb" },
    };

    StartedMachine machine;
    machine->setIntSeqState (true);
    const auto folder = machine.folder.getChildFile ("saves");
    const auto locked = machine.folder.getChildFile ("locked");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (locked.createDirectory());
    // Removes write permission from the locked folder, so saving into it should fail with
    // "Permission denied".
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    const auto device = PermissionOverrides::characterDevicePath (folder);
    // When no device node can be made, the device case is skipped (its runs flag is false) and
    // reported as left out.
    const auto deviceMade = PermissionOverrides::makeCharacterDevice (folder);

    if (deviceMade.failed())
        PermissionOverrides::reportLeftOut ("a device",
                                            "no device node can be made here (" + deviceMade.getErrorMessage() + ")");

    // Drops root's permission overrides while in scope, so the read-only folder really refuses
    // writes. When that cannot be done, the locked case is skipped.
    const PermissionOverrides::ScopedWithout noOverrides;

    if (! noOverrides.holds())
        PermissionOverrides::reportLeftOut (
            "a read-only folder", "root's permission overrides cannot be dropped here (" + noOverrides.whyNot + ")");

    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.extension);

        // The chooser answers a name without the extension: the menu puts it on before saving.
        const auto good = folder.getChildFile (juce::String ("good") + save.extension);
        const auto link = folder.getChildFile (juce::String ("device") + save.extension);
        const auto refused = locked.getChildFile (juce::String ("doc") + save.extension);
        // Each extension gets a link named "device" plus that extension, pointing at the device.
        // The warning therefore names the chosen link first and the device path second.
        ASSERT_EQ (::symlink (device.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        const struct
        {
            juce::File chosen;
            bool runs;
            juce::String warning; // empty: none
        } cases[] = {
            { good.withFileExtension (""), true, {} },
            { link.withFileExtension (""), deviceMade.wasOk(),
              "\"" + link.getFullPathName() + "\" was not saved: cannot write \"" + device +
                  "\": it is a character device, not a regular file" },
            { refused.withFileExtension (""), noOverrides.holds(),
              "\"" + refused.getFullPathName() + "\" was not saved: cannot write \"" + refused.getFullPathName() +
                  "\": Permission denied" },
        };

        for (const auto& c : cases)
        {
            if (! c.runs)
                continue;

            SCOPED_TRACE (c.chosen.getFileName());
            FakeUserDialogs dialogs;
            dialogs.answer (save.id, c.chosen);
            machine.editor().eventOccured (save.event);

            // An ASSERT guarantees exactly one chooser request before the warnings are checked.
            ASSERT_EQ (dialogs.requests.size(), 1u);

            if (c.warning.isEmpty())
            {
                EXPECT_EQ (dialogs.shownWarnings.size(), 0u);
                EXPECT_TRUE (good.existsAsFile());
                continue;
            }

            EXPECT_EQ (dialogs.shownWarnings.size(), 1u);

            // Skips indexing when the count check above has already failed.
            if (dialogs.shownWarnings.empty())
                continue;

            EXPECT_EQ (dialogs.shownWarnings[0].title, "Not saved");
            EXPECT_EQ (dialogs.shownWarnings[0].message, c.warning);
            // The warning must be shown over the editor itself.
            EXPECT_EQ (dialogs.shownWarnings[0].over, &machine.editor());
        }

        if (noOverrides.holds())
        {
            // A refused save must not leave a file behind.
            EXPECT_FALSE (refused.exists());
        }
    }

    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}
