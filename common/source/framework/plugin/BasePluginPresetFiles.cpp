// BasePlugin's preset, bank and controller-map documents and files (declared in BasePlugin.h).

#include "plugin/BasePlugin.h"

#include "resources/PluginUtilities.h"
#include "state/DocumentValue.h"
#include "xml/XmlHelpers.h"

namespace
{
const char* const presetTag = "Preset";
const char* const presetGroupTag = "PresetGroup";
const char* const presetBankTag = "PresetBank";
const char* const notPresetableParamsTag = "NotPresetableParams";
const char* const notPresetableParamsOldTag = "NotPresetParams";
const char* const assignTag = "assign";

const char* const unnamedPreset = "unnamed";
const char* const unnamedGroupPrefix = "group ";

} // namespace

//==============================================================================
bool BasePlugin::isXmlTagOfPreset (const juce::XmlElement& e)
{
    return checkTagNameAndAppAffiliation (&e, presetTag);
}

bool BasePlugin::isXmlTagOfPresetGroup (const juce::XmlElement& e)
{
    return XmlHelpers::hasTag (e, presetGroupTag);
}

bool BasePlugin::isXmlTagOfPresetBank (const juce::XmlElement& e)
{
    return XmlHelpers::hasTag (e, presetBankTag);
}

bool BasePlugin::isXmlTagOfMidiCCMap (const juce::XmlElement& e)
{
    return checkTagNameAndAppAffiliation (&e, midiCCMapTag);
}

bool BasePlugin::isXmlTagOfNotPresetableParams (const juce::XmlElement& e)
{
    return XmlHelpers::hasTag (e, notPresetableParamsTag) || XmlHelpers::hasTag (e, notPresetableParamsOldTag);
}

//==============================================================================
void BasePlugin::readPresetFromXml (const juce::XmlElement& e, GenericPreset* preset)
{
    if (preset == nullptr || ! isXmlTagOfPreset (e))
        return;

    preset->setName (XmlHelpers::getString (e, "name", unnamedPreset));

    for (auto* param = XmlHelpers::findChild (e, paramTag); param != nullptr;
         param = XmlHelpers::findNextSibling (*param, paramTag))
    {
        const int index = parameters.findParameterIndex (XmlHelpers::getString (*param, "name"));

        // Only presetable parameters have a place in a preset.
        if (! juce::isPositiveAndBelow (index, preset->getNumValues()))
            continue;

        if (const auto value = DocumentValue::read (*param, parameters.findParameter (index)))
            preset->setParam (index, *value);
    }
}

void BasePlugin::readPresetFromXml (const juce::XmlElement& e, int p)
{
    readPresetFromXml (e, getPreset (p));
}

std::unique_ptr<juce::XmlElement> BasePlugin::dumpPresetToXml (GenericPreset* preset)
{
    if (preset == nullptr)
        return nullptr;

    auto document = getTagNameWithAppAffiliation (presetTag);
    document->setAttribute ("name", preset->getName());

    for (int i = 0; i < preset->getNumValues(); ++i)
    {
        auto* param = document->createNewChildElement (paramTag);
        param->setAttribute ("name", parameters.findParameterName (i));
        XmlHelpers::setSixDecimals (*param, "value", preset->getParam (i));
    }

    return document;
}

std::unique_ptr<juce::XmlElement> BasePlugin::dumpPresetToXml (int p)
{
    return dumpPresetToXml (getPreset (p));
}

//==============================================================================
void BasePlugin::readPresetBankFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfPresetBank (e))
        return;

    resetPresets();
    setBankName (XmlHelpers::getString (e, "name", defaultBankName));

    // The groups are built aside and swapped in whole, so the browse menu never sees half a bank.
    juce::OwnedArray<GenericPresetGroup> newGroups;
    int next = 0;

    // Once the bank's presets are all placed, later groups could hold none: they are dropped, so a bank
    // of a hundred thousand empty groups does not ride along in every saved state. Empty groups before
    // that are kept (a user may mean to fill them), but never more of them than the bank has presets.
    for (auto* groupElement = XmlHelpers::findChild (e, presetGroupTag); groupElement != nullptr && next < numPresets;
         groupElement = XmlHelpers::findNextSibling (*groupElement, presetGroupTag))
    {
        const auto fallbackName = unnamedGroupPrefix + juce::String (newGroups.size() + 1);
        auto group =
            std::make_unique<GenericPresetGroup> (XmlHelpers::getString (*groupElement, "name", fallbackName), 0);

        for (auto* child = groupElement->getFirstChildElement(); child != nullptr && next < numPresets;
             child = child->getNextElement())
        {
            // Another plug-in's presets are skipped and take no place.
            if (! isXmlTagOfPreset (*child))
                continue;

            readPresetFromXml (*child, next);
            ++group->numPresets;
            ++next;
        }

        if (group->numPresets > 0 || newGroups.size() < numPresets)
            newGroups.add (group.release());
    }

    if (next < numPresets)
        newGroups.add (new GenericPresetGroup (unusedGroupName, numPresets - next));

    const juce::ScopedLock sl (groupLock);
    groups.swapWith (newGroups);
}

std::unique_ptr<juce::XmlElement> BasePlugin::dumpPresetBankToXml()
{
    struct GroupRun
    {
        juce::String name;
        int numPresets;
    };

    std::vector<GroupRun> runs;

    {
        const juce::ScopedLock sl (groupLock);

        for (auto* group : groups)
            runs.push_back ({ group->name, group->numPresets });
    }

    auto document = std::make_unique<juce::XmlElement> (presetBankTag);
    document->setAttribute ("name", getBankName());

    // Elements are prepended from the last: appending walks the list of children each time, which made
    // saving a bank of many groups quadratic.
    int end = 0;

    for (const auto& run : runs)
        end += run.numPresets;

    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
    {
        auto groupElement = std::make_unique<juce::XmlElement> (presetGroupTag);
        groupElement->setAttribute ("name", run->name);
        const int first = end - run->numPresets;

        for (int p = end; --p >= first;)
            if (auto preset = dumpPresetToXml (p))
                groupElement->prependChildElement (preset.release());

        document->prependChildElement (groupElement.release());
        end = first;
    }

    return document;
}

//==============================================================================
void BasePlugin::importMidiCCMapFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfMidiCCMap (e))
        return;

    for (auto* assign = XmlHelpers::findChild (e, assignTag); assign != nullptr;
         assign = XmlHelpers::findNextSibling (*assign, assignTag))
    {
        const int index = parameters.findParameterIndex (XmlHelpers::getString (*assign, "param"));
        const int cc = XmlHelpers::getInt (*assign, "CC", 0);

        // -1 (no controller) and anything beyond the seven-bit numbers leave the map as it is.
        if (juce::isPositiveAndBelow (cc, numMidiControllers) && juce::isPositiveAndBelow (index, numHostParameters))
            midiLearnSetAssignment (cc, index);
    }
}

std::unique_ptr<juce::XmlElement> BasePlugin::exportMidiCCMapToXml()
{
    auto document = getTagNameWithAppAffiliation (midiCCMapTag);

    for (int i = 0; i < numHostParameters; ++i)
    {
        auto* assign = document->createNewChildElement (assignTag);
        assign->setAttribute ("param", parameters.findParameterName (i));
        assign->setAttribute ("CC", findMidiCCForParameter (i));
    }

    return document;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BasePlugin::dumpNotPresetableParamsToXml()
{
    auto document = std::make_unique<juce::XmlElement> (notPresetableParamsTag);
    DocumentValue::appendParams (*document, parameters, numPresetable, numHostParameters);
    return document;
}

void BasePlugin::readNotPresetableParamsFromXml (const juce::XmlElement& e)
{
    // The same rules as the state's parameter values.
    if (isXmlTagOfNotPresetableParams (e))
        importParametersStateFromXml (e);
}

//==============================================================================
juce::Result BasePlugin::savePreset (const juce::File& file, int p)
{
    return XmlHelpers::writeToFile (dumpPresetToXml (p), file);
}

juce::Result BasePlugin::saveCurrentPreset (const juce::File& file)
{
    return savePreset (file, getCurrentPreset());
}

juce::Result BasePlugin::savePresetBank (const juce::File& file)
{
    return XmlHelpers::writeToFile (dumpPresetBankToXml(), file);
}

juce::Result BasePlugin::saveMidiCCMap (const juce::File& file)
{
    return XmlHelpers::writeToFile (exportMidiCCMapToXml(), file);
}

void BasePlugin::loadPreset (const juce::File& file, int p)
{
    if (! juce::isPositiveAndBelow (p, numPresets))
        return;

    // A refused document changes nothing: applying the current preset again would throw away the
    // user's unsaved edits.
    if (auto root = XmlHelpers::parse (file); root != nullptr && isXmlTagOfPreset (*root))
    {
        readPresetFromXml (*root, p);

        if (p == getCurrentPreset())
            setCurrentPreset (p);
    }
}

void BasePlugin::loadCurrentPreset (const juce::File& file)
{
    loadPreset (file, getCurrentPreset());
}

void BasePlugin::loadPresetBank (const juce::File& file)
{
    if (auto root = XmlHelpers::parse (file))
        applyPresetBank (*root);
}

bool BasePlugin::loadPresetBankFromResource (const juce::String& name)
{
    auto root = XmlHelpers::parse (PluginUtilities::getPluginResourceAsString (name));

    if (root == nullptr)
        return false;

    applyPresetBank (*root);
    return true;
}

void BasePlugin::applyPresetBank (const juce::XmlElement& root)
{
    // Only a bank replaces the bank and applies its preset at the current index; anything else leaves
    // the presets and the user's unsaved edits as they are.
    if (! isXmlTagOfPresetBank (root))
        return;

    readPresetBankFromXml (root);
    setCurrentPreset (getCurrentPreset());
}

bool BasePlugin::loadDefaultPresetFromResource (const juce::String& name)
{
    auto root = XmlHelpers::parse (PluginUtilities::getPluginResourceAsString (name));

    if (root == nullptr)
        return false;

    readPresetFromXml (*root, defaultPreset.get());
    return true;
}

void BasePlugin::loadMidiCCMap (const juce::File& file)
{
    if (auto root = XmlHelpers::parse (file))
        importMidiCCMapFromXml (*root);
}
