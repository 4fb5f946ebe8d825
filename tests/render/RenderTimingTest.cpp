// How long a render lasts and where it stops: the passes are sized by what the plug-in plays, and the
// render is the same, sample for sample, whatever the block size the host chooses.

#include "../support/TestDrumMachine.h"
#include "../support/TestPluginEntry.h"
#include "../support/WavChannels.h"
#include "RenderJob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace
{
/** The tail the render plays after the last pass, in seconds. */
constexpr double tailSeconds = 1.5;

struct Busses
{
    std::int64_t frames = 0;
    std::vector<std::vector<float>> channels;
    juce::MemoryBlock mixFile;
};

/** Renders with the product and the command line args into folder, and reads back the sixteen channels
    and the mix file's bytes. */
Busses render (juce::StringArray args, const juce::File& folder, const juce::String& name)
{
    juce::TemporaryFile support ("support");
    const ScopedPluginFactory factory ([&] { return TestDrumMachine::start (support.getFile()).release(); });

    args.add (folder.getChildFile (name + ".wav").getFullPathName());
    juce::String error;
    const auto options = RenderOptions::parse (args, folder, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    const auto result = RenderJob (options).run();
    EXPECT_TRUE (result.error.isEmpty()) << args.joinIntoString (" ") << ": " << result.error;

    const auto buffer = readWavChannels (options.bussesFile);
    Busses busses;

    if (buffer.getNumChannels() == 0)
    {
        ADD_FAILURE() << "no busses file from " << args.joinIntoString (" ");
        return busses;
    }

    EXPECT_TRUE (options.mixFile.getFile().loadFileAsData (busses.mixFile));
    busses.frames = buffer.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        busses.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return busses;
}

/** The state a render saves after playing pattern 1, as a document, to build the tests' states on. */
std::unique_ptr<juce::XmlElement> savedState (const juce::File& folder)
{
    const auto file = folder.getChildFile ("saved.state");
    render ({ "--pattern", "1", "--bars", "1", "--save-state", file.getFullPathName() }, folder, "saved");
    juce::MemoryBlock blob;
    EXPECT_TRUE (file.loadFileAsData (blob));
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

juce::XmlElement* patternBank (juce::XmlElement& state)
{
    auto* patterns = state.getChildByName ("PatternsState");
    return patterns != nullptr ? patterns->getChildByName ("PatternBank") : nullptr;
}

juce::File writeState (const juce::XmlElement& state, const juce::File& file)
{
    EXPECT_TRUE (file.replaceWithText (state.toString()));
    return file;
}

/** A MIDI file of drum notes at 120 beats per minute, then 97: notes inside cycles, on their edges, and
    after the tempo change, so that no block size puts them all on a cycle's start. */
juce::File writeMidiFile (const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    track.addEvent (juce::MidiMessage::tempoMetaEvent (618557), 1920.0);
    const int keys[] = { 36, 38, 45, 50, 49, 46, 42 };

    for (int n = 0; n < 40; ++n)
    {
        const auto tick = 37.0 * n + (n % 3) * 11.0;
        track.addEvent (juce::MidiMessage::noteOn (10, keys[n % 7], (juce::uint8) (60 + n)), tick);
        track.addEvent (juce::MidiMessage::noteOff (10, keys[n % 7]), tick + 50.0);
    }

    track.sort();
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && midi.writeTo (out));
    return file;
}

/** Each test renders into a folder of its own and builds its states on the one a render saves. */
class RenderTiming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        state = savedState (folder);
        ASSERT_NE (state, nullptr);
    }

    juce::TemporaryFile folderFile { "render" };
    const juce::File folder = folderFile.getFile();
    std::unique_ptr<juce::XmlElement> state;
};
} // namespace

TEST_F (RenderTiming, APatternRenderLastsExactlyTheBarsThePluginPlays)
{
    auto* bank = patternBank (*state);
    ASSERT_NE (bank, nullptr);
    const auto* factoryPattern = bank->getChildByName ("Pattern");
    ASSERT_NE (factoryPattern, nullptr);

    // Pattern 1 as a state holds it: each case changes its attributes (by name, in the case given) and
    // may put other elements before it in the bank; expected is how the plug-in plays it.
    struct Attribute
    {
        const char* name;
        const char* value;
    };

    struct Played
    {
        int length, scale;
        double shuffle, tempo;
    };

    const struct
    {
        const char* what;
        std::vector<Attribute> attributes;
        bool foreignFirst;
        const char* hostTempo;
        int bars;
        Played expected;
    } cases[] = {
        { "names in capitals",
          { { "LENGTH", "12" }, { "Scale", "3" }, { "TEMPO", "60" }, { "shuffle", "0" } },
          false,
          nullptr,
          3,
          { 12, 3, 0.0, 60.0 } },
        { "a tempo that is not a number",
          { { "tempo", "nan" }, { "shuffle", "0" } },
          false,
          nullptr,
          2,
          { 16, 4, 0.0, 120.0 } },
        { "an infinite tempo", { { "tempo", "inf" }, { "shuffle", "0" } }, false, nullptr, 2, { 16, 4, 0.0, 120.0 } },
        { "a tempo out of range",
          { { "tempo", "1000" }, { "length", "0" }, { "shuffle", "0" } },
          false,
          nullptr,
          5,
          { 1, 4, 0.0, 300.0 } },
        { "a foreign pattern first in the bank",
          { { "tempo", "90" }, { "length", "10" }, { "scale", "6" }, { "shuffle", "0" } },
          true,
          nullptr,
          3,
          { 10, 6, 0.0, 90.0 } },
        { "an odd length ends on a shuffled step",
          { { "tempo", "133.3" }, { "length", "7" }, { "shuffle", "0.5" } },
          false,
          nullptr,
          4,
          { 7, 4, 0.5, 133.3 } },
        { "the host's tempo",
          { { "TEMPO", "60" }, { "length", "16" }, { "shuffle", "0" } },
          false,
          "97.5",
          3,
          { 16, 4, 0.0, 97.5 } },
    };

    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto edited = std::make_unique<juce::XmlElement> (*state);
        auto* editedBank = patternBank (*edited);
        auto* pattern = editedBank->getChildByName ("Pattern");

        for (const auto& a : c.attributes)
        {
            for (int i = pattern->getNumAttributes(); --i >= 0;)
                if (pattern->getAttributeName (i).equalsIgnoreCase (a.name))
                    pattern->removeAttribute (pattern->getAttributeName (i));

            pattern->setAttribute (a.name, a.value);
        }

        if (c.foreignFirst)
        {
            // A pattern of another plug-in, in every other way like ours: it takes no slot.
            auto* foreign = new juce::XmlElement (*factoryPattern);

            for (int i = 0; i < foreign->getNumAttributes(); ++i)
                if (foreign->getAttributeValue (i) == "Karvelon")
                    foreign->setAttribute (foreign->getAttributeName (i), "Another");

            foreign->setAttribute ("tempo", "200");
            foreign->setAttribute ("length", "5");
            editedBank->insertChildElement (foreign, 0);
        }

        const auto file = writeState (*edited, folder.getChildFile ("case.xml"));
        juce::StringArray args { "--state", file.getFullPathName(), "--pattern", "1",
                                 "--bars",  juce::String (c.bars),  "--rate",    juce::String (rate) };

        if (c.hostTempo != nullptr)
            args.addArray ({ "--tempo", c.hostTempo });

        const auto busses = render (args, folder, "case");

        // The bars end where the step that would begin the next pass falls: its moment's sample.
        const auto& e = c.expected;
        const long double steps = e.length + (e.length % 2 == 1 ? e.shuffle : 0.0);
        const long double passSamples = steps / e.scale * 60.0L / e.tempo * rate;
        const auto playFrames = (std::int64_t) std::floor (c.bars * passSamples + 1.0e-6L);
        EXPECT_EQ (busses.frames, playFrames + (std::int64_t) std::llround (tailSeconds * rate));
    }
}

TEST_F (RenderTiming, PassesThatFollowTheHostLastAsLongAsTheHostsTempoMakesThem)
{

    // A chain of two patterns of 16 steps, four a beat, at 120 and 90 beats per minute.
    const double tempos[] = { 120.0, 90.0 };
    int slot = 0;

    for (auto* pattern = patternBank (*state)->getChildByName ("Pattern"); pattern != nullptr && slot < 2;
         pattern = pattern->getNextElementWithTagName ("Pattern"), ++slot)
    {
        pattern->setAttribute ("length", 16);
        pattern->setAttribute ("scale", 4);
        pattern->setAttribute ("tempo", tempos[slot]);
        pattern->setAttribute ("shuffle", 0);
    }

    auto* chain = state->getChildByName ("KVState")->getChildByName ("ChainPatterns");
    chain->setAttribute ("first", 0);
    chain->setAttribute ("last", 1);
    chain->setAttribute ("bank", 0);

    auto* sequencer = state->getChildByName ("InternalSequencer");
    ASSERT_NE (sequencer, nullptr);
    auto* sync = sequencer->getChildByName ("IntSync");

    if (sync == nullptr)
        sync = sequencer->createNewChildElement ("IntSync");

    // Each pattern at its own tempo; following the host, both at its tempo: the first pattern's, or --tempo's.
    const struct
    {
        const char* sync;
        const char* hostTempo;
        double passSeconds;
    } cases[] = {
        { "on", nullptr, 2.0 + 60.0 / 90.0 * 4.0 },
        { "off", nullptr, 2.0 + 2.0 },
        { "off", "150", 1.6 + 1.6 },
        { "on", "150", 1.6 + 1.6 },
    };

    constexpr double rate = 22050.0;
    constexpr int bars = 2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("sync ") + c.sync + ", host tempo " +
                      (c.hostTempo != nullptr ? c.hostTempo : "none"));
        sync->setAttribute ("state", c.sync);
        const auto file = writeState (*state, folder.getChildFile ("sync.xml"));
        juce::StringArray args { "--state", file.getFullPathName(), "--bars", juce::String (bars),
                                 "--rate",  juce::String (rate) };

        if (c.hostTempo != nullptr)
            args.addArray ({ "--tempo", c.hostTempo });

        const auto busses = render (args, folder, "sync");
        const auto playFrames = (std::int64_t) std::floor (bars * c.passSeconds * rate + 1.0e-6);
        EXPECT_EQ (busses.frames, playFrames + (std::int64_t) std::llround (tailSeconds * rate));
    }
}

/** One render of every kind at one sample rate each: 15 tests that CTest can spread over the cores, as the
    renders at a block of one sample take their time (minutes under the sanitizers). */
class RenderBlocks : public RenderTiming, public ::testing::WithParamInterface<std::tuple<const char*, const char*>>
{
};

TEST_P (RenderBlocks, EveryRenderIsTheSameSampleForSampleWhateverTheBlockSize)
{
    const juce::String what = std::get<0> (GetParam());
    const auto* rate = std::get<1> (GetParam());

    // A saved state whose chain runs through three patterns of the odd meters' bank: lengths and scales
    // that end their passes between samples.
    auto* chain = state->getChildByName ("KVState") != nullptr
                      ? state->getChildByName ("KVState")->getChildByName ("ChainPatterns")
                      : nullptr;
    ASSERT_NE (chain, nullptr);
    chain->setAttribute ("first", 0);
    chain->setAttribute ("last", 2);
    chain->setAttribute ("bank", 7);
    const auto stateFile = writeState (*state, folder.getChildFile ("chain.xml"));
    const auto midiFile = writeMidiFile (folder.getChildFile ("notes.mid"));

    const std::map<juce::String, juce::StringArray> renders {
        { "pattern", { "--pattern", "1", "--bars", "2" } },
        { "patternAtTheHostsTempo", { "--pattern", "87", "--bars", "4", "--tempo", "120" } },
        { "chain", { "--state", stateFile.getFullPathName(), "--bars", "1" } },
        { "demonstration", {} },
        { "midiFile", { "--midi", midiFile.getFullPathName() } },
    };
    ASSERT_EQ (renders.count (what), 1u);
    Busses reference;

    for (const auto* block : { "512", "1", "7", "64", "4096" })
    {
        auto args = renders.at (what);
        args.addArray ({ "--rate", rate, "--block", block });
        const auto busses = render (args, folder, "blocks");

        if (reference.channels.empty())
        {
            reference = busses;
            ASSERT_EQ (reference.channels.size(), 16u);
            const auto& left = reference.channels[0];
            EXPECT_TRUE (std::any_of (left.begin(), left.end(), [] (float v) { return std::abs (v) > 0.01f; }))
                << "a silent render would prove nothing";
            continue;
        }

        ASSERT_EQ (busses.frames, reference.frames) << "block " << block;
        EXPECT_TRUE (busses.mixFile == reference.mixFile) << "block " << block << ": the mix differs";

        for (size_t ch = 0; ch < reference.channels.size(); ++ch)
        {
            const auto& a = busses.channels[ch];
            const auto& b = reference.channels[ch];
            const auto differ = std::mismatch (a.begin(), a.end(), b.begin());
            EXPECT_TRUE (differ.first == a.end()) << "block " << block << ", channel " << ch
                                                  << ": first difference at sample " << (differ.first - a.begin());
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryKindAndRate, RenderBlocks,
                          ::testing::Combine (::testing::Values ("pattern", "patternAtTheHostsTempo", "chain",
                                                                 "demonstration", "midiFile"),
                                              ::testing::Values ("44100", "48000", "96000")),
                          [] (const auto& info)
                          { return std::string (std::get<0> (info.param)) + "_" + std::get<1> (info.param); });

TEST_F (RenderTiming, AChainThatWouldPlayLongerThanADayIsRefusedBeforeItStarts)
{

    // The longest passes the plug-in plays: twelve patterns of 16 steps, three a beat, at 30 beats per minute,
    // 128 s in all; a thousand of them are 35.6 hours.
    int slot = 0;

    for (auto* pattern = patternBank (*state)->getChildByName ("Pattern"); pattern != nullptr && slot < 12;
         pattern = pattern->getNextElementWithTagName ("Pattern"), ++slot)
    {
        pattern->setAttribute ("length", 16);
        pattern->setAttribute ("scale", 3);
        pattern->setAttribute ("tempo", 30);
        pattern->setAttribute ("shuffle", 0);
    }

    auto* chain = state->getChildByName ("KVState")->getChildByName ("ChainPatterns");
    chain->setAttribute ("first", 0);
    chain->setAttribute ("last", 11);
    chain->setAttribute ("bank", 0);
    const auto file = writeState (*state, folder.getChildFile ("day.xml"));

    const struct
    {
        int bars;
        const char* refusal; // nullptr: the render may start
    } cases[] = {
        { 1000, "1000 passes of the chain last 128000.0 s, beyond the 24 hours a render may last" },
        { 676, "676 passes of the chain last 86528.0 s, beyond the 24 hours a render may last" },
        { 675, nullptr }, // 86,400 s: a day exactly
        { 674, nullptr }, // 86,272 s
    };

    juce::TemporaryFile support ("support");
    const ScopedPluginFactory factory ([&] { return TestDrumMachine::start (support.getFile()).release(); });
    const auto output = folder.getChildFile ("day.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bars);
        juce::String error;
        const auto options = RenderOptions::parse (
            { "--state", file.getFullPathName(), "--bars", juce::String (c.bars), output.getFullPathName() }, folder,
            error);
        ASSERT_TRUE (error.isEmpty()) << error;

        // A render that may start is then stopped by the free space it would need, before it writes anything.
        const auto result = RenderJob (options, [] (const juce::File&) { return (juce::int64) 0; }).run();

        if (c.refusal != nullptr)
            EXPECT_EQ (result.error, c.refusal);
        else
            EXPECT_TRUE (result.error.startsWith ("not enough free space")) << result.error;

        EXPECT_FALSE (output.exists());
    }
}
