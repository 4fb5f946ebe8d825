// The drum machine's render loop: transport, MIDI, clocks, sequencer, voices, mixing, lamps.

#include "DrumMachine.h"

#include "dsp/DenormalFlushGuard.h"
#include "midi/MidiBufferWriter.h"

#include <utility>

namespace
{
constexpr int startRequest = 1;
constexpr int stopRequest = 2;

/** The key that starts native playback when host play is detected by the lowest C. */
constexpr int lowestCKey = 0;
} // namespace

//==============================================================================
DrumMachine::ModeSnapshot DrumMachine::takeModeSnapshot() const noexcept
{
    return { getIntSeqState(),        getIntSyncState(),
             getHostModeState(),      getNoteOffState(),
             getPattWriteModeState(), getAutoFollowModeState(),
             getLengthModeState(),    getRandModeState(),
             getTapModeState(),       hostPlayDetectionType.load(),
             nativeClock.isRunning() };
}

void DrumMachine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Without it the voices' peak followers sink into denormals some minutes after the last hit and an
    // idle core slows about tenfold.
    const DenormalFlushGuard denormalGuard;

    seq->storePlayingState();
    const auto modes = takeModeSnapshot();
    generatedNotesReachHost = modes.intSeq;

    // The generated MIDI starts empty before the transport is followed, so that the note-offs a host
    // stop writes stay in this block's output.
    beginRenderBlock();

    const double ppqPerSample = followHostTransport (modes);
    applyStartStopRequest (modes);

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();
    auto* const* channels = buffer.getArrayOfWritePointers();

    midiManager.feed (midi);
    const auto routing = takeMixRouting (numChannels);
    auto* const voiceSamples = voiceChunk.data();
    auto* const pulseSamples = pulseChunk.data();
    int chunkStart = 0;

    if (hostClock.isRunning())
        refreshHostClock (modes.intSync);

    if (nativeClock.isRunning())
        refreshNativeClock (modes.intSync);

    juce::MidiMessageMetadata event;

    for (int s = 0; s < numSamples; ++s)
    {
        midiOutPosition = s;

        while (midiManager.isMessageAtSamplePosition (event, s))
            handleMidiEvent (event, modes);

        // Asked once a sample: a tap that arrives later in the sample waits for the next one, and the
        // clock's mark that decides where it belongs is the one recomputed here.
        const bool tapWaiting = seq->isAnythingToTap();

        if (tapWaiting)
            (modes.hostMode ? hostClock : nativeClock).needCalculations();

        tickClocks (modes);

        if (tapWaiting)
            tap (modes);

        if (core != nullptr)
        {
            core->process (voiceOutputs.data());
            const int indexInChunk = s - chunkStart;

            for (int v = 0; v < numVoices; ++v)
                voiceSamples[v * mixChunkSamples + indexInChunk] = (float) voiceOutputs[(size_t) v];

            // The pulse is rendered on every sample while the output is on, even when the buffer has no
            // pair for it: it keeps its own time.
            if (routing.pulseOn)
                pulseSamples[indexInChunk] = (float) core->processTriggerOutput();

            if (s + 1 - chunkStart == mixChunkSamples || s + 1 == numSamples)
            {
                mixChunk (routing, channels, chunkStart, s + 1 - chunkStart);
                chunkStart = s + 1;
            }
        }

        hostPpqPosition += ppqPerSample;
    }

    midiOutPosition = numSamples;
    midiManager.flush (numSamples);

    if (modes.intSeq)
    {
        // The generated notes replace the incoming events. The host's buffer keeps its storage between
        // blocks, so it grows at most once, to what one block generates.
        MidiBufferWriter::copy (midiOut, midi);
    }
    else if (! midiOut.isEmpty())
    {
        // The sequencer was switched off: all it writes now are the note-offs of notes it handed the
        // host before, and the host must get them. They go ahead of incoming events on the same sample,
        // so that an incoming note on the same key is not ended as it begins. They are few, and the
        // incoming block may be long: they go into it in place.
        MidiBufferWriter::mergeAhead (midiOut, midi);
    }

    followPlayingPatternWithEditedOne (modes);
    endBlockLamps();

    if (nativeClock.isRunning() != modes.nativeRunning)
    {
        parameters.setParameterAsBool (playStateIndex, nativeClock.isRunning(), false);
        updateStepButtonsParameters();
    }
}

//==============================================================================
double DrumMachine::followHostTransport (const ModeSnapshot& modes)
{
    const bool followedBefore = std::exchange (nativeFollowedHost, false);
    auto* playHead = getPlayHead();

    if (playHead == nullptr)
        return 0.0;

    const auto position = playHead->getPosition();

    if (! position.hasValue())
        return 0.0;

    const bool playing = position->getIsPlaying();

    if (playing != hostPlaying)
    {
        hostPlaying = playing;

        if (! playing)
        {
            hostClock.stop();
            nativeClock.stop();
            seq->stopHostPatterns();
            seq->stopNativePatterns();

            // The generated notes end with the transport; nothing is left hanging in the output.
            midiOutSuppressAll();
        }
        else
        {
            if (modes.detection == byTransportChange && ! nativeClock.isRunning())
                startNativePlayback (modes, false);
        }
    }

    // A host without a tempo reports none (or 0): the clocks refuse it and keep their last usable
    // tempo, and the host position does not advance.
    hostTempo = position->getBpm().orFallback (0.0);
    const auto ppq = position->getPpqPosition();

    if (ppq.hasValue())
        hostPpqPosition = *ppq;

    const double ppqPerSample = ppq.hasValue() ? Clock::getPpqAmountPerFrame (currentSampleRate, hostTempo) : 0.0;

    if (! modes.intSync)
    {
        hostClock.setTempo (hostTempo);
        nativeClock.setTempo (hostTempo);

        const bool followsHost = (hostPlaying && modes.detection == byTransportChange) ||
                                 (nativeStartedByNote && modes.detection == byLowestCNoteOn);

        const bool follows = followsHost && ppq.hasValue();

        // Pattern ends passed while the clock ran free are no points of the host's timeline.
        if (follows && ! followedBefore)
            nativeClock.forgetRestartPoint();

        if (follows)
            nativeClock.setPpqPosition (hostPpqPosition);

        nativeFollowedHost = follows;
    }

    return ppqPerSample;
}

void DrumMachine::applyStartStopRequest (const ModeSnapshot& modes)
{
    const int request = startStopRequest.exchange (0);

    if (request == 0 || ! modes.intSeq || hostPlaying)
        return;

    // A request for what the clock already does changes nothing; judged by the clock itself, since
    // playback can also start by a note or stop with the host.
    if ((request == startRequest) == nativeClock.isRunning())
        return;

    if (request == startRequest)
    {
        startNativePlayback (modes, false);
    }
    else if (request == stopRequest)
    {
        nativeClock.stop();
        seq->stopNativePatterns();
        midiOutSuppressAll();
    }
}

void DrumMachine::startNativePlayback (const ModeSnapshot& modes, bool byNote)
{
    seq->startNativePattern();

    if (modes.intSync)
        nativeClock.setTempo (seq->getActualNativePatternTempo());

    nativeClock.setShuffle (seq->getActualNativePatternShuffle());

    if (byNote)
        nativeClock.setFlam (seq->getActualNativePatternFlam());

    nativeClock.setScale ((double) seq->getActualNativePatternScale());
    nativeClock.start (false);
}

void DrumMachine::stopEverything()
{
    seq->stopHostPatterns();
    seq->stopNativePatterns();
    hostClock.stop();
    nativeClock.stop();
    nativeStartedByNote = false;
    heldHostNotes = 0;
    midiOutSuppressAll();
}

void DrumMachine::refreshHostClock (bool intSync)
{
    if (intSync)
        hostClock.setTempo (seq->getActualHostPatternTempo());

    hostClock.setShuffle (seq->getActualHostPatternShuffle());
    hostClock.setFlam (seq->getActualHostPatternFlam());
    hostClock.setScale ((double) seq->getActualHostPatternScale());
}

void DrumMachine::refreshNativeClock (bool intSync)
{
    if (intSync)
        nativeClock.setTempo (seq->getActualNativePatternTempo());

    nativeClock.setShuffle (seq->getActualNativePatternShuffle());
    nativeClock.setFlam (seq->getActualNativePatternFlam());
    nativeClock.setScale ((double) seq->getActualNativePatternScale());
}

//==============================================================================
void DrumMachine::handleMidiEvent (const juce::MidiMessageMetadata& event, const ModeSnapshot& modes)
{
    // Only channel messages play anything here. One is at most three bytes, which a MidiMessage keeps in
    // place, so making one allocates nothing (a system exclusive message would be copied to the heap); one
    // cut short of its data bytes is no message.
    const auto status = event.numBytes > 0 ? event.data[0] : 0;

    if (status < 0x80 || status >= 0xf0 || event.numBytes != juce::MidiMessage::getMessageLengthFromFirstByte (status))
        return;

    const auto message = event.getMessage();

    // Each test looks at the same event on its own: an all-notes-off is a controller too.
    if (message.isController())
    {
        processMidiCCMessage ((unsigned char) message.getControllerNumber(),
                              (unsigned char) message.getControllerValue());
        updateParameterAsBool (midiActivityIndex, true);
    }

    if (message.isProgramChange())
    {
        setCurrentPreset (message.getProgramChangeNumber());
        updateParameterAsBool (midiActivityIndex, true);
    }

    const bool noteOn = message.isNoteOn();
    const bool noteOff = message.isNoteOff();
    const int key = noteOn || noteOff ? message.getNoteNumber() : -1;

    if (noteOn && ! modes.intSeq)
    {
        const int instrument = getRenderDrumMapEntry (key);

        if (instrument != DrumMap::unassigned)
            triggerInstrument (instrument, (float) message.getVelocity() / 127.0f);

        updateParameterAsBool (midiActivityIndex, true);
    }

    if (key >= firstHostPatternKey && key <= lastHostPatternKey)
    {
        const int p = key - firstHostPatternKey;

        if (noteOn)
        {
            heldHostNotes = seq->getActualHostPatternNumber() == p ? heldHostNotes + 1 : 1;
            seq->startHostPattern (p);
            refreshHostClock (modes.intSync);
            hostClock.start (true);
            updateParameterAsBool (midiActivityIndex, true);
        }
        else if (seq->getActualHostPatternNumber() == p)
        {
            --heldHostNotes;

            if (heldHostNotes == 0 && modes.noteOff)
            {
                seq->stopHostPatterns();
                hostClock.stop();

                // In host mode the stopped pattern's notes are the ones sounding: they end with it.
                if (modes.intSeq && modes.hostMode)
                    midiOutSuppressAll();
            }
        }
    }

    if (noteOn && key == lowestCKey && modes.detection == byLowestCNoteOn && ! nativeClock.isRunning())
    {
        startNativePlayback (modes, true);
        nativeStartedByNote = true;
    }

    if (message.isAllNotesOff())
        stopEverything();
}

void DrumMachine::tickClocks (const ModeSnapshot& modes)
{
    const bool hostSteps = modes.intSeq && modes.hostMode;
    const bool nativeSteps = modes.intSeq && ! modes.hostMode;

    // A stopped clock neither steps nor has grace points: the common idle case costs two loads.
    if (! hostClock.isRunning() && ! nativeClock.isRunning())
        return;

    if (hostClock.tick())
    {
        if (hostClock.getStepCounter() > 1)
            seq->goToNextHostPatternStep();

        if (hostSteps)
            seq->triggerHostPatternStep (false);
    }

    if (nativeClock.tick())
    {
        // At a pattern's end the step that fired is the next pattern's first (or the same pattern's on
        // its next pass): the clock counts on from that step's exact point, so the passes lose no time,
        // and the step is played here, once.
        if (nativeClock.getStepCounter() > 1 && seq->goToNextNativePatternStep())
            nativeClock.restartFromStep();

        refreshNativeClock (modes.intSync);

        if (nativeSteps)
            seq->triggerNativePatternStep (false);
    }

    if (hostClock.isGraceNote() && hostSteps)
        seq->triggerHostPatternStep (true);

    if (nativeClock.isGraceNote() && nativeSteps)
        seq->triggerNativePatternStep (true);
}

void DrumMachine::tap (const ModeSnapshot& modes)
{
    const auto type = modes.hostMode ? DrumMachineSeq::host : DrumMachineSeq::native;
    auto& clock = modes.hostMode ? hostClock : nativeClock;

    // A stopped clock's nearer-previous-step mark is stale: its tap sounds now and is not written.
    if (clock.isRunning() && ! clock.isNearerPreviousStep())
        seq->tapInNextStepIntoActualPattern (type);
    else
        seq->tapNow (clock.isRunning(), type);

    seq->flushTapBuffers();
}

DrumMachine::MixRouting DrumMachine::takeMixRouting (int numChannels) const noexcept
{
    // Assignments outside the buffer's pairs (a narrow buffer, or a value no writer should leave) mix
    // nowhere; the pulse goes to the last output.
    const int numPairs = numChannels / 2;
    const auto pairIfInside = [numPairs] (int pair) { return pair >= 0 && pair < numPairs ? pair : -1; };

    MixRouting routing {};

    for (int v = 0; v < numVoices; ++v)
        routing.voicePairs[v] = pairIfInside (currentOutputAssign[(size_t) v].load (std::memory_order_relaxed) - 1);

    routing.pulsePair = pairIfInside (getNumOfAudioOutputs() - 1);
    routing.pulseOn = core != nullptr && core->isTriggerOutputOn();
    return routing;
}

void DrumMachine::mixChunk (const MixRouting& routing, float* const* channels, int chunkStart, int numSamples)
{
    const auto addToPair = [&] (int pair, const float* samples)
    {
        if (pair < 0)
            return;

        juce::FloatVectorOperations::add (channels[2 * pair] + chunkStart, samples, numSamples);
        juce::FloatVectorOperations::add (channels[2 * pair + 1] + chunkStart, samples, numSamples);
    };

    for (int v = 0; v < numVoices; ++v)
        addToPair (routing.voicePairs[v], voiceChunk.data() + v * mixChunkSamples);

    if (routing.pulseOn)
        addToPair (routing.pulsePair, pulseChunk.data());
}

//==============================================================================
void DrumMachine::followPlayingPatternWithEditedOne (const ModeSnapshot& modes)
{
    bool moved = false;

    if (modes.intSeq)
    {
        const bool follows = ! modes.length && ! modes.rand && (modes.autoFollow || modes.tap);

        if (! modes.hostMode)
        {
            if (nativeClock.isRunning() && (! modes.pattWrite || follows))
                moved = seq->switchEditedPatternToCurrentlyPlayedNativePattern();
        }
        else if (hostClock.isRunning() && follows)
        {
            moved = seq->switchEditedPatternToCurrentlyPlayedHostPattern();
        }
    }

    if (moved || seq->isPlayingStateUpdateNeeded())
        updateEditedPatternControls();
}

void DrumMachine::endBlockLamps()
{
    turnOffTriggerredInstruments();
    updateParameterAsBool (midiActivityIndex, false);
}
