// BasePlugin's user settings document and file (declared in BasePlugin.h).

#include "plugin/BasePlugin.h"

#include "xml/XmlHelpers.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace
{
// Reads and writes the user's settings file in the support folder: the recently used folder, the
// start-up bank and controller-map choices with their files, and the preset storing and changing
// types. Export builds one document, marked with the plug-in's name, from three parts. Import
// dispatches the children by tag, ignores unknown ones, and each reader changes a setting only
// when it finds a word it knows. Saving to the default file first decides where to write: a
// present file that does not read as this plug-in's settings is renamed aside, and it is renamed
// back if the write fails.
const char* const userSettingsTag = "UserSettings";
const char* const pluginDirectoriesTag = "PluginDirectories";
const char* const recentlyUsedTag = "RecentlyUsed";
const char* const resourcesSettingsTag = "ResourcesSettings";
const char* const presetsTag = "Presets";
const char* const presetSettingsTag = "PresetSettings";
const char* const settingsFileExtension = ".ini";
const char* const refusedSettingsSuffix = ".refused";

// Start-up bank modes and their words.
constexpr int factoryPresetsMode = 0;
// These numbers are the values held in defaultPresetsMode; any other value is written with no
// "default" attribute, which import then ignores.
constexpr int clearPresetsMode = 1;
constexpr int userDefinedPresetsMode = 2;
const char* const factoryPresetsWord = "factoryPresets";
const char* const clearPresetsWord = "clearPresets";
const char* const userDefinedPresetsWord = "userDefinedPresets";

// Start-up controller-map modes and their words.
constexpr int noMappingMode = 0;
constexpr int userDefinedMidiCCMapMode = 1;
const char* const noMappingWord = "noMapping";
const char* const userDefinedMidiCCMapWord = "userDefinedMidiCCMap";

const char* const onDemandWord = "onDemand";
const char* const automaticWord = "automatic";
const char* const silentWord = "silent";
const char* const normalWord = "normal";

/** The file that a path from the settings names: only an absolute path names one. A relative path
    would resolve against whatever folder the host happens to run in. */
juce::File fileFromSettings (const juce::String& path)
{
    // An empty or relative path gives an empty file: the folder reader then finds no folder and
    // keeps its current one, while the bank and map readers store the empty file and still switch
    // their mode.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

/** Where the settings are written when the settings file is to be replaced, readable telling whether
    what is there now reads as this plug-in's settings; no file when nothing may be written. A link
    stays, and the document writer writes through it to its target (RegularFile::replaceThroughLinks).
    A file (or link) whose settings cannot be read (a typo made by hand, another plug-in's root) would
    lose them under the defaults, so it is first moved aside to "<name>.refused.ini" (numbered when
    that is taken), which keptAside then names. */
juce::File whereToWriteSettings (const juce::File& settings, bool readable, juce::File& keptAside)
{
    const auto path = settings.getFullPathName();

    struct stat info
    {
    };

    // lstat looks at a link itself, not at its target. A missing file is written fresh; any other
    // failure gives no file, so nothing is written.
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return errno == ENOENT ? settings : juce::File();

    // Something else in the file's place (a folder, a device) is neither replaced nor moved.
    if (! S_ISREG (info.st_mode) && ! S_ISLNK (info.st_mode))
        return {};

    // A file that reads as this plug-in's settings is simply replaced in place.
    if (readable)
        return settings;

    // A link to a file not there yet: the settings are written where it points.
    if (S_ISLNK (info.st_mode) && ::stat (path.toRawUTF8(), &info) != 0 && errno == ENOENT)
        return settings;

    // For example "Synth.ini" is kept as "Synth.refused.ini"; when that name is taken,
    // getNonexistentSibling picks a numbered name beside it.
    const auto kept = settings
                          .getSiblingFile (settings.getFileNameWithoutExtension() + refusedSettingsSuffix +
                                           settings.getFileExtension())
                          .getNonexistentSibling();

    // If the move fails, no target is returned, so the unreadable file is never overwritten.
    if (::rename (path.toRawUTF8(), kept.getFullPathName().toRawUTF8()) != 0)
        return {};

    keptAside = kept;
    return settings;
}
} // namespace

//==============================================================================
juce::File BasePlugin::getUserSettingsFile() const
{
    // With no support folder there is no settings file; loading then parses an empty file, and
    // saving returns false.
    if (supportFolder == juce::File())
        return {};

    return supportFolder.getChildFile (getPluginName() + settingsFileExtension);
}

void BasePlugin::loadUserSettings (const juce::File& file)
{
    // An empty argument means the plug-in's own settings file.
    const auto source = file == juce::File() ? getUserSettingsFile() : file;

    if (auto root = XmlHelpers::parse (source))
        importUserSettingsFromXml (*root);
}

bool BasePlugin::saveUserSettings (const juce::File& file)
{
    // An explicit file is written directly, with none of the checks or moving aside that the
    // default file gets.
    if (file != juce::File())
        return XmlHelpers::writeToFile (exportUserSettingsToXml(), file).wasOk();

    // Nothing else on this platform creates the support folder, so the plug-in does.
    const auto settings = getUserSettingsFile();

    // createDirectory also succeeds when the folder already exists, so only a failure to create it
    // stops the save.
    if (settings == juce::File() || ! settings.getParentDirectory().createDirectory())
        return false;

    // Readable means the file parses and its root carries this plug-in's settings tag and name; a
    // missing file or a parse failure counts as unreadable.
    const auto present = XmlHelpers::parse (settings);
    juce::File keptAside;
    const auto target =
        whereToWriteSettings (settings, present != nullptr && isXmlTagOfUserSettings (*present), keptAside);

    if (target == juce::File())
        return false;

    // On a failed write, a file moved aside is renamed back to the settings name, so the user's
    // settings are not lost.
    if (XmlHelpers::writeToFile (exportUserSettingsToXml(), target).failed())
    {
        // Nothing new took its place: the user's file goes back where it was.
        if (keptAside != juce::File())
            ::rename (keptAside.getFullPathName().toRawUTF8(), settings.getFullPathName().toRawUTF8());

        return false;
    }

    // The log names both paths so the user can find the refused settings.
    if (keptAside != juce::File())
        juce::Logger::writeToLog ("The settings in " + settings.getFullPathName() +
                                  " could not be read: the file is kept as " + keptAside.getFullPathName() +
                                  ", and new settings are written in its place.");

    return true;
}

//==============================================================================
bool BasePlugin::isXmlTagOfUserSettings (const juce::XmlElement& e)
{
    return checkTagNameAndAppAffiliation (&e, userSettingsTag);
}

bool BasePlugin::isXmlTagOfPluginDirectories (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, pluginDirectoriesTag);
}

bool BasePlugin::isXmlTagOfResourcesSettings (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, resourcesSettingsTag);
}

bool BasePlugin::isXmlTagOfDefaultPresetsSettings (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, presetsTag);
}

bool BasePlugin::isXmlTagOfDefaultMidiCCMapSettings (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, midiCCMapTag);
}

bool BasePlugin::isXmlTagOfPresetSettings (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, presetSettingsTag);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BasePlugin::exportUserSettingsToXml()
{
    // Import does not depend on this order: it matches each child by tag.
    auto document = getTagNameWithAppAffiliation (userSettingsTag);
    document->addChildElement (exportPluginDirectoriesToXml().release());
    document->addChildElement (exportDefaultResourcesSettingsToXml().release());
    document->addChildElement (exportPresetSettingsToXml().release());
    return document;
}

void BasePlugin::importUserSettingsFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfUserSettings (e))
        return;

    // Repeated parts are applied in order, so a later part overrides an earlier one.
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (isXmlTagOfPluginDirectories (*child))
            importPluginDirectoriesFromXml (*child);
        else if (isXmlTagOfResourcesSettings (*child))
            importDefaultResourcesSettingsFromXml (*child);
        else if (isXmlTagOfPresetSettings (*child))
            importPresetSettingsFromXml (*child);
    }
}

std::unique_ptr<juce::XmlElement> BasePlugin::exportDefaultResourcesSettingsToXml()
{
    auto document = std::make_unique<juce::XmlElement> (resourcesSettingsTag);
    document->addChildElement (exportDefaultPresetsSettingsToXml().release());
    document->addChildElement (exportDefaultMidiCCMapSettingsToXml().release());
    return document;
}

void BasePlugin::importDefaultResourcesSettingsFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfResourcesSettings (e))
        return;

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (isXmlTagOfDefaultPresetsSettings (*child))
            importDefaultPresetsSettingsFromXml (*child);
        else if (isXmlTagOfDefaultMidiCCMapSettings (*child))
            importDefaultMidiCCMapSettingsFromXml (*child);
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BasePlugin::exportPluginDirectoriesToXml()
{
    auto document = std::make_unique<juce::XmlElement> (pluginDirectoriesTag);
    // One RecentlyUsed element is written; import accepts several and keeps the last one that
    // names an existing absolute folder.
    document->createNewChildElement (recentlyUsedTag)->setAttribute ("dir", recentFolder.getFullPathName());
    return document;
}

void BasePlugin::importPluginDirectoriesFromXml (const juce::XmlElement& e)
{
    for (auto* recent = XmlHelpers::findChild (e, recentlyUsedTag); recent != nullptr;
         recent = XmlHelpers::findNextSibling (*recent, recentlyUsedTag))
    {
        const auto folder = fileFromSettings (XmlHelpers::getString (*recent, "dir"));

        if (folder.isDirectory())
            recentFolder = folder;
    }
}

std::unique_ptr<juce::XmlElement> BasePlugin::exportDefaultPresetsSettingsToXml()
{
    auto document = std::make_unique<juce::XmlElement> (presetsTag);

    // A mode other than the three known ones writes the element with no attribute at all.
    if (defaultPresetsMode == factoryPresetsMode)
        document->setAttribute ("default", factoryPresetsWord);
    else if (defaultPresetsMode == clearPresetsMode)
        document->setAttribute ("default", clearPresetsWord);
    else if (defaultPresetsMode == userDefinedPresetsMode)
    {
        document->setAttribute ("default", userDefinedPresetsWord);
        document->setAttribute ("file", userDefinedPresetsFile.getFullPathName());
    }

    return document;
}

void BasePlugin::importDefaultPresetsSettingsFromXml (const juce::XmlElement& e)
{
    // The words are compared exactly: a word in another case changes nothing.
    const auto word = XmlHelpers::getString (e, "default");

    if (word == factoryPresetsWord)
        defaultPresetsMode = factoryPresetsMode;
    else if (word == clearPresetsWord)
        defaultPresetsMode = clearPresetsMode;
    else if (word == userDefinedPresetsWord)
    {
        // The file is read before the mode is switched; a relative path still switches the mode,
        // with an empty file.
        userDefinedPresetsFile = fileFromSettings (XmlHelpers::getString (e, "file"));
        defaultPresetsMode = userDefinedPresetsMode;
    }
}

std::unique_ptr<juce::XmlElement> BasePlugin::exportDefaultMidiCCMapSettingsToXml()
{
    auto document = std::make_unique<juce::XmlElement> (midiCCMapTag);

    // A mode other than these two writes no "default" attribute, so reading it back leaves the map
    // mode unchanged.
    if (midiCCMapMode == noMappingMode)
        document->setAttribute ("default", noMappingWord);
    else if (midiCCMapMode == userDefinedMidiCCMapMode)
    {
        document->setAttribute ("default", userDefinedMidiCCMapWord);
        document->setAttribute ("file", userDefinedMidiCCMapFile.getFullPathName());
    }

    return document;
}

void BasePlugin::importDefaultMidiCCMapSettingsFromXml (const juce::XmlElement& e)
{
    const auto word = XmlHelpers::getString (e, "default");

    if (word == noMappingWord)
        midiCCMapMode = noMappingMode;
    else if (word == userDefinedMidiCCMapWord)
    {
        userDefinedMidiCCMapFile = fileFromSettings (XmlHelpers::getString (e, "file"));
        midiCCMapMode = userDefinedMidiCCMapMode;
    }
}

std::unique_ptr<juce::XmlElement> BasePlugin::exportPresetSettingsToXml()
{
    auto document = std::make_unique<juce::XmlElement> (presetSettingsTag);

    // A setting that the product does not offer is neither written nor read.
    if (isPresetStoringTypeSelectable())
        document->setAttribute ("storing", getPresetStoringType() == onDemand ? onDemandWord : automaticWord);

    if (isPresetChangingTypeSelectable())
        document->setAttribute ("changing", getPresetChangingType() == silent ? silentWord : normalWord);

    return document;
}

void BasePlugin::importPresetSettingsFromXml (const juce::XmlElement& e)
{
    if (isPresetStoringTypeSelectable())
    {
        const auto storing = XmlHelpers::getString (e, "storing");

        // Unlike the start-up words, these are matched ignoring case; a missing attribute gives an
        // empty string, which matches neither word and leaves the type as it is.
        if (storing.equalsIgnoreCase (onDemandWord))
            setPresetStoringType (onDemand);
        else if (storing.equalsIgnoreCase (automaticWord))
            setPresetStoringType (automatic);
    }

    if (isPresetChangingTypeSelectable())
    {
        const auto changing = XmlHelpers::getString (e, "changing");

        if (changing.equalsIgnoreCase (normalWord))
            setPresetChangingType (normal);
        else if (changing.equalsIgnoreCase (silentWord))
            setPresetChangingType (silent);
    }
}

//==============================================================================
void BasePlugin::setRecentlyUsedLoadSaveDirectory (const juce::File& folder)
{
    // Anything that is not an existing folder is ignored, the same rule the settings reader uses.
    if (folder.isDirectory())
        recentFolder = folder;
}

void BasePlugin::setUserDefinedPresetsFile (const juce::File& file)
{
    // The file is not checked here; setting it always switches the start-up bank to user-defined.
    userDefinedPresetsFile = file;
    defaultPresetsMode = userDefinedPresetsMode;
}

void BasePlugin::setUserDefinedMidiCCMapFile (const juce::File& file)
{
    userDefinedMidiCCMapFile = file;
    midiCCMapMode = userDefinedMidiCCMapMode;
}

juce::String BasePlugin::getUserDefinedPresetsFileName() const
{
    // Only the name with its extension is returned, not the folder; an empty file gives an empty
    // name.
    return userDefinedPresetsFile.getFileName();
}

juce::String BasePlugin::getUserDefinedMidiCCMapFileName() const
{
    return userDefinedMidiCCMapFile.getFileName();
}
