/*
 * Maps MIDI note numbers to an octave, a white-key index and a key colour, using two tables
 * indexed by the truncating remainder n % 12. A negative remainder skips the tables.
 */
#include "Music.h"

namespace
{
constexpr int semitonesPerOctave = 12;

// Indexed by the semitone within the octave, C first.
constexpr int whiteKeyIndex[semitonesPerOctave] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
constexpr bool isBlackKey[semitonesPerOctave] = { false, true,  false, true,  false, false,
                                                  true,  false, true,  false, true,  false };
} // namespace

int Music::noteIndexToOctaveIndex (int n)
{
    return n / semitonesPerOctave;
}

int Music::noteIndexToFullToneIndex (int n)
{
    const int semitone = n % semitonesPerOctave;
    // A negative note such as -1 gives the remainder -1, which would index before the table, so it
    // maps to white key 0.
    return semitone < 0 ? 0 : whiteKeyIndex[semitone];
}

bool Music::isHalfTone (int n)
{
    const int semitone = n % semitonesPerOctave;
    return semitone >= 0 && isBlackKey[semitone];
}

bool Music::isFullTone (int n)
{
    const int semitone = n % semitonesPerOctave;
    return semitone >= 0 && ! isBlackKey[semitone];
}
