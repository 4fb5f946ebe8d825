// The product sequencer's operations on the edited pattern.

#include "KarvelonSeq.h"

// jmin caps the number at numPatterns - 1, so from 95 the result is jmin (96, 95) = 95 and the
// edited pattern never leaves the array.
void KarvelonSeq::goToNextEditedPattern()
{
    editedPattern = juce::jmin (editedPattern.load() + 1, numPatterns - 1);
}

void KarvelonSeq::goToPrevEditedPattern()
{
    editedPattern = juce::jmax (editedPattern.load() - 1, 0);
}

void KarvelonSeq::shiftTrackLeftInEditedPattern (int track, int amount)
{
    editedPatternRef().shiftTrackLeft (track, amount);
}

void KarvelonSeq::shiftTrackRightInEditedPattern (int track, int amount)
{
    editedPatternRef().shiftTrackRight (track, amount);
}

int KarvelonSeq::getStepFromEditedPattern (int track, int step)
{
    return editedPatternRef().getStepValue (track, step);
}

void KarvelonSeq::setStepInEditedPattern (int track, int step, int value)
{
    editedPatternRef().setStepValue (track, step, value);
}

void KarvelonSeq::toggleStepInEditedPattern (int track, int step, bool)
{
    editedPatternRef().toggleStepValue (track, step);
}

int KarvelonSeq::getToggledStep (int value, bool)
{
    // Works on a plain int without touching any pattern: 0 gives 1, 1 gives 2, and 2 or any other
    // value gives 0.
    return KarvelonStep::toggleStep (value);
}

void KarvelonSeq::clearTrackInEditedPattern (int track)
{
    // The pattern clears every track for an index it does not have; a track outside 0-7 clears nothing.
    if (juce::isPositiveAndBelow (track, KarvelonPattern::numTracks))
        editedPatternRef().clear (track);
}

// Index -1 is never a track, so the rule in clearTrackInEditedPattern makes the pattern clear all
// of its tracks at once.
void KarvelonSeq::clearEditedPattern()
{
    editedPatternRef().clear (-1);
}

void KarvelonSeq::copyTrackFromEditedPattern (int track)
{
    // The copy goes one step at a time through setStepValue, so the clipboard's other tracks,
    // length and tempo stay as they were.
    const auto& edited = editedPatternRef();

    for (int step = 0; step < KarvelonPattern::numSteps; ++step)
        clipboardPattern.setStepValue (track, step, edited.getStepValue (track, step));
}

void KarvelonSeq::copyEditedPattern()
{
    clipboardPattern = editedPatternRef();
}

void KarvelonSeq::pasteCopiedTrackToEditedPattern (int from, int to)
{
    // The from and to tracks may differ: clipboard track 2 pasted to track 5 rewrites only track
    // 5's 16 steps and leaves the clipboard as it was.
    auto& edited = editedPatternRef();

    for (int step = 0; step < KarvelonPattern::numSteps; ++step)
        edited.setStepValue (to, step, clipboardPattern.getStepValue (from, step));
}

void KarvelonSeq::pasteCopiedPatternToEditedPattern()
{
    editedPatternRef() = clipboardPattern;
}

bool KarvelonSeq::isHostPatternsCursorWithinEditedPattern()
{
    // Compares pattern numbers only. Before any host note the host cursor holds initialHostPattern
    // (2), so this is true while pattern 2 is edited.
    return editedPattern.load() == hostPattern.load();
}

bool KarvelonSeq::isNativePatternsCursorWithinEditedPattern()
{
    return editedPattern.load() == nativePattern.load();
}
