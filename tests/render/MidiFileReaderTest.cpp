#include "MidiFileReader.h"
#include "../support/MidiFileBytes.h"
#include "../support/TestDrumMachine.h"
#include "../support/TestPluginEntry.h"
#include "../support/TimeLimits.h"
#include "RenderJob.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace MidiFileBytes;

Bytes noteOn (std::uint32_t delta, int key)
{
    return number (delta) + Bytes { 0x99, (std::uint8_t) key, 100 };
}

/** One tick of a millisecond: a second per quarter note of 1000 ticks. */
Bytes millisecondTrack (std::uint32_t noteTick)
{
    return track (tempo (0, 1000000) + noteOn (noteTick, 36) + endOfTrack);
}

MidiFileReader::Result read (const Bytes& bytes, double rate)
{
    return MidiFileReader::read (bytes.data(), bytes.size(), rate);
}

/** The messages as "sample:bytes" in order, to be compared whole. */
juce::String describe (const MidiFileReader::Result& result)
{
    juce::StringArray messages;

    for (const auto& m : result.messages)
        messages.add (juce::String (m.sample) + ":" +
                      juce::String::toHexString (m.message.getRawData(), m.message.getRawDataSize()));

    return messages.joinIntoString (" | ");
}

} // namespace

TEST (MidiFileReader, RefusesAnUnusableFileAndSaysWhy)
{
    const auto oneNote = noteOn (0, 36) + endOfTrack;

    const struct
    {
        const char* what;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        { "nothing", {}, "it is empty" },
        { "another format", text ("RIFF") + bigEndian (6, 4), "it does not begin with the header chunk \"MThd\"" },
        { "a cut header", text ("MThd") + Bytes { 0, 0 }, "it ends inside its header" },
        { "a header cut after its length", text ("MThd") + bigEndian (6, 4) + Bytes { 0, 0, 0, 1 },
          "it ends inside its header" },
        { "a short header", text ("MThd") + bigEndian (4, 4) + Bytes { 0, 0, 0, 1 },
          "its header holds 4 bytes, fewer than 6" },
        { "format 3", header (3, 1, 96) + track (oneNote), "its format is 3; formats 0, 1 and 2 are known" },
        { "division 0", header (0, 1, 0) + track (oneNote), "its time division is 0 ticks per quarter note" },
        { "SMPTE with no ticks per frame", header (0, 1, 0xe700) + track (oneNote),
          "its SMPTE time division has 0 ticks per frame" },
        { "SMPTE at 23 frames", header (0, 1, 0xe928) + track (oneNote),
          "its SMPTE time division counts 23 frames per second; 24, 25, 29.97 and 30 are known" },
        { "a track longer than the file", header (0, 1, 96) + text ("MTrk") + bigEndian (100, 4) + oneNote,
          "track 1 claims 100 bytes, but only 8 follow" },
        { "a foreign chunk longer than the file",
          header (0, 1, 96) + track (oneNote) + text ("XYZW") + bigEndian (9, 4),
          "a chunk claims 9 bytes, but only 0 follow" },
        { "a missing track", header (1, 2, 96) + track (oneNote), "its header announces 2 tracks, but it holds 1" },
        { "an event cut short", header (0, 1, 96) + track (Bytes { 0x00, 0x99, 0x24 }),
          "track 1 ends inside an event" },
        { "a delta cut short", header (0, 1, 96) + track (noteOn (0, 36) + Bytes { 0x81 }),
          "track 1 ends inside an event" },
        { "a meta event longer than its track", header (0, 1, 96) + track (Bytes { 0x00, 0xff, 0x01, 0x05, 'a' }),
          "track 1 ends inside an event" },
        { "running status with no status", header (0, 2, 96) + track (oneNote) + track (Bytes { 0x00, 0x24, 0x64 }),
          "track 2 begins with a data byte where a status byte belongs" },
        { "a five-byte delta", header (0, 1, 96) + track (Bytes { 0x81, 0x80, 0x80, 0x80, 0x00, 0x99, 0x24, 0x64 }),
          "track 1 holds a number longer than four bytes at byte 0" },
        { "a system common message", header (0, 1, 96) + track (Bytes { 0x00, 0xf2, 0x01, 0x02 }),
          "track 1 holds the status byte 0xf2, which a MIDI file cannot carry" },
        { "a data byte above 127", header (0, 1, 96) + track (Bytes { 0x00, 0x99, 0x24, 0xe4 }),
          "track 1 holds a data byte above 127 at byte 2" },
        // A second per quarter note of 1000 ticks: a note one tick past 24 hours.
        { "a note past 24 hours", header (0, 1, 1000) + millisecondTrack (86400001),
          "its last event lies 86400.001 s in, beyond the 24 hours a render may last" },
        // The largest delta at 120 beats per minute, 960 ticks per quarter note: 38.8 hours.
        { "the largest delta", header (0, 1, 960) + track (noteOn (0x0fffffff, 36) + endOfTrack),
          "its last event lies 139810.133 s in, beyond the 24 hours a render may last" },
    };

    for (const auto& c : cases)
    {
        const auto result = read (c.bytes, 48000.0);
        EXPECT_EQ (result.error, juce::String ("not a usable MIDI file: ") + c.reason) << c.what;
        EXPECT_TRUE (result.messages.empty()) << c.what;
        EXPECT_EQ (result.lengthInSamples, 0) << c.what;
    }
}

TEST (MidiFileReader, PlacesEveryMessageOnItsExactSample)
{
    // At 2000 microseconds per quarter note of 96 ticks a tick lasts one sample at 48000 Hz.
    const auto twoTracks = header (1, 2, 96) + track (tempo (0, 2000) + endOfTrack) +
                           track (Bytes { 0x00, 0xff, 0x01, 0x03, 'a', 'b', 'c' } // a text event, not played
                                  + Bytes { 0x00, 0xc9, 0x05 }                    // program change: one data byte
                                  + noteOn (10, 36) + Bytes { 0x00, 0x26, 0x50 }  // running status
                                  + Bytes { 0x05, 0xf0, 0x03, 0x7e, 0x01, 0xf7 }  // system exclusive
                                  + Bytes { 0x05, 0xf7, 0x01, 0xf8 }              // an escape: no message of its own
                                  + Bytes { 0x00, 0x89, 0x24, 0x00, 0x00, 0x28, 0x40 } + endOfTrack) +
                           chunk ("XYZW", text ("zz")) + Bytes { 0, 0, 0 }; // a foreign chunk and padding

    // At the default 120 beats per minute a tick of 96 per quarter note lasts 250 samples. At one tick a
    // track's note-offs come first, and a note struck again while it sounds is ended first.
    const auto sameTicks =
        header (0, 1, 96) + track (noteOn (0, 36) + Bytes { 0x00, 0x89, 0x24, 0x00 } + noteOn (10, 36) +
                                   Bytes { 0x00, 0xb9, 0x07, 0x64 } + Bytes { 0x0a, 0x89, 0x24, 0x00 } + endOfTrack);

    // A held note struck again before its note-off on one tick: the note-off comes first, and is the only one.
    const auto endedAfterStruck =
        header (0, 1, 96) + track (noteOn (0, 36) + noteOn (10, 36) + Bytes { 0x00, 0x89, 0x24, 0x00 } + endOfTrack);

    // Two tracks meeting on one tick keep the order of the tracks; the tempo of the first times both.
    const auto meeting = header (1, 2, 96) +
                         track (tempo (0, 2000) + noteOn (7, 38) + tempo (0, 4000) + noteOn (3, 45) + endOfTrack) +
                         track (noteOn (7, 36) + noteOn (3, 42) + noteOn (1, 50) + endOfTrack);

    // SMPTE: 25 frames of 40 ticks, a millisecond a tick, whatever the tempo; 29.97 frames of 4 ticks,
    // 1001 / 120000 s a tick.
    const auto smpte25 = header (0, 1, 0xe728) + track (tempo (0, 1000) + noteOn (3, 36) + endOfTrack);
    const auto smpte2997 =
        header (0, 1, 0xe304) + track (noteOn (1, 36) + noteOn (2, 38) + noteOn (2, 45) + endOfTrack);

    // Running status goes on after a text event, a system-exclusive message and a tempo change; at 2000
    // microseconds a tick lasts a sample, at 1000 half a sample.
    const auto runningStatus =
        header (0, 1, 96) +
        track (tempo (0, 2000) + noteOn (0, 36) + Bytes { 0x05, 0xff, 0x01, 0x01, 'x' } + Bytes { 0x00, 0x26, 0x50 } +
               Bytes { 0x05, 0xf0, 0x02, 0x01, 0xf7 } + Bytes { 0x00, 0x2d, 0x40 } + tempo (5, 1000) +
               Bytes { 0x04, 0x2a, 0x30 } + endOfTrack);

    // The tempo changes of all tracks make one map, by tick: 2000 from tick 0 (track 1), 1000 from tick 100
    // (track 2), 4000 from tick 200 (track 1). Tick 150 lies 100 + 25 samples in, tick 250 150 + 100.
    const auto tempoInTwoTracks = header (1, 2, 96) + track (tempo (0, 2000) + tempo (200, 4000) + endOfTrack) +
                                  track (tempo (100, 1000) + noteOn (50, 36) + noteOn (100, 38) + endOfTrack);

    // Key 36 held on channel 10 and struck on channel 1: a note of its own. Struck again on channel 10, the
    // held note is ended first.
    const auto twoChannels =
        header (0, 1, 96) +
        track (tempo (0, 2000) + noteOn (0, 36) + Bytes { 0x0a, 0x90, 0x24, 0x64 } + noteOn (10, 36) + endOfTrack);

    // Key 36 held in one track and struck in another: each track ends only its own notes.
    const auto twoTracks36 = header (1, 2, 96) + track (tempo (0, 2000) + noteOn (0, 36) + endOfTrack) +
                             track (noteOn (10, 36) + endOfTrack);

    // A note 13 hours in, past 2^31 samples at 48 and 96 kHz, and one at 24 hours exactly.
    const auto thirteenHours = header (0, 1, 1000) + millisecondTrack (46800000);
    const auto twentyFourHours = header (0, 1, 1000) + millisecondTrack (86400000);

    const struct
    {
        const char* what;
        Bytes bytes;
        double rate;
        juce::String messages;
        std::int64_t length;
    } cases[] = {
        { "two tracks", twoTracks, 48000.0,
          "0:c9 05 | 10:99 24 64 | 10:99 26 50 | 15:f0 7e 01 f7 | 20:89 24 00 | 20:89 28 40", 21 },
        { "one tick", sameTicks, 48000.0,
          "0:89 24 00 | 0:99 24 64 | 2500:89 24 00 | 2500:99 24 64 | 2500:b9 07 64 | 5000:89 24 00", 5001 },
        { "struck again before its note-off", endedAfterStruck, 48000.0, "0:99 24 64 | 2500:89 24 00 | 2500:99 24 64",
          2501 },
        { "tracks meeting", meeting, 48000.0, "7:99 26 64 | 7:99 24 64 | 13:99 2d 64 | 13:99 2a 64 | 15:99 32 64", 16 },
        { "running status after other events", runningStatus, 48000.0,
          "0:99 24 64 | 5:99 26 50 | 10:f0 01 f7 | 10:99 2d 40 | 17:99 2a 30", 18 },
        { "tempo changes in two tracks", tempoInTwoTracks, 48000.0, "125:99 24 64 | 250:99 26 64", 251 },
        { "one key in two tracks", twoTracks36, 48000.0, "0:99 24 64 | 10:99 24 64", 11 },
        { "one key on two channels", twoChannels, 48000.0, "0:99 24 64 | 10:90 24 64 | 20:89 24 00 | 20:99 24 64", 21 },
        { "SMPTE 25", smpte25, 48000.0, "144:99 24 64", 145 },
        { "SMPTE 29.97", smpte2997, 48000.0, "400:99 24 64 | 1201:99 26 64 | 2002:99 2d 64", 2003 },
        { "13 hours at 44.1 kHz", thirteenHours, 44100.0, "2063880000:99 24 64", 2063880001 },
        { "13 hours at 48 kHz", thirteenHours, 48000.0, "2246400000:99 24 64", 2246400001 },
        { "13 hours at 96 kHz", thirteenHours, 96000.0, "4492800000:99 24 64", 4492800001 },
        { "24 hours at 96 kHz", twentyFourHours, 96000.0, "8294400000:99 24 64", 8294400001 },
        { "no events", header (0, 1, 96) + track (endOfTrack), 48000.0, "", 0 },
    };

    for (const auto& c : cases)
    {
        const auto result = read (c.bytes, c.rate);
        EXPECT_EQ (result.error, "") << c.what;
        EXPECT_EQ (describe (result), c.messages) << c.what;
        EXPECT_EQ (result.lengthInSamples, c.length) << c.what;
    }
}

TEST (MidiFileReader, ATimeHalfWayBetweenTwoSamplesLandsOnTheLaterOne)
{
    // At each rate a tempo and division for which a tick lasts exactly half a sample; the tempo map
    // then changes between odd multiples of that tempo, so that a note's time is h / 2 samples for an
    // odd h it is easy to follow: every note lies exactly half-way between two samples.
    const struct
    {
        double rate;
        std::uint32_t division, microsecondsPerHalfSample;
    } rates[] = { { 44100.0, 441, 5000 }, { 48000.0, 96, 1000 }, { 96000.0, 24, 125 } };

    // Deltas even after the first odd one keep h odd; the large ones put the times where a double in
    // seconds holds no exact half.
    const std::uint32_t deltas[] = { 1, 2, 4, 6, 0x0fffffe, 10, 12345678, 14, 0x0ffffffe, 2, 1000000, 8, 22222222 };
    const std::uint32_t multiples[] = { 1, 3, 5, 1, 7, 1, 3, 1, 1, 9, 1, 5, 1 };
    constexpr int numNotes = 125;

    for (const auto& r : rates)
    {
        Bytes tempoMap, notes;
        std::vector<std::int64_t> expected;
        std::int64_t halfSamples = 0;
        std::uint32_t multiple = 1;

        for (int i = 0; i < numNotes; ++i)
        {
            const auto delta = i < (int) std::size (deltas) ? deltas[(size_t) i] : (std::uint32_t) (2 * (i % 17) + 2);
            halfSamples += (std::int64_t) delta * multiple;
            notes += noteOn (delta, i); // a key of its own: no note is ended for another
            expected.push_back ((halfSamples + 1) / 2);
            ASSERT_EQ (halfSamples % 2, 1);

            // The next tempo starts on this note's tick, which keeps the note's time.
            multiple = multiples[(size_t) i % std::size (multiples)];
            tempoMap += tempo (delta, r.microsecondsPerHalfSample * multiple);
        }

        const auto file = header (1, 2, r.division) +
                          track (tempo (0, r.microsecondsPerHalfSample) + tempoMap + endOfTrack) +
                          track (notes + endOfTrack);
        const auto result = read (file, r.rate);
        ASSERT_EQ (result.error, "") << r.rate;
        ASSERT_EQ (result.messages.size(), (size_t) numNotes) << r.rate;

        for (size_t n = 0; n < expected.size(); ++n)
            EXPECT_EQ (result.messages[n].sample, expected[n]) << r.rate << " Hz, note " << n;
    }
}

TEST (MidiFileReader, ReadsInLinearTime)
{
    // Timed by the thread's own processor time, which other processes on its core do not change: 0.03 and
    // 0.07 s for the two files below. A reader that scans a sample's messages for each one it keeps takes
    // 6 s for the first; one that walks the tempo map from its start for each tick, 14 s for the second.
    constexpr int count = 100000;

    // 65,536 note-ons on one tick, of one key: each after the first is ended first, and the 131,071 messages
    // fit in one render cycle.
    {
        constexpr int strikes = 65536;
        Bytes events = noteOn (0, 36);

        for (int i = 1; i < strikes; ++i)
            events += Bytes { 0x00, 0x24, 0x64 };

        const auto file = header (0, 1, 96) + track (events + endOfTrack);
        const auto started = threadCpuSeconds();
        const auto result = read (file, 48000.0);
        const auto seconds = threadCpuSeconds() - started;
        ASSERT_EQ (result.error, "");
        EXPECT_LT (seconds, 2.0 * sanitizerSlowdown);
        EXPECT_EQ (result.messages.size(), (size_t) (2 * strikes - 1));
        EXPECT_EQ (result.notesPerKey[36], strikes);
        EXPECT_EQ (result.messages.back().sample, 0);
        EXPECT_TRUE (result.messages.back().message.isNoteOn());
    }

    // 100,000 tempo changes, one a tick, alternating 1000 and 2000 microseconds per quarter note of 96
    // ticks (half a sample and a sample at 48 kHz), with a note on every tick after the first.
    {
        Bytes tempoMap, notes;

        for (int i = 0; i < count; ++i)
        {
            tempoMap += tempo (i == 0 ? 0 : 1, i % 2 == 0 ? 1000 : 2000);
            notes += noteOn (1, 36);
        }

        const auto file = header (1, 2, 96) + track (tempoMap + endOfTrack) + track (notes + endOfTrack);
        const auto started = threadCpuSeconds();
        const auto result = read (file, 48000.0);
        const auto seconds = threadCpuSeconds() - started;
        ASSERT_EQ (result.error, "");
        EXPECT_LT (seconds, 2.0 * sanitizerSlowdown);

        // One key struck again and again: every note but the first is ended first, on its own sample.
        ASSERT_EQ (result.messages.size(), (size_t) (2 * count - 1));
        std::vector<std::int64_t> noteSamples;

        for (const auto& m : result.messages)
            if (m.message.isNoteOn())
                noteSamples.push_back (m.sample);

        ASSERT_EQ (noteSamples.size(), (size_t) count);

        // Note n (tick n + 1) lies 1.5 samples per two ticks in: 0.5 after one tick (half-way, so 1),
        // 75,000 after 100,000.
        EXPECT_EQ (noteSamples[0], 1);
        EXPECT_EQ (noteSamples[1], 2); // 1.5
        EXPECT_EQ (noteSamples[2], 2); // 2.0
        EXPECT_EQ (noteSamples[count - 1], 75000);
    }
}

TEST (MidiFileReader, AStopRequestEndsTheReadingBeforeItReadsAnotherFewThousandEvents)
{
    // The request is asked once every eventsPerStopCheck events the reader goes through, and a reader that
    // went on after a yes would ask again: the questions measure how far it read. A stop asked while the
    // reader counts the messages of a crowded sample ends the reading as interrupted too, not as that
    // sample's refusal.
    constexpr int notes = 50 * MidiFileReader::eventsPerStopCheck;
    Bytes events = tempo (0, 2000), crowding = tempo (0, 2000);

    for (int i = 0; i < notes; ++i)
        events += noteOn (1, 36 + i % 2);

    for (int i = 0; i < notes; ++i)
        crowding += noteOn (0, 36 + i % 2);

    const struct
    {
        const char* what;
        Bytes file;
        const char* wholeError; // the error of a reading that is not stopped
        size_t wholeMessages;
    } cases[] = {
        { "notes", header (0, 1, 96) + track (events + endOfTrack), "", (size_t) (2 * notes - 2) },
        // Each key's first note is not ended first.
        { "a crowded sample", header (0, 1, 96) + track (crowding + endOfTrack),
          "not a usable MIDI file: 204800 of the file's messages fall on one sample, at 0.000 s (sample 0), and the "
          "render adds 204798 note-offs, each ending a note before it is struck again: 409598 messages, more than the "
          "131072 a render cycle takes",
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto settings = MidiFileReader::getDefaultSettings();
        int asked = 0;

        // Read whole, it asks at least as often as one pass through the file's events takes.
        settings.stopRequested = [&asked]
        {
            ++asked;
            return false;
        };

        const auto whole = MidiFileReader::read (c.file.data(), c.file.size(), 48000.0, settings);
        ASSERT_EQ (whole.error, c.wholeError);
        ASSERT_EQ (whole.messages.size(), c.wholeMessages);
        EXPECT_FALSE (whole.interrupted);
        const auto askedInAll = asked;
        EXPECT_GE (askedInAll, (notes + 2) / MidiFileReader::eventsPerStopCheck);

        // A yes at the first question, in the middle and at the last ends the reading there, with nothing kept.
        for (const auto stopAt : { 1, askedInAll / 2, askedInAll })
        {
            SCOPED_TRACE ("stopped at question " + juce::String (stopAt) + " of " + juce::String (askedInAll));
            asked = 0;
            settings.stopRequested = [&asked, stopAt] { return ++asked >= stopAt; };
            const auto stopped = MidiFileReader::read (c.file.data(), c.file.size(), 48000.0, settings);
            EXPECT_EQ (asked, stopAt);
            EXPECT_TRUE (stopped.interrupted);
            EXPECT_EQ (stopped.error, "the reading was interrupted");
            EXPECT_TRUE (stopped.messages.empty());
            EXPECT_EQ (stopped.lengthInSamples, 0);
        }
    }
}

TEST (MidiFileReader, ARenderAskedToStopWhileItReadsTheMidiFileEndsThereAsInterrupted)
{
    // A file whose fault lies past the first question: read whole, it is refused (exit 1); asked to stop
    // from the start, the render ends at the first question, before the fault and before the plug-in opens.
    juce::TemporaryFile support ("support"), folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto song = folder.getFile().getChildFile ("song.mid");
    Bytes events;

    for (int i = 0; i < 2 * MidiFileReader::eventsPerStopCheck; ++i)
        events += noteOn (1, 36);

    const auto bytes = header (0, 1, 96) + track (events + Bytes { 0x00, 0x99, 0x80, 0x40 } + endOfTrack);
    ASSERT_TRUE (song.replaceWithData (bytes.data(), bytes.size()));

    int pluginsMade = 0;
    const ScopedPluginFactory factory (
        [&]
        {
            ++pluginsMade;
            return TestDrumMachine::start (support.getFile()).release();
        });

    juce::String error;
    const auto options = RenderOptions::parse ({ "--midi", song.getFullPathName() }, folder.getFile(), error);
    ASSERT_EQ (error, "");

    const auto whole = RenderJob (options).run();
    EXPECT_EQ (whole.getExitCode(), 1);
    EXPECT_TRUE (whole.error.contains ("holds a data byte above 127")) << whole.error;
    EXPECT_EQ (pluginsMade, 0);

    const std::atomic<bool> stop { true };
    RenderJob job (options);
    job.setStopFlag (stop);
    const auto stopped = job.run();
    EXPECT_EQ (stopped.getExitCode(), 130);
    EXPECT_EQ (stopped.error, "interrupted: nothing was written, the old files are kept");
    EXPECT_EQ (pluginsMade, 0);
    EXPECT_FALSE (options.mixFile.getFile().exists());
    EXPECT_FALSE (options.bussesFile.getFile().exists());
}

TEST (MidiFileReader, RefusesASampleThatHoldsMoreThanARenderCycleTakes)
{
    // A cycle of four cells shows each way a sample fills up, the plug-in's own cycle the exact limit. A tick of
    // 96 per quarter note at 2000 microseconds lasts a sample at 48000 Hz, at 100 microseconds a twentieth.
    const auto fourCells = MidiFileReader::Settings { 4, std::nullopt };
    const auto oneSample = tempo (0, 2000);
    const auto keys = [] (std::initializer_list<int> list)
    {
        Bytes events;

        for (const auto key : list)
            events += noteOn (0, key);

        return events;
    };

    Bytes fineTicks = tempo (0, 100) + noteOn (1000, 36);

    for (int key = 37; key <= 40; ++key)
        fineTicks += noteOn (1, key);

    Bytes longSysEx { 0x00, 0xf0, 39 };
    longSysEx.resize (longSysEx.size() + 38, 0x01);
    longSysEx.push_back (0xf7);

    // A program change before one key struck 65,536 times: 131,072 messages with the note-offs, as many as
    // the plug-in takes a cycle; a note of another key makes one more.
    const auto flood = [] (bool anotherKey)
    {
        auto events = Bytes { 0x00, 0xc9, 0x02 } + (anotherKey ? noteOn (0, 38) : Bytes {}) + noteOn (0, 36);

        for (int i = 1; i < 65536; ++i)
            events += Bytes { 0x00, 0x24, 0x64 };

        return header (0, 1, 96) + track (events + endOfTrack);
    };

    const auto pluginsCycle = MidiFileReader::getDefaultSettings();
    auto pluginsCycleAndAProgram = pluginsCycle;
    pluginsCycleAndAProgram.program = 5;

    const struct
    {
        const char* what;
        Bytes bytes;
        MidiFileReader::Settings settings;
        const char* error;
        std::int64_t leftOut;
    } cases[] = {
        { "as many as a cycle takes", header (0, 1, 96) + track (oneSample + keys ({ 36, 38, 42, 46 }) + endOfTrack),
          fourCells, "", 0 },
        { "one more", header (0, 1, 96) + track (oneSample + keys ({ 36, 38, 42, 46, 49 }) + endOfTrack), fourCells,
          "5 messages fall on one sample, at 0.000 s (sample 0): more than the 4 a render cycle takes", 0 },
        // Three strikes of one key are five messages with the note-offs before the second and third: the
        // refusal counts the file's three and names the two it adds.
        { "a key struck again",
          header (0, 1, 96) + track (oneSample + noteOn (48, 36) + keys ({ 36, 36 }) + endOfTrack), fourCells,
          "3 of the file's messages fall on one sample, at 0.001 s (sample 48), and the render adds 2 note-offs, "
          "each ending a note before it is struck again: 5 messages, more than the 4 a render cycle takes",
          0 },
        { "two tracks on one tick",
          header (1, 2, 96) + track (oneSample + keys ({ 36, 38, 42 }) + endOfTrack) +
              track (keys ({ 46, 49 }) + endOfTrack),
          fourCells, "5 messages fall on one sample, at 0.000 s (sample 0): more than the 4 a render cycle takes", 0 },
        // A sample is named with all its messages, though it is crowded before its last run is read.
        { "crowded before another track's run",
          header (1, 2, 96) + track (oneSample + keys ({ 36, 38, 42, 46, 49 }) + endOfTrack) +
              track (keys ({ 50, 51 }) + endOfTrack),
          fourCells, "7 messages fall on one sample, at 0.000 s (sample 0): more than the 4 a render cycle takes", 0 },
        { "crowded before a later tick",
          header (0, 1, 96) + track (fineTicks + keys ({ 41, 42, 43 }) + noteOn (1, 44) + endOfTrack), fourCells,
          "9 messages fall on one sample, at 0.001 s (sample 50): more than the 4 a render cycle takes", 0 },
        // Of two crowded samples the first is named.
        { "two crowded samples",
          header (0, 1, 96) + track (oneSample + keys ({ 36, 38, 42, 46, 49 }) + noteOn (48, 50) +
                                     keys ({ 51, 52, 53, 54, 55 }) + endOfTrack),
          fourCells, "5 messages fall on one sample, at 0.000 s (sample 0): more than the 4 a render cycle takes", 0 },
        { "five ticks on one sample", header (0, 1, 96) + track (fineTicks + endOfTrack), fourCells,
          "5 messages fall on one sample, at 0.001 s (sample 50): more than the 4 a render cycle takes", 0 },
        { "a long system-exclusive message",
          header (0, 1, 96) + track (oneSample + keys ({ 36, 38 }) + longSysEx + endOfTrack), fourCells,
          "3 messages fall on one sample, at 0.000 s (sample 0): they fill 5 places, more than the 4 a render "
          "cycle has (a system-exclusive message takes one for every 18 bytes)",
          0 },
        { "a long system-exclusive message and a key struck again",
          header (0, 1, 96) + track (oneSample + keys ({ 36, 36 }) + longSysEx + endOfTrack), fourCells,
          "3 of the file's messages fall on one sample, at 0.000 s (sample 0), and the render adds 1 note-off, which "
          "ends a note before it is struck again: 4 messages fill 6 places, more than the 4 a render cycle has (a "
          "system-exclusive message takes one for every 18 bytes)",
          0 },
        // The program change that stands for the file's own is one more message on the first sample.
        { "a program change for the file's",
          header (0, 1, 96) + track (oneSample + Bytes { 0x00, 0xc9, 0x02 } + keys ({ 36, 38, 42 }) + endOfTrack),
          MidiFileReader::Settings { 4, 5 }, "", 1 },
        { "a program change besides the file's notes",
          header (0, 1, 96) + track (oneSample + keys ({ 36, 38, 42, 46 }) + endOfTrack),
          MidiFileReader::Settings { 4, 5 },
          "4 of the file's messages fall on one sample, at 0.000 s (sample 0), and the render adds the program change "
          "that chooses the kit: 5 messages, more than the 4 a render cycle takes",
          0 },
        { "the plug-in's cycle, full", flood (false), pluginsCycle, "", 0 },
        { "the plug-in's cycle, one more", flood (true), pluginsCycle,
          "65538 of the file's messages fall on one sample, at 0.000 s (sample 0), and the render adds 65535 "
          "note-offs, each ending a note before it is struck again: 131073 messages, more than the 131072 a render "
          "cycle takes",
          0 },
        { "the plug-in's cycle, full with a program change for the file's", flood (false), pluginsCycleAndAProgram, "",
          1 },
        { "the plug-in's cycle, one more with a program change for the file's", flood (true), pluginsCycleAndAProgram,
          "65537 of the file's messages fall on one sample, at 0.000 s (sample 0), and the render adds 65535 "
          "note-offs, each ending a note before it is struck again, and the program change that chooses the kit: "
          "131073 messages, more than the 131072 a render cycle takes",
          0 },
    };

    for (const auto& c : cases)
    {
        const auto result = MidiFileReader::read (c.bytes.data(), c.bytes.size(), 48000.0, c.settings);
        EXPECT_EQ (result.error, juce::String (*c.error == 0 ? "" : "not a usable MIDI file: ") + c.error) << c.what;
        EXPECT_EQ (result.messages.empty(), *c.error != 0) << c.what;
        EXPECT_EQ (result.programChangesLeftOut, c.leftOut) << c.what;
    }
}

TEST (MidiFileReader, ReadsOnlyARegularFileOfBoundedSize)
{
    juce::TemporaryFile folder ("midi");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto dir = folder.getFile();

    const auto fifo = dir.getChildFile ("pipe.mid");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Sparse: a file far above the limit costs nothing on disk, and must cost nothing in memory.
    const auto large = dir.getChildFile ("large.mid");
    ASSERT_TRUE (large.create());
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);

    const auto empty = dir.getChildFile ("empty.mid");
    ASSERT_TRUE (empty.create());

    const auto song = dir.getChildFile ("song.mid");
    const auto bytes = header (0, 1, 96) + track (tempo (0, 2000) + noteOn (3, 36) + endOfTrack);
    ASSERT_TRUE (song.replaceWithData (bytes.data(), bytes.size()));

    const auto quoted = [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\" "; };

    const struct
    {
        juce::File file;
        juce::String error;
    } cases[] = {
        { dir, quoted (dir) + "is not a regular file" },
        { fifo, quoted (fifo) + "is not a regular file" },
        { large, quoted (large) + "is larger than 67108864 bytes" },
        { empty, quoted (empty) + "is not a usable MIDI file: it is empty" },
        { dir.getChildFile ("missing.mid"),
          quoted (dir.getChildFile ("missing.mid")) + "cannot be found (No such file or directory)" },
        { song, "" },
    };

    // Each is refused or read in a millisecond of the thread's processor time at most.
    for (const auto& c : cases)
    {
        const auto started = threadCpuSeconds();
        const auto result = MidiFileReader::read (c.file, 48000.0);
        EXPECT_LT (threadCpuSeconds() - started, 1.0 * sanitizerSlowdown) << c.file.getFileName();
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (describe (result), c.error.isEmpty() ? "3:99 24 64" : "") << c.file.getFileName();
    }
}

TEST (MidiFileReader, DescribesTheNotesOnKeysWithNoInstrument)
{
    MidiFileReader::NoteCounts counts {};
    counts[35] = 4;
    counts[36] = 5;
    counts[57] = 8;
    counts[127] = 1;

    std::array<bool, MidiFileReader::numKeys> none {}, drums {}, all {};
    drums[36] = drums[127] = true;
    all.fill (true);

    auto oneOff = all;
    oneOff[35] = false;

    EXPECT_EQ (MidiFileReader::describeNotesWithoutInstrument (counts, drums),
               "12 notes on keys with no instrument: 35 (4), 57 (8)");
    EXPECT_EQ (MidiFileReader::describeNotesWithoutInstrument (counts, none),
               "18 notes on keys with no instrument: 35 (4), 36 (5), 57 (8), 127 (1)");
    EXPECT_EQ (MidiFileReader::describeNotesWithoutInstrument (counts, oneOff),
               "4 notes on a key with no instrument: 35 (4)");
    EXPECT_EQ (MidiFileReader::describeNotesWithoutInstrument (counts, all), "");

    MidiFileReader::NoteCounts single {};
    single[0] = 1;
    EXPECT_EQ (MidiFileReader::describeNotesWithoutInstrument (single, drums),
               "1 note on a key with no instrument: 0 (1)");
}

TEST (MidiFileReader, TheRenderSaysWhichNotesTheDrumMapDoesNotPlay)
{
    juce::TemporaryFile support ("support"), folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto dir = folder.getFile();

    // The factory map plays 36 and 38; 0, 35 and 57 have no instrument. Velocity 0 ends a note.
    const auto song = dir.getChildFile ("song.mid");
    const auto bytes = header (0, 1, 96) + track (tempo (0, 2000) + noteOn (0, 35) + noteOn (10, 36) + noteOn (10, 35) +
                                                  Bytes { 0x00, 0x99, 0x39, 0x00 } + noteOn (10, 57) + noteOn (10, 38) +
                                                  noteOn (10, 0) + endOfTrack);
    ASSERT_TRUE (song.replaceWithData (bytes.data(), bytes.size()));

    // A state whose own drum map gives keys 35 and 0 the bass drum: the render follows the restored map.
    auto machine = TestDrumMachine::start (support.getFile());
    auto state = machine->exportPluginStateInformationToXml();
    ASSERT_NE (state, nullptr);
    auto* map = state->getChildByName ("DrumMap");
    ASSERT_NE (map, nullptr);

    for (const auto key : { 35, 0 })
    {
        auto* assign = map->createNewChildElement ("assign");
        assign->setAttribute ("midiKey", key);
        assign->setAttribute ("instrument", "BD");
    }

    const auto stateFile = dir.getChildFile ("state.xml");
    ASSERT_TRUE (stateFile.replaceWithText (state->toString()));
    machine.reset();

    const ScopedPluginFactory factory ([&] { return TestDrumMachine::start (support.getFile()).release(); });

    const struct
    {
        juce::StringArray args;
        juce::String notes;
    } cases[] = {
        { { "--midi", song.getFullPathName() }, "4 notes on keys with no instrument: 0 (1), 35 (2), 57 (1)" },
        { { "--midi", song.getFullPathName(), "--state", stateFile.getFullPathName() },
          "1 note on a key with no instrument: 57 (1)" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto options = RenderOptions::parse (c.args, dir, error);
        ASSERT_EQ (error, "");
        const auto result = RenderJob (options).run();
        EXPECT_EQ (result.error, "");
        EXPECT_EQ (result.notes.joinIntoString ("\n"), c.notes) << c.args.joinIntoString (" ");
    }

    // A file that asks for more than a day is refused before anything is written.
    const auto tooLong = dir.getChildFile ("long.mid");
    const auto longBytes = header (0, 1, 1000) + millisecondTrack (90000000);
    ASSERT_TRUE (tooLong.replaceWithData (longBytes.data(), longBytes.size()));
    juce::String error;
    const auto options = RenderOptions::parse ({ "--midi", tooLong.getFullPathName() }, dir, error);
    ASSERT_EQ (error, "");
    const auto result = RenderJob (options).run();
    EXPECT_EQ (result.error, "\"" + tooLong.getFullPathName() +
                                 "\" is not a usable MIDI file: its last event lies 90000.000 s in, beyond the 24 "
                                 "hours a render may last");
    EXPECT_TRUE (result.written.isEmpty());
    EXPECT_FALSE (options.mixFile.getFile().exists());
}

TEST (MidiFileReader, RefusesASystemExclusiveMessageLongerThanThePluginQueues)
{
    // The plug-in's intake queues a message of at most 65,535 bytes, as far as its end byte: a longer one
    // would fail the render where it falls, after all the audio before it. The first track holds only the
    // tempo (a tick lasts a sample at 48000 Hz), so the refusal names the file's track, not the second that
    // holds messages.
    const auto sysEx = [] (std::uint32_t ticks, int numBytes, int endByteAt)
    {
        Bytes message ((size_t) numBytes, 0x01);
        message[(size_t) endByteAt] = 0xf7;
        message.back() = 0xf7;
        return number (ticks) + Bytes { 0xf0 } + number ((std::uint32_t) numBytes - 1) +
               Bytes (message.begin() + 1, message.end());
    };

    const auto file = [] (const Bytes& events, const Bytes& atTheStart)
    {
        return header (1, 2, 96) + track (tempo (0, 2000) + endOfTrack) +
               track (atTheStart + noteOn (0, 36) + events + noteOn (10, 38) + endOfTrack);
    };

    Bytes crowdedStart;

    for (const auto key : { 42, 46, 49, 50 })
        crowdedStart += noteOn (0, key);

    const MidiFileReader::Settings pluginsCycle {}, fourCells { 4, std::nullopt };

    const struct
    {
        const char* what;
        Bytes bytes;
        MidiFileReader::Settings settings;
        const char* error;
        int numBytes; // as read, when the file is taken
    } cases[] = {
        { "the longest", file (sysEx (24000, 65535, 65534), {}), pluginsCycle, "", 65535 },
        { "a byte more", file (sysEx (24000, 65536, 65535), {}), pluginsCycle,
          "track 2 holds a system-exclusive message of 65536 bytes at 0.500 s (sample 24000): more than the 65535 a "
          "message may hold",
          0 },
        // Bytes after an end byte are no part of the message: the intake queues the 12 before.
        { "ended early", file (sysEx (24000, 70001, 11), {}), pluginsCycle, "", 70001 },
        // A sample shows it is crowded only once a later one is read: the earlier fault is named.
        { "after a crowded sample", file (sysEx (24000, 65536, 65535), crowdedStart), fourCells,
          "5 messages fall on one sample, at 0.000 s (sample 0): more than the 4 a render cycle takes", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = MidiFileReader::read (c.bytes.data(), c.bytes.size(), 48000.0, c.settings);
        EXPECT_EQ (result.error, juce::String (*c.error == 0 ? "" : "not a usable MIDI file: ") + c.error);

        if (*c.error == 0)
        {
            ASSERT_EQ (result.messages.size(), 3u);
            EXPECT_EQ (result.messages[1].sample, 24000);
            EXPECT_EQ (result.messages[1].message.getRawDataSize(), c.numBytes);
        }
        else
        {
            EXPECT_TRUE (result.messages.empty());
        }
    }
}

TEST (MidiFileReader, SettingsLeftAtTheirDefaultsTakeAsMuchAsThePluginsCycle)
{
    // One key struck 65,536 times is 131,071 messages with the note-offs; with one other key, 131,072, as many
    // as the plug-in takes a cycle; with two, one more.
    const auto flood = [] (std::initializer_list<int> otherKeys)
    {
        Bytes events;

        for (const auto key : otherKeys)
            events += noteOn (0, key);

        events += noteOn (0, 36);

        for (int i = 1; i < 65536; ++i)
            events += Bytes { 0x00, 0x24, 0x64 };

        return header (0, 1, 96) + track (events + endOfTrack);
    };

    const auto full = flood ({ 38 }), oneMore = flood ({ 38, 42 });
    const auto fullRead = MidiFileReader::read (full.data(), full.size(), 48000.0, MidiFileReader::Settings {});
    EXPECT_EQ (fullRead.error, "");
    EXPECT_EQ (fullRead.messages.size(), 131072u);

    const auto oneMoreRead =
        MidiFileReader::read (oneMore.data(), oneMore.size(), 48000.0, MidiFileReader::Settings {});
    EXPECT_EQ (oneMoreRead.error, "not a usable MIDI file: 65538 of the file's messages fall on one sample, at 0.000 s "
                                  "(sample 0), and the render adds 65535 note-offs, each ending a note before it is "
                                  "struck again: 131073 messages, more than the 131072 a render cycle takes");
}
