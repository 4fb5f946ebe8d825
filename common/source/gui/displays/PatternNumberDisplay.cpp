/*
 * Shows a pattern number on four digit components in one of three formats: a note form (P., a
 * letter, a sharp or dash, a digit), a two-digit number, or a bank, a dash and a two-digit slot.
 * Each digit hands its symbol value to setFrame for its own strip, or draws the symbol as text
 * when the skin gave none. The "patternNumber" parameter sets the number, clamped into the current
 * format's range, and the boolean "displayType" parameter picks between the skin's first and
 * second format. readControllerDedicatedSettingsFromXml builds the digits, and a disabled display
 * shows four blanks but keeps its number.
 */
#include "displays/PatternNumberDisplay.h"

#include "music/Music.h"
#include "parameters/Parameter.h"
#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

namespace
{
constexpr int defaultWidth = 100;
constexpr int defaultHeight = 40;
constexpr int digitPlaces = 4;
constexpr float greyOfTextDigit = 0.9f;
constexpr int notesPerOctave = 12;
constexpr int slotsPerBank = 12;

/** The digit 0-9 that symbol value stands for, as text; empty for a value outside the digit symbols. */
juce::String digitText (int value)
{
    // Digit symbols run on from firstDigitSymbol, so firstDigitSymbol + 3 reads "3". A value
    // outside the ten digits gives empty text.
    const int digit = value - PatternNumberDisplay::firstDigitSymbol;
    return digit >= 0 && digit <= 9 ? juce::String (digit) : juce::String();
}

juce::Image findStrip (const juce::XmlElement* gfx, juce::StringRef attribute)
{
    // No gfx element, or no such attribute, gives an invalid image, which makes the digit a text
    // digit.
    if (gfx == nullptr)
        return {};

    const auto name = XmlHelpers::getString (*gfx, attribute);
    return name.isEmpty() ? juce::Image() : PluginUtilities::getPluginResourceAsImage (name);
}
} // namespace

//==============================================================================
PatternNumberDisplay::PatternNumberDisplayDigit::PatternNumberDisplayDigit (int framesNum, int left,
                                                                            const juce::Image& strip, int width,
                                                                            int height)
    : GFXAnimation ({})
{
    // Each digit sits at its left offset on the display's top edge.
    setTopLeftPosition (left, 0);

    if (strip.isValid())
    {
        // The frames lie one below another, so the digit is one frame: the strip's width and
        // height / framesNum. The given size is then ignored.
        setImageOfFrames (strip, framesNum);
        setSize (strip.getWidth(), strip.getHeight() / framesNum);
    }
    else
    {
        setSize (width, height);
    }
}

void PatternNumberDisplay::PatternNumberDisplayDigit::setDigitValue (int value)
{
    // The symbol value serves as the frame and, for text digits, is kept for paint to turn into
    // text through getSymbolText.
    digitValue = value;
    setFrame (value);
    repaint();
}

void PatternNumberDisplay::PatternNumberDisplayDigit::paint (juce::Graphics& g)
{
    if (hasImageOfFrames())
    {
        GFXAnimation::paint (g);
        return;
    }

    // The outline and the symbol take the context's own colour and font; fillAll leaves both alone.
    g.fillAll (juce::Colour::greyLevel (greyOfTextDigit));
    g.drawRect (getLocalBounds(), 1);
    g.drawText (getSymbolText (digitValue), getLocalBounds(), juce::Justification::centred, false);
}

PatternNumberDisplay::PatternNumberDisplayFirstDigit::PatternNumberDisplayFirstDigit (int left,
                                                                                      const juce::Image& strip,
                                                                                      int width, int height)
    : PatternNumberDisplayDigit (framesNum, left, strip, width, height)
{
}

juce::String PatternNumberDisplay::PatternNumberDisplayFirstDigit::getSymbolText (int value) const
{
    return value == patternSymbol ? juce::String ("P.") : digitText (value);
}

PatternNumberDisplay::PatternNumberDisplaySecondDigit::PatternNumberDisplaySecondDigit (int left,
                                                                                        const juce::Image& strip,
                                                                                        int width, int height)
    : PatternNumberDisplayDigit (framesNum, left, strip, width, height)
{
}

juce::String PatternNumberDisplay::PatternNumberDisplaySecondDigit::getSymbolText (int value) const
{
    static const char* const letters[] = { "C", "D", "E", "F", "G", "A", "B" };

    // Values from firstLetterSymbol up to just before dashSymbol pick C to B in order, so
    // firstLetterSymbol + 5 reads "A".
    if (value >= firstLetterSymbol && value < dashSymbol)
        return letters[value - firstLetterSymbol];

    return value == dashSymbol ? juce::String ("-") : digitText (value);
}

PatternNumberDisplay::PatternNumberDisplayThirdDigit::PatternNumberDisplayThirdDigit (int left,
                                                                                      const juce::Image& strip,
                                                                                      int width, int height)
    : PatternNumberDisplayDigit (framesNum, left, strip, width, height)
{
}

juce::String PatternNumberDisplay::PatternNumberDisplayThirdDigit::getSymbolText (int value) const
{
    if (value == sharpSymbol)
        return "#";

    return value == dashSymbol ? juce::String ("-") : digitText (value);
}

PatternNumberDisplay::PatternNumberDisplayFourthDigit::PatternNumberDisplayFourthDigit (int left,
                                                                                        const juce::Image& strip,
                                                                                        int width, int height)
    : PatternNumberDisplayDigit (framesNum, left, strip, width, height)
{
}

juce::String PatternNumberDisplay::PatternNumberDisplayFourthDigit::getSymbolText (int value) const
{
    // An octave above 9 (notes 120-127) has no frame in the strip but still reads right as text.
    return value > blankSymbol ? juce::String (value - firstDigitSymbol) : juce::String();
}

//==============================================================================
PatternNumberDisplay::PatternNumberDisplay (const juce::String& name) : juce::Component (name) {}

PatternNumberDisplay::~PatternNumberDisplay()
{
    // Releases the two links that linkToParameter made with connectToParameter, through the same
    // member slots.
    disconnectFromParameter (&patternNumberParameter);
    disconnectFromParameter (&displayTypeParameter);
}

void PatternNumberDisplay::setPatternNumber (int number)
{
    // The number is clamped and kept even while the display is disabled. The digits only follow
    // while it is enabled, and updateActivityToParameterValue redraws them once it is enabled
    // again.
    patternNumber = number;
    limitPatternNumber();

    if (isEnabled())
        updateDisplay();
}

void PatternNumberDisplay::setDisplayType (DisplayType type)
{
    // An unchanged type redraws nothing.
    if (type == currentDisplayType)
        return;

    currentDisplayType = type;
    updateDisplay();
}

void PatternNumberDisplay::setDisplayType (const juce::String& name, DisplayType& type)
{
    // Unknown names, an empty one included, leave type as it was, so a missing skin attribute
    // keeps the earlier type.
    if (name == "noteDisplay")
        type = noteDisplay;
    else if (name == "numericDisplay")
        type = numericDisplay;
    else if (name == "bankAndSlotDisplay")
        type = bankAndSlotDisplay;
}

void PatternNumberDisplay::limitPatternNumber()
{
    // The note range serves noteDisplay and any other type. Example: the numeric defaults 1 to 16
    // turn 20 into 16 and 0 into 1.
    int lowest = noteMinimum;
    int highest = noteMaximum;

    if (currentDisplayType == numericDisplay)
    {
        lowest = numericMinimum;
        highest = numericMaximum;
    }
    else if (currentDisplayType == bankAndSlotDisplay)
    {
        lowest = bankAndSlotMinimum;
        highest = bankAndSlotMaximum;
    }

    patternNumber = patternNumber < lowest ? lowest : juce::jmin (patternNumber, highest);
}

void PatternNumberDisplay::updateDisplay()
{
    const int p = patternNumber;

    if (! isEnabled())
    {
        // When disabled, the display shows four blank symbols whatever the number and format.
        showSymbols (blankSymbol, blankSymbol, blankSymbol, blankSymbol);
        return;
    }

    switch (currentDisplayType)
    {
        case noteDisplay:
            // Shows P., then firstLetterSymbol plus Music::noteIndexToFullToneIndex, then
            // sharpSymbol where Music::isHalfTone holds and dashSymbol elsewhere, then
            // Music::noteIndexToOctaveIndex as a digit symbol.
            showSymbols (PatternNumberDisplayFirstDigit::patternSymbol,
                         PatternNumberDisplaySecondDigit::firstLetterSymbol + Music::noteIndexToFullToneIndex (p),
                         Music::isHalfTone (p) ? PatternNumberDisplayThirdDigit::sharpSymbol
                                               : PatternNumberDisplayThirdDigit::dashSymbol,
                         Music::noteIndexToOctaveIndex (p) + firstDigitSymbol);
            break;

        case numericDisplay:
            // Tens and units go in the middle places: 16 shows blank, 1, 6, blank. The fourth
            // digit reads blankSymbol as empty text.
            showSymbols (blankSymbol, p / 10 + firstDigitSymbol, p % 10 + firstDigitSymbol, blankSymbol);
            break;

        case bankAndSlotDisplay:
        {
            // Banks and slots count from 1; C++'s truncating division and remainder give p = 0 bank 1, slot 0.
            const int slot = (p - 1) % slotsPerBank + 1;
            // Examples: p = 25 gives slot 24 % 12 + 1 = 1 and bank 24 / 12 + 1 = 3, shown as 3-01.
            // p = 12 gives 1-12, and the default maximum 96 is bank 8, slot 12.
            showSymbols ((p - 1) / slotsPerBank + 1 + firstDigitSymbol, PatternNumberDisplaySecondDigit::dashSymbol,
                         slot / 10 + firstDigitSymbol, slot % 10 + firstDigitSymbol);
            break;
        }
    }
}

void PatternNumberDisplay::showSymbols (int first, int second, int third, int fourth)
{
    // Digits exist once the skin was read; a display updated before that has nothing to show yet.
    if (firstDigit == nullptr)
        return;

    firstDigit->setDigitValue (first);
    secondDigit->setDigitValue (second);
    thirdDigit->setDigitValue (third);
    fourthDigit->setDigitValue (fourth);
}

PatternNumberDisplay::PatternNumberDisplayDigit* PatternNumberDisplay::getDigit (int place) const noexcept
{
    switch (place)
    {
        case 0:
            return firstDigit.get();
        case 1:
            return secondDigit.get();
        case 2:
            return thirdDigit.get();
        case 3:
            return fourthDigit.get();
        default:
            return nullptr;
    }
}

//==============================================================================
void PatternNumberDisplay::parameterChanged (Parameter* parameter)
{
    // A null parameter is ignored, and so is the call whenever handOverToMessageThread returns
    // true.
    if (parameter == nullptr || handOverToMessageThread (parameter))
        return;

    GUIController::parameterChanged (parameter);

    // These are two separate checks, so a parameter linked in both roles applies both.
    if (parameter == patternNumberParameter)
        applyPatternNumberParameter();

    if (parameter == displayTypeParameter)
        applyDisplayTypeParameter();
}

void PatternNumberDisplay::applyPatternNumberParameter()
{
    setPatternNumber (patternNumberParameter->getValueAsInt());
}

void PatternNumberDisplay::applyDisplayTypeParameter()
{
    // false selects the skin's first format, true its second.
    setDisplayType (displayTypeParameter->getValueAsBool() ? secondDisplayType : firstDisplayType);
}

void PatternNumberDisplay::updateActivityToParameterValue (Parameter* parameter)
{
    const bool enabled = parameter->getValueAsBool();

    // An unchanged state skips the redraw. setEnabled comes first because updateDisplay reads
    // isEnabled to choose blanks.
    if (enabled == isEnabled())
        return;

    setEnabled (enabled);
    updateDisplay();
}

void PatternNumberDisplay::linkToParameter (const juce::String& as, Parameter* parameter,
                                            const juce::XmlElement* linkElement)
{
    // The base class handles the link first; only the two role names are also kept in this class's
    // own members.
    GUIController::linkToParameter (as, parameter, linkElement);

    if (as == "patternNumber")
        connectToParameter (parameter, &patternNumberParameter);
    else if (as == "displayType")
        connectToParameter (parameter, &displayTypeParameter);
}

void PatternNumberDisplay::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! XmlHelpers::hasTag (*element, "PatternNumberDisplay"))
        return;

    // Each format has an inclusive range: notes 0-127, numbers 1-16, banks and slots 1-96, unless
    // the skin says otherwise.
    noteMinimum = XmlHelpers::getInt (*element, "notePatternMin", 0);
    noteMaximum = XmlHelpers::getInt (*element, "notePatternMax", 127);
    numericMinimum = XmlHelpers::getInt (*element, "numericPatternMin", 1);
    numericMaximum = XmlHelpers::getInt (*element, "numericPatternMax", 16);
    bankAndSlotMinimum = XmlHelpers::getInt (*element, "bankAndSlotPatternMin", 1);
    bankAndSlotMaximum = XmlHelpers::getInt (*element, "bankAndSlotPatternMax", 96);
    setDisplayType (XmlHelpers::getString (*element, "firstDisplayType"), firstDisplayType);
    setDisplayType (XmlHelpers::getString (*element, "secondDisplayType"), secondDisplayType);

    // Clamps the stored number to the new ranges before the digits show it.
    limitPatternNumber();

    juce::Rectangle<int> bounds (0, 0, defaultWidth, defaultHeight);

    if (auto* pos = XmlHelpers::findChild (*element, "pos"))
        bounds.setPosition (XmlHelpers::getInt (*pos, "left", 0), XmlHelpers::getInt (*pos, "top", 0));

    if (auto* size = XmlHelpers::findChild (*element, "size"))
        bounds.setSize (XmlHelpers::getInt (*size, "width", 0), XmlHelpers::getInt (*size, "height", 0));

    // Without "gfx" the four digits are drawn as text rather than left missing: every update writes to them.
    const auto* gfx = XmlHelpers::findChild (*element, "gfx");
    // Text digits split the width equally, so the default 100 gives 25 pixels each; strip digits
    // take their strip's size instead.
    const int digitWidth = bounds.getWidth() / digitPlaces;
    const int digitHeight = bounds.getHeight();

    // Detaches the previous digits; each reassignment below then deletes the old one. Each digit
    // starts at the right edge of the one before, so strip digits of different widths stay packed.
    removeAllChildren();
    firstDigit =
        std::make_unique<PatternNumberDisplayFirstDigit> (0, findStrip (gfx, "firstDigit"), digitWidth, digitHeight);
    secondDigit = std::make_unique<PatternNumberDisplaySecondDigit> (
        firstDigit->getRight(), findStrip (gfx, "secondDigit"), digitWidth, digitHeight);
    thirdDigit = std::make_unique<PatternNumberDisplayThirdDigit> (
        secondDigit->getRight(), findStrip (gfx, "thirdDigit"), digitWidth, digitHeight);
    fourthDigit = std::make_unique<PatternNumberDisplayFourthDigit> (
        thirdDigit->getRight(), findStrip (gfx, "fourthDigit"), digitWidth, digitHeight);

    for (int place = 0; place < digitPlaces; ++place)
        addAndMakeVisible (getDigit (place));

    setBounds (bounds);
    // Shows the current number in the new digits.
    updateDisplay();
}

int PatternNumberDisplay::getValueType()
{
    // The display reports no value and counts as an indicator.
    return ParameterController::noValue;
}

float PatternNumberDisplay::getValueAsFloat()
{
    return 0.0f;
}

juce::String PatternNumberDisplay::getValueAsString()
{
    return {};
}

int PatternNumberDisplay::getControllerKind()
{
    return indicatorKind;
}

void PatternNumberDisplay::visibilityChanged()
{
    updateToParametersValues();

    // The two role links live in this class's own members, so they are applied directly, when
    // connected.
    if (patternNumberParameter != nullptr)
        applyPatternNumberParameter();

    if (displayTypeParameter != nullptr)
        applyDisplayTypeParameter();
}
