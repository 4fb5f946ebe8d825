/*
 * Tests PatternNumberDisplay, whose four digit places show a pattern number in one of three ways:
 * as a note name with an octave, as a plain number, or as a bank and slot. A Display Type
 * parameter picks between two configured formats. Fixture registers one solid strip per place with
 * that place's frame count, reads the element with its links, and offers show, setType and
 * setActive; each sets a parameter and delivers the change. symbols() reads each place's digit
 * value and frames() the strip frame it draws, and symbolsOf turns a written form of the look into
 * the values expected.
 */
#include "ControlTestKit.h"

#include "displays/PatternNumberDisplay.h"
#include "parameters/IntParameter.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace ControlTestKit;

namespace
{
constexpr int digitWidth = 10;
constexpr int digitHeight = 6;
// Frames per place, as symbolsOf numbers them. Place 0 has blank, 0 to 9 and P. Place 1 has blank,
// 0 to 9, seven note letters and -. Place 2 has blank, 0 to 9, # and one more symbol. Place 3 has
// blank and 0 to 9.
const int framesOfPlace[] = { 12, 19, 13, 11 };

/** A display over solid strips, linked to an int "Pattern Number" (0-200) and the booleans "Display Type"
    and "Active". */
struct Fixture
{
    explicit Fixture (const juce::String& attributes, bool withStrips = true)
    {
        for (int place = 0; place < 4; ++place)
            resources.add ("place" + juce::String (place) + ".png",
                           makeStrip (framesOfPlace[place], digitWidth, digitHeight));

        registry.parameters.addParameter (number = new IntParameter (100, "Pattern Number", "", 0, 200, 0), true);

        // withStrips false leaves out the gfx element, so the display draws text digits instead.
        const juce::String gfx = withStrips ? "<gfx firstDigit='place0.png' secondDigit='place1.png' "
                                              "thirdDigit='place2.png' fourthDigit='place3.png'/>"
                                            : "";
        // The size element gives 120 × 30, which the text digits split into four 30-pixel places.
        display.readSettingsFromXml (element ("<PatternNumberDisplay " + attributes + ">" + gfx +
                                              "<size width='120' height='30'/><links>"
                                              "<link as='patternNumber' param='Pattern Number'/>"
                                              "<link as='displayType' param='Display Type'/>"
                                              "<link as='activatedBy' param='Active'/></links>"
                                              "</PatternNumberDisplay>")
                                         .get(),
                                     &registry.parameters, &registry.events);
        display.setVisible (true);
    }

    std::vector<int> symbols() const
    {
        std::vector<int> values;
        for (int place = 0; place < 4; ++place)
            values.push_back (display.getDigit (place)->getDigitValue());
        return values;
    }

    /** The frame each digit draws, read from its strip's colours. */
    std::vector<int> frames()
    {
        std::vector<int> drawn;
        for (int place = 0; place < 4; ++place)
            drawn.push_back (shownFrame (*display.getDigit (place), framesOfPlace[place]));
        return drawn;
    }

    void show (int patternNumber)
    {
        number->setValueAsInt (patternNumber);
        deliverParameterChanges();
    }

    void setType (bool second)
    {
        type.setValueAsBool (second);
        deliverParameterChanges();
    }

    void setActive (bool on)
    {
        active.setValueAsBool (on);
        deliverParameterChanges();
    }

    StripResources resources;
    Registry registry;
    BoolParameter& type = registry.addBool ("Display Type", false);
    BoolParameter& active = registry.addBool ("Active", true);
    IntParameter* number = nullptr;
    PatternNumberDisplay display { "pattern" };
};

/** Symbols of the four places written as in the display's look, e.g. "P. C # 1", "_ 1 2 _", "2 - 0 1". */
std::vector<int> symbolsOf (const juce::String& written)
{
    // Tokens split on spaces, and each token fills the next place.
    const auto tokens = juce::StringArray::fromTokens (written, " ", "");
    std::vector<int> symbols;

    for (int place = 0; place < tokens.size(); ++place)
    {
        const auto& t = tokens[place];
        // Numeric tokens map to value + 1, so "10" gives 11; other tokens give -1 and fall through
        // to the symbol rules below.
        const auto digit = t.containsOnly ("0123456789") ? t.getIntValue() + 1 : -1;

        // "P. C # 1" gives { 11, 11, 11, 2 }: P. at place 0, C at index 0 of "CDEFGAB" at place 1,
        // # at place 2, and octave 1 at place 3. At place 2 any token other than # gives 12.
        if (t == "_")
            symbols.push_back (0);
        else if (digit > 0)
            symbols.push_back (digit);
        else if (place == 0 && t == "P.")
            symbols.push_back (11);
        else if (place == 1 && t == "-")
            symbols.push_back (18);
        else if (place == 1)
            symbols.push_back (11 + juce::String ("CDEFGAB").indexOf (t));
        else if (place == 2)
            symbols.push_back (t == "#" ? 11 : 12);
    }

    return symbols;
}
} // namespace

TEST (PatternNumberDisplay, ShowsANumberAsNoteNumberOrBankAndSlot)
{
    struct Case
    {
        int number;
        const char* note;
        const char* numeric;
        const char* bankAndSlot;
    };

    // The note column shows n % 12 as a letter with an optional # and n / 12 as the octave, so 13
    // is C# 1. The numeric column puts the tens in place 1, so 107 reads 10 and 7. Bank and slot
    // count from 1 in slots of 12: n from 1 gives bank (n - 1) / 12 + 1 and slot (n - 1) % 12 + 1,
    // so 60 is 5 - 12 and 107 is 9 - 11, while 0 shows 1 - 00.
    const Case cases[] = {
        { 0, "P. C - 0", "_ 0 0 _", "1 - 0 0" },    { 1, "P. C # 0", "_ 0 1 _", "1 - 0 1" },
        { 12, "P. C - 1", "_ 1 2 _", "1 - 1 2" },   { 13, "P. C # 1", "_ 1 3 _", "2 - 0 1" },
        { 16, "P. E - 1", "_ 1 6 _", "2 - 0 4" },   { 60, "P. C - 5", "_ 6 0 _", "5 - 1 2" },
        { 61, "P. C # 5", "_ 6 1 _", "6 - 0 1" },   { 96, "P. C - 8", "_ 9 6 _", "8 - 1 2" },
        { 107, "P. B - 8", "_ 10 7 _", "9 - 1 1" },
    };

    // Limits wide enough for every case, so that the formats are seen apart from the limiting.
    const char* wideLimits = "notePatternMin='0' numericPatternMin='0' numericPatternMax='200' "
                             "bankAndSlotPatternMin='0' bankAndSlotPatternMax='200' ";

    // Each pass configures the format under test as the second type and selects it with setType
    // (true). column points to the matching Case member and is read with c.*column.
    for (const auto& [type, firstType, column] : { std::tuple { "note", "noteDisplay", &Case::note },
                                                   { "numeric", "numericDisplay", &Case::numeric },
                                                   { "bank and slot", "bankAndSlotDisplay", &Case::bankAndSlot } })
    {
        Fixture f (juce::String (wideLimits) + "firstDisplayType='noteDisplay' secondDisplayType='" + firstType + "'");
        f.setType (true);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (type) + " " + juce::String (c.number));
            f.show (c.number);
            const auto expected = symbolsOf (c.*column);
            EXPECT_EQ (f.symbols(), expected);
            EXPECT_EQ (f.frames(), expected); // each digit draws its symbol's frame
        }
    }
}

TEST (PatternNumberDisplay, KeepsTheNumberWithinTheLimitsOfTheFormatInUseWhenItIsSet)
{
    Fixture f ("firstDisplayType='numericDisplay' secondDisplayType='noteDisplay'");
    // setType (true) selects the second type, the note format.
    f.setType (true);
    ASSERT_EQ (f.display.getDisplayType(), PatternNumberDisplay::noteDisplay);

    f.show (200);
    // 200 is above what the note format allows, so 127 is stored.
    EXPECT_EQ (f.display.getPatternNumber(), 127);

    // Switching to numbers keeps the stored number until the next one arrives.
    f.setType (false);
    ASSERT_EQ (f.display.getDisplayType(), PatternNumberDisplay::numericDisplay);
    EXPECT_EQ (f.display.getPatternNumber(), 127);
    EXPECT_EQ (f.symbols(), symbolsOf ("_ 12 7 _")); // 12 tens: the second place's frame 13, the letter D

    // In the numeric format with no limits given, 0 is raised to 1.
    f.show (0);
    EXPECT_EQ (f.display.getPatternNumber(), 1);
}

TEST (PatternNumberDisplay, ChangesFormatAtOnceAndKeepsTheStoredNumber)
{
    Fixture f ("firstDisplayType='noteDisplay' secondDisplayType='bankAndSlotDisplay'");
    // The display starts at 0 before any number is shown.
    ASSERT_EQ (f.symbols(), symbolsOf ("P. C - 0"));

    f.setType (true);
    ASSERT_EQ (f.display.getDisplayType(), PatternNumberDisplay::bankAndSlotDisplay);
    EXPECT_EQ (f.symbols(), symbolsOf ("1 - 0 0")); // 0 is below the bank-and-slot minimum, but was set before
}

TEST (PatternNumberDisplay, StaysInNoteFormatWithoutADisplayTypeLink)
{
    Registry registry;
    PatternNumberDisplay display ("pattern");
    // There is no displayType link here, so the note format stays even though firstDisplayType
    // asks for numbers.
    display.readSettingsFromXml (element ("<PatternNumberDisplay firstDisplayType='numericDisplay'/>").get(),
                                 &registry.parameters, &registry.events);

    display.setPatternNumber (13);
    EXPECT_EQ (display.getDisplayType(), PatternNumberDisplay::noteDisplay);
    // 13 is in octave 1, which place 3 holds as 1 + 1 = 2.
    EXPECT_EQ (display.getDigit (3)->getDigitValue(), 2);
}

TEST (PatternNumberDisplay, WithoutStripsDrawsFourTextDigitsAcrossItsSize)
{
    // No strips and no extra attributes.
    Fixture f ("", false);
    EXPECT_EQ (f.display.getBounds(), juce::Rectangle<int> (0, 0, 120, 30));

    for (int place = 0; place < 4; ++place)
    {
        auto* digit = f.display.getDigit (place);
        ASSERT_NE (digit, nullptr);
        // Each place is a 30 × 30 square, side by side across the 120-pixel width.
        EXPECT_EQ (digit->getBounds(), juce::Rectangle<int> (30 * place, 0, 30, 30));
        EXPECT_EQ (pixelAt (*digit, 3, 3), juce::Colour::greyLevel (0.9f));
        EXPECT_EQ (pixelAt (*digit, 0, 0), juce::Colours::black); // the outline
    }

    f.show (13);
    EXPECT_EQ (f.symbols(), symbolsOf ("P. C # 1"));

    // Octave 10 has no frame in a strip, but its text digit still reads 10.
    f.show (125);
    EXPECT_EQ (f.display.getDigit (3)->getDigitValue(), 11);
}

TEST (PatternNumberDisplay, KeepsAFourthDigitFrameThatItsStripDoesNotHave)
{
    Fixture f ("");
    // 119 is octave 9, frame 10, the last of place 3's eleven frames.
    f.show (119);
    ASSERT_EQ (f.frames()[3], 10); // octave 9
    f.show (120);
    // 120 is octave 10, so the digit value becomes 11. Place 3's strip has no frame for it, so the
    // drawn frame stays at 10.
    EXPECT_EQ (f.display.getDigit (3)->getDigitValue(), 11);
    EXPECT_EQ (f.frames()[3], 10);
}

TEST (PatternNumberDisplay, IsBlankWhileDisabledAndShowsTheLatestNumberWhenEnabled)
{
    Fixture f ("");
    f.show (12);

    // While Active is false every place is blank, in its value and in its drawn frame.
    f.setActive (false);
    EXPECT_EQ (f.symbols(), symbolsOf ("_ _ _ _"));
    EXPECT_EQ (f.frames(), symbolsOf ("_ _ _ _"));

    // 13 arrives while the display is disabled and it stays blank, but enabling it shows 13, not
    // the 12 set before.
    f.show (13);
    EXPECT_EQ (f.symbols(), symbolsOf ("_ _ _ _"));

    f.setActive (true);
    EXPECT_EQ (f.symbols(), symbolsOf ("P. C # 1"));
}
