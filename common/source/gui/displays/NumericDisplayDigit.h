#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    One digit of a NumericDisplay. It only holds and paints its digit; its display takes every mouse event.

    The digit d (0-9) is held as the slider value d / 9 on a 0.05 grid, which reads back as d for every d.
    The strip has 11 frames one below the other: frame 0 blank, frame d + 1 the digit d. Without a strip the
    digit is drawn as text on white (integer places) or light grey (fraction places).
*/
class NumericDisplayDigit : public juce::Slider
{
public:
    /** Number of frames in a digit strip: blank, then 0 to 9. */
    static constexpr int framesNum = 11;

    /** strip may be invalid: the digit is then drawn as text. integerDigit: the digit's place value is 1 or
        more. */
    NumericDisplayDigit (const juce::Image& strip, int widthPixels, int heightPixels, bool integerDigit);
    ~NumericDisplayDigit() override;

    /** Shows d; values outside 0-9 show the nearer end (a negative digit 0, a digit above 9 shows 9). */
    void setDigit (double d);
    int getDigit() const;

    /** A blank digit (a leading zero) shows the strip's blank frame. */
    void setBlank (bool blank);

    bool isBlank() const noexcept { return blank; }

    bool isIntegerDigit() const noexcept { return integerDigit; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image strip;
    int width;
    int height;
    bool integerDigit;
    bool blank = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumericDisplayDigit)
};
