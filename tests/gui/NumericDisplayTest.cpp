/*
 * Tests NumericDisplay built from skin XML: how a value splits into strip frames, how vertical
 * drags change it step by step, the range limits, the Active and Editable links, and the
 * normalised value it reports. Fixture parses the element, links the display to registry
 * parameters and records its editor messages in a ValueRecorder. press, dragTo and release then
 * feed it mouse events that all carry the same press point, and frames() reads back which strip
 * frame each digit draws.
 */
#include "ControlTestKit.h"

#include "displays/NumericDisplay.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;
using Message = ValueRecorder::Message;

namespace
{
// Each strip frame is cut at this size, so a display of n strip digits is n × 30 pixels wide and 4
// high.
constexpr int digitWidth = 30;
constexpr int digitHeight = 4;
constexpr int blankFrame = 0;

/** A display built from its skin element over solid 11-frame digit strips named "digits.png", linked to a
    float parameter "Value" in [-1e6, 1e6] and to boolean "Active" and "Editable" parameters. */
struct Fixture
{
    explicit Fixture (const juce::String& attributes, const juce::String& gfx = "<gfx resource='digits.png'/>")
    {
        // The strip is registered before the XML is read, and the gfx element names it.
        resources.add ("digits.png", makeStrip (NumericDisplayDigit::framesNum, digitWidth, digitHeight));

        // The three link elements tie the display to the Value, Active and Editable members below;
        // those members and the registry are all built before this body runs.
        display.readSettingsFromXml (element ("<NumericDisplay " + attributes + ">" + gfx +
                                              "<links><link as='connectedTo' param='Value'/>"
                                              "<link as='activatedBy' param='Active'/>"
                                              "<link as='editableBy' param='Editable'/></links>"
                                              "</NumericDisplay>")
                                         .get(),
                                     &registry.parameters, &registry.events);
        // Every editor message the display sends lands in editor.messages, which kinds() and the
        // tests read.
        display.addParameterControllerListener (&editor);
    }

    /** The frame each digit draws: 0 blank, d + 1 the digit d. */
    std::vector<int> frames()
    {
        std::vector<int> shown;
        for (int i = 0; i < display.getNumDigits(); ++i)
            shown.push_back (shownFrame (*display.getDigit (i), NumericDisplayDigit::framesNum));
        return shown;
    }

    void press (int x)
    {
        pressX = x;
        // y = 2 keeps the press inside the 4-row digits, so x alone decides which digit is
        // pressed.
        display.mouseDown (mouseAt (display, { (float) x, 2.0f }));
    }

    // Each drag event carries pressPoint() as its mouse-down position, so the display measures
    // every drag from the press.
    void dragTo (int x, int y) { display.mouseDrag (mouseAt (display, { (float) x, (float) y }, {}, pressPoint())); }

    // The release happens at the press point, yet the tests expect the last dragged value to
    // stand, so the release position does not undo the drag.
    void release() { display.mouseUp (mouseAt (display, pressPoint(), {}, pressPoint())); }

    juce::Point<float> pressPoint() const { return { (float) pressX, 2.0f }; }

    /** The kinds of the messages sent, in order. */
    std::vector<Message::Kind> kinds() const
    {
        std::vector<Message::Kind> sent;
        for (const auto& m : editor.messages)
        {
            EXPECT_EQ (m.parameter, &value); // every message names the linked parameter
            sent.push_back (m.kind);
        }
        return sent;
    }

    StripResources resources;
    Registry registry;
    // These references are bound to parameters the registry creates, so registry must be declared
    // first.
    FloatParameter& value = registry.addFloat ("Value", 0.0f, -1.0e6f, 1.0e6f);
    BoolParameter& active = registry.addBool ("Active", true);
    BoolParameter& editable = registry.addBool ("Editable", true);
    // Declared after registry, so it is destroyed first, while the parameters it links to still
    // exist.
    NumericDisplay display { "numeric" };
    ValueRecorder editor;
    // The x of the last press; pressPoint() rebuilds the press position from it.
    int pressX = 0;
};

/** Frames of digits written left to right, '_' for a blank digit. */
std::vector<int> framesOf (const char* digits)
{
    std::vector<int> frames;
    // '_' gives blank frame 0 and a digit character d gives d + 1, so "_95" gives { 0, 10, 6 }.
    for (const char* d = digits; *d != 0; ++d)
        frames.push_back (*d == '_' ? blankFrame : *d - '0' + 1);
    return frames;
}
} // namespace

TEST (NumericDisplay, SplitsTheValueIntoItsDigitsLeadingZerosBlank)
{
    struct Case
    {
        int digitsNum;
        const char* firstDigitOrder;
        double value;
        const char* digits;
    };

    // With firstDigitOrder 10 the four digits are tens, units, tenths and hundredths, so 5.5 is
    // 05.50 and its leading zero blanks to "_550". With order 1, two digits are units and tenths,
    // so 0.5 shows "_5". With 0, three digits read as hundreds, tens and units, as 120 shows. In
    // 1234 on three digits the hundreds place holds 12, which the expected "934" shows as 9.
    const Case cases[] = {
        { 3, "0", 120.0, "120" },    { 3, "0", 95.0, "_95" },    { 3, "0", 0.0, "___" },
        { 2, "1", 0.5, "_5" },       { 4, "10", 12.34, "1234" }, { 4, "10", 5.5, "_550" },
        { 4, "100", 128.7, "1287" }, { 3, "0", 1234.0, "934" },  { 3, "50", 95.0, "_95" }, // 50 acts as 100
        { 3, "0", -42.0, "_00" }, // a negative digit shows 0, and there is no sign
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " in " + juce::String (c.digitsNum));
        // The range -10000..1234 admits every case value, 1234 and -42 included, so these cases
        // check the splitting and not the range limits.
        Fixture f ("digitsNum='" + juce::String (c.digitsNum) + "' firstDigitOrder='" + c.firstDigitOrder +
                   "' minValue='-10000' maxValue='1234'");
        ASSERT_EQ (f.display.getNumDigits(), c.digitsNum);
        // Strip digits set the bounds: c.digitsNum × 30 wide and 4 high, at the origin since no
        // pos element is given.
        EXPECT_EQ (f.display.getBounds(), juce::Rectangle<int> (0, 0, c.digitsNum * digitWidth, digitHeight));

        f.value.setValueAsFloat ((float) c.value);
        f.display.setVisible (true); // shows the linked value
        EXPECT_EQ (f.frames(), framesOf (c.digits));
        EXPECT_TRUE (f.editor.messages.empty()); // a value from the parameter is not reported back
    }
}

TEST (NumericDisplay, WithoutStripsShowsTextDigitsAndStartsAtItsMinimum)
{
    // An empty gfx argument means no strip, so the display uses text digits; three of them fill 30
    // × 20.
    Fixture f ("digitsNum='3' minValue='20' maxValue='300'", "");
    EXPECT_EQ (f.display.getBounds(), juce::Rectangle<int> (0, 0, 30, 20));
    // No value was set, yet the display holds 20, its minimum.
    EXPECT_EQ (f.display.getDisplayValue(), 20.0);
    EXPECT_EQ (pixelAt (*f.display.getDigit (0), 1, 1), juce::Colours::white); // an integer digit's ground
    // getDigit() returns the digit's value, not a frame: 20 on three digits reads 0, 2, 0 from the
    // left.
    EXPECT_EQ (f.display.getDigit (2)->getDigit(), 0);
    EXPECT_EQ (f.display.getDigit (1)->getDigit(), 2);
}

TEST (NumericDisplay, DragsInStepsOfTheDigitUnderThePress)
{
    // 3 digits over 90 pixels: a press at x = 65 is on the last digit, 15 pixels per step of 1.
    Fixture f ("digitsNum='3' minValue='0' maxValue='200'");
    f.display.setDisplayValue (100.0, false, true);

    f.press (65);
    // 14 pixels up is one short of a 15-pixel step, so nothing changes and nothing is reported.
    f.dragTo (65, 2 - 14);
    EXPECT_EQ (f.display.getDisplayValue(), 100.0);
    f.dragTo (65, 2 - 15);
    EXPECT_EQ (f.display.getDisplayValue(), 101.0);
    // The move to x = 70 does not change the digit chosen at the press: 30 pixels down is two
    // steps, 100 - 2 = 98.
    f.dragTo (70, 2 + 30);
    EXPECT_EQ (f.display.getDisplayValue(), 98.0);
    f.dragTo (65, 2);
    EXPECT_EQ (f.display.getDisplayValue(), 100.0); // back at the press: back at the start
    f.release();

    // Four drags but only three changes: the 14-pixel drag made none, then came 101, 98 and 100.
    EXPECT_EQ (f.kinds(), (std::vector<Message::Kind> { Message::started, Message::changed, Message::changed,
                                                        Message::changed, Message::stopped }));
    EXPECT_FLOAT_EQ (f.editor.messages.back().value, 0.5f); // 100 normalised to 0..200
}

TEST (NumericDisplay, StepsByAtLeastOnePixelOnDigitsBeyondTheFifth)
{
    // On the sixth digit 25 - 5 x 5 would be 0 pixels per step.
    Fixture f ("digitsNum='6' minValue='0' maxValue='999999'");
    // x = 155 lies in the sixth digit, which spans 150 to 180.
    f.press (5 * digitWidth + 5);
    f.dragTo (5 * digitWidth + 5, 2 - 3);
    // At one pixel per step, 3 pixels up adds 3.
    EXPECT_EQ (f.display.getDisplayValue(), 3.0);
    f.release();
}

TEST (NumericDisplay, StopsReportingAtItsMaximumAndItsMinimum)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        double start;
        int pixelsPerDrag; // downward; each drag passes one step of 100 more (25 pixels on the first digit)
        double expected;
    };

    // On the first digit one step is 100. 110 + 100 passes 120 and stops there, and 90 - 100
    // passes 20 and stops there. The second drag asks for a value further out, which the limit
    // leaves unchanged, so it sends no second change.
    const Case cases[] = {
        { "past the maximum", "digitsNum='3' minValue='0' maxValue='120'", 110.0, -25, 120.0 },
        { "past the minimum", "digitsNum='3' minValue='20' maxValue='300'", 90.0, 25, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f (c.attributes);
        f.display.setDisplayValue (c.start, false, true);
        // x = 5 presses the first digit, 25 pixels per step.
        f.press (5);
        f.dragTo (5, 2 + c.pixelsPerDrag);
        f.dragTo (5, 2 + 2 * c.pixelsPerDrag);
        f.release();

        EXPECT_EQ (f.display.getDisplayValue(), c.expected);
        EXPECT_EQ (f.kinds(), (std::vector<Message::Kind> { Message::started, Message::changed, Message::stopped }));
    }
}

TEST (NumericDisplay, IgnoresTheMouseWhileNotEditable)
{
    Fixture f ("digitsNum='3' minValue='0' maxValue='200'");
    f.editable.setValueAsBool (false);
    f.display.setVisible (true);
    ASSERT_FALSE (f.display.isEditable());

    // With Editable false even a 102-pixel drag up changes nothing, so the value keeps its initial
    // 0.
    f.press (65);
    f.dragTo (65, -100);
    f.release();
    EXPECT_EQ (f.display.getDisplayValue(), 0.0);
    EXPECT_TRUE (f.editor.messages.empty());
}

TEST (NumericDisplay, ShowsEveryDigitBlankWhileDisabledAndTheValueAgainWhenEnabled)
{
    Fixture f ("digitsNum='3' minValue='0' maxValue='999'");
    f.value.setValueAsFloat (123.0f);
    f.display.setVisible (true);
    ASSERT_EQ (f.frames(), framesOf ("123"));

    f.active.setValueAsBool (false);
    deliverParameterChanges();
    EXPECT_EQ (f.frames(), framesOf ("___"));

    // 45 is set while the display is disabled; once it is enabled again it shows 45, not the 123
    // it had before.
    f.value.setValueAsFloat (45.0f);
    f.active.setValueAsBool (true);
    deliverParameterChanges();
    EXPECT_EQ (f.frames(), framesOf ("_45"));
}

TEST (NumericDisplay, ReportsItsValueNormalisedToItsOwnRange)
{
    struct Case
    {
        const char* range;
        double value;
        float expected;
    };

    // (160 - 20) / (300 - 20) = 0.5, and the minimum 20 gives 0.
    const Case cases[] = {
        { "minValue='20' maxValue='300'", 160.0, 0.5f },
        { "minValue='20' maxValue='300'", 20.0, 0.0f },
        { "", 0.0, 0.0f }, // no range given: pinned at 0, and never a division by zero
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.range);
        Fixture f (juce::String ("digitsNum='3' ") + c.range);
        f.display.setDisplayValue (c.value, false, true);
        EXPECT_FLOAT_EQ (f.display.getValueAsFloat(), c.expected);
    }
}

TEST (NumericDisplay, CutsEachDigitFromItsOwnStripWhenTheSkinGivesOne)
{
    // A strip 225 rows high gives digits 20 rows high; its last 5 rows are never drawn.
    StripResources resources;
    juce::Image wide (juce::Image::ARGB, 12, 225, true);
    juce::Graphics (wide).drawImageAt (makeStrip (NumericDisplayDigit::framesNum, 12, 20), 0, 0);
    resources.add ("wide.png", wide);
    resources.add ("narrow.png", makeStrip (NumericDisplayDigit::framesNum, 8, 10));

    Registry registry;
    NumericDisplay display ("numeric");
    // Element and attribute names mixed in case, an unknown child and a third digit element beyond
    // DIGITSNUM='2': the test expects two digits, the first cut from wide.png and the second from
    // narrow.png.
    display.readSettingsFromXml (element ("<numericdisplay DIGITSNUM='2' minValue='0' maxValue='99'>"
                                          "<GFX><digit resource='wide.png'/><unknown/><DIGIT resource='narrow.png'/>"
                                          "<digit resource='wide.png'/></GFX><pos left='7' top='9'/>"
                                          "</numericdisplay>")
                                     .get(),
                                 &registry.parameters, &registry.events);

    ASSERT_EQ (display.getNumDigits(), 2);
    // pos puts the origin at 7, 9. The width is 12 + 8 = 20 from the two strips' frame widths, and
    // the height is 20 from the taller one.
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (7, 9, 20, 20));
    // For 47, digit 0 shows 4 at frame 5 and digit 1 shows 7 at frame 8, each read within its own
    // strip's frame size.
    display.setDisplayValue (47.0, false, false);
    EXPECT_EQ (shownFrame (*display.getDigit (0), NumericDisplayDigit::framesNum, 6, 10), 4 + 1);
    EXPECT_EQ (shownFrame (*display.getDigit (1), NumericDisplayDigit::framesNum, 4, 5), 7 + 1);
}
