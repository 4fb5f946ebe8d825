/*
 * Reads the command line into PlayOptions from left to right, stopping at the first bad argument
 * with its reason in error and the options read so far. --smoke-test sets the default duration and
 * takes the next argument as its duration when that argument does not start with "--". usage gives
 * the text printed for help and for refused arguments.
 */
#include "PlayOptions.h"

#include <charconv>
#include <cmath>

namespace
{
/** The whole text as a positive finite number, or nothing. from_chars reads the same in every locale and
    takes neither leading space nor trailing letters. */
std::optional<double> readPositiveSeconds (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    double value = 0.0;
    const auto* end = utf8.data() + utf8.size();
    // from_chars works on a char range, which is why the text is converted to a std::string first.
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);

    // "" is refused when empty, "3s" because parsing stops before the end, " 3" because of the
    // leading space, "0" and "-1" because they are not positive, and "inf" because it is not
    // finite.
    if (utf8.empty() || error != std::errc() || stop != end || ! std::isfinite (value) || value <= 0.0)
        return std::nullopt;

    return value;
}
} // namespace

PlayOptions PlayOptions::parse (const juce::StringArray& args, juce::String& error)
{
    PlayOptions options;
    error.clear();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--help" || arg == "-h")
        {
            options.helpAsked = true;
        }
        else if (arg == "--no-audio")
        {
            options.useAudioDevice = false;
        }
        else if (arg == "--smoke-test")
        {
            // The default is set first, so a bare --smoke-test runs for 3 seconds.
            options.smokeTestSeconds = defaultSmokeTestSeconds;

            // The duration may be left out; the next option then follows at once.
            if (i + 1 < args.size() && ! args[i + 1].startsWith ("--"))
            {
                // Only "--" is checked, so "-h" or "-1" right after --smoke-test is read as a
                // duration and refused.
                const auto& value = args[++i];
                // A bad value empties the optional, so the returned options carry no smoke test.
                options.smokeTestSeconds = readPositiveSeconds (value);

                if (! options.smokeTestSeconds)
                {
                    error = "--smoke-test takes a positive number of seconds, not \"" + value + "\"";
                    break;
                }
            }
        }
        else
        {
            // "-x" is reported as an unknown option and "foo" as an unexpected argument; the break
            // leaves any later arguments unread.
            error = (arg.startsWith ("-") ? "unknown option \"" : "unexpected argument \"") + arg + "\"";
            break;
        }
    }

    return options;
}

juce::String PlayOptions::usage()
{
    return "usage: karvelon_play [--no-audio] [--smoke-test [SECONDS]] [-h | --help]\n"
           "\n"
           "Opens Karvelon in a desktop window as a host would: its editor, its eight stereo outputs mixed to\n"
           "the default audio device (rendered silently at the clock's pace when there is none), MIDI from\n"
           "every MIDI input of the system, and a transport of its own. It needs a display.\n"
           "\n"
           "  --no-audio            render silently even where an audio device exists\n"
           "  --smoke-test SECONDS  press Play, quit after SECONDS (a positive number; 3 when left out) and\n"
           "                        say whether the window showed, the pattern played and the mix sounded\n"
           "                        (a peak above -60 dBFS): exit status 0 when all did, else 1\n"
           "  -h, --help            print this text\n"
           "\n"
           "Exit status 1 also when there is no display or the plug-in does not open, 2 for a bad argument.\n";
}
