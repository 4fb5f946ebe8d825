/*
 * Exercises a plug-in's user settings end to end: the XML it exports, how importing a settings
 * document changes its fields, and how settings are saved to and reloaded from the settings file
 * in its support folder. Each test gets a fresh temporary folder and a plug-in that
 * startFixturePlugin starts on a support path two levels inside it. readSettings wraps a fragment
 * of markup in a root element before importing it. Restarts are checked by starting a second
 * plug-in on the same support folder, after a save or after the settings file was written by hand.
 * The later tests set up links, folders in the way and a file-size limit to check three things:
 * unreadable settings are set aside under a refused name, readable ones are rewritten in place,
 * and a failed save leaves what was there.
 */
#include "../support/DocumentTestPlugins.h"
#include "../support/XmlText.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The fixture plug-in: storing type selectable, changing type not, as in the product. */
class UserSettingsTest : public ::testing::Test
{
protected:
    // The temporary file only names a path, and turning it into a folder here gives each test a
    // private tree. The support folder itself is not created, and the settings-file test relies on
    // starting the plug-in not creating it either.
    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        plugin = startFixturePlugin (support());
    }

    // Path handed to the plug-in at start; the settings file and any refused copies live directly
    // in it.
    juce::File support() const { return folder.getFile().getChildFile ("Quolmar").getChildFile ("TestPlugin"); }

    // The closing tag is the root text up to its first space, so the default root closes as
    // </UserSettings> and "usersettings APPLICATION=..." closes as </usersettings>. A root with no
    // space, such as "UserSettings", is used whole, since JUCE's upToFirstOccurrenceOf returns the
    // whole string when the space is not found.
    void readSettings (const juce::String& children, const char* root = "UserSettings application=\"TestPlugin\"")
    {
        plugin->importUserSettingsFromXml (
            *parseXmlText (("<" + juce::String (root) + ">" + children + "</" +
                            juce::String (root).upToFirstOccurrenceOf (" ", false, false) + ">")
                               .toRawUTF8()));
    }

    juce::TemporaryFile folder { "settings" };
    // The plug-in under test; tests that check a restart start further plug-ins of their own on
    // the same support folder.
    std::unique_ptr<NamedTestPlugin> plugin;
};
} // namespace

// The export has exactly three children in a fixed order, and the preset and map modes decide
// which words and file paths appear in them.
TEST_F (UserSettingsTest, WrittenSettingsCarryFoldersStartUpFilesAndOnlyTheOfferedPresetSetting)
{
    struct Case
    {
        int presetsMode, mapMode;
        const char* presetsWord;
        bool presetsFile;
        const char* mapWord;
        bool mapFile;
    };

    // Preset modes 0, 1 and 2 write factoryPresets, clearPresets and userDefinedPresets, and map
    // modes 0 and 1 write noMapping and userDefinedMidiCCMap. A file path is written only
    // alongside the user-defined word. The last row, modes 7 and 5, has no word, so neither
    // default attribute is written at all.
    const Case cases[] = { { 0, 0, "factoryPresets", false, "noMapping", false },
                           { 1, 1, "clearPresets", false, "userDefinedMidiCCMap", true },
                           { 2, 0, "userDefinedPresets", true, "noMapping", false },
                           { 7, 5, nullptr, false, nullptr, false } };

    plugin->recentFolder = folder.getFile();
    // These paths need not exist: the export writes the stored path as it is.
    plugin->userDefinedPresetsFile = juce::File ("/banks/mine.xxprsb");
    plugin->userDefinedMidiCCMapFile = juce::File ("/maps/mine.xxccmap");
    plugin->setPresetStoringType (BasePlugin::automatic);
    // The changing type gets a non-default value so that its absence from PresetSettings shows it
    // is never written, not merely left out when it is the default.
    plugin->setPresetChangingType (BasePlugin::silent);

    for (const auto& c : cases)
    {
        plugin->defaultPresetsMode = c.presetsMode;
        plugin->midiCCMapMode = c.mapMode;
        const auto document = plugin->exportUserSettingsToXml();

        EXPECT_EQ (document->getTagName(), "UserSettings");
        EXPECT_EQ (document->getStringAttribute ("application"), "TestPlugin");
        ASSERT_EQ (document->getNumChildElements(), 3);

        const auto* directories = document->getChildElement (0);
        EXPECT_EQ (directories->getTagName(), "PluginDirectories");
        EXPECT_EQ (directories->getChildElement (0)->getTagName(), "RecentlyUsed");
        EXPECT_EQ (directories->getChildElement (0)->getStringAttribute ("dir"), folder.getFile().getFullPathName());

        const auto* resources = document->getChildElement (1);
        EXPECT_EQ (resources->getTagName(), "ResourcesSettings");
        const auto* presets = resources->getChildElement (0);
        const auto* map = resources->getChildElement (1);
        EXPECT_EQ (presets->getTagName(), "Presets");
        EXPECT_EQ (map->getTagName(), "MidiCCMap");
        EXPECT_FALSE (map->hasAttribute ("application"));

        // The "(none)" fallback tells an absent attribute from an empty one.
        EXPECT_EQ (presets->getStringAttribute ("default", "(none)"),
                   c.presetsWord != nullptr ? c.presetsWord : "(none)");
        EXPECT_EQ (presets->getStringAttribute ("file", "(none)"), c.presetsFile ? "/banks/mine.xxprsb" : "(none)");
        EXPECT_EQ (map->getStringAttribute ("default", "(none)"), c.mapWord != nullptr ? c.mapWord : "(none)");
        EXPECT_EQ (map->getStringAttribute ("file", "(none)"), c.mapFile ? "/maps/mine.xxccmap" : "(none)");

        const auto* presetSettings = document->getChildElement (2);
        EXPECT_EQ (presetSettings->getTagName(), "PresetSettings");
        EXPECT_EQ (presetSettings->getStringAttribute ("storing"), "automatic");
        EXPECT_FALSE (presetSettings->hasAttribute ("changing"));
    }
}

// Words are matched exactly, tag and attribute names ignoring case, and paths must be absolute;
// anything else leaves the field as it was.
TEST_F (UserSettingsTest, ReadsWordsAndPathsByTheirRules)
{
    // A real folder, because a recent folder is accepted only if it exists as a directory.
    const auto existing = folder.getFile().getChildFile ("recent");
    ASSERT_TRUE (existing.createDirectory());

    struct Case
    {
        const char* what;
        juce::String children;
        int presetsMode;
        juce::File presetsFile;
        int mapMode;
        juce::File recent;
    };

    // Before each document: presets mode 2 with /before.xxprsb, map mode 1, recent folder = the test folder.
    const juce::File before ("/before.xxprsb"), home = folder.getFile();
    // In "exact words" the file attribute is ignored because the word is not userDefinedPresets,
    // so the file stays /before.xxprsb. In "relative or missing file names none" the mode still
    // becomes 2 but the file becomes empty. The recent-folder case lists an existing folder, a
    // missing folder, a relative path and an entry with no dir. Only the first is usable, and the
    // later ones do not clear it.
    const Case cases[] = {
        { "exact words",
          R"(<ResourcesSettings><Presets default="factoryPresets" file="/x"/><MidiCCMap default="noMapping"/></ResourcesSettings>)",
          0, before, 0, home },
        { "words in another case change nothing",
          R"(<ResourcesSettings><Presets default="FactoryPresets"/><MidiCCMap default="NoMapping"/></ResourcesSettings>)",
          2, before, 1, home },
        { "tags in another case", R"(<resourcessettings><PRESETS DEFAULT="clearPresets"/></resourcessettings>)", 1,
          before, 1, home },
        { "user-defined file",
          R"(<ResourcesSettings><Presets default="userDefinedPresets" file="/banks/b.xxprsb"/></ResourcesSettings>)", 2,
          juce::File ("/banks/b.xxprsb"), 1, home },
        { "relative or missing file names none",
          R"(<ResourcesSettings><Presets default="userDefinedPresets" file="banks/b.xxprsb"/></ResourcesSettings>)", 2,
          juce::File(), 1, home },
        { "elements outside ResourcesSettings", R"(<Presets default="clearPresets"/>)", 2, before, 1, home },
        { "last usable recent folder",
          "<PluginDirectories><RecentlyUsed dir=\"" + existing.getFullPathName() +
              "\"/><RecentlyUsed dir=\"/no/such/folder\"/><RecentlyUsed "
              "dir=\"recent\"/><RecentlyUsed/></PluginDirectories>",
          2, before, 1, existing },
        { "a file is no recent folder",
          "<PluginDirectories><RecentlyUsed dir=\"" + juce::File ("/etc/hostname").getFullPathName() +
              "\"/></PluginDirectories>",
          2, before, 1, home },
    };

    for (const auto& c : cases)
    {
        // Every case starts from the same state, so an unchanged field shows the document was
        // ignored rather than left over from the case before.
        plugin->defaultPresetsMode = 2;
        plugin->userDefinedPresetsFile = before;
        plugin->midiCCMapMode = 1;
        plugin->recentFolder = home;

        readSettings (c.children);

        EXPECT_EQ (plugin->defaultPresetsMode, c.presetsMode) << c.what;
        EXPECT_EQ (plugin->userDefinedPresetsFile, c.presetsFile) << c.what;
        EXPECT_EQ (plugin->midiCCMapMode, c.mapMode) << c.what;
        EXPECT_EQ (plugin->recentFolder, c.recent) << c.what;
    }
}

// Reading a storing word switches the storing type, and switching to automatic stores the pending
// parameter change into the current preset at once.
TEST_F (UserSettingsTest, StoringIsReadIgnoringCaseAndChangingNotAtAll)
{
    plugin->setCurrentPreset (6);
    plugin->processParameterAsFloat01 (0, 0.875f);
    // With the starting onDemand type the edited value is not yet in preset 6; this guard makes
    // the later check meaningful.
    ASSERT_NE (plugin->getPreset (6)->getParam (0), 0.875f);

    readSettings (R"(<PresetSettings storing="Automatic" changing="silent"/>)");
    EXPECT_EQ (plugin->getPresetStoringType(), BasePlugin::automatic);
    EXPECT_FLOAT_EQ (plugin->getPreset (6)->getParam (0), 0.875f); // stored at once
    // Only the storing type is read; the changing type stays normal whatever the document says.
    EXPECT_EQ (plugin->getPresetChangingType(), BasePlugin::normal);

    // An unknown word leaves the type as it was.
    readSettings (R"(<PresetSettings storing="whenever"/>)");
    EXPECT_EQ (plugin->getPresetStoringType(), BasePlugin::automatic);
    // Tag, attribute name, word and application name all in another case are still accepted, so
    // this document switches storing to onDemand.
    readSettings (R"(<presetsettings STORING="ONDEMAND"/>)", "usersettings APPLICATION=\"testplugin\"");
    EXPECT_EQ (plugin->getPresetStoringType(), BasePlugin::onDemand);

    // Another plug-in's settings, and settings without the application, are ignored.
    readSettings (R"(<PresetSettings storing="automatic"/>)", "UserSettings application=\"Other\"");
    // Both documents ask for automatic, so the type staying onDemand shows that neither was read.
    readSettings (R"(<PresetSettings storing="automatic"/>)", "UserSettings");
    EXPECT_EQ (plugin->getPresetStoringType(), BasePlugin::onDemand);
}

// Saving with an empty file argument writes to getUserSettingsFile, creating the support folder
// first.
TEST_F (UserSettingsTest, SettingsFileIsCreatedWithItsFolderAndReadAtTheNextStart)
{
    EXPECT_EQ (plugin->getUserSettingsFile(), support().getChildFile ("TestPlugin.ini"));
    ASSERT_FALSE (support().exists());

    const auto recent = folder.getFile().getChildFile ("recent");
    ASSERT_TRUE (recent.createDirectory());
    plugin->setRecentlyUsedLoadSaveDirectory (recent);
    // Setting the map file also switches the map mode to 1, which is why the next plug-in expects
    // mode 1 without it being set here. The file need not exist for its name to be kept.
    plugin->setUserDefinedMidiCCMapFile (juce::File ("/maps/none.xxccmap"));
    plugin->defaultPresetsMode = 1;
    plugin->setPresetStoringType (BasePlugin::automatic);
    ASSERT_TRUE (plugin->saveUserSettings (juce::File()));
    EXPECT_TRUE (plugin->getUserSettingsFile().existsAsFile());

    // A second plug-in on the same support folder reads the saved file at start.
    auto next = startFixturePlugin (support());
    EXPECT_EQ (next->recentFolder, recent);
    EXPECT_EQ (next->defaultPresetsMode, 1);
    EXPECT_EQ (next->midiCCMapMode, 1);
    EXPECT_EQ (next->getUserDefinedMidiCCMapFileName(), "none.xxccmap");
    EXPECT_EQ (next->getPresetStoringType(), BasePlugin::automatic);
}

TEST_F (UserSettingsTest, MissingUnreadableOrForeignSettingsLeaveTheDefaults)
{
    // An empty file, text that is not XML, another plug-in's settings and another root element
    // must all be ignored.
    const juce::String texts[] = { "", "not xml",
                                   "<UserSettings application=\"Other\"><ResourcesSettings><Presets "
                                   "default=\"clearPresets\"/></ResourcesSettings></UserSettings>",
                                   "<Settings application=\"TestPlugin\"><ResourcesSettings><Presets "
                                   "default=\"clearPresets\"/></ResourcesSettings></Settings>" };

    for (const auto& text : texts)
    {
        // createDirectory also succeeds when the folder already exists, so the same folder is
        // reused on every pass and the file is overwritten.
        ASSERT_TRUE (support().createDirectory());
        ASSERT_TRUE (support().getChildFile ("TestPlugin.ini").replaceWithText (text));
        auto fresh = startFixturePlugin (support());

        EXPECT_EQ (fresh->defaultPresetsMode, 0) << text;
        EXPECT_EQ (fresh->midiCCMapMode, 0) << text;
        // These four values are the defaults a start with no usable settings gives.
        EXPECT_EQ (fresh->recentFolder, juce::File::getSpecialLocation (juce::File::userHomeDirectory)) << text;
        EXPECT_EQ (fresh->getPresetStoringType(), BasePlugin::onDemand) << text;
    }
}

// Settings decide which bank and map a fresh start loads: the bank's first group G with Param 0 at
// 0.125, and the map tying CC 7 to parameter 1.
TEST_F (UserSettingsTest, SettingsChooseTheStartUpBankAndMap)
{
    const auto bank = folder.getFile().getChildFile ("mine.xxprsb");
    const auto map = folder.getFile().getChildFile ("mine.xxccmap");
    ASSERT_TRUE (bank.replaceWithText (
        R"(<PresetBank name="Mine"><PresetGroup name="G"><Preset application="TestPlugin" name="First"><param name="Param 0" value="0.125"/></Preset></PresetGroup></PresetBank>)"));
    ASSERT_TRUE (
        map.replaceWithText (R"(<MidiCCMap application="TestPlugin"><assign param="Param 1" CC="7"/></MidiCCMap>)"));

    struct Case
    {
        juce::File bank, map;
        const char* presetsWord;
        const char* firstGroup;
        float parameter0;
        int entry7;
    };

    // Row two names files that do not exist, so neither loads and CC 7 maps to -1. Row three asks
    // for clearPresets, so the existing bank is not loaded while the map still is. Without the
    // bank, the first group reads "Not used" and parameter 0 reads 0.5.
    const Case cases[] = { { bank, map, "userDefinedPresets", "G", 0.125f, 1 },
                           { bank.getSiblingFile ("gone.xxprsb"), map.getSiblingFile ("gone.xxccmap"),
                             "userDefinedPresets", "Not used", 0.5f, -1 },
                           { bank, map, "clearPresets", "Not used", 0.5f, 1 } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (support().createDirectory());
        const auto text = "<UserSettings application=\"TestPlugin\"><ResourcesSettings><Presets default=\"" +
                          juce::String (c.presetsWord) + "\" file=\"" + c.bank.getFullPathName() +
                          "\"/><MidiCCMap default=\"userDefinedMidiCCMap\" file=\"" + c.map.getFullPathName() +
                          "\"/></ResourcesSettings></UserSettings>";
        ASSERT_TRUE (support().getChildFile ("TestPlugin.ini").replaceWithText (text));

        auto started = startFixturePlugin (support());

        EXPECT_EQ (started->getGroupName (0), c.firstGroup) << text;
        EXPECT_EQ (started->getCurrentPreset(), 0);
        EXPECT_FLOAT_EQ (started->getParameter (0), c.parameter0) << text;
        EXPECT_EQ (started->getMidiCCMapEntry (7), c.entry7) << text;
    }
}

// Every failed save must return false and leave what blocked it untouched.
TEST_F (UserSettingsTest, FailedWritesAreReportedAndCreateNothing)
{
    // The settings file's place is taken by a folder holding a file, or its folder's place by a file.
    const auto occupant = plugin->getUserSettingsFile().getChildFile ("occupant");
    // File::create makes the missing parent folders, so the settings file's own path becomes a
    // folder holding one file.
    ASSERT_TRUE (occupant.create());
    ASSERT_TRUE (occupant.replaceWithText ("kept"));
    EXPECT_FALSE (plugin->saveUserSettings (juce::File()));
    EXPECT_EQ (occupant.loadFileAsString(), "kept");

    const auto blocker = folder.getFile().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("kept"));
    // The support folder would have to be created inside a regular file, which cannot succeed.
    plugin->supportFolder = blocker.getChildFile ("TestPlugin");
    EXPECT_FALSE (plugin->saveUserSettings (juce::File()));
    EXPECT_EQ (blocker.loadFileAsString(), "kept");

    // With no support folder there is no settings file to write.
    plugin->supportFolder = juce::File();
    EXPECT_EQ (plugin->getUserSettingsFile(), juce::File());
    EXPECT_FALSE (plugin->saveUserSettings (juce::File()));
}

// setRecentlyUsedLoadSaveDirectory takes only an existing directory, and setUserDefinedPresetsFile
// switches the presets mode to 2.
TEST_F (UserSettingsTest, SettersKeepTheirRules)
{
    const auto before = plugin->recentFolder;
    plugin->setRecentlyUsedLoadSaveDirectory (juce::File ("/etc/hostname"));
    plugin->setRecentlyUsedLoadSaveDirectory (folder.getFile().getChildFile ("missing"));
    EXPECT_EQ (plugin->recentFolder, before);
    plugin->setRecentlyUsedLoadSaveDirectory (folder.getFile());
    EXPECT_EQ (plugin->recentFolder, folder.getFile());

    plugin->setUserDefinedPresetsFile (juce::File ("/banks/kits.xxprsb"));
    EXPECT_EQ (plugin->defaultPresetsMode, 2);
    EXPECT_EQ (plugin->getUserDefinedPresetsFileName(), "kits.xxprsb");
}

// Unreadable settings, or a link to something that is not readable settings, are moved aside to
// TestPlugin.refused.ini before a fresh regular file is written. Readable settings, a link to
// them, or a link to a missing file are rewritten where the link points, and the link stays.
TEST_F (UserSettingsTest, SettingsThatCannotBeReadAreKeptAndALinkIsWrittenThrough)
{
    const char* const readable = "<UserSettings application=\"TestPlugin\"/>";

    struct Case
    {
        const char* what;
        const char* text;   // what the settings file (or the link's target) holds; nullptr: no file
        const char* linkTo; // nullptr: the settings file is a regular file
        bool keptAside;
        const char* written; // where the new settings land, in the support folder
    };

    const Case cases[] = {
        { "a typo made by hand",
          "<UserSettings application=\"TestPlugin\"><PresetSettings storing=\"automatic\"/></UserSetings>", nullptr,
          true, "TestPlugin.ini" },
        { "another root", "<Settings application=\"TestPlugin\"/>", nullptr, true, "TestPlugin.ini" },
        { "another plug-in's settings", "<UserSettings application=\"Other\"/>", nullptr, true, "TestPlugin.ini" },
        { "readable settings", readable, nullptr, false, "TestPlugin.ini" },
        { "a link to readable settings", readable, "real/mine.ini", false, "real/mine.ini" },
        { "a link to no file yet", nullptr, "real/mine.ini", false, "real/mine.ini" },
        { "a link to settings with a typo", "<UserSettings application=\"TestPlugin\">", "real/mine.ini", true,
          "TestPlugin.ini" },
        { "a link to a device", nullptr, "/dev/null", true, "TestPlugin.ini" },
    };

    // A non-default mode, so the expected text differs from what a fresh plug-in writes.
    plugin->defaultPresetsMode = 1;
    // The saved file must hold exactly this text.
    const auto expected = XmlHelpers::toText (*plugin->exportUserSettingsToXml());
    const auto settings = plugin->getUserSettingsFile();
    const auto kept = support().getChildFile ("TestPlugin.refused.ini");
    const auto linkTarget = support().getChildFile ("real/mine.ini");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts with no support folder; the next line recreates it together with the
        // link target's folder.
        support().deleteRecursively();
        ASSERT_TRUE (linkTarget.getParentDirectory().createDirectory());

        if (c.linkTo != nullptr)
        {
            // A relative link target resolves against the folder holding the link, which is the
            // support folder.
            ASSERT_EQ (::symlink (c.linkTo, settings.getFullPathName().toRawUTF8()), 0);

            if (c.text != nullptr)
            {
                ASSERT_TRUE (linkTarget.replaceWithText (c.text));
            }
        }
        else
        {
            ASSERT_TRUE (settings.replaceWithText (c.text));
        }

        // Readable settings are replaced where they are, and a private file stays private.
        const auto written = support().getChildFile (c.written);
        const auto replacedInPlace = c.text != nullptr && ! c.keptAside;

        if (replacedInPlace)
        {
            // chmod follows a link, so for a link this sets the target's mode. The check after the
            // save shows that a rewrite keeps the file's permissions.
            ASSERT_EQ (::chmod (written.getFullPathName().toRawUTF8(), 0600), 0);
        }

        ASSERT_TRUE (plugin->saveUserSettings (juce::File()));

        if (replacedInPlace)
        {
            struct stat info
            {
            };

            ASSERT_EQ (::stat (written.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ (info.st_mode & 07777, 0600u);
        }

        EXPECT_EQ (support().getChildFile (c.written).loadFileAsString(), expected);
        // After a save the settings path stays a link only when it linked to readable settings or
        // to no file.
        EXPECT_EQ (settings.isSymbolicLink(), c.linkTo != nullptr && ! c.keptAside);
        EXPECT_EQ (kept.existsAsFile() || kept.isSymbolicLink(), c.keptAside);

        if (c.keptAside && c.linkTo != nullptr)
        {
            // A link set aside is moved as a link, not copied, and its target keeps its text,
            // which the check below reads.
            EXPECT_EQ (kept.getNativeLinkedTarget(), c.linkTo);
        }
        else if (c.keptAside)
        {
            EXPECT_EQ (kept.loadFileAsString(), c.text);
        }

        if (c.linkTo != nullptr && c.keptAside && c.text != nullptr)
        {
            EXPECT_EQ (linkTarget.loadFileAsString(), c.text);
        }
    }

    // A file kept before is not replaced: the next one is numbered.
    ASSERT_TRUE (settings.replaceWithText ("<UserSettings"));
    // The last case left TestPlugin.refused.ini in place as a link to /dev/null. This refused text
    // therefore takes the next numbered name, and the older copy is kept.
    ASSERT_TRUE (plugin->saveUserSettings (juce::File()));
    EXPECT_EQ (kept.getNativeLinkedTarget(), "/dev/null");
    EXPECT_EQ (support().getChildFile ("TestPlugin.refused(2).ini").loadFileAsString(), "<UserSettings");
    EXPECT_EQ (settings.loadFileAsString(), expected);
}

// When the fresh settings cannot be written, the unreadable ones must end where they were, with
// nothing else left in the support folder.
TEST_F (UserSettingsTest, SettingsThatCannotBeReadStayInPlaceWhenNewOnesCannotBeWritten)
{
    const auto settings = plugin->getUserSettingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<UserSettings"));

    // Under a file-size limit of 8 bytes the new settings cannot be written once the old ones are aside.
    rlimit saved {};
    // RLIMIT_FSIZE caps the size of any file the process writes; 8 bytes is smaller than any
    // settings text.
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
    // Past the limit the kernel sends SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write just fails instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 8;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
    // The result is checked only after the limit is restored, since the framework's own writes
    // would otherwise be capped at 8 bytes too.
    const auto written = plugin->saveUserSettings (juce::File());
    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (settings.loadFileAsString(), "<UserSettings");
    // One entry means that no refused copy and no partial new file survive the failed save.
    EXPECT_EQ (support().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}
