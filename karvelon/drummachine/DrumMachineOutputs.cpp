// The drum machine's outputs, mute and solo, triggers, lamps and generated MIDI.

#include "DrumMachine.h"

#include "InstrumentNames.h"
#include "midi/MidiBufferWriter.h"

namespace
{
// Every generated note goes out on this channel.
constexpr int midiOutChannel = 1;
// The number of voices that getDefaultOutputsAssignationsAsString puts in one string.
constexpr int voicesPerAssignmentText = 4;
} // namespace

//==============================================================================
int DrumMachine::getNumOfOutputChannels() const
{
    // Stereo doubles the count. For example, 8 outputs give 16 channels.
    return getNumOfAudioOutputs() * (currentAudioOutputs.load() == stereo ? 2 : 1);
}

const juce::String DrumMachine::getOutputChannelName (int channel) const
{
    // Channels are named from 1, so channel 0 is named with the suffix "1".
    return getPluginShortName() + juce::String (channel + 1);
}

void DrumMachine::setCurrentAudioOutputs (AudioOutputs)
{
    // The argument is ignored; the outputs are always set to stereo.
    currentAudioOutputs = stereo;
}

int DrumMachine::limitOutput (int a) const noexcept
{
    // Clamps to the range 1 to the output count. The upper bound is at least 1, so with no outputs
    // the result is still 1.
    return juce::jlimit (1, juce::jmax (1, getNumOfAudioOutputs()), a);
}

int DrumMachine::getCurrentOutputAssign (int v) const noexcept
{
    // Out-of-range voices give 0, which is below the 1-based range that limitOutput keeps.
    return juce::isPositiveAndBelow (v, numVoices) ? currentOutputAssign[(size_t) v].load() : 0;
}

int DrumMachine::getDefaultOutputAssign (int v) const noexcept
{
    return juce::isPositiveAndBelow (v, numVoices) ? defaultOutputAssign[(size_t) v].load() : 0;
}

void DrumMachine::publishOutputParameter (int v, int a)
{
    const int numOutputs = getNumOfAudioOutputs();
    // Maps outputs 1 to N onto 0 to 1. For example, with N = 5, output 3 gives 0.5; with a single
    // output, the value is 0.
    updateParameterAsFloat01 (firstOutputParameter + v,
                              numOutputs > 1 ? (float) (a - 1) / (float) (numOutputs - 1) : 0.0f);
}

void DrumMachine::setCurrentOutputAssign (int v, int a)
{
    if (! juce::isPositiveAndBelow (v, numVoices))
        return;

    a = limitOutput (a);
    currentOutputAssign[(size_t) v] = a;
    publishOutputParameter (v, a);
}

void DrumMachine::setDefaultOutputAssign (int v, int a)
{
    // The default is clamped but not published; only current assignments reach a parameter.
    if (juce::isPositiveAndBelow (v, numVoices))
        defaultOutputAssign[(size_t) v] = limitOutput (a);
}

void DrumMachine::resetDefaultOutputsAssignations()
{
    for (int v = 0; v < numVoices; ++v)
        defaultOutputAssign[(size_t) v] = 1;
}

void DrumMachine::setCurrentOutputsAssignationsAsDefault()
{
    for (int v = 0; v < numVoices; ++v)
        defaultOutputAssign[(size_t) v] = currentOutputAssign[(size_t) v].load();
}

void DrumMachine::setDefaultOutputsAssignationsAsCurrent()
{
    // Goes through setCurrentOutputAssign, so each value is clamped again and published.
    for (int v = 0; v < numVoices; ++v)
        setCurrentOutputAssign (v, defaultOutputAssign[(size_t) v].load());
}

void DrumMachine::resetCurrentOutputsAssignations()
{
    for (int v = 0; v < numVoices; ++v)
        setCurrentOutputAssign (v, 1);
}

juce::String DrumMachine::getDefaultOutputsAssignationsAsString (int first) const
{
    juce::String text;

    // Lists up to four voices from first, within the voice range. For example, first 8 with 10
    // voices gives voices 8 and 9, each as "abbr(n) ", with a trailing space.
    for (int v = juce::jmax (0, first); v < juce::jmin (first + voicesPerAssignmentText, numVoices); ++v)
        text << InstrumentNames::getInstrumentNameAbbr (v) << "(" << getDefaultOutputAssign (v) << ") ";

    return text;
}

//==============================================================================
std::uint32_t DrumMachine::withEnabledVoices (std::uint32_t flags) noexcept
{
    // Mutes sit in the low bits, solos at soloShift, and the derived enabled bits at enabledShift.
    const std::uint32_t mutes = flags & voiceBits;
    const std::uint32_t solos = (flags >> soloShift) & voiceBits;

    // A solo overrides every mute; without one, the mutes decide.
    const std::uint32_t enabled = solos != 0 ? solos : (~mutes & voiceBits);
    // Keeps the mute and solo bits, drops the old enabled bits, and adds fresh ones. For example,
    // with voiceBits 0b1111 and mutes 0b0101, enabled is 0b1010; a solo of 0b0010 makes it 0b0010.
    return (flags & ((voiceBits << soloShift) | voiceBits)) | (enabled << enabledShift);
}

void DrumMachine::changeMuteSolo (std::uint32_t bit, bool on)
{
    // On failure, compare_exchange_weak reloads flags, so each retry works from the latest value.
    // The loop also absorbs the weak form's spurious failures.
    auto flags = muteSolo.load();

    // The enabled voices are computed aside and stored with the flags they come from in one step, so
    // the render thread never sees a result that two writers mixed.
    while (! muteSolo.compare_exchange_weak (flags, withEnabledVoices (on ? (flags | bit) : (flags & ~bit))))
    {
    }
}

bool DrumMachine::getMute (int v) const noexcept
{
    return juce::isPositiveAndBelow (v, numVoices) && (muteSolo.load() & (1u << v)) != 0;
}

bool DrumMachine::getSolo (int v) const noexcept
{
    return juce::isPositiveAndBelow (v, numVoices) && (muteSolo.load() & (1u << (v + soloShift))) != 0;
}

void DrumMachine::setMute (int v, bool on)
{
    if (juce::isPositiveAndBelow (v, numVoices))
        changeMuteSolo (1u << v, on);
}

void DrumMachine::setSolo (int v, bool on)
{
    if (juce::isPositiveAndBelow (v, numVoices))
        changeMuteSolo (1u << (v + soloShift), on);
}

void DrumMachine::recalcInstrumentsStates()
{
    // A zero bit changes no flag; only the enabled bits are recomputed.
    changeMuteSolo (0, false);
}

bool DrumMachine::isInstrumentEnabled (int v) const noexcept
{
    // Out-of-range voices count as enabled. The load is relaxed, since only this one word is read.
    if (! juce::isPositiveAndBelow (v, numVoices))
        return true;

    return (muteSolo.load (std::memory_order_relaxed) & (1u << (v + enabledShift))) != 0;
}

//==============================================================================
void DrumMachine::triggerInstrument (int instrument, float velocity)
{
    // Invalid or disabled instruments are dropped before the core, the lamp or MIDI sees them.
    if (! juce::isPositiveAndBelow (instrument, numInstruments) || ! isInstrumentEnabled (instrument))
        return;

    if (core != nullptr)
        core->trigger (instrument, velocity);

    // The lamp is published only on the first trigger since turnOffTriggerredInstruments cleared
    // it.
    if (! instrumentTriggered[(size_t) instrument].exchange (true))
        processParameterAsBool (firstTriggeredLampParameter + instrument, true);

    // With the internal sequencer off the host gets the incoming events, not the generated notes: a
    // note written then would never reach it, and its later note-off would end a note the host never got.
    if (instrument < numVoices && generatedNotesReachHost)
        midiOutTrigger (instrument, velocity);
}

void DrumMachine::triggerInstrument (int instrument, bool accented, bool accentTrack)
{
    // For example, base 0.6, accented add 0.2, and accent factor 0.5 times amount 0.4 give 0.6 +
    // 0.2 + 0.2 = 1.0.
    const double velocity = (accentTrack ? getAccentTrackVelocityFactor() * getAccentAmount() : 0.0) +
                            (getBaseTriggerVelocity() + (accented ? getAccentedStepVelocityAdd() : 0.0));
    triggerInstrument (instrument, (float) velocity);
}

void DrumMachine::noteOn (int key, float velocity)
{
    // Uses the render thread's copy of the map, taken up at the start of each block.
    const int instrument = getRenderDrumMapEntry (key);

    if (instrument != DrumMap::unassigned)
        triggerInstrument (instrument, velocity);
}

void DrumMachine::turnOffTriggerredInstruments()
{
    for (int i = 0; i < numInstruments; ++i)
        if (instrumentTriggered[(size_t) i].exchange (false))
            processParameterAsBool (firstTriggeredLampParameter + i, false);
}

//==============================================================================
void DrumMachine::beginRenderBlock()
{
    // Each block starts an empty MIDI buffer at position 0. The map is taken up before any trigger
    // in the block, and queued note-offs follow.
    midiOut.clear();
    midiOutPosition = 0;
    renderDrumMap.takeUpLatest();

    // The exchange reads and clears the requests in one step, so a request made meanwhile waits
    // for the next block.
    const auto requested = noteOffRequests.exchange (0);

    for (int v = 0; v < numVoices; ++v)
        if ((requested & (1u << v)) != 0)
            midiOutSuppress (v);
}

void DrumMachine::midiOutTrigger (int v, float velocity)
{
    if (! juce::isPositiveAndBelow (v, numVoices))
        return;

    // Any note still sounding for the voice is ended before the new note-on.
    midiOutSuppress (v);

    // The note-on's velocity byte cannot exceed 127: the accent lane's louder steps are clamped.
    const float limitedVelocity = juce::jlimit (0.0f, 1.0f, velocity);
    auto& keys = keysWithNoteOn[(size_t) v];

    // Every key mapped to the voice gets its own note-on, so one voice can sound several keys.
    for (int key = 0; key < DrumMap::numKeys; ++key)
    {
        if (renderDrumMap.getInstrument (key) != v)
            continue;

        MidiBufferWriter::append (midiOut, juce::MidiMessage::noteOn (midiOutChannel, key, limitedVelocity),
                                  midiOutPosition);
        keys.set ((size_t) key);
    }

    instrumentNoteSent[(size_t) v] = true;
}

void DrumMachine::midiOutSuppress (int v)
{
    if (! juce::isPositiveAndBelow (v, numVoices) || ! instrumentNoteSent[(size_t) v])
        return;

    // The keys that got the note-ons, not the ones the map gives now: a map loaded in between leaves no
    // note hanging.
    auto& keys = keysWithNoteOn[(size_t) v];

    // Each recorded key gets a note-off; the record and the sent flag are then cleared.
    for (int key = 0; key < DrumMap::numKeys; ++key)
        if (keys.test ((size_t) key))
            MidiBufferWriter::append (midiOut, juce::MidiMessage::noteOff (midiOutChannel, key), midiOutPosition);

    keys.reset();
    instrumentNoteSent[(size_t) v] = false;
}

void DrumMachine::midiOutSuppressAll()
{
    for (int v = 0; v < numVoices; ++v)
        midiOutSuppress (v);
}

void DrumMachine::requestMidiOutSuppress (int v)
{
    // fetch_or lets requests from other threads accumulate until beginRenderBlock takes them.
    if (juce::isPositiveAndBelow (v, numVoices))
        noteOffRequests.fetch_or (1u << v);
}

void DrumMachine::requestMidiOutSuppressAll()
{
    // Sets one bit per voice. For example, 10 voices give the mask 0x3FF.
    noteOffRequests.fetch_or ((1u << numVoices) - 1u);
}
