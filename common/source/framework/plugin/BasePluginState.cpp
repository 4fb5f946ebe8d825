// BasePlugin's plug-in state document (declared in BasePlugin.h).

#include "plugin/BasePlugin.h"

#include "state/DocumentValue.h"
#include "xml/XmlHelpers.h"

namespace
{
// Writes and reads the plug-in's whole state as one XML document marked with the plug-in's name,
// and the current program as a single preset document. Export nests three parts in a fixed order:
// every host parameter's value, the preset bank with the current preset number, and the controller
// map. Import walks the children in document order, hands each part it recognizes to its reader
// and skips anything else. Only the outer state and preset documents are checked for this
// plug-in's name; the inner parts are matched by tag alone.
const char* const pluginStateTag = "PluginState";
const char* const parametersStateTag = "ParametersState";
const char* const presetsStateTag = "PresetsState";
} // namespace

bool BasePlugin::isXmlTagOfPluginStateInformation (const juce::XmlElement& e)
{
    return checkTagNameAndAppAffiliation (&e, pluginStateTag);
}

bool BasePlugin::isXmlTagOfParametersState (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, parametersStateTag);
}

bool BasePlugin::isXmlTagOfPresetsState (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, presetsStateTag);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BasePlugin::exportPluginStateInformationToXml()
{
    auto document = getTagNameWithAppAffiliation (pluginStateTag);
    document->addChildElement (exportParametersStateToXml().release());
    document->addChildElement (exportPresetsStateToXml().release());
    document->addChildElement (exportMidiCCMapToXml().release());
    return document;
}

void BasePlugin::importPluginStateInformationFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfPluginStateInformation (e))
        return;

    // Document order: a state written here restores the values, then the bank and the current number
    // (which keeps those values), then the controller map.
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (isXmlTagOfParametersState (*child))
            importParametersStateFromXml (*child);
        else if (isXmlTagOfPresetsState (*child))
            importPresetsStateFromXml (*child);
        else if (isXmlTagOfMidiCCMap (*child))
            importMidiCCMapFromXml (*child);
    }
}

std::unique_ptr<juce::XmlElement> BasePlugin::exportCurrentProgramStateInformationToXml()
{
    return dumpPresetToXml (getCurrentPreset());
}

bool BasePlugin::isXmlOfCurrentProgramState (const juce::XmlElement& e)
{
    return isXmlTagOfPreset (e);
}

void BasePlugin::importCurrentProgramStateInformationFromXml (const juce::XmlElement& e)
{
    // Another plug-in's program, or no preset at all, leaves the current preset and its edits alone.
    if (! isXmlOfCurrentProgramState (e))
        return;

    // Reading into the current slot and then setting the same number again applies the values just
    // read; reading alone would change only the stored preset.
    const int current = getCurrentPreset();
    readPresetFromXml (e, current);
    setCurrentPreset (current);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BasePlugin::exportParametersStateToXml()
{
    auto document = std::make_unique<juce::XmlElement> (parametersStateTag);
    // The range starts at 0, so every host parameter is written, presetable or not, unlike the
    // not-presetable document, which starts at numPresetable.
    DocumentValue::appendParams (*document, parameters, 0, numHostParameters);
    return document;
}

void BasePlugin::importParametersStateFromXml (const juce::XmlElement& e)
{
    for (auto* param = XmlHelpers::findChild (e, paramTag); param != nullptr;
         param = XmlHelpers::findNextSibling (*param, paramTag))
    {
        // An unknown name gives a negative index and is skipped. Unlike a preset read, the index
        // is not limited to the presetable range, so non-presetable parameters are restored too.
        const int index = parameters.findParameterIndex (XmlHelpers::getString (*param, "name"));

        if (index < 0)
            continue;

        if (const auto value = DocumentValue::read (*param, parameters.findParameter (index)))
            processParameterAsFloat01 (index, *value);
    }
}

std::unique_ptr<juce::XmlElement> BasePlugin::exportPresetsStateToXml()
{
    auto document = std::make_unique<juce::XmlElement> (presetsStateTag);
    // The number is stored before the bank, but import applies it only after reading every bank
    // child.
    document->setAttribute ("currentPreset", getCurrentPreset());
    document->addChildElement (dumpPresetBankToXml().release());
    return document;
}

void BasePlugin::importPresetsStateFromXml (const juce::XmlElement& e)
{
    // Each bank child replaces the whole bank, so with several banks the last one wins; a missing
    // currentPreset attribute asks for preset 0.
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (isXmlTagOfPresetBank (*child))
            readPresetBankFromXml (*child);

    // An index outside the bank leaves the current preset as it was.
    setCurrentPresetNumber (XmlHelpers::getInt (e, "currentPreset", 0));
}
