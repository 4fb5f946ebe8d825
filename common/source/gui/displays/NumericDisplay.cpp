/*
 * Keeps a number clamped to [minValue, maxValue] and shows it on a row of NumericDisplayDigit
 * children. readControllerDedicatedSettingsFromXml must run before any digit shows: it derives the
 * scale and place weights, builds the digits and resets the value. setDisplayValue stores a value
 * and updateDigits splits it into places. A press picks a place and its step, and each drag then
 * sets the press-time value plus whole steps.
 */
#include "displays/NumericDisplay.h"

#include "parameters/Parameter.h"
#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

#include <cmath>

namespace
{
// Vertical travel for one step: 25 pixels on the first digit, 5 fewer on each digit to the right, and at
// least one pixel, so that digits beyond the fifth still step (the rule alone would give 0 and divide by it).
constexpr int firstDigitPixelsPerStep = 25;
constexpr int pixelsPerStepDecrease = 5;
constexpr int minimumPixelsPerStep = 1;

/** A number attribute; a value that is not finite ("nan", "inf") reads as the default. */
double readFinite (const juce::XmlElement& element, juce::StringRef name, double defaultValue)
{
    const auto number = XmlHelpers::getDouble (element, name, defaultValue);
    return std::isfinite (number) ? number : defaultValue;
}

double powerOfTen (double exponent)
{
    return std::pow (10.0, exponent);
}
} // namespace

NumericDisplay::NumericDisplay (const juce::String& name) : juce::Component (name) {}

NumericDisplay::~NumericDisplay()
{
    digits.clear();
}

//==============================================================================
void NumericDisplay::setDisplayValue (double newValue, bool notify, bool force)
{
    // A value below minValue gives minValue, otherwise the value is capped at maxValue: with [0,
    // 100], 150 gives 100 and -3 gives 0, and the default range [0, 0] gives 0.
    const double clamped = newValue < minValue ? minValue : juce::jmin (newValue, maxValue);

    if (clamped == value && ! force)
        return;

    // Only a real change is stored and reported, while force alone just redraws. Storing first
    // means getValueAsFloat already returns the new value during the message.
    if (clamped != value)
    {
        value = clamped;

        if (notify)
            sendParameterControllerChangeMessage (getConnectedToParameter());
    }

    updateDigits();
}

void NumericDisplay::updateDigits()
{
    // The scale puts the last place at weight 1, so rounding drops whatever lies below it.
    double rest = std::round (value * valueScale);
    double weight = firstDigitWeight;
    bool seen = false;

    for (auto* digit : digits)
    {
        // Example: four digits, firstDigitOrder 10, value 12.34: rest 1234 over weights 1000, 100,
        // 10, 1 gives 1, 2, 3, 4. Places before the first non-zero digit are blank, so 0 blanks
        // every digit. An overflow stays in the first place, so 123.45 gives it 12.
        const double d = std::trunc (rest / weight);
        seen = seen || d != 0.0;
        digit->setBlank (! seen);
        digit->setDigit (d);
        rest -= d * weight;
        weight *= 0.1;
    }
}

//==============================================================================
void NumericDisplay::updateStateToParameterValue (Parameter* parameter)
{
    // This is the parameter's own, unnormalised value. Nothing is reported back, and force redraws
    // the digits even when the value is unchanged.
    setDisplayValue (parameter->getValueAsFloat(), false, true);
}

void NumericDisplay::updateActivityToParameterValue (Parameter* parameter)
{
    // Digits read isEnabled while painting, which is also false under a disabled parent: strip
    // digits then show the blank frame, and text digits show black.
    setEnabled (parameter->getValueAsBool());
    repaint();
}

void NumericDisplay::updateEditionStateToParameterValue (Parameter* parameter)
{
    editable = parameter->getValueAsBool();
}

void NumericDisplay::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! XmlHelpers::hasTag (*element, "NumericDisplay"))
        return;

    digitsNum = XmlHelpers::getInt (*element, "digitsNum", 1);
    const double wholeDisplayOrder = powerOfTen (digitsNum - 1);

    // The first digit's place value is a power of ten; anything else shows an integer.
    firstDigitOrder = readFinite (*element, "firstDigitOrder", 0.0);
    if (firstDigitOrder <= 0.0)
        firstDigitOrder = wholeDisplayOrder;

    const double order = std::log10 (firstDigitOrder);
    if (order - std::trunc (order) != 0.0)
        firstDigitOrder = wholeDisplayOrder;

    // valueScale moves the first place onto wholeDisplayOrder, the weight updateDigits always
    // starts from: 4 digits with firstDigitOrder 10 give 10^(4 - 1 - 1) = 100.
    valueScale = powerOfTen (digitsNum - std::log10 (firstDigitOrder) - 1.0);
    firstDigitWeight = wholeDisplayOrder;
    minValue = readFinite (*element, "minValue", 0.0);
    maxValue = readFinite (*element, "maxValue", 0.0);

    digits.clear();
    digitImages.clear();

    if (auto* gfx = XmlHelpers::findChild (*element, "gfx"))
    {
        // One strip is shared by every digit. A gfx with neither children nor resource leaves the
        // display without digits.
        if (gfx->getNumChildElements() == 0)
        {
            if (XmlHelpers::hasAttribute (*gfx, "resource"))
            {
                const auto strip = loadDigitStrip (*gfx);
                const int width = digitWidthOf (strip);
                const int height = digitHeightOf (strip);
                setSize (juce::jmax (0, digitsNum) * width, height);
                for (int i = 0; i < digitsNum; ++i)
                    addDigit (strip, i * width, width, height);
            }
        }
        else
        {
            int x = 0;
            int tallest = 0;

            // Each digit child brings its own strip and width and is laid after the previous one.
            // Fewer children than digitsNum give fewer digits, which still take the places from
            // the first.
            for (auto* digitElement : gfx->getChildIterator())
            {
                if (digits.size() >= digitsNum)
                    break;

                if (! XmlHelpers::hasTag (*digitElement, "digit"))
                    continue;

                const auto strip = loadDigitStrip (*digitElement);
                const int width = digitWidthOf (strip);
                const int height = digitHeightOf (strip);
                addDigit (strip, x, width, height);
                x += width;
                tallest = juce::jmax (tallest, height);
            }

            setSize (x, tallest);
        }
    }
    else
    {
        setSize (juce::jmax (0, digitsNum) * textDigitWidth, textDigitHeight);
        for (int i = 0; i < digitsNum; ++i)
            addDigit ({}, i * textDigitWidth, textDigitWidth, textDigitHeight);
    }

    if (auto* pos = XmlHelpers::findChild (*element, "pos"))
        setTopLeftPosition (XmlHelpers::getInt (*pos, "left", 0), XmlHelpers::getInt (*pos, "top", 0));

    // Forced: new digits start as an unblanked 0 and would keep showing it when minValue equals
    // the old value.
    setDisplayValue (minValue, false, true);
}

juce::Image NumericDisplay::loadDigitStrip (const juce::XmlElement& element)
{
    const auto strip = PluginUtilities::getPluginResourceAsImage (XmlHelpers::getString (element, "resource"));

    if (strip.isValid())
        digitImages.add (strip);

    return strip;
}

int NumericDisplay::digitWidthOf (const juce::Image& strip)
{
    return strip.isValid() ? strip.getWidth() : textDigitWidth;
}

int NumericDisplay::digitHeightOf (const juce::Image& strip)
{
    // Frames lie one below another, so each frame is the strip's full width and an eleventh of its
    // height.
    return strip.isValid() ? strip.getHeight() / NumericDisplayDigit::framesNum : textDigitHeight;
}

void NumericDisplay::addDigit (const juce::Image& strip, int x, int width, int height)
{
    const int index = digits.size();
    // A digit is an integer digit while its place weight firstDigitOrder / 10^index is at least 1:
    // with firstDigitOrder 10, that is indices 0 and 1.
    const bool integerDigit = (int) std::trunc (std::log10 (firstDigitOrder)) - index >= 0;
    auto* digit = digits.add (new NumericDisplayDigit (strip, width, height, integerDigit));
    digit->setBounds (x, 0, width, height);
    addAndMakeVisible (digit);
}

int NumericDisplay::getValueType()
{
    return ParameterController::floatValue;
}

float NumericDisplay::getValueAsFloat()
{
    const double range = maxValue - minValue;
    // Example: range [0, 200] and value 50 give 0.25.
    return range != 0.0 ? (float) ((value - minValue) / range) : 0.0f;
}

juce::String NumericDisplay::getValueAsString()
{
    return juce::String (value, 6);
}

int NumericDisplay::getControllerKind()
{
    return valueEditorKind;
}

//==============================================================================
void NumericDisplay::visibilityChanged()
{
    updateToParametersValues();
}

void NumericDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void NumericDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (! editable)
        return;

    sendParameterControllerStartDraggingMessage (getConnectedToParameter());
    dragging = true;
    dragStartValue = value;

    // The width is shared equally among the digit places, whatever the digits' own widths.
    const int lastPlace = juce::jmax (0, digitsNum - 1);
    // Example: width 40, four digits and x = 25 give 2.5, so place 2. With firstDigitOrder 10 the
    // step is 0.1 and pixelsPerStep is 25 - 10 = 15.
    const int place = getWidth() > 0 ? juce::jlimit (0, lastPlace, (int) ((double) e.x / getWidth() * digitsNum)) : 0;
    dragStep = firstDigitOrder / powerOfTen (place);
    pixelsPerStep = juce::jmax (minimumPixelsPerStep, firstDigitPixelsPerStep - pixelsPerStepDecrease * place);
}

void NumericDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! editable || ! dragging)
        return;

    // Upward raises the value; every position counts from the press, so moving back restores the start.
    const int steps = -e.getDistanceFromDragStartY() / pixelsPerStep;
    // Division truncates toward zero: at 15 pixels per step, 31 pixels up add two steps and 14
    // pixels add none. Each change is clamped and reported.
    setDisplayValue (dragStartValue + steps * dragStep, true, true);
}

void NumericDisplay::mouseUp (const juce::MouseEvent&)
{
    if (! editable)
        return;

    sendParameterControllerStopDraggingMessage (getConnectedToParameter());
    dragging = false;
}
