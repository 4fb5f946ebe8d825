// The play window's program, run as a user runs it, on a private X display and with no audio device.

#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** Points the settings of every program this test starts at a folder of its own, and back after. */
class ScopedSettingsHome
{
public:
    ScopedSettingsHome() : previous (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
    {
        folder.createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedSettingsHome()
    {
        if (previous.isEmpty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

private:
    const juce::String previous;
    const juce::File folder { juce::File::createTempFile ("-karvelon-play") };
};

using PlayWindow = XvfbTest;

TEST_F (PlayWindow, ShowsItsWindowPlaysAPatternWithoutAnAudioDeviceAndQuitsCleanly)
{
    const ScopedSettingsHome settings;
    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { KARVELON_PLAY_PROGRAM, "--no-audio", "--smoke-test", "3" },
                                juce::ChildProcess::wantStdOut));

    const auto output = program.readAllProcessOutput();
    ASSERT_TRUE (program.waitForProcessToFinish (30000)) << output;

    EXPECT_EQ (program.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("no audio device")) << output;
    EXPECT_TRUE (output.contains ("window shown")) << output;
    EXPECT_TRUE (output.contains ("pattern played")) << output;
    EXPECT_FALSE (output.contains (" 0 blocks rendered")) << output;
}
} // namespace
