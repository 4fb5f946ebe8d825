#include "RenderJob.h"

#include "OfflineHost.h"
#include "bundle/PluginBundle.h"
#include "xml/XmlHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace
{
constexpr int numBanks = 8, slotsPerBank = 12;
constexpr int numMixedBusses = 7; // the eighth carries the trigger pulse
constexpr double tailSeconds = 1.5;
constexpr double messageIntervalSeconds = 5.0;
constexpr double progressIntervalSeconds = 0.5;
constexpr size_t outputBufferBytes = 1 << 20;  // few, large writes: the files grow by megabytes a second
constexpr double kitChangeLeadSeconds = 0.005; // a kit changes just before the pass it belongs to
constexpr double demonstrationSeconds = 28.0;
constexpr float silenceLevel = 1.0e-5f;   // -100 dB: the voices keep tiny values against denormals
constexpr int demonstrationChainLast = 4; // three bars of house at 124, then two of deep house at 120
const char* const demonstrationKits[] = { "Default Kit", "Big Room", "Clicky", "Warm Kit" };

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

struct TimedMessage
{
    std::int64_t sample;
    juce::MidiMessage message;
};

std::unique_ptr<juce::XmlElement> readXml (const juce::File& file)
{
    return file.existsAsFile() ? juce::parseXML (file) : nullptr;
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

    if (auto* kv = state.getChildByName ("KVState"))
        for (auto* c : kv->getChildWithTagNameIterator ("ChainPatterns"))
            chain = { juce::jlimit (0, slotsPerBank - 1, c->getIntAttribute ("first")),
                      juce::jlimit (0, slotsPerBank - 1, c->getIntAttribute ("last")),
                      juce::jlimit (0, numBanks - 1, c->getIntAttribute ("bank")) };

    if (chain.first > chain.last)
        std::swap (chain.first, chain.last);

    return chain;
}

/** Makes the state's chain the given one: a KVState element first in the document, as the plug-in writes it. */
void writeChain (juce::XmlElement& state, const Chain& chain)
{
    while (auto* old = state.getChildByName ("KVState"))
        state.removeChildElement (old, true);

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
    auto* sequencer = state.getChildByName ("InternalSequencer");

    if (sequencer == nullptr)
    {
        sequencer = new juce::XmlElement ("InternalSequencer");
        state.insertChildElement (sequencer, state.getChildByName ("KVState") != nullptr ? 1 : 0);
    }

    auto* element = sequencer->getChildByName (flag);

    if (element == nullptr)
        element = sequencer->createNewChildElement (flag);

    element->setAttribute ("state", on ? "on" : "off");
}

/** The saved state in file: the plug-in's blob as --save-state writes it, or the same document as XML text. */
std::unique_ptr<juce::XmlElement> readStateFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
        return nullptr;

    if (auto document = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize()))
        return document;

    return juce::parseXML (bytes.toString());
}

std::vector<TimedMessage> readMidiFile (const juce::File& file, double sampleRate, juce::String& error)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;

    if (! stream.openedOk() || ! midi.readFrom (stream, true))
    {
        error = "\"" + file.getFullPathName() + "\" is not a standard MIDI file";
        return {};
    }

    midi.convertTimestampTicksToSeconds();
    std::vector<TimedMessage> messages;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            if (! event->message.isMetaEvent())
                messages.push_back ({ juce::roundToInt (event->message.getTimeStamp() * sampleRate), event->message });

    std::stable_sort (messages.begin(), messages.end(),
                      [] (const TimedMessage& a, const TimedMessage& b) { return a.sample < b.sample; });
    return messages;
}

/** Writes blocks to a temporary file beside the target, which replaces the target only when all went well. */
class WavOutput
{
public:
    WavOutput (const juce::File& target, double sampleRate, int numChannels) : temporary (target)
    {
        target.getParentDirectory().createDirectory();

        if (auto stream = temporary.getFile().createOutputStream (outputBufferBytes))
        {
            juce::WavAudioFormat wav;
            auto* raw = stream.release();
            writer.reset (wav.createWriterFor (raw, sampleRate, (unsigned) numChannels, 32, {}, 0));

            if (writer == nullptr)
                delete raw;
        }
    }

    bool isOpen() const { return writer != nullptr; }

    bool write (const float* const* channels, int frames)
    {
        return writer->writeFromFloatArrays (channels, writer->getNumChannels(), frames);
    }

    bool finish()
    {
        writer.reset();
        return temporary.overwriteTargetFileWithTemporary();
    }

private:
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace

RenderJob::RenderJob (RenderOptions o) : options (std::move (o)) {}

juce::StringArray RenderJob::getFactoryKitNames()
{
    juce::StringArray names;

    if (auto bank = readXml (PluginBundle::findResource ("default", "kvprsb")))
        for (auto* group : bank->getChildIterator())
        {
            if (group->hasTagName ("Preset"))
                names.add (group->getStringAttribute ("name"));
            else
                for (auto* preset : group->getChildWithTagNameIterator ("Preset"))
                    names.add (preset->getStringAttribute ("name"));
        }

    return names;
}

RenderJob::Result RenderJob::run (const Progress& progress)
{
    Result result;
    const auto rate = options.sampleRate;
    const auto toSample = [rate] (double seconds) { return (std::int64_t) std::llround (seconds * rate); };

    std::unique_ptr<juce::XmlElement> restored;

    if (options.stateFile != juce::File())
    {
        restored = readStateFile (options.stateFile);

        if (restored == nullptr || ! restored->hasTagName ("PluginState"))
        {
            result.error = "\"" + options.stateFile.getFullPathName() + "\" holds no saved Karvelon state";
            return result;
        }
    }

    std::vector<TimedMessage> midi;

    if (options.mode == RenderOptions::Mode::midiFile)
    {
        midi = readMidiFile (options.midiFile, rate, result.error);

        if (result.error.isNotEmpty())
            return result;
    }

    const auto kitNames = getFactoryKitNames();
    const auto kitProgram = [&kitNames] (const juce::String& name) { return kitNames.indexOf (name, true); };

    if (options.kit.isNotEmpty() && kitProgram (options.kit) < 0)
    {
        result.error = "there is no kit \"" + options.kit +
                       "\" in the factory bank; its kits are: " + kitNames.joinIntoString (", ");
        return result;
    }

    OfflineHost host (rate, options.blockSize);

    if (const auto error = host.open(); error.isNotEmpty())
    {
        result.error = error;
        return result;
    }

    auto state = restored != nullptr ? std::move (restored)
                                     : [&host]
    {
        const auto blob = host.saveState();
        return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    }();

    if (state == nullptr)
    {
        result.error = "the plug-in saved no state to start from";
        return result;
    }

    // What to play: the MIDI file's messages, or the chain's passes with a kit for each.
    std::int64_t playEnd = 0;
    const auto usingPatterns = options.mode != RenderOptions::Mode::midiFile;

    Chain requestedChain;

    if (usingPatterns)
    {
        requestedChain = options.mode == RenderOptions::Mode::pattern
                             ? Chain { options.pattern % slotsPerBank, options.pattern % slotsPerBank,
                                       options.pattern / slotsPerBank }
                         : options.mode == RenderOptions::Mode::demonstration ? Chain { 0, demonstrationChainLast, 0 }
                                                                              : readChain (*state);

        writeChain (*state, requestedChain);
        writeSequencerFlag (*state, "IntSeq", true);
        writeSequencerFlag (*state, "HostMode", false);

        if (options.tempo)
            writeSequencerFlag (*state, "IntSync", false);
    }
    else
    {
        writeSequencerFlag (*state, "IntSeq", false);

        if (options.kit.isNotEmpty())
            midi.insert (midi.begin(),
                         TimedMessage { 0, juce::MidiMessage::programChange (1, kitProgram (options.kit)) });

        host.setTempo (options.tempo.value_or (120.0));
        playEnd = midi.empty() ? 0 : midi.back().sample + 1;
    }

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state, blob);

    if (const auto status = host.restoreState (blob); status != AudioUnitStatus::noErr)
    {
        result.error = "the unit refused the state (status " + juce::String (status) + ")";
        return result;
    }

    if (usingPatterns)
    {
        // The passes are sized by what the plug-in will play, as it tells in the state it saves now.
        const auto savedBlob = host.saveState();
        const auto saved = juce::AudioProcessor::getXmlFromBinary (savedBlob.getData(), (int) savedBlob.getSize());
        const auto played = saved != nullptr ? readPlayedPatterns (*saved) : PlayedPatterns();
        const auto chain =
            saved != nullptr && saved->getChildByName ("KVState") != nullptr ? readChain (*saved) : requestedChain;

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
            return result;
        }

        const auto passes = options.mode == RenderOptions::Mode::demonstration
                                ? juce::jmax (1, (int) std::ceil (demonstrationSeconds * rate / (double) passSamples))
                                : options.bars;

        // A pass begins on the sample its moment falls in, as the plug-in's step clock counts: the play ends
        // just before the step that would begin the pass after the last.
        const auto passStart = [passSamples] (int pass)
        { return (std::int64_t) std::floor ((long double) pass * passSamples + wholeSampleTolerance); };

        for (int pass = 0; pass < passes; ++pass)
        {
            juce::String kit = options.kit;

            if (kit.isEmpty() && options.mode == RenderOptions::Mode::demonstration)
                kit = demonstrationKits[(size_t) pass % std::size (demonstrationKits)];

            if (const auto program = kitProgram (kit); program >= 0 && (pass == 0 || options.kit.isEmpty()))
                midi.push_back ({ juce::jmax ((std::int64_t) 0, passStart (pass) - toSample (kitChangeLeadSeconds)),
                                  juce::MidiMessage::programChange (1, program) });
        }

        playEnd = passStart (passes);
    }

    // Render: every cycle the due MIDI goes in first, then all eight busses are pulled. A cycle ends early
    // where the transport stops, as a host shortens a cycle at a stop or a loop: the render is the same
    // sample for sample whatever the block size.
    const auto length = playEnd + toSample (tailSeconds);
    WavOutput mixOut (options.mixFile, rate, 2), bussesOut (options.bussesFile, rate, OfflineHost::numChannels);

    for (const auto* out : { &mixOut, &bussesOut })
        if (! out->isOpen())
        {
            result.error =
                "cannot write \"" + (out == &mixOut ? options.mixFile : options.bussesFile).getFullPathName() + "\"";
            return result;
        }

    juce::AudioBuffer<float> mix (2, options.blockSize);
    const auto messageInterval = toSample (messageIntervalSeconds);
    std::int64_t nextMessages = messageInterval;
    const auto progressInterval = toSample (progressIntervalSeconds);
    std::int64_t nextProgress = progressInterval;
    size_t nextMidi = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    host.setPlaying (playEnd > 0);

    while (host.getPosition() < length)
    {
        const auto position = host.getPosition();
        auto cycleEnd = juce::jmin (position + options.blockSize, length);

        if (position < playEnd)
            cycleEnd = juce::jmin (cycleEnd, playEnd);

        const auto frames = (int) (cycleEnd - position);

        if (position >= playEnd)
            host.setPlaying (false);

        for (; nextMidi < midi.size() && midi[nextMidi].sample < position + frames; ++nextMidi)
            host.sendMidi (midi[nextMidi].message,
                           (int) juce::jmax ((std::int64_t) 0, midi[nextMidi].sample - position));

        if (const auto status = host.renderCycle (frames); status != AudioUnitStatus::noErr)
        {
            result.error = "the unit failed to render (status " + juce::String (status) + ")";
            return result;
        }

        const auto& channels = host.getCycleChannels();
        mix.clear();

        for (int bus = 0; bus < numMixedBusses; ++bus)
            for (int c = 0; c < 2; ++c)
                mix.addFrom (c, 0, channels, bus * 2 + c, 0, frames);

        result.peak = juce::jmax (result.peak, mix.getMagnitude (0, frames));

        if (! mixOut.write (mix.getArrayOfReadPointers(), frames) ||
            ! bussesOut.write (channels.getArrayOfReadPointers(), frames))
        {
            result.error = "writing the WAV files failed (is the disk full?)";
            return result;
        }

        if (host.getPosition() >= nextMessages)
        {
            host.runMessages();
            nextMessages += messageInterval;
        }

        if (progress && host.getPosition() >= nextProgress)
        {
            progress ((double) host.getPosition() / (double) length, (double) length / rate);
            nextProgress += progressInterval;
        }
    }

    host.runMessages();
    result.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    result.audioSeconds = (double) length / rate;

    if (progress)
        progress (1.0, result.audioSeconds);

    for (auto [out, file] : { std::pair { &mixOut, options.mixFile }, std::pair { &bussesOut, options.bussesFile } })
    {
        if (! out->finish())
        {
            result.error = "cannot write \"" + file.getFullPathName() + "\"";
            return result;
        }

        result.written.add (file.getFullPathName());
    }

    if (options.saveStateFile != juce::File())
    {
        const auto saved = host.saveState();
        options.saveStateFile.getParentDirectory().createDirectory();

        if (saved.isEmpty() || ! options.saveStateFile.replaceWithData (saved.getData(), saved.getSize()))
        {
            result.error = "cannot write the state to \"" + options.saveStateFile.getFullPathName() + "\"";
            return result;
        }

        result.written.add (options.saveStateFile.getFullPathName());
    }

    if (result.peak < silenceLevel)
        result.warnings.add ("the mix is silent");

    return result;
}
