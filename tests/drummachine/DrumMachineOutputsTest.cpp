// Output assignments, mute and solo, triggers, lamps and the generated MIDI.

#include "AllocationCounter.h"
#include "InstrumentNames.h"
#include "TestDrumMachine.h"
#include "XmlText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
/** One generated event, as the test compares it. */
struct Event
{
    bool on;
    int key;
    // Position in samples within the buffer.
    int sample;
    // Always 0 for note-offs, as eventsOf records them.
    int velocity;

    // Compares all four fields, so EXPECT_EQ on vectors reports the events that differ.
    bool operator== (const Event& other) const
    {
        return on == other.on && key == other.key && sample == other.sample && velocity == other.velocity;
    }
};

// Lets gtest print events in failure messages, for example "on 36 @3 v127".
std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << (e.on ? "on " : "off ") << e.key << " @" << e.sample << " v" << e.velocity;
}

/** Every event of the buffer, checking that each is a note on MIDI channel 1. */
std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;

    // MidiBuffer iterates in sample order, and events at the same position keep the order they
    // were added in.
    for (const auto metadata : buffer)
    {
        const auto message = metadata.getMessage();
        EXPECT_EQ (message.getChannel(), 1);
        EXPECT_TRUE (message.isNoteOnOrOff());
        // Note-offs are recorded with velocity 0 whatever their release velocity, so expectations
        // need not state it.
        events.push_back ({ message.isNoteOn(), message.getNoteNumber(), metadata.samplePosition,
                            message.isNoteOn() ? (int) message.getVelocity() : 0 });
    }

    return events;
}

class DrumMachineOutputs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh machine for each test, at 44.1 kHz with 512-sample blocks.
        machine = TestDrumMachine::start (support.getFile());
        machine->prepareToPlay (44100.0, 512);
    }

    /** A map of the given keys and instruments, taken up by the render thread at its next block. */
    void loadMap (const char* assigns)
    {
        // Wraps the assign elements in a DrumMap root; the parsed result is dereferenced, so the
        // text must parse.
        machine->importDrumMapFromXml (
            *parseXmlText ((juce::String ("<DrumMap ver=\"1.1\" name=\"t\">") + assigns + "</DrumMap>").toRawUTF8()));
    }

    /** An output parameter's 0..1 value; the outputs are internal parameters, not the host's. */
    float outputValue (int index) const { return machine->getParameterManager().getParameterAsFloat01 (index); }

    // Declared before machine; SetUp passes its file to start.
    juce::TemporaryFile support { "support" };
    std::unique_ptr<TestDrumMachine> machine;
};
} // namespace

TEST_F (DrumMachineOutputs, AssignmentsAreKeptWithinTheOutputsAndShownOnTheirParameters)
{
    // Puts voice 2 on output 8. Its output parameter is index 47 + 2, which reads 1.0 for output 8
    // and 0.0 for output 1.
    machine->setCurrentOutputAssign (2, 8);
    EXPECT_EQ (machine->getCurrentOutputAssign (2), 8);
    EXPECT_EQ (outputValue (49), 1.0f);

    // Out-of-range outputs are clamped: 0 becomes 1 and 99 becomes 8.
    machine->setCurrentOutputAssign (3, 0);
    EXPECT_EQ (machine->getCurrentOutputAssign (3), 1);
    machine->setCurrentOutputAssign (3, 99);
    EXPECT_EQ (machine->getCurrentOutputAssign (3), 8);

    // Starting at index 0 prints BD to HT with their outputs, and starting at 4 prints CY to CH;
    // index 7 is past the voices and gives an empty string.
    machine->setDefaultOutputAssign (4, 3);
    EXPECT_EQ (machine->getDefaultOutputsAssignationsAsString (0), "BD(1) SD(1) LT(1) HT(1) ");
    EXPECT_EQ (machine->getDefaultOutputsAssignationsAsString (4), "CY(3) OH(1) CH(1) ");
    EXPECT_EQ (machine->getDefaultOutputsAssignationsAsString (7), "");

    // Copies every current assignment over the defaults, so voice 4's default of 3 is replaced by
    // its current 1.
    machine->setCurrentOutputsAssignationsAsDefault();
    EXPECT_EQ (machine->getDefaultOutputAssign (2), 8);
    EXPECT_EQ (machine->getDefaultOutputAssign (4), 1);

    // Sets every voice's current output back to 1, which shows as 0.0 on its parameter.
    machine->resetCurrentOutputsAssignations();

    for (int v = 0; v < machine->getNumOfVoices(); ++v)
    {
        EXPECT_EQ (machine->getCurrentOutputAssign (v), 1) << v;
        EXPECT_EQ (outputValue (47 + v), 0.0f) << v;
    }

    // Copies the saved defaults back into the current assignments and their parameters.
    machine->setDefaultOutputsAssignationsAsCurrent();
    EXPECT_EQ (machine->getCurrentOutputAssign (2), 8);
    EXPECT_FLOAT_EQ (outputValue (49), 1.0f);

    // Indices that are not voices change nothing and read as no output.
    machine->setCurrentOutputAssign (7, 4);
    // 7 and -1 both lie outside voices 0 to 6.
    machine->setCurrentOutputAssign (-1, 4);
    EXPECT_EQ (machine->getCurrentOutputAssign (7), 0);
    EXPECT_EQ (outputValue (54), 0.0f);
}

TEST_F (DrumMachineOutputs, ReleasingTheLastSoloBringsTheMutesBack)
{
    // Mutes 0 and 1, then solos 1 and 4; a voice that is both muted and soloed still plays, as
    // voice 1 shows.
    machine->setMute (0, true);
    machine->setMute (1, true);
    machine->setSolo (1, true);
    machine->setSolo (4, true);

    for (int v = 0; v < machine->getNumOfVoices(); ++v)
        EXPECT_EQ (machine->isInstrumentEnabled (v), v == 1 || v == 4) << v;

    // While any solo remains, only the soloed voices play.
    machine->setSolo (4, false);

    for (int v = 0; v < machine->getNumOfVoices(); ++v)
        EXPECT_EQ (machine->isInstrumentEnabled (v), v == 1) << v;

    // Releasing the last solo restores the mutes: voices 0 and 1 stay silent, the rest play, and
    // voice 1's mute flag has survived the solo.
    machine->setSolo (1, false);

    for (int v = 0; v < machine->getNumOfVoices(); ++v)
        EXPECT_EQ (machine->isInstrumentEnabled (v), v > 1) << v;

    EXPECT_TRUE (machine->getMute (1));
    EXPECT_FALSE (machine->getSolo (1));
}

TEST_F (DrumMachineOutputs, AVoiceOnTwoKeysEndsBothNotesBeforeItsNextNoteOns)
{
    // Two keys for SD, with 38 listed first; the expected events still put 36 before 38 at each
    // position.
    loadMap (R"(<assign midiKey="38" instrument="SD"/><assign midiKey="36" instrument="SD"/>)");
    machine->beginRenderBlock();

    // Events are stamped with the position set beforehand: 3 for the first hit and 17 for the
    // second.
    machine->setMidiOutPosition (3);
    machine->triggerInstrument (1, 0.5f);
    machine->setMidiOutPosition (17);
    // The retrigger writes both note-offs before either new note-on, all at position 17.
    machine->triggerInstrument (1, 1.0f);

    // The MIDI byte expected for the 0.5 trigger; the full-strength hit gives 127.
    const int half = juce::MidiMessage::floatValueToMidiByte (0.5f);
    const std::vector<Event> expected { { true, 36, 3, half }, { true, 38, 3, half }, { false, 36, 17, 0 },
                                        { false, 38, 17, 0 },  { true, 36, 17, 127 }, { true, 38, 17, 127 } };
    EXPECT_EQ (eventsOf (machine->getMidiOut()), expected);
}

TEST_F (DrumMachineOutputs, NoteOffsGoToTheKeysThatGotTheNoteOnsAfterTheMapChanges)
{
    loadMap (R"(<assign midiKey="36" instrument="BD"/>)");
    machine->beginRenderBlock();
    machine->triggerInstrument (0, 1.0f);

    // The second map moves BD to key 35 while key 36's note is still on.
    loadMap (R"(<assign midiKey="35" instrument="BD"/>)");
    // The new block starts an empty output, so only this block's events are compared: the note-off
    // goes to 36, where the note began, and the note-on to 35.
    machine->beginRenderBlock();
    machine->triggerInstrument (0, 1.0f);

    const std::vector<Event> expected { { false, 36, 0, 0 }, { true, 35, 0, 127 } };
    EXPECT_EQ (eventsOf (machine->getMidiOut()), expected);
}

TEST_F (DrumMachineOutputs, SuppressionWritesNothingForEndedNotes)
{
    loadMap (R"(<assign midiKey="42" instrument="CH"/>)");
    machine->beginRenderBlock();
    machine->triggerInstrument (6, 1.0f);
    // The first suppress ends key 42; the second suppress and the suppress-all find no sounding
    // note and add nothing.
    machine->midiOutSuppress (6);
    machine->midiOutSuppress (6);
    machine->midiOutSuppressAll();

    const std::vector<Event> expected { { true, 42, 0, 127 }, { false, 42, 0, 0 } };
    EXPECT_EQ (eventsOf (machine->getMidiOut()), expected);
}

TEST_F (DrumMachineOutputs, NoteOffsAskedForElsewhereAreWrittenAtTheNextBlock)
{
    loadMap (R"(<assign midiKey="36" instrument="BD"/><assign midiKey="38" instrument="SD"/>)");
    machine->beginRenderBlock();
    machine->triggerInstrument (0, 1.0f);
    machine->triggerInstrument (1, 1.0f);

    // Switching the internal sequencer off, as the event does, asks for every voice's note-offs.
    machine->setIntSeqState (false);
    EXPECT_EQ (eventsOf (machine->getMidiOut()).size(), 2u); // nothing written from this thread

    // The pending request is carried out when the next block begins, writing both note-offs into
    // it.
    machine->beginRenderBlock();
    const std::vector<Event> expected { { false, 36, 0, 0 }, { false, 38, 0, 0 } };
    EXPECT_EQ (eventsOf (machine->getMidiOut()), expected);

    // Once carried out, a request is gone; one for a single voice ends only that voice.
    machine->triggerInstrument (0, 1.0f);
    machine->triggerInstrument (1, 1.0f);
    // Only voice 1 is asked for.
    machine->requestMidiOutSuppress (1);
    machine->beginRenderBlock();
    const std::vector<Event> second { { false, 38, 0, 0 } };
    EXPECT_EQ (eventsOf (machine->getMidiOut()), second);
}

TEST_F (DrumMachineOutputs, SilencedVoicesNeitherSoundNorLightNorWriteAndTheAccentWritesNoMidi)
{
    auto& manager = machine->getParameterManager();
    machine->beginRenderBlock();
    // Muting voice 0 before its trigger keeps lamp parameter 54 off and writes no MIDI.
    machine->setMute (0, true);
    machine->triggerInstrument (0, 1.0f);
    EXPECT_FALSE (manager.getParameterAsBool (54));
    EXPECT_TRUE (machine->getMidiOut().isEmpty());

    // Voice 7, the accent, lights parameter 61 yet writes nothing.
    machine->triggerInstrument (7, 1.0f);
    EXPECT_TRUE (manager.getParameterAsBool (61));
    EXPECT_TRUE (machine->getMidiOut().isEmpty());

    // A note-on routed through the factory map sounds voice 1: its lamp 55 lights and one event is
    // written.
    machine->noteOn (38, 0.5f); // the factory map's snare
    EXPECT_TRUE (manager.getParameterAsBool (55));
    EXPECT_EQ (eventsOf (machine->getMidiOut()).size(), 1u);

    // Turns off the lamps of every voice that was triggered.
    machine->turnOffTriggerredInstruments();
    EXPECT_FALSE (manager.getParameterAsBool (55));
    EXPECT_FALSE (manager.getParameterAsBool (61));
}

TEST_F (DrumMachineOutputs, TriggeredVoicesSoundThroughTheCore)
{
    // One sample for each of the seven outputs per process call.
    std::vector<double> outputs (7, 0.0);
    // The low tom is muted before either trigger.
    machine->setMute (2, true);
    machine->triggerInstrument (0, 1.0f);
    machine->triggerInstrument (2, 1.0f);

    double bassDrumPeak = 0.0, lowTomPeak = 0.0;

    // 2000 samples, about 45 ms at 44.1 kHz.
    for (int s = 0; s < 2000; ++s)
    {
        machine->getCore()->process (outputs.data());
        bassDrumPeak = std::max (bassDrumPeak, std::abs (outputs[0]));
        lowTomPeak = std::max (lowTomPeak, std::abs (outputs[2]));
    }

    EXPECT_GT (bassDrumPeak, 0.01);
    // Exactly zero: the muted voice adds nothing at all.
    EXPECT_EQ (lowTomPeak, 0.0);
}

TEST_F (DrumMachineOutputs, SequencerVelocitiesComeFromTheThreeConstants)
{
    loadMap (R"(<assign midiKey="36" instrument="BD"/>)");
    machine->beginRenderBlock();

    struct Case
    {
        bool accented, accentTrack;
        float accentAmount;
        double velocity;
    };

    // Velocity is 48/127, plus 0.377 when accented, plus 0.623 times the accent amount on the
    // accent track. For example, accented gives 0.378 + 0.377 ≈ 0.755, about 96 of 127.
    const Case cases[] = { { false, false, 1.0f, 48.0 / 127.0 },
                           { true, false, 1.0f, 48.0 / 127.0 + 0.377 },
                           { false, true, 0.5f, 48.0 / 127.0 + 0.623 * 0.5 } };

    for (const auto& c : cases)
    {
        machine->setParameter (DrumMachine::accentAmountParameter, c.accentAmount);
        // A new block for each case, so events.back() is this case's note-on, written after the
        // note-off of the previous case's note.
        machine->beginRenderBlock();
        machine->triggerInstrument (0, c.accented, c.accentTrack);
        const auto events = eventsOf (machine->getMidiOut());
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.back().velocity, juce::MidiMessage::floatValueToMidiByte ((float) c.velocity));
    }
}

TEST_F (DrumMachineOutputs, TheRenderThreadsMidiWorkAllocatesNothing)
{
    // Every key mapped, spread over the voices: the most notes a trigger can write.
    juce::String assigns;

    // Keys 0 to 127 go round-robin onto voices 0 to 6, so voices 0 and 1 get 19 keys each and the
    // rest 18.
    for (int key = 0; key < 128; ++key)
        assigns << "<assign midiKey=\"" << key << "\" instrument=\"" << InstrumentNames::getInstrumentNameAbbr (key % 7)
                << "\"/>";

    loadMap (assigns.toRawUTF8());
    // Takes up the map. A suppress-all is then requested and the map loaded again, so the counted
    // block below both adopts a map and carries out a pending request.
    machine->beginRenderBlock();
    machine->requestMidiOutSuppressAll();
    loadMap (assigns.toRawUTF8());

    ScopedAllocationCounter counter;
    machine->beginRenderBlock();

    // Round 0 writes 128 note-ons, and rounds 1 to 3 each write 128 note-offs and 128 note-ons.
    // The final suppress-all adds 128 note-offs: 128 + 3 × 256 + 128 = 1024 = 128 × 8.
    for (int round = 0; round < 4; ++round)
    {
        for (int v = 0; v < 7; ++v)
        {
            machine->setMidiOutPosition (round * 7 + v);
            machine->midiOutTrigger (v, 0.9f);
            // The render-side getters are called inside the count as well.
            juce::ignoreUnused (machine->getRenderDrumMapEntry (v), machine->isInstrumentEnabled (v),
                                machine->getCurrentOutputAssign (v));
        }
    }

    machine->midiOutSuppressAll();
    EXPECT_EQ (counter.getCount(), 0);
    EXPECT_EQ (eventsOf (machine->getMidiOut()).size(), 128u * 8u);

    // JUCE grows a MIDI buffer with realloc, which the counter does not see: the block must fit in what
    // the drum machine reserved.
    EXPECT_LE (machine->getMidiOut().data.size(), DrumMachine::midiOutReservedBytes);
}
