// Feeds arbitrary bytes to every way outside input reaches the product: the host's state and program
// blobs, each kind of file the user or the settings name (read from disk through the same loaders), the
// MIDI file reader and the offline host's command line. Built with libFuzzer and the address and
// undefined-behaviour sanitizers; any crash, leak, report or input that runs past the time limit is a
// finding.
//
// An input starts with its kind, one word on a line of its own ("pattern\n<Pattern ...>"); an input
// without a known kind goes to the XML reader and every document reader at once. scripts/fuzz seeds
// every kind from the files the project carries, named by their extensions.

#include "DrumMachineSeq.h"
#include "MidiFileReader.h"
#include "RenderOptions.h"
#include "TestDrumMachine.h"
#include "state/StateBlob.h"
#include "xml/XmlHelpers.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
enum class Kind
{
    anyDocument,
    hostState,
    rawHostState,
    hostProgram,
    presetFile,
    presetBankFile,
    controllerMapFile,
    settingsFile,
    drumMapFile,
    patternFile,
    patternBankFile,
    midiFile,
    renderArguments
};

struct KindName
{
    const char* word;
    Kind kind;
};

// The words scripts/fuzz writes before each seed.
constexpr KindName kindNames[] = {
    { "state", Kind::hostState },       { "blob", Kind::rawHostState },
    { "program", Kind::hostProgram },   { "preset", Kind::presetFile },
    { "bank", Kind::presetBankFile },   { "ccmap", Kind::controllerMapFile },
    { "settings", Kind::settingsFile }, { "drummap", Kind::drumMapFile },
    { "pattern", Kind::patternFile },   { "patternbank", Kind::patternBankFile },
    { "midi", Kind::midiFile },         { "args", Kind::renderArguments },
};

/** The kind named by the input's first line, and the bytes after it; the whole input when no kind is
    named. */
Kind splitKind (const uint8_t*& data, size_t& size)
{
    constexpr size_t longestWord = 16;
    const auto* newline = static_cast<const uint8_t*> (std::memchr (data, '\n', std::min (size, longestWord + 1)));

    if (newline == nullptr)
        return Kind::anyDocument;

    const auto wordLength = (size_t) (newline - data);

    for (const auto& name : kindNames)
    {
        if (std::strlen (name.word) == wordLength && std::memcmp (name.word, data, wordLength) == 0)
        {
            data += wordLength + 1;
            size -= wordLength + 1;
            return name.kind;
        }
    }

    return Kind::anyDocument;
}

struct Harness
{
    Harness() { machine = TestDrumMachine::start (support.getFile()); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile support { "support" };
    juce::TemporaryFile document { "document" };
    std::unique_ptr<TestDrumMachine> machine;
};

Harness* harness = nullptr;

/** JUCE's binary XML form around the bytes, as a host would hand it back. */
juce::MemoryBlock asBlob (const uint8_t* data, size_t size)
{
    juce::MemoryBlock blob;
    blob.ensureSize (size + 9);
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                    juce::ByteOrder::swapIfBigEndian ((juce::uint32) size) };
    blob.append (header, sizeof (header));
    blob.append (data, size);
    return blob;
}

/** The bytes as the file a loader is given: the loaders read it as they read any file a user names. */
const juce::File& asFile (const uint8_t* data, size_t size)
{
    const auto& file = harness->document.getFile();
    file.replaceWithData (data, size);
    return file;
}

void readWithEveryReader (const uint8_t* data, size_t size)
{
    auto& machine = *harness->machine;
    auto root = XmlHelpers::parse (data, size);

    if (root == nullptr)
        return;

    machine.importPluginStateInformationFromXml (*root);
    machine.importCurrentProgramStateInformationFromXml (*root);
    machine.importUserSettingsFromXml (*root);
    machine.readPresetFromXml (*root, 5);
    machine.readPresetBankFromXml (*root);
    machine.importMidiCCMapFromXml (*root);
    machine.readNotPresetableParamsFromXml (*root);
    machine.importDrumMapFromXml (*root);
    machine.importKarvelonInternalStateFromXml (*root);
    machine.getSeq()->importEditedPatternFromXml (*root);
    machine.getSeq()->importEditedPatternBankFromXml (*root);

    // What was read must write out again.
    XmlHelpers::toText (*machine.exportPluginStateInformationToXml());
}

/** The bytes as a command line, one argument a line, as the program reads its own. */
void parseRenderArguments (const uint8_t* data, size_t size)
{
    std::vector<std::string> lines { "karvelon_render" };
    const auto* end = data + size;

    for (auto* line = data; line < end;)
    {
        const auto* newline = std::find (line, end, (uint8_t) '\n');
        lines.emplace_back (line, newline);
        line = newline + 1;
    }

    std::vector<const char*> argv;

    for (const auto& line : lines)
        argv.push_back (line.c_str());

    juce::String error;
    RenderOptions::parse ((int) argv.size(), argv.data(), harness->support.getFile(), error);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();

    // The fuzzer ends the process with exit(): the harness goes then, and its temporary files with it.
    std::atexit (
        []
        {
            delete harness;
            harness = nullptr;
        });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& machine = *harness->machine;

    switch (splitKind (data, size))
    {
        case Kind::anyDocument:
            readWithEveryReader (data, size);
            break;
        case Kind::hostState:
        {
            const auto blob = asBlob (data, size);
            machine.setStateInformation (blob.getData(), (int) blob.getSize());
            break;
        }
        case Kind::rawHostState:
            machine.setStateInformation (data, (int) size);
            break;
        case Kind::hostProgram:
        {
            const auto blob = asBlob (data, size);
            machine.setCurrentProgramStateInformation (blob.getData(), (int) blob.getSize());
            break;
        }
        case Kind::presetFile:
            machine.loadPreset (asFile (data, size), 5);
            break;
        case Kind::presetBankFile:
            machine.loadPresetBank (asFile (data, size));
            break;
        case Kind::controllerMapFile:
            machine.loadMidiCCMap (asFile (data, size));
            break;
        case Kind::settingsFile:
            machine.loadUserSettings (asFile (data, size));
            break;
        case Kind::drumMapFile:
            machine.loadDrumMap (asFile (data, size));
            break;
        case Kind::patternFile:
            machine.loadEditedPattern (asFile (data, size));
            break;
        case Kind::patternBankFile:
            machine.loadEditedPatternBank (asFile (data, size));
            break;
        case Kind::midiFile:
            MidiFileReader::read (data, size, 44100.0);
            break;
        case Kind::renderArguments:
            parseRenderArguments (data, size);
            break;
    }

    // What the loads left for the message thread runs before the next input, as it would in a host.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
