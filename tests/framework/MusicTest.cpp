#include "music/Music.h"

#include <gtest/gtest.h>

TEST (Music, MapsNotesToOctavesAndKeys)
{
    // C is 0; the white keys C D E F G A B are indices 0-6.
    struct Case
    {
        int note;
        int octave;
        int whiteKey;
        bool black;
        bool white;
    };

    const Case cases[] = {
        { 0, 0, 0, false, true },                                 // C
        { 1, 0, 0, true, false },                                 // C#
        { 4, 0, 2, false, true },                                 // E
        { 5, 0, 3, false, true },                                 // F
        { 6, 0, 3, true, false },                                 // F#
        { 11, 0, 6, false, true },                                // B
        { 13, 1, 0, true, false },                                // C# one octave up
        { 60, 5, 0, false, true },                                // middle C
        { 61, 5, 0, true, false },   { 70, 5, 5, true, false },   // A#
        { 71, 5, 6, false, true },   { 127, 10, 4, false, true }, // G
        { -1, 0, 0, false, false },                               // negative remainders: neither kind, first white key
        { -11, 0, 0, false, false }, { -12, -1, 0, false, true }, { -13, -1, 0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (Music::noteIndexToOctaveIndex (c.note), c.octave);
        EXPECT_EQ (Music::noteIndexToFullToneIndex (c.note), c.whiteKey);
        EXPECT_EQ (Music::isHalfTone (c.note), c.black);
        EXPECT_EQ (Music::isFullTone (c.note), c.white);
    }
}
