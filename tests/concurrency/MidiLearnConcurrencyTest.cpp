#include "midi/MidiLearn.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
/** Writes down each chosen controller. Called only under MIDI learn's lock. In the holding thread's own
    state calls it lingers, so that choices keep coming while that thread holds the lock; for the last
    round it stays until `until` turns true. */
struct ChoiceRecorder final : MidiLearnListener
{
    void midiLearnStateChanged (MidiLearn*) override
    {
        if (holdUntil != nullptr)
        {
            holding = true;

            while (! holdUntil->load())
                std::this_thread::yield();

            holdUntil = nullptr;
        }
        else if (lingerNow)
        {
            lingerNow = false;

            for (int i = 0; i < 200; ++i)
                lingering.fetch_add (1, std::memory_order_relaxed);
        }
    }

    void midiLearnSetAssignment (int, int) override { ++assignments; }

    void midiLearnUnsetAssignment (int, int) override {}

    void midiLearnSetMidiCC (int cc) override
    {
        controllers.push_back (cc);
        carriedOut.fetch_add (1, std::memory_order_release);
    }

    void midiLearnSetParameter (int) override {}

    static thread_local bool lingerNow;
    static thread_local const std::atomic<bool>* holdUntil;
    std::vector<int> controllers;
    int assignments = 0;
    std::atomic<int> lingering { 0 };
    std::atomic<bool> holding { false };
    std::atomic<int> made { 0 }, carriedOut { 0 }; // choices handed to MIDI learn, and those recorded
};

thread_local bool ChoiceRecorder::lingerNow = false;
thread_local const std::atomic<bool>* ChoiceRecorder::holdUntil = nullptr;
} // namespace

TEST (MidiLearnConcurrency, ChoicesFromThreadsThatNeverWaitAreAllCarriedOutInTheirOrder)
{
    // Three threads choose controllers, each from a range of its own so that no choice repeats the one
    // before it, while another thread keeps taking the lock for transitions. Each choice is queued and
    // handed over to whichever thread holds the lock; the sanitizer watches that hand-over. Every
    // chooser's last choice comes while that thread holds the lock for one long transition, so those are
    // all left to it. Once all threads are done every choice must have been carried out, each thread's
    // in its order.
    constexpr int numChoosers = 3, choicesEach = 3000, range = 40;
    constexpr int maxOutstanding = (int) MidiLearn::requestQueueSize / 4; // well short of a full queue

    MidiLearn learn;
    ChoiceRecorder recorder;
    recorder.controllers.reserve (numChoosers * choicesEach);
    learn.addListener (&recorder);

    std::atomic<int> choosersAtLast { 0 };
    std::atomic<bool> allChosen { false };
    std::thread holder (
        [&]
        {
            while (choosersAtLast.load() < numChoosers)
            {
                ChoiceRecorder::lingerNow = true; // in its own call, not in the choices it carries out
                learn.updateState();
            }

            ChoiceRecorder::holdUntil = &allChosen;
            learn.updateState();
        });

    std::atomic<int> choosersDone { 0 };
    std::vector<std::thread> choosers;

    for (int t = 0; t < numChoosers; ++t)
        choosers.emplace_back (
            [&, t]
            {
                for (int i = 0; i < choicesEach; ++i)
                {
                    if (i == choicesEach - 1)
                    {
                        ++choosersAtLast;

                        while (! recorder.holding.load())
                            std::this_thread::yield();
                    }

                    // A controller stream, not a flood that outruns the queue (that drops, by design): a
                    // lock holder that is preempted for long would otherwise let the queue fill however
                    // slowly the choices come. A drop ends the wait, so that it fails below, not hangs.
                    while (recorder.made.load() - recorder.carriedOut.load (std::memory_order_acquire) >
                               maxOutstanding &&
                           learn.getNumDroppedChoices() == 0)
                        std::this_thread::yield();

                    recorder.made.fetch_add (1);
                    learn.setMidiCC (t * range + i % range);
                    std::this_thread::sleep_for (std::chrono::microseconds (20));
                }

                if (++choosersDone == numChoosers)
                    allChosen = true;
            });

    for (auto& c : choosers)
        c.join();

    holder.join();

    // Read after the joins and without taking the lock, which would carry out anything left queued.
    const auto& carriedOut = recorder.controllers;

    EXPECT_EQ (learn.getNumDroppedChoices(), 0);
    EXPECT_EQ (recorder.assignments, 0);
    ASSERT_EQ (carriedOut.size(), (size_t) (numChoosers * choicesEach));

    std::array<int, numChoosers> next {};
    int misplaced = 0;

    for (const int cc : carriedOut)
    {
        const int t = cc / range;

        if (t >= numChoosers || cc != t * range + next[(size_t) t]++ % range)
            ++misplaced;
    }

    EXPECT_EQ (misplaced, 0);
    EXPECT_EQ (next, (std::array<int, numChoosers> { choicesEach, choicesEach, choicesEach }));
    learn.removeListener (&recorder);
}
