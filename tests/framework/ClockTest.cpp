#include "clock/Clock.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

namespace
{
struct ClockSettings
{
    double sampleRate = 44100.0;
    double tempo = 120.0;
    double scale = 4.0;
    double shuffle = 0.0;
    double flam = 0.0;
};

void configure (Clock& clock, const ClockSettings& settings)
{
    clock.setSampleRate (settings.sampleRate);
    clock.setTempo (settings.tempo);
    clock.setScale (settings.scale);
    clock.setShuffle (settings.shuffle);
    clock.setFlam (settings.flam);
}

struct Run
{
    std::vector<long> steps;
    std::vector<long> graces;
};

/** Ticks and polls the grace point once per sample, as the render loop does. */
Run runFor (Clock& clock, long numSamples, long firstSample = 0)
{
    Run run;

    for (long s = firstSample; s < firstSample + numSamples; ++s)
    {
        if (clock.tick())
            run.steps.push_back (s);

        if (clock.isGraceNote())
            run.graces.push_back (s);
    }

    return run;
}

/** Where step k lies on an exact grid, in samples: pairs of steps, the odd one delayed by the shuffle. */
double idealStepSample (const ClockSettings& settings, int k)
{
    const auto samplesPerStep = 60.0 * settings.sampleRate / settings.tempo / settings.scale;
    const auto pair = k / 2;
    return (2.0 * pair + (k % 2 == 1 ? 1.0 + settings.shuffle : 0.0)) * samplesPerStep;
}
} // namespace

//==============================================================================
TEST (Clock, FiresStepsOnTheTruncatedSamplesOfTheGrid)
{
    // 120 BPM at 44.1 kHz is 22050 samples per beat, 5512.5 per 16th; each countdown is truncated
    // from the position just after the previous step. Half a step of shuffle delays the odd step
    // to 1.5 steps (8268.75 samples). A step due exactly on a sample lands on it, never on the one
    // before by a rounding of the position.
    struct Case
    {
        double shuffle;
        std::vector<long> expected;
    };

    const Case cases[] = { { 0.0, { 0, 5512, 11025, 16537, 22050 } }, { 0.5, { 0, 8268, 11025 } } };

    for (const auto& c : cases)
    {
        Clock clock;
        configure (clock, { 44100.0, 120.0, 4.0, c.shuffle, 0.0 });
        clock.start (false);

        const auto run = runFor (clock, c.expected.back() + 1);
        EXPECT_EQ (run.steps, c.expected) << "shuffle " << c.shuffle;
        EXPECT_EQ (clock.getStepCounter(), (int) c.expected.size());
    }
}

TEST (Clock, StaysOnTheGridOverManySteps)
{
    const ClockSettings cases[] = { { 44100.0, 120.0, 4.0, 0.0, 0.0 },
                                    { 48000.0, 97.5, 3.0, 0.3, 0.0 },
                                    { 96000.0, 300.0, 8.0, 0.8, 0.0 },
                                    { 22050.0, 133.3, 6.0, 0.5, 0.0 } };
    constexpr int numSteps = 400;

    for (const auto& settings : cases)
    {
        Clock clock;
        configure (clock, settings);
        clock.start (false);

        const auto run = runFor (clock, (long) idealStepSample (settings, numSteps) + 1);
        ASSERT_GE (run.steps.size(), (size_t) numSteps) << settings.sampleRate;

        // Truncation puts a step at most two samples early, never late, and errors do not build up.
        for (int k = 0; k < numSteps; ++k)
        {
            const auto ideal = idealStepSample (settings, k);
            EXPECT_LE ((double) run.steps[(size_t) k], ideal + 1.0e-6) << settings.sampleRate << " step " << k;
            EXPECT_GT ((double) run.steps[(size_t) k], ideal - 2.0) << settings.sampleRate << " step " << k;
        }
    }
}

TEST (Clock, ALongRunKeepsEveryStepOnItsExactSample)
{
    // 8 beats a minute at 44.1 kHz, four steps a beat: a step lasts 82687.5 samples, so every even step is
    // due on a whole sample and lands on it, every odd one on the half before it. Over 2^24 samples (203
    // steps) the position is worked out from the last recomputation and the samples since: summed sample by
    // sample it runs ahead by its rounding, and from step 24 on the steps due on a whole sample land one
    // sample early.
    Clock clock;
    configure (clock, { 44100.0, 8.0, 4.0, 0.0, 0.0 });
    clock.start (false);

    constexpr long numSamples = 1L << 24;
    const auto run = runFor (clock, numSamples);
    ASSERT_EQ (run.steps.size(), 203u);

    for (size_t k = 0; k < run.steps.size(); ++k)
        ASSERT_EQ (run.steps[k], (long) k * 165375L / 2L) << "step " << k; // k x 82687.5, truncated
}

TEST (Clock, GracePointsFollowTheStepsByTheFlam)
{
    struct Case
    {
        double shuffle;
        double flam;
    };

    const Case cases[] = { { 0.0, 0.0 }, { 0.5, 0.0 }, { 0.0, 0.5 }, { 0.3, 0.25 } };
    constexpr double samplesPerStep = 5512.5;

    for (const auto& c : cases)
    {
        Clock clock;
        configure (clock, { 44100.0, 120.0, 4.0, c.shuffle, c.flam });
        clock.start (false);
        const auto run = runFor (clock, 100000);

        ASSERT_GT (run.steps.size(), 10u);

        if (c.flam == 0.0)
        {
            EXPECT_EQ (run.graces, run.steps) << "shuffle " << c.shuffle;
            continue;
        }

        // The window may end between the last step and its grace point.
        ASSERT_LE (run.graces.size(), run.steps.size());
        ASSERT_GE (run.graces.size() + 1, run.steps.size());

        for (size_t i = 0; i < run.graces.size(); ++i)
            EXPECT_NEAR ((double) (run.graces[i] - run.steps[i]), c.flam * samplesPerStep, 2.0)
                << c.flam << " step " << i;
    }
}

TEST (Clock, ARestartFromAStepCountsFromTheStepsExactPoint)
{
    // Step 1 is due at 5512.5 samples and fires on sample 5512. Restarted there, the new count begins at
    // 5512.5, at whatever tempo is set next: its next step falls one new step after that point, and is
    // the second of the count. A count begun on the sample itself would put every later step half a
    // sample late, and a whole sample each time the half accumulates.
    struct Case
    {
        double tempoAfter;
        std::vector<long> expected;
    };

    const Case cases[] = {
        { 120.0, { 5512, 11025, 16537, 22050 } }, // 5512.5 + k * 5512.5
        { 100.0, { 5512, 12127, 18742, 25357 } }, // 5512.5 + k * 6615
        { 147.0, { 5512, 10012, 14512, 19012 } }, // 5512.5 + k * 4500
    };

    for (const auto& c : cases)
    {
        Clock clock;
        configure (clock, {});
        clock.start (false);
        std::vector<long> steps;
        bool restarted = false;

        for (long s = 0; s <= c.expected.back(); ++s)
        {
            if (! clock.tick())
                continue;

            if (! restarted && clock.getStepCounter() == 2)
            {
                restarted = true;
                clock.restartFromStep();
                EXPECT_EQ (clock.getStepCounter(), 1);
                clock.setTempo (c.tempoAfter);
            }

            if (s > 0)
                steps.push_back (s);
        }

        EXPECT_EQ (steps, c.expected) << c.tempoAfter;
        EXPECT_EQ (clock.getStepCounter(), 4) << c.tempoAfter;
    }
}

TEST (Clock, AFollowedTimelineCountsFromTheRestartUntilItGoesBackBeforeIt)
{
    // 120 BPM at 44.1 kHz, 22050 samples a beat, half a step of shuffle: odd steps at 0.375 beats into each
    // pair. Restarted on step 9 (2.375 beats, sample 52368), the count follows a host's position from that
    // point: the host's 2.425 is the count's 0.05, and the count's next step, its odd one at 0.375, is
    // 7166 samples on. A host that loops back to 0.05 is followed on its own grid, whose odd step at 0.375
    // is as far: not a silence until the host reaches 2.375 again.
    const double hostPositions[] = { 2.425, 0.05 };

    for (const auto host : hostPositions)
    {
        Clock clock;
        configure (clock, { 44100.0, 120.0, 4.0, 0.5, 0.0 });
        clock.start (false);
        long s = 0;

        for (; clock.getStepCounter() < 10; ++s)
            clock.tick();

        ASSERT_EQ (s, 52369);
        clock.restartFromStep();
        clock.setPpqPosition (host);
        EXPECT_EQ (runFor (clock, 8000).steps, std::vector<long> ({ 7166 })) << host;
    }
}

TEST (Clock, AFollowedTimelineCountsFromTheSumOfEveryPassItRestartedFrom)
{
    // 120 BPM at 44.1 kHz, 22050 samples a beat, half a step of shuffle. Passes of 3, 5 and 4 steps end on
    // the steps at 0.875, 1.375 and 1 beat of their counts, so the fourth count begins at the timeline's 3.25.
    // At the timeline's 3.3, the count's 0.05, its odd step at 0.375 is 7166.25 samples on and its even step
    // at 0.5 is 9922.5. Counted from the last pass's end alone (1 beat), or from none, the count would read
    // 2.3 or 3.3 and its odd step would come 1653.75 samples on.
    Clock clock;
    configure (clock, { 44100.0, 120.0, 4.0, 0.5, 0.0 });
    clock.start (false);

    for (const int passLength : { 3, 5, 4 })
    {
        // The step that fires after the pass's last one begins the next pass.
        while (clock.getStepCounter() < passLength + 1)
            clock.tick();

        clock.restartFromStep();
    }

    clock.setPpqPosition (3.3);
    EXPECT_EQ (runFor (clock, 10000).steps, std::vector<long> ({ 7166, 9922 }));
}

TEST (Clock, StartRestartsOnlyWhenAsked)
{
    Clock clock;
    configure (clock, {});
    clock.start (false);
    runFor (clock, 3000);
    ASSERT_EQ (clock.getStepCounter(), 1);

    // Already running: the count and the countdown go on, and the second step comes at 5512.
    clock.start (false);
    auto run = runFor (clock, 2600, 3000);
    EXPECT_EQ (run.steps, std::vector<long> ({ 5512 }));
    EXPECT_EQ (clock.getStepCounter(), 2);

    // A restart fires at once from position 0 and counts from there.
    clock.start (true);
    EXPECT_EQ (clock.getPpqPosition(), 0.0);
    run = runFor (clock, 5600, 0);
    EXPECT_EQ (run.steps, std::vector<long> ({ 0, 5512 }));
    EXPECT_EQ (clock.getStepCounter(), 2);
}

TEST (Clock, RecomputesOnlyWhenASettingChanges)
{
    // The nearer-previous-step mark is refreshed only by a recomputation: just after step 0 the
    // position is nearer step 0; by sample 4000 (0.18 beats) it is nearer step 1 at 0.25.
    Clock clock;
    configure (clock, {});
    clock.start (false);
    runFor (clock, 4000);
    ASSERT_TRUE (clock.isNearerPreviousStep());

    clock.setTempo (120.0);
    clock.setSampleRate (44100.0);
    clock.setScale (4.0);
    clock.tick();
    EXPECT_TRUE (clock.isNearerPreviousStep());

    clock.setTempo (121.0);
    clock.tick();
    EXPECT_FALSE (clock.isNearerPreviousStep());
}

TEST (Clock, AStoppedClockDoesNotAdvance)
{
    Clock clock;
    configure (clock, {});
    EXPECT_FALSE (clock.tick());
    EXPECT_FALSE (clock.isGraceNote());
    EXPECT_EQ (clock.getPpqPosition(), 0.0);

    clock.start (false);
    runFor (clock, 5000);
    clock.stop();
    EXPECT_FALSE (clock.isRunning());

    const auto position = clock.getPpqPosition();
    const auto run = runFor (clock, 20000);
    EXPECT_TRUE (run.steps.empty());
    EXPECT_TRUE (run.graces.empty());
    EXPECT_EQ (clock.getPpqPosition(), position);
    EXPECT_EQ (clock.getStepCounter(), 1);
}

TEST (Clock, UnusableTempoOrRateNeverReachesTheGrid)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const double badValues[] = { 0.0, -120.0, nan, inf, -inf };

    for (const auto bad : badValues)
    {
        // A clock that keeps running at 120 BPM whatever the host or a file says.
        Clock clock;
        configure (clock, {});
        clock.start (false);
        runFor (clock, 100);
        clock.setTempo (bad);
        clock.setSampleRate (bad);
        clock.needCalculations();
        EXPECT_EQ (runFor (clock, 11100, 100).steps, std::vector<long> ({ 5512, 11025 })) << bad;

        // A clock that never had a usable tempo stays put and fires nothing.
        Clock untimed;
        untimed.setSampleRate (44100.0);
        untimed.setScale (4.0);
        untimed.setTempo (bad);
        untimed.start (false);
        const auto run = runFor (untimed, 1000);
        EXPECT_TRUE (run.steps.empty()) << bad;
        EXPECT_TRUE (run.graces.empty()) << bad;
        EXPECT_EQ (untimed.getPpqPosition(), 0.0) << bad;

        // Once it gets one, it starts on the grid.
        untimed.setTempo (120.0);
        EXPECT_EQ (runFor (untimed, 5600).steps, std::vector<long> ({ 0, 5512 })) << bad;

        EXPECT_EQ (Clock::getPpqAmountPerFrame (44100.0, bad), 0.0) << bad;
        EXPECT_EQ (Clock::getPpqAmountPerFrame (bad, 120.0), 0.0) << bad;
    }

    EXPECT_DOUBLE_EQ (Clock::getPpqAmountPerFrame (44100.0, 120.0), 1.0 / 22050.0);
}

TEST (Clock, AFarPositionSaturatesTheCountdownAndAJumpBackResumes)
{
    Clock clock;
    configure (clock, {});
    clock.start (false);
    runFor (clock, 10);

    // Ten billion beats before the grid is more samples than a 32-bit countdown holds.
    clock.setPpqPosition (-1.0e10);
    EXPECT_TRUE (runFor (clock, 100000).steps.empty());

    clock.setPpqPosition (std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (runFor (clock, 100000).steps.empty());

    // Back a little before the odd step at 0.25 beats, after an even one: it fires 2205 samples on.
    clock.setPpqPosition (0.15);
    EXPECT_EQ (runFor (clock, 3000).steps, std::vector<long> ({ 2205 }));
}

TEST (Clock, ARefusedStepWaitsForTheNextRecomputation)
{
    Clock clock;
    configure (clock, {});
    clock.start (false);
    runFor (clock, 1);

    // 0.001 beats before the odd step: it falls due within 0.005 beats of step 0 and is refused,
    // and nothing fires until a setting changes, however long that takes.
    clock.setPpqPosition (0.249);
    EXPECT_TRUE (runFor (clock, 10000000).steps.empty());

    clock.needCalculations();
    EXPECT_FALSE (runFor (clock, 6000).steps.empty());
}

//==============================================================================
namespace
{
struct RecordingListener final : public ClockListener
{
    void clockStateChanged (Clock*) override
    {
        ++stateCalls;
        calledOffMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    void clockTickOccured (Clock* clock) override
    {
        ++tickCalls;
        calledOffMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();

        for (auto* other : removeOnTick)
            clock->removeClockListener (other);
    }

    int stateCalls = 0;
    int tickCalls = 0;
    bool calledOffMessageThread = false;
    std::vector<ClockListener*> removeOnTick;
};
} // namespace

TEST (Clock, TellsListenersOnTheMessageThreadLastAddedFirst)
{
    Clock clock;
    configure (clock, {});
    std::vector<int> order;

    struct OrderListener final : public ClockListener
    {
        OrderListener (int i, std::vector<int>& o) : id (i), log (o) {}

        void clockStateChanged (Clock*) override { log.push_back (id); }

        void clockTickOccured (Clock*) override {}

        int id;
        std::vector<int>& log;
    };

    OrderListener first (1, order), second (2, order);
    RecordingListener recorder;
    clock.addClockListener (&first);
    clock.addClockListener (&second);
    clock.addClockListener (&recorder);
    clock.addClockListener (&second);

    // The render thread starts the clock and fires a step; the test thread is the message thread.
    std::thread renderThread (
        [&clock]
        {
            clock.start (false);
            clock.tick();
        });
    renderThread.join();
    EXPECT_EQ (recorder.stateCalls, 0);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (recorder.stateCalls, 1);
    EXPECT_EQ (recorder.tickCalls, 1);
    EXPECT_FALSE (recorder.calledOffMessageThread);
    EXPECT_EQ (order, std::vector<int> ({ 2, 1 }));

    // Nothing new: nobody is called again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (recorder.stateCalls, 1);

    // A stop is delivered with the step report too, which once made stays made.
    clock.stop();
    clock.handleUpdateNowIfNeeded();
    EXPECT_EQ (recorder.stateCalls, 2);
    EXPECT_EQ (recorder.tickCalls, 2);

    clock.removeClockListener (&recorder);
    clock.removeClockListener (&first);
    clock.removeClockListener (&second);
}

TEST (Clock, AListenerMayRemoveItselfWhileCalled)
{
    Clock clock;
    configure (clock, {});
    RecordingListener a, b, c;
    clock.addClockListener (&a);
    clock.addClockListener (&b);
    clock.addClockListener (&c);

    // c is called first, b next; each leaves while called, and the walk still reaches a once.
    c.removeOnTick = { &c };
    b.removeOnTick = { &b };
    clock.start (false);
    clock.tick();
    clock.handleUpdateNowIfNeeded();
    EXPECT_EQ (c.tickCalls, 1);
    EXPECT_EQ (b.tickCalls, 1);
    EXPECT_EQ (a.tickCalls, 1);

    clock.stop();
    clock.handleUpdateNowIfNeeded();
    EXPECT_EQ (a.stateCalls, 2);
    EXPECT_EQ (b.stateCalls, 1);
    EXPECT_EQ (c.stateCalls, 1);
    clock.removeClockListener (&a);
}

TEST (Clock, AListenerMayRemoveSeveralOthersWhileCalled)
{
    // a, b, c, d are called d first. Each row names who removes whom during its step report.
    struct Case
    {
        const char* what;
        int remover;
        std::vector<int> removed;
        std::vector<int> expectedTickCalls;
    };

    const Case cases[] = {
        { "the first called removes itself and the two next", 3, { 1, 2, 3 }, { 1, 0, 0, 1 } },
        { "the first called removes everyone", 3, { 0, 1, 2, 3 }, { 0, 0, 0, 1 } },
        { "a later one removes the two already called", 1, { 2, 3 }, { 1, 1, 1, 1 } },
        { "a later one removes itself, one called and one to come", 2, { 3, 2, 0 }, { 0, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        Clock clock;
        configure (clock, {});
        RecordingListener listeners[4];

        for (auto& l : listeners)
            clock.addClockListener (&l);

        for (const auto r : c.removed)
            listeners[c.remover].removeOnTick.push_back (&listeners[r]);

        clock.start (false);
        clock.tick();
        clock.handleUpdateNowIfNeeded();

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (listeners[i].tickCalls, c.expectedTickCalls[(size_t) i]) << c.what << ", listener " << i;

        for (auto& l : listeners)
            clock.removeClockListener (&l);
    }
}

TEST (Clock, AStepThatFiresDuringADeliveryReachesTheListenersStillToBeCalled)
{
    // The render thread may fire the first step while the start is being delivered. Stand-in: the
    // listener called first (the last added) ticks the clock from its state callback.
    struct TickingListener final : public ClockListener
    {
        void clockStateChanged (Clock* clock) override
        {
            ++stateCalls;

            if (stateCalls == 1)
                clock->tick();
        }

        void clockTickOccured (Clock*) override { ++tickCalls; }

        int stateCalls = 0;
        int tickCalls = 0;
    };

    Clock clock;
    configure (clock, {});
    RecordingListener earlier;
    TickingListener ticking;
    clock.addClockListener (&earlier);
    clock.addClockListener (&ticking);

    clock.start (false);
    ASSERT_EQ (clock.getStepCounter(), 0);
    clock.handleUpdateNowIfNeeded();

    // The step mark is looked at for each listener when it is called, after its state report.
    ASSERT_EQ (clock.getStepCounter(), 1);
    EXPECT_EQ (ticking.stateCalls, 1);
    EXPECT_EQ (ticking.tickCalls, 1);
    EXPECT_EQ (earlier.stateCalls, 1);
    EXPECT_EQ (earlier.tickCalls, 1);

    clock.removeClockListener (&ticking);
    clock.removeClockListener (&earlier);
}
