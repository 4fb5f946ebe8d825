/*
 * Tests the trigger-output pulse of DrumMachineCore. Triggering the chosen instrument while the
 * output is on starts a pulse, which processTriggerOutput renders one sample per call. The helpers
 * render a run with triggers at given indices and measure its extremes or peak. The tests compare
 * edge positions and levels with independently worked figures and check which triggers start a
 * pulse. They also check that switching, clearing or a new rate returns the generator to idle,
 * including switches made from another thread.
 */
#include "DrumMachineCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// Each listed index triggers instrument 0 at full velocity before that sample is rendered, so
// index 0 starts the pulse on the first output sample.
std::vector<double> renderPulse (DrumMachineCore& core, int numSamples, const std::vector<int>& triggersAt)
{
    std::vector<double> out;
    for (int i = 0; i < numSamples; ++i)
    {
        if (std::find (triggersAt.begin(), triggersAt.end(), i) != triggersAt.end())
            core.trigger (0, 1.0f);
        out.push_back (core.processTriggerOutput());
    }
    return out;
}

struct Extremes
{
    int maxAt, minAt;
    double max, min;
};

Extremes extremesOf (const std::vector<double>& v)
{
    const auto mx = std::max_element (v.begin(), v.end());
    const auto mn = std::min_element (v.begin(), v.end());
    return { (int) (mx - v.begin()), (int) (mn - v.begin()), *mx, *mn };
}

double peakOf (const std::vector<double>& v)
{
    double p = 0.0;
    for (const auto x : v)
        p = std::max (p, std::abs (x));
    return p;
}
} // namespace

// Expected values come from an independent evaluation of the pulse formulas in Python.
struct PulseCase
{
    float sr;
    std::vector<int> triggersAt;
    Extremes expected;
};

class TriggerPulse : public ::testing::TestWithParam<PulseCase>
{
};

TEST_P (TriggerPulse, EdgesComeWhereTheFormulasPutThem)
{
    const auto& c = GetParam();
    DrumMachineCore core (nullptr);
    core.setSampleRate (c.sr);
    core.setTriggerOutputInstrument (0);
    core.setTriggerOutputState (true);

    // This renders half a second: 22050 samples at 44.1 kHz, 4000 at 8 kHz. The maximum lands 60
    // samples after the last trigger at every rate, while the minimum moves with the rate.
    const auto e = extremesOf (renderPulse (core, (int) (c.sr * 0.5f), c.triggersAt));
    EXPECT_EQ (e.maxAt, c.expected.maxAt);
    EXPECT_EQ (e.minAt, c.expected.minAt);
    EXPECT_NEAR (e.max, c.expected.max, 1e-12);
    EXPECT_NEAR (e.min, c.expected.min, 1e-12);
}

INSTANTIATE_TEST_SUITE_P (
    Rates, TriggerPulse,
    ::testing::Values (PulseCase { 44100.0f, { 0 }, { 60, 783, 0.25593588611428947, -0.2666205147250284 } },
                       PulseCase { 96000.0f, { 0 }, { 60, 1632, 0.25617239079624315, -0.29326201208653974 } },
                       PulseCase { 8000.0f, { 0 }, { 60, 192, 0.25570557920569537, -0.15183205518300147 } },
                       // A second trigger restarts the pulse on top of the first one's plateau.
                       PulseCase { 44100.0f, { 0, 300 }, { 360, 1083, 0.3149693797267518, -0.2940606250047785 } }));

TEST (TriggerPulse, OnlyTheChosenInstrumentStartsAPulseWhileTheOutputIsOn)
{
    struct Case
    {
        bool on;
        int chosen, triggered;
        bool pulses;
    };

    // Each row is output on, chosen instrument, triggered instrument and whether a pulse is
    // expected. Only rows with the output on and the two instruments equal should pulse.
    const Case cases[] = { { true, 0, 0, true }, { true, 0, 1, false }, { false, 0, 0, false },
                           { true, 7, 7, true }, { true, 3, 3, true },  { true, 3, 8, false } };

    for (const auto& c : cases)
    {
        DrumMachineCore core (nullptr);
        core.setSampleRate (44100.0f);
        core.setTriggerOutputInstrument (c.chosen);
        core.setTriggerOutputState (c.on);
        core.trigger (c.triggered, 0.5f);

        std::vector<double> out;
        for (int i = 0; i < 1000; ++i)
            out.push_back (core.processTriggerOutput());

        // Silence is judged against 1e-15 rather than zero. A pulse is judged by a peak above 0.2,
        // below the roughly 0.256 the table shows for a full-velocity hit.
        if (c.pulses)
            EXPECT_GT (peakOf (out), 0.2) << c.chosen << " " << c.triggered;
        else
            EXPECT_LT (peakOf (out), 1e-15) << c.chosen << " " << c.triggered << " on " << c.on;
    }
}

TEST (TriggerPulse, SwitchingOrANewRateReturnsTheGeneratorToIdle)
{
    const std::pair<const char*, std::function<void (DrumMachineCore&)>> resets[] = {
        { "switch on again", [] (DrumMachineCore& c) { c.setTriggerOutputState (true); } },
        { "switch off and on",
          [] (DrumMachineCore& c)
          {
              c.setTriggerOutputState (false);
              c.setTriggerOutputState (true);
          } },
        { "clear", [] (DrumMachineCore& c) { c.clearTriggerState(); } },
        { "new rate", [] (DrumMachineCore& c) { c.setSampleRate (48000.0f); } },
    };

    for (const auto& [name, reset] : resets)
    {
        DrumMachineCore core (nullptr);
        core.setSampleRate (44100.0f);
        core.setTriggerOutputState (true);
        // The pulse is cut 200 samples in, before its minimum at sample 783 at this rate, so the
        // reset meets a pulse that is still running.
        const auto before = renderPulse (core, 200, { 0 });
        ASSERT_GT (peakOf (before), 0.2);

        reset (core);
        // After the reset, 2000 samples with no trigger must be silent. A second render with a
        // fresh trigger shows the reset did not also disable the output.
        EXPECT_LT (peakOf (renderPulse (core, 2000, {})), 1e-15) << name;
        EXPECT_GT (peakOf (renderPulse (core, 200, { 0 })), 0.2) << name << ": a new trigger still pulses";
    }
}

TEST (TriggerPulse, ChoosingAnotherInstrumentLetsThePulseRunOn)
{
    DrumMachineCore changed (nullptr), unchanged (nullptr);
    for (auto* c : { &changed, &unchanged })
    {
        c->setSampleRate (44100.0f);
        c->setTriggerOutputState (true);
        c->trigger (0, 1.0f);
    }

    std::vector<double> a, b;
    for (int i = 0; i < 2000; ++i)
    {
        if (i == 100)
            changed.setTriggerOutputInstrument (4);
        a.push_back (changed.processTriggerOutput());
        b.push_back (unchanged.processTriggerOutput());
    }

    // Exact equality: choosing another instrument at sample 100 must not touch the running pulse,
    // only which later triggers start one.
    EXPECT_EQ (a, b);
    EXPECT_EQ (changed.getTriggerOutputInstrument(), 4);
}

// The options menu switches the output from the message thread while the render thread triggers and
// pulses; the resets it asks for are carried out by the render thread's next calls.
TEST (TriggerPulse, SwitchesFromAnotherThreadAreCarriedOutByTheRenderThread)
{
    DrumMachineCore core (nullptr);
    core.setSampleRate (44100.0f);
    // This is atomic because the render loop reads it while the options thread writes it.
    std::atomic<bool> switching { true };

    std::thread options (
        [&]
        {
            for (int n = 0; n < 2000; ++n)
            {
                core.setTriggerOutputInstrument (n % 3);
                core.setTriggerOutputState (n % 2 == 0);
            }
            core.setTriggerOutputInstrument (1);
            core.setTriggerOutputState (true);
            switching = false;
        });

    // Triggers cycle through instruments 0 to 2 while the options thread flips the chosen one
    // among the same three, so many triggers meet a switch in progress.
    for (int i = 0; switching; ++i)
    {
        core.trigger (i % 3, 1.0f);
        core.processTriggerOutput();
    }
    options.join();

    EXPECT_TRUE (core.isTriggerOutputOn());
    EXPECT_EQ (core.getTriggerOutputInstrument(), 1);

    // Drops any pulse left over from the loop, so the checks below see only the two new triggers.
    core.clearTriggerState();
    core.trigger (0, 1.0f);
    EXPECT_LT (peakOf (renderPulse (core, 2000, {})), 1e-15) << "instrument 0 is no longer chosen";
    core.trigger (1, 1.0f);
    EXPECT_GT (peakOf (renderPulse (core, 2000, {})), 0.2) << "instrument 1 is";
}
