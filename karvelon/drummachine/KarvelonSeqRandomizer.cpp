/*
 * Applies the randomizer's writes to a pattern it gets as an untyped pointer and treats as a
 * KarvelonPattern of this sequencer; a null pointer makes each writer do nothing.
 * backupPatternToBeRandomized must run before restoreInstrumentInRandomizedPattern, because the
 * restore copies from randomizerBackup. The same file also reports the edited pattern and any
 * pattern as heard, with the steps the randomizer thins out shown as empty.
 */
#include "KarvelonSeq.h"

namespace
{
KarvelonPattern& asPattern (void* pattern) noexcept
{
    jassert (pattern != nullptr);
    return *static_cast<KarvelonPattern*> (pattern);
}
} // namespace

void KarvelonSeq::backupPatternToBeRandomized (void* pattern)
{
    if (pattern != nullptr)
        randomizerBackup = asPattern (pattern);
}

void KarvelonSeq::restoreInstrumentInRandomizedPattern (void* pattern, int instrument)
{
    if (pattern == nullptr)
        return;

    // Only this instrument's track is copied back, step by step, so the other tracks keep their
    // randomized values.
    for (int s = 0; s < KarvelonPattern::numSteps; ++s)
        asPattern (pattern).setStepValue (instrument, s, randomizerBackup.getStepValue (instrument, s));
}

void KarvelonSeq::clearStepInRandomizedPattern (void* pattern, int instrument, int step)
{
    if (pattern != nullptr)
        asPattern (pattern).setStepValue (instrument, step, KarvelonStep::emptyValue);
}

void KarvelonSeq::setNormalStepInRandomizedPattern (void* pattern, int instrument, int step)
{
    if (pattern != nullptr)
        asPattern (pattern).setStepValue (instrument, step, KarvelonStep::normalValue);
}

void KarvelonSeq::setAccentedStepInRandomizedPattern (void* pattern, int instrument, int step)
{
    if (pattern != nullptr)
        asPattern (pattern).setStepValue (instrument, step, KarvelonStep::accentedValue);
}

int KarvelonSeq::getRandStepFromEditedPattern (int instrument, int step)
{
    const auto* edited = getEditedPattern();

    if (isStepThinnedByRandomizer (edited, instrument, step))
        return KarvelonStep::emptyValue;

    return static_cast<const KarvelonPattern*> (edited)->getStepValue (instrument, step);
}

KarvelonPattern KarvelonSeq::getPatternAsHeard (int p)
{
    // Only the copy is blanked and the stored pattern is just read, so saving what is heard
    // changes nothing in the bank.
    KarvelonPattern heard (getPattern (p));

    for (int i = 0; i < KarvelonPattern::numTracks; ++i)
        for (int s = 0; s < KarvelonPattern::numSteps; ++s)
            if (isStepThinnedByRandomizer (&getPattern (p), i, s))
                heard.setStepValue (i, s, KarvelonStep::emptyValue);

    return heard;
}
