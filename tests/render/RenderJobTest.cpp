#include "RenderJob.h"
#include "../support/HitFinder.h"
#include "../support/MidiFileBytes.h"
#include "../support/PermissionOverrides.h"
#include "../support/TemporaryFiles.h"
#include "../support/TestDrumMachine.h"
#include "../support/TestPlugin.h"
#include "../support/TestPluginEntry.h"
#include "../support/WavChannels.h"
#include "host/JuceAU.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
constexpr int ticksPerQuarter = 960;
constexpr double sampleRate = 48000.0;
// At 120 beats per minute a tick lasts 0.5 / 960 s: 25 samples at 48000 Hz.
constexpr int samplesPerTick = 25;
// Silent voices keep values far below this against denormals.
constexpr float audible = 1.0e-6f;

struct Note
{
    int key, tick, voice;
};

// The factory drum map's key of each voice, at ticks that fall inside render cycles, not on their edges.
const Note notes[] = { { 36, 7, 0 },   { 38, 47, 1 },  { 45, 87, 2 }, { 50, 127, 3 },
                       { 49, 167, 4 }, { 46, 207, 5 }, { 42, 247, 6 } };

void writeMidiFile (const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

    for (const auto& note : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (10, note.key, (juce::uint8) 100), note.tick);
        track.addEvent (juce::MidiMessage::noteOff (10, note.key), note.tick + 120);
    }

    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (track);
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (midi.writeTo (out));
}

/** The product, each voice on an output of its own (voice v on bus v), playing notes through the drum map. */
juce::AudioProcessor* makeSeparatedKarvelon (const juce::File& support)
{
    auto machine = TestDrumMachine::start (support);
    machine->setIntSeqState (false);

    for (int v = 0; v < 7; ++v)
        machine->setCurrentOutputAssign (v, v + 1);

    return machine.release();
}

/** The notes of the MIDI file given straight to a fresh plug-in's processBlock, at the samples their ticks
    fall on, in blocks of the render's size, after as many silent frames as the render runs before it plays. */
juce::AudioBuffer<float> renderDirectly (int length, int blockSize)
{
    juce::TemporaryFile support ("support");
    std::unique_ptr<juce::AudioProcessor> machine (makeSeparatedKarvelon (support.getFile()));
    machine->setPlayConfigDetails (0, 16, sampleRate, blockSize);
    machine->prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer events;

    for (const auto& note : notes)
    {
        events.addEvent (juce::MidiMessage::noteOn (10, note.key, (juce::uint8) 100), note.tick * samplesPerTick);
        events.addEvent (juce::MidiMessage::noteOff (10, note.key), (note.tick + 120) * samplesPerTick);
    }

    juce::AudioBuffer<float> out (16, length);
    juce::MidiBuffer block;

    for (std::int64_t done = 0, preRoll = RenderJob::getPreRollFrames (sampleRate); done < preRoll;)
    {
        const auto frames = (int) std::min ((std::int64_t) blockSize, preRoll - done);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 16, 0, frames);
        machine->processBlock (view, block);
        done += frames;
    }

    for (int start = 0; start < length; start += blockSize)
    {
        const auto frames = std::min (blockSize, length - start);
        block.clear();
        block.addEvents (events, start, frames, -start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 16, start, frames);
        machine->processBlock (view, block);
    }

    machine->releaseResources();
    return out;
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

RenderOptions parse (const juce::StringArray& args, const juce::File& folder, juce::String& error)
{
    return RenderOptions::parse (args, folder, error);
}

/** A plug-in that shows the MIDI it receives: at each message's sample, one more on the first channel and
    the message's first data byte more on the second. */
class MidiEchoPlugin final : public TestPlugin
{
public:
    MidiEchoPlugin() : TestPlugin (2, 1) {}

    static juce::AudioProcessor* create()
    {
        const PluginBundle::ScopedResourcesFolder resources (juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
        return new MidiEchoPlugin();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();

        for (const auto event : midi)
        {
            buffer.addSample (0, event.samplePosition, 1.0f);
            buffer.addSample (1, event.samplePosition, event.numBytes > 1 ? (float) event.data[1] : 0.0f);
        }
    }
};

/** A plug-in that counts the frames it runs with the transport stopped before play, and writes the count on
    the first channel at the first frame it plays. */
class StoppedFrameCounter final : public TestPlugin
{
public:
    StoppedFrameCounter() : TestPlugin (2, 1) {}

    static juce::AudioProcessor* create()
    {
        const PluginBundle::ScopedResourcesFolder resources (juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
        return new StoppedFrameCounter();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.clear();
        const auto position = getPlayHead() != nullptr ? getPlayHead()->getPosition() : std::nullopt;

        if (played)
            return;

        if (position && position->getIsPlaying())
        {
            buffer.setSample (0, 0, (float) stoppedFrames);
            played = true;
        }
        else
        {
            stoppedFrames += buffer.getNumSamples();
        }
    }

private:
    int stoppedFrames = 0;
    bool played = false;
};

using namespace MidiFileBytes;

/** A format 0 file of events (a delta before each, as a track holds them) at 96 ticks per quarter note and
    2000 microseconds per quarter note: a tick lasts a sample at 48000 Hz. */
void writeTickFile (const juce::File& file, const Bytes& events)
{
    const auto bytes = header (0, 1, 96) + track (tempo (0, 2000) + events + endOfTrack);
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

/** The key struck times on channel 10, delta ticks after the event before. */
Bytes strikes (std::uint32_t ticks, int key, int times)
{
    auto events = number (ticks);
    events.insert (events.end(), { 0x99, (std::uint8_t) key, 100 });

    for (int i = 1; i < times; ++i)
        events.insert (events.end(), { 0x00, (std::uint8_t) key, 100 });

    return events;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (! std::equal (a.getReadPointer (c), a.getReadPointer (c) + a.getNumSamples(), b.getReadPointer (c)))
            return false;

    return true;
}

/** The number of messages the echo plug-in got over the whole render. */
float echoedMessages (const juce::AudioBuffer<float>& busses)
{
    const auto* first = busses.getReadPointer (0);
    return std::accumulate (first, first + busses.getNumSamples(), 0.0f);
}

/** Renders a MIDI file into dir with the plug-in factory in force, with --kit when kit is given; answers its
    busses and puts what the render said of the notes into notesSaid. */
juce::AudioBuffer<float> renderMidi (const juce::File& midi, const juce::File& dir, const char* kit,
                                     juce::String& notesSaid)
{
    juce::StringArray args { "--midi", midi.getFullPathName(), dir.getChildFile ("out.wav").getFullPathName() };

    if (kit != nullptr)
        args.addArray ({ "--kit", kit });

    juce::String error;
    const auto options = parse (args, dir, error);
    EXPECT_EQ (error, "");
    const auto result = RenderJob (options).run();
    EXPECT_EQ (result.error, "");
    notesSaid = result.notes.joinIntoString ("\n");
    return readWavChannels (options.bussesFile);
}
} // namespace

TEST (RenderJob, EveryNoteOfAMidiFileLandsOnItsSampleThroughTheDrumMap)
{
    juce::TemporaryFile support ("support"), folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto midiFile = folder.getFile().getChildFile ("notes.mid");
    writeMidiFile (midiFile);

    juce::String error;
    const auto options = parse ({ "--midi", midiFile.getFullPathName() }, folder.getFile(), error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (options.mixFile, folder.getFile().getChildFile ("notes.wav"));

    const ScopedPluginFactory factory ([&] { return makeSeparatedKarvelon (support.getFile()); });
    const auto result = RenderJob (options).run();
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    EXPECT_EQ (result.written.joinIntoString ("\n"),
               options.mixFile.getFullPathName() + "\n" + options.bussesFile.getFullPathName());

    const auto reader = openWav (options.bussesFile);
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 16u);
    EXPECT_EQ (reader->sampleRate, sampleRate);
    juce::AudioBuffer<float> busses (16, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&busses, 0, busses.getNumSamples(), 0, true, true));

    // The same notes handed to the same plug-in directly, each at the sample its tick falls on: any note of
    // the render a sample early or late, or played by another voice, changes some channel.
    const auto direct = renderDirectly (busses.getNumSamples(), options.blockSize);

    for (int c = 0; c < 16; ++c)
        EXPECT_TRUE (std::equal (busses.getReadPointer (c), busses.getReadPointer (c) + busses.getNumSamples(),
                                 direct.getReadPointer (c)))
            << "channel " << c;

    for (const auto& note : notes)
    {
        const auto* left = busses.getReadPointer (note.voice * 2);
        const auto at = note.tick * samplesPerTick;
        const auto loudest = [] (const float* from, const float* to) {
            return std::abs (
                *std::max_element (from, to, [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        };
        EXPECT_LT (loudest (left, left + at), audible) << "key " << note.key << " sounded early";
        EXPECT_GT (loudest (left + at, left + busses.getNumSamples()), 0.01f) << "key " << note.key << " never sounded";
    }

    // The stereo mix is the sum of the first seven busses.
    const auto mixed = readWavChannels (options.mixFile);
    ASSERT_EQ (mixed.getNumChannels(), 2);

    for (int s = 0; s < mixed.getNumSamples(); s += 97)
    {
        float sum = 0.0f;

        for (int bus = 0; bus < 7; ++bus)
            sum += busses.getSample (bus * 2, s);

        ASSERT_FLOAT_EQ (mixed.getSample (0, s), sum) << s;
    }
}

TEST (RenderJob, AHitAtTheFirstSampleSoundsAsTheSameHitLater)
{
    // Each voice on its own output, struck at sample 0 and then every 1.5 s, once the hit before has died
    // away; the closed hi-hat in a render of its own, since it chokes the open one.
    const std::vector<Note> renders[] = {
        { { 36, 0, 0 }, { 38, 0, 1 }, { 45, 0, 2 }, { 50, 0, 3 }, { 49, 0, 4 }, { 46, 0, 5 } },
        { { 42, 0, 6 } },
    };
    const char* const voiceNames[] = { "bass drum", "snare drum",  "low tom",      "high tom",
                                       "cymbal",    "open hi-hat", "closed hi-hat" };
    constexpr int laterHits = 8;
    constexpr int spacingTicks = 3 * ticksPerQuarter; // 1.5 s at 120 beats per minute
    constexpr double spacingSeconds = 1.5;

    juce::TemporaryFile support ("support"), folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const ScopedPluginFactory factory ([&] { return makeSeparatedKarvelon (support.getFile()); });
    const auto midiFile = folder.getFile().getChildFile ("hits.mid");
    const auto dB = [] (float level) { return 20.0 * std::log10 ((double) level); };

    for (const auto* rate : { "44100", "48000", "96000" })
        for (const auto& voices : renders)
        {
            juce::MidiMessageSequence track;
            track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

            for (int hit = 0; hit <= laterHits; ++hit)
                for (const auto& voice : voices)
                {
                    track.addEvent (juce::MidiMessage::noteOn (10, voice.key, (juce::uint8) 100), hit * spacingTicks);
                    track.addEvent (juce::MidiMessage::noteOff (10, voice.key), hit * spacingTicks + 120);
                }

            track.updateMatchedPairs();
            juce::MidiFile midi;
            midi.setTicksPerQuarterNote (ticksPerQuarter);
            midi.addTrack (track);
            ASSERT_TRUE (! midiFile.exists() || midiFile.deleteFile());
            {
                juce::FileOutputStream out (midiFile);
                ASSERT_TRUE (out.openedOk() && midi.writeTo (out));
            }

            juce::String error;
            const auto options =
                parse ({ "--midi", midiFile.getFullPathName(), "--rate", rate }, folder.getFile(), error);
            ASSERT_TRUE (error.isEmpty()) << error;
            const auto result = RenderJob (options).run();
            ASSERT_TRUE (result.error.isEmpty()) << result.error;

            const auto busses = readWavChannels (options.bussesFile);
            ASSERT_EQ (busses.getNumChannels(), 16);
            const auto spacing = (int) std::lround (spacingSeconds * juce::String (rate).getDoubleValue());
            ASSERT_GE (busses.getNumSamples(), (laterHits + 1) * spacing);

            for (const auto& voice : voices)
            {
                SCOPED_TRACE (juce::String (voiceNames[voice.voice]) + " at " + rate + " Hz");
                const auto channel = voice.voice * 2;
                const auto firstPeak = dB (busses.getMagnitude (channel, 0, spacing));
                std::vector<double> laterPeaks;

                for (int hit = 1; hit <= laterHits; ++hit)
                    laterPeaks.push_back (dB (busses.getMagnitude (channel, hit * spacing, spacing)));

                // The bass drum repeats its hit exactly. The voices fed by the noise or the metal source peak
                // differently at every hit, as the sources' phases fall (up to 2.7 dB apart among the snare's
                // eight), so no one hit of theirs can stand for the others: theirs are held to half the later
                // hits' spread beyond the quietest and the loudest of them, and 0.1 dB more.
                const auto [quietest, loudest] = std::minmax_element (laterPeaks.begin(), laterPeaks.end());
                const auto margin = 0.1 + (*loudest - *quietest) / 2.0;
                EXPECT_GE (firstPeak, *quietest - margin) << "the first hit was faded in";
                EXPECT_LE (firstPeak, *loudest + margin);
            }
        }
}

TEST (RenderJob, BadArgumentsAreRefusedWithAReason)
{
    juce::TemporaryFile folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto existing = folder.getFile().getChildFile ("song.mid");
    ASSERT_TRUE (existing.replaceWithText ("not really a MIDI file"));
    const auto path = existing.getFullPathName();

    const struct
    {
        juce::StringArray args;
        const char* reason;
    } cases[] = {
        { { "--frobnicate" }, "unknown option" },
        { { "--pattern" }, "needs a value" },
        { { "--pattern", "0" }, "from 1 to 96" },
        { { "--pattern", "97" }, "from 1 to 96" },
        { { "--pattern", "3x" }, "from 1 to 96" },
        { { "--bars", "0" }, "--bars" },
        { { "--bars", "2" }, "goes with --pattern or --state" },
        { { "--bars", "2.5" }, "--bars" },
        { { "--tempo", "-120" }, "--tempo" },
        { { "--tempo", "nan" }, "--tempo" },
        { { "--rate", "0" }, "--rate" },
        { { "--block", "0" }, "--block" },
        { { "--block", "100000" }, "--block" },
        { { "--midi", path + ".missing" }, "no such file" },
        { { "--midi", path, "--pattern", "2" }, "cannot be given together" },
        { { "--midi", path, "--bars", "2" }, "does not apply" },
        { { "--midi", path, "--tempo", "120" }, "--tempo does not apply to --midi: a MIDI file keeps its own tempo" },
        { { "a.wav", "b.wav" }, "only one output" },
        { { "" }, "cannot write \"\": it is empty" },
        { { "out.mp3" }, "must end in .wav" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        parse (c.args, folder.getFile(), error);
        EXPECT_TRUE (error.contains (c.reason)) << c.args.joinIntoString (" ") << " -> \"" << error << "\"";
    }

    juce::String error;
    const auto options = parse (
        { "--pattern", "13", "--bars", "2", "--tempo", "97.5", "--rate", "44100", "--block", "64", "--kit", "Clicky" },
        folder.getFile(), error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (options.mode, RenderOptions::Mode::pattern);
    EXPECT_EQ (options.pattern, 12);
    EXPECT_EQ (options.bars, 2);
    EXPECT_EQ (options.tempo.value_or (0.0), 97.5);
    EXPECT_EQ (options.sampleRate, 44100.0);
    EXPECT_EQ (options.blockSize, 64);
    EXPECT_EQ (options.mixFile, folder.getFile().getChildFile ("pattern-13.wav"));
    EXPECT_EQ (options.bussesFile, folder.getFile().getChildFile ("pattern-13-busses.wav"));
}

TEST (RenderJob, NoInputIsEverAnOutput)
{
    juce::TemporaryFile folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto dir = folder.getFile();
    const auto state = dir.getChildFile ("state.wav");
    const auto midi = dir.getChildFile ("song.mid");
    ASSERT_TRUE (state.replaceWithText ("state"));
    ASSERT_TRUE (midi.replaceWithText ("midi"));
    const auto link = dir.getChildFile ("link-busses.wav");
    std::filesystem::create_symlink (midi.getFullPathName().toStdString(), link.getFullPathName().toStdString());

    const juce::StringArray refused[] = {
        { "--state", state.getFullPathName(), state.getFullPathName() },
        { "--state", state.getFullPathName(), "--save-state", state.getFullPathName() },
        { "--midi", midi.getFullPathName(), "--save-state", midi.getFullPathName() },
        { "--midi", midi.getFullPathName(), dir.getChildFile ("link.wav").getFullPathName() }, // busses file = midi
        { "--save-state", dir.getChildFile ("x.wav").getFullPathName(), dir.getChildFile ("x.wav").getFullPathName() },
    };

    for (const auto& args : refused)
    {
        juce::String error;
        parse (args, dir, error);
        EXPECT_TRUE (error.isNotEmpty()) << args.joinIntoString (" ");
    }

    EXPECT_EQ (state.loadFileAsString(), "state");
    EXPECT_EQ (midi.loadFileAsString(), "midi");
}

TEST (RenderJob, EveryPathNamesTheFileTheSystemReachesFromTheCurrentFolder)
{
    // lnk leads to elsewhere/deep, so "lnk/.." is elsewhere, where the system goes; read as text it would be
    // the current folder, which holds files of the same names. "~" is a name here like any other.
    juce::TemporaryFile folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const juce::File root (std::filesystem::canonical (folder.getFile().getFullPathName().toStdString()).string());

    // Made by full path: juce::File reads "~/..." as the home folder even as a child's name.
    for (const auto* name : { "elsewhere/deep", "a", "~" })
        ASSERT_TRUE (juce::File (root.getFullPathName() + "/" + name).createDirectory());

    for (const auto* name :
         { "song.mid", "s.state", "elsewhere/song.mid", "elsewhere/s.state", "~/s.state", "~live.kvstate" })
        ASSERT_TRUE (juce::File (root.getFullPathName() + "/" + name).replaceWithText (name));

    std::filesystem::create_symlink ("elsewhere/deep", root.getChildFile ("lnk").getFullPathName().toStdString());
    std::filesystem::create_symlink ("nowhere", root.getChildFile ("dangling").getFullPathName().toStdString());

    // Links whose text starts from the top, as a home folder kept on another disk or /var/run naming /run.
    ASSERT_TRUE (root.getChildFile ("var").createDirectory());
    std::filesystem::create_symlink (root.getFullPathName().toStdString() + "/elsewhere",
                                     root.getChildFile ("home").getFullPathName().toStdString());
    std::filesystem::create_symlink (root.getFullPathName().toStdString() + "/elsewhere/deep",
                                     root.getChildFile ("var/run").getFullPathName().toStdString());

    // Chains of folder links to elsewhere: "forty" is the first of 40, "fortyone" of 41, the most the system
    // follows in one path and one more.
    for (const auto& [first, count] : { std::pair ("forty", 40), std::pair ("fortyone", 41) })
    {
        const auto name = [first = std::string (first)] (int n)
        { return n == 1 ? first : first + "-" + std::to_string (n); };

        for (int i = 1; i <= count; ++i)
            std::filesystem::create_symlink (i == count ? "elsewhere" : name (i + 1),
                                             root.getChildFile (name (i)).getFullPathName().toStdString());
    }

    // A folder that lets no one reach what it holds.
    ASSERT_TRUE (root.getChildFile ("shut").createDirectory());
    ASSERT_EQ (::chmod (root.getChildFile ("shut").getFullPathName().toRawUTF8(), 0666), 0);

    // A loop of links, and a folder all may write into, as /tmp, with links to the inputs: the render's own and,
    // where the test may give one away, another user's.
    std::filesystem::create_symlink ("loop2.mid", root.getChildFile ("loop.mid").getFullPathName().toStdString());
    std::filesystem::create_symlink ("loop.mid", root.getChildFile ("loop2.mid").getFullPathName().toStdString());
    ASSERT_TRUE (root.getChildFile ("shared").createDirectory());
    ASSERT_EQ (::chmod (root.getChildFile ("shared").getFullPathName().toRawUTF8(), 01777), 0);
    constexpr uid_t stranger = 4102;
    auto strangersLinks = PermissionOverrides::runsAsRoot();

    for (const auto& [link, text, strangers] :
         { std::tuple { "shared/mine.mid", "../song.mid", false }, std::tuple { "shared/m.mid", "../song.mid", true },
           std::tuple { "shared/s.state", "../s.state", true } })
    {
        const auto path = root.getChildFile (link).getFullPathName();
        std::filesystem::create_symlink (text, path.toStdString());

        if (strangers && strangersLinks)
            strangersLinks = ::lchown (path.toRawUTF8(), stranger, stranger) == 0;
    }

    using File = ResolvedFile RenderOptions::*;
    const File midi = &RenderOptions::midiFile, state = &RenderOptions::stateFile,
               saveState = &RenderOptions::saveStateFile, mix = &RenderOptions::mixFile,
               busses = &RenderOptions::bussesFile;

    const struct
    {
        juce::StringArray args;
        File option;
        const char* reaches;           // from the real current folder, or from the top where it starts with "/"
        const char* refusal;           // {root}: the real current folder
        bool withoutOverrides = false; // parsed as a user is, whom a folder's permissions refuse
        bool strangersLink = false;    // through another user's link: left out where none can be given away
    } cases[] = {
        { { "--midi", "lnk/../song.mid" }, midi, "elsewhere/song.mid", "" },
        { { "--state", "lnk/../s.state" }, state, "elsewhere/s.state", "" },
        { { "--save-state", "lnk/../saved.state" }, saveState, "elsewhere/saved.state", "" },
        { { "lnk/../x.wav" }, mix, "elsewhere/x.wav", "" },
        { { "lnk/../x.wav" }, busses, "elsewhere/x-busses.wav", "" },
        { { "--state", "~/s.state" }, state, "~/s.state", "" },
        { { "~/x.wav" }, mix, "~/x.wav", "" },
        { { "--save-state", "~root/x.state" }, saveState, "~root/x.state", "" },
        { { "~x.wav" }, mix, "~x.wav", "" },
        // The mix is named after the state it plays, in the output folder.
        { { "--state", "~live.kvstate" }, mix, "out/~live.wav", "" },
        { { "--state", "~live.kvstate" }, busses, "out/~live-busses.wav", "" },
        { { "a/./b.wav" }, mix, "a/b.wav", "" },
        { { "a//b.wav" }, busses, "a/b-busses.wav", "" },
        { { "home/x.wav" }, mix, "elsewhere/x.wav", "" },
        { { "--midi", "home/song.mid" }, midi, "elsewhere/song.mid", "" },
        { { "var/run/x.wav" }, mix, "elsewhere/deep/x.wav", "" },
        { { "--state", "var/run/../s.state" }, state, "elsewhere/s.state", "" },
        { { "forty/x.wav" }, mix, "elsewhere/x.wav", "" },
        // ".." in a folder at the top is the top.
        { { "/tmp/../x.wav" }, mix, "/x.wav", "" },
        // A folder that is not there yet is made by the render.
        { { "new/x.wav" }, mix, "new/x.wav", "" },
        { { "--midi", "song.mid/" },
          midi,
          "",
          "cannot read \"song.mid/\": it names a folder, not a file (it ends in \"/\")" },
        { { "--save-state", "a/" },
          saveState,
          "",
          "cannot write \"a/\": it names a folder, not a file (it ends in \"/\")" },
        { { "a/." }, mix, "", "cannot write \"a/.\": it names a folder, not a file (it ends in \".\")" },
        { { "--state", "lnk/.." },
          state,
          "",
          "cannot read \"lnk/..\": it names a folder, not a file (it ends in \"..\")" },
        { { "new/../x.wav" },
          mix,
          "",
          "cannot write \"new/../x.wav\": its folder \"new/..\" cannot be resolved (No such file or directory)" },
        { { "--midi", "dangling/song.mid" },
          midi,
          "",
          "cannot read \"dangling/song.mid\": its folder \"dangling\" cannot be resolved (No such file or directory)" },
        { { "--midi", "new/song.mid" }, midi, "", "cannot read \"{root}/new/song.mid\": there is no such file" },
        // What keeps the reader from an input is said as the system says it.
        { { "--midi", "loop.mid" }, midi, "", "cannot read \"{root}/loop.mid\": Too many levels of symbolic links" },
        // A link at an input's end is followed as every other, under the rule for shared folders.
        { { "--midi", "shared/mine.mid" }, midi, "shared/mine.mid", "" },
        { { "--midi", "shared/m.mid" },
          midi,
          "",
          "cannot read \"{root}/shared/m.mid\": the link \"{root}/shared/m.mid\" lies in the shared folder "
          "\"{root}/shared\" and belongs to another user",
          false,
          true },
        { { "--state", "shared/s.state" },
          state,
          "",
          "cannot read \"{root}/shared/s.state\": the link \"{root}/shared/s.state\" lies in the shared folder "
          "\"{root}/shared\" and belongs to another user",
          false,
          true },
        // Else found only by the writer, once the render is done.
        { { "song.mid/x.wav" },
          mix,
          "",
          "cannot write \"song.mid/x.wav\": its folder \"song.mid\" cannot be resolved (Not a directory)" },
        { { "fortyone/x.wav" },
          mix,
          "",
          "cannot write \"fortyone/x.wav\": its folder \"fortyone\" cannot be resolved (Too many levels of symbolic "
          "links)" },
        { { "shut/x.wav" },
          mix,
          "",
          "cannot write \"shut/x.wav\": its folder \"shut\" cannot be resolved (Permission denied)",
          true },
    };

    const ScopedCurrentFolder current (root);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        std::optional<PermissionOverrides::ScopedWithout> without;

        if (c.strangersLink && ! strangersLinks)
        {
            PermissionOverrides::reportLeftOut (c.args.joinIntoString (" "), "no link can be given away here");
            continue;
        }

        if (c.withoutOverrides && PermissionOverrides::runsAsRoot() && ! without.emplace().holds())
        {
            PermissionOverrides::reportLeftOut (c.args.joinIntoString (" "),
                                                "capabilities cannot be dropped here (" + without->whyNot + ")");
            continue;
        }

        juce::String error;
        const auto options = parse (c.args, root.getChildFile ("out"), error);
        EXPECT_EQ (error, juce::String (c.refusal).replace ("{root}", root.getFullPathName()));

        if (error.isEmpty())
        {
            EXPECT_EQ ((options.*c.option).getFullPathName(),
                       c.reaches[0] == '/' ? juce::String (c.reaches) : root.getFullPathName() + "/" + c.reaches);
        }
    }

    EXPECT_FALSE (root.getChildFile ("new").exists());
}

TEST (RenderJob, KitsAreNamedInTheOrderTheirProgramChangesSelectThem)
{
    juce::TemporaryFile support ("support");
    const auto machine = TestDrumMachine::start (support.getFile());
    const auto names = RenderJob::getFactoryKitNames();
    ASSERT_GT (names.size(), 1);
    ASSERT_LE (names.size(), machine->getNumOfPresets()) << "the bank's kits come first; blank presets follow";

    for (int p = 0; p < names.size(); ++p)
        EXPECT_EQ (names[p], machine->getPresetName (p)) << p;
}

TEST (RenderJob, AStateSavedByOneRenderRestoresItsKitInTheNext)
{
    juce::TemporaryFile support ("support"), folder ("render");
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto midiFile = dir.getChildFile ("notes.mid");
    writeMidiFile (midiFile);
    const auto stateFile = dir.getChildFile ("kit.state");
    const ScopedPluginFactory factory ([&] { return makeSeparatedKarvelon (support.getFile()); });

    const auto render = [&] (juce::StringArray args, const juce::String& name)
    {
        args.addArray ({ "--midi", midiFile.getFullPathName(), dir.getChildFile (name).getFullPathName() });
        juce::String error;
        const auto result = RenderJob (parse (args, dir, error)).run();
        EXPECT_TRUE (error.isEmpty() && result.error.isEmpty()) << error << result.error;
        return dir.getChildFile (name).loadFileAsString().length() > 0 ? dir.getChildFile (name) : juce::File();
    };

    const auto withKit = render ({ "--kit", "Clicky", "--save-state", stateFile.getFullPathName() }, "kit.wav");
    ASSERT_TRUE (stateFile.existsAsFile());
    const auto restored = render ({ "--state", stateFile.getFullPathName() }, "restored.wav");
    const auto plain = render ({}, "plain.wav");

    juce::MemoryBlock a, b, c;
    ASSERT_TRUE (withKit.loadFileAsData (a) && restored.loadFileAsData (b) && plain.loadFileAsData (c));
    EXPECT_NE (a, c) << "the kit must change the sound for the test to show anything";
    EXPECT_EQ (a, b);
}

TEST (RenderJob, APatternPlaysItsStepsFromTheFactoryBankAtItsOwnTempoOrTheHosts)
{
    // Factory pattern 14, "Techno 2", 132 beats per minute, four steps a beat: its snare plays steps 4, 12 and 14.
    const int snareSteps[] = { 4, 12, 14 };

    const struct
    {
        const char* tempo;
        double samplesPerStep;
    } cases[] = { { nullptr, 48000.0 * 60.0 / 132.0 / 4.0 }, { "100", 48000.0 * 60.0 / 100.0 / 4.0 } };

    for (const auto& c : cases)
    {
        juce::TemporaryFile support ("support"), folder ("render");
        ASSERT_TRUE (folder.getFile().createDirectory());
        juce::StringArray args { "--pattern", "14", "--bars", "2" };

        if (c.tempo != nullptr)
            args.addArray ({ "--tempo", c.tempo });

        juce::String error;
        const auto options = parse (args, folder.getFile(), error);
        ASSERT_TRUE (error.isEmpty()) << error;
        // The machine starts with its internal sequencer off: the render's state must switch it on.
        const ScopedPluginFactory factory ([&] { return makeSeparatedKarvelon (support.getFile()); });
        const auto result = RenderJob (options).run();
        ASSERT_TRUE (result.error.isEmpty()) << result.error;

        const auto busses = readWavChannels (options.bussesFile);
        ASSERT_EQ (busses.getNumChannels(), 16);

        std::vector<double> expected;

        for (int bar = 0; bar < 2; ++bar)
            for (const auto step : snareSteps)
                expected.push_back ((bar * 16 + step) * c.samplesPerStep);

        const auto hits = findHits (busses, 2, 0, busses.getNumSamples());
        ASSERT_EQ (hits.size(), expected.size()) << (c.tempo != nullptr ? c.tempo : "own tempo");

        for (size_t h = 0; h < hits.size(); ++h)
            // The snare takes about a millisecond to rise to a fifth of its peak; a step lasts over a hundred.
            EXPECT_NEAR (hits[h], expected[h] + 48.0, 48.0)
                << "hit " << h << (c.tempo != nullptr ? " at the host's tempo" : "");
    }
}

TEST (RenderJob, TheDemonstrationSoundsOnEveryOutput)
{
    juce::TemporaryFile support ("support"), folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    juce::String error;
    const auto options = parse ({ "--rate", "22050" }, folder.getFile(), error);
    ASSERT_TRUE (error.isEmpty()) << error;

    // The machine as it starts: every voice on the first output, the trigger output off.
    const ScopedPluginFactory factory ([&] { return TestDrumMachine::start (support.getFile()).release(); });
    const auto result = RenderJob (options).run();
    ASSERT_TRUE (result.error.isEmpty()) << result.error;

    const auto busses = readWavChannels (options.bussesFile);
    ASSERT_EQ (busses.getNumChannels(), 16);

    // Outputs 1-7 carry a voice each, output 8 the trigger pulse; -40 dBFS is far above a silent output's
    // guard values and below the quietest voice's hits.
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_GT (busses.getMagnitude (channel, 0, busses.getNumSamples()), 0.01f)
            << "output " << channel / 2 + 1 << (channel % 2 == 0 ? " left" : " right");
}

TEST (RenderJob, AFileTooDenseForOneCycleIsPlayedWholeAndTheSameWhateverTheBlockSize)
{
    // 129,999 messages on sample 1000 (key 42 struck 65,000 times, each strike after the first ended first),
    // 1,999 on sample 1001 (key 46) and key 38 on sample 1002: more than the plug-in takes in one cycle, so
    // a cycle of 512 or 4096 frames must end early for the last notes to arrive.
    juce::TemporaryFile folder ("render");
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto midiFile = dir.getChildFile ("dense.mid");
    writeTickFile (midiFile, strikes (1000, 42, 65000) + strikes (1, 46, 1000) + strikes (1, 38, 1));
    const ScopedPluginFactory factory (&MidiEchoPlugin::create);

    for (const auto* block : { "1", "512", "4096" })
    {
        SCOPED_TRACE (juce::String ("block ") + block);
        juce::String error;
        const auto options = parse ({ "--midi", midiFile.getFullPathName(), "--block", block,
                                      dir.getChildFile ("dense.wav").getFullPathName() },
                                    dir, error);
        ASSERT_EQ (error, "");
        const auto result = RenderJob (options).run();
        ASSERT_EQ (result.error, "");
        const auto busses = readWavChannels (options.bussesFile);
        ASSERT_EQ (busses.getNumChannels(), 16);
        ASSERT_EQ (busses.getNumSamples(), 1003 + 72000); // the last message's sample, then 1.5 s

        const struct
        {
            int sample;
            float messages, keys;
        } expected[] = { { 1000, 129999.0f, 129999.0f * 42.0f },
                         { 1001, 1999.0f, 1999.0f * 46.0f },
                         { 1002, 1.0f, 38.0f } };

        for (const auto& e : expected)
        {
            EXPECT_EQ (busses.getSample (0, e.sample), e.messages) << "sample " << e.sample;
            EXPECT_EQ (busses.getSample (1, e.sample), e.keys) << "sample " << e.sample;
        }

        // Nothing anywhere else.
        EXPECT_EQ (busses.getMagnitude (0, 0, 1000), 0.0f);
        EXPECT_EQ (busses.getMagnitude (0, 1003, busses.getNumSamples() - 1003), 0.0f);
    }
}

TEST (RenderJob, AMessageTooLongForThePluginIsRefusedBeforeTheRenderAndTheOldFilesAreKept)
{
    // A system-exclusive message of 70,001 bytes, longer than a MIDI buffer's event can be, at 1 s: the
    // plug-in would refuse it after a second of audio was rendered.
    juce::TemporaryFile support ("support"), folder ("render");
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto midiFile = dir.getChildFile ("long.mid");
    auto sysEx = number (48000) + Bytes { 0xf0 } + number (70000);
    sysEx.resize (sysEx.size() + 69999, 0x01);
    sysEx.push_back (0xf7);
    writeTickFile (midiFile, strikes (100, 36, 1) + sysEx + strikes (100, 38, 1));

    const auto mix = dir.getChildFile ("long.wav"), busses = dir.getChildFile ("long-busses.wav");
    ASSERT_TRUE (mix.replaceWithText ("the old mix") && busses.replaceWithText ("the old busses"));

    juce::String error;
    const auto options = parse ({ "--midi", midiFile.getFullPathName() }, dir, error);
    ASSERT_EQ (error, "");
    const ScopedPluginFactory factory ([&] { return makeSeparatedKarvelon (support.getFile()); });
    int progressReports = 0;
    const auto result = RenderJob (options).run ([&progressReports] (double, double) { ++progressReports; });

    EXPECT_EQ (result.error, "\"" + midiFile.getFullPathName() +
                                 "\" is not a usable MIDI file: track 1 holds a system-exclusive message of 70001 "
                                 "bytes at 1.002 s (sample 48100): more than the 65535 a message may hold");
    EXPECT_EQ (progressReports, 0) << "the render had begun";
    EXPECT_EQ (result.getExitCode(), 1);
    EXPECT_TRUE (result.written.isEmpty());
    EXPECT_EQ (mix.loadFileAsString(), "the old mix");
    EXPECT_EQ (busses.loadFileAsString(), "the old busses");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3) << "a temporary file was left";
}

TEST (RenderJob, WithAKitTheFilesProgramChangesAreLeftOutAndCounted)
{
    // Notes of the bass drum and the snare, with program changes to kit 3 at the start and kit 5 between the
    // notes; the same notes without them.
    juce::TemporaryFile support ("support"), folder ("render");
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto notes = [] (bool withProgramChanges)
    {
        const auto change = [withProgramChanges] (std::uint32_t ticks, int program)
        {
            return withProgramChanges ? number (ticks) + Bytes { 0xc9, (std::uint8_t) program }
                                      : number (ticks) + Bytes { 0xff, 0x01, 0x00 };
        };

        return change (0, 2) + strikes (100, 36, 1) + strikes (4800, 38, 1) + change (4800, 4) + strikes (100, 36, 1) +
               strikes (4800, 38, 1);
    };

    const auto withChanges = dir.getChildFile ("changes.mid"), without = dir.getChildFile ("plain.mid");
    writeTickFile (withChanges, notes (true));
    writeTickFile (without, notes (false));
    const ScopedPluginFactory factory ([&] { return makeSeparatedKarvelon (support.getFile()); });

    const auto render = [&dir] (const juce::File& midi, const char* kit, juce::String& notesSaid)
    { return renderMidi (midi, dir, kit, notesSaid); };

    juce::String said, saidWithout;
    const auto kitOverChanges = render (withChanges, "Clicky", said);
    const auto kitAlone = render (without, "Clicky", saidWithout);
    ASSERT_EQ (kitOverChanges.getNumChannels(), 16);
    EXPECT_TRUE (sameSamples (kitOverChanges, kitAlone));
    EXPECT_EQ (said, "left out the MIDI file's 2 program changes: --kit \"Clicky\" chooses the kit");
    EXPECT_EQ (saidWithout, "");

    // Without --kit the file's program changes choose the kits, as a host plays them.
    const auto changesAlone = render (withChanges, nullptr, said);
    const auto neither = render (without, nullptr, saidWithout);
    EXPECT_FALSE (sameSamples (changesAlone, neither));
    EXPECT_FALSE (sameSamples (changesAlone, kitOverChanges));
    EXPECT_EQ (said, "");
}

TEST (RenderJob, ThePassAfterTheLastDoesNotBeginInTheTail)
{
    // Factory pattern 1 at 124 beats per minute, four steps a beat, its bass drum on the first step: one pass
    // ends on the sample the second would begin, where the transport stops for the tail.
    juce::TemporaryFile support ("support"), folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    juce::String error;
    const auto options = parse ({ "--pattern", "1", "--bars", "1" }, folder.getFile(), error);
    ASSERT_EQ (error, "");
    const ScopedPluginFactory factory ([&] { return makeSeparatedKarvelon (support.getFile()); });
    const auto result = RenderJob (options).run();
    ASSERT_EQ (result.error, "");

    const auto busses = readWavChannels (options.bussesFile);
    const auto playEnd = (int) std::floor (16.0 / 4.0 * 60.0 / 124.0 * sampleRate);
    ASSERT_GT (busses.getNumSamples(), playEnd + (int) sampleRate);
    EXPECT_FALSE (findHits (busses, 0, 0, playEnd).empty()) << "the bass drum must play for the test to show anything";
    EXPECT_EQ (findHits (busses, 0, playEnd, busses.getNumSamples()), std::vector<int>());
}

TEST (RenderJob, AKitChosenAfterAControllerAtTheFirstSampleIsSetBeforeTheFirstHit)
{
    // A bank select, then a program change to Clicky (whose bass drum tone stands far from the default kit's),
    // then the bass drum, all at tick 0, as many files begin; the bass drum again every 1.5 s.
    constexpr int clicky = 7, spacing = 72000, laterHits = 2;
    juce::TemporaryFile support ("support"), folder ("render");
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_EQ (RenderJob::getFactoryKitNames()[clicky], "Clicky");

    const auto hits = strikes (0, 36, 1) + strikes (spacing, 36, 1) + strikes (spacing, 36, 1);
    const auto bankSelect = number (0) + Bytes { 0xb9, 0x00, 0x00 };
    const auto withChange = dir.getChildFile ("change.mid"), without = dir.getChildFile ("plain.mid");
    writeTickFile (withChange, bankSelect + number (0) + Bytes { 0xc9, (std::uint8_t) clicky } + hits);
    writeTickFile (without, bankSelect + hits);
    const ScopedPluginFactory factory ([&] { return makeSeparatedKarvelon (support.getFile()); });

    const auto render = [&dir] (const juce::File& midi, const char* kit)
    {
        juce::String notesSaid;
        return renderMidi (midi, dir, kit, notesSaid);
    };

    const auto changed = render (withChange, nullptr);
    ASSERT_EQ (changed.getNumChannels(), 16);
    ASSERT_GE (changed.getNumSamples(), (laterHits + 1) * spacing);

    // The bass drum repeats its hit: the first as loud as the later ones, but for the 0.0023 dB its levels
    // are still short of their settings when play starts.
    const auto peakDecibels = [&changed] (int hit)
    { return 20.0 * std::log10 ((double) changed.getMagnitude (0, hit * spacing, spacing)); };

    for (int hit = 1; hit <= laterHits; ++hit)
        EXPECT_NEAR (peakDecibels (0), peakDecibels (hit), 0.005) << "hit " << hit;

    // The kit is the program change's, set before play: the same render as with the kit chosen by --kit, and
    // another than the default kit's.
    EXPECT_TRUE (sameSamples (changed, render (withChange, "Clicky")));
    EXPECT_FALSE (sameSamples (changed, render (without, nullptr)));
}

TEST (RenderJob, WithAnyKitTheFilesProgramChangesAreLeftOutAndSaid)
{
    // Notes at samples 100 and 300 and a program change to 4 at 200, after one to 2 at the first sample or
    // without it. The first kit is chosen as any other is.
    const struct
    {
        const char* kit;
        bool changeAtTheStart;
        const char* said;
    } cases[] = {
        { "Default Kit", true, "left out the MIDI file's 2 program changes: --kit \"Default Kit\" chooses the kit" },
        { "Default Kit", false, "left out the MIDI file's 1 program change: --kit \"Default Kit\" chooses the kit" },
        { "Clicky", false, "left out the MIDI file's 1 program change: --kit \"Clicky\" chooses the kit" },
        { nullptr, true, "" },
    };

    juce::TemporaryFile folder ("render");
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_EQ (RenderJob::getFactoryKitNames()[0], "Default Kit");
    const auto midiFile = dir.getChildFile ("changes.mid");
    const ScopedPluginFactory factory (&MidiEchoPlugin::create);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kit != nullptr ? c.kit : "no kit") +
                      (c.changeAtTheStart ? ", a change at the start" : ""));
        writeTickFile (midiFile, (c.changeAtTheStart ? number (0) + Bytes { 0xc9, 0x02 } : Bytes {}) +
                                     strikes (100, 36, 1) + number (100) + Bytes { 0xc9, 0x04 } + strikes (100, 38, 1));
        juce::String said;
        const auto busses = renderMidi (midiFile, dir, c.kit, said);
        ASSERT_EQ (busses.getNumChannels(), 16);
        EXPECT_EQ (said, c.said);

        // The file's program change at sample 200 reaches the plug-in only without a kit.
        const auto kitChosen = c.kit != nullptr;
        EXPECT_EQ (busses.getSample (1, 100), 36.0f);
        EXPECT_EQ (busses.getSample (0, 200), kitChosen ? 0.0f : 1.0f);
        EXPECT_EQ (busses.getSample (1, 200), kitChosen ? 0.0f : 4.0f);
        EXPECT_EQ (busses.getSample (1, 300), 38.0f);
        EXPECT_EQ (echoedMessages (busses), kitChosen ? 2.0f : 3.0f);
    }
}

TEST (RenderJob, AMessageAfterTheFirstSampleAndBeforeTheFirstNotePlaysOnItsOwnSample)
{
    // A controller at the first sample, which goes in before play; then the message at sample 5 and the first
    // note at sample 20.
    const struct
    {
        const char* what;
        Bytes message;
        float dataByte;
    } cases[] = {
        { "a controller", { 0xb9, 0x0a, 0x40 }, 10.0f },
        { "a program change", { 0xc9, 0x03 }, 3.0f },
    };

    juce::TemporaryFile folder ("render");
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto midiFile = dir.getChildFile ("early.mid");
    const ScopedPluginFactory factory (&MidiEchoPlugin::create);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeTickFile (midiFile,
                       number (0) + Bytes { 0xb9, 0x07, 0x64 } + number (5) + c.message + strikes (15, 36, 1));
        juce::String said;
        const auto busses = renderMidi (midiFile, dir, nullptr, said);
        ASSERT_EQ (busses.getNumChannels(), 16);

        EXPECT_EQ (busses.getSample (0, 5), 1.0f);
        EXPECT_EQ (busses.getSample (1, 5), c.dataByte);
        EXPECT_EQ (busses.getSample (0, 20), 1.0f);
        EXPECT_EQ (busses.getSample (1, 20), 36.0f);
        EXPECT_EQ (echoedMessages (busses), 2.0f);
    }
}

TEST (RenderJob, TheTransportStaysStoppedForTheDocumentedFramesBeforePlay)
{
    const struct
    {
        const char* rate;
        int frames;
    } cases[] = { { "44100", 4601 }, { "48000", 4884 }, { "96000", 8440 } };

    juce::TemporaryFile folder ("render");
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto midiFile = dir.getChildFile ("note.mid");
    writeTickFile (midiFile, strikes (100, 36, 1));
    const ScopedPluginFactory factory (&StoppedFrameCounter::create);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz");
        EXPECT_EQ (RenderJob::getPreRollFrames (juce::String (c.rate).getDoubleValue()), c.frames);

        juce::String error;
        const auto options = parse (
            { "--midi", midiFile.getFullPathName(), "--rate", c.rate, dir.getChildFile ("note.wav").getFullPathName() },
            dir, error);
        ASSERT_EQ (error, "");
        ASSERT_EQ (RenderJob (options).run().error, "");
        const auto busses = readWavChannels (options.bussesFile);
        ASSERT_EQ (busses.getNumChannels(), 16);
        EXPECT_EQ (busses.getSample (0, 0), (float) c.frames);
    }
}
