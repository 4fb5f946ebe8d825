// The sequencer's pattern and pattern-bank files, its part of the plug-in state and of the user settings,
// and the default bank loaded at start-up (declared in DrumMachineSeq.h).

#include "DrumMachineSeq.h"

#include "DrumMachine.h"
#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Tags, attribute names and settings words that are read back exactly as written here, so changing
// one leaves existing pattern files, plug-in states and settings unreadable by this code.
const char* const patternSuffix = "ptr";
const char* const patternBankSuffix = "ptrb";
const char* const hostSuffix = "H";
const char* const nativeSuffix = "N";
const char* const patternBankTag = "PatternBank";
const char* const bankTypeAttribute = "type";
const char* const hostBankType = "hostPattern";
const char* const nativeBankType = "nativePattern";
const char* const patternsStateTag = "PatternsState";
const char* const editionStateTag = "DMSeqEditionState";
const char* const resourcesSettingsTag = "DMSeqRes";
const char* const commonPatternsTag = "Patterns";
const char* const hostPatternsTag = "HostPatterns";
const char* const nativePatternsTag = "NativePatterns";
const char* const defaultAttribute = "default";
const char* const fileAttribute = "file";
const char* const factoryPatternsWord = "factoryPatterns";
const char* const clearPatternsWord = "clearPatterns";
const char* const userDefinedPatternsWord = "userDefinedPatterns";
const char* const defaultBankName = "default";
const char* const patternNamePrefix = "Pattern ";

/** Only an absolute path from the settings names a file: a relative one would resolve against whatever
    folder the host runs in. */
juce::File fileFromSettings (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// Blocks on the system's modal chooser; a cancelled dialog yields juce::File(), the same answer a
// DefaultBankChooser gives, so processDefaultPatternsMenuResults treats both alike.
juce::File chooseWithSystemChooser (const juce::String& title, const juce::File& folder, const juce::String& types)
{
    juce::FileChooser chooser (title, folder, types);
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}
} // namespace

//==============================================================================
juce::String DrumMachineSeq::getPatternFileExtension (PatternType type)
{
    // The type's letter follows the lowering: the extensions of the separate banks keep a capital.
    const auto extension = owner.getFileExtension (patternSuffix);
    // Common gets no letter, so a common bank and a separate host or native bank never share an
    // extension.
    return type == host ? extension + hostSuffix : type == native ? extension + nativeSuffix : extension;
}

juce::String DrumMachineSeq::getPatternBankFileExtension (PatternType type)
{
    const auto extension = owner.getFileExtension (patternBankSuffix);
    return type == host ? extension + hostSuffix : type == native ? extension + nativeSuffix : extension;
}

juce::String DrumMachineSeq::getPatternFileType (PatternType type)
{
    return DocumentConventions::getFileType (getPatternFileExtension (type));
}

juce::String DrumMachineSeq::getPatternBankFileType (PatternType type)
{
    return DocumentConventions::getFileType (getPatternBankFileExtension (type));
}

juce::String DrumMachineSeq::getAllPatternFileTypes (PatternType type)
{
    // The product's count and extensions are passed in, so its extra extensions join the base one
    // in the chooser.
    return DocumentConventions::getAllFileTypes (
        getPatternFileExtension (type), getNumOfAdditionalPatternFileExtensions (type),
        [this, type] (int i) { return getAdditionalPatternFileExtension (type, i); });
}

juce::String DrumMachineSeq::getAllPatternBankFileTypes (PatternType type)
{
    return DocumentConventions::getAllFileTypes (
        getPatternBankFileExtension (type), getNumOfAdditionalPatternBankFileExtensions (type),
        [this, type] (int i) { return getAdditionalPatternBankFileExtension (type, i); });
}

juce::String DrumMachineSeq::getEditedPatternFileType()
{
    return DocumentConventions::getFileType (getEditedPatternFileExtension());
}

juce::String DrumMachineSeq::getEditedPatternBankFileType()
{
    return DocumentConventions::getFileType (getEditedPatternBankFileExtension());
}

DrumMachineSeq::PatternType DrumMachineSeq::getEditedPatternType()
{
    // Separate host and native banks are the only case where the host mode matters.
    if (! areHostAndNativePatternsSeparate())
        return common;

    // Read at each call, so saving and loading the edited pattern or bank follows the host mode as
    // it stands at that moment.
    return owner.getHostModeState() ? host : native;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> DrumMachineSeq::exportPatternBankToXml (PatternType type)
{
    auto bank = std::make_unique<juce::XmlElement> (patternBankTag);

    // A common bank carries no type attribute; in the separate layout isXmlTagOfPatternBank needs
    // it to tell host from native when reading back.
    if (areHostAndNativePatternsSeparate() && type != common)
        bank->setAttribute (bankTypeAttribute, type == host ? hostBankType : nativeBankType);

    // Prepended from the last: appending walks the list of children every time.
    for (int p = getNumOfPatterns (type); --p >= 0;)
        if (auto pattern = exportPatternToXml (p, type))
            bank->prependChildElement (pattern.release());

    // The children come out in pattern order 0, 1, 2, ... because each one is prepended before the
    // previous ones.
    return bank;
}

bool DrumMachineSeq::importPatternBankFromXml (const juce::XmlElement& e, PatternType type)
{
    // A rejected element leaves every pattern untouched, which importPatternsStateFromXml relies
    // on when it tries host and then native.
    if (! isXmlTagOfPatternBank (e, type))
        return false;

    // Children that are no pattern of this plug-in take no slot: stored banks rely on it.
    const int numPatterns = getNumOfPatterns (type);
    // next counts accepted patterns only. Example: a bank of 16 whose element holds 20 patterns
    // imports the first 16; one holding 10 fills slots 0-9 and leaves 10-15 unchanged.
    int next = 0;

    for (auto* child = e.getFirstChildElement(); child != nullptr && next < numPatterns;
         child = child->getNextElement())
        if (isXmlTagOfPattern (*child, type))
            importPatternFromXml (*child, next++, type);

    return true;
}

juce::Result DrumMachineSeq::savePatternBank (const juce::File& file, PatternType type)
{
    // The bank is exported at the moment of saving, so the file holds the patterns as they are
    // now.
    return XmlHelpers::writeToFile (exportPatternBankToXml (type), file);
}

void DrumMachineSeq::loadPatternBank (const juce::File& file, PatternType type)
{
    // juce::File() stands for no file at all, for example an unset default or a relative path
    // rejected by fileFromSettings.
    if (file == juce::File())
        return;

    // A file that does not parse yields null, and nothing is imported.
    if (auto root = XmlHelpers::parse (file))
        importPatternBankFromXml (*root, type);
}

bool DrumMachineSeq::loadPatternBankFromResource (const juce::String& name, PatternType type)
{
    // A resource that parses but holds no bank of this type is a failure too: nothing was loaded.
    auto root = XmlHelpers::parse (PluginUtilities::getPluginResourceAsString (name));
    // Null when the resource text does not parse; the import's own false covers an element of the
    // wrong kind.
    return root != nullptr && importPatternBankFromXml (*root, type);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> DrumMachineSeq::exportEditedPatternToXml()
{
    // The edited pattern's number is used in whichever bank getEditedPatternType picks.
    return exportPatternToXml (getEditedPatternNumber(), getEditedPatternType());
}

void DrumMachineSeq::importEditedPatternFromXml (const juce::XmlElement& e)
{
    // Whatever number the pattern had when saved, it lands in the edited pattern's slot.
    importPatternFromXml (e, getEditedPatternNumber(), getEditedPatternType());
}

juce::Result DrumMachineSeq::saveEditedPattern (const juce::File& file)
{
    return XmlHelpers::writeToFile (exportEditedPatternToXml(), file);
}

void DrumMachineSeq::loadEditedPattern (const juce::File& file)
{
    if (file == juce::File())
        return;

    // Same order as loadPatternBank: no file or a failed parse changes nothing.
    if (auto root = XmlHelpers::parse (file))
        importEditedPatternFromXml (*root);
}

std::unique_ptr<juce::XmlElement> DrumMachineSeq::exportEditedPatternBankToXml()
{
    return exportPatternBankToXml (getEditedPatternType());
}

bool DrumMachineSeq::importEditedPatternBankFromXml (const juce::XmlElement& e)
{
    return importPatternBankFromXml (e, getEditedPatternType());
}

juce::Result DrumMachineSeq::saveEditedPatternBank (const juce::File& file)
{
    // The bank saved follows the host mode at the time of the call, as with the other edited-bank
    // operations.
    return savePatternBank (file, getEditedPatternType());
}

void DrumMachineSeq::loadEditedPatternBank (const juce::File& file)
{
    loadPatternBank (file, getEditedPatternType());
}

//==============================================================================
bool DrumMachineSeq::isXmlTagOfPatternsState (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, patternsStateTag);
}

bool DrumMachineSeq::isXmlTagOfEditionState (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, editionStateTag);
}

std::unique_ptr<juce::XmlElement> DrumMachineSeq::exportPatternsStateToXml()
{
    // The banks are exported in the same layout that importPatternsStateFromXml later expects.
    auto state = std::make_unique<juce::XmlElement> (patternsStateTag);

    if (areHostAndNativePatternsSeparate())
    {
        state->addChildElement (exportPatternBankToXml (host).release());
        state->addChildElement (exportPatternBankToXml (native).release());
    }
    else
    {
        state->addChildElement (exportPatternBankToXml (common).release());
    }

    return state;
}

void DrumMachineSeq::importPatternsStateFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfPatternsState (e))
        return;

    const bool separate = areHostAndNativePatternsSeparate();

    // Each child is tried as a bank; a child that no type accepts is passed over.
    for (auto* bank = e.getFirstChildElement(); bank != nullptr; bank = bank->getNextElement())
    {
        // Shared layout: every child is read as the common bank, so a later bank overwrites an
        // earlier one. Separate layout: a child is offered to host first and, only if rejected, to
        // native.
        if (! separate)
            importPatternBankFromXml (*bank, common);
        else if (! importPatternBankFromXml (*bank, host))
            importPatternBankFromXml (*bank, native);
    }
}

//==============================================================================
int& DrumMachineSeq::defaultPatternsOf (PatternType type) noexcept
{
    // Returns a reference so callers can assign the mode; any type other than host or native maps
    // to the common bank.
    return type == host ? defaultHostPatterns : type == native ? defaultNativePatterns : defaultCommonPatterns;
}

juce::File& DrumMachineSeq::userDefinedPatternsFileOf (PatternType type) noexcept
{
    return type == host     ? userDefinedHostPatternsFile
           : type == native ? userDefinedNativePatternsFile
                            : userDefinedCommonPatternsFile;
}

DrumMachineSeq::DefaultPatterns DrumMachineSeq::getDefaultPatterns (PatternType type) const noexcept
{
    // The stored int is cast straight back to the enum.
    return (DefaultPatterns) (type == host     ? defaultHostPatterns
                              : type == native ? defaultNativePatterns
                                               : defaultCommonPatterns);
}

juce::File DrumMachineSeq::getUserDefinedPatternsFile (PatternType type) const
{
    return type == host     ? userDefinedHostPatternsFile
           : type == native ? userDefinedNativePatternsFile
                            : userDefinedCommonPatternsFile;
}

bool DrumMachineSeq::isXmlTagOfResourcesSettings (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, resourcesSettingsTag);
}

std::unique_ptr<juce::XmlElement> DrumMachineSeq::exportResourcesSettingsToXml()
{
    auto settings = std::make_unique<juce::XmlElement> (resourcesSettingsTag);

    const auto addDefault = [this, &settings] (const char* tag, PatternType type)
    {
        auto* element = settings->createNewChildElement (tag);
        // A mode that matches none of the three words below leaves the element without a default
        // attribute.
        const int mode = defaultPatternsOf (type);

        if (mode == factoryPatterns)
            element->setAttribute (defaultAttribute, factoryPatternsWord);
        else if (mode == clearPatterns)
            element->setAttribute (defaultAttribute, clearPatternsWord);
        else if (mode == userDefinedPatterns)
        {
            element->setAttribute (defaultAttribute, userDefinedPatternsWord);
            // Only the user-defined mode stores a path; the factory and clear modes keep a
            // remembered file out of the settings.
            element->setAttribute (fileAttribute, userDefinedPatternsFileOf (type).getFullPathName());
        }
    };

    if (areHostAndNativePatternsSeparate())
    {
        addDefault (hostPatternsTag, host);
        addDefault (nativePatternsTag, native);
    }
    else
    {
        addDefault (commonPatternsTag, common);
    }

    return settings;
}

void DrumMachineSeq::importResourcesSettingsFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfResourcesSettings (e))
        return;

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // Assigned in every branch that does not continue, so it is never read unset.
        PatternType type;

        // All three are read whatever the layout, so a settings file survives a change of layout.
        if (XmlHelpers::hasTag (*child, hostPatternsTag))
            type = host;
        else if (XmlHelpers::hasTag (*child, nativePatternsTag))
            type = native;
        else if (XmlHelpers::hasTag (*child, commonPatternsTag))
            type = common;
        else
            continue;

        // The words are compared exactly: a word in another case changes nothing.
        const auto word = XmlHelpers::getString (*child, defaultAttribute);

        // A child whose word is missing or unknown leaves that bank's mode as it was.
        if (word == factoryPatternsWord)
            defaultPatternsOf (type) = factoryPatterns;
        else if (word == clearPatternsWord)
            defaultPatternsOf (type) = clearPatterns;
        else if (word == userDefinedPatternsWord)
        {
            // Example: a relative path gives juce::File(), yet the mode still becomes
            // user-defined, so at start-up loadPatternBank finds no file and the bank keeps only
            // the names given by namePatterns.
            userDefinedPatternsFileOf (type) = fileFromSettings (XmlHelpers::getString (*child, fileAttribute));
            defaultPatternsOf (type) = userDefinedPatterns;
        }
    }
}

void DrumMachineSeq::setUserDefinedCommonPatternsFile (const juce::File& file)
{
    userDefinedCommonPatternsFile = file;
    // Setting the file also switches the mode, so the new file is used at the next start without
    // another call.
    defaultCommonPatterns = userDefinedPatterns;
}

void DrumMachineSeq::setUserDefinedNativePatternsFile (const juce::File& file)
{
    userDefinedNativePatternsFile = file;
    defaultNativePatterns = userDefinedPatterns;
}

void DrumMachineSeq::setUserDefinedHostPatternsFile (const juce::File& file)
{
    userDefinedHostPatternsFile = file;
    defaultHostPatterns = userDefinedPatterns;
}

juce::String DrumMachineSeq::getUserDefinedCommonPatternsFileName() const
{
    return userDefinedCommonPatternsFile.getFileName();
}

juce::String DrumMachineSeq::getUserDefinedNativePatternsFileName() const
{
    return userDefinedNativePatternsFile.getFileName();
}

juce::String DrumMachineSeq::getUserDefinedHostPatternsFileName() const
{
    return userDefinedHostPatternsFile.getFileName();
}

//==============================================================================
bool DrumMachineSeq::processDefaultPatternsMenuResults (int id)
{
    struct Bank
    {
        int firstId;
        PatternType type;
        const char* title;
    };

    // Every id is checked against all three banks whatever the layout, so ids of a menu built for
    // the other layout are still honoured.
    const Bank banks[] = { { firstCommonDefaultPatternsMenuId, common, "Choose default patterns bank file" },
                           { firstHostDefaultPatternsMenuId, host, "Choose default host patterns bank file" },
                           { firstNativeDefaultPatternsMenuId, native, "Choose default native patterns bank file" } };

    for (const auto& bank : banks)
    {
        // Example: id 20737 gives offsets -255 for common and 257 for host, both skipped, then 1
        // for native, which selects clear patterns for the native bank.
        const int offset = id - bank.firstId;

        if (offset == useFactoryPatternsMenuOffset)
            defaultPatternsOf (bank.type) = factoryPatterns;
        else if (offset == useClearPatternsMenuOffset)
            defaultPatternsOf (bank.type) = clearPatterns;
        else if (offset == chooseFileMenuOffset)
        {
            const auto& choose = defaultBankChooser != nullptr ? defaultBankChooser : chooseWithSystemChooser;

            // Choosing a default is no load: the recently used folder stays where it was.
            const auto file = choose (bank.title, owner.recentFolder, getPatternBankFileType (bank.type));

            // A cancelled chooser changes nothing, but the id was still a default-patterns item,
            // so true is returned.
            if (file != juce::File())
            {
                userDefinedPatternsFileOf (bank.type) = file;
                defaultPatternsOf (bank.type) = userDefinedPatterns;
            }
        }
        else
            continue;

        // Reached only through one of the three matching offsets.
        return true;
    }

    return false;
}

//==============================================================================
void DrumMachineSeq::namePatterns (PatternType type)
{
    // p counts from 0 and the names from 1: pattern 0 becomes "Pattern 1".
    for (int p = 0; p < getNumOfPatterns (type); ++p)
        setPatternName (p, patternNamePrefix + juce::String (p + 1), type);
}

void DrumMachineSeq::loadDefaultPatterns (PatternType type)
{
    const int mode = defaultPatternsOf (type);

    // The resource name is "default" plus the bank's extension, so a separate host bank looks for
    // the "H" variant. A missing or unreadable resource is not reported and the bank keeps its
    // names.
    if (mode == factoryPatterns)
        loadPatternBankFromResource (defaultBankName + getPatternBankFileExtension (type), type);
    else if (mode == userDefinedPatterns)
        loadPatternBank (userDefinedPatternsFileOf (type), type);
}

void DrumMachineSeq::initialize()
{
    // Naming comes before loading, so the names held in a loaded bank replace the generated ones,
    // while patterns that are not loaded keep "Pattern n".
    if (areHostAndNativePatternsSeparate())
    {
        namePatterns (host);
        namePatterns (native);
        loadDefaultPatterns (host);
        loadDefaultPatterns (native);
    }
    else
    {
        namePatterns (common);
        loadDefaultPatterns (common);
    }
}
