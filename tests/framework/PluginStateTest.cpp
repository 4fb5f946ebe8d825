/*
 * Checks that a plugin started from the shipped resources saves all of its state as one XML
 * document and restores it: host parameters, preset bank with current index, and the MIDI
 * controller map. SetUp gives each test a fresh plugin over its own temporary support file, so no
 * test sees another's changes. Expected parameter names come from the shipped parameters.xml, not
 * from the plugin under test. The later tests feed hand-written documents to the import path to
 * check the merge, range and foreign-document rules, and then the single-preset program state.
 */
#include "../support/DocumentTestPlugins.h"
#include "../support/XmlText.h"
#include "state/StateBlob.h"

#include <gtest/gtest.h>

namespace
{
/** The product's 24 + 23 host parameters with the shipped definitions and factory bank. */
class PluginStateTest : public ::testing::Test
{
protected:
    // Runs before every test, so each test starts from the shipped defaults and factory bank.
    void SetUp() override { plugin = startShippedPlugin (support.getFile()); }

    // Builds 47 empty slots and fills each one by the index attribute of a param element. An
    // element with no index reads as -1 and is skipped, as is any index outside 0..46, so a slot
    // that no definition names stays empty.
    static juce::StringArray shippedHostParameterNames()
    {
        // Read straight from the shipped file, not through the registry under test.
        juce::StringArray names;

        // Pre-filling lets set() place a name at its index whatever order the file lists the
        // elements in.
        for (int i = 0; i < 47; ++i)
            names.add ({});
        auto definitions = XmlHelpers::parse (juce::File (KARVELON_SHIPPED_RESOURCES).getChildFile ("parameters.xml"));

        for (auto* param : definitions->getChildWithTagNameIterator ("param"))
            if (const int index = param->getIntAttribute ("index", -1); juce::isPositiveAndBelow (index, 47))
                names.set (index, param->getStringAttribute ("name"));

        return names;
    }

    // Declared before plugin, so members are destroyed in reverse order and the plugin goes away
    // while its support file still exists.
    juce::TemporaryFile support { "support" };
    std::unique_ptr<NamedTestPlugin> plugin;
};
} // namespace

TEST_F (PluginStateTest, SavedStateHoldsEveryHostParameterTheBankAndTheMap)
{
    // Controller 7 drives parameter 24 and controller 12 drives parameter 3; every other
    // controller stays unmapped.
    plugin->mapMidiCCToParameter (7, 24);
    plugin->mapMidiCCToParameter (12, 3);
    plugin->setCurrentPreset (4);

    juce::MemoryBlock blob;
    plugin->getStateInformation (blob);

    // JUCE's own reader decodes what the host stores.
    const auto state = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTagName(), "PluginState");
    EXPECT_EQ (state->getStringAttribute ("application"), "Karvelon");
    // The three children are then checked by position, so their order in the saved document is
    // part of what is tested.
    ASSERT_EQ (state->getNumChildElements(), 3);

    const auto* parametersState = state->getChildElement (0);
    EXPECT_EQ (parametersState->getTagName(), "ParametersState");
    const auto names = shippedHostParameterNames();
    // One param element per host parameter, 24 + 23 = 47, in index order.
    ASSERT_EQ (parametersState->getNumChildElements(), 47);

    for (int i = 0; i < 47; ++i)
    {
        const auto* param = parametersState->getChildElement (i);
        EXPECT_EQ (param->getTagName(), "param");
        EXPECT_EQ (param->getStringAttribute ("name"), names[i]) << i;
        // The saved value must match what the parameter manager reports for the same index.
        EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"),
                         plugin->getParameterManager().getParameterAsFloat (i));
    }

    const auto* presetsState = state->getChildElement (1);
    EXPECT_EQ (presetsState->getTagName(), "PresetsState");
    // The current preset index is saved as decimal text on the PresetsState element.
    EXPECT_EQ (presetsState->getStringAttribute ("currentPreset"), "4");
    ASSERT_EQ (presetsState->getNumChildElements(), 1);
    EXPECT_EQ (presetsState->getChildElement (0)->getTagName(), "PresetBank");

    const auto* map = state->getChildElement (2);
    EXPECT_EQ (map->getTagName(), "MidiCCMap");
    EXPECT_EQ (map->getStringAttribute ("application"), "Karvelon");
    // The map holds one entry per host parameter, so child 24 describes parameter 24 and child 3
    // describes parameter 3.
    ASSERT_EQ (map->getNumChildElements(), 47);
    EXPECT_EQ (map->getChildElement (24)->getStringAttribute ("param"), names[24]);
    EXPECT_EQ (map->getChildElement (24)->getStringAttribute ("CC"), "7");
    EXPECT_EQ (map->getChildElement (3)->getStringAttribute ("CC"), "12");
    // Parameter 0 has no controller, and that is written as -1.
    EXPECT_EQ (map->getChildElement (0)->getStringAttribute ("CC"), "-1");
}

TEST_F (PluginStateTest, RestoredStateReproducesParametersBankCurrentPresetAndMap)
{
    plugin->setCurrentPreset (5);

    // Each value (i + 1) / 64 is a multiple of 0.015625, which has an exact float and only six
    // decimals. For example, i = 46 gives 0.734375, so the values can be compared exactly after
    // the round trip.
    for (int i = 0; i < plugin->getNumParameters(); ++i)
        plugin->setParameter (i, (float) (i + 1) / 64.0f);

    plugin->setPresetName (3, "Renamed");
    plugin->storeParameterInPreset (3, 9, 0.125f);
    plugin->setGroupName (1, "Regrouped");
    plugin->mapMidiCCToParameter (7, 30);
    plugin->mapMidiCCToParameter (74, 8);

    juce::MemoryBlock blob;
    plugin->getStateInformation (blob);

    // A second support file keeps the restored plugin from reading anything the first plugin
    // stored.
    const juce::TemporaryFile otherSupport ("support");
    auto restored = startShippedPlugin (otherSupport.getFile());
    restored->mapMidiCCToParameter (1, 2); // the state's map is merged into this one
    restored->setStateInformation (blob.getData(), (int) blob.getSize());

    for (int i = 0; i < plugin->getNumParameters(); ++i)
        EXPECT_FLOAT_EQ (restored->getParameter (i), (float) (i + 1) / 64.0f) << i;

    EXPECT_EQ (restored->getCurrentPreset(), 5);
    // Restoring also puts the current preset's name into the parameter that shows it.
    EXPECT_EQ (restored->getParameterManager().getParameterAsString (BasePlugin::currentPresetNameIndex),
               plugin->getPresetName (5));
    EXPECT_EQ (restored->getBankName(), plugin->getBankName());
    ASSERT_EQ (restored->getNumOfGroups(), plugin->getNumOfGroups());

    for (int g = 0; g < plugin->getNumOfGroups(); ++g)
    {
        EXPECT_EQ (restored->getGroupName (g), plugin->getGroupName (g));
        EXPECT_EQ (restored->getGroupCapacity (g), plugin->getGroupCapacity (g));
    }

    for (int p = 0; p < BasePlugin::numPresets; ++p)
    {
        EXPECT_EQ (restored->getPresetName (p), plugin->getPresetName (p));

        // Only the first 24 parameters are compared per preset. The tolerance 5e-7 is half a
        // millionth, the most that rounding a value to six decimals can move it.
        for (int i = 0; i < 24; ++i)
            ASSERT_NEAR (restored->getPreset (p)->getParam (i), plugin->getPreset (p)->getParam (i), 5e-7)
                << p << " " << i;
    }

    // Controller 1 keeps the mapping made before the restore; every other controller matches the
    // saved plugin.
    for (int cc = 0; cc < BasePlugin::numMidiControllers; ++cc)
        EXPECT_EQ (restored->getMidiCCMapEntry (cc), cc == 1 ? 2 : plugin->getMidiCCMapEntry (cc)) << cc;
}

TEST_F (PluginStateTest, RestoredCurrentPresetKeepsTheStatesValuesAndOutOfRangeKeepsTheIndex)
{
    struct Case
    {
        int currentPreset, expectedCurrent;
    };

    // Each case pairs the current preset index written in the document with the index expected
    // afterwards. 200 and -1 fall outside the presets, so the index set just before, 2, must stay.
    for (const auto& c : { Case { 7, 7 }, Case { 200, 2 }, Case { -1, 2 } })
    {
        // Reset on every pass so that an out-of-range case can show the index left unchanged.
        plugin->setCurrentPreset (2);
        const auto text =
            juce::String (R"(<PluginState application="Karvelon">
              <ParametersState><param name="Bass Drum Level" value="0.3"/><param name="Master Volume" value="0.75"/></ParametersState>
              <PresetsState currentPreset=")") +
            juce::String (c.currentPreset) + R"(">
                <PresetBank name="Restored"><PresetGroup name="All">)" +
            juce::String::repeatedString (R"(<Preset application="Karvelon" name="p"/>)", 7) +
            R"(<Preset application="Karvelon" name="Seven"><param name="Bass Drum Level" value="0.9"/></Preset>
                </PresetGroup></PresetBank>
              </PresetsState>
            </PluginState>)";

        // Imports the parsed element directly, without packing it into a binary blob first.
        plugin->importPluginStateInformationFromXml (*parseXmlText (text.toRawUTF8()));

        EXPECT_EQ (plugin->getCurrentPreset(), c.expectedCurrent) << c.currentPreset;
        EXPECT_EQ (plugin->getBankName(), "Restored");
        EXPECT_EQ (plugin->getPresetName (7), "Seven");
        // Preset "Seven" holds 0.9 for this same parameter, yet the value from ParametersState
        // (0.3) is the one that stays, even in the case that selects preset 7.
        EXPECT_FLOAT_EQ (plugin->getParameter (0), 0.3f);
        EXPECT_FLOAT_EQ (plugin->getParameter (24), 0.75f);

        if (c.expectedCurrent == 7)
        {
            EXPECT_EQ (plugin->getParameterManager().getParameterAsString (BasePlugin::currentPresetNameIndex),
                       "Seven");
        }
    }
}

TEST_F (PluginStateTest, RestoredMapIsMergedIntoThePresentOne)
{
    plugin->mapMidiCCToParameter (1, 2);
    plugin->mapMidiCCToParameter (7, 0);

    // The root's application is written in lower case and still accepted, while the second map,
    // tagged "Other", is ignored.
    plugin->importPluginStateInformationFromXml (*parseXmlText (R"(<PluginState application="karvelon">
          <MidiCCMap application="Karvelon">
            <assign param="Bass Drum Level" CC="20"/><assign param="Low Tom Level" CC="-1"/><assign param="Snare Drum Level" CC="-1"/>
          </MidiCCMap>
          <MidiCCMap application="Other"><assign param="Snare Drum Level" CC="30"/></MidiCCMap>
        </PluginState>)"));

    EXPECT_EQ (plugin->getMidiCCMapEntry (1), 2);  // not cleared, and -1 keeps its controller
    EXPECT_EQ (plugin->getMidiCCMapEntry (7), -1); // the parameter moved to controller 20
    EXPECT_EQ (plugin->getMidiCCMapEntry (20), 0);
    EXPECT_EQ (plugin->getMidiCCMapEntry (30), -1); // another plug-in's map inside ours is skipped
}

TEST_F (PluginStateTest, ForeignOrWronglyRootedStatesChangeNothing)
{
    // A foreign application, no application, a wrong root tag and a bare ParametersState: none of
    // these may touch parameter 0.
    const char* documents[] = {
        R"(<PluginState application="Other"><ParametersState><param name="Bass Drum Level" value="0.1"/></ParametersState></PluginState>)",
        R"(<PluginState><ParametersState><param name="Bass Drum Level" value="0.1"/></ParametersState></PluginState>)",
        R"(<State application="Karvelon"><ParametersState><param name="Bass Drum Level" value="0.1"/></ParametersState></State>)",
        R"(<ParametersState><param name="Bass Drum Level" value="0.1"/></ParametersState>)",
    };

    const float before = plugin->getParameter (0);
    // If the default were already 0.1, the checks below could not tell an applied document from an
    // ignored one.
    ASSERT_NE (before, 0.1f);

    for (const auto* text : documents)
    {
        juce::MemoryBlock blob;
        // Each document goes through the same binary form a host would hand back, so
        // setStateInformation's own checks are the ones tested.
        juce::AudioProcessor::copyXmlToBinary (*parseXmlText (text), blob);
        plugin->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (plugin->getParameter (0), before) << text;
    }
}

TEST_F (PluginStateTest, CurrentProgramStateIsTheCurrentPreset)
{
    plugin->setCurrentPreset (3);
    juce::MemoryBlock blob;
    plugin->getCurrentProgramStateInformation (blob);

    const auto document = StateBlob::decode (blob.getData(), (int) blob.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "Preset");
    EXPECT_EQ (document->getStringAttribute ("name"), plugin->getPresetName (3));
    // The program state is one preset document with 24 parameter entries.
    EXPECT_EQ (document->getNumChildElements(), 24);

    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (
        *parseXmlText (
            R"(<Preset application="Karvelon" name="Host"><param name="Snare Drum Level" value="0.0625"/></Preset>)"),
        other);
    // Loading a one-parameter preset renames the current preset and sets parameter 1 at once;
    // 0.0625 is exact in float.
    plugin->setCurrentProgramStateInformation (other.getData(), (int) other.getSize());

    EXPECT_EQ (plugin->getCurrentPresetName(), "Host");
    EXPECT_FLOAT_EQ (plugin->getParameter (1), 0.0625f);
}
