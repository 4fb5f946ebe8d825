// Every document the plug-in reads comes from outside: a host's blob, the settings file, the user's
// presets, banks and maps. Whatever they hold, the plug-in must stay whole.

#include "../support/DocumentTestPlugins.h"
#include "state/StateBlob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>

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

/** A plug-in whose parameters show the current preset, so a re-applied preset changes nothing. */
std::unique_ptr<NamedTestPlugin> startSettled (const juce::File& support)
{
    auto plugin = startFixturePlugin (support);
    plugin->setCurrentPreset (3);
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
            EXPECT_LT (seconds, 5.0) << context;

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

TEST (OutsideDocuments, ThousandsOfDamagedDocumentsEachLeaveAWholePlugin)
{
    const juce::TemporaryFile support ("support"), file ("document");
    auto source = startSettled (support.getFile());

    // Valid documents with some variety to damage.
    source->readPresetBankFromXml (*XmlHelpers::parse (juce::String (
        R"(<PresetBank name="b"><PresetGroup name="g"><Preset application="TestPlugin" name="x"><param name="Param 0" value="0.75"/></Preset></PresetGroup>
           <PresetGroup name="h"><Preset application="TestPlugin" name="y"><param name="Param 1" value="0.125"/></Preset></PresetGroup></PresetBank>)")));
    source->mapMidiCCToParameter (7, 0);
    source->mapMidiCCToParameter (64, 2);
    source->defaultPresetsMode = 2;
    source->userDefinedPresetsFile = file.getFile();

    struct Seed
    {
        Bytes text;
        int channel;
    };

    const auto text = [] (const std::unique_ptr<juce::XmlElement>& e) { return XmlHelpers::toText (*e).toStdString(); };
    const Seed seeds[] = { { text (source->exportPluginStateInformationToXml()), 0 },
                           { text (source->exportCurrentProgramStateInformationToXml()), 2 },
                           { text (source->exportUserSettingsToXml()), 3 },
                           { text (source->dumpPresetToXml (1)), 4 },
                           { text (source->dumpPresetBankToXml()), 5 },
                           { text (source->exportMidiCCMapToXml()), 6 } };

    auto plugin = startSettled (support.getFile());
    std::mt19937 random (20261214);
    const auto started = std::chrono::steady_clock::now();

    for (int n = 0; n < KARVELON_MUTATION_CASES; ++n)
    {
        const auto& seed = seeds[(size_t) n % std::size (seeds)];
        const auto damaged = mutate (seed.text, random);
        const auto& channel = channels[(size_t) (n % 7 == 6 ? 1 : seed.channel)];

        channel.deliver (*plugin, damaged, file.getFile());
        expectConsistent (*plugin, "case " + std::to_string (n) + " through " + channel.name);

        if (::testing::Test::HasFatalFailure())
            FAIL() << "damaged document:\n" << damaged;
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    EXPECT_LT (seconds, 60.0);
    std::cout << KARVELON_MUTATION_CASES << " damaged documents in " << seconds << " s\n";
}
