#include "MidiFileReader.h"

#include "files/RegularFile.h"
#include "midi/MidiIntake.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Exact tick times need more than 64 bits: a file of 64 MB can reach 2^52 ticks, at up to 2^24
// microseconds a quarter note.
using Int128 = __int128;

constexpr std::uint32_t defaultMicrosecondsPerQuarter = 500000; // 120 beats per minute before any tempo event
constexpr std::int64_t microsecondsPerSecond = 1000000;
constexpr int headerBytes = 6, chunkHeaderBytes = 8;
constexpr std::uint8_t metaStatus = 0xff, sysExStatus = 0xf0, escapeStatus = 0xf7;
constexpr std::uint8_t tempoMetaType = 0x51, endOfTrackMetaType = 0x2f;
constexpr std::uint8_t noteOffStatus = 0x80, noteOnStatus = 0x90, programChangeStatus = 0xc0;
constexpr int numChannels = 16;

constexpr const char* refusal = "not a usable MIDI file: ";

struct TempoChange
{
    std::int64_t tick;
    std::uint32_t microsecondsPerQuarter;
};

/** Seconds per tick as the fraction unitsPerTick / unitsPerSecond, with a tempo in microseconds per quarter
    note as the ticks' weight when the division counts ticks per quarter note. */
struct Division
{
    bool perQuarterNote = true;
    std::int64_t unitsPerTick = 1;   // SMPTE: 1, or 1001 for 29.97 frames per second
    std::int64_t unitsPerSecond = 1; // per quarter: ticks per quarter * 1e6; SMPTE: frames * ticks per frame
};

std::uint32_t bigEndian (const std::uint8_t* p, int numBytes)
{
    std::uint32_t value = 0;

    for (int i = 0; i < numBytes; ++i)
        value = (value << 8) | p[i];

    return value;
}

/** One event of a track, its running status filled in. */
struct Event
{
    std::uint8_t status = 0;
    std::uint8_t metaType = 0;
    const std::uint8_t* data = nullptr; // a channel message's data bytes; a meta or system-exclusive payload
    std::uint32_t numData = 0;

    bool isChannel() const { return status < sysExStatus; }

    bool isNoteOff() const
    {
        return isChannel() && ((status & 0xf0) == noteOffStatus || ((status & 0xf0) == noteOnStatus && data[1] == 0));
    }

    bool isNoteOn() const { return isChannel() && (status & 0xf0) == noteOnStatus && data[1] != 0; }

    bool isProgramChange() const { return isChannel() && (status & 0xf0) == programChangeStatus; }

    bool isMessage() const { return isChannel() || status == sysExStatus; }

    bool isMeta (std::uint8_t type) const { return status == metaStatus && metaType == type; }

    /** Notes are told apart by channel and key. */
    size_t noteIndex() const { return (size_t) (status & 0x0f) * MidiFileReader::numKeys + data[0]; }
};

/** Asks the settings' stop request once every eventsPerStopCheck events, and keeps its yes. */
class StopCheck
{
public:
    explicit StopCheck (const std::function<bool()>& r) : request (r) {}

    /** One more event read; true once a stop has been asked. */
    bool eventRead()
    {
        if (--untilAsked > 0)
            return stopped;

        untilAsked = MidiFileReader::eventsPerStopCheck;
        stopped = (request && request()) || stopped;
        return stopped;
    }

    bool isStopped() const { return stopped; }

private:
    const std::function<bool()>& request;
    int untilAsked = MidiFileReader::eventsPerStopCheck;
    bool stopped = false;
};

/** What is wrong with a track, and where. */
struct Problem
{
    enum class Kind
    {
        none,
        endsInsideEvent,
        longNumber,
        noStatus,
        foreignStatus,
        dataAbove127,
        stopped // not the track's fault: the reading was asked to stop
    };

    Kind kind = Kind::none;
    std::uint32_t byte = 0;
    std::uint8_t status = 0;

    bool set (Kind k, std::uint32_t at = 0, std::uint8_t s = 0)
    {
        *this = { k, at, s };
        return false;
    }

    juce::String describe (int track) const
    {
        const auto where = "track " + juce::String (track);

        switch (kind)
        {
            case Kind::endsInsideEvent:
                return where + " ends inside an event";
            case Kind::longNumber:
                return where + " holds a number longer than four bytes at byte " + juce::String (byte);
            case Kind::noStatus:
                return where + " begins with a data byte where a status byte belongs";
            case Kind::foreignStatus:
                return where + " holds the status byte 0x" + juce::String::toHexString ((int) status) +
                       ", which a MIDI file cannot carry";
            case Kind::dataAbove127:
                return where + " holds a data byte above 127 at byte " + juce::String (byte);
            case Kind::stopped:
            case Kind::none:
                break;
        }

        return {};
    }
};

/** Reads a track run by run, a run being the events of one tick. Between runs it stands just past the delta
    of the next run's first event, so a copy taken there reads the same run again. Running status is kept
    across meta and system-exclusive events, as most writers expect. */
class TrackReader
{
public:
    TrackReader (const std::uint8_t* b, std::uint32_t n, StopCheck& s) : bytes (b), length (n), stopCheck (&s) {}

    /** Goes to the track's start and reads the first delta. */
    bool start (Problem& problem)
    {
        pos = 0;
        tick = 0;
        runningStatus = 0;
        ended = length == 0;
        return ended || readDelta (problem);
    }

    bool hasEnded() const { return ended; }

    std::int64_t getTick() const { return tick; }

    /** Calls visit (const Event&) for every event of the run at the current tick, in file order, and moves on
        to the next run. */
    template <typename Visit>
    bool readRun (Visit&& visit, Problem& problem)
    {
        for (;;)
        {
            Event event;

            if (! readEvent (event, problem))
                return false;

            visit (event);

            if (event.isMeta (endOfTrackMetaType) || pos >= length)
            {
                ended = true;
                return true;
            }

            const auto runTick = tick;

            if (! readDelta (problem))
                return false;

            if (tick != runTick)
                return true;
        }
    }

private:
    bool readNumber (std::uint32_t& value, Problem& problem)
    {
        value = 0;

        for (int i = 0; i < 4; ++i)
        {
            if (pos >= length)
                return problem.set (Problem::Kind::endsInsideEvent);

            const auto byte = bytes[pos++];
            value = (value << 7) | (byte & 0x7fu);

            if ((byte & 0x80) == 0)
                return true;
        }

        return problem.set (Problem::Kind::longNumber, pos - 4);
    }

    bool readDelta (Problem& problem)
    {
        std::uint32_t delta = 0;

        if (! readNumber (delta, problem))
            return false;

        tick += delta;
        return true;
    }

    bool skip (std::uint32_t count, Problem& problem)
    {
        if (count > length - pos)
            return problem.set (Problem::Kind::endsInsideEvent);

        pos += count;
        return true;
    }

    bool readPayload (Event& event, Problem& problem)
    {
        std::uint32_t count = 0;

        if (! readNumber (count, problem) || ! skip (count, problem))
            return false;

        event.data = bytes + pos - count;
        event.numData = count;
        return true;
    }

    bool readEvent (Event& event, Problem& problem)
    {
        if (stopCheck->eventRead())
            return problem.set (Problem::Kind::stopped);

        if (pos >= length)
            return problem.set (Problem::Kind::endsInsideEvent);

        auto status = bytes[pos];

        if (status < 0x80)
        {
            if (runningStatus == 0)
                return problem.set (Problem::Kind::noStatus);

            status = runningStatus;
        }
        else
        {
            ++pos;
        }

        event.status = status;

        if (status == metaStatus)
        {
            if (! skip (1, problem))
                return false;

            event.metaType = bytes[pos - 1];
            return readPayload (event, problem);
        }

        if (status == sysExStatus || status == escapeStatus)
            return readPayload (event, problem);

        if (status > sysExStatus)
            return problem.set (Problem::Kind::foreignStatus, 0, status);

        runningStatus = status;
        const auto numData = (status & 0xe0) == 0xc0 ? 1u : 2u; // program change and channel pressure

        if (! skip (numData, problem))
            return false;

        const auto* d = bytes + pos - numData;

        if (d[0] >= 0x80 || (numData == 2 && d[1] >= 0x80))
            return problem.set (Problem::Kind::dataAbove127, pos - numData);

        event.data = d;
        event.numData = numData;
        return true;
    }

    const std::uint8_t* bytes;
    std::uint32_t length;
    std::uint32_t pos = 0;
    std::int64_t tick = 0;
    std::uint8_t runningStatus = 0;
    bool ended = false;
    StopCheck* stopCheck;
};

/** A track that holds messages, where its note-ons' marks begin, and where it stands while the tracks are
    played side by side. */
struct Track
{
    TrackReader reader;
    int number; // among all the file's tracks, from 1, as refusals name it

    // A note-on takes three bytes or more: 32 bits count those of any file under 12 GB.
    std::uint32_t firstNoteOn, nextNoteOn;
};

/** Checks every chunk and event of the file and gathers what playing it needs before its messages: the
    tempo map, the tracks that hold messages and the tick of the last message. Keeps no message. */
class Parser
{
public:
    Parser (const std::uint8_t* d, size_t n, StopCheck& s) : stopCheck (s), data (d), size (n) {}

    bool parse()
    {
        if (size == 0)
            return fail ("it is empty");

        if (size < 4 || std::memcmp (data, "MThd", 4) != 0)
            return fail ("it does not begin with the header chunk \"MThd\"");

        if (size < (size_t) chunkHeaderBytes)
            return fail ("it ends inside its header");

        const auto headerLength = bigEndian (data + 4, 4);

        if (headerLength < (std::uint32_t) headerBytes)
            return fail ("its header holds " + juce::String (headerLength) + " bytes, fewer than " +
                         juce::String (headerBytes));

        if (headerLength > size - (size_t) chunkHeaderBytes)
            return fail ("it ends inside its header");

        const auto format = bigEndian (data + 8, 2);
        const auto declaredTracks = bigEndian (data + 10, 2);

        if (format > 2)
            return fail ("its format is " + juce::String (format) + "; formats 0, 1 and 2 are known");

        if (! readDivision (bigEndian (data + 12, 2)))
            return false;

        size_t pos = (size_t) chunkHeaderBytes + headerLength;
        std::uint32_t numTracks = 0;
        tracks.reserve (countTrackChunks (pos));

        // Chunks of other kinds are skipped, as the format asks; fewer than a chunk header's bytes at the
        // end are padding.
        while (size - pos >= (size_t) chunkHeaderBytes)
        {
            const auto* chunk = data + pos;
            const auto length = bigEndian (chunk + 4, 4);
            const auto isTrack = std::memcmp (chunk, "MTrk", 4) == 0;
            const auto available = size - pos - (size_t) chunkHeaderBytes;

            if (length > available)
                return fail ((isTrack ? "track " + juce::String (numTracks + 1) : juce::String ("a chunk")) +
                             " claims " + juce::String (length) + " bytes, but only " + juce::String (available) +
                             " follow");

            if (isTrack && ! scanTrack ((int) ++numTracks, chunk + chunkHeaderBytes, length))
                return false;

            pos += (size_t) chunkHeaderBytes + length;
        }

        if (numTracks < declaredTracks)
            return fail ("its header announces " + juce::String (declaredTracks) + " tracks, but it holds " +
                         juce::String (numTracks));

        std::stable_sort (tempos.begin(), tempos.end(),
                          [] (const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        return true;
    }

    Division division;
    std::vector<TempoChange> tempos; // by tick, once parsed; at one tick in track order
    std::vector<Track> tracks;

    /** For each note-on, in file order: whether its note still sounds when it is struck. */
    std::vector<bool> struckAgain;

    std::int64_t lastMessageTick = -1;
    juce::String reason;
    StopCheck& stopCheck;

private:
    bool fail (const juce::String& why)
    {
        reason = why;
        return false;
    }

    /** The track chunks from pos on, as far as the chunks' lengths hold: a file of 64 MB can hold millions of
        tracks, whose room is made at once. */
    size_t countTrackChunks (size_t pos) const
    {
        size_t count = 0;

        for (; size - pos >= (size_t) chunkHeaderBytes;
             pos += (size_t) chunkHeaderBytes + bigEndian (data + pos + 4, 4))
        {
            if (bigEndian (data + pos + 4, 4) > size - pos - (size_t) chunkHeaderBytes)
                break;

            count += std::memcmp (data + pos, "MTrk", 4) == 0 ? 1 : 0;
        }

        return count;
    }

    bool readDivision (std::uint32_t word)
    {
        if ((word & 0x8000) == 0)
        {
            if (word == 0)
                return fail ("its time division is 0 ticks per quarter note");

            division = { true, 1, (std::int64_t) word * microsecondsPerSecond };
            return true;
        }

        const auto framesPerSecond = -(int) (std::int8_t) (word >> 8);
        const auto ticksPerFrame = (std::int64_t) (word & 0xff);

        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30)
            return fail ("its SMPTE time division counts " + juce::String (framesPerSecond) +
                         " frames per second; 24, 25, 29.97 and 30 are known");

        if (ticksPerFrame == 0)
            return fail ("its SMPTE time division has 0 ticks per frame");

        // 29 stands for the drop-frame rate, 30000 frames in 1001 seconds.
        division = framesPerSecond == 29 ? Division { false, 1001, 30000 * ticksPerFrame }
                                         : Division { false, 1, framesPerSecond * ticksPerFrame };
        return true;
    }

    /** Marks the note-ons to be ended first. A run plays its note-offs first, so that a note ended and struck
        again on one tick sounds again, then the rest in file order; a note-on whose note still sounds then
        is marked, so that a held count goes back to zero with the last note-off. In one reading: a note's
        first strike in a run is marked once the run shows whether it also ends the note. */
    bool scanTrack (int number, const std::uint8_t* bytes, std::uint32_t length)
    {
        TrackReader reader (bytes, length, stopCheck);
        Problem problem;
        const auto firstNoteOn = (std::uint32_t) struckAgain.size();
        auto hasMessages = false;

        if (! reader.start (problem))
            return fail (problem.describe (number));

        while (! reader.hasEnded())
        {
            const auto tick = reader.getTick();
            auto runHasMessages = false;

            const auto readEvent = [&] (const Event& e)
            {
                if (e.isMeta (tempoMetaType) && e.numData == 3)
                    tempos.push_back ({ tick, bigEndian (e.data, 3) });

                runHasMessages = runHasMessages || e.isMessage();

                if (e.isNoteOff())
                {
                    mark (e.noteIndex(), endedInRun);
                }
                else if (e.isNoteOn())
                {
                    const auto note = e.noteIndex();
                    const auto struckBefore = (runMarks[note] & struckInRun) != 0;

                    if (! struckBefore)
                        firstStrikes.push_back ({ struckAgain.size(), (std::uint16_t) note });

                    struckAgain.push_back (struckBefore);
                    mark (note, struckInRun);
                }
            };

            if (! reader.readRun (readEvent, problem))
                return fail (problem.describe (number));

            for (const auto& [noteOn, note] : firstStrikes)
                struckAgain[noteOn] = soundingIn[note] == number && (runMarks[note] & endedInRun) == 0;

            // After the run a note sounds when the run struck it, and not when the run only ended it.
            for (const auto note : touched)
            {
                soundingIn[note] = (runMarks[note] & struckInRun) != 0 ? number : 0;
                runMarks[note] = 0;
            }

            firstStrikes.clear();
            touched.clear();

            if (runHasMessages)
            {
                hasMessages = true;
                lastMessageTick = std::max (lastMessageTick, tick);
            }
        }

        if (hasMessages)
            tracks.push_back ({ TrackReader (bytes, length, stopCheck), number, firstNoteOn, firstNoteOn });

        return true;
    }

    void mark (size_t note, std::uint8_t what)
    {
        if (runMarks[note] == 0)
            touched.push_back ((std::uint16_t) note);

        runMarks[note] |= what;
    }

    static constexpr size_t numNotes = (size_t) (numChannels * MidiFileReader::numKeys);
    static constexpr std::uint8_t endedInRun = 1, struckInRun = 2;

    const std::uint8_t* const data;
    const size_t size;

    // The track in which each note sounds (from 1), so that no note of one track sounds in the next.
    std::array<int, numNotes> soundingIn {};

    // The notes a run ends or strikes, and the note-ons that strike a note first in it.
    std::array<std::uint8_t, numNotes> runMarks {};
    std::vector<std::uint16_t> touched;
    std::vector<std::pair<size_t, std::uint16_t>> firstStrikes;
};

/** The time at a tick, for ticks that never go back: the time at the last tempo change before it and the
    ticks since at that tempo. A change at the tick itself counts only for later ticks, and gives the same
    time. */
class TempoMap
{
public:
    TempoMap (const std::vector<TempoChange>& t, const Division& d) : tempos (t), division (d) { restart(); }

    void restart()
    {
        next = 0;
        segmentTick = 0;
        segmentUnits = 0;
        unitsPerTick = division.perQuarterNote ? defaultMicrosecondsPerQuarter : division.unitsPerTick;
    }

    /** In units of 1 / division.unitsPerSecond seconds. */
    Int128 unitsAt (std::int64_t tick)
    {
        if (division.perQuarterNote)
            for (; next < tempos.size() && tempos[next].tick <= tick; ++next)
            {
                segmentUnits += (Int128) (tempos[next].tick - segmentTick) * unitsPerTick;
                segmentTick = tempos[next].tick;
                unitsPerTick = tempos[next].microsecondsPerQuarter;
            }

        return segmentUnits + (Int128) (tick - segmentTick) * unitsPerTick;
    }

private:
    const std::vector<TempoChange>& tempos;
    const Division division;
    size_t next = 0;
    std::int64_t segmentTick = 0;
    Int128 segmentUnits = 0;
    Int128 unitsPerTick = 0;
};

/** The sample a time of units / unitsPerSecond seconds falls on at the rate: the nearest one, the later
    one when the time lies exactly half-way. */
class SampleClock
{
public:
    SampleClock (double sampleRate, std::int64_t unitsPerSecond) : rate (sampleRate), perSecond (unitsPerSecond)
    {
        // Every rate a render runs at is a whole number, timed exactly; another rate in long double.
        exact = sampleRate == std::floor (sampleRate) && sampleRate <= 1.0e12;
        wholeRate = exact ? (Int128) (std::int64_t) sampleRate : 0;
    }

    std::int64_t sampleAt (Int128 units) const
    {
        if (exact)
            return (std::int64_t) ((2 * wholeRate * units + perSecond) / (2 * (Int128) perSecond));

        return (std::int64_t) std::floor ((long double) rate * (long double) units / (long double) perSecond + 0.5L);
    }

private:
    double rate;
    Int128 perSecond;
    bool exact = true;
    Int128 wholeRate = 0;
};

std::uint8_t dataByte (int value)
{
    return (std::uint8_t) juce::jlimit (0, 127, value);
}

/** The cells a message takes in the plug-in's intake: one a short message, several a long system-exclusive one. */
int cellsOf (const std::uint8_t* message, int size)
{
    return message[0] == sysExStatus ? MidiIntake::getNumCells (message, size) : 1;
}

/** The messages that fall on one sample, or on one run of it, and the cells they take in the plug-in's
    intake: the file's own, and those the reader adds (a note-off before each note struck again while it
    sounds, and the settings' program change). */
struct SampleLoad
{
    std::int64_t sample = -1;
    std::int64_t fileMessages = 0, noteOffs = 0, programChanges = 0;
    std::int64_t cells = 0;

    std::int64_t getMessages() const { return fileMessages + noteOffs + programChanges; }

    void add (const SampleLoad& run)
    {
        fileMessages += run.fileMessages;
        noteOffs += run.noteOffs;
        programChanges += run.programChanges;
        cells += run.cells;
    }
};

/** Plays the parsed file: every track's runs side by side in the order of their ticks, at one tick the
    tracks in file order, each run's note-offs first, a note-off before each marked note-on. */
class Player
{
public:
    Player (Parser& p, double sampleRate, const MidiFileReader::Settings& s)
        : parser (p), tempoMap (p.tempos, p.division), clock (sampleRate, p.division.unitsPerSecond), settings (s)
    {
    }

    /** Hands every message to play (sample, bytes, numBytes) in order, the settings' program change first. */
    template <typename Play>
    void play (Play&& playMessage)
    {
        programChangesLeftOut = 0;

        if (settings.program)
            playMessage ((std::int64_t) 0, programChange.data(), (int) programChange.size());

        std::vector<std::uint8_t> sysEx;

        // An escape carries bytes of no message of its own (a continued system-exclusive message or real-time
        // bytes): the drum machine reads neither.
        const auto playEvent = [&] (std::int64_t sample, const Event& e)
        {
            if (e.status == sysExStatus)
            {
                sysEx.assign (1, sysExStatus);
                sysEx.insert (sysEx.end(), e.data, e.data + e.numData);
                playMessage (sample, sysEx.data(), (int) sysEx.size());
            }
            else if (e.isProgramChange() && settings.program)
            {
                ++programChangesLeftOut;
            }
            else if (e.isChannel())
            {
                const std::uint8_t bytes[] = { e.status, e.data[0], e.numData > 1 ? e.data[1] : (std::uint8_t) 0 };
                playMessage (sample, bytes, 1 + (int) e.numData);
            }
        };

        forEachRun (
            [&] (Track& track, std::int64_t sample)
            {
                auto rest = track.reader;

                track.reader.readRun (
                    [&] (const Event& e)
                    {
                        if (e.isNoteOff())
                            playEvent (sample, e);
                    },
                    problem);

                rest.readRun (
                    [&] (const Event& e)
                    {
                        if (e.isNoteOff())
                            return;

                        if (e.isNoteOn() && parser.struckAgain[track.nextNoteOn++])
                        {
                            const std::uint8_t noteOff[] = { (std::uint8_t) (noteOffStatus | (e.status & 0x0f)),
                                                             e.data[0], 0 };
                            playMessage (sample, noteOff, (int) sizeof (noteOff));
                        }

                        playEvent (sample, e);
                    },
                    problem);

                return true;
            });
    }

    /** A system-exclusive message longer than the plug-in's intake queues. */
    struct LongMessage
    {
        int track = 0;
        std::int64_t sample = 0;
        std::int64_t numBytes = 0;
    };

    /** The messages and intake cells of each run, in one reading of it: load (SampleLoad) for each, the
        settings' program change first, until load returns false or a run holds a message longer than the
        intake queues, kept in tooLong. */
    template <typename Load>
    void count (Load&& load)
    {
        tooLong.reset();

        if (settings.program &&
            ! load (SampleLoad { 0, 0, 0, 1, cellsOf (programChange.data(), (int) programChange.size()) }))
            return;

        std::vector<std::uint8_t> sysEx;

        forEachRun (
            [&] (Track& track, std::int64_t sample)
            {
                SampleLoad run { sample };

                track.reader.readRun (
                    [&] (const Event& e)
                    {
                        if (e.status == sysExStatus)
                        {
                            sysEx.assign (1, sysExStatus);
                            sysEx.insert (sysEx.end(), e.data, e.data + e.numData);
                            ++run.fileMessages;
                            run.cells += cellsOf (sysEx.data(), (int) sysEx.size());

                            // The intake measures what it keeps, up to the message's end byte.
                            if (! tooLong && MidiIntake::getMessageLength (sysEx.data(), (int) sysEx.size()) >
                                                 MidiIntake::maxMessageBytes)
                                tooLong = LongMessage { track.number, sample, (std::int64_t) sysEx.size() };
                        }
                        else if (e.isChannel() && ! (e.isProgramChange() && settings.program))
                        {
                            ++run.fileMessages;
                            ++run.cells;

                            // A note-on marked to be ended first brings its note-off.
                            if (e.isNoteOn() && parser.struckAgain[track.nextNoteOn++])
                            {
                                ++run.noteOffs;
                                ++run.cells;
                            }
                        }
                    },
                    problem);

                return ! tooLong && load (run);
            });
    }

    std::int64_t programChangesLeftOut = 0;
    std::optional<LongMessage> tooLong;

private:
    /** Calls run (track, sample) for every run of every track in the order they play, until it returns
        false; run reads the run and leaves the track at the next one. */
    template <typename Run>
    void forEachRun (Run&& run)
    {
        tempoMap.restart();
        auto& tracks = parser.tracks;

        // The tracks due next, first the one whose run comes first: by tick, then in file order. A heap of
        // indices, since a file can hold millions of tracks.
        std::vector<std::uint32_t> due;
        due.reserve (tracks.size());
        const auto later = [&tracks] (std::uint32_t a, std::uint32_t b)
        {
            const auto tickA = tracks[a].reader.getTick(), tickB = tracks[b].reader.getTick();
            return tickA > tickB || (tickA == tickB && a > b);
        };

        for (std::uint32_t index = 0; index < (std::uint32_t) tracks.size(); ++index)
        {
            tracks[index].reader.start (problem);
            tracks[index].nextNoteOn = tracks[index].firstNoteOn;
            due.push_back (index);
        }

        std::make_heap (due.begin(), due.end(), later);

        while (! due.empty())
        {
            std::pop_heap (due.begin(), due.end(), later);
            auto& track = tracks[due.back()];

            // A run cut short by a stop leaves its track where it stopped.
            if (! run (track, clock.sampleAt (tempoMap.unitsAt (track.reader.getTick()))) ||
                parser.stopCheck.isStopped())
                return;

            if (track.reader.hasEnded())
                due.pop_back();
            else
                std::push_heap (due.begin(), due.end(), later);
        }
    }

    Parser& parser;
    TempoMap tempoMap;
    const SampleClock clock;
    const MidiFileReader::Settings& settings;
    const std::array<std::uint8_t, 2> programChange { programChangeStatus, dataByte (settings.program.value_or (0)) };

    // The tracks were read whole once: they read again without a problem.
    Problem problem;
};

juce::String seconds (Int128 units, std::int64_t unitsPerSecond)
{
    return juce::String ((double) ((long double) units / (long double) unitsPerSecond), 3);
}

/** Names the file's own messages on the crowded sample, the count its author can check, and then what the
    reader adds to them there. */
juce::String describeCrowding (const SampleLoad& load, int cellsPerCycle, double sampleRate)
{
    juce::StringArray added;

    if (load.noteOffs > 0)
        added.add (juce::String (load.noteOffs) + (load.noteOffs == 1
                                                       ? " note-off, which ends a note before it is struck again"
                                                       : " note-offs, each ending a note before it is struck again"));

    if (load.programChanges > 0)
        added.add ("the program change that chooses the kit");

    const auto at = " on one sample, at " + juce::String ((double) load.sample / sampleRate, 3) + " s (sample " +
                    juce::String (load.sample) + ")";
    const auto messages = load.getMessages();
    const auto limit = juce::String (cellsPerCycle);

    if (added.isEmpty())
    {
        const auto where = juce::String (messages) + (messages == 1 ? " message falls" : " messages fall") + at + ": ";

        if (load.cells == messages)
            return where + "more than the " + limit + " a render cycle takes";

        return where + (messages == 1 ? "it fills " : "they fill ") + juce::String (load.cells) +
               " places, more than the " + limit + " a render cycle has (a system-exclusive message takes one for " +
               "every " + juce::String (MidiIntake::cellBytes) + " bytes)";
    }

    const auto where = juce::String (load.fileMessages) + " of the file's messages " +
                       (load.fileMessages == 1 ? "falls" : "fall") + at + ", and the render adds " +
                       added.joinIntoString (", and ") + ": " + juce::String (messages) + " messages";

    if (load.cells == messages)
        return where + ", more than the " + limit + " a render cycle takes";

    return where + " fill " + juce::String (load.cells) + " places, more than the " + limit +
           " a render cycle has (a system-exclusive message takes one for every " +
           juce::String (MidiIntake::cellBytes) + " bytes)";
}

juce::String describeLongMessage (const Player::LongMessage& message, double sampleRate)
{
    return "track " + juce::String (message.track) + " holds a system-exclusive message of " +
           juce::String (message.numBytes) + " bytes at " + juce::String ((double) message.sample / sampleRate, 3) +
           " s (sample " + juce::String (message.sample) + "): more than the " +
           juce::String (MidiIntake::maxMessageBytes) + " a message may hold";
}
} // namespace

MidiFileReader::Settings MidiFileReader::getDefaultSettings()
{
    return {};
}

MidiFileReader::Result MidiFileReader::read (const void* bytes, size_t numBytes, double sampleRate)
{
    return read (bytes, numBytes, sampleRate, getDefaultSettings());
}

MidiFileReader::Result MidiFileReader::read (const void* bytes, size_t numBytes, double sampleRate,
                                             const Settings& settings)
{
    Result result;

    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
    {
        result.error = "cannot time a MIDI file at a sample rate of " + juce::String (sampleRate) + " Hz";
        return result;
    }

    StopCheck stopCheck (settings.stopRequested);
    const auto interrupted = [&result]
    {
        result = {};
        result.error = "the reading was interrupted";
        result.interrupted = true;
        return result;
    };

    Parser parser (static_cast<const std::uint8_t*> (bytes), numBytes, stopCheck);

    if (! parser.parse())
    {
        if (stopCheck.isStopped())
            return interrupted();

        result.error = refusal + parser.reason;
        return result;
    }

    // A file that asks for too long a render is refused before anything is played.
    if (parser.lastMessageTick >= 0)
    {
        TempoMap tempoMap (parser.tempos, parser.division);
        const auto last = tempoMap.unitsAt (parser.lastMessageTick);

        if (last > (Int128) maxAudioSeconds * parser.division.unitsPerSecond)
        {
            result.error = juce::String (refusal) + "its last event lies " +
                           seconds (last, parser.division.unitsPerSecond) + " s in, beyond the " +
                           juce::String ((int) (maxAudioSeconds / 3600.0)) + " hours a render may last";
            return result;
        }
    }

    Player player (parser, sampleRate, settings);

    // Counted first: each sample's messages against what a cycle takes, stopping after the last run of the
    // first sample that holds too many (so that all its messages are named) or at a message longer than the
    // intake queues; and how many messages there are, to keep them in one block.
    SampleLoad load;
    std::optional<SampleLoad> crowded;
    size_t numMessages = 0;

    player.count (
        [&] (const SampleLoad& run)
        {
            if (crowded && run.sample != crowded->sample)
                return false;

            if (run.sample != load.sample)
                load = { run.sample };

            load.add (run);
            numMessages += (size_t) run.getMessages();

            if (load.cells > settings.cellsPerCycle)
                crowded = load;

            return true;
        });

    if (stopCheck.isStopped())
        return interrupted();

    // The earlier fault is named: a crowded sample shows only once a later run is read, which can hold a long
    // message as well.
    if (const auto& longMessage = player.tooLong; longMessage && ! (crowded && crowded->sample < longMessage->sample))
    {
        result.error = refusal + describeLongMessage (*longMessage, sampleRate);
        return result;
    }

    if (crowded)
    {
        result.error = refusal + describeCrowding (*crowded, settings.cellsPerCycle, sampleRate);
        return result;
    }

    // Then again to keep them.
    auto& messages = result.messages;
    messages.reserve (numMessages);
    std::int64_t lastSample = -1;

    player.play (
        [&] (std::int64_t sample, const std::uint8_t* message, int size)
        {
            messages.push_back ({ sample, juce::MidiMessage (message, size) });
            const auto& added = messages.back().message;

            if (added.isNoteOn())
                ++result.notesPerKey[(size_t) added.getNoteNumber()];

            // The settings' program change, first, is the host's, not the file's.
            const auto isFilesMessage = messages.size() > 1 || ! settings.program;

            if (isFilesMessage)
                lastSample = sample;
        });

    if (stopCheck.isStopped())
        return interrupted();

    result.lengthInSamples = lastSample + 1;
    result.programChangesLeftOut = player.programChangesLeftOut;
    return result;
}

MidiFileReader::Result MidiFileReader::read (const ResolvedFile& file, double sampleRate)
{
    return read (file, sampleRate, getDefaultSettings());
}

MidiFileReader::Result MidiFileReader::read (const ResolvedFile& file, double sampleRate, const Settings& settings)
{
    juce::MemoryBlock bytes;

    if (const auto loaded = RegularFile::read (file, bytes); loaded.failed())
    {
        Result result;
        result.error = loaded.getErrorMessage();
        return result;
    }

    auto result = read (bytes.getData(), bytes.getSize(), sampleRate, settings);

    if (result.error.isNotEmpty() && ! result.interrupted)
        result.error = "\"" + file.getFullPathName() + "\" is " + result.error;

    return result;
}

juce::String MidiFileReader::describeNotesWithoutInstrument (const NoteCounts& notesPerKey,
                                                             const std::array<bool, (size_t) numKeys>& keyHasInstrument)
{
    std::int64_t total = 0;
    juce::StringArray keys;

    for (size_t key = 0; key < notesPerKey.size(); ++key)
        if (notesPerKey[key] > 0 && ! keyHasInstrument[key])
        {
            total += notesPerKey[key];
            keys.add (juce::String ((int) key) + " (" + juce::String (notesPerKey[key]) + ")");
        }

    if (total == 0)
        return {};

    return juce::String (total) + (total == 1 ? " note" : " notes") + (keys.size() == 1 ? " on a key" : " on keys") +
           " with no instrument: " + keys.joinIntoString (", ");
}
