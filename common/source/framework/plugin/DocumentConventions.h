#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/**
    What every document and user file of a plug-in shares: the `application` attribute that marks a
    document as the plug-in's own, the `state` attribute of on/off elements, and the file-name
    extensions and chooser patterns built from the plug-in's short name.

    The plug-in class derives from it and answers the two names; the product overrides them again.
    Element and attribute names are matched ignoring letter case.
*/
class DocumentConventions
{
public:
    DocumentConventions() = default;
    virtual ~DocumentConventions() = default;

    //==============================================================================
    /** The plug-in's name: the value of every document's `application` attribute. */
    virtual juce::String getPluginName() const;

    /** The plug-in's short name, from which the file-name extensions are formed. */
    virtual juce::String getPluginShortName() const;

    //==============================================================================
    /** A new element with that tag and `application` = the plug-in's name. */
    std::unique_ptr<juce::XmlElement> getTagNameWithAppAffiliation (const juce::String& tag) const;

    /** True when the element's tag is tag and its `application` is the plug-in's name (both ignoring
        case); a missing attribute, or a null element, fails. */
    bool checkTagNameAndAppAffiliation (const juce::XmlElement* element, const juce::String& tag) const;

    /** A new element with that tag and `state` = "on" or "off". */
    static std::unique_ptr<juce::XmlElement> getTagWithStateAttribute (const juce::String& tag, bool on);

    /** True when the element's `state` is "on" ignoring case; missing (or a null element): false. */
    static bool checkTagStateAttribute (const juce::XmlElement* element);

    //==============================================================================
    /** ".xxprs" for the short name "XX": single presets. */
    juce::String getPresetFileExtension() const;
    /** ".xxprsb": preset banks. */
    juce::String getPresetBankFileExtension() const;
    /** ".xxccmap": MIDI controller maps. */
    juce::String getMidiCCMapFileExtension() const;

    /** "." + the short name + suffix, all in lower case: how every kind of user file is named. */
    juce::String getFileExtension (const juce::String& suffix) const;

    /** The chooser pattern of an extension: "*" followed by it. */
    static juce::String getFileType (const juce::String& extension);

    juce::String getPresetFileType() const;
    juce::String getPresetBankFileType() const;
    juce::String getMidiCCMapFileType() const;

    /** The kind's pattern, then "; " and the pattern of each additional extension. */
    juce::String getAllPresetFileTypes() const;
    juce::String getAllPresetBankFileTypes() const;
    juce::String getAllMidiCCMapFileTypes() const;

    /** Further extensions a derived plug-in also accepts; none by default. */
    virtual int getNumOfAdditionalPresetFileExtensions() const;
    virtual juce::String getAdditionalPresetFileExtension (int i) const;
    virtual int getNumOfAdditionalPresetBankFileExtensions() const;
    virtual juce::String getAdditionalPresetBankFileExtension (int i) const;
    virtual int getNumOfAdditionalMidiCCMapFileExtensions() const;
    virtual juce::String getAdditionalMidiCCMapFileExtension (int i) const;

    /** The pattern of extension, then "; " and the pattern of each of the count additional ones. */
    static juce::String getAllFileTypes (const juce::String& extension, int numAdditional,
                                         const std::function<juce::String (int)>& additionalExtension);

private:
    JUCE_DECLARE_NON_COPYABLE (DocumentConventions)
};
