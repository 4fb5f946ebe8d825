/*
 * Tests reading and writing preset, bank, controller map and not-presetable parameter documents on
 * a small fixture plugin. SetUp gives each test a fresh plugin over its own empty support file,
 * plus a temporary .xml file for the save and load calls. The tests check number formatting and
 * how documents with a foreign application, a wrong root, unknown names or bad values are
 * filtered. They also check how a bank is spread over groups of the 128 presets, how controller
 * maps merge, and that what one instance saves another loads unchanged.
 */
#include "../support/DocumentTestPlugins.h"
#include "../support/XmlText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** The fixture plug-in (presetable "Param 0" and "Param 1" starting at 0.5 and 0.25, not-presetable
    "Param 2"), with no factory files and an empty support folder. */
class PresetFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { plugin = startFixturePlugin (support.getFile()); }

    // Parses the text and hands its root element to the bank reader.
    void readBank (const char* text) { plugin->readPresetBankFromXml (*parseXmlText (text)); }

    // The .xml file is not created up front; tests write it, or check that a failed save left it
    // absent.
    juce::TemporaryFile support { "support" }, file { ".xml" };
    std::unique_ptr<NamedTestPlugin> plugin;
};
} // namespace

TEST_F (PresetFilesTest, WritesEachValueRoundedToSixDecimalsUnderItsParameterName)
{
    struct Case
    {
        float value;
        const char* written;
    };

    // The last two lie exactly half a millionth above a step (k / 128): halves go to the even step.
    const Case cases[] = { { 0.1f, "0.1" },   { 0.3333333f, "0.333333" }, { 1.0f, "1" },
                           { 0.5f, "0.5" },   { 0.1234567f, "0.123457" }, { 0.0000004f, "0" },
                           { 120.0f, "120" }, { 0.0078125f, "0.007812" }, { 0.0234375f, "0.023438" } };

    // Worked example: 0.0078125 is 1/128, exactly between 0.007812 and 0.007813, and the even last
    // digit gives "0.007812". 3/128 = 0.0234375 likewise gives "0.023438". 120 is written as it is
    // and 1.0 loses its trailing zeros.
    for (const auto& c : cases)
    {
        // The ampersand and quotes must survive XML escaping into the name attribute unchanged.
        plugin->setPresetName (3, "Kit & \"Co\"");
        plugin->storeParameterInPreset (3, 1, c.value);

        const auto document = plugin->dumpPresetToXml (3);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getTagName(), "Preset");
        EXPECT_EQ (document->getStringAttribute ("application"), "TestPlugin");
        EXPECT_EQ (document->getStringAttribute ("name"), "Kit & \"Co\"");
        // Only the two presetable parameters are written; "Param 2" is left out.
        ASSERT_EQ (document->getNumChildElements(), 2);
        EXPECT_EQ (document->getChildElement (0)->getStringAttribute ("name"), "Param 0");
        EXPECT_EQ (document->getChildElement (1)->getStringAttribute ("name"), "Param 1");
        EXPECT_EQ (document->getChildElement (1)->getStringAttribute ("value"), c.written) << c.value;
    }

    // Index 128 is one past the last preset and -1 is below the first, so neither gives a
    // document, and the failed save creates no file.
    EXPECT_EQ (plugin->dumpPresetToXml (128), nullptr);
    EXPECT_EQ (plugin->dumpPresetToXml (-1), nullptr);
    EXPECT_FALSE (plugin->savePreset (file.getFile(), 128));
    EXPECT_FALSE (file.getFile().exists());
}

TEST_F (PresetFilesTest, ReadsOnlyThisPluginsPresetsAndOnlyFiniteValuesInRange)
{
    struct Case
    {
        const char* what;
        const char* document;
        const char* name;
        float value0, value1;
    };

    // The preset holds "Before", 0.2, 0.3 before each document.
    const Case cases[] = {
        { "own preset",
          R"(<Preset application="TestPlugin" name="A"><param name="Param 0" value="0.7"/><param name="Param 1" value="0.9"/></Preset>)",
          "A", 0.7f, 0.9f },
        { "application in another case",
          R"(<Preset application="TESTPLUGIN" name="A"><param name="Param 0" value="0.7"/></Preset>)", "A", 0.7f,
          0.3f },
        { "tags and attributes in another case",
          R"(<PRESET Application="testplugin" NAME="A"><Param Name="Param 1" VALUE="0.9"/></PRESET>)", "A", 0.2f,
          0.9f },
        { "no application", R"(<Preset name="A"><param name="Param 0" value="0.7"/></Preset>)", "Before", 0.2f, 0.3f },
        { "another plug-in's", R"(<Preset application="Other" name="A"><param name="Param 0" value="0.7"/></Preset>)",
          "Before", 0.2f, 0.3f },
        { "another root",
          R"(<PresetBank application="TestPlugin" name="A"><param name="Param 0" value="0.7"/></PresetBank>)", "Before",
          0.2f, 0.3f },
        { "no name", R"(<Preset application="TestPlugin"><param name="Param 0" value="0.7"/></Preset>)", "unnamed",
          0.7f, 0.3f },
        { "unknown, not presetable and internal names",
          R"(<Preset application="TestPlugin" name="A"><param name="Nope" value="0.7"/><param name="Param 2" value="0.7"/><param name="Current Preset Name" value="0.7"/><param name="Param 1" value="0.6"/></Preset>)",
          "A", 0.2f, 0.6f },
        { "non-finite values",
          R"(<Preset application="TestPlugin" name="A"><param name="Param 0" value="nan"/><param name="Param 1" value="-inf"/></Preset>)",
          "A", 0.2f, 0.3f },
        { "values beyond the range and the float range",
          R"(<Preset application="TestPlugin" name="A"><param name="Param 0" value="5"/><param name="Param 1" value="-1e300"/></Preset>)",
          "A", 1.0f, 0.0f },
        { "no value and no number",
          R"(<Preset application="TestPlugin" name="A"><param name="Param 0"/><param name="Param 1" value="loud"/></Preset>)",
          "A", 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Preset 4 is reset on every pass, so each case starts from "Before", 0.2 and 0.3.
        auto* preset = plugin->getPreset (4);
        preset->setName ("Before");
        preset->setParam (0, 0.2f);
        preset->setParam (1, 0.3f);

        plugin->readPresetFromXml (*parseXmlText (c.document), 4);

        EXPECT_EQ (preset->getName(), c.name) << c.what;
        EXPECT_FLOAT_EQ (preset->getParam (0), c.value0) << c.what;
        EXPECT_FLOAT_EQ (preset->getParam (1), c.value1) << c.what;
    }
}

TEST_F (PresetFilesTest, PresetFileAppliesAtOnceOnlyToTheCurrentPreset)
{
    const char* document =
        R"(<Preset application="TestPlugin" name="Loaded"><param name="Param 0" value="0.875"/><param name="Param 1" value="0.125"/></Preset>)";
    ASSERT_TRUE (file.getFile().replaceWithText (document));
    plugin->setCurrentPreset (2);

    // Loading into slot 9, which is not current, fills the slot but leaves the live parameters
    // alone.
    plugin->loadPreset (file.getFile(), 9);
    EXPECT_EQ (plugin->getPresetName (9), "Loaded");
    EXPECT_FLOAT_EQ (plugin->getParameter (0), 0.5f); // not applied

    // Loading into the current preset (2) renames it, applies its values at once and updates the
    // parameter that shows the current preset's name.
    plugin->loadCurrentPreset (file.getFile());
    EXPECT_EQ (plugin->getPresetName (2), "Loaded");
    EXPECT_FLOAT_EQ (plugin->getParameter (0), 0.875f);
    EXPECT_FLOAT_EQ (plugin->getParameter (1), 0.125f);
    EXPECT_EQ (plugin->getParameterManager().getParameterAsString (BasePlugin::currentPresetNameIndex), "Loaded");

    // A preset saved and loaded back into another slot carries the same name and values.
    ASSERT_TRUE (plugin->saveCurrentPreset (file.getFile()));
    plugin->loadPreset (file.getFile(), 100);
    EXPECT_EQ (plugin->getPresetName (100), "Loaded");
    EXPECT_FLOAT_EQ (plugin->getPreset (100)->getParam (0), 0.875f);
}

TEST_F (PresetFilesTest, BankFillsGroupsInOrderAndLeavesTheRestNotUsed)
{
    // Worked trace: group A keeps a0, a1 and a2 and skips the foreign preset and the Note element.
    // The preset inside Junk is ignored. The unnamed group is named by its position, "group 2",
    // with b0 and b1, and the empty group becomes "group 3" with no presets. The remaining 128 - 5
    // = 123 presets form "Not used".
    readBank (R"(<PresetBank name="Kits">
        <PresetGroup name="A">
          <Preset application="TestPlugin" name="a0"><param name="Param 0" value="0.1"/></Preset>
          <Preset application="Other" name="foreign"><param name="Param 0" value="0.9"/></Preset>
          <Note/>
          <Preset application="TestPlugin" name="a1"/>
          <Preset application="TestPlugin" name="a2"/>
        </PresetGroup>
        <Junk><Preset application="TestPlugin" name="outside"/></Junk>
        <PresetGroup>
          <Preset application="TestPlugin" name="b0"/><Preset application="TestPlugin" name="b1"/>
        </PresetGroup>
        <PresetGroup/>
      </PresetBank>)");

    EXPECT_EQ (plugin->getBankName(), "Kits");
    const std::vector<std::pair<juce::String, int>> expectedGroups {
        { "A", 3 }, { "group 2", 2 }, { "group 3", 0 }, { "Not used", 123 }
    };
    ASSERT_EQ (plugin->getNumOfGroups(), (int) expectedGroups.size());

    for (int g = 0; g < plugin->getNumOfGroups(); ++g)
    {
        EXPECT_EQ (plugin->getGroupName (g), expectedGroups[(size_t) g].first);
        EXPECT_EQ (plugin->getGroupCapacity (g), expectedGroups[(size_t) g].second);
    }

    // Preset 5 is the first one the bank leaves unfilled, so it keeps its default name.
    const juce::StringArray names { "a0", "a1", "a2", "b0", "b1", "Preset 5" };

    for (int p = 0; p < names.size(); ++p)
        EXPECT_EQ (plugin->getPresetName (p), names[p]);

    EXPECT_FLOAT_EQ (plugin->getPreset (0)->getParam (0), 0.1f);
    EXPECT_EQ (plugin->getPresetName (127), "Preset 127");

    // Presets that the bank does not fill, and values it does not mention, keep the defaults.
    for (int p : { 1, 5, 127 })
    {
        EXPECT_FLOAT_EQ (plugin->getPreset (p)->getParam (0), 0.5f) << p;
        EXPECT_FLOAT_EQ (plugin->getPreset (p)->getParam (1), 0.25f) << p;
    }

    // A bank without a name, and a document that is no bank.
    readBank ("<presetbank/>");
    EXPECT_EQ (plugin->getBankName(), "Preset Bank");
    ASSERT_EQ (plugin->getNumOfGroups(), 1);
    EXPECT_EQ (plugin->getGroupName (0), "Not used");

    // A root other than a bank leaves the same default name and the single group as before.
    readBank (R"(<Bank name="Other"><PresetGroup name="X"/></Bank>)");
    EXPECT_EQ (plugin->getBankName(), "Preset Bank");
    EXPECT_EQ (plugin->getNumOfGroups(), 1);
}

TEST_F (PresetFilesTest, BankBeyond128PresetsKeepsTheFirst128AndDropsLaterGroups)
{
    juce::String text ("<PresetBank><PresetGroup name=\"Big\">");

    // 130 presets in one group, two more than the plugin holds.
    for (int p = 0; p < 130; ++p)
        text << "<Preset application=\"TestPlugin\" name=\"p" << p << "\"/>";

    text << "</PresetGroup><PresetGroup name=\"Late\"><Preset application=\"TestPlugin\" "
            "name=\"late\"/></PresetGroup><PresetGroup name=\"Empty\"/></PresetBank>";
    readBank (text.toRawUTF8());

    // Groups after the bank is full could hold no preset: they are not kept.
    ASSERT_EQ (plugin->getNumOfGroups(), 1);
    // Only p0 to p127 fit. No preset remains for "Not used" or the later groups, so there is
    // exactly one group.
    EXPECT_EQ (plugin->getGroupCapacity (0), 128);
    EXPECT_EQ (plugin->getPresetName (127), "p127");
}

TEST_F (PresetFilesTest, EmptyGroupsBeforeTheBankIsFullAreKeptUpToTheNumberOfPresets)
{
    struct Case
    {
        int emptyGroupsFirst;
        int expectedGroups; // the empty ones kept, "Filled", "Not used"
    };

    // Each case pairs the number of empty groups before "Filled" with the group count expected. 3
    // gives 3 + "Filled" + "Not used" = 5. 100000 gives 130, because only 128 empty groups are
    // kept, the number of presets.
    for (const auto& c : { Case { 3, 5 }, Case { 127, 129 }, Case { 100000, 130 } })
    {
        std::string text ("<PresetBank>");

        for (int g = 0; g < c.emptyGroupsFirst; ++g)
            text += "<PresetGroup/>";

        text +=
            R"(<PresetGroup name="Filled"><Preset application="TestPlugin" name="kept"/></PresetGroup></PresetBank>)";
        readBank (text.c_str());

        SCOPED_TRACE (c.emptyGroupsFirst);
        ASSERT_EQ (plugin->getNumOfGroups(), c.expectedGroups);
        EXPECT_EQ (plugin->getGroupName (c.expectedGroups - 2), "Filled");
        EXPECT_EQ (plugin->getGroupCapacity (c.expectedGroups - 2), 1);
        EXPECT_EQ (plugin->getPresetName (0), "kept");
        // "Not used" holds the 128 - 1 = 127 presets that "Filled" left.
        EXPECT_EQ (plugin->getGroupCapacity (c.expectedGroups - 1), 127);
    }
}

TEST_F (PresetFilesTest, BankSavedAndLoadedElsewhereHasTheSameGroupsNamesAndValues)
{
    // Groups "One" (one preset) and "Two" (two presets) fill presets 0 to 2, and the remaining 125
    // fall into "Not used".
    readBank (R"(<PresetBank name="Mine">
        <PresetGroup name="One"><Preset application="TestPlugin" name="x"><param name="Param 0" value="0.1"/><param name="Param 1" value="0.2"/></Preset></PresetGroup>
        <PresetGroup name="Two"><Preset application="TestPlugin" name="y"><param name="Param 0" value="0.3"/><param name="Param 1" value="0.4"/></Preset>
                                <Preset application="TestPlugin" name="z"><param name="Param 0" value="0.5"/><param name="Param 1" value="0.6"/></Preset></PresetGroup>
      </PresetBank>)");
    plugin->storeParameterInPreset (60, 1, 0.0625f); // in "Not used": written with that group
    ASSERT_TRUE (plugin->savePresetBank (file.getFile()));

    const juce::TemporaryFile otherSupport ("support");
    auto other = startFixturePlugin (otherSupport.getFile());
    // The other plugin's current index is 2, so loading the bank must apply preset "z", the third
    // one read.
    other->setCurrentPreset (2);
    other->loadPresetBank (file.getFile());

    EXPECT_EQ (other->getBankName(), "Mine");
    ASSERT_EQ (other->getNumOfGroups(), 3);

    for (int g = 0; g < 3; ++g)
    {
        EXPECT_EQ (other->getGroupName (g), plugin->getGroupName (g));
        EXPECT_EQ (other->getGroupCapacity (g), plugin->getGroupCapacity (g));
    }

    for (int p = 0; p < BasePlugin::numPresets; ++p)
    {
        EXPECT_EQ (other->getPresetName (p), plugin->getPresetName (p));
        EXPECT_FLOAT_EQ (other->getPreset (p)->getParam (0), plugin->getPreset (p)->getParam (0));
        EXPECT_FLOAT_EQ (other->getPreset (p)->getParam (1), plugin->getPreset (p)->getParam (1));
    }

    // Loading the bank applied the preset at the current index.
    EXPECT_FLOAT_EQ (other->getParameter (0), 0.5f);
    EXPECT_FLOAT_EQ (other->getParameter (1), 0.6f);
    EXPECT_EQ (other->getCurrentPresetName(), "z");
}

TEST_F (PresetFilesTest, ControllerMapAddsItsAssignmentsWithoutClearingAndTheLaterWins)
{
    struct Case
    {
        const char* what;
        const char* assigns;
        std::vector<std::pair<int, int>> entries; // controller, parameter; every other entry is -1
    };

    // Before each document, controller 9 drives "Param 1".
    const Case cases[] = {
        { "two parameters on controller 7",
          R"(<assign param="Param 0" CC="7"/><assign param="Param 1" CC="7"/>)",
          { { 7, 1 } } },
        { "a parameter moves to a new controller", R"(<assign param="Param 1" CC="20"/>)", { { 20, 1 } } },
        { "no controller leaves the existing one",
          R"(<assign param="Param 1" CC="-1"/><assign param="Param 0" CC="-1"/>)",
          { { 9, 1 } } },
        { "missing controller reads as 0", R"(<assign param="Param 2"/>)", { { 0, 2 }, { 9, 1 } } },
        { "outside 0..127, unknown, internal or no parameter",
          R"(<assign param="Param 0" CC="128"/><assign param="Param 0" CC="4294967303"/><assign param="Nope" CC="3"/><assign param="Midi Activity" CC="4"/><assign CC="5"/><ASSIGN PARAM="Param 2" cc="6"/>)",
          { { 6, 2 }, { 9, 1 } } },
    };

    for (const auto& c : cases)
    {
        // Cleared and re-mapped on every pass, so each case starts with only controller 9 on
        // "Param 1".
        plugin->clearMidiCCMap();
        plugin->mapMidiCCToParameter (9, 1);
        const auto text = juce::String ("<MidiCCMap application=\"TestPlugin\">") + c.assigns + "</MidiCCMap>";
        ASSERT_TRUE (file.getFile().replaceWithText (text));

        plugin->loadMidiCCMap (file.getFile());

        for (int cc = 0; cc < BasePlugin::numMidiControllers; ++cc)
        {
            int expected = -1;

            for (const auto& [controller, parameter] : c.entries)
                if (controller == cc)
                    expected = parameter;

            EXPECT_EQ (plugin->getMidiCCMapEntry (cc), expected) << c.what << ", controller " << cc;
        }
    }

    plugin->clearMidiCCMap();
    // A map for another application and a map with no application are both ignored, so controller
    // 7 stays free.
    plugin->importMidiCCMapFromXml (
        *parseXmlText (R"(<MidiCCMap application="Other"><assign param="Param 0" CC="7"/></MidiCCMap>)"));
    plugin->importMidiCCMapFromXml (*parseXmlText (R"(<MidiCCMap><assign param="Param 0" CC="7"/></MidiCCMap>)"));
    EXPECT_EQ (plugin->getMidiCCMapEntry (7), -1);
}

TEST_F (PresetFilesTest, ControllerMapWrittenNamesEveryHostParameterAndReadsBack)
{
    plugin->mapMidiCCToParameter (64, 0);
    plugin->mapMidiCCToParameter (1, 2);
    ASSERT_TRUE (plugin->saveMidiCCMap (file.getFile()));

    const auto document = XmlHelpers::parse (file.getFile());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "MidiCCMap");
    EXPECT_EQ (document->getStringAttribute ("application"), "TestPlugin");

    // One assign per host parameter in index order, and -1 for the parameter with no controller.
    const std::vector<std::pair<const char*, const char*>> expected { { "Param 0", "64" },
                                                                      { "Param 1", "-1" },
                                                                      { "Param 2", "1" } };
    ASSERT_EQ (document->getNumChildElements(), (int) expected.size());

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        EXPECT_EQ (document->getChildElement (i)->getTagName(), "assign");
        EXPECT_EQ (document->getChildElement (i)->getStringAttribute ("param"), expected[(size_t) i].first);
        EXPECT_EQ (document->getChildElement (i)->getStringAttribute ("CC"), expected[(size_t) i].second);
    }

    plugin->clearMidiCCMap();
    plugin->loadMidiCCMap (file.getFile());
    EXPECT_EQ (plugin->getMidiCCMapEntry (64), 0);
    EXPECT_EQ (plugin->getMidiCCMapEntry (1), 2);
    // "Param 1" had no controller, so reading the file back gives it none.
    EXPECT_EQ (plugin->findMidiCCForParameter (1), -1);
}

TEST_F (PresetFilesTest, NotPresetableParametersDocumentCarriesOnlyThoseParameters)
{
    // 0.375 is exact in float and has few decimals, so it is written as "0.375".
    plugin->processParameterAsFloat01 (2, 0.375f);
    const auto document = plugin->dumpNotPresetableParamsToXml();
    EXPECT_EQ (document->getTagName(), "NotPresetableParams");
    ASSERT_EQ (document->getNumChildElements(), 1);
    EXPECT_EQ (document->getChildElement (0)->getStringAttribute ("name"), "Param 2");
    EXPECT_EQ (document->getChildElement (0)->getStringAttribute ("value"), "0.375");

    struct Case
    {
        const char* document;
        float expected;
    };

    // Traced outcomes: the shorter root NotPresetParams and the lower-case full name are both
    // accepted. inf is skipped, then -4 clamps to 0. The root NotPresetable is not accepted, so
    // 0.375 stays.
    const Case cases[] = {
        { R"(<NotPresetParams><param name="Param 2" value="0.75"/></NotPresetParams>)", 0.75f },
        { R"(<notpresetableparams><param name="Param 2" value="inf"/><param name="Param 2" value="-4"/></notpresetableparams>)",
          0.0f },
        { R"(<NotPresetable><param name="Param 2" value="0.5"/></NotPresetable>)", 0.375f }
    };

    for (const auto& c : cases)
    {
        // Reset on every pass so that an ignored document shows as the value 0.375 left in place.
        plugin->processParameterAsFloat01 (2, 0.375f);
        plugin->readNotPresetableParamsFromXml (*parseXmlText (c.document));
        EXPECT_FLOAT_EQ (plugin->getParameter (2), c.expected) << c.document;
    }
}
