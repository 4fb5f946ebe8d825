#include "RenderJob.h"

#include "MidiFileReader.h"
#include "OfflineHost.h"
#include "OutputFile.h"
#include "OutputFolders.h"
#include "StopSignals.h"
#include "WavOutput.h"
#include "bundle/PluginBundle.h"
#include "dsp/SampleRate.h"
#include "files/RegularFile.h"
#include "midi/MidiIntake.h"
#include "state/StateBlob.h"
#include "xml/XmlHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

namespace
{
constexpr int numBanks = 8, slotsPerBank = 12;
constexpr int numMixedBusses = 7; // the eighth carries the trigger pulse
constexpr double tailSeconds = 1.5;
constexpr double messageIntervalSeconds = 5.0;
constexpr double progressIntervalSeconds = 0.5;
constexpr double kitChangeLeadSeconds = 0.005; // a kit changes just before the pass it belongs to
constexpr double demonstrationSeconds = 28.0;
constexpr float silenceLevel = 1.0e-5f;   // -100 dB: the voices keep tiny values against denormals
constexpr int demonstrationChainLast = 4; // three bars of house at 124, then two of deep house at 120
const char* const demonstrationKits[] = { "Default Kit", "Big Room", "Clicky", "Warm Kit" };

/** How near their set levels the plug-in's level glides are when play starts, as a fraction of the step:
    0.0009 dB short each; the bass drum, behind three of them (its level, its tone's gain and the master
    level), peaks 0.0023 dB below the same hit later. */
constexpr double settledFraction = 1.0e-4;

/** A moment this little before a whole sample counts as on it, as the plug-in's step clock counts. */
constexpr long double wholeSampleTolerance = 1.0e-6L;

/** How long a pattern plays: length steps at scale steps per beat, at its tempo. Steps come in pairs whose
    second is delayed by the shuffle, and so is the step point that ends a pattern of odd length. */
struct PatternTiming
{
    int length = 16;
    int scale = 4;
    double shuffle = 0.0;
    double tempo = 120.0;

    /** In samples, exact as far as a long double goes: the passes add up without rounding on the way. */
    long double samples (std::optional<double> hostTempo, double sampleRate) const
    {
        const auto steps = (long double) length + (length % 2 == 1 ? (long double) shuffle : 0.0L);
        return steps / (long double) scale * 60.0L / (long double) hostTempo.value_or (tempo) *
               (long double) sampleRate;
    }
};

using PatternTimings = std::array<PatternTiming, (size_t) RenderOptions::numPatterns>;

struct Chain
{
    int first = 0, last = 0, bank = 0;
};

using TimedMessage = MidiFileReader::TimedMessage;

/** A MIDI message as an error names it: its bytes, or the length of a system-exclusive one. */
juce::String describeMessage (const juce::MidiMessage& message)
{
    if (message.isSysEx())
        return "a system-exclusive message of " + juce::String (message.getRawDataSize()) + " bytes";

    return "the MIDI message " + juce::String::toHexString (message.getRawData(), message.getRawDataSize());
}

std::unique_ptr<juce::XmlElement> readXml (const juce::File& file)
{
    return XmlHelpers::parse (file);
}

/** What the plug-in will play, read from the state it saves once it holds the state it was given: its
    patterns as it reads and keeps them (its own names, in its own slots, with the values it plays), its
    chain and whether its patterns keep their own tempo. A host reads back what it could have given wrong;
    it never second-guesses how the plug-in reads a document. */
struct PlayedPatterns
{
    PatternTimings timings;
    bool found = false;
    bool ownTempo = true;
};

PlayedPatterns readPlayedPatterns (const juce::XmlElement& saved)
{
    PlayedPatterns played;
    const juce::XmlElement* bank = nullptr;

    // The native sequencer's bank: the one bank, or the one marked for native patterns where the plug-in
    // keeps host and native patterns apart.
    if (auto* patterns = XmlHelpers::findChild (saved, "PatternsState"))
        for (auto* b = XmlHelpers::findChild (*patterns, "PatternBank"); b != nullptr;
             b = XmlHelpers::findNextSibling (*b, "PatternBank"))
            if (bank == nullptr || XmlHelpers::getString (*b, "type") == "nativePattern")
                bank = b;

    if (bank != nullptr)
    {
        played.found = true;
        size_t k = 0;

        for (auto* pattern = XmlHelpers::findChild (*bank, "Pattern"); pattern != nullptr && k < played.timings.size();
             pattern = XmlHelpers::findNextSibling (*pattern, "Pattern"))
        {
            auto& t = played.timings[k++];
            t.length = XmlHelpers::getInt (*pattern, "length", t.length);
            t.scale = XmlHelpers::getInt (*pattern, "scale", t.scale);
            t.shuffle = XmlHelpers::getDouble (*pattern, "shuffle", t.shuffle);
            t.tempo = XmlHelpers::getDouble (*pattern, "tempo", t.tempo);
        }
    }

    if (auto* sequencer = XmlHelpers::findChild (saved, "InternalSequencer"))
        if (auto* sync = XmlHelpers::findChild (*sequencer, "IntSync"))
            played.ownTempo = XmlHelpers::getString (*sync, "state").equalsIgnoreCase ("on");

    return played;
}

Chain readChain (const juce::XmlElement& state)
{
    Chain chain;

    if (auto* kv = XmlHelpers::findChild (state, "KVState"))
        for (auto* c = XmlHelpers::findChild (*kv, "ChainPatterns"); c != nullptr;
             c = XmlHelpers::findNextSibling (*c, "ChainPatterns"))
            chain = { juce::jlimit (0, slotsPerBank - 1, XmlHelpers::getInt (*c, "first")),
                      juce::jlimit (0, slotsPerBank - 1, XmlHelpers::getInt (*c, "last")),
                      juce::jlimit (0, numBanks - 1, XmlHelpers::getInt (*c, "bank")) };

    if (chain.first > chain.last)
        std::swap (chain.first, chain.last);

    return chain;
}

/** Makes the state's chain the given one: a KVState element first in the document, as the plug-in writes it,
    and no other, since the plug-in applies each in turn. */
void writeChain (juce::XmlElement& state, const Chain& chain)
{
    // Taking the first child and prepending cost nothing, where removing any other child walks the list:
    // the children are taken off one by one and the kept ones put back last first.
    std::vector<juce::XmlElement*> kept;

    while (auto* child = state.getFirstChildElement())
    {
        state.removeChildElement (child, false);

        if (XmlHelpers::hasTag (*child, "KVState"))
            delete child;
        else
            kept.push_back (child);
    }

    for (auto child = kept.rbegin(); child != kept.rend(); ++child)
        state.prependChildElement (*child);

    auto* kv = new juce::XmlElement ("KVState");
    auto* c = kv->createNewChildElement ("ChainPatterns");
    c->setAttribute ("first", chain.first);
    c->setAttribute ("last", chain.last);
    c->setAttribute ("bank", chain.bank);
    state.insertChildElement (kv, 0);
}

/** Sets one mode flag of the state's internal sequencer, keeping the rest of what the state holds. */
void writeSequencerFlag (juce::XmlElement& state, const juce::String& flag, bool on)
{
    auto* sequencer = XmlHelpers::findChild (state, "InternalSequencer");

    if (sequencer == nullptr)
    {
        sequencer = new juce::XmlElement ("InternalSequencer");
        state.insertChildElement (sequencer, XmlHelpers::findChild (state, "KVState") != nullptr ? 1 : 0);
    }

    auto* element = XmlHelpers::findChild (*sequencer, flag);

    if (element == nullptr)
        element = sequencer->createNewChildElement (flag);

    element->setAttribute ("state", on ? "on" : "off");
}

/** Puts each voice on an output of its own, in the order the state lists them (the seven voices on outputs 1
    to 7), and turns the trigger output on (output 8): the demonstration sounds on all eight outputs. */
void writeSeparateOutputs (juce::XmlElement& state)
{
    auto* outputs = XmlHelpers::findChild (state, "AudioOutputSettings");

    if (outputs == nullptr)
        return;

    if (auto* trigger = XmlHelpers::findChild (*outputs, "TriggerOut"))
        trigger->setAttribute ("state", "on");

    if (auto* assignations = XmlHelpers::findChild (*outputs, "OutAssignations"))
    {
        int output = 1;

        for (auto* voice : assignations->getChildIterator())
            voice->setAttribute ("out", output++);
    }
}

/** The saved state in file as a blob for the plug-in: the file itself when it is the plug-in's blob, as
    --save-state writes it, or the blob of the same document written as XML text. The file is read and
    parsed as the plug-in reads what a host hands it, with the same limits; what they refuse gives nothing
    and the reason in error. */
std::optional<juce::MemoryBlock> readStateFile (const ResolvedFile& file, juce::String& error)
{
    juce::MemoryBlock bytes;

    if (const auto read = RegularFile::read (file, bytes); read.failed())
    {
        error = "cannot read the state: " + read.getErrorMessage();
        return std::nullopt;
    }

    const auto name = "\"" + file.getFullPathName() + "\"";

    if (bytes.isEmpty())
    {
        error = name + " is empty: it holds no saved state";
        return std::nullopt;
    }

    juce::String why;

    if (StateBlob::hasHeader (bytes.getData(), bytes.getSize()))
    {
        if (StateBlob::decode (bytes.getData(), (int) bytes.getSize(), why) != nullptr)
            return bytes;
    }
    else if (const auto document = XmlHelpers::parse (bytes.getData(), bytes.getSize(), why))
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*document, blob);
        return blob;
    }

    error = name + " is not a state the plug-in accepts: " + why;
    return std::nullopt;
}

/** The document the plug-in saves now, as a host would read it back; nullptr when it saves none. */
std::unique_ptr<juce::XmlElement> savedDocument (OfflineHost& host)
{
    const auto blob = host.saveState();
    return StateBlob::decode (blob.getData(), (int) blob.getSize());
}

/** The keys the plug-in's drum map gives an instrument, as the plug-in itself saves the map in its state;
    nothing when the plug-in keeps no drum map. */
std::optional<std::array<bool, (size_t) MidiFileReader::numKeys>> findKeysWithInstrument (OfflineHost& host)
{
    const auto state = savedDocument (host);
    const auto* map = state != nullptr ? XmlHelpers::findChild (*state, "DrumMap") : nullptr;

    if (map == nullptr)
        return std::nullopt;

    std::array<bool, (size_t) MidiFileReader::numKeys> keys {};

    for (auto* assign = XmlHelpers::findChild (*map, "assign"); assign != nullptr;
         assign = XmlHelpers::findNextSibling (*assign, "assign"))
        if (const auto key = XmlHelpers::getInt (*assign, "midiKey", -1); key >= 0 && key < MidiFileReader::numKeys)
            keys[(size_t) key] = true;

    return keys;
}
} // namespace

RenderJob::RenderJob (RenderOptions o, FreeSpace f) : options (std::move (o)), freeSpace (std::move (f)) {}

int RenderJob::Result::getExitCode() const
{
    return interrupted ? StopSignals::interruptedStatus : error.isNotEmpty() ? 1 : 0;
}

juce::int64 RenderJob::getFreeSpace (int folder)
{
    struct statvfs info
    {
    };

    if (::fstatvfs (folder, &info) != 0)
        return std::numeric_limits<juce::int64>::max();

    return (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
}

std::int64_t RenderJob::getPreRollFrames (double sampleRate)
{
    // Every level glide of the voices and the master level closes the same fraction of its distance each
    // sample; the rest shrinks geometrically.
    SampleRate rate;
    rate.setSampleRate (sampleRate);
    return (std::int64_t) std::ceil (std::log (settledFraction) / std::log1p (-rate.levelSmoothing));
}

juce::StringArray RenderJob::getFactoryKitNames()
{
    juce::StringArray names;

    if (auto bank = readXml (PluginBundle::findResource ("default", "kvprsb")))
        for (auto* group : bank->getChildIterator())
        {
            if (XmlHelpers::hasTag (*group, "Preset"))
                names.add (XmlHelpers::getString (*group, "name"));
            else
                for (auto* preset = XmlHelpers::findChild (*group, "Preset"); preset != nullptr;
                     preset = XmlHelpers::findNextSibling (*preset, "Preset"))
                    names.add (XmlHelpers::getString (*preset, "name"));
        }

    return names;
}

namespace
{
/** Marks result as a render stopped on request. */
void setInterrupted (RenderJob::Result& result)
{
    result.interrupted = true;
    result.error = "interrupted: nothing was written, the old files are kept";
}

/** Takes each of outputs (nullptr where one is not written) through step in turn; false, with the reason in
    error, at the first that fails. */
template <typename Outputs, typename Step>
bool forEachOutput (const Outputs& outputs, juce::String& error, Step&& step)
{
    for (auto* out : outputs)
        if (out != nullptr && ! step (*out))
        {
            error = (*out)->getError();
            return false;
        }

    return true;
}

/** Hands one message to the plug-in in the cycle that starts at cycleStart. A message the plug-in does not
    take would be lost from the render without a word: it fails the render. */
bool sendMessage (OfflineHost& host, const TimedMessage& timed, std::int64_t cycleStart, RenderJob::Result& result)
{
    const auto status = host.sendMidi (timed.message, (int) (timed.sample - cycleStart));

    if (status != AudioUnitStatus::noErr)
        result.error = "the plug-in refused " + describeMessage (timed.message) + " at " +
                       juce::String ((double) timed.sample / host.getSampleRate(), 3) + " s (sample " +
                       juce::String (timed.sample) + "), status " + juce::String (status);

    return status == AudioUnitStatus::noErr;
}
} // namespace

/** What one phase of a render hands the next. */
struct RenderJob::Play
{
    explicit Play (double sampleRate) : rate (sampleRate) {}

    std::int64_t toSample (double seconds) const { return (std::int64_t) std::llround (seconds * rate); }

    int kitProgram (const juce::String& name) const { return kitNames.indexOf (name, true); }

    const double rate;
    juce::StringArray kitNames;

    std::optional<juce::MemoryBlock> restored; // the blob of --state
    std::vector<TimedMessage> midi;            // everything that goes in, by sample
    std::int64_t midiLength = 0;
    MidiFileReader::NoteCounts notesPerKey {};

    std::optional<OfflineHost> host;
    Chain requestedChain;

    std::int64_t playEnd = 0; // where the transport stops
    std::int64_t length = 0;  // the play and its tail: the frames written
    OutputFolders outputFolders;
    std::optional<WavOutput> mixOut, bussesOut;
    std::optional<OutputFile> stateOut;
    size_t nextMidi = 0; // the first message not yet sent

    /** The saved state's file, where one is written. */
    OutputFile* stateFile() { return stateOut ? &*stateOut : nullptr; }
};

RenderJob::Result RenderJob::run (const Progress& progress)
{
    Result result;
    Play play (options.sampleRate);

    // The phases in order; each that fails says why in result, and the render stops there.
    const auto written = readInputs (play, result) && openPlugin (play, result) && prepareState (play, result) &&
                         sizePasses (play, result) && openOutputs (play, result) && runBeforePlay (play, result) &&
                         renderCycles (play, progress, result) && writeOutputs (play, result);

    // A render that wrote nothing leaves nothing: its temporary files go, and then the folders it made for
    // them, those still empty. Before the plug-in closes, so that the descriptors of those folders are free
    // again while it does (a folder made a thousand deep holds a thousand).
    if (! written)
    {
        play.mixOut.reset();
        play.bussesOut.reset();
        play.stateOut.reset();
        play.outputFolders.removeMade();
    }

    play.host.reset();
    return result;
}

bool RenderJob::readInputs (Play& play, Result& result) const
{
    if (options.stateFile != juce::File())
    {
        play.restored = readStateFile (options.stateFile, result.error);

        if (! play.restored)
            return false;
    }

    play.kitNames = getFactoryKitNames();

    if (options.mode == RenderOptions::Mode::midiFile)
    {
        // The kit --kit names is the one that plays: the file's own program changes would replace it.
        auto settings = MidiFileReader::getDefaultSettings();

        if (const auto program = play.kitProgram (options.kit); program >= 0)
            settings.program = program;

        // A large file takes seconds to read: a stop request ends the reading too.
        settings.stopRequested = [this] { return stopRequested(); };
        auto song = MidiFileReader::read (options.midiFile, play.rate, settings);

        if (song.interrupted)
        {
            setInterrupted (result);
            return false;
        }

        if (song.error.isNotEmpty())
        {
            result.error = song.error;
            return false;
        }

        play.midi = std::move (song.messages);
        play.midiLength = song.lengthInSamples;
        play.notesPerKey = song.notesPerKey;

        if (song.programChangesLeftOut > 0)
            result.notes.add ("left out the MIDI file's " + juce::String (song.programChangesLeftOut) +
                              (song.programChangesLeftOut == 1 ? " program change" : " program changes") +
                              ": --kit \"" + options.kit + "\" chooses the kit");
    }

    if (options.kit.isNotEmpty() && play.kitProgram (options.kit) < 0)
    {
        result.error = "there is no kit \"" + options.kit +
                       "\" in the factory bank; its kits are: " + play.kitNames.joinIntoString (", ");
        return false;
    }

    return true;
}

bool RenderJob::openPlugin (Play& play, Result& result) const
{
    auto& host = play.host.emplace (play.rate, options.blockSize);

    if (const auto error = host.open(); error.isNotEmpty())
    {
        result.error = error;
        return false;
    }

    // Whether the plug-in takes the state is its own answer; what it then holds comes back in the document it
    // saves, in its own words, and the render's changes go into that.
    if (play.restored)
        if (const auto status = host.restoreState (*play.restored); status != AudioUnitStatus::noErr)
        {
            result.error = "the plug-in refused the state in \"" + options.stateFile.getFullPathName() + "\" (status " +
                           juce::String (status) + "): it is not a state of this plug-in";
            return false;
        }

    return true;
}

bool RenderJob::prepareState (Play& play, Result& result) const
{
    auto& host = *play.host;
    auto state = savedDocument (host);

    if (state == nullptr)
    {
        result.error = "the plug-in saved no state to start from";
        return false;
    }

    // What to play: the MIDI file's messages, or the chain's passes with a kit for each.
    if (options.mode != RenderOptions::Mode::midiFile)
    {
        play.requestedChain = options.mode == RenderOptions::Mode::pattern
                                  ? Chain { options.pattern % slotsPerBank, options.pattern % slotsPerBank,
                                            options.pattern / slotsPerBank }
                              : options.mode == RenderOptions::Mode::demonstration
                                  ? Chain { 0, demonstrationChainLast, 0 }
                                  : readChain (*state);

        writeChain (*state, play.requestedChain);

        if (options.mode == RenderOptions::Mode::demonstration)
            writeSeparateOutputs (*state);

        writeSequencerFlag (*state, "IntSeq", true);
        writeSequencerFlag (*state, "HostMode", false);

        if (options.tempo)
            writeSequencerFlag (*state, "IntSync", false);
    }
    else
    {
        writeSequencerFlag (*state, "IntSeq", false);
        host.setTempo (options.tempo.value_or (120.0));
    }

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state, blob);

    if (const auto status = host.restoreState (blob); status != AudioUnitStatus::noErr)
    {
        result.error = "the unit refused the state (status " + juce::String (status) + ")";
        return false;
    }

    if (options.mode == RenderOptions::Mode::midiFile)
        if (const auto keys = findKeysWithInstrument (host))
            if (const auto line = MidiFileReader::describeNotesWithoutInstrument (play.notesPerKey, *keys);
                line.isNotEmpty())
                result.notes.add (line);

    return true;
}

bool RenderJob::sizePasses (Play& play, Result& result) const
{
    if (options.mode == RenderOptions::Mode::midiFile)
    {
        play.playEnd = play.midiLength;
        play.length = play.playEnd + play.toSample (tailSeconds);
        return true;
    }

    auto& host = *play.host;
    const auto rate = play.rate;

    // The passes are sized by what the plug-in will play, as it tells in the state it saves now.
    const auto saved = savedDocument (host);
    const auto played = saved != nullptr ? readPlayedPatterns (*saved) : PlayedPatterns();
    const auto chain = saved != nullptr && XmlHelpers::findChild (*saved, "KVState") != nullptr ? readChain (*saved)
                                                                                                : play.requestedChain;

    if (! played.found)
        result.warnings.add ("the plug-in's state holds no patterns: each pass lasts as long as a bar of 16 "
                             "steps at 120 beats per minute");

    // Patterns that do not keep their own tempo follow the host's, which is the first pattern's unless
    // --tempo sets it.
    const auto firstPattern = chain.bank * slotsPerBank + chain.first;
    const auto hostTempo = options.tempo.value_or (played.timings[(size_t) firstPattern].tempo);
    const auto followedTempo =
        options.tempo || ! played.ownTempo ? std::optional<double> (hostTempo) : std::optional<double>();
    host.setTempo (hostTempo);

    long double passSamples = 0.0L;

    for (int slot = chain.first; slot <= chain.last; ++slot)
        passSamples += played.timings[(size_t) (chain.bank * slotsPerBank + slot)].samples (followedTempo, rate);

    if (! (passSamples >= 1.0L && std::isfinite ((double) passSamples)))
    {
        result.error = "the plug-in plays its chain in no time: there is nothing to render";
        return false;
    }

    const auto passes = options.mode == RenderOptions::Mode::demonstration
                            ? juce::jmax (1, (int) std::ceil (demonstrationSeconds * rate / (double) passSamples))
                            : options.bars;

    if ((long double) passes * passSamples > (long double) (MidiFileReader::maxAudioSeconds * rate))
    {
        result.error = juce::String (passes) + " passes of the chain last " +
                       juce::String ((double) ((long double) passes * passSamples / rate), 1) +
                       " s, beyond the 24 hours a render may last";
        return false;
    }

    // A pass begins on the sample its moment falls in, as the plug-in's step clock counts: the play ends
    // just before the step that would begin the pass after the last.
    const auto passStart = [passSamples] (int pass)
    { return (std::int64_t) std::floor ((long double) pass * passSamples + wholeSampleTolerance); };

    for (int pass = 0; pass < passes; ++pass)
    {
        juce::String kit = options.kit;

        if (kit.isEmpty() && options.mode == RenderOptions::Mode::demonstration)
            kit = demonstrationKits[(size_t) pass % std::size (demonstrationKits)];

        if (const auto program = play.kitProgram (kit); program >= 0 && (pass == 0 || options.kit.isEmpty()))
            play.midi.push_back (
                { juce::jmax ((std::int64_t) 0, passStart (pass) - play.toSample (kitChangeLeadSeconds)),
                  juce::MidiMessage::programChange (1, program) });
    }

    play.playEnd = passStart (passes);
    play.length = play.playEnd + play.toSample (tailSeconds);
    return true;
}

bool RenderJob::openOutputs (Play& play, Result& result) const
{
    // Every output is opened before the render starts, in the folder that was checked when the arguments were
    // read: one that cannot be written refuses the render before it begins, and none is replaced. The folders
    // they go into are made first.
    std::vector<ResolvedFile> outputs;

    for (const auto& file : options.getOutputs())
        if (const auto reached = play.outputFolders.reach (file, outputs.emplace_back()); reached.failed())
        {
            result.error = reached.getErrorMessage();
            return false;
        }

    auto& mixOut = play.mixOut.emplace (outputs[0], play.rate, 2);
    auto& bussesOut = play.bussesOut.emplace (outputs[1], play.rate, OfflineHost::numChannels);

    if (outputs.size() > 2)
        play.stateOut.emplace (outputs[2]);

    // A file that could not take the identity of the one it replaces fails now rather than after the render.
    if (! forEachOutput (std::array { &mixOut.getFile(), &bussesOut.getFile(), play.stateFile() }, result.error,
                         [] (OutputFile& out) { return out->isOpen() && out->checkIdentity(); }))
        return false;

    const auto mixBytes = WavOutput::getFileBytes (2, play.length);
    const auto bussesBytes = WavOutput::getFileBytes (OfflineHost::numChannels, play.length);
    const auto folder = options.mixFile.getFile().getParentDirectory();
    const auto freeBytes = freeSpace ? freeSpace (folder) : getFreeSpace (mixOut.getFile()->getFolder());

    // Both files are written beside the old ones, which they replace only at the end.
    if (mixBytes + bussesBytes > freeBytes)
    {
        result.error = "not enough free space in \"" + folder.getFullPathName() + "\": the render needs " +
                       juce::String (mixBytes + bussesBytes) + " bytes (" + juce::String (mixBytes) + " for the mix, " +
                       juce::String (bussesBytes) + " for the busses), " + juce::String (freeBytes) + " bytes are free";
        return false;
    }

    return true;
}

bool RenderJob::runBeforePlay (Play& play, Result& result) const
{
    // A host runs a plug-in for a while before play is pressed, and the plug-in's levels glide up from
    // silence only when it is made ready: the render starts as such a host does, so that a hit at sample 0
    // sounds as loud as the same hit later. The transport stays stopped at the start and the frames are the
    // same whatever the block size, so the state play starts from is too. The kit the render starts with is
    // chosen before, as a user chooses it before pressing play: the messages due at the first sample up to
    // its first note-on (a file commonly sets a bank or a controller before its program change) go in with
    // the first stopped cycle, in order, and the levels they set settle as well. Notes wait for play.
    auto& host = *play.host;
    const auto& midi = play.midi;

    for (; play.nextMidi < midi.size() && midi[play.nextMidi].sample == 0 && ! midi[play.nextMidi].message.isNoteOn();
         ++play.nextMidi)
        if (! sendMessage (host, midi[play.nextMidi], 0, result))
            return false;

    if (const auto status = host.runStopped (getPreRollFrames (play.rate)); status != AudioUnitStatus::noErr)
    {
        result.error = "the unit failed to render (status " + juce::String (status) + ")";
        return false;
    }

    return true;
}

bool RenderJob::renderCycles (Play& play, const Progress& progress, Result& result) const
{
    auto& host = *play.host;
    const auto& midi = play.midi;
    auto& nextMidi = play.nextMidi;
    const auto length = play.length, playEnd = play.playEnd;
    auto &mixOut = *play.mixOut, &bussesOut = *play.bussesOut;

    juce::AudioBuffer<float> mix (2, options.blockSize);
    const auto messageInterval = play.toSample (messageIntervalSeconds);
    std::int64_t nextMessages = messageInterval;
    const auto progressInterval = play.toSample (progressIntervalSeconds);
    std::int64_t nextProgress = progressInterval;

    const auto started = juce::Time::getMillisecondCounterHiRes();

    // Render: every cycle the due MIDI goes in first, then all eight busses are pulled. A cycle ends early
    // where the transport stops, as a host shortens a cycle at a stop or a loop: the render is the same
    // sample for sample whatever the block size.
    host.setPlaying (playEnd > 0);

    while (host.getPosition() < length)
    {
        if (stopRequested())
            break;

        const auto position = host.getPosition();
        auto cycleEnd = juce::jmin (position + options.blockSize, length);

        if (position < playEnd)
            cycleEnd = juce::jmin (cycleEnd, playEnd);

        if (position >= playEnd)
            host.setPlaying (false);

        // The plug-in takes so much MIDI a cycle: the cycle also ends early before the first sample whose
        // messages would not fit. The messages of one sample always fit together (the reader refuses a file
        // where they do not), so every cycle keeps at least its first sample.
        int cellsTaken = 0;

        for (size_t sampleEnd = nextMidi; nextMidi < midi.size() && midi[nextMidi].sample < cycleEnd;
             nextMidi = sampleEnd)
        {
            const auto sample = midi[nextMidi].sample;
            int cells = 0;

            for (; sampleEnd < midi.size() && midi[sampleEnd].sample == sample; ++sampleEnd)
                cells += MidiIntake::getNumCells (midi[sampleEnd].message.getRawData(),
                                                  midi[sampleEnd].message.getRawDataSize());

            if (cellsTaken + cells > MidiIntake::hostCells && sample > position)
            {
                cycleEnd = sample;
                break;
            }

            cellsTaken += cells;

            for (auto m = nextMidi; m < sampleEnd; ++m)
                if (! sendMessage (host, midi[m], position, result))
                    return false;
        }

        const auto frames = (int) (cycleEnd - position);

        if (const auto status = host.renderCycle (frames); status != AudioUnitStatus::noErr)
        {
            result.error = "the unit failed to render (status " + juce::String (status) + ")";
            return false;
        }

        const auto& channels = host.getCycleChannels();
        mix.clear();

        for (int bus = 0; bus < numMixedBusses; ++bus)
            for (int c = 0; c < 2; ++c)
                mix.addFrom (c, 0, channels, bus * 2 + c, 0, frames);

        result.peak = juce::jmax (result.peak, mix.getMagnitude (0, frames));

        for (auto* out : { &mixOut, &bussesOut })
            if (! out->write (out == &mixOut ? mix.getArrayOfReadPointers() : channels.getArrayOfReadPointers(),
                              frames))
            {
                result.error = out->getError();
                return false;
            }

        if (host.getPosition() >= nextMessages)
        {
            host.runMessages();
            nextMessages += messageInterval;
        }

        if (progress && host.getPosition() >= nextProgress)
        {
            progress ((double) host.getPosition() / (double) length, (double) length / play.rate);
            nextProgress += progressInterval;
        }
    }

    if (stopRequested())
    {
        setInterrupted (result);
        return false;
    }

    host.runMessages();
    result.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    result.audioSeconds = (double) length / play.rate;

    if (progress)
        progress (1.0, result.audioSeconds);

    return true;
}

bool RenderJob::writeOutputs (Play& play, Result& result) const
{
    auto &mixOut = *play.mixOut, &bussesOut = *play.bussesOut;

    for (auto* out : { &mixOut, &bussesOut })
        if (! out->close())
        {
            result.error = out->getError();
            return false;
        }

    if (auto& stateOut = play.stateOut)
    {
        const auto saved = play.host->saveState();

        if (saved.isEmpty())
        {
            result.error = "the plug-in saved no state to write to \"" + options.saveStateFile.getFullPathName() + "\"";
            return false;
        }

        if (! (*stateOut)->append (saved.getData(), saved.getSize()) || ! (*stateOut)->close())
        {
            result.error = (*stateOut)->getError();
            return false;
        }
    }

    // Every output is made ready to take the old one's place, with the identity of the file it replaces as that
    // file is now and a name beside it, before any takes it: whatever fails there keeps every old output. What
    // is left is a few renames, which no signal stops; up to them a stop keeps every old output.
    const std::array outputs { play.stateFile(), &mixOut.getFile(), &bussesOut.getFile() };

    if (! forEachOutput (outputs, result.error, [] (OutputFile& out) { return out.prepare(); }))
        return false;

    if (stopRequested())
    {
        setInterrupted (result);
        return false;
    }

    const StopSignals::Replacing replacing;

    const auto replaced = [&result] (OutputFile& out)
    {
        if (! out.replaceTarget())
            return false;

        result.written.add (out->getWrittenFile().getFullPathName());
        return true;
    };

    if (! forEachOutput (outputs, result.error, replaced))
        return false;

    if (result.peak < silenceLevel)
        result.warnings.add ("the mix is silent");

    return true;
}
