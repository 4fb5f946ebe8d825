// The drum machine's settings and state documents.

#include "TestDrumMachine.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
// Parses the text, records a non-fatal failure that prints the text when parsing gives no element,
// and returns the result either way.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto e = XmlHelpers::parse (text);
    EXPECT_NE (e, nullptr) << text;
    return e;
}

// Serialises an element with the same writer the machine uses. Parsing an expected literal and
// writing it back through this gives a string that can be compared with exported text whatever
// spacing the literal used. The element must not be null.
juce::String text (const std::unique_ptr<juce::XmlElement>& e)
{
    return XmlHelpers::toText (*e);
}

// Collects the direct children's tag names in document order. Joining them with spaces checks both
// which children are present and their order in one comparison.
juce::StringArray childTags (const juce::XmlElement& e)
{
    juce::StringArray tags;

    for (auto* child : e.getChildIterator())
        tags.add (child->getTagName());

    return tags;
}

// Each test gets a new temporary support location, a machine started on it, and its sequencer.
// Members are initialised in declaration order, so the support file exists before the machine
// starts on it, and the machine exists before the sequencer reference is taken. The sequencer
// reference is usable only while the machine lives.
class DrumMachineStateTest : public ::testing::Test
{
protected:
    juce::TemporaryFile support { "support" };
    std::unique_ptr<TestDrumMachine> machine = TestDrumMachine::start (support.getFile());
    KarvelonSeq& seq = machine->getKarvelonSeq();

    // Wraps the children in the root tag and application attribute that the settings importer
    // accepts. A different application changes nothing, as the test at 116 shows.
    void importSettings (const juce::String& children)
    {
        machine->importUserSettingsFromXml (
            *parse ("<UserSettings application=\"Karvelon\">" + children + "</UserSettings>"));
    }

    // Wraps the children in the root that the state importer accepts. Another root tag or
    // application is ignored, as the test at 262 shows.
    void importState (const juce::String& children)
    {
        machine->importPluginStateInformationFromXml (
            *parse ("<PluginState application=\"Karvelon\">" + children + "</PluginState>"));
    }
};
} // namespace

TEST_F (DrumMachineStateTest, FactorySettingsAreWrittenAfterTheFrameworksOwn)
{
    // The three framework children come first and the drum machine's two follow, so index 3 is
    // AudioOutputSettings and index 4 is InternalSequencer.
    const auto settings = machine->exportUserSettingsToXml();
    EXPECT_EQ (childTags (*settings).joinIntoString (" "),
               "PluginDirectories ResourcesSettings PresetSettings AudioOutputSettings InternalSequencer");

    // A fresh machine is stereo, with every one of the seven voices on output 1.
    const auto expectedOutputs =
        R"(<AudioOutputSettings><OutCharacteristics type="stereo"/><OutAssignations><BD out="1"/><SD out="1"/><LT out="1"/><HT out="1"/><CY out="1"/><OH out="1"/><CH out="1"/></OutAssignations></AudioOutputSettings>)";
    // The sequencer and sync default to on, host mode and note-off default to off, and host play
    // is detected by transport change.
    const auto expectedModes =
        R"(<InternalSequencer><IntSeq state="on"/><IntSync state="on"/><HostMode state="off"/><NoteOff state="off"/><HostPlayDetection type="byTransportChange"/></InternalSequencer>)";
    EXPECT_EQ (XmlHelpers::toText (*settings->getChildElement (3)), text (parse (expectedOutputs)));
    EXPECT_EQ (XmlHelpers::toText (*settings->getChildElement (4)), text (parse (expectedModes)));

    const auto* resources = settings->getChildByName ("ResourcesSettings");
    ASSERT_NE (resources, nullptr);
    // At start the default drum map is the factory mapping.
    EXPECT_EQ (childTags (*resources).joinIntoString (" "), "Presets MidiCCMap DMSeqRes DrumMap");
    EXPECT_EQ (resources->getChildByName ("DrumMap")->getStringAttribute ("default"), "factoryMapping");
}

TEST_F (DrumMachineStateTest, SettingsReadersTakeOnlyKnownWordsAndValidOutputs)
{
    // Voice 1 is set to 4 before the import, so a rejected entry for it can be seen leaving 4 in
    // place.
    machine->setDefaultOutputAssign (1, 4);
    importSettings (R"(<AudioOutputSettings><OutCharacteristics type="Mono"/><OutAssignations>
                          <bd out="3"/><AC out="2"/><SD out="9"/><XY out="2"/><LT out="0"/><HT/><CH out="8"/>
                       </OutAssignations></AudioOutputSettings>
                       <InternalSequencer><IntSeq state="OFF"/><IntSync/><HostMode state="On"/><NoteOff state="on"/>
                          <HostPlayDetection/></InternalSequencer>)");

    // Traced per voice. BD gets 3 because the tag "bd" is matched regardless of case. SD keeps 4
    // because out 9 is rejected. LT is 1 because out 0 is rejected. HT has no attribute and stays
    // 1. CY and OH are absent and stay 1. CH gets 8. AC and XY match no voice.
    const int expected[] = { 3, 4, 1, 1, 1, 1, 8 };

    for (int v = 0; v < 7; ++v)
        EXPECT_EQ (machine->getDefaultOutputAssign (v), expected[v]) << v;

    EXPECT_EQ (machine->getDefaultAudioOutputs(), DrumMachine::stereo);
    // "OFF" reads as off, and IntSync with no state attribute also reads as off. "On" and "on"
    // both read as on.
    EXPECT_FALSE (machine->defaultIntSeqState);
    EXPECT_FALSE (machine->defaultIntSyncState);
    EXPECT_TRUE (machine->defaultHostModeState);
    EXPECT_TRUE (machine->defaultNoteOffState);
    EXPECT_EQ (machine->getHostPlayDetectionType(), DrumMachine::byTransportChange);

    // The readers change the defaults only: the live modes are as they were.
    EXPECT_TRUE (machine->getIntSeqState());
    EXPECT_FALSE (machine->getHostModeState());

    importSettings (R"(<AudioOutputSettings><OutCharacteristics type="mono"/></AudioOutputSettings>
                       <InternalSequencer><HostPlayDetection type="byLowestCNoteOn"/></InternalSequencer>)");
    EXPECT_EQ (machine->getDefaultAudioOutputs(), DrumMachine::mono);
    EXPECT_EQ (machine->getHostPlayDetectionType(), DrumMachine::byLowestCNoteOn);

    // A type with no word is written without one.
    machine->setHostPlayDetectionType ((DrumMachine::HostPlayDetection) 5);
    // A detection value that matches no known word is still written as an element, but with no
    // type attribute.
    const auto settings = machine->exportDefaultIntSeqSettingsToXml();
    const auto* detection = settings->getChildByName ("HostPlayDetection");
    ASSERT_NE (detection, nullptr);
    EXPECT_EQ (detection->getNumAttributes(), 0);
    // Toggling from that unknown value lands on byTransportChange.
    machine->toggleHostPlayDetectionType();
    EXPECT_EQ (machine->getHostPlayDetectionType(), DrumMachine::byTransportChange);
}

TEST_F (DrumMachineStateTest, SettingsOfAnotherPlugInChangeNothing)
{
    const auto before = text (machine->exportUserSettingsToXml());
    // Because the application differs, the whole import is refused, including outputs and modes
    // that would otherwise be valid. The full exported text is compared, so any change at all
    // would show.
    machine->importUserSettingsFromXml (*parse (
        R"(<UserSettings application="Other"><AudioOutputSettings><OutAssignations><BD out="5"/></OutAssignations></AudioOutputSettings><InternalSequencer><IntSeq state="off"/></InternalSequencer></UserSettings>)"));
    EXPECT_EQ (text (machine->exportUserSettingsToXml()), before);
}

TEST_F (DrumMachineStateTest, TheDefaultDrumMapCountsOnlyAnAbsolutePath)
{
    const auto absolute = support.getFile().getChildFile ("mine.kvdrmap").getFullPathName();

    struct Case
    {
        juce::String element;
        int mode;
        juce::String fileName;
    };

    // The cases run in order on one machine, so a case can see what the case before left. An
    // absolute path selects mode 1 and stores only the file name. factoryMapping gives mode 0 and
    // keeps the stored name. A relative path gives mode 1 with the name cleared. The mis-cased
    // "FactoryMapping" does not select the factory mapping, so mode and name stay as the
    // relative-path case left them.
    const Case cases[] = {
        { "<DrumMap default=\"userDefinedDrumMap\" file=\"" + absolute + "\"/>", 1, "mine.kvdrmap" },
        { R"(<DrumMap default="factoryMapping"/>)", 0, "mine.kvdrmap" },
        { R"(<DrumMap default="userDefinedDrumMap" file="relative/mine.kvdrmap"/>)", 1, "" },
        { R"(<DrumMap default="FactoryMapping"/>)", 1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.element);
        importSettings ("<ResourcesSettings>" + c.element + "</ResourcesSettings>");
        EXPECT_EQ (machine->getDefaultDrumMapMode(), c.mode);
        EXPECT_EQ (machine->getUserDefinedDrumMapFileName(), c.fileName);
    }
}

TEST_F (DrumMachineStateTest, TheStateHoldsItsChildrenInOrder)
{
    const auto state = machine->exportPluginStateInformationToXml();
    // The exported state holds its children in this fixed order.
    EXPECT_EQ (childTags (*state).joinIntoString (" "), "KVState InternalSequencer AudioOutputSettings PatternsState "
                                                        "ParametersState PresetsState MidiCCMap DrumMap");

    const auto* modes = state->getChildByName ("InternalSequencer");
    EXPECT_EQ (childTags (*modes).joinIntoString (" "),
               "IntSeq IntSync HostMode NoteOff PattWriteMode AutoFollow DMSeqEditionState");
    EXPECT_EQ (childTags (*state->getChildByName ("AudioOutputSettings")).joinIntoString (" "),
               "TriggerOut OutAssignations");
    // The first child of PatternsState holds one element for each pattern, numPatterns in all.
    EXPECT_EQ (state->getChildByName ("PatternsState")->getChildElement (0)->getNumChildElements(),
               KarvelonSeq::numPatterns);
}

TEST_F (DrumMachineStateTest, TriggerOutputAndOutputsComeFromTheState)
{
    auto* core = machine->getCore();
    // The trigger instrument starts at 4 so the import can be seen changing it.
    core->setTriggerOutputInstrument (4);
    // Voices 1 and 2 are set away from the default so that rejected outputs can be seen leaving
    // them alone.
    machine->setCurrentOutputAssign (1, 5);
    machine->setCurrentOutputAssign (2, 7);

    // An output outside 1-8 is skipped: the voice keeps its output.
    importState (R"(<AudioOutputSettings><TriggerOut state="ON" instrument="sd"/>
                       <OutAssignations><HT out="6"/><AC out="3"/><CY out="9"/><SD out="0"/><LT out="-2"/>
                       </OutAssignations></AudioOutputSettings>)");
    EXPECT_TRUE (core->isTriggerOutputOn());
    // "ON" and "sd" are matched regardless of case, so the trigger output is on and the instrument
    // is 1. HT gets 6. CY out 9 is rejected, so it stays at 1. SD out 0 and LT out -2 are also
    // rejected, so they keep 5 and 7.
    EXPECT_EQ (core->getTriggerOutputInstrument(), 1);
    EXPECT_EQ (machine->getCurrentOutputAssign (3), 6);
    EXPECT_EQ (machine->getCurrentOutputAssign (4), 1);
    EXPECT_EQ (machine->getCurrentOutputAssign (1), 5);
    EXPECT_EQ (machine->getCurrentOutputAssign (2), 7);
    // The output parameter is normalised as (out - 1) / 7 over outputs 1 to 8. HT on output 6
    // therefore gives 5/7.
    EXPECT_FLOAT_EQ (machine->getParameterManager().getParameterAsFloat01 (DrumMachine::firstOutputParameter + 3),
                     5.0f / 7.0f);

    // An unknown instrument abbreviation keeps the previous instrument, 1.
    importState (R"(<AudioOutputSettings><TriggerOut state="on" instrument="XY"/></AudioOutputSettings>)");
    EXPECT_TRUE (core->isTriggerOutputOn());
    EXPECT_EQ (core->getTriggerOutputInstrument(), 1);

    // With no state attribute the trigger output reads as off. For the trigger output, the accent
    // "AC" is accepted as instrument 7.
    importState (R"(<AudioOutputSettings><TriggerOut instrument="AC"/></AudioOutputSettings>)");
    EXPECT_FALSE (core->isTriggerOutputOn());
    EXPECT_EQ (core->getTriggerOutputInstrument(), 7);

    // The export writes the state as a lower-case word and the instrument as its upper-case
    // abbreviation.
    const auto written = machine->exportTriggerOutputCharacteristicsToXml();
    EXPECT_EQ (written->getStringAttribute ("state"), "off");
    EXPECT_EQ (written->getStringAttribute ("instrument"), "AC");
}

TEST_F (DrumMachineStateTest, ModesComeBackInForceAndHostModeBringsPatternWriting)
{
    machine->setIntSeqState (true);
    machine->setHostModeState (true);
    const auto saved = machine->exportPluginStateInformationToXml();
    // With host mode on when saved, pattern writing is stored as on.
    EXPECT_TRUE (DocumentConventions::checkTagStateAttribute (
        saved->getChildByName ("InternalSequencer")->getChildByName ("PattWriteMode")));

    // Both changes are made after saving, so the import must bring host mode back on and sync back
    // on.
    machine->setHostModeState (false);
    machine->setIntSyncState (false);
    machine->importPluginStateInformationFromXml (*saved);
    EXPECT_TRUE (machine->getHostModeState());
    EXPECT_TRUE (machine->getPattWriteModeState());
    EXPECT_TRUE (machine->getIntSyncState());

    // HostMode with no state attribute reads as off, just like the explicit "off" values beside
    // it.
    importState (
        R"(<InternalSequencer><IntSeq state="off"/><HostMode/><PattWriteMode state="off"/></InternalSequencer>)");
    EXPECT_FALSE (machine->getIntSeqState());
    EXPECT_FALSE (machine->getHostModeState());
    EXPECT_FALSE (machine->getPattWriteModeState());
}

TEST_F (DrumMachineStateTest, TheStoredAutoFollowIsTheOneInForceAndOffInTheLengthMode)
{
    // The stored flag is auto follow in force: pattern writing (or host mode) with the internal sequencer on,
    // the length mode off, and auto follow or tap mode on. The length mode and the tap mode switch each
    // other off.
    struct Case
    {
        const char* what;
        bool intSeq, hostMode, pattWrite, autoFollow, tap, length;
        const char* stored;
    };

    const Case cases[] = {
        { "auto follow while writing", true, false, true, true, false, false, "on" },
        { "tap mode while writing", true, false, true, false, true, false, "on" },
        { "auto follow in host mode", true, true, false, true, false, false, "on" },
        { "auto follow with the length mode", true, false, true, true, false, true, "off" },
        { "auto follow and tap mode, then the length mode", true, false, true, true, true, true, "off" },
        { "auto follow without writing", true, false, false, true, false, false, "off" },
        { "auto follow with the sequencer off", false, false, true, true, false, false, "off" },
        { "writing alone", true, false, true, false, false, false, "off" },
    };

    for (const auto& c : cases)
    {
        // Every flag is set in every case, so what the case before left has no say.
        SCOPED_TRACE (c.what);
        machine->setIntSeqState (c.intSeq);
        machine->setHostModeState (c.hostMode);
        machine->setPattWriteModeState (c.pattWrite);
        machine->setAutoFollowModeState (c.autoFollow);
        machine->setTapModeState (c.tap);
        // The length mode is set after the tap mode. In the case where both are true, the length
        // mode wins and the stored auto follow is off.
        machine->setLengthModeState (c.length);

        const auto state = machine->exportPluginStateInformationToXml();
        const auto* stored = state->getChildByName ("InternalSequencer")->getChildByName ("AutoFollow");
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->getStringAttribute ("state"), c.stored);
    }
}

TEST_F (DrumMachineStateTest, AStateOfAnotherRootOrPlugInChangesNothing)
{
    // Voice 2 is moved to output 5 first, so that the edit below, which sets its output back to 1,
    // is a real change.
    machine->setCurrentOutputAssign (2, 5);
    const auto before = text (machine->exportPluginStateInformationToXml());
    auto state = machine->exportPluginStateInformationToXml();
    // Three changes are made: the third output assignment is set to 1, the first sequencer mode is
    // set to off, and the first pattern's name is changed. Any of them would show in the text if
    // either import were accepted.
    state->getChildByName ("AudioOutputSettings")
        ->getChildByName ("OutAssignations")
        ->getChildElement (2)
        ->setAttribute ("out", 1);
    state->getChildByName ("InternalSequencer")->getChildElement (0)->setAttribute ("state", "off");
    state->getChildByName ("PatternsState")->getChildElement (0)->getChildElement (0)->setAttribute ("name", "other");

    // This copy differs from the edited state only in its application attribute.
    auto foreign = std::make_unique<juce::XmlElement> (*state);
    foreign->setAttribute ("application", "Another");
    machine->importPluginStateInformationFromXml (*foreign);

    // This copy differs from the edited state only in its root tag.
    auto otherRoot = std::make_unique<juce::XmlElement> (*state);
    otherRoot->setTagName ("UserSettings");
    machine->importPluginStateInformationFromXml (*otherRoot);

    EXPECT_EQ (text (machine->exportPluginStateInformationToXml()), before);
}

TEST_F (DrumMachineStateTest, TheDrumMapTravelsWithTheState)
{
    // Key 40 is mapped to CY, which is instrument 4, and key 41 to BD.
    machine->importDrumMapFromXml (*parse (
        R"(<DrumMap ver="1.1" name="Song Map"><assign midiKey="40" instrument="CY"/><assign midiKey="41" instrument="BD"/></DrumMap>)"));
    const auto saved = machine->exportPluginStateInformationToXml();

    // The second machine is started on the same support folder. The check that key 40 is not
    // already instrument 4 shows that the later match comes from the restored state.
    auto fresh = TestDrumMachine::start (support.getFile());
    ASSERT_NE (fresh->getAssignedInstrument (40), 4);
    fresh->importPluginStateInformationFromXml (*saved);

    EXPECT_EQ (fresh->getDrumMapName(), "Song Map");

    // All 128 keys are compared, so any key the state dropped or added would fail.
    for (int key = 0; key < 128; ++key)
        EXPECT_EQ (fresh->getAssignedInstrument (key), machine->getAssignedInstrument (key)) << key;

    // The render thread takes the restored map up at its next block.
    fresh->beginRenderBlock();
    EXPECT_EQ (fresh->getRenderDrumMapEntry (40), 4);
}

TEST_F (DrumMachineStateTest, TheRestoredEditedPatternSurvivesTheChainThatFollowsIt)
{
    // The chain comes first in the document but is applied last; it must not move the edited pattern.
    auto state = machine->exportPluginStateInformationToXml();
    auto* chain = state->getChildByName ("KVState")->getChildByName ("ChainPatterns");
    // Setting first above last shows that the import orders the pair: 7 and 3 are read back as
    // first 3 and last 7.
    chain->setAttribute ("first", 7);
    chain->setAttribute ("last", 3);
    chain->setAttribute ("bank", 2);
    state->getChildByName ("InternalSequencer")
        ->getChildByName ("DMSeqEditionState")
        ->getChildByName ("EditedPattern")
        ->setAttribute ("value", 50);

    machine->importPluginStateInformationFromXml (*state);
    EXPECT_EQ (seq.getChainFirst(), 3);
    EXPECT_EQ (seq.getChainLast(), 7);
    EXPECT_EQ (seq.getChainBank(), 2);
    // The edited pattern stays at 50 even though the chain is applied after it.
    EXPECT_EQ (seq.getEditedPatternNumber(), 50);

    // Without an edited pattern in the state, the chain decides as before.
    state->getChildByName ("InternalSequencer")->deleteAllChildElementsWithTagName ("DMSeqEditionState");
    // Example: with bank 4 and first 3, the edited pattern becomes 4 * slotsPerBank + 3, which
    // uses the ordered first value.
    chain->setAttribute ("bank", 4);
    machine->importPluginStateInformationFromXml (*state);
    EXPECT_EQ (seq.getEditedPatternNumber(), 4 * KarvelonSeq::slotsPerBank + 3);
}

TEST_F (DrumMachineStateTest, AFailedSettingsWriteLeavesTheOldFile)
{
    // Only the plug-in's end writes the settings; a write that fails half way (here the file-size limit
    // cuts it short, which stops even root) must leave the file that was there.
    const auto file = machine->getUserSettingsFile();
    // Resetting the machine ends the plug-in, and that end writes the settings file. The file
    // written here is the old file that each failed write must leave in place.
    machine->setDefaultOutputAssign (0, 6);
    machine.reset();
    const auto old = file.loadFileAsString();
    ASSERT_TRUE (old.contains ("out=\"6\""));

    // A limit of 0, 100 or 500 bytes stops the write at a different point each time.
    for (const rlim_t limitBytes : { (rlim_t) 0, (rlim_t) 100, (rlim_t) 500 })
    {
        SCOPED_TRACE ((long) limitBytes);
        auto changed = TestDrumMachine::start (support.getFile());
        // Each start still reads 6, so the file is readable after the failed write before it.
        EXPECT_EQ (changed->getDefaultOutputAssign (0), 6);
        changed->setDefaultOutputAssign (0, 2);

        rlimit saved {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
        // When a write passes RLIMIT_FSIZE, the process is sent SIGXFSZ, whose default action ends
        // the process. Ignoring the signal makes the write fail with an error instead.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = limitBytes;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
        // The machine ends, and so writes the file, while the limit is in force. The limit and the
        // signal handler are restored before the checks, so the checks and the next start can
        // write freely.
        changed.reset();
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);

        // The old text is unchanged, and no second file is left in the settings folder.
        EXPECT_EQ (file.loadFileAsString(), old);
        EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
    }

    // Unhindered, the next end writes the new value.
    auto changed = TestDrumMachine::start (support.getFile());
    // With no limit in force, the end writes the new value 2.
    changed->setDefaultOutputAssign (0, 2);
    changed.reset();
    EXPECT_TRUE (file.loadFileAsString().contains ("<BD out=\"2\"/>"));
}

TEST_F (DrumMachineStateTest, ASettingsFileEditedWrongByHandOutlivesThePlugIn)
{
    const auto file = machine->getUserSettingsFile();
    // Resetting here writes a normal settings file, which is then overwritten by hand with the
    // broken text.
    machine.reset();

    // One letter dropped from a closing tag: the whole file is refused at start-up, and the plug-in's
    // end must not write the defaults over the user's settings.
    const juce::String typo = "<UserSettings application=\"Karvelon\"><AudioOutputSettings><OutAssignations>"
                              "<BD out=\"6\"/></OutAssignations></AudioOutputSetings></UserSettings>";
    ASSERT_TRUE (file.replaceWithText (typo));

    // The broken document is refused whole. BD then has the default output 1, not the 6 in the
    // text.
    auto started = TestDrumMachine::start (support.getFile());
    EXPECT_EQ (started->getDefaultOutputAssign (0), 1);
    started.reset();

    // The refused text is kept unchanged in the sibling file Karvelon.refused.ini.
    EXPECT_EQ (file.getSiblingFile ("Karvelon.refused.ini").loadFileAsString(), typo);
    auto next = TestDrumMachine::start (support.getFile());
    EXPECT_EQ (next->getDefaultOutputAssign (0), 1);
    // The settings file now holds exactly what the machine exports.
    EXPECT_EQ (file.loadFileAsString(), text (next->exportUserSettingsToXml()));
}
