/*
 * Supplies the naming rules for the plug-in's documents and files. An "application" attribute that
 * carries the plug-in's name marks a root element as this plug-in's, and a "state" attribute holds
 * on/off flags. File extensions and "*.ext" chooser patterns are derived from the short name. The
 * name, the short name and the extra-extension members return fixed values here, and every other
 * member builds on them.
 */
#include "DocumentConventions.h"

#include "xml/XmlHelpers.h"

namespace
{
const juce::Identifier applicationAttribute ("application");
const juce::Identifier stateAttribute ("state");
} // namespace

juce::String DocumentConventions::getPluginName() const
{
    return "BasePlugin";
}

juce::String DocumentConventions::getPluginShortName() const
{
    return "XX";
}

std::unique_ptr<juce::XmlElement> DocumentConventions::getTagNameWithAppAffiliation (const juce::String& tag) const
{
    auto element = std::make_unique<juce::XmlElement> (tag);
    element->setAttribute (applicationAttribute, getPluginName());
    return element;
}

bool DocumentConventions::checkTagNameAndAppAffiliation (const juce::XmlElement* element, const juce::String& tag) const
{
    // The tag must match and the application attribute must equal the plug-in's name ignoring
    // case; a null element or a missing attribute gives false.
    return element != nullptr && XmlHelpers::hasTag (*element, tag) &&
           XmlHelpers::getString (*element, applicationAttribute.toString()).equalsIgnoreCase (getPluginName());
}

std::unique_ptr<juce::XmlElement> DocumentConventions::getTagWithStateAttribute (const juce::String& tag, bool on)
{
    auto element = std::make_unique<juce::XmlElement> (tag);
    element->setAttribute (stateAttribute, on ? "on" : "off");
    return element;
}

bool DocumentConventions::checkTagStateAttribute (const juce::XmlElement* element)
{
    // Only "on", in any case, counts as on; a missing attribute or any other word reads as off.
    return element != nullptr && XmlHelpers::getString (*element, stateAttribute.toString()).equalsIgnoreCase ("on");
}

//==============================================================================
juce::String DocumentConventions::getFileExtension (const juce::String& suffix) const
{
    // The whole result is lowercased: with short name "XX" and suffix "prs" this gives ".xxprs".
    return ("." + getPluginShortName() + suffix).toLowerCase();
}

juce::String DocumentConventions::getPresetFileExtension() const
{
    return getFileExtension ("prs");
}

juce::String DocumentConventions::getPresetBankFileExtension() const
{
    return getFileExtension ("prsb");
}

juce::String DocumentConventions::getMidiCCMapFileExtension() const
{
    return getFileExtension ("ccmap");
}

juce::String DocumentConventions::getFileType (const juce::String& extension)
{
    // For example ".xxprs" becomes "*.xxprs".
    return "*" + extension;
}

juce::String DocumentConventions::getPresetFileType() const
{
    return getFileType (getPresetFileExtension());
}

juce::String DocumentConventions::getPresetBankFileType() const
{
    return getFileType (getPresetBankFileExtension());
}

juce::String DocumentConventions::getMidiCCMapFileType() const
{
    return getFileType (getMidiCCMapFileExtension());
}

juce::String DocumentConventions::getAllFileTypes (const juce::String& extension, int numAdditional,
                                                   const std::function<juce::String (int)>& additionalExtension)
{
    // The main type comes first and each extra one follows after "; ": two extras ".a" and ".b"
    // give "*.xxprs; *.a; *.b".
    auto types = getFileType (extension);

    for (int i = 0; i < numAdditional; ++i)
        types << "; " << getFileType (additionalExtension (i));

    return types;
}

juce::String DocumentConventions::getAllPresetFileTypes() const
{
    // With no additional extensions, as the counts here give, the result is the main pattern
    // alone.
    return getAllFileTypes (getPresetFileExtension(), getNumOfAdditionalPresetFileExtensions(),
                            [this] (int i) { return getAdditionalPresetFileExtension (i); });
}

juce::String DocumentConventions::getAllPresetBankFileTypes() const
{
    return getAllFileTypes (getPresetBankFileExtension(), getNumOfAdditionalPresetBankFileExtensions(),
                            [this] (int i) { return getAdditionalPresetBankFileExtension (i); });
}

juce::String DocumentConventions::getAllMidiCCMapFileTypes() const
{
    return getAllFileTypes (getMidiCCMapFileExtension(), getNumOfAdditionalMidiCCMapFileExtensions(),
                            [this] (int i) { return getAdditionalMidiCCMapFileExtension (i); });
}

int DocumentConventions::getNumOfAdditionalPresetFileExtensions() const
{
    return 0;
}

juce::String DocumentConventions::getAdditionalPresetFileExtension (int) const
{
    return {};
}

int DocumentConventions::getNumOfAdditionalPresetBankFileExtensions() const
{
    return 0;
}

juce::String DocumentConventions::getAdditionalPresetBankFileExtension (int) const
{
    return {};
}

int DocumentConventions::getNumOfAdditionalMidiCCMapFileExtensions() const
{
    return 0;
}

juce::String DocumentConventions::getAdditionalMidiCCMapFileExtension (int) const
{
    return {};
}
