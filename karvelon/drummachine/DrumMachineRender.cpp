// The drum machine's render loop: transport, MIDI, clocks, sequencer, voices, mixing, lamps.

#include "DrumMachine.h"

#include "dsp/DenormalFlushGuard.h"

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
    return { getIntSeqState(),
             getIntSyncState(),
             getHostModeState(),
             getNoteOffState(),
             getPattWriteModeState(),
             getAutoFollowModeState(),
             getLengthModeState(),
             getRandModeState(),
             getTapModeState(),
             hostPlayDetectionType.load(),
             nativeClock.isRunning() };
}

void DrumMachine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Without it the voices' peak followers sink into denormals some minutes after the last hit and an
    // idle core slows about tenfold.
    const DenormalFlushGuard denormalGuard;

    seq->storePlayingState();
    const auto modes = takeModeSnapshot();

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

    if (hostClock.isRunning())
        refreshHostClock (modes.intSync);

    if (nativeClock.isRunning())
        refreshNativeClock (modes.intSync);

    for (int s = 0; s < numSamples; ++s)
    {
        midiOutPosition = s;

        while (midiManager.isMessageAtSamplePosition (midiEvent, s))
            handleMidiEvent (midiEvent, modes);

        if (seq->isAnythingToTap())
            (modes.hostMode ? hostClock : nativeClock).needCalculations();

        tickClocks (modes);
        tapIfRequested (modes);

        if (core != nullptr)
        {
            core->process (voiceOutputs.data());
            mixSample (channels, numChannels, s);
        }

        hostPpqPosition += ppqPerSample;
    }

    midiOutPosition = numSamples;
    midiManager.flush (numSamples);

    if (modes.intSeq)
    {
        // The generated notes replace the incoming events. The host's buffer keeps its storage between
        // blocks, so it grows at most once, to what one block generates.
        midi.clear();
        midi.addEvents (midiOut, 0, -1, 0);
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
            lastStartStopRequest = stopRequest;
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

            lastStartStopRequest = stopRequest;
        }

        lastStartStopRequestSeen = lastStartStopRequest;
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

        const bool followsHost = (hostPlaying && modes.detection == byTransportChange)
                                 || (nativeStartedByNote && modes.detection == byLowestCNoteOn);

        if (followsHost && ppq.hasValue())
            nativeClock.setPpqPosition (hostPpqPosition);
    }

    return ppqPerSample;
}

void DrumMachine::applyStartStopRequest (const ModeSnapshot& modes)
{
    const int request = startStopRequest.exchange (0);

    if (request == 0 || request == lastStartStopRequest || ! modes.intSeq || hostPlaying)
        return;

    lastStartStopRequest = request;
    lastStartStopRequestSeen = request;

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
void DrumMachine::handleMidiEvent (const juce::MidiMessage& message, const ModeSnapshot& modes)
{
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

    if (hostClock.tick())
    {
        if (hostClock.getStepCounter() > 1)
            seq->goToNextHostPatternStep();

        if (hostSteps)
            seq->triggerHostPatternStep (false);
    }

    if (nativeClock.tick())
    {
        bool chainMoved = false;

        if (nativeClock.getStepCounter() > 1 && seq->goToNextNativePatternStep())
        {
            // The reset clock fires again on the next sample with the new pattern's first step, which
            // is played there: played here as well, every voice of that step would sound and send its
            // MIDI notes twice, one sample apart.
            nativeClock.resetStates();
            chainMoved = true;
        }

        refreshNativeClock (modes.intSync);

        if (nativeSteps && ! chainMoved)
            seq->triggerNativePatternStep (false);
    }

    if (hostClock.isGraceNote() && hostSteps)
        seq->triggerHostPatternStep (true);

    if (nativeClock.isGraceNote() && nativeSteps)
        seq->triggerNativePatternStep (true);
}

void DrumMachine::tapIfRequested (const ModeSnapshot& modes)
{
    if (! seq->isAnythingToTap())
        return;

    const auto type = modes.hostMode ? DrumMachineSeq::host : DrumMachineSeq::native;
    auto& clock = modes.hostMode ? hostClock : nativeClock;

    // A stopped clock's nearer-previous-step mark is stale: its tap sounds now and is not written.
    if (clock.isRunning() && ! clock.isNearerPreviousStep())
        seq->tapInNextStepIntoActualPattern (type);
    else
        seq->tapNow (clock.isRunning(), type);

    seq->flushTapBuffers();
}

void DrumMachine::mixSample (float* const* channels, int numChannels, int sample)
{
    const int numPairs = numChannels / 2;

    for (int v = 0; v < numVoices; ++v)
    {
        const int pair = currentOutputAssign[(size_t) v].load (std::memory_order_relaxed) - 1;

        if (pair >= 0 && pair < numPairs)
        {
            const auto value = (float) voiceOutputs[(size_t) v];
            channels[2 * pair][sample] += value;
            channels[2 * pair + 1][sample] += value;
        }
    }

    if (! core->isTriggerOutputOn())
        return;

    // The pulse is rendered on every sample while the output is on, even when the buffer is too narrow
    // to carry it: it keeps its own time.
    const auto pulse = (float) core->processTriggerOutput();
    const int pulsePair = getNumOfAudioOutputs() - 1;

    if (pulsePair >= 0 && pulsePair < numPairs)
    {
        channels[2 * pulsePair][sample] += pulse;
        channels[2 * pulsePair + 1][sample] += pulse;
    }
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
