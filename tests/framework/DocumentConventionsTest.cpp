/*
 * Checks the naming and tagging rules that DocumentConventions derives from a plugin's names: file
 * extensions and file-type patterns, the application tag on saved documents, and the on/off state
 * attribute. Two small subclasses override the name, the short name and the extra bank extensions,
 * and the expected strings show how each override shows up in the results. XmlHelpers turns
 * elements into text and parses literal documents so the checks can be run on hand-written input.
 */
#include "plugin/DocumentConventions.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Overrides only the two names; the expected strings show the short name lowercased inside every
// extension, so "KV" gives ".kvprs".
struct Product : DocumentConventions
{
    juce::String getPluginName() const override { return "Karvelon"; }

    juce::String getPluginShortName() const override { return "KV"; }
};

// Adds two bank extensions: index 0 is ".old" and any other index is ".bak".
struct WithOldExtensions : Product
{
    int getNumOfAdditionalPresetBankFileExtensions() const override { return 2; }

    juce::String getAdditionalPresetBankFileExtension (int i) const override { return i == 0 ? ".old" : ".bak"; }
};
} // namespace

TEST (DocumentConventions, FormsExtensionsAndPatternsFromTheShortName)
{
    // With no overrides, the expected values show the base conventions build their extensions on
    // "xx".
    const DocumentConventions framework;
    const Product product;
    const WithOldExtensions older;

    struct Case
    {
        const char* what;
        juce::String actual;
        const char* expected;
    };

    // The "drum map" row shows that a suffix passed to getFileExtension is lowercased too: "DrMap"
    // gives ".kvdrmap". The two "older" rows show extra extensions are joined with "; " for banks
    // only.
    const Case cases[] = {
        { "preset", framework.getPresetFileExtension(), ".xxprs" },
        { "bank", framework.getPresetBankFileExtension(), ".xxprsb" },
        { "map", framework.getMidiCCMapFileExtension(), ".xxccmap" },
        { "all presets", framework.getAllPresetFileTypes(), "*.xxprs" },
        { "all banks", framework.getAllPresetBankFileTypes(), "*.xxprsb" },
        { "all maps", framework.getAllMidiCCMapFileTypes(), "*.xxccmap" },
        { "product preset", product.getPresetFileExtension(), ".kvprs" },
        { "product bank", product.getPresetBankFileExtension(), ".kvprsb" },
        { "product map type", product.getMidiCCMapFileType(), "*.kvccmap" },
        { "product preset type", product.getPresetFileType(), "*.kvprs" },
        { "product bank type", product.getPresetBankFileType(), "*.kvprsb" },
        { "drum map", product.getFileExtension ("DrMap"), ".kvdrmap" },
        { "additional banks", older.getAllPresetBankFileTypes(), "*.kvprsb; *.old; *.bak" },
        { "no additional presets", older.getAllPresetFileTypes(), "*.kvprs" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, juce::String (c.expected)) << c.what;
}

TEST (DocumentConventions, MarksAndRecognisesThePluginsDocuments)
{
    const Product product;
    const auto preset = product.getTagNameWithAppAffiliation ("Preset");
    // Takes the text after the XML declaration's "?>" and trims it, so only the element itself is
    // compared.
    EXPECT_EQ (XmlHelpers::toText (*preset).fromFirstOccurrenceOf ("?>", false, false).trim(),
               "<Preset application=\"Karvelon\"/>");
    EXPECT_TRUE (product.checkTagNameAndAppAffiliation (preset.get(), "Preset"));

    struct Case
    {
        const char* document;
        bool accepted;
    };

    // Matching ignores case in the tag name, the attribute name and its value. A different value,
    // a missing or empty attribute, or another tag is rejected.
    const Case cases[] = {
        { R"(<Preset application="Karvelon"/>)", true },   { R"(<PRESET APPLICATION="kARVELON"/>)", true },
        { R"(<Preset application="Karvelon2"/>)", false }, { R"(<Preset/>)", false },
        { R"(<Preset application=""/>)", false },          { R"(<PresetBank application="Karvelon"/>)", false },
    };

    for (const auto& c : cases)
    {
        const auto e = XmlHelpers::parse (juce::String (c.document));
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (product.checkTagNameAndAppAffiliation (e.get(), "Preset"), c.accepted) << c.document;
    }

    // A null element is rejected rather than matched.
    EXPECT_FALSE (product.checkTagNameAndAppAffiliation (nullptr, "Preset"));
}

TEST (DocumentConventions, ReadsTheStateAttribute)
{
    const auto on = DocumentConventions::getTagWithStateAttribute ("IntSeq", true);
    const auto off = DocumentConventions::getTagWithStateAttribute ("IntSeq", false);
    EXPECT_EQ (on->getTagName(), "IntSeq");
    EXPECT_EQ (on->getStringAttribute ("state"), "on");
    EXPECT_EQ (off->getStringAttribute ("state"), "off");
    EXPECT_TRUE (DocumentConventions::checkTagStateAttribute (on.get()));
    EXPECT_FALSE (DocumentConventions::checkTagStateAttribute (off.get()));

    struct Case
    {
        const char* document;
        bool on;
    };

    // Only "on", in any case and with any case of attribute name, reads as on. A leading space,
    // other values or a missing attribute read as off.
    const Case cases[] = { { R"(<f state="on"/>)", true },   { R"(<f state="ON"/>)", true },
                           { R"(<f STATE="On"/>)", true },   { R"(<f state="off"/>)", false },
                           { R"(<f state="yes"/>)", false }, { R"(<f state="1"/>)", false },
                           { R"(<f state=" on"/>)", false }, { R"(<f/>)", false } };

    for (const auto& c : cases)
    {
        const auto e = XmlHelpers::parse (juce::String (c.document));
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (DocumentConventions::checkTagStateAttribute (e.get()), c.on) << c.document;
    }

    // A null element reads as off.
    EXPECT_FALSE (DocumentConventions::checkTagStateAttribute (nullptr));
}
