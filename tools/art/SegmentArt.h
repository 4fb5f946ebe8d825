#pragma once

#include <juce_graphics/juce_graphics.h>

/** Seven-segment digit strips for the numeric and the pattern-number displays. Every frame shows the unlit
    segments too, so a blank frame looks like a display window that is switched off. */
namespace SegmentArt
{
constexpr int digitWidth = 18;
constexpr int digitHeight = 30;

/** 11 frames: blank, then the digits 0 to 9. */
juce::Image numericDigits();

/** The pattern number's four places, 12, 19, 13 and 11 frames: each starts blank then 0 to 9; the first adds
    "P.", the second the note letters C D E F G A B and "-", the third "#" and "-". */
juce::Image patternFirstDigit();
juce::Image patternSecondDigit();
juce::Image patternThirdDigit();
juce::Image patternFourthDigit();
} // namespace SegmentArt
