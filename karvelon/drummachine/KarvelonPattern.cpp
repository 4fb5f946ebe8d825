/*
 * Holds one drum pattern and keeps its invariants by routing every change through clamping
 * setters. The copy assignment and the XML reader use those setters too, so a bad value from
 * another pattern or a file is clamped the same way. Steps are read and changed through
 * bounds-checked accessors, while getStep and getTrack hand out the stored steps directly.
 * Rotation works only on the first length steps. XML import clears the steps, reads the
 * attributes, and fills each track from a child tagged with its instrument abbreviation; export
 * writes the same layout back.
 */
#include "KarvelonPattern.h"

#include "xml/XmlHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int minimumLength = 1;

/** The tempo is kept in tenths of a beat per minute. */
constexpr double tempoStepsPerBpm = 10.0;

bool isAllowedScale (int scale) noexcept
{
    return scale == 3 || scale == 4 || scale == 6 || scale == 8;
}

/** An attribute as a finite number, or defaultValue when it is missing or not finite. */
double getFiniteNumber (const juce::XmlElement& element, juce::StringRef attributeName, double defaultValue)
{
    const auto value = XmlHelpers::getDouble (element, attributeName, defaultValue);
    // Non-finite values become the default here because the setters ignore such values, which
    // would leave the setting from before the import rather than the default.
    return std::isfinite (value) ? value : defaultValue;
}
} // namespace

// The other settings take their in-class defaults.
KarvelonPattern::KarvelonPattern() : name ("Empty") {}

// The atomics cannot be copied, so the copy constructor fills each one from the other pattern's
// getter and copies the steps one at a time.
KarvelonPattern::KarvelonPattern (const KarvelonPattern& other)
    : name (other.getName()), length (other.getLength()), shuffle (other.getShuffle()), tempo (other.getTempo()),
      scale (other.getScale())
{
    for (int track = 0; track < numTracks; ++track)
        for (int step = 0; step < numSteps; ++step)
            steps[track][step] = other.steps[track][step];
}

KarvelonPattern& KarvelonPattern::operator= (const KarvelonPattern& other)
{
    // Going through the setters clamps each value again, so the copy keeps the invariants.
    setLength (other.getLength());
    setName (other.getName());
    setScale (other.getScale());
    setShuffle (other.getShuffle());

    for (int track = 0; track < numTracks; ++track)
        for (int step = 0; step < numSteps; ++step)
            setStepValue (track, step, other.steps[track][step].getValue());

    return *this;
}

//==============================================================================
juce::String KarvelonPattern::getName() const
{
    // The string is copied while the lock is held, so the caller never shares the text with a
    // writer.
    const juce::SpinLock::ScopedLockType sl (nameLock);
    return name;
}

void KarvelonPattern::setName (const juce::String& newName)
{
    // The old text is released after the lock, so no other thread waits on a free.
    juce::String old;
    const juce::SpinLock::ScopedLockType sl (nameLock);
    old = name;
    name = newName;
}

void KarvelonPattern::setLength (int newLength) noexcept
{
    // For example, 0 stores 1 and 20 stores 16.
    length = juce::jlimit (minimumLength, numSteps, newLength);
}

void KarvelonPattern::setShuffle (double newShuffle) noexcept
{
    if (! std::isfinite (newShuffle))
        return;

    // For example, -0.2 stores 0.0 and 1.5 stores 0.8.
    shuffle = newShuffle < 0.0 ? 0.0 : juce::jmin (newShuffle, maximumShuffle);
}

void KarvelonPattern::setTempo (double newTempo) noexcept
{
    if (! std::isfinite (newTempo))
        return;

    // For example, 123.456 becomes 1234.56, rounds to 1235 and gives 123.5; 500 gives 300.0; 12
    // gives 30.0 directly, which is already a whole tenth.
    if (newTempo < minimumTempo)
        tempo = minimumTempo;
    else
        tempo = std::round (juce::jmin (newTempo, maximumTempo) * tempoStepsPerBpm) * (1.0 / tempoStepsPerBpm);
}

void KarvelonPattern::setScale (int newScale) noexcept
{
    // For example, 5 stores 4.
    scale = isAllowedScale (newScale) ? newScale : defaultScale;
}

//==============================================================================
int KarvelonPattern::getStepValue (int track, int step) const noexcept
{
    if (! isValidTrack (track) || ! isValidStep (step))
        return KarvelonStep::emptyValue;

    return steps[track][step].getValue();
}

void KarvelonPattern::setStepValue (int track, int step, int value) noexcept
{
    if (! isValidTrack (track) || ! isValidStep (step) || ! KarvelonStep::isValidValue (value))
        return;

    // For example, value 1 on track 7 is stored as 2.
    if (track == accentTrack && value != KarvelonStep::emptyValue)
        value = KarvelonStep::accentedValue;

    steps[track][step].setValue (value);
}

void KarvelonPattern::toggleStepValue (int track, int step) noexcept
{
    if (! isValidTrack (track) || ! isValidStep (step))
        return;

    auto& target = steps[track][step];

    if (track == accentTrack)
        target.setValue (target.isAccented() ? KarvelonStep::emptyValue : KarvelonStep::accentedValue);
    else
        target.setValue (KarvelonStep::toggleStep (target.getValue()));
}

KarvelonStep& KarvelonPattern::getStep (int track, int step) noexcept
{
    // The caller must pass valid indices; this assertion is the only check, and it fires only in
    // debug builds.
    jassert (isValidTrack (track) && isValidStep (step));
    return steps[track][step];
}

KarvelonStep* KarvelonPattern::getTrack (int track) noexcept
{
    jassert (isValidTrack (track));
    return steps[track];
}

void KarvelonPattern::clear (int track) noexcept
{
    // importFromXml passes -1 to empty every track.
    for (int t = 0; t < numTracks; ++t)
        if (t == track || ! isValidTrack (track))
            for (auto& step : steps[t])
                step.clear();
}

//==============================================================================
void KarvelonPattern::rotate (int track, int amount, bool towardsStart) noexcept
{
    if (! isValidTrack (track))
        return;

    auto* first = steps[track];
    // The length is never below 1, so the modulo below never divides by zero.
    const int n = getLength();
    auto* last = first + n - 1;

    // The remainder keeps the sign of the amount, so a negative amount rotates nothing.
    for (int i = amount % n; i > 0; --i)
    {
        // Towards the start, step 0 moves to the end of the played range; the other way, the last
        // played step moves to the front.
        if (towardsStart)
            std::rotate (first, first + 1, last + 1);
        else
            std::rotate (first, last, last + 1);
    }
}

void KarvelonPattern::shiftTrackLeft (int track, int amount) noexcept
{
    rotate (track, amount, true);
}

void KarvelonPattern::shiftTrackRight (int track, int amount) noexcept
{
    rotate (track, amount, false);
}

void KarvelonPattern::shiftAllTracksLeft (int amount) noexcept
{
    for (int track = 0; track < numTracks; ++track)
        shiftTrackLeft (track, amount);
}

void KarvelonPattern::shiftAllTracksRight (int amount) noexcept
{
    for (int track = 0; track < numTracks; ++track)
        shiftTrackRight (track, amount);
}

juce::String KarvelonPattern::getTrackAsString (int track) const
{
    if (! isValidTrack (track))
        return {};

    // The buffer is sized for the longest pattern and needs no terminator, because the String is
    // built from an explicit length.
    char text[numSteps];

    for (int step = 0; step < getLength(); ++step)
        text[step] = steps[track][step].getAsChar();

    return juce::String (text, (size_t) getLength());
}

//==============================================================================
void KarvelonPattern::importFromXml (const juce::XmlElement& element)
{
    // Clearing first leaves any track the element does not mention empty; the settings are all set
    // again below.
    clear (-1);
    setName (XmlHelpers::getString (element, "name"));
    setLength (XmlHelpers::getInt (element, "length", defaultLength));
    setScale (XmlHelpers::getInt (element, "scale", defaultScale));
    setShuffle (getFiniteNumber (element, "shuffle", defaultShuffle));
    setTempo (getFiniteNumber (element, "tempo", defaultTempo));

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // The tag is matched ignoring case, and "AC" gives track 7, the accent track; any other
        // tag is skipped.
        const auto track = InstrumentNames::getInstrumentIndexFromAbbr (child->getTagName());

        if (track < 0)
            continue;

        const auto text = child->getAllSubText();
        // Characters past step 16 are ignored. A shorter text leaves its remaining steps empty
        // from the clear.
        const auto numChars = juce::jmin (text.length(), numSteps);

        // A second child of the same instrument writes over the first one as far as its text goes.
        for (int step = 0; step < numChars; ++step)
        {
            // Both 'o' and 'O' mark an accent-lane step; setStepValue stores either as accented.
            const auto c = text[step];
            // A character outside 0-127 becomes an empty step before it reaches charToValue.
            setStepValue (track, step,
                          juce::isPositiveAndBelow (c, 128) ? KarvelonStep::charToValue ((char) c)
                                                            : KarvelonStep::emptyValue);
        }
    }
}

void KarvelonPattern::exportToXml (juce::XmlElement& element) const
{
    element.setAttribute ("name", getName());
    element.setAttribute ("length", getLength());
    element.setAttribute ("scale", getScale());
    XmlHelpers::setNumber (element, "shuffle", getShuffle());
    XmlHelpers::setNumber (element, "tempo", getTempo());

    for (int track = 0; track < numTracks; ++track)
    {
        auto* child = element.createNewChildElement (InstrumentNames::getInstrumentNameAbbr (track));
        // Only the first length steps are written, so any steps stored beyond the length are lost
        // on export and come back empty on import.
        child->addTextElement (getTrackAsString (track));
    }
}
