#pragma once

#include "InstrumentNames.h"
#include "KarvelonStep.h"

#include <juce_core/juce_core.h>

#include <atomic>

/**
    A 16-step pattern of eight tracks, one per instrument, track 7 being the accent lane, with the
    length, scale, shuffle and tempo it plays at.

    Every writer keeps the invariants: length 1-16, scale 3, 4, 6 or 8, shuffle 0.0-0.8, tempo
    30.0-300.0 in tenths, and the accent track holds only empty or accented steps. All 16 steps of a
    track are stored whatever the length; the length decides how many play, shift and are written.

    Threads. The render thread plays patterns that the editor edits and the pattern files load on the
    message thread. The values it plays (length, shuffle, tempo, scale and every step) are atomics, so
    each read is a whole value and never a data race; a pattern changed while it plays may be heard half
    old and half new for the samples the change takes. The name is a text that only the message thread
    touches.
*/
class KarvelonPattern final
{
public:
    //==============================================================================
    static constexpr int numTracks = InstrumentNames::numInstruments;
    static constexpr int numSteps = 16;
    static constexpr int accentTrack = InstrumentNames::accent;

    static constexpr int defaultLength = 16;
    static constexpr int defaultScale = 4;
    static constexpr double defaultShuffle = 0.0;
    static constexpr double defaultTempo = 120.0;

    static constexpr double maximumShuffle = 0.8;
    static constexpr double minimumTempo = 30.0;
    static constexpr double maximumTempo = 300.0;

    //==============================================================================
    /** An empty pattern named "Empty": length 16, scale 4, shuffle 0, tempo 120. */
    KarvelonPattern();

    /** A whole copy, the tempo included. */
    KarvelonPattern (const KarvelonPattern& other);

    /** Copies the name, length, scale, shuffle and steps, but not the tempo: a pasted pattern keeps
        the tempo it had. */
    KarvelonPattern& operator= (const KarvelonPattern& other);

    //==============================================================================
    /** A copy: a host thread restoring a state and the message thread may rename a pattern at once. */
    juce::String getName() const;

    void setName (const juce::String& newName);

    /** Steps played, 1-16. */
    int getLength() const noexcept { return length.load (std::memory_order_relaxed); }

    /** Clamps to 1-16. */
    void setLength (int newLength) noexcept;

    /** Delay of odd steps as a fraction of a step, 0.0-0.8. */
    double getShuffle() const noexcept { return shuffle.load (std::memory_order_relaxed); }

    /** Clamps to 0.0-0.8; a value that is not finite is ignored. */
    void setShuffle (double newShuffle) noexcept;

    /** Tempo in beats per minute when the pattern plays on its own clock, 30.0-300.0. */
    double getTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }

    /** Clamps to 30.0-300.0 and rounds to the nearest tenth; a value that is not finite is ignored. */
    void setTempo (double newTempo) noexcept;

    /** Steps per beat: 3, 4, 6 or 8. */
    int getScale() const noexcept { return scale.load (std::memory_order_relaxed); }

    /** Stores 3, 4, 6 or 8; any other value stores 4. */
    void setScale (int newScale) noexcept;

    //==============================================================================
    /** 0 empty, 1 normal, 2 accented; 0 for a track outside 0-7 or a step outside 0-15. */
    int getStepValue (int track, int step) const noexcept;

    /** Stores 0, 1 or 2; on the accent track any non-zero value stores 2. A track, step or value out
        of range is ignored. */
    void setStepValue (int track, int step, int value) noexcept;

    /** Empty, normal, accented, empty on tracks 0-6; empty and accented on the accent track. A track
        or step out of range is ignored. */
    void toggleStepValue (int track, int step) noexcept;

    /** The step itself; track 0-7 and step 0-15. */
    KarvelonStep& getStep (int track, int step) noexcept;

    /** The first of a track's 16 steps; track 0-7. */
    KarvelonStep* getTrack (int track) noexcept;

    /** Empties one track 0-7, or all tracks for any other index; the settings stay. */
    void clear (int track) noexcept;

    //==============================================================================
    /** Rotates the first length steps of a track by amount mod length places (no rotation for a
        negative amount); the other steps stay. A track outside 0-7 is ignored. */
    void shiftTrackLeft (int track, int amount) noexcept;
    void shiftTrackRight (int track, int amount) noexcept;

    /** The same rotation on every track. */
    void shiftAllTracksLeft (int amount) noexcept;
    void shiftAllTracksRight (int amount) noexcept;

    /** The first length steps of a track as '.', 'o' and 'O'; empty for a track outside 0-7. */
    juce::String getTrackAsString (int track) const;

    //==============================================================================
    /** Replaces the whole pattern with what the element holds: its attributes "name", "length",
        "scale", "shuffle" and "tempo" (missing or unusable values take the defaults, out-of-range
        ones are clamped) and one child per instrument, tagged by its abbreviation, holding up to 16
        step characters. */
    void importFromXml (const juce::XmlElement& element);

    /** Writes the attributes and the eight track children onto an element the caller created. */
    void exportToXml (juce::XmlElement& element) const;

private:
    //==============================================================================
    static bool isValidTrack (int track) noexcept { return track >= 0 && track < numTracks; }

    static bool isValidStep (int step) noexcept { return step >= 0 && step < numSteps; }

    void rotate (int track, int amount, bool towardsStart) noexcept;

    /** Guards the name, which is a text and cannot be an atomic; the render thread never reads it. */
    mutable juce::SpinLock nameLock;
    juce::String name;
    std::atomic<int> length { defaultLength };
    std::atomic<double> shuffle { defaultShuffle };
    std::atomic<double> tempo { defaultTempo };
    std::atomic<int> scale { defaultScale };
    KarvelonStep steps[numTracks][numSteps];
};
