#include "MidiFileReader.h"

#include "files/RegularFile.h"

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

/** Parses the chunks into messages timed in ticks (kept in TimedMessage::sample) and the tempo map. */
class Parser
{
public:
    Parser (const std::uint8_t* d, size_t n, MidiFileReader::Result& r) : data (d), size (n), result (r) {}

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
        std::uint32_t tracks = 0;

        // Chunks of other kinds are skipped, as the format asks; fewer than a chunk header's bytes at the
        // end are padding.
        while (size - pos >= (size_t) chunkHeaderBytes)
        {
            const auto* chunk = data + pos;
            const auto length = bigEndian (chunk + 4, 4);
            const auto isTrack = std::memcmp (chunk, "MTrk", 4) == 0;
            const auto available = size - pos - (size_t) chunkHeaderBytes;

            if (length > available)
                return fail ((isTrack ? "track " + juce::String (tracks + 1) : juce::String ("a chunk")) + " claims " +
                             juce::String (length) + " bytes, but only " + juce::String (available) + " follow");

            if (isTrack && ! parseTrack ((int) ++tracks, chunk + chunkHeaderBytes, length))
                return false;

            pos += (size_t) chunkHeaderBytes + length;
        }

        if (tracks < declaredTracks)
            return fail ("its header announces " + juce::String (declaredTracks) + " tracks, but it holds " +
                         juce::String (tracks));

        return true;
    }

    Division division;
    std::vector<TempoChange> tempos;
    juce::String reason;

private:
    bool fail (const juce::String& why)
    {
        reason = why;
        return false;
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

    /** A track's events, with running status kept across meta and system-exclusive events as most
        writers expect. */
    bool parseTrack (int track, const std::uint8_t* bytes, std::uint32_t length)
    {
        const auto where = "track " + juce::String (track);
        std::uint32_t pos = 0;
        std::int64_t tick = 0;
        std::uint8_t runningStatus = 0;
        sounding.fill (false);
        runStart = result.messages.size();

        const auto readNumber = [&] (std::uint32_t& value)
        {
            value = 0;

            for (int i = 0; i < 4; ++i)
            {
                if (pos >= length)
                    return fail (where + " ends inside an event");

                const auto byte = bytes[pos++];
                value = (value << 7) | (byte & 0x7fu);

                if ((byte & 0x80) == 0)
                    return true;
            }

            return fail (where + " holds a number longer than four bytes at byte " + juce::String (pos - 4));
        };

        const auto skip = [&] (std::uint32_t count)
        {
            if (count > length - pos)
                return fail (where + " ends inside an event");

            pos += count;
            return true;
        };

        while (pos < length)
        {
            std::uint32_t delta = 0;

            if (! readNumber (delta))
                return false;

            if (delta != 0)
            {
                flushRun (tick);
                tick += delta;
            }

            if (pos >= length)
                return fail (where + " ends inside an event");

            auto status = bytes[pos];

            if (status < 0x80)
            {
                if (runningStatus == 0)
                    return fail (where + " begins with a data byte where a status byte belongs");

                status = runningStatus;
            }
            else
            {
                ++pos;
            }

            if (status == metaStatus)
            {
                std::uint32_t count = 0;

                if (! skip (1))
                    return false;

                const auto type = bytes[pos - 1];

                if (! readNumber (count) || ! skip (count))
                    return false;

                if (type == tempoMetaType && count == 3)
                    tempos.push_back ({ tick, bigEndian (bytes + pos - 3, 3) });

                if (type == endOfTrackMetaType)
                    break;
            }
            else if (status == sysExStatus || status == escapeStatus)
            {
                std::uint32_t count = 0;

                if (! readNumber (count) || ! skip (count))
                    return false;

                // An escape carries bytes of no message of its own (a continued system-exclusive message or
                // real-time bytes): the drum machine reads neither.
                if (status == sysExStatus)
                {
                    sysEx.assign (1, sysExStatus);
                    sysEx.insert (sysEx.end(), bytes + pos - count, bytes + pos);
                    result.messages.push_back ({ tick, juce::MidiMessage (sysEx.data(), (int) sysEx.size()) });
                }
            }
            else if (status > sysExStatus)
            {
                return fail (where + " holds the status byte 0x" + juce::String::toHexString ((int) status) +
                             ", which a MIDI file cannot carry");
            }
            else
            {
                runningStatus = status;
                const auto numData = (status & 0xe0) == 0xc0 ? 1u : 2u; // program change and channel pressure

                if (! skip (numData))
                    return false;

                const auto* d = bytes + pos - numData;

                if (d[0] >= 0x80 || (numData == 2 && d[1] >= 0x80))
                    return fail (where + " holds a data byte above 127 at byte " + juce::String (pos - numData));

                result.messages.push_back ({ tick, numData == 1 ? juce::MidiMessage (status, d[0], 0.0)
                                                                : juce::MidiMessage (status, d[0], d[1], 0.0) });
            }
        }

        flushRun (tick);
        return true;
    }

    /** Orders the events of one tick of a track, the last ones of the messages: its note-offs first, so
        that a note ended and struck again on one tick sounds again, then the rest in file order. A note
        struck again before it ended is ended first, so a held count goes back to zero with the last
        note-off. All in place: a tick can hold most of a file's events. */
    void flushRun (std::int64_t tick)
    {
        auto& messages = result.messages;
        const auto begin = messages.begin() + (std::ptrdiff_t) runStart;
        const auto isOff = [] (const MidiFileReader::TimedMessage& m) { return m.message.isNoteOff(); };

        if (! std::is_partitioned (begin, messages.end(), isOff))
            std::stable_partition (begin, messages.end(), isOff);

        // Marks the note-ons that need a note-off before them (their sample, the tick until the run is
        // done, is free for it), then makes room for those from the back.
        constexpr std::int64_t needsNoteOff = -1;
        size_t numNoteOffs = 0;

        for (auto m = begin; m != messages.end(); ++m)
            if (m->message.isNoteOnOrOff())
            {
                auto& isSounding = sounding[(size_t) ((m->message.getChannel() - 1) * MidiFileReader::numKeys +
                                                      m->message.getNoteNumber())];

                if (m->message.isNoteOn() && isSounding)
                {
                    m->sample = needsNoteOff;
                    ++numNoteOffs;
                }

                isSounding = m->message.isNoteOn();
            }

        if (numNoteOffs > 0)
        {
            auto from = messages.size();
            messages.resize (from + numNoteOffs);

            // Below the last marked note-on everything is in its place already.
            for (auto to = messages.size(); to > from;)
            {
                auto& m = messages[--from];
                const auto marked = m.sample == needsNoteOff;
                m.sample = tick;
                messages[--to] = std::move (m);

                if (marked)
                {
                    const auto& noteOn = messages[to].message;
                    messages[to - 1] = { tick,
                                         juce::MidiMessage::noteOff (noteOn.getChannel(), noteOn.getNoteNumber()) };
                    --to;
                }
            }
        }

        runStart = messages.size();
    }

    const std::uint8_t* const data;
    const size_t size;
    MidiFileReader::Result& result;
    size_t runStart = 0; // the first message of the tick being read
    std::vector<std::uint8_t> sysEx;
    std::array<bool, (size_t) (numChannels* MidiFileReader::numKeys)> sounding {};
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

juce::String seconds (Int128 units, std::int64_t unitsPerSecond)
{
    return juce::String ((double) ((long double) units / (long double) unitsPerSecond), 3);
}
} // namespace

MidiFileReader::Result MidiFileReader::read (const void* bytes, size_t numBytes, double sampleRate)
{
    Result result;

    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
    {
        result.error = "cannot time a MIDI file at a sample rate of " + juce::String (sampleRate) + " Hz";
        return result;
    }

    Parser parser (static_cast<const std::uint8_t*> (bytes), numBytes, result);

    if (! parser.parse())
    {
        result = {};
        result.error = refusal + parser.reason;
        return result;
    }

    // The tracks follow each other: ordered by tick, each keeps its place among the tracks at one tick.
    auto& messages = result.messages;
    const auto byTick = [] (const TimedMessage& a, const TimedMessage& b) { return a.sample < b.sample; };

    if (! std::is_sorted (messages.begin(), messages.end(), byTick))
        std::stable_sort (messages.begin(), messages.end(), byTick);

    auto& tempos = parser.tempos;
    std::stable_sort (tempos.begin(), tempos.end(),
                      [] (const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

    // The time at a tick is the time at the last tempo change before it and the ticks since at that
    // tempo; a change at the tick itself counts only for later ticks, and gives the same time.
    const auto& division = parser.division;
    size_t nextTempo = 0;
    std::int64_t segmentTick = 0;
    Int128 segmentUnits = 0;
    Int128 unitsPerTick = division.perQuarterNote ? defaultMicrosecondsPerQuarter : division.unitsPerTick;

    const auto unitsAt = [&] (std::int64_t tick)
    {
        if (division.perQuarterNote)
            for (; nextTempo < tempos.size() && tempos[nextTempo].tick <= tick; ++nextTempo)
            {
                segmentUnits += (Int128) (tempos[nextTempo].tick - segmentTick) * unitsPerTick;
                segmentTick = tempos[nextTempo].tick;
                unitsPerTick = tempos[nextTempo].microsecondsPerQuarter;
            }

        return segmentUnits + (Int128) (tick - segmentTick) * unitsPerTick;
    };

    const auto restart = [&]
    {
        nextTempo = 0;
        segmentTick = 0;
        segmentUnits = 0;
        unitsPerTick = division.perQuarterNote ? defaultMicrosecondsPerQuarter : division.unitsPerTick;
    };

    // The last message first: a file that asks for too long a render is refused before anything else.
    if (! messages.empty())
    {
        const auto last = unitsAt (messages.back().sample);

        if (last > (Int128) maxAudioSeconds * division.unitsPerSecond)
        {
            result = {};
            result.error = juce::String (refusal) + "its last event lies " + seconds (last, division.unitsPerSecond) +
                           " s in, beyond the " + juce::String ((int) (maxAudioSeconds / 3600.0)) +
                           " hours a render may last";
            return result;
        }

        restart();
    }

    // Then one walk through the messages and the tempo map together.
    const SampleClock clock (sampleRate, division.unitsPerSecond);

    for (auto& m : messages)
    {
        m.sample = clock.sampleAt (unitsAt (m.sample));

        if (m.message.isNoteOn())
            ++result.notesPerKey[(size_t) m.message.getNoteNumber()];
    }

    result.lengthInSamples = messages.empty() ? 0 : messages.back().sample + 1;
    return result;
}

MidiFileReader::Result MidiFileReader::read (const juce::File& file, double sampleRate)
{
    juce::MemoryBlock bytes;

    if (const auto loaded = RegularFile::read (file, bytes); loaded.failed())
    {
        Result result;
        result.error = loaded.getErrorMessage();
        return result;
    }

    auto result = read (bytes.getData(), bytes.getSize(), sampleRate);

    if (result.error.isNotEmpty())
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
