/*
 * Tests the XML helper layer: parsing strings and files, tag and attribute lookup that ignores
 * case, and number writing that stays the same under any locale. It also checks six-decimal
 * rounding of preset values, reads that clamp or fall back on bad numbers, and UTF-8 files that
 * read back. The locale test changes LC_NUMERIC through a scoped guard whose destructor puts back
 * the earlier setting, so later tests run unaffected.
 */
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>

TEST (XmlHelpers, MatchesTagsAndAttributesIgnoringCase)
{
    // Tag and attribute names mix lower, upper and mixed case, and each lookup below spells its
    // name in a different case from the document.
    auto root = XmlHelpers::parse (
        juce::String ("<presetbank><PRESET Name=\"a\" VALUE=\"0.5\"/><Preset name=\"b\"/></presetbank>"));
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (XmlHelpers::hasTag (*root, "PresetBank"));

    auto* first = XmlHelpers::findChild (*root, "Preset");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (XmlHelpers::getString (*first, "name"), "a");
    EXPECT_DOUBLE_EQ (XmlHelpers::getDouble (*first, "value"), 0.5);
    EXPECT_TRUE (XmlHelpers::hasAttribute (*first, "Value"));
    EXPECT_FALSE (XmlHelpers::hasAttribute (*first, "missing"));
    // A missing attribute yields the caller's default, here -1, rather than 0.
    EXPECT_EQ (XmlHelpers::getInt (*first, "missing", -1), -1);

    auto* second = XmlHelpers::findNextSibling (*first, "preset");
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (XmlHelpers::getString (*second, "NAME"), "b");
    // Only two Preset children exist, so searching past the second gives null.
    EXPECT_EQ (XmlHelpers::findNextSibling (*second, "preset"), nullptr);
}

TEST (XmlHelpers, WritesNumbersWithNineSignificantDigitsInAnyLocale)
{
    struct Case
    {
        double value;
        const char* text;
    };

    // The float 0.1f widens to a double just above 0.1, which at nine significant digits is
    // 0.100000001. Tiny values take the exponent form 1e-07, and whole numbers drop any decimal
    // point.
    const Case cases[] = { { 0.25, "0.25" },  { 120.0, "120" },        { 97.5, "97.5" },
                           { 1e-7, "1e-07" }, { 0.1f, "0.100000001" }, { 1.0 / 3.0, "0.333333333" },
                           { -2.5, "-2.5" } };

    // A host may run with a comma locale; it must not leak into the documents. scripts/setup
    // generates this locale.
    struct ScopedNumericLocale
    {
        explicit ScopedNumericLocale (const char* name)
        {
            // A null name only queries the setting, and the result is copied because the next
            // setlocale call may overwrite the returned text.
            const char* previous = std::setlocale (LC_NUMERIC, nullptr);
            saved = previous != nullptr ? previous : "C";
            // The test asserts active instead of passing quietly when the comma locale is not
            // installed.
            active = std::setlocale (LC_NUMERIC, name) != nullptr;
        }

        ~ScopedNumericLocale() { std::setlocale (LC_NUMERIC, saved.c_str()); }

        std::string saved;
        bool active = false;
    };

    const ScopedNumericLocale comma ("de_DE.UTF-8");
    ASSERT_TRUE (comma.active);
    char printed[16];
    // Proving the comma locale is in effect is what makes the formatNumber checks below
    // meaningful.
    std::snprintf (printed, sizeof (printed), "%g", 0.25);
    ASSERT_STREQ (printed, "0,25"); // the C library's own formatting does follow it

    for (const auto& c : cases)
        EXPECT_EQ (XmlHelpers::formatNumber (c.value), juce::String (c.text)) << c.value;

    // Preset values: rounded to six decimals, halves to even, then written as above.
    const Case rounded[] = { { 0.1f, "0.1" },           { 0.5, "0.5" },           { 0.1234567, "0.123457" },
                             { 0.0000005, "0" },        { 0.0000015, "2e-06" },   { 0.0000025, "2e-06" },
                             { 0.1234565, "0.123456" }, { 0.0000125, "1.2e-05" }, { -0.7f, "-0.7" },
                             { 120.0, "120" },          { 1.0 / 3.0, "0.333333" } };

    // In the table, 0.0000015 and 0.0000025 both become 2e-06 and 0.0000005 becomes 0, while 0.1f
    // comes out as 0.1 because its float error lies past the sixth decimal.
    for (const auto& c : rounded)
    {
        // A fresh element per case keeps an earlier value from hiding a failed write.
        juce::XmlElement e ("param");
        XmlHelpers::setSixDecimals (e, "value", c.value);
        EXPECT_EQ (e.getStringAttribute ("value"), juce::String (c.text)) << c.value;
    }
}

TEST (XmlHelpers, ReadsNumbersThatNoConversionCanBreak)
{
    auto e = XmlHelpers::parse (juce::String (R"(<p big="99999999999" small="-99999999999" wrap="4294967301"
        neg="-2147483648" text="abc" lead=" 12x" nan="nan" inf="-inf" huge="1e300" f="0.25"/>)"));
    ASSERT_NE (e, nullptr);

    struct IntCase
    {
        const char* name;
        int expected;
    };

    // Ints beyond the int range clamp to its limits. That includes wrap, which would come out as 5
    // if cut to 32 bits (4294967301 − 4294967296). Text gives 0, " 12x" keeps its leading 12 and
    // "0.25" reads as 0; only an absent attribute gets the default.
    const IntCase ints[] = { { "big", 2147483647 },
                             { "small", -2147483647 - 1 },
                             { "wrap", 2147483647 },
                             { "neg", -2147483647 - 1 },
                             { "text", 0 },
                             { "lead", 12 },
                             { "f", 0 },
                             { "absent", -7 } };

    for (const auto& c : ints)
        EXPECT_EQ (XmlHelpers::getInt (*e, c.name, -7), c.expected) << c.name;

    struct FloatCase
    {
        const char* name;
        float expected;
    };

    // NaN and infinity fall back to the default, 1e300 clamps to the largest float, and plain text
    // reads as 0 rather than the default.
    const FloatCase floats[] = { { "nan", -7.0f }, { "inf", -7.0f }, { "huge", 3.40282347e38f },
                                 { "f", 0.25f },   { "text", 0.0f }, { "absent", -7.0f } };

    for (const auto& c : floats)
        EXPECT_EQ (XmlHelpers::getFloat (*e, c.name, -7.0f), c.expected) << c.name;
}

TEST (XmlHelpers, WritesUtf8DocumentsThatReadBack)
{
    juce::TemporaryFile temp (".xml");
    juce::XmlElement root ("Preset");
    // The escaped bytes give the name a multibyte UTF-8 character that must survive writing and
    // parsing.
    root.setAttribute ("name", juce::String (juce::CharPointer_UTF8 ("Kl\xc3\xa4nge")));
    XmlHelpers::setNumber (root, "value", 0.25);
    ASSERT_TRUE (XmlHelpers::writeToFile (root, temp.getFile()));

    const auto text = temp.getFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("value=\"0.25\""));

    auto back = XmlHelpers::parse (temp.getFile());
    ASSERT_NE (back, nullptr);
    // The read-back uses a differently cased name and compares with the element's own attribute.
    EXPECT_EQ (XmlHelpers::getString (*back, "NAME"), root.getStringAttribute ("name"));
}

TEST (XmlHelpers, RefusesWhatIsNotXml)
{
    // Text that is not XML, an empty string and an unreadable path each give null rather than an
    // element.
    EXPECT_EQ (XmlHelpers::parse (juce::String ("not xml at all")), nullptr);
    EXPECT_EQ (XmlHelpers::parse (juce::String()), nullptr);
    EXPECT_EQ (XmlHelpers::parse (juce::File ("/nonexistent/karvelon.xml")), nullptr);
}
