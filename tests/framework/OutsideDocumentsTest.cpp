// Every document the plug-in reads comes from outside: a host's blob, the settings file, the user's
// presets, banks and maps. Whatever they hold, the plug-in must stay whole.

#include "../support/AllocationCounter.h"
#include "../support/DocumentTestPlugins.h"
#include "../support/MessageLoop.h"
#include "../support/TestDrumMachine.h"
#include "../support/TimeLimits.h"
#include "KarvelonPattern.h"
#include "files/RegularFile.h"
#include "resources/PluginUtilities.h"
#include "state/StateBlob.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifndef KARVELON_MUTATION_CASES
#define KARVELON_MUTATION_CASES 4000
#endif

namespace
{
using Bytes = std::string;

/** The bytes of JUCE's binary XML form around a text, with the length field as given. */
Bytes wrapAsBlob (const Bytes& text, juce::uint32 declaredLength)
{
    Bytes blob (8, '\0');
    const juce::uint32 words[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                   juce::ByteOrder::swapIfBigEndian (declaredLength) };
    std::memcpy (blob.data(), words, sizeof (words));
    return blob + text + '\0';
}

Bytes wrapAsBlob (const Bytes& text)
{
    return wrapAsBlob (text, (juce::uint32) text.size());
}

Bytes repeated (const Bytes& piece, int times)
{
    Bytes text;
    text.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

Bytes randomBytes (size_t size, unsigned seed)
{
    std::mt19937 random (seed);
    Bytes bytes (size, '\0');

    for (auto& b : bytes)
        b = (char) (random() & 0xff);

    return bytes;
}

/** The ways a document reaches the plug-in. */
struct Channel
{
    const char* name;
    std::function<void (BasePlugin&, const Bytes&, const juce::File&)> deliver;
};

void writeBytes (const juce::File& file, const Bytes& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

const Channel channels[] = {
    { "state blob",
      [] (BasePlugin& p, const Bytes& b, const juce::File&)
      {
          const auto blob = wrapAsBlob (b);
          p.setStateInformation (blob.data(), (int) blob.size());
      } },
    { "raw state bytes",
      [] (BasePlugin& p, const Bytes& b, const juce::File&) { p.setStateInformation (b.data(), (int) b.size()); } },
    { "program blob",
      [] (BasePlugin& p, const Bytes& b, const juce::File&)
      {
          const auto blob = wrapAsBlob (b);
          p.setCurrentProgramStateInformation (blob.data(), (int) blob.size());
      } },
    { "settings file",
      [] (BasePlugin& p, const Bytes& b, const juce::File& f)
      {
          writeBytes (f, b);
          p.loadUserSettings (f);
      } },
    { "preset file",
      [] (BasePlugin& p, const Bytes& b, const juce::File& f)
      {
          writeBytes (f, b);
          p.loadCurrentPreset (f);
          p.loadPreset (f, 77);
      } },
    { "bank file",
      [] (BasePlugin& p, const Bytes& b, const juce::File& f)
      {
          writeBytes (f, b);
          p.loadPresetBank (f);
      } },
    { "map file",
      [] (BasePlugin& p, const Bytes& b, const juce::File& f)
      {
          writeBytes (f, b);
          p.loadMidiCCMap (f);
      } },
};

/** Everything a document can change, as text. */
juce::String snapshot (BasePlugin& plugin)
{
    return XmlHelpers::toText (*plugin.exportPluginStateInformationToXml()) +
           XmlHelpers::toText (*plugin.exportUserSettingsToXml());
}

/** A plug-in at preset 3 with an unsaved edit: a refused document that re-applied the current preset
    would throw the edit away, and the snapshot would show it. */
std::unique_ptr<NamedTestPlugin> startSettled (const juce::File& support)
{
    auto plugin = startFixturePlugin (support);
    plugin->setCurrentPreset (3);
    EXPECT_EQ (plugin->getPresetStoringType(), BasePlugin::onDemand);
    plugin->processParameterAsFloat01 (0, 0.875f);
    EXPECT_NE (plugin->getPreset (3)->getParam (0), 0.875f);
    return plugin;
}

const char* const presetOf =
    R"(<Preset application="TestPlugin" name="p"><param name="Param 0" value="0.5"/></Preset>)";
} // namespace

TEST (OutsideDocuments, MalformedInputsLeaveAWholePluginAndRefusedOnesChangeNothing)
{
    struct Input
    {
        const char* what;
        Bytes bytes;
        bool changesNothing;
        bool big = false; // read only as a blob and as a bank: parsing megabytes takes a while
    };

    const Bytes hugeValue (4 * 1024 * 1024, '7');
    const Bytes bigBank = "<PresetBank name=\"big\"><PresetGroup name=\"all\">" + repeated (presetOf, 10000) +
                          "</PresetGroup>" + repeated ("<PresetGroup/>", 10000) + "</PresetBank>";
    const Bytes stateStart = R"(<PluginState application="TestPlugin">)";

    const Input inputs[] = {
        { "empty", "", true },
        { "not XML", "this is not a document", true },
        { "binary garbage", randomBytes (4096, 1), true },
        { "binary garbage with a state's start", stateStart + randomBytes (4096, 2), true },
        { "deep nesting", stateStart + repeated ("<ParametersState>", 300000), true },
        { "recursive entity", R"(<!DOCTYPE a [<!ENTITY y "&.y;">]><PluginState application="TestPlugin" x="&y;"/>)",
          true },
        { "wrong root",
          R"(<PluginStat application="TestPlugin"><ParametersState><param name="Param 0" value="0.9"/></ParametersState></PluginStat>)",
          true },
        { "foreign application",
          R"(<PluginState application="Other"><ParametersState><param name="Param 0" value="0.9"/></ParametersState></PluginState>)",
          true },
        { "truncated state",
          R"(<PluginState application="TestPlugin"><ParametersState><param name="Param 0" value="0.9"/></Parame)",
          true },
        { "huge attribute values",
          "<PluginState application=\"TestPlugin\"><ParametersState><param name=\"" + hugeValue +
              "\" value=\"1\"/><param name=\"Param 1\" value=\"" + hugeValue +
              "\"/></ParametersState><PresetsState currentPreset=\"" + hugeValue + "\"/></PluginState>",
          false, true },
        { "non-finite state values",
          R"(<PluginState application="TestPlugin"><ParametersState><param name="Param 0" value="nan"/><param name="Param 1" value="inf"/><param name="Param 2" value="-1e400"/></ParametersState></PluginState>)",
          false },
        { "non-finite preset values",
          R"(<Preset application="TestPlugin" name="n"><param name="Param 0" value="NaN"/><param name="Param 1" value="-Infinity"/></Preset>)",
          false },
        { "out-of-range indices",
          R"(<PluginState application="TestPlugin"><PresetsState currentPreset="200"/><PresetsState currentPreset="-3"/><MidiCCMap application="TestPlugin"><assign param="Param 0" CC="999"/><assign param="Param 0" CC="-2"/><assign param="Midi Activity" CC="3"/></MidiCCMap></PluginState>)",
          false },
        { "10,000 presets in a bank", bigBank, false },
        { "10,000 presets in a state",
          stateStart + "<PresetsState currentPreset=\"127\">" + bigBank + "</PresetsState></PluginState>", false },
        { "10 MB state",
          stateStart + "<ParametersState>" + repeated (R"(<param name="Param 1" value="0.25"/>)", 280000) +
              "</ParametersState></PluginState>",
          false, true },
        { "10 MB of garbage", randomBytes (10 * 1024 * 1024, 3), true, true },
        { "another plug-in's preset",
          R"(<Preset application="Other" name="x"><param name="Param 0" value="0.1"/></Preset>)", true },
        { "a preset without application", R"(<Preset name="x"><param name="Param 0" value="0.1"/></Preset>)", true },
        { "a bank inside another root", R"(<Banks><PresetBank name="x"/></Banks>)", true },
        { "nesting hidden by a comment inside each tag", stateStart + repeated ("<ParametersState <!-- > -->>", 300000),
          true },
        { "nesting hidden by an instruction inside each tag", stateStart + repeated ("<a <?p > ?>>", 300000), true },
        { "invalid UTF-8 after a state", stateStart + "</PluginState>\xe2", true },
        { "invalid UTF-8 inside a state", stateStart + "\xff\xc3<ParametersState/></PluginState>", false },
        { "relative and odd paths",
          R"(<UserSettings application="TestPlugin"><PluginDirectories><RecentlyUsed dir="../.."/></PluginDirectories><ResourcesSettings><Presets default="userDefinedPresets" file="~/bank"/><MidiCCMap default="userDefinedMidiCCMap" file=""/></ResourcesSettings></UserSettings>)",
          false },
    };

    const juce::TemporaryFile support ("support"), file ("document");

    for (const auto& input : inputs)
    {
        auto plugin = startSettled (support.getFile());

        for (const auto& channel : channels)
        {
            if (input.big && channel.name != channels[0].name && channel.name != channels[1].name &&
                channel.name != channels[5].name)
                continue;

            const auto before = snapshot (*plugin);
            const auto started = std::chrono::steady_clock::now();
            channel.deliver (*plugin, input.bytes, file.getFile());
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

            const std::string context = std::string (input.what) + " through " + channel.name;
            expectConsistent (*plugin, context);
            // A hang, not a slow machine: under the sanitizers on a loaded machine the largest inputs
            // take several seconds.
            EXPECT_LT (seconds, 30.0) << context;

            if (input.changesNothing)
            {
                EXPECT_EQ (snapshot (*plugin), before) << context;
            }
        }
    }
}

TEST (OutsideDocuments, BlobHeadersThatLieAreRefused)
{
    const juce::TemporaryFile support ("support");
    auto plugin = startSettled (support.getFile());
    const Bytes state =
        R"(<PluginState application="TestPlugin"><ParametersState><param name="Param 0" value="0.9"/></ParametersState></PluginState>)";
    const auto before = snapshot (*plugin);

    const Bytes blobs[] = {
        wrapAsBlob (state, 0),
        wrapAsBlob (state, 0x80000000u),                // a negative length
        wrapAsBlob (state, 40),                         // the text cut short: not a whole document
        wrapAsBlob (state).substr (0, 8),               // a header alone
        wrapAsBlob (state).substr (0, 60),              // the blob cut short
        Bytes ("XC2!") + wrapAsBlob (state).substr (4), // another magic number
    };

    for (const auto& blob : blobs)
    {
        plugin->setStateInformation (blob.data(), (int) blob.size());
        EXPECT_EQ (snapshot (*plugin), before);
    }

    plugin->setStateInformation (nullptr, 0);
    plugin->setStateInformation (state.data(), -1);
    EXPECT_EQ (snapshot (*plugin), before);

    // The same text with an honest header, and a length beyond the bytes given, is read.
    for (const auto& blob : { wrapAsBlob (state), wrapAsBlob (state, 0x7fffffffu) })
    {
        plugin->processParameterAsFloat01 (0, 0.5f);
        plugin->setStateInformation (blob.data(), (int) blob.size());
        EXPECT_FLOAT_EQ (plugin->getParameter (0), 0.9f);
    }
}

namespace
{
/** Small damage of the kinds that real files suffer: flipped bits, cut elements, swapped attributes,
    repeated chunks, lost tails. */
Bytes mutate (Bytes text, std::mt19937& random)
{
    const auto pick = [&random] (size_t n) { return n == 0 ? (size_t) 0 : (size_t) (random() % n); };
    const int steps = 1 + (int) pick (4);

    for (int s = 0; s < steps && ! text.empty(); ++s)
    {
        switch (pick (6))
        {
            case 0: // flip a bit
                text[pick (text.size())] ^= (char) (1 << pick (8));
                break;

            case 1: // replace a byte with markup or a digit
                text[pick (text.size())] = "<>/\"=-.9e\0"[pick (10)];
                break;

            case 2: // cut from one '<' to a later '>'
            {
                const auto from = text.find ('<', pick (text.size()));
                const auto to = from == Bytes::npos ? Bytes::npos : text.find ('>', from + 1 + pick (200));

                if (to != Bytes::npos)
                    text.erase (from, to - from + 1);
                break;
            }

            case 3: // swap two attribute values
            {
                const auto a = text.find ("=\"", pick (text.size()));
                const auto b = a == Bytes::npos ? Bytes::npos : text.find ("=\"", a + 2 + pick (400));

                if (b != Bytes::npos)
                {
                    const auto aEnd = text.find ('"', a + 2), bEnd = text.find ('"', b + 2);

                    if (aEnd != Bytes::npos && bEnd != Bytes::npos && aEnd < b)
                    {
                        const auto first = text.substr (a + 2, aEnd - a - 2),
                                   second = text.substr (b + 2, bEnd - b - 2);
                        text.replace (b + 2, second.size(), first);
                        text.replace (a + 2, first.size(), second);
                    }
                }
                break;
            }

            case 4: // repeat a chunk
            {
                const auto from = pick (text.size());
                text.insert (pick (text.size()), text.substr (from, 1 + pick (300)));
                break;
            }

            default: // lose the tail
                text.resize (pick (text.size()));
                break;
        }
    }

    return text;
}
} // namespace

namespace
{
struct Seed
{
    Bytes text;
    int channel;
};

/** Valid documents with some variety, one for each channel but the raw bytes, made by a plug-in that
    names file as its user-defined bank. */
std::vector<Seed> makeSeeds (const juce::File& support, const juce::File& file)
{
    auto source = startSettled (support);
    source->readPresetBankFromXml (*XmlHelpers::parse (juce::String (
        R"(<PresetBank name="b"><PresetGroup name="g"><Preset application="TestPlugin" name="x"><param name="Param 0" value="0.75"/></Preset></PresetGroup>
           <PresetGroup name="h"><Preset application="TestPlugin" name="y"><param name="Param 1" value="0.125"/></Preset></PresetGroup></PresetBank>)")));
    source->mapMidiCCToParameter (7, 0);
    source->mapMidiCCToParameter (64, 2);
    source->defaultPresetsMode = 2;
    source->userDefinedPresetsFile = file;

    const auto text = [] (const std::unique_ptr<juce::XmlElement>& e) { return XmlHelpers::toText (*e).toStdString(); };
    return { { text (source->exportPluginStateInformationToXml()), 0 },
             { text (source->exportCurrentProgramStateInformationToXml()), 2 },
             { text (source->exportUserSettingsToXml()), 3 },
             { text (source->dumpPresetToXml (1)), 4 },
             { text (source->dumpPresetBankToXml()), 5 },
             { text (source->exportMidiCCMapToXml()), 6 } };
}

/** What damaged documents take to reach the product against what the whole documents they were made from
    take through the same channels, in processor time. Damage may stop a reader early; it must never make
    one work much harder. The damaged ones take 0.5 to 1.5 times as much, on a loaded machine (measured);
    a reader that refused by reading the document once more for each of 64 shorter ends would take 7.6
    times as much (measured on such a reader). A way in is a seed and the channel it goes through. */
class DamagedDocumentCosts
{
public:
    /** Runs deliver, a damaged document's way in, and adds its processor time to the way's. */
    template <typename Deliver>
    void timeDamaged (size_t way, Deliver&& deliver)
    {
        const auto started = threadCpuSeconds();
        deliver();
        auto& cost = costs[way];
        cost.damagedSeconds += threadCpuSeconds() - started;
        ++cost.numDamaged;
    }

    /** After the first and then every wholeEvery-th damaged document of a way, runs deliverWhole, which hands
        the way's seed over whole, and notes its processor time; answers whether it ran. Timed among the
        damaged ones, the whole ones meet the same state of the machine (its caches, the other programs on
        it) as the damaged ones. */
    template <typename DeliverWhole>
    bool timeWholeNowAndThen (size_t way, DeliverWhole&& deliverWhole)
    {
        auto& cost = costs[way];

        if ((cost.numDamaged - 1) % wholeEvery != 0)
            return false;

        const auto started = threadCpuSeconds();
        deliverWhole();
        cost.wholeSeconds.push_back (threadCpuSeconds() - started);
        return true;
    }

    /** The damaged documents' processor time, in seconds. */
    double getDamagedSeconds() const
    {
        double seconds = 0.0;

        for (const auto& [way, cost] : costs)
            seconds += cost.damagedSeconds;

        return seconds;
    }

    /** What as many whole documents take through the same ways, each way's at the median of its whole
        ones, in seconds. */
    double getAsManyWholeSeconds() const
    {
        double seconds = 0.0;

        for (const auto& [way, cost] : costs)
        {
            auto times = cost.wholeSeconds;
            std::nth_element (times.begin(), times.begin() + (long) times.size() / 2, times.end());
            seconds += cost.numDamaged * times[times.size() / 2];
        }

        return seconds;
    }

private:
    static constexpr int wholeEvery = 16;

    struct Cost
    {
        double damagedSeconds = 0.0;
        int numDamaged = 0;
        std::vector<double> wholeSeconds;
    };

    std::map<size_t, Cost> costs;
};
} // namespace

TEST (OutsideDocuments, ThousandsOfDamagedDocumentsEachLeaveAWholePlugin)
{
    const juce::TemporaryFile support ("support"), file ("document");
    const auto seeds = makeSeeds (support.getFile(), file.getFile());

    auto plugin = startSettled (support.getFile());
    std::mt19937 random (20261214);
    DamagedDocumentCosts costs;

    for (int n = 0; n < KARVELON_MUTATION_CASES; ++n)
    {
        const auto& seed = seeds[(size_t) n % seeds.size()];
        const auto damaged = mutate (seed.text, random);
        const auto channelIndex = (size_t) (n % 7 == 6 ? 1 : seed.channel);
        const auto& channel = channels[channelIndex];

        const auto way = (size_t) n % seeds.size() * std::size (channels) + channelIndex;
        costs.timeDamaged (way, [&] { channel.deliver (*plugin, damaged, file.getFile()); });
        expectConsistent (*plugin, "case " + std::to_string (n) + " through " + channel.name);

        if (::testing::Test::HasFatalFailure())
            FAIL() << "damaged document:\n" << damaged;

        costs.timeWholeNowAndThen (way, [&] { channel.deliver (*plugin, seed.text, file.getFile()); });
    }

    const auto ratio = costs.getDamagedSeconds() / costs.getAsManyWholeSeconds();
    std::cout << KARVELON_MUTATION_CASES << " damaged documents in " << costs.getDamagedSeconds()
              << " s of processor time, " << ratio << " times what whole ones take\n";
    EXPECT_LT (ratio, 3.0);
}

namespace
{
/** Nesting whose tags hold, or are followed by, every kind of markup a reader skips or must read
    through: comments, instructions, CDATA, quoted '<' and '>', references. Some forms are not XML
    (markup inside a tag), which an older depth check and JUCE's parser read differently. */
Bytes hostileNesting (std::mt19937& random, int levels)
{
    const char* const insideTag[] = { "", " q='<x>'", " q=\">\"", " q=\"&lt;&#62;\"", " <!-- > -->", " <?p > ?>" };
    const char* const afterTag[] = { "", "<!-- <x> -->", "<?pi <x>?>", "<![CDATA[<x>]]>", "&lt;x&gt;", "&#60;" };
    Bytes text;

    for (int level = 0; level < levels; ++level)
        text += Bytes ("<g") + insideTag[random() % std::size (insideTag)] + ">" +
                afterTag[random() % std::size (afterTag)];

    if (random() % 2 == 0)
        text += repeated ("</g>", levels);

    return text;
}

/** Bytes that are not valid UTF-8: stray continuations, lead bytes without their rest, overlong forms,
    surrogates, values beyond U+10FFFF. */
Bytes invalidUtf8 (std::mt19937& random)
{
    const char* const forms[] = { "\x80",         "\xbf",     "\xc3",         "\xe2\x82",
                                  "\xf0\x9f\xa5", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                  "\xfe",         "\xff" };
    return forms[random() % std::size (forms)];
}

/** The text a channel hands to the parser (a blob's text is the same bytes). */
bool isRefusedByTheParser (const Bytes& bytes)
{
    return XmlHelpers::parse (bytes.data(), bytes.size()) == nullptr;
}
} // namespace

TEST (OutsideDocuments, HostileNestingAndInvalidUtf8ThroughEveryChannelChangeNothingWhenRefused)
{
    const juce::TemporaryFile support ("support"), file ("document");
    const auto seeds = makeSeeds (support.getFile(), file.getFile());
    auto plugin = startSettled (support.getFile());
    KarvelonPattern pattern;
    std::mt19937 random (101014);
    const int levelChoices[] = { 3, XmlHelpers::maxNestingDepth - 4, XmlHelpers::maxNestingDepth,
                                 XmlHelpers::maxNestingDepth + 1, 20000 };
    int refused = 0, read = 0;

    for (int n = 0; n < KARVELON_MUTATION_CASES / 2; ++n)
    {
        const auto& seed = seeds[(size_t) n % seeds.size()];
        auto text = seed.text;

        // The nesting goes in after some '>' of the valid document, the bad bytes anywhere.
        if (random() % 4 != 0)
        {
            const auto at = text.find ('>', random() % text.size());

            if (at != Bytes::npos)
                text.insert (at + 1, hostileNesting (random, levelChoices[random() % std::size (levelChoices)]));
        }

        for (int bad = (int) (random() % 3); --bad >= 0;)
            text.insert (random() % (text.size() + 1), invalidUtf8 (random));

        const auto context = "case " + std::to_string (n) + ": " + text.substr (0, 300);

        if (n % 7 == 6)
        {
            // The drum machine's pattern documents go through the same reader.
            if (const auto root = XmlHelpers::parse (text.data(), text.size()))
                pattern.importFromXml (*root);

            EXPECT_GE (pattern.getLength(), 1) << context;
            continue;
        }

        const auto& channel = channels[(size_t) seed.channel];
        const auto before = snapshot (*plugin);
        channel.deliver (*plugin, text, file.getFile());
        expectConsistent (*plugin, context);

        if (isRefusedByTheParser (text))
        {
            ++refused;
            ASSERT_EQ (snapshot (*plugin), before) << context;
        }
        else
            ++read;

        if (::testing::Test::HasFatalFailure())
            FAIL() << context;
    }

    // The generator must exercise both outcomes, or it tests nothing.
    EXPECT_GT (refused, KARVELON_MUTATION_CASES / 20);
    EXPECT_GT (read, KARVELON_MUTATION_CASES / 20);
}

TEST (OutsideDocuments, SavingStaysQuickAfterABankOfAHundredThousandEmptyGroups)
{
    const juce::TemporaryFile support ("support"), file ("bank");
    auto plugin = startSettled (support.getFile());
    writeBytes (file.getFile(), "<PresetBank><PresetGroup name=\"kit\">" + Bytes (presetOf) + "</PresetGroup>" +
                                    repeated ("<PresetGroup/>", 100000) + "</PresetBank>");
    plugin->loadPresetBank (file.getFile());
    ASSERT_EQ (plugin->getPresetName (0), "p");

    // This thread's processor time, which a busy machine does not lengthen (all the saving runs here).
    const auto started = threadCpuSeconds();

    for (int i = 0; i < 5; ++i)
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        EXPECT_LT (state.getSize(), 200000u);
        EXPECT_TRUE (plugin->savePresetBank (file.getFile()));
    }

    EXPECT_LT (threadCpuSeconds() - started, 2.0 * sanitizerSlowdown);
    EXPECT_LE (plugin->getNumOfGroups(), plugin->getNumOfPresets() + 2);
}

namespace
{
/** A path that names no regular file, or one too big to read, and how to make it. */
struct HostilePath
{
    const char* what;
    std::function<juce::File (const juce::File& folder)> make;
};

juce::File linkTo (const juce::File& folder, const char* name, const char* target)
{
    const auto link = folder.getChildFile (name);
    EXPECT_EQ (::symlink (target, link.getFullPathName().toRawUTF8()), 0) << name;
    return link;
}

const HostilePath hostilePaths[] = {
    { "a character device", [] (const juce::File&) { return juce::File ("/dev/zero"); } },
    { "a link to a character device", [] (const juce::File& f) { return linkTo (f, "random", "/dev/urandom"); } },
    { "a named pipe",
      [] (const juce::File& f)
      {
          const auto pipe = f.getChildFile ("pipe");
          EXPECT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
          return pipe;
      } },
    { "a link to a named pipe",
      [] (const juce::File& f)
      {
          const auto pipe = f.getChildFile ("pipe2");
          EXPECT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
          return linkTo (f, "pipelink", pipe.getFullPathName().toRawUTF8());
      } },
    { "a directory", [] (const juce::File& f) { return f; } },
    { "a symlink loop",
      [] (const juce::File& f)
      {
          linkTo (f, "loop-a", f.getChildFile ("loop-b").getFullPathName().toRawUTF8());
          return linkTo (f, "loop-b", f.getChildFile ("loop-a").getFullPathName().toRawUTF8());
      } },
    { "a file over the size limit",
      [] (const juce::File& f)
      {
          // Sparse: it takes no room on disk, but reading it would take 64 MB and more.
          const auto big = f.getChildFile ("big.xml");
          juce::FileOutputStream out (big);
          out.write ("<PresetBank>", 12);
          out.flush();
          EXPECT_EQ (::truncate (big.getFullPathName().toRawUTF8(), RegularFile::maxDocumentBytes + 1), 0);
          return big;
      } },
    { "an unreadable file",
      [] (const juce::File& f)
      {
          const auto locked = f.getChildFile ("locked.xml");
          locked.replaceWithText (presetOf);
          locked.setReadOnly (true);
          ::chmod (locked.getFullPathName().toRawUTF8(), 0);
          return locked;
      } },
    { "a missing file", [] (const juce::File& f) { return f.getChildFile ("missing.xml"); } },
};

long peakResidentKilobytes()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/** Runs load on another thread; false when it has not returned within the time. A pipe that blocked is
    then opened from here, so the stuck reader sees its end and the thread can be joined. */
bool returnsWithin (double seconds, const juce::File& path, std::function<void()> load)
{
    auto done = std::async (std::launch::async, std::move (load));

    if (done.wait_for (std::chrono::duration<double> (seconds)) == std::future_status::ready)
        return true;

    const auto fd = ::open (path.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);

    if (fd >= 0)
        ::close (fd);

    done.wait();
    return false;
}

// A refusal takes milliseconds and a read that blocks on a pipe never returns: the limit lies between, with
// room for the sanitizers.
constexpr double atOnceSeconds = 1.0 * sanitizerSlowdown;

// A whole start-up of the plug-in reads its settings, bank and map; on a loaded machine that can take
// seconds of waiting for a core. The fault these limits catch, a read stuck on a pipe, never returns,
// so the generous wait catches it as well.
constexpr double startUpSeconds = generousWaitMs / 1000.0;
} // namespace

TEST (OutsideDocuments, PathsThatNameNoRegularFileAreRefusedAtOnceAtStartUpAndThroughEveryLoad)
{
    // As root every file can be read, so an unreadable file cannot be made.
    const bool root = ::geteuid() == 0;

    for (const auto& hostile : hostilePaths)
    {
        if (root && std::string (hostile.what) == "an unreadable file")
        {
            std::cout << "Skipping \"" << hostile.what << "\": running as root\n";
            continue;
        }

        SCOPED_TRACE (hostile.what);
        const juce::TemporaryFile folderName ("paths");
        const auto folder = folderName.getFile();
        ASSERT_TRUE (folder.createDirectory());
        const auto path = hostile.make (folder);
        const auto before = peakResidentKilobytes();

        juce::MemoryBlock bytes;
        const auto result = RegularFile::read (path, bytes);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        EXPECT_EQ (bytes.getSize(), 0u);

        // At start-up: the settings file itself, and the bank and map files the settings name.
        const juce::TemporaryFile support ("support");
        ASSERT_TRUE (support.getFile().createDirectory());
        const auto settings = support.getFile().getChildFile ("TestPlugin.ini");
        ASSERT_EQ (::symlink (path.getFullPathName().toRawUTF8(), settings.getFullPathName().toRawUTF8()), 0);
        std::unique_ptr<NamedTestPlugin> plugin;
        EXPECT_TRUE (returnsWithin (startUpSeconds, path, [&] { plugin = startFixturePlugin (support.getFile()); }));
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->defaultPresetsMode, 0);

        settings.deleteFile();
        settings.replaceWithText ("<UserSettings application=\"TestPlugin\"><ResourcesSettings><Presets "
                                  "default=\"userDefinedPresets\" file=\"" +
                                  path.getFullPathName() + "\"/><MidiCCMap default=\"userDefinedMidiCCMap\" file=\"" +
                                  path.getFullPathName() + "\"/></ResourcesSettings></UserSettings>");
        EXPECT_TRUE (returnsWithin (startUpSeconds, path, [&] { plugin = startFixturePlugin (support.getFile()); }));
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->defaultPresetsMode, 2);
        EXPECT_EQ (plugin->getGroupName (0), "Not used");

        // Every load by path afterwards.
        const auto unchanged = snapshot (*plugin);
        const std::function<void (BasePlugin&)> loads[] = {
            [&] (BasePlugin& p) { p.loadUserSettings (path); }, [&] (BasePlugin& p) { p.loadCurrentPreset (path); },
            [&] (BasePlugin& p) { p.loadPreset (path, 5); },    [&] (BasePlugin& p) { p.loadPresetBank (path); },
            [&] (BasePlugin& p) { p.loadMidiCCMap (path); },
        };

        for (const auto& load : loads)
            EXPECT_TRUE (returnsWithin (atOnceSeconds, path, [&] { load (*plugin); }));

        EXPECT_EQ (snapshot (*plugin), unchanged);

        // A bundle resource that is such a path reads as an empty resource.
        {
            const juce::TemporaryFile resourcesName ("resources");
            ASSERT_TRUE (resourcesName.getFile().createDirectory());
            linkTo (resourcesName.getFile(), "hostile.xml", path.getFullPathName().toRawUTF8());
            const PluginBundle::ScopedResourcesFolder resources (resourcesName.getFile());
            std::unique_ptr<juce::MemoryBlock> block;
            EXPECT_TRUE (returnsWithin (atOnceSeconds, path,
                                        [&] { block = PluginUtilities::getPluginResource ("hostile.xml"); }));
            EXPECT_TRUE (block == nullptr || block->isEmpty());
            EXPECT_TRUE (PluginUtilities::getPluginResourceAsString ("hostile.xml").isEmpty());
        }

        // Nothing near the size limit was ever held.
        EXPECT_LT (peakResidentKilobytes() - before, 32 * 1024);
        ::chmod (path.getFullPathName().toRawUTF8(), 0600);
    }
}

//==============================================================================
// The drum machine's documents: the state with its patterns, outputs, modes and drum map, the settings,
// pattern files, pattern banks and drum maps.

namespace
{
/** The ways a drum-machine document reaches the product. */
struct MachineChannel
{
    const char* name;
    std::function<void (TestDrumMachine&, const Bytes&, const juce::File&)> deliver;
};

const MachineChannel machineChannels[] = {
    { "state blob",
      [] (TestDrumMachine& m, const Bytes& b, const juce::File&)
      {
          const auto blob = wrapAsBlob (b);
          m.setStateInformation (blob.data(), (int) blob.size());
      } },
    { "settings file",
      [] (TestDrumMachine& m, const Bytes& b, const juce::File& f)
      {
          writeBytes (f, b);
          m.loadUserSettings (f);
      } },
    { "pattern file",
      [] (TestDrumMachine& m, const Bytes& b, const juce::File& f)
      {
          writeBytes (f, b);
          m.loadEditedPattern (f);
      } },
    { "pattern bank file",
      [] (TestDrumMachine& m, const Bytes& b, const juce::File& f)
      {
          writeBytes (f, b);
          m.loadEditedPatternBank (f);
      } },
    { "drum map file",
      [] (TestDrumMachine& m, const Bytes& b, const juce::File& f)
      {
          writeBytes (f, b);
          m.loadDrumMap (f);
      } },
};

/** Everything a drum-machine document can change, as text. */
juce::String machineSnapshot (TestDrumMachine& machine)
{
    return XmlHelpers::toText (*machine.exportPluginStateInformationToXml()) +
           XmlHelpers::toText (*machine.exportUserSettingsToXml());
}

/** Every value a document reaches lies in its range, whatever the document held. */
void expectMachineInRange (TestDrumMachine& machine, const std::string& context)
{
    SCOPED_TRACE (context);
    expectConsistent (machine, context);
    auto& seq = machine.getKarvelonSeq();

    for (int v = 0; v < machine.getNumOfVoices(); ++v)
    {
        ASSERT_TRUE (machine.getCurrentOutputAssign (v) >= 1 && machine.getCurrentOutputAssign (v) <= 8) << v;
        ASSERT_TRUE (machine.getDefaultOutputAssign (v) >= 1 && machine.getDefaultOutputAssign (v) <= 8) << v;
    }

    ASSERT_TRUE (juce::isPositiveAndBelow (seq.getEditedPatternNumber(), KarvelonSeq::numPatterns));
    ASSERT_TRUE (seq.getChainFirst() <= seq.getChainLast() && seq.getChainLast() < KarvelonSeq::slotsPerBank);
    ASSERT_TRUE (juce::isPositiveAndBelow (seq.getChainBank(), KarvelonSeq::numBanks));
    ASSERT_TRUE (juce::isPositiveAndBelow (machine.getCore()->getTriggerOutputInstrument(), 8));

    for (int p = 0; p < KarvelonSeq::numPatterns; ++p)
    {
        const auto& pattern = seq.getPattern (p);
        ASSERT_TRUE (pattern.getLength() >= 1 && pattern.getLength() <= 16) << p;
        ASSERT_TRUE (pattern.getScale() == 3 || pattern.getScale() == 4 || pattern.getScale() == 6 ||
                     pattern.getScale() == 8)
            << p;
        ASSERT_TRUE (pattern.getShuffle() >= 0.0 && pattern.getShuffle() <= 0.8) << p;
        ASSERT_TRUE (pattern.getTempo() >= 30.0 && pattern.getTempo() <= 300.0) << p;

        for (int track = 0; track < KarvelonPattern::numTracks; ++track)
            for (int step = 0; step < KarvelonPattern::numSteps; ++step)
            {
                const int value = pattern.getStepValue (track, step);
                ASSERT_TRUE (value >= 0 && value <= 2 && (track != KarvelonPattern::accentTrack || value != 1))
                    << p << " " << track << " " << step;
            }
    }

    for (int key = 0; key < DrumMap::numKeys; ++key)
        ASSERT_TRUE (machine.getAssignedInstrument (key) >= DrumMap::unassigned &&
                     machine.getAssignedInstrument (key) < machine.getNumOfVoices())
            << key;
}

/** A product whose song differs from a fresh one in every document's values. */
std::unique_ptr<TestDrumMachine> startMachineWithASong (const juce::File& support)
{
    auto machine = TestDrumMachine::start (support);
    auto& seq = machine->getKarvelonSeq();

    for (int p = 0; p < 12; ++p)
    {
        seq.getPattern (p).setName ("Song " + juce::String (p));
        seq.getPattern (p).setLength (3 + p);
        seq.getPattern (p).setStepValue (p % 8, p, KarvelonStep::accentedValue);
    }

    seq.setEditedPatternNumber (7);
    machine->setChain (2, 5, 3);
    machine->setCurrentOutputAssign (4, 6);
    machine->setDefaultOutputAssign (2, 3);
    machine->getCore()->setTriggerOutputInstrument (5);
    machine->importDrumMapFromXml (*XmlHelpers::parse (
        juce::String (R"(<DrumMap ver="1.1" name="m"><assign midiKey="30" instrument="SD"/></DrumMap>)")));
    return machine;
}

const char* const machineStateStart = R"(<PluginState application="Karvelon">)";
} // namespace

TEST (OutsideDocuments, MalformedDrumMachineDocumentsLeaveAWholeMachineAndRefusedOnesChangeNothing)
{
    struct Input
    {
        const char* what;
        Bytes bytes;
        bool changesNothing;
    };

    const Bytes pattern = R"(<Pattern application="Karvelon" name="p" length="4"><BD>oooo</BD></Pattern>)";
    const Input inputs[] = {
        { "empty", "", true },
        { "binary garbage", randomBytes (4096, 11), true },
        { "deep nesting in a bank", "<PatternBank>" + repeated ("<Pattern>", 300000), true },
        { "a bank of another root", "<PatternBanks>" + pattern + "</PatternBanks>", true },
        { "a bank of foreign patterns",
          R"(<PatternBank><Pattern application="Other" name="x"/><Pattern name="y"/></PatternBank>)", true },
        { "a state of another plug-in",
          R"(<PluginState application="Other"><AudioOutputSettings><OutAssignations><BD out="4"/></OutAssignations></AudioOutputSettings></PluginState>)",
          true },
        { "a truncated state",
          Bytes (machineStateStart) + R"(<AudioOutputSettings><OutAssignations><BD out="4"/></OutAssign)", true },
        { "out-of-range values in a state",
          Bytes (machineStateStart) +
              R"(<KVState><ChainPatterns first="-9" last="400" bank="2147483648"/></KVState><InternalSequencer><DMSeqEditionState><EditedPattern value="-2147483649"/></DMSeqEditionState></InternalSequencer><AudioOutputSettings><TriggerOut state="on" instrument="ZZ"/><OutAssignations><BD out="0"/><SD out="-1"/><LT out="99999999999"/><AC out="2"/></OutAssignations></AudioOutputSettings><PatternsState><PatternBank><Pattern application="Karvelon" length="-5" scale="5" shuffle="nan" tempo="1e308"><AC>oOoO</AC><BD>9999</BD></Pattern></PatternBank></PatternsState><DrumMap ver="1.1"><assign midiKey="200" instrument="BD"/><assign midiKey="-1" instrument="SD"/><assign midiKey="40" instrument="AC"/></DrumMap></PluginState>)",
          false },
        { "out-of-range values in the settings",
          R"(<UserSettings application="Karvelon"><AudioOutputSettings><OutAssignations><BD out="12"/><CH out="-3"/></OutAssignations></AudioOutputSettings><InternalSequencer><HostPlayDetection type="7"/></InternalSequencer><ResourcesSettings><DMSeqRes><Patterns default="userDefinedPatterns" file="../../x"/></DMSeqRes><DrumMap default="userDefinedDrumMap" file="~/map"/></ResourcesSettings></UserSettings>)",
          false },
        { "100,000 patterns in a bank", "<PatternBank>" + repeated (pattern, 100000) + "</PatternBank>", false },
        { "a pattern with huge tracks",
          R"(<Pattern application="Karvelon"><BD>)" + repeated ("oO.", 1000000) + "</BD></Pattern>", false },
        { "a drum map of another root", R"(<DrumMaps><assign midiKey="40" instrument="BD"/></DrumMaps>)", true },
    };

    const juce::TemporaryFile support ("support"), file ("document");

    for (const auto& input : inputs)
    {
        auto machine = startMachineWithASong (support.getFile());

        for (const auto& channel : machineChannels)
        {
            const auto before = machineSnapshot (*machine);
            const auto started = std::chrono::steady_clock::now();
            channel.deliver (*machine, input.bytes, file.getFile());
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

            const std::string context = std::string (input.what) + " through " + channel.name;
            expectMachineInRange (*machine, context);
            EXPECT_LT (seconds, 30.0) << context;

            if (input.changesNothing)
            {
                EXPECT_EQ (machineSnapshot (*machine), before) << context;
            }
        }
    }
}

TEST (OutsideDocuments, ThousandsOfDamagedDrumMachineDocumentsEachLeaveAWholeMachine)
{
    const juce::TemporaryFile support ("support"), file ("document");
    auto machine = startMachineWithASong (support.getFile());

    const auto text = [] (const std::unique_ptr<juce::XmlElement>& e) { return XmlHelpers::toText (*e).toStdString(); };
    auto& seq = machine->getKarvelonSeq();
    const std::vector<std::pair<Bytes, int>> seeds = {
        { text (machine->exportPluginStateInformationToXml()), 0 },
        { text (machine->exportUserSettingsToXml()), 1 },
        { text (seq.exportEditedPatternToXml()), 2 },
        { text (seq.exportEditedPatternBankToXml()), 3 },
        { text (machine->exportDrumMapToXml()), 4 },
    };

    std::mt19937 random (20261215);
    DamagedDocumentCosts costs;

    // The machine's snapshot as it stands, while nothing has changed it since it was taken: a refused
    // document leaves the machine as it found it, so its snapshot afterwards serves the next one before.
    std::optional<juce::String> standing;

    // The state is large (every pattern of the bank): fewer cases than the framework's keep it quick.
    for (int n = 0; n < KARVELON_MUTATION_CASES / 4; ++n)
    {
        const auto& seed = seeds[(size_t) n % seeds.size()];
        const auto damaged = mutate (seed.first, random);
        const auto& channel = machineChannels[(size_t) seed.second];

        // A damaged document that the parser refuses must change nothing at all.
        const bool refused = XmlHelpers::parse (damaged.data(), damaged.size()) == nullptr;
        const auto before = ! refused ? juce::String() : standing ? *standing : machineSnapshot (*machine);
        costs.timeDamaged ((size_t) seed.second, [&] { channel.deliver (*machine, damaged, file.getFile()); });
        expectMachineInRange (*machine, "case " + std::to_string (n) + " through " + channel.name);
        standing.reset();

        if (refused)
        {
            standing = machineSnapshot (*machine);
            EXPECT_EQ (*standing, before) << "case " << n;
        }

        if (::testing::Test::HasFatalFailure())
            FAIL() << "damaged document:\n" << damaged.substr (0, 2000);

        if (costs.timeWholeNowAndThen ((size_t) seed.second,
                                       [&] { channel.deliver (*machine, seed.first, file.getFile()); }))
            standing.reset();
    }

    const auto ratio = costs.getDamagedSeconds() / costs.getAsManyWholeSeconds();
    std::cout << KARVELON_MUTATION_CASES / 4 << " damaged drum-machine documents in " << costs.getDamagedSeconds()
              << " s of processor time, " << ratio << " times what whole ones take\n";
    EXPECT_LT (ratio, 3.0);
}

namespace
{
/** 500,000 empty elements inside a root, each with a name of its own and an attribute of its own:
    a million distinct names, 11 MB. */
Bytes millionDistinctNames()
{
    Bytes names;
    names.reserve (12 * 1000 * 1000);

    for (int i = 0; i < 500000; ++i)
        names += "<n" + std::to_string (i) + " a" + std::to_string (i) + "=\"\"/>";

    return names;
}

/** A way a document reaches the product: loaded by a running machine, or read by one starting up. */
struct NameFloodChannel
{
    const char* name;
    const char* documentStart;
    const char* documentEnd;
    std::function<void (std::unique_ptr<TestDrumMachine>&, const juce::File& support, const juce::File& document,
                        const Bytes& bytes)>
        deliver;
};

/** Starts the product anew with settings that name the document as the user's pattern bank or drum map.
    The old machine goes first: its end writes the settings. */
void restartWithSettings (std::unique_ptr<TestDrumMachine>& machine, const juce::File& support,
                          const juce::File& document, const char* resource)
{
    machine.reset();
    ASSERT_TRUE (support.getChildFile ("Karvelon.ini")
                     .replaceWithText (R"(<UserSettings application="Karvelon"><ResourcesSettings>)" +
                                       juce::String (resource).replace ("FILE", document.getFullPathName()) +
                                       "</ResourcesSettings></UserSettings>"));
    machine = TestDrumMachine::start (support);
}

using FloodMachine = std::unique_ptr<TestDrumMachine>;

// Each document carries something the product would take if it read the document.
const NameFloodChannel nameFloodChannels[] = {
    { "host state",
      R"(<PluginState application="Karvelon"><AudioOutputSettings><OutAssignations><BD out="4"/></OutAssignations></AudioOutputSettings>)",
      "</PluginState>",
      [] (FloodMachine& m, const juce::File&, const juce::File&, const Bytes& b)
      {
          const auto blob = wrapAsBlob (b);
          m->setStateInformation (blob.data(), (int) blob.size());
      } },
    { "settings at start-up",
      R"(<UserSettings application="Karvelon"><AudioOutputSettings><OutAssignations><BD out="5"/></OutAssignations></AudioOutputSettings>)",
      "</UserSettings>",
      [] (FloodMachine& m, const juce::File& s, const juce::File& d, const Bytes&)
      {
          m.reset();
          s.getChildFile ("Karvelon.ini").deleteFile();
          ASSERT_TRUE (d.copyFileTo (s.getChildFile ("Karvelon.ini")));
          m = TestDrumMachine::start (s);
      } },
    { "preset bank",
      R"(<PresetBank name="Flood"><PresetGroup name="Flooded"><Preset application="Karvelon" name="F"/></PresetGroup>)",
      "</PresetBank>",
      [] (FloodMachine& m, const juce::File&, const juce::File& d, const Bytes&) { m->loadPresetBank (d); } },
    { "pattern bank",
      R"(<PatternBank><Pattern application="Karvelon" name="Flooded" length="4"><BD>oooo</BD></Pattern>)",
      "</PatternBank>",
      [] (FloodMachine& m, const juce::File&, const juce::File& d, const Bytes&) { m->loadEditedPatternBank (d); } },
    { "pattern bank at start-up",
      R"(<PatternBank><Pattern application="Karvelon" name="Flooded" length="4"><BD>oooo</BD></Pattern>)",
      "</PatternBank>",
      [] (FloodMachine& m, const juce::File& s, const juce::File& d, const Bytes&) {
          restartWithSettings (m, s, d,
                               R"(<DMSeqRes><Patterns default="userDefinedPatterns" file="FILE"/></DMSeqRes>)");
      } },
    { "drum map", R"(<DrumMap ver="1.1" name="Flooded"><assign midiKey="30" instrument="SD"/>)", "</DrumMap>",
      [] (FloodMachine& m, const juce::File&, const juce::File& d, const Bytes&) { m->loadDrumMap (d); } },
    { "drum map at start-up", R"(<DrumMap ver="1.1" name="Flooded"><assign midiKey="30" instrument="SD"/>)",
      "</DrumMap>",
      [] (FloodMachine& m, const juce::File& s, const juce::File& d, const Bytes&)
      { restartWithSettings (m, s, d, R"(<DrumMap default="userDefinedDrumMap" file="FILE"/>)"); } },
};
} // namespace

// JUCE keeps every element and attribute name in one global pool that grows at a cost quadratic in
// their number: read whole, a million names took a quarter of an hour, at start-up as well.
TEST (OutsideDocuments, AMillionDistinctNamesAreRefusedAtOnceThroughEveryChannel)
{
    const auto names = millionDistinctNames();

    for (const auto& channel : nameFloodChannels)
    {
        SCOPED_TRACE (channel.name);
        const juce::TemporaryFile documentName ("document");
        const auto document = documentName.getFile();

        // The product with a song, its settings in a folder of their own, after the document: its state
        // as text, and how many allocations the document's way in made on this thread.
        const auto deliver = [&] (const Bytes& bytes, long& allocations)
        {
            const juce::TemporaryFile supportName ("support");
            const auto support = supportName.getFile();
            EXPECT_TRUE (support.createDirectory());
            auto machine = startMachineWithASong (support);
            writeBytes (document, bytes);

            const ScopedAllocationCounter counter;
            channel.deliver (machine, support, document, bytes);
            allocations = counter.getCount();
            return machineSnapshot (*machine);
        };

        long takenAllocations = 0, refusedAllocations = 0, floodAllocations = 0;
        const auto taken =
            deliver (channel.documentStart + Bytes ("<n0 a0=\"\"/>") + channel.documentEnd, takenAllocations);
        const auto refused = deliver ("not a document", refusedAllocations);
        ASSERT_NE (taken, refused);

        EXPECT_EQ (deliver (channel.documentStart + names + channel.documentEnd, floodAllocations), refused);

        // Every name the reader lets in allocates (its element or attribute, its pooled string, the reader's
        // count of it): the reader stops at the 1,025th, 3,600 allocations beyond a refusal of a few bytes
        // through the same way in (measured), where the million names read whole would make 3.5 million.
        // Counted, not timed, so that neither a busy machine nor the product's start within the way in
        // can change it.
        EXPECT_LT (floodAllocations - refusedAllocations, 10000);
    }
}
