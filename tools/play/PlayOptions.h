#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    What karvelon_play is asked to do, read from its command line.

        karvelon_play [--no-audio] [--smoke-test [seconds]] [-h | --help]

    Anything else, and a smoke-test duration that is not a positive finite number of seconds, is refused:
    the program says why, prints the usage to standard error and exits with 2, before it looks for a display.
*/
struct PlayOptions
{
    static constexpr double defaultSmokeTestSeconds = 3.0;

    /** Plays through the default audio device when one opens; false renders silently. */
    bool useAudioDevice = true;

    /** Set when a smoke test is asked for: how long it runs, in seconds. */
    std::optional<double> smokeTestSeconds;

    bool helpAsked = false;

    /** The options in args (without the program's name); on a bad argument, the reason in error and the
        options as far as they were read. */
    static PlayOptions parse (const juce::StringArray& args, juce::String& error);

    /** The command line's description for --help and for refused arguments. */
    static juce::String usage();
};
