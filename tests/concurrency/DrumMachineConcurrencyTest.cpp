#include "../support/TestDrumMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** Two maps that share no key: a render block must find all of one and none of the other. */
constexpr int firstKeyOfA = 36, firstKeyOfB = 60;

std::unique_ptr<juce::XmlElement> mapFrom (int firstKey)
{
    auto map = std::make_unique<juce::XmlElement> ("DrumMap");
    map->setAttribute ("ver", "1.1");
    map->setAttribute ("name", "Keys from " + juce::String (firstKey));
    const char* abbreviations[] = { "BD", "SD", "LT", "HT", "CY", "OH", "CH" };

    for (int v = 0; v < 7; ++v)
    {
        auto* assign = map->createNewChildElement ("assign");
        assign->setAttribute ("midiKey", firstKey + v);
        assign->setAttribute ("instrument", abbreviations[v]);
    }

    return map;
}
} // namespace

TEST (DrumMachineConcurrency, MapsMutesSolosAndOutputsChangeWhileTheRenderThreadPlays)
{
    juce::TemporaryFile support ("support");
    auto machine = TestDrumMachine::start (support.getFile());
    machine->prepareToPlay (44100.0, 64);

    const auto mapA = mapFrom (firstKeyOfA), mapB = mapFrom (firstKeyOfB);
    machine->importDrumMapFromXml (*mapA);
    machine->beginRenderBlock();

    std::atomic<bool> done { false };
    std::atomic<int> halfMaps { 0 }, badOutputs { 0 }, blocks { 0 };

    // What the render loop will do at each block and sample.
    std::thread render (
        [&]
        {
            std::vector<double> voices ((size_t) machine->getNumOfVoices());

            while (! done.load())
            {
                machine->beginRenderBlock();
                int mappedA = 0, mappedB = 0;

                for (int v = 0; v < 7; ++v)
                {
                    mappedA += machine->getRenderDrumMapEntry (firstKeyOfA + v) == v ? 1 : 0;
                    mappedB += machine->getRenderDrumMapEntry (firstKeyOfB + v) == v ? 1 : 0;
                }

                if (! ((mappedA == 7 && mappedB == 0) || (mappedA == 0 && mappedB == 7)))
                    ++halfMaps;

                for (int s = 0; s < 64; ++s)
                {
                    machine->setMidiOutPosition (s);

                    if (s % 16 == 0)
                        machine->noteOn (firstKeyOfA + (s / 16) % 7, 0.8f);

                    if (s == 40)
                        machine->triggerInstrument ((blocks.load() % 8), true, true);

                    machine->getCore()->process (voices.data());

                    for (int v = 0; v < 7; ++v)
                    {
                        const int output = machine->getCurrentOutputAssign (v);
                        badOutputs += (output < 1 || output > 8) ? 1 : 0;
                        juce::ignoreUnused (machine->isInstrumentEnabled (v));
                    }
                }

                machine->turnOffTriggerredInstruments();
                ++blocks;
            }
        });

    // The message and host threads: maps, mutes, solos, outputs and requests for note-offs.
    std::thread control (
        [&]
        {
            for (int round = 0; round < 400; ++round)
            {
                machine->importDrumMapFromXml (round % 2 == 0 ? *mapB : *mapA);
                machine->setParameter (DrumMachine::firstMuteParameter + round % 7, (round / 7) % 2 == 0 ? 1.0f : 0.0f);
                machine->setParameter (DrumMachine::firstSoloParameter + round % 7, round % 3 == 0 ? 1.0f : 0.0f);
                machine->processParameterAsFloat01 (DrumMachine::firstOutputParameter + round % 7,
                                                    (float) (round % 11) / 10.0f);
                machine->setSolo ((round + 3) % 7, false);

                if (round % 5 == 0)
                    machine->setIntSeqState (! machine->getIntSeqState());

                if (round % 7 == 0)
                    machine->requestMidiOutSuppress (round % 7);

                juce::ignoreUnused (machine->getMidiKeyName (firstKeyOfA), machine->exportDrumMapToXml());
            }
        });

    control.join();

    while (blocks.load() < 50)
        std::this_thread::yield();

    done = true;
    render.join();

    EXPECT_EQ (halfMaps.load(), 0);
    EXPECT_EQ (badOutputs.load(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
