#include "../support/TestDrumMachine.h"
#include "KarvelonSeq.h"
#include "PlayingRenderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** A map that plays the seven voices from firstKey up. */
std::unique_ptr<juce::XmlElement> mapFrom (int firstKey)
{
    auto map = std::make_unique<juce::XmlElement> ("DrumMap");
    map->setAttribute ("ver", "1.1");

    for (int v = 0; v < 7; ++v)
    {
        auto* assign = map->createNewChildElement ("assign");
        assign->setAttribute ("midiKey", firstKey + v);
        assign->setAttribute ("instrument", InstrumentNames::getInstrumentNameAbbr (v));
    }

    return map;
}

constexpr int firstKeyOfA = 36, firstKeyOfB = 60;
} // namespace

TEST (DrumMachineStateConcurrency, StatesAndBanksAreRestoredWhileTheRenderThreadPlays)
{
    juce::TemporaryFile support ("support"), bankFile ("bank");
    auto machine = TestDrumMachine::start (support.getFile());
    machine->prepareToPlay (44100.0, 256);
    auto& seq = static_cast<KarvelonSeq&> (*machine->getSeq());

    // Two songs that differ in every part of the state: patterns, chain, modes, outputs, trigger output
    // and drum map.
    const auto song = [&] (int variant)
    {
        for (int p = 0; p < 12; ++p)
            for (int step = 0; step < KarvelonPattern::numSteps; ++step)
                seq.getPattern (p).setStepValue ((step + variant) % 8, step, 1 + variant);

        seq.getPattern (0).setTempo (variant == 0 ? 300.0 : 250.0);
        machine->setChain (variant, 3 + variant, 0);
        machine->setNoteOffState (variant == 1);
        machine->setCurrentOutputAssign (0, 1 + 3 * variant);
        machine->getCore()->setTriggerOutputState (variant == 1);
        machine->importDrumMapFromXml (*mapFrom (variant == 0 ? firstKeyOfA : firstKeyOfB));
        return machine->exportPluginStateInformationToXml();
    };

    const auto songA = song (0), songB = song (1);
    ASSERT_TRUE (machine->saveEditedPatternBank (bankFile.getFile()));
    machine->setIntSeqState (true);
    machine->setStartStopRequest (1);

    // The render thread plays the chain, with notes through the drum map now and then.
    PlayingRenderThread render (*machine,
                                [&] (int block, juce::MidiBuffer& midi)
                                {
                                    if (block % 4 == 0)
                                        midi.addEvent (juce::MidiMessage::noteOn (1, firstKeyOfA + block % 7, (juce::uint8) 90), 5);
                                });

    // The host restores songs and the user loads banks, on threads of their own.
    std::thread host (
        [&]
        {
            for (int round = 0; round < 60; ++round)
            {
                machine->importPluginStateInformationFromXml (round % 2 == 0 ? *songA : *songB);
                juce::ignoreUnused (machine->exportPluginStateInformationToXml());
            }
        });

    std::thread user (
        [&]
        {
            for (int round = 0; round < 60; ++round)
                seq.loadPatternBank (bankFile.getFile(), DrumMachineSeq::common);
        });

    host.join();
    user.join();
    render.finish();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_GE (render.getBlocksPlayed(), PlayingRenderThread::minimumBlocks);
    EXPECT_GT (render.getLoudestSample(), 0.0f);

    // The last song restored is the one in force.
    EXPECT_EQ (machine->getCurrentOutputAssign (0), 4);
    EXPECT_EQ (machine->getAssignedInstrument (firstKeyOfB), 0);
    EXPECT_TRUE (machine->getNoteOffState());
}
