// The offline host: plays Karvelon through its host adapter into WAV files. See RenderOptions::usage.

#include "RenderJob.h"
#include "StopSignals.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace
{
constexpr double progressBarFromSeconds = 5.0;
constexpr int progressBarWidth = 40;

void showProgress (double fraction)
{
    const auto filled = juce::jlimit (0, progressBarWidth, (int) (fraction * progressBarWidth));
    std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (progressBarWidth - filled), ' ').c_str(), (int) (fraction * 100.0));

    if (fraction >= 1.0)
        std::fputc ('\n', stderr);

    std::fflush (stderr);
}

/** A render reads none of the user's settings, so that it sounds the same on every machine, and writes none:
    nothing of it is left anywhere but its outputs, and no folder that someone else may change is used. */
void keepSettingsInMemory()
{
    // The plug-in keeps its settings in a folder under $XDG_CONFIG_HOME. Under /dev/null no folder can be, so it
    // finds no settings to read, and its save as it closes makes nothing: its settings stay in its memory.
    ::setenv ("XDG_CONFIG_HOME", "/dev/null", 1);

    // The toolkit asks the desktop's settings tool for its theme as it starts: the tool keeps its settings in
    // memory too, rather than leave its cache in the home folder.
    ::setenv ("GSETTINGS_BACKEND", "memory", 1);
}
} // namespace

int main (int argc, char* argv[])
{
    const auto& stopAsked = StopSignals::install();
    keepSettingsInMemory();

    // A line at a time, into a file or a pipe as well: what a render that is killed had said stays said.
    std::setvbuf (stdout, nullptr, _IOLBF, BUFSIZ);

    juce::String error;
    const auto options = RenderOptions::parse (argc, argv, juce::File (KARVELON_DEFAULT_OUTPUT_FOLDER), error);

    if (error.isNotEmpty())
    {
        std::cerr << "karvelon_render: " << error << "\n\n" << RenderOptions::usage (RenderJob::getFactoryKitNames());
        return 2;
    }

    if (options.helpAsked)
    {
        std::cout << RenderOptions::usage (RenderJob::getFactoryKitNames());
        return 0;
    }

    RenderJob job (options);
    job.setStopFlag (stopAsked);
    RenderJob::Progress progress;
    bool barUnfinished = false; // a render that fails or is interrupted leaves the bar's line open

    if (::isatty (STDERR_FILENO) != 0)
        progress = [&barUnfinished] (double fraction, double audioSeconds)
        {
            if (audioSeconds > progressBarFromSeconds)
            {
                showProgress (fraction);
                barUnfinished = fraction < 1.0;
            }
        };

    const auto result = job.run (progress);

    if (barUnfinished)
        std::fputc ('\n', stderr);

    for (const auto& warning : result.warnings)
        std::cerr << "karvelon_render: warning: " << warning << "\n";

    // Said even when a later file failed: those that were replaced are new.
    for (const auto& file : result.written)
        std::cout << "wrote " << file << "\n";

    if (result.error.isNotEmpty())
    {
        std::cerr << "karvelon_render: " << result.error << "\n";
        return result.getExitCode();
    }

    std::cout << juce::String (result.audioSeconds, 1) << " s of audio rendered in "
              << juce::String (result.renderSeconds, 3) << " s, "
              << juce::roundToInt (result.audioSeconds / juce::jmax (result.renderSeconds, 1.0e-6))
              << " times faster than real time\n";

    for (const auto& note : result.notes)
        std::cout << note << "\n";

    return 0;
}
