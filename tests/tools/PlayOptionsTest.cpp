// The play window's command line, read as the program reads it before it looks for a display.

#include "PlayOptions.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
TEST (PlayOptions, TakesItsThreeOptionsAndRefusesEverythingElseWithTheReason)
{
    // The defaults are what an empty argument list must give: the audio device used, no smoke test
    // and no help.
    struct Case
    {
        juce::StringArray args;
        juce::String error; // empty: accepted
        bool useAudioDevice = true;
        std::optional<double> smokeTestSeconds = std::nullopt;
        bool helpAsked = false;
    };

    // A bare --smoke-test means 3 seconds, and an option after it is not taken as its value. Help
    // asked alongside --no-audio still applies it, but help does not save a later unknown option
    // from refusal. A value must be all number, finite and above zero: 1e1 passes, while a leading
    // space, a suffix, the empty text, nan, inf and 1e999 (which overflows) are refused.
    const Case cases[] = {
        { {}, {} },
        { { "--no-audio" }, {}, false },
        { { "--help" }, {}, true, std::nullopt, true },
        { { "-h" }, {}, true, std::nullopt, true },
        { { "-h", "--no-audio" }, {}, false, std::nullopt, true },
        { { "--smoke-test" }, {}, true, 3.0 },
        { { "--smoke-test", "2.5" }, {}, true, 2.5 },
        { { "--smoke-test", "--no-audio" }, {}, false, 3.0 },
        { { "--no-audio", "--smoke-test", "1e1" }, {}, false, 10.0 },
        { { "--smoke-test", "abc" }, "--smoke-test takes a positive number of seconds, not \"abc\"" },
        { { "--smoke-test", "-5" }, "--smoke-test takes a positive number of seconds, not \"-5\"" },
        { { "--smoke-test", "0" }, "--smoke-test takes a positive number of seconds, not \"0\"" },
        { { "--smoke-test", "inf" }, "--smoke-test takes a positive number of seconds, not \"inf\"" },
        { { "--smoke-test", "nan" }, "--smoke-test takes a positive number of seconds, not \"nan\"" },
        { { "--smoke-test", "1e999" }, "--smoke-test takes a positive number of seconds, not \"1e999\"" },
        { { "--smoke-test", "3s" }, "--smoke-test takes a positive number of seconds, not \"3s\"" },
        { { "--smoke-test", " 3" }, "--smoke-test takes a positive number of seconds, not \" 3\"" },
        { { "--smoke-test", "" }, "--smoke-test takes a positive number of seconds, not \"\"" },
        { { "--no-adio" }, "unknown option \"--no-adio\"" },
        { { "-help" }, "unknown option \"-help\"" },
        { { "--smoke-test", "--bogus" }, "unknown option \"--bogus\"" },
        { { "play" }, "unexpected argument \"play\"" },
        { { "--help", "--no-adio" }, "unknown option \"--no-adio\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("arguments: " + c.args.joinIntoString (" | "));
        // Preset so that an accepted case proves parse clears the error to empty rather than
        // leaving the caller's text in place.
        juce::String error = "stale";
        const auto options = PlayOptions::parse (c.args, error);

        EXPECT_EQ (error, c.error);

        // A refused command line gives no options worth checking.
        if (c.error.isNotEmpty())
            continue;

        EXPECT_EQ (options.useAudioDevice, c.useAudioDevice);
        EXPECT_EQ (options.smokeTestSeconds, c.smokeTestSeconds);
        EXPECT_EQ (options.helpAsked, c.helpAsked);
    }
}
} // namespace
