#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

TEST (XmlHelpers, MatchesTagsAndAttributesIgnoringCase)
{
    auto root = XmlHelpers::parse (juce::String ("<presetbank><PRESET Name=\"a\" VALUE=\"0.5\"/><Preset name=\"b\"/></presetbank>"));
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (XmlHelpers::hasTag (*root, "PresetBank"));

    auto* first = XmlHelpers::findChild (*root, "Preset");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (XmlHelpers::getString (*first, "name"), "a");
    EXPECT_DOUBLE_EQ (XmlHelpers::getDouble (*first, "value"), 0.5);
    EXPECT_TRUE (XmlHelpers::hasAttribute (*first, "Value"));
    EXPECT_FALSE (XmlHelpers::hasAttribute (*first, "missing"));
    EXPECT_EQ (XmlHelpers::getInt (*first, "missing", -1), -1);

    auto* second = XmlHelpers::findNextSibling (*first, "preset");
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (XmlHelpers::getString (*second, "NAME"), "b");
    EXPECT_EQ (XmlHelpers::findNextSibling (*second, "preset"), nullptr);
}

TEST (XmlHelpers, WritesNumbersWithNineSignificantDigitsInAnyLocale)
{
    struct Case { double value; const char* text; };
    const Case cases[] = { { 0.25, "0.25" }, { 120.0, "120" }, { 97.5, "97.5" }, { 1e-7, "1e-07" },
                           { 0.1f, "0.100000001" }, { 1.0 / 3.0, "0.333333333" }, { -2.5, "-2.5" } };

    // A comma locale must not leak into the documents; not every machine has one, which only
    // weakens the check, never breaks it.
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale (LC_NUMERIC, "de_DE.UTF-8");

    for (const auto& c : cases)
        EXPECT_EQ (XmlHelpers::formatNumber (c.value), juce::String (c.text)) << c.value;

    std::setlocale (LC_NUMERIC, saved.c_str());
}

TEST (XmlHelpers, WritesUtf8DocumentsThatReadBack)
{
    juce::TemporaryFile temp (".xml");
    juce::XmlElement root ("Preset");
    root.setAttribute ("name", juce::String (juce::CharPointer_UTF8 ("Kl\xc3\xa4nge")));
    XmlHelpers::setNumber (root, "value", 0.25);
    ASSERT_TRUE (XmlHelpers::writeToFile (root, temp.getFile()));

    const auto text = temp.getFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("value=\"0.25\""));

    auto back = XmlHelpers::parse (temp.getFile());
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (XmlHelpers::getString (*back, "NAME"), root.getStringAttribute ("name"));
}

TEST (XmlHelpers, RefusesWhatIsNotXml)
{
    EXPECT_EQ (XmlHelpers::parse (juce::String ("not xml at all")), nullptr);
    EXPECT_EQ (XmlHelpers::parse (juce::String()), nullptr);
    EXPECT_EQ (XmlHelpers::parse (juce::File ("/nonexistent/karvelon.xml")), nullptr);
}
