// The play window's program, run as a user runs it, on a private X display and with no audio device.

#include "PlayOptions.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
/** Sets or, with no value, unsets an environment variable of this process (and of the programs it starts)
    while it lives. */
class ScopedVariable
{
public:
    ScopedVariable (const char* nameToSet, std::optional<juce::String> value)
        : name (nameToSet),
          previous (std::getenv (nameToSet) != nullptr ? std::optional<juce::String> (std::getenv (nameToSet))
                                                       : std::nullopt)
    {
        set (value);
    }

    ~ScopedVariable() { set (previous); }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    void set (const std::optional<juce::String>& value)
    {
        if (value)
            setenv (name, value->toRawUTF8(), 1);
        else
            unsetenv (name);
    }

    const char* const name;
    const std::optional<juce::String> previous;
};

/** Points the settings of every program this test starts at a folder of its own, and back after. */
class ScopedSettingsHome
{
public:
    ScopedSettingsHome() { folder.createDirectory(); }

    ~ScopedSettingsHome() { folder.deleteRecursively(); }

private:
    const juce::File folder { juce::File::createTempFile ("-karvelon-play") };
    const ScopedVariable home { "XDG_CONFIG_HOME", folder.getFullPathName() };
};

struct Run
{
    juce::uint32 exitCode = 0;
    juce::String output; // the streams asked for: standard output and error together unless told
};

Run runPlayer (const juce::StringArray& arguments,
               int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
{
    const ScopedSettingsHome settings;
    juce::ChildProcess program;
    juce::StringArray command { KARVELON_PLAY_PROGRAM };
    command.addArray (arguments);

    if (! program.start (command, streams))
    {
        ADD_FAILURE() << "karvelon_play did not start";
        return {};
    }

    Run run;
    run.output = program.readAllProcessOutput();
    EXPECT_TRUE (program.waitForProcessToFinish (30000)) << run.output;
    run.exitCode = program.getExitCode();
    return run;
}

using PlayWindow = XvfbTest;

TEST_F (PlayWindow, ShowsItsWindowPlaysAPatternWithoutAnAudioDeviceAndQuitsCleanly)
{
    const auto run = runPlayer ({ "--no-audio", "--smoke-test", "3" });
    const auto& output = run.output;

    EXPECT_EQ (run.exitCode, 0u) << output;
    EXPECT_TRUE (output.contains ("no audio device")) << output;
    EXPECT_TRUE (output.contains ("window shown")) << output;
    EXPECT_TRUE (output.contains ("pattern played")) << output;
    EXPECT_TRUE (output.contains (" dBFS, sound")) << output;
    EXPECT_FALSE (output.contains (" 0 blocks rendered")) << output;

    // What the system lacks is told once, in the program's own words, never in the sound library's.
    EXPECT_FALSE (output.containsIgnoreCase ("alsa")) << output;

    if (! juce::File ("/dev/snd/seq").exists())
    {
        EXPECT_GE (output.indexOf ("no MIDI input"), 0) << output;
        EXPECT_EQ (output.indexOf ("no MIDI input"), output.lastIndexOf ("no MIDI input")) << output;
    }
}

TEST_F (PlayWindow, TheSmokeTestFailsWhenThePatternPlaysInSilence)
{
    const ScopedVariable muted ("KARVELON_PLAY_MUTE_VOICES", juce::String ("1"));
    const auto run = runPlayer ({ "--no-audio", "--smoke-test", "2" });

    EXPECT_EQ (run.exitCode, 1u) << run.output;
    EXPECT_TRUE (run.output.contains ("pattern played")) << run.output;
    EXPECT_TRUE (run.output.contains ("silent (below -60 dBFS)")) << run.output;
}

TEST (PlayWindowWithoutADisplay, AnswersHelpAndRefusesABadArgumentBeforeLookingForADisplay)
{
    // Without a display the program would stop at once with 1: these answers come before it looks.
    const ScopedVariable noDisplay ("DISPLAY", std::nullopt);

    struct Case
    {
        juce::StringArray args;
        juce::uint32 exitCode;
        const char* reason; // on standard error, before the usage; nothing for --help
    };

    const Case cases[] = {
        { { "--help" }, 0, nullptr },
        { { "-h" }, 0, nullptr },
        { { "--smoke-test", "abc" }, 2, "karvelon_play: --smoke-test takes a positive number of seconds, not \"abc\"" },
        { { "--no-adio", "--smoke-test", "1" }, 2, "karvelon_play: unknown option \"--no-adio\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto out = runPlayer (c.args, juce::ChildProcess::wantStdOut);
        const auto err = runPlayer (c.args, juce::ChildProcess::wantStdErr);

        EXPECT_EQ (out.exitCode, c.exitCode) << out.output;
        EXPECT_EQ (err.exitCode, c.exitCode) << err.output;

        // The usage goes where it was asked for: standard output for --help, standard error with a refusal.
        if (c.reason == nullptr)
        {
            EXPECT_EQ (out.output, PlayOptions::usage());
            EXPECT_EQ (err.output, "");
        }
        else
        {
            EXPECT_EQ (out.output, "");
            EXPECT_EQ (err.output, juce::String (c.reason) + "\n\n" + PlayOptions::usage());
        }
    }
}

TEST (PlayWindowWithoutADisplay, SaysSoAndHowToGetOneAndFails)
{
    // Without DISPLAY, X clients fall back to display 0: a desktop session there is a display after all.
    if (juce::File ("/tmp/.X11-unix/X0").exists())
        GTEST_SKIP() << "an X server runs on display 0, which a program without DISPLAY reaches";

    const ScopedVariable noDisplay ("DISPLAY", std::nullopt);
    const auto run = runPlayer ({ "--no-audio", "--smoke-test", "1" });

    EXPECT_EQ (run.exitCode, 1u) << run.output;
    EXPECT_TRUE (run.output.contains ("there is no display")) << run.output;
    EXPECT_TRUE (run.output.contains ("desktop session")) << run.output;
    EXPECT_TRUE (run.output.contains ("on a virtual display: xvfb-run -a scripts/play --smoke-test\n")) << run.output;
}
} // namespace
