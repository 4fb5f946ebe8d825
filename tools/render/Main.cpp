// The offline host: plays Karvelon through its host adapter into WAV files. See RenderOptions::usage.

#include "RenderJob.h"
#include "StopSignals.h"
#include "files/PathWalk.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/random.h>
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

/** Keeps the plug-in's settings in a folder of its own while it lives, so that a render neither reads the
    user's settings (it sounds the same on every machine) nor writes them. A second stopping signal removes
    the folder too, and the plug-in writes its settings there only in a Critical span. */
class ScopedPrivateSettings
{
public:
    ScopedPrivateSettings()
    {
        // The temporary folder is the system's, or an absolute one the user chose. The folder is made in it,
        // held open, under a name chosen at random that no one else has taken, and registered in the same span:
        // it is removed where it was made.
        const char* const given = std::getenv ("TMPDIR");
        const std::string temporaryPath = given != nullptr && given[0] == '/' ? given : "/tmp";
        const FileDescriptor temporaryFolder (::open (temporaryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        auto made = temporaryFolder.isOpen() ? EEXIST : errno;
        std::string name;
        const StopSignals::Critical critical;

        for (int attempt = 0; attempt < maxAttempts && made == EEXIST; ++attempt)
        {
            name = "karvelon-render-settings-" + randomSuffix();
            made = ::mkdirat (temporaryFolder.get(), name.c_str(), 0700) == 0 ? 0 : errno;
        }

        if (made != 0)
        {
            error =
                "cannot make a folder for the plug-in's settings in \"" + temporaryPath + "\": " + systemReason (made);
            return;
        }

        registration.emplace (temporaryFolder.get(), name, StopSignals::Temporary::Kind::folderWithAllItHolds)
            .publish();
        ::setenv ("XDG_CONFIG_HOME", PathWalk::joined (temporaryPath, name).c_str(), 1);
    }

    ~ScopedPrivateSettings()
    {
        if (registration)
            registration->remove();
    }

    /** Why the folder could not be made; empty when it was. */
    std::string error;

private:
    static constexpr int maxAttempts = 100;

    /** Six letters or digits from the system's random source. */
    static std::string randomSuffix()
    {
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        unsigned char bytes[6] = {};

        if (::getrandom (bytes, sizeof (bytes), 0) != (ssize_t) sizeof (bytes))
            for (auto& byte : bytes)
                byte = (unsigned char) juce::Random::getSystemRandom().nextInt (256);

        std::string suffix;

        for (const auto byte : bytes)
            suffix += letters[byte % (sizeof (letters) - 1)];

        return suffix;
    }

    std::optional<StopSignals::Temporary> registration;
};
} // namespace

int main (int argc, char* argv[])
{
    const auto& stopAsked = StopSignals::install();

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

    const ScopedPrivateSettings settings;

    if (! settings.error.empty())
    {
        std::cerr << "karvelon_render: " << settings.error << "\n";
        return 1;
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
