// The cymbal, the hi-hats and the whole core against renders by tests/reference/voices_reference.py, an
// independent reference written straight from the formulas. The fixtures carry the triggers and the input
// signals of each sample with the expected outputs.

#include "GoldenFixture.h"
#include "KarvelonCore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace
{
// Largest absolute difference allowed between any rendered value and the fixture's value, in any
// column and frame.
constexpr double tolerance = 1e-12;

/** Tracks the largest difference between rendered and expected samples. */
struct Agreement
{
    // worst starts at 0, so an exact match reports frame 0 and column 0.
    double worst = 0.0;
    int frame = 0, column = 0;

    void check (double got, double expected, int f, int c)
    {
        const double error = std::abs (got - expected);
        // Written as ! (error <= worst) rather than error > worst, so that a NaN error, for which
        // every comparison is false, still takes the record and makes the final EXPECT_LE fail.
        if (! (error <= worst)) // NaN counts as the worst
        {
            worst = error;
            frame = f;
            column = c;
        }
    }
};

// Renders frame f of a fixture and checks every expected column.
using Renderer = std::function<void (const GoldenFixture&, int f, Agreement&)>;

// columns must match the fixture header before any frame is rendered. makeRenderer is called once
// per test run, so every run starts from a newly built voice.
struct GoldenCase
{
    const char* file;
    int columns;
    std::function<Renderer()> makeRenderer; // a fresh voice or core for every run
};

// Lets gtest name a case by its file in failure output instead of dumping its bytes.
void PrintTo (const GoldenCase& c, std::ostream* os)
{
    *os << c.file;
}

class MetalGolden : public ::testing::TestWithParam<GoldenCase>
{
};

// The rows of voices_reference.py: (velocity, metal1, metal2, output).
GoldenCase cymbalCase (const char* file)
{
    // Columns 0 to 2 feed the voice; only column 3, the output, is checked.
    return { file, 4,
             []() -> Renderer
             {
                 // The voice is held by a shared_ptr so every copy of the returned std::function
                 // works on the same instance across frames.
                 auto cymbal = std::make_shared<KarvelonCymbal>();
                 return [cymbal] (const GoldenFixture& g, int f, Agreement& a)
                 {
                     // Setup runs on frame 0 from the fixture's own sample rate, so one renderer
                     // serves both the 44.1 and 96 kHz files.
                     if (f == 0)
                     {
                         cymbal->setSampleRate (g.sampleRate);
                         cymbal->setLevel (0.5);
                         cymbal->setTone (0.5);
                         cymbal->setDecay (0.5);
                     }
                     // trigger is called on every frame with that frame's velocity, whether or not
                     // it is zero.
                     cymbal->trigger (g.at (f, 0));
                     a.check (cymbal->processTwoInputs (g.at (f, 1), g.at (f, 2)), g.at (f, 3), f, 3);
                 };
             } };
}

// (open velocity, closed velocity, metal1, open or shared output, closed output)
GoldenCase hiHatsCase (const char* file, bool linked)
{
    return { file, 5,
             [linked]() -> Renderer
             {
                 auto hats = std::make_shared<KarvelonHiHats>();
                 return [hats, linked] (const GoldenFixture& g, int f, Agreement& a)
                 {
                     if (f == 0)
                     {
                         hats->setSampleRate (g.sampleRate);
                         hats->setLevelOH (0.5);
                         hats->setLevelCH (0.5);
                         hats->setDecayCH (0.5);
                     }
                     hats->triggerOH (g.at (f, 0));
                     hats->triggerCH (g.at (f, 1));
                     // The same metal sample feeds both hats in the frame.
                     const double m = g.at (f, 2);
                     // Linked, the single shared output is checked against column 3 and column 4
                     // is ignored. Separate, the open output is processed and checked first
                     // (column 3), then the closed output (column 4).
                     if (linked)
                     {
                         a.check (hats->processInput (m), g.at (f, 3), f, 3);
                     }
                     else
                     {
                         a.check (hats->processInputOH (m), g.at (f, 3), f, 3);
                         a.check (hats->processInputCH (m), g.at (f, 4), f, 4);
                     }
                 };
             } };
}

// (velocities of instruments 0-7, outputs 0-6, trigger pulse); the parameters of CORE_PARAMETERS, with
// both linking switches on in the linked renders; the trigger output follows instrument 0.
GoldenCase coreCase (const char* file, bool linked)
{
    return { file, 16,
             [linked]() -> Renderer
             {
                 auto core = std::make_shared<KarvelonCore> (nullptr);
                 return [core, linked] (const GoldenFixture& g, int f, Agreement& a)
                 {
                     if (f == 0)
                     {
                         core->setSampleRate ((float) g.sampleRate);
                         for (int i = 0; i < KarvelonCore::numParameters; ++i)
                             core->setParameter (i, i < 7 ? 0.75f : i == 20 ? 0.125f : i == 21 ? 0.25f : 0.5f);
                         core->setParameter (KarvelonCore::tomsLinkedSwitch, linked ? 1.0f : 0.0f);
                         core->setParameter (KarvelonCore::hiHatsLinkedSwitch, linked ? 1.0f : 0.0f);
                         core->setTriggerOutputInstrument (0);
                         core->setTriggerOutputState (true);
                     }

                     // Unlike the cymbal and hat renderers, the core is triggered only for nonzero
                     // velocities, in instrument order.
                     for (int instrument = 0; instrument < KarvelonCore::numInstruments; ++instrument)
                         if (g.at (f, instrument) != 0.0)
                             core->trigger (instrument, (float) g.at (f, instrument));

                     std::array<double, KarvelonCore::numVoiceOutputs> out {};
                     core->process (out.data());
                     for (int o = 0; o < KarvelonCore::numVoiceOutputs; ++o)
                         a.check (out[(size_t) o], g.at (f, 8 + o), f, 8 + o);
                     // The trigger pulse is read after process in every frame, and its expected
                     // value is column 15.
                     a.check (core->processTriggerOutput(), g.at (f, 15), f, 15);
                 };
             } };
}
} // namespace

// Loads the fixture and requires the expected column count and exactly 8192 frames. It then feeds
// every frame, in order, through one renderer and reports the frame and column of the worst error.
TEST_P (MetalGolden, MatchesTheReferenceRender)
{
    const auto& c = GetParam();
    GoldenFixture g;
    ASSERT_TRUE (g.load (c.file)) << c.file;
    ASSERT_EQ (g.columns, c.columns);
    ASSERT_EQ (g.frames, 8192);

    Agreement agreement;
    const auto render = c.makeRenderer();
    for (int f = 0; f < g.frames; ++f)
        render (g, f, agreement);

    EXPECT_LE (agreement.worst, tolerance) << "frame " << agreement.frame << ", column " << agreement.column;
}

INSTANTIATE_TEST_SUITE_P (
    Renders, MetalGolden,
    ::testing::Values (cymbalCase ("cymbal-44100.bin"), cymbalCase ("cymbal-96000.bin"),
                       hiHatsCase ("hihats-separate-44100.bin", false), hiHatsCase ("hihats-separate-96000.bin", false),
                       hiHatsCase ("hihats-linked-44100.bin", true), hiHatsCase ("hihats-linked-96000.bin", true),
                       coreCase ("core-separate-44100.bin", false), coreCase ("core-separate-96000.bin", false),
                       coreCase ("core-linked-44100.bin", true), coreCase ("core-linked-96000.bin", true)),
    [] (const auto& info)
    {
        // Cuts the name at the first '.' and replaces '-' with '_', turning
        // "hihats-separate-44100.bin" into "hihats_separate_44100", since gtest parameter names
        // must be letters, digits or underscores.
        std::string name = info.param.file;
        name = name.substr (0, name.find ('.'));
        for (auto& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });
