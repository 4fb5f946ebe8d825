/*
 * Holds one digit as a slider value and paints it from a frame strip or as text; the owning
 * display sets it.
 */
#include "displays/NumericDisplayDigit.h"

#include <cmath>

namespace
{
constexpr double digitStep = 0.05;
constexpr float greyOfIntegerDigit = 1.0f;
constexpr float greyOfFractionDigit = 0.8f;
constexpr float smallestHorizontalScale = 0.7f;
} // namespace

NumericDisplayDigit::NumericDisplayDigit (const juce::Image& stripImage, int widthPixels, int heightPixels,
                                          bool isIntegerDigit)
    : strip (stripImage), width (widthPixels), height (heightPixels), integerDigit (isIntegerDigit)
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setRange (0.0, 1.0, digitStep);
    setValue (0.0, juce::dontSendNotification);
    // The owning display takes the clicks: neither this component nor its children intercept them.
    setInterceptsMouseClicks (false, false);
}

NumericDisplayDigit::~NumericDisplayDigit() = default;

void NumericDisplayDigit::setDigit (double d)
{
    // The slider snaps d / 9 to the 0.05 grid and clamps it to [0, 1]: 7 gives 0.777..., stored as
    // 0.8, which getDigit reads as floor(7.2 + 0.5) = 7.
    setValue ((float) d / 9.0f, juce::dontSendNotification);
    repaint();
}

int NumericDisplayDigit::getDigit() const
{
    return (int) std::floor (getValue() * 9.0 + 0.5);
}

void NumericDisplayDigit::setBlank (bool isBlank)
{
    if (blank == isBlank)
        return;

    blank = isBlank;
    repaint();
}

void NumericDisplayDigit::paint (juce::Graphics& g)
{
    if (strip.isValid())
    {
        const int frameHeight = strip.getHeight() / framesNum;
        // A disabled digit shows the blank frame too, like a leading zero.
        const int frame = ! isEnabled() || blank ? 0 : getDigit() + 1;
        // Copies the frame's band of the strip, frame * frameHeight down, to the top of the digit.
        g.drawImage (strip, 0, 0, width, frameHeight, 0, frame * frameHeight, width, frameHeight);
        return;
    }

    if (! isEnabled())
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    // Text digits show leading zeros too: they mark the places a value can fill.
    // fillAll leaves the context's colour alone, so the digit is drawn in the colour the context came with.
    g.fillAll (juce::Colour::greyLevel (integerDigit ? greyOfIntegerDigit : greyOfFractionDigit));
    g.drawFittedText (juce::String (getDigit()), 0, 0, width, height, juce::Justification::centred, 1,
                      smallestHorizontalScale);
}
