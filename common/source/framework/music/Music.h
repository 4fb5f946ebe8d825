#pragma once

/**
    Helpers on MIDI note numbers, for showing a note as a name. Note 0 is a C; remainders are the
    truncating ones, so a negative note that is not a multiple of 12 is neither a full nor a half tone
    and counts as the first white key.
*/
struct Music
{
    /** n / 12, truncated toward zero (-1 gives 0). */
    static int noteIndexToOctaveIndex (int n);

    /** The white key of n within its octave, 0-6, a black key giving the white key below it. */
    static int noteIndexToFullToneIndex (int n);

    /** True for the black keys: n % 12 is 1, 3, 6, 8 or 10. */
    static bool isHalfTone (int n);

    /** True for the white keys: n % 12 is 0, 2, 4, 5, 7, 9 or 11. */
    static bool isFullTone (int n);
};
