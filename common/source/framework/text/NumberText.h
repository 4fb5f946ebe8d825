#pragma once

#include <juce_core/juce_core.h>

/**
    Numbers to and from text, the same way in every document, parameter and display.

    Values come from hosts, files and users: a text may hold a number far outside the range of an int,
    or "nan" and "inf", which JUCE's parser reads as they are. Nothing here lets such a value reach a
    conversion whose result is undefined.
*/
struct NumberText
{
    /** Up to nine significant digits, the C form "%.9g" (0.25, 120, 97.5, 1e-07), independent of the
        process locale. */
    static juce::String format (double value);

    /** The value rounded to six decimals (the nearest multiple of 0.000001, halves to even), then
        written as format() writes it: 0.1f gives "0.1", 0.1234567 gives "0.123457". */
    static juce::String formatSixDecimals (double value);

    /** The leading decimal integer of the text, as JUCE reads it (leading blanks skipped, an optional
        '-', then digits; 0 when there are none), except that a number beyond the int range gives the
        nearest int instead of wrapping round. */
    static int parseInt (juce::StringRef text);

    /** The text's number as JUCE reads it (0.0 when it holds none); "nan" and "inf" read as they are. */
    static double parseDouble (const juce::String& text);

    /** A finite double narrowed to float, values beyond the float range saturated to the largest float
        of that sign. */
    static float toFloat (double finiteValue);

    /** A finite double truncated toward zero to an int, values beyond the int range saturated. */
    static int truncateToInt (double finiteValue);
};
