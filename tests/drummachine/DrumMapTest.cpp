// The drum map: documents of both versions, files, the bundle's map and the key queries.

#include "TestDrumMachine.h"
#include "XmlText.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the host's display refreshes. */
struct HostDisplayCounter : public juce::AudioProcessorListener
{
    // Parameter changes are ignored. Only whole-processor changes, which the host sees as display
    // refreshes, are counted.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++count; }

    int count = 0;
};

class DrumMapTest : public ::testing::Test
{
protected:
    // The counter is registered for each test and removed in TearDown, before the machine is
    // destroyed.
    void SetUp() override
    {
        machine = TestDrumMachine::start (support.getFile());
        machine->addListener (&host);
    }

    void TearDown() override { machine->removeListener (&host); }

    void import (const char* text) { machine->importDrumMapFromXml (*parseXmlText (text)); }

    /** Key -> instrument for every mapped key. */
    std::map<int, int> mapping() const
    {
        // Only keys that isNoteAssigned reports are entered, so an empty map means that no key is
        // mapped.
        std::map<int, int> entries;

        for (int key = 0; key < 128; ++key)
            if (machine->isNoteAssigned (key))
                entries[key] = machine->getAssignedInstrument (key);

        return entries;
    }

    juce::TemporaryFile support { "support" };
    // The suffix matches the drum-map file extension checked at 446.
    juce::TemporaryFile file { ".kvdrmap" };
    HostDisplayCounter host;
    std::unique_ptr<TestDrumMachine> machine;
};
} // namespace

TEST_F (DrumMapTest, TheFactoryMapPlaysEveryVoiceOnItsGeneralMidiKey)
{
    // Instruments are numbered 0 to 6 in the order BD, SD, LT, HT, CY, OH, CH. For example, 42
    // maps to 6, which is CH.
    const std::map<int, int> expected { { 36, 0 }, { 38, 1 }, { 45, 2 }, { 50, 3 }, { 49, 4 }, { 46, 5 }, { 42, 6 } };
    EXPECT_EQ (mapping(), expected);
    EXPECT_EQ (machine->getAssignedInstrumentFullName (42), "Closed Hi Hat");
    EXPECT_EQ (machine->getDrumMapFileExtension(), ".kvdrmap");
    EXPECT_EQ (machine->getAllDrumMapFileTypes(), "*.kvdrmap");
}

TEST_F (DrumMapTest, ExportGroupsByVoiceWithKeysAscendingAndReadsBackTheSame)
{
    import (R"(<DrumMap ver="1.1" name="Two kicks"><assign midiKey="38" instrument="SD"/>
               <assign midiKey="36" instrument="BD"/><assign midiKey="35" instrument="bd"/></DrumMap>)");

    const auto exported = machine->exportDrumMapToXml();
    ASSERT_NE (exported, nullptr);
    // The attributes are written in this order: application, ver, name.
    EXPECT_EQ (exported->getAttributeName (0), "application");
    EXPECT_EQ (exported->getStringAttribute ("application"), "Karvelon");
    EXPECT_EQ (exported->getAttributeName (1), "ver");
    EXPECT_EQ (exported->getStringAttribute ("ver"), "1.1");
    EXPECT_EQ (exported->getAttributeName (2), "name");
    EXPECT_EQ (exported->getStringAttribute ("name"), "Two kicks");

    juce::StringArray written;

    for (auto* assign : exported->getChildWithTagNameIterator ("assign"))
        written.add (assign->getStringAttribute ("midiKey") + assign->getStringAttribute ("instrument"));

    // Assignments are grouped by voice with keys ascending within each voice. The lower-case "bd"
    // on 35 is written as BD.
    EXPECT_EQ (written.joinIntoString (" "), "35BD 36BD 38SD");

    ASSERT_TRUE (machine->saveDrumMap (file.getFile()));
    // Clearing empties both the mapping and the name, so the load that follows has to restore
    // both.
    machine->clearDrumMap();
    EXPECT_TRUE (mapping().empty());
    EXPECT_EQ (machine->getDrumMapName(), "");

    machine->loadDrumMap (file.getFile());
    const std::map<int, int> expected { { 35, 0 }, { 36, 0 }, { 38, 1 } };
    EXPECT_EQ (mapping(), expected);
    EXPECT_EQ (machine->getDrumMapName(), "Two kicks");
    // Across the import, save, clear and load, the host sees exactly one change.
    EXPECT_EQ (host.count, 1);
}

TEST_F (DrumMapTest, VersionsDecideHowTheElementIsRead)
{
    struct Case
    {
        const char* document;
        std::map<int, int> mapping;
        const char* name;
    };

    // Version 1.0, and a document with no version, read only the "note" attribute, and version 1.0
    // ignores the name. Tag and attribute names are matched regardless of case. An unknown version
    // such as 2.0 or "1.10" leaves no mapping and no name.
    const Case cases[] = {
        { R"(<DrumMap ver="1.0" name="ignored"><assign note="36" instrument="bd"/></DrumMap>)", { { 36, 0 } }, "" },
        { R"(<DrumMap><assign note="40" instrument="Sd"/><assign midiKey="41" instrument="SD"/></DrumMap>)",
          { { 40, 1 } },
          "" },
        { R"(<DRUMMAP VER="1.1" NAME="Loud"><ASSIGN MIDIKEY="45" INSTRUMENT="lt"/></DRUMMAP>)", { { 45, 2 } }, "Loud" },
        { R"(<DrumMap ver="2.0" name="Future"><assign midiKey="36" instrument="BD"/></DrumMap>)", {}, "" },
        { R"(<DrumMap ver="1.10" name="x"><assign midiKey="36" instrument="BD"/></DrumMap>)", {}, "" },
        // Another product's map is read all the same.
        { R"(<DrumMap application="Other" ver="1.1" name="o"><assign midiKey="1" instrument="CH"/></DrumMap>)",
          { { 1, 6 } },
          "o" },
        // The accent, unknown abbreviations, keys outside 0..127 and missing keys are skipped; the last wins.
        { R"(<DrumMap ver="1.1" name="s"><assign midiKey="36" instrument="AC"/><assign midiKey="37" instrument="XX"/>
             <assign midiKey="128" instrument="BD"/><assign midiKey="-1" instrument="BD"/><assign instrument="BD"/>
             <assign midiKey="50" instrument="HT"/><assign midiKey="50" instrument="CY"/><other midiKey="9"/></DrumMap>)",
          { { 50, 4 } },
          "s" },
    };

    // Each case first loads a map holding key 60. Since no expected mapping has key 60, every case
    // replaces the previous map rather than merging into it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.document);
        import (R"(<DrumMap ver="1.1" name="before"><assign midiKey="60" instrument="OH"/></DrumMap>)");
        import (c.document);
        EXPECT_EQ (mapping(), c.mapping);
        EXPECT_EQ (machine->getDrumMapName(), c.name);
    }
}

TEST_F (DrumMapTest, UnreadableFilesAndForeignElementsChangeNothing)
{
    // The starting map is the factory one, which is not empty. Its name is "General MIDI".
    const std::map<int, int> before = mapping();
    ASSERT_FALSE (before.empty());

    // The three texts are: not XML at all, a parsed element with another tag, and a truncated
    // element.
    for (const char* text : { "not xml at all", "<Preset application=\"Karvelon\"/>", "<DrumMap ver=\"1.1\"" })
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (file.getFile().replaceWithText (text));
        machine->loadDrumMap (file.getFile());
        EXPECT_EQ (mapping(), before);
        EXPECT_EQ (machine->getDrumMapName(), "General MIDI");
    }

    machine->loadDrumMap (file.getFile().getSiblingFile ("missing.kvdrmap"));
    EXPECT_EQ (mapping(), before);

    // Only a parsed document reaches the host; the foreign element parsed, the others did not.
    EXPECT_EQ (host.count, 1);

    // The resources folder is pointed at the shipped resources. Asking for a resource name that
    // does not exist returns false and leaves the map as it was.
    const PluginBundle::ScopedResourcesFolder scoped { juce::File (KARVELON_SHIPPED_RESOURCES) };
    EXPECT_FALSE (machine->loadDrumMapFromResource ("missing.kvdrmap"));
    EXPECT_EQ (mapping(), before);
}

TEST_F (DrumMapTest, KeysOutsideTheMidiRangeFindNoInstrument)
{
    for (const int key :
         { -1, 128, 36 + 128, 36 - 256, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (key);
        EXPECT_FALSE (machine->isNoteAssigned (key));
        EXPECT_EQ (machine->getAssignedInstrument (key), -1);
        EXPECT_EQ (machine->getAssignedInstrumentFullName (key), "");
        EXPECT_EQ (machine->getRenderDrumMapEntry (key), -1);
    }
}

TEST_F (DrumMapTest, TheRenderThreadTakesUpALoadedMapAtItsNextBlock)
{
    // Starting a block gives the render thread the factory map, where key 36 is BD.
    machine->beginRenderBlock();
    EXPECT_EQ (machine->getRenderDrumMapEntry (36), 0);

    import (R"(<DrumMap ver="1.1" name="n"><assign midiKey="37" instrument="BD"/></DrumMap>)");
    // The import has not yet reached the render thread, so the render entries still show the old
    // map.
    EXPECT_EQ (machine->getRenderDrumMapEntry (36), 0);
    EXPECT_EQ (machine->getRenderDrumMapEntry (37), -1);

    // At the next block the new map is in force. Key 36 is no longer mapped and key 37 is BD.
    machine->beginRenderBlock();
    EXPECT_EQ (machine->getRenderDrumMapEntry (36), -1);
    EXPECT_EQ (machine->getRenderDrumMapEntry (37), 0);
}

TEST_F (DrumMapTest, TheUserFileIsLoadedAtStartUpWhenChosen)
{
    import (R"(<DrumMap ver="1.1" name="mine"><assign midiKey="70" instrument="CY"/></DrumMap>)");
    ASSERT_TRUE (machine->saveDrumMap (file.getFile()));

    struct Chooser : public TestDrumMachine
    {
        // The user-defined file is chosen in the constructor, before preinitialize and initialize
        // run.
        explicit Chooser (const juce::File& f) { setUserDefinedDrumMapFile (f); }
    };

    const PluginBundle::ScopedResourcesFolder scoped { juce::File (KARVELON_SHIPPED_RESOURCES) };
    Chooser chooser (file.getFile());
    chooser.preinitialize();
    // The support folder is set between the two start-up calls, so initialize runs with the test's
    // own folder.
    chooser.supportFolder = support.getFile();
    chooser.initialize();

    EXPECT_EQ (chooser.getDefaultDrumMapMode(), 1);
    EXPECT_EQ (chooser.getUserDefinedDrumMapFileName(), file.getFile().getFileName());
    EXPECT_EQ (chooser.getAssignedInstrument (70), 4);
    // The user file replaces the factory map rather than adding to it, so key 36 is unmapped.
    EXPECT_EQ (chooser.getAssignedInstrument (36), -1);
    EXPECT_EQ (chooser.getDrumMapName(), "mine");
}
