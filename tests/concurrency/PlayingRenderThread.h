#pragma once

#include "DrumMachine.h"

#include <atomic>
#include <functional>
#include <thread>

/**
    A render thread that plays a drum machine in blocks of 256 samples into sixteen channels while the test's
    other threads work on it: every block gets the MIDI that addMidi puts in, and the thread plays at least
    200 blocks and on until finish() is called. It notes the blocks played and the loudest sample of the
    first channel, so a test can tell that it really played.
*/
class PlayingRenderThread
{
public:
    static constexpr int blockSize = 256;
    static constexpr int minimumBlocks = 200;

    PlayingRenderThread (DrumMachine& machine, std::function<void (int block, juce::MidiBuffer& midi)> addMidi)
        : thread ([this, &machine, addMidi = std::move (addMidi)] { play (machine, addMidi); })
    {
    }

    ~PlayingRenderThread() { finish(); }

    /** Lets the thread end after its minimum of blocks, and waits for it. */
    void finish()
    {
        done = true;

        if (thread.joinable())
            thread.join();
    }

    int getBlocksPlayed() const noexcept { return blocks.load(); }

    float getLoudestSample() const noexcept { return loudest.load(); }

private:
    void play (DrumMachine& machine, const std::function<void (int, juce::MidiBuffer&)>& addMidi)
    {
        juce::AudioBuffer<float> buffer (16, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; ! done.load() || block < minimumBlocks; ++block)
        {
            midi.clear();
            addMidi (block, midi);
            machine.processBlock (buffer, midi);
            loudest = juce::jmax (loudest.load(), buffer.getMagnitude (0, 0, blockSize));
            ++blocks;
        }
    }

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> loudest { 0.0f };
    std::thread thread;
};
