#include "ParameterHandOver.h"
#include "KarvelonCore.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

// One thread writes runs of values while another keeps applying them: every applied value is one that was
// written, each index sees its values in the order they were written, and the last one always arrives.
TEST (ParameterHandOver, DeliversTheLatestValueOfEachIndexInWriteOrder)
{
    constexpr int numIndices = 25;
    constexpr int numWrites = 20000;
    ParameterHandOver<numIndices> handOver;
    std::atomic<bool> writing { true };

    std::thread writer (
        [&]
        {
            for (int n = 1; n <= numWrites; ++n)
                handOver.set (n % numIndices, (float) n);
            writing = false;
        });

    std::array<float, numIndices> latest {};
    bool ordered = true, known = true;
    const auto apply = [&] (int index, float value)
    {
        known = known && index >= 0 && index < numIndices && (int) value % numIndices == index;
        ordered = ordered && value >= latest[(size_t) index];
        latest[(size_t) index] = value;
    };

    while (writing)
        handOver.applyPending (apply);
    writer.join();
    handOver.applyPending (apply);

    EXPECT_TRUE (known);
    EXPECT_TRUE (ordered);
    for (int index = 0; index < numIndices; ++index)
    {
        const int last = numWrites - ((numWrites - index) % numIndices);
        EXPECT_EQ (latest[(size_t) index], (float) last) << index;
    }
}

// The render thread looks at hasPending every sample and hands over only when it is true: it must turn true
// with any set, also of the last index, and false again once everything has been applied.
TEST (ParameterHandOver, ReportsPendingValuesUntilApplied)
{
    ParameterHandOver<25> handOver;
    int applied = 0;
    const auto count = [&] (int, float) { ++applied; };

    EXPECT_FALSE (handOver.hasPending());

    for (const int index : { 0, 24 })
    {
        handOver.set (index, 0.25f);
        EXPECT_TRUE (handOver.hasPending()) << index;
        handOver.applyPending (count);
        EXPECT_FALSE (handOver.hasPending()) << index;
    }

    EXPECT_EQ (applied, 2);
}

// Parameters set from another thread reach the render thread at its next sample: a core whose master
// volume arrives from a writer thread ends in the same state as one set directly.
TEST (ParameterHandOver, CoreParametersFromAnotherThreadTakeEffect)
{
    KarvelonCore fromThread (nullptr), direct (nullptr);
    for (auto* core : { &fromThread, &direct })
    {
        core->setSampleRate (44100.0f);
        for (int i = 0; i < KarvelonCore::numParameters; ++i)
            core->setParameter (i, 0.5f);
    }

    std::atomic<bool> writing { true };
    std::thread writer (
        [&]
        {
            for (int n = 0; n <= 1000; ++n)
                fromThread.setParameter (KarvelonCore::masterVolume, (float) n / 1000.0f);
            writing = false;
        });

    std::array<double, KarvelonCore::numVoiceOutputs> out {};
    while (writing)
        fromThread.process (out.data());
    writer.join();

    direct.setParameter (KarvelonCore::masterVolume, 1.0f);
    fromThread.trigger (KarvelonCore::bassDrumVoice, 1.0f);
    direct.trigger (KarvelonCore::bassDrumVoice, 1.0f);

    // The master glide takes a while to settle; after it both cores give the same level.
    std::array<double, KarvelonCore::numVoiceOutputs> other {};
    for (int i = 0; i < 20000; ++i)
    {
        fromThread.process (out.data());
        direct.process (other.data());
    }
    EXPECT_NEAR (out[0], other[0], 1e-9);
    EXPECT_NE (other[0], 0.0);
}
