#pragma once

#include <juce_core/juce_core.h>

/**
    The drum machine's instruments by index: 0-6 are the seven voices, 7 is the accent lane, which has
    no voice. Documents, menus and the drum map name instruments through these lookups.
*/
struct InstrumentNames
{
    /** Instruments, voices and the accent lane. */
    static constexpr int numInstruments = 8;

    /** Index of the accent lane. */
    static constexpr int accent = 7;

    /** "Bass Drum", "Snare Drum", ... "Accent" for 0-7; the empty string for any other index. */
    static juce::String getInstrumentFullName (int index);

    /** "BD", "SD", ... "AC" for 0-7; the empty string for any other index. */
    static juce::String getInstrumentNameAbbr (int index);

    /** The index of the first full name equal to name ignoring case; -1 when none is. */
    static int getInstrumentIndexFromFullName (const juce::String& name);

    /** The index of the first abbreviation equal to abbr ignoring case; -1 when none is. */
    static int getInstrumentIndexFromAbbr (const juce::String& abbr);

    static constexpr const char* instrumentFullNames[numInstruments] = { "Bass Drum",     "Snare Drum", "Low Tom",
                                                                         "Hi Tom",        "Cymbal",     "Open Hi Hat",
                                                                         "Closed Hi Hat", "Accent" };

    static constexpr const char* instrumentNameAbbrs[numInstruments] = {
        "BD", "SD", "LT", "HT", "CY", "OH", "CH", "AC"
    };
};
