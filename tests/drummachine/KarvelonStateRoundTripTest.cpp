// The whole product's state survives a host session: saved, restored into a fresh instance, saved
// again byte for byte, and played the same to the last bit.

#include "RenderTestMachine.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

namespace
{
/** Everything a song can change, set away from what a fresh instance has. */
void makeASong (RenderTestMachine& machine)
{
    // Patterns 24 to 27 each get different settings. For p = 25 the length is 10 + 1 = 11, the
    // scale is 8 because p is odd, the shuffle is 0.05 × 2 = 0.10 and the tempo is 175.
    auto& seq = machine.sequencer();

    for (int p = 24; p < 28; ++p)
    {
        auto& pattern = seq.getPattern (p);
        pattern.setName ("Song part " + juce::String (p));
        pattern.setLength (10 + p % 4);
        pattern.setScale (p % 2 == 0 ? 3 : 8);
        pattern.setShuffle (0.05 * (p - 23));
        pattern.setTempo (150.0 + p);

        // A step is set where step × 3 + track + p is a multiple of 5. Its value is 1 or 2 by the
        // parity of step + track. For p = 24, step 0, track 1 the sum is 25, so that cell gets 2.
        for (int step = 0; step < KarvelonPattern::numSteps; ++step)
            for (int track = 0; track < KarvelonPattern::numTracks; ++track)
                if ((step * 3 + track + p) % 5 == 0)
                    pattern.setStepValue (track, step, 1 + (step + track) % 2);
    }

    machine.setChain (1, 3, 2);
    machine.setIntSeqState (true);
    machine.setIntSyncState (true);
    machine.setNoteOffState (true);
    seq.setEditedPatternNumber (26);

    // Voices 0 to 6 go to outputs 8 down to 2, and the test later reads voice 0 back as 8.
    for (int v = 0; v < 7; ++v)
        machine.setCurrentOutputAssign (v, 8 - v);

    machine.getCore()->setTriggerOutputState (true);
    machine.getCore()->setTriggerOutputInstrument (1);

    // The test later expects MIDI key 50 to read back from this map as instrument 2.
    machine.importDrumMapFromXml (*XmlHelpers::parse (juce::String (
        R"(<DrumMap ver="1.1" name="Song keys"><assign midiKey="50" instrument="LT"/><assign midiKey="51" instrument="CH"/></DrumMap>)")));

    machine.setPresetName (5, "Song kit");
    machine.setCurrentPreset (5);

    // Parameter n gets (n × 37) mod 100 hundredths, so values spread over 0 to 0.99. Parameter 3,
    // for example, gets 111 mod 100, which is 0.11.
    for (int parameter = 0; parameter < 24; ++parameter)
        machine.processParameterAsFloat01 (parameter, (float) ((parameter * 37) % 100) / 100.0f);

    machine.mapMidiCCToParameter (21, 3);
    machine.mapMidiCCToParameter (74, 16);
}

// Whole states are compared as XML text, so a difference in any setting breaks equality.
juce::String stateOf (RenderTestMachine& machine)
{
    return XmlHelpers::toText (*machine.exportPluginStateInformationToXml());
}

// Starts the transport, then renders blocks of at most 300 samples, shortening the last block so
// that exactly numSamples are rendered. 60000 samples make 200 full blocks.
std::vector<std::vector<float>> play (RenderTestMachine& machine, long numSamples)
{
    std::vector<std::vector<float>> audio;
    machine.setStartStopRequest (1);

    while (machine.getRenderedSamples() < numSamples)
        machine.renderBlock ((int) juce::jmin (300L, numSamples - machine.getRenderedSamples()), {}, &audio);

    return audio;
}
} // namespace

TEST (KarvelonStateRoundTrip, AFreshInstanceRestoresTheWholeSongAndPlaysItTheSame)
{
    juce::TemporaryFile support ("support");
    auto original = RenderTestMachine::start (support.getFile());
    makeASong (*original);

    juce::MemoryBlock blob;
    original->getStateInformation (blob);
    const auto saved = stateOf (*original);

    // The second instance uses the same support folder, so only the blob can carry the song
    // across. It must differ before restoring, or the equality afterwards would prove nothing.
    auto restored = RenderTestMachine::start (support.getFile());
    ASSERT_NE (stateOf (*restored), saved);
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (stateOf (*restored), saved);

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    // Saving the restored instance must give the very same bytes as the first save.
    EXPECT_TRUE (again == blob);

    // What the restored song is, looked at directly rather than through the writer.
    auto& seq = restored->sequencer();
    EXPECT_EQ (seq.getEditedPatternNumber(), 26);
    EXPECT_EQ (seq.getChainFirst(), 1);
    EXPECT_EQ (seq.getChainBank(), 2);
    EXPECT_EQ (seq.getPattern (25).getName(), "Song part 25");
    EXPECT_EQ (restored->getCurrentOutputAssign (0), 8);
    EXPECT_EQ (restored->getAssignedInstrument (50), 2);
    EXPECT_EQ (restored->getCurrentPreset(), 5);
    EXPECT_EQ (restored->getPresetName (5), "Song kit");
    EXPECT_EQ (restored->findMidiCCForParameter (16), 74);
    EXPECT_TRUE (restored->getNoteOffState());
    EXPECT_TRUE (restored->getCore()->isTriggerOutputOn());

    constexpr long numSamples = 60000;
    const auto heard = play (*original, numSamples);
    const auto replayed = play (*restored, numSamples);
    ASSERT_EQ (heard.size(), replayed.size());

    float loudest = 0.0f;

    for (size_t c = 0; c < heard.size(); ++c)
    {
        EXPECT_TRUE (heard[c] == replayed[c]) << "channel " << c;
        // Each channel is scanned up to numSamples, so every channel is expected to hold that many
        // samples.
        loudest = juce::jmax (loudest, juce::FloatVectorOperations::findMaximum (heard[c].data(), (int) numSamples));
    }

    EXPECT_GT (loudest, 0.0f) << "the song is silent: the comparison proves nothing";
    // makeASong switched trigger output on, so the original must have produced trigger samples
    // while playing.
    EXPECT_FALSE (original->triggerSamples (0).empty());
}
