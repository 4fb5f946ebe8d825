#pragma once

#include "files/RegularFile.h"
#include "midi/MidiIntake.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

/**
    Reads a standard MIDI file into the messages a render plays, each at the sample it falls on.

        const auto song = MidiFileReader::read (file, 48000.0);
        if (song.error.isNotEmpty()) ...          // why the file was refused
        for (auto& m : song.messages) ...         // by sample, then as the file orders them

    Every event's time comes from its integer tick and the tempo map in exact integer arithmetic, and
    lands on the nearest sample, a time exactly half-way between two samples on the later one. Positions
    are 64-bit, and a file whose messages reach past maxAudioSeconds is refused before any render.

    The messages of one sample reach the plug-in in one render cycle, so a file that puts more on one
    sample than a cycle takes could never be played whole: it is refused, with the sample, the count of the
    file's own messages there and what the reader adds to them (the note-offs before notes struck again
    while they sound, the program change of Settings::program).
    So is a system-exclusive message longer than the plug-in queues (MidiIntake::maxMessageBytes), with
    its track and sample.
    The tracks are read side by side in time order, so a sample is judged as soon as its last message is
    read and nothing is kept of a file that is refused. The work is linear in the size of the file
    (times the logarithm of its number of tracks), however many events share a tick or how many tempo
    changes there are; the file is read through RegularFile, so its size is limited before it is read.
*/
class MidiFileReader final
{
public:
    struct TimedMessage
    {
        std::int64_t sample;
        juce::MidiMessage message;
    };

    static constexpr int numKeys = 128;

    /** Note-ons (velocity above 0) per key, over all channels. */
    using NoteCounts = std::array<std::int64_t, (size_t) numKeys>;

    struct Settings
    {
        /** The most a render cycle takes, in the plug-in's MIDI cells (MidiIntake::getNumCells). */
        int cellsPerCycle = MidiIntake::hostCells;

        /** When set, the messages begin with a program change to this program on channel 1, and the file's
            own program changes are left out (counted in Result::programChangesLeftOut). */
        std::optional<int> program {};

        /** When set, asked once every eventsPerStopCheck events read (each event is read a few times: to
            check the file, to count each sample's messages and to keep them), since a file of 64 MB takes
            seconds. Once it answers true the reading stops, with Result::interrupted. */
        std::function<bool()> stopRequested {};
    };

    /** How many events are read between two questions to Settings::stopRequested: about a millisecond's
        reading, and a question costs nothing beside that. */
    static constexpr int eventsPerStopCheck = 4096;

    /** What a cycle of the plug-in takes, and the file's own program changes. */
    static Settings getDefaultSettings();

    struct Result
    {
        /** Empty when the file was read; else what was refused and why. */
        juce::String error;

        /** The channel and system-exclusive messages of every track, ordered by sample; at one tick by
            track, and within a track its note-offs before its other events. */
        std::vector<TimedMessage> messages;

        /** One past the sample of the file's last message played; 0 without any. */
        std::int64_t lengthInSamples = 0;

        NoteCounts notesPerKey {};

        /** The file's program changes that Settings::program replaced. */
        std::int64_t programChangesLeftOut = 0;

        /** Settings::stopRequested stopped the reading: the error says so, and nothing else is kept. */
        bool interrupted = false;
    };

    /** The longest render a file may ask for. */
    static constexpr double maxAudioSeconds = 24.0 * 60.0 * 60.0;

    /** Reads the file's bytes. sampleRate is in Hz, above 0. */
    static Result read (const void* data, size_t numBytes, double sampleRate);
    static Result read (const void* data, size_t numBytes, double sampleRate, const Settings& settings);

    /** Reads a regular file of at most RegularFile::maxDocumentBytes; an error names the file. */
    static Result read (const ResolvedFile& file, double sampleRate);
    static Result read (const ResolvedFile& file, double sampleRate, const Settings& settings);

    /** A line saying how many of the notes fell on keys with no instrument and how many on each such key
        ("12 notes on keys with no instrument: 35 (4), 57 (8)"); empty when every note had an instrument. */
    static juce::String describeNotesWithoutInstrument (const NoteCounts& notesPerKey,
                                                        const std::array<bool, (size_t) numKeys>& keyHasInstrument);
};
