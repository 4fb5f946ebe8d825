// Plays the plug-in in a desktop window, as a host would: opened through its unit's component entry, its
// editor in the window, its eight busses mixed to the default audio device, MIDI from every MIDI input of
// the system, and a transport of the window's own for its play head.
//
//     karvelon_play [--no-audio] [--smoke-test [seconds]] [-h | --help]
//
// --no-audio renders silently even where a device exists. --smoke-test presses Play, quits after the given
// seconds (3 when none is given) and says whether the window showed, the plug-in played and its mix sounded
// (a peak above -60 dBFS); the exit status says the same. Without a display it says so and exits with 1.
// The arguments are checked first, display or none: -h or --help prints the usage (PlayOptions) and exits
// with 0, a bad argument is refused with the reason and the usage and exit status 2.
//
// KARVELON_PLAY_MUTE_VOICES=1 in the environment mutes every voice, as the mixer's mute buttons do, before
// anything plays: the smoke test's own test uses it to see the smoke test fail on silence.

#include "PlayOptions.h"
#include "PlayerWindow.h"
#include "UnitPlayer.h"
#include "host/JuceAU.h"
#include "plugin/BasePlugin.h"
#include "text/ProgramArguments.h"

#include <iostream>

namespace
{
constexpr const char* playStateParameter = "Play State";
constexpr const char* noDisplayMessage =
    "karvelon_play shows a window and there is no display to show it on (DISPLAY is unset or its X server "
    "cannot be reached). Run it in a desktop session, or on a virtual display: xvfb-run -a scripts/play --smoke-test";
constexpr float audibleDecibels = -60.0f;

/** Mutes every voice through the unit's parameters (each voice's "... Mute"), as a host would set them;
    false when none could be muted. */
bool muteEveryVoice (UnitPlayer& player)
{
    auto* plugin = dynamic_cast<BasePlugin*> (player.getPlugin());
    int muted = 0;

    for (int index = 0; plugin != nullptr && index < plugin->getNumParameters(); ++index)
        if (plugin->getParameterManager().findParameterName (index).endsWith (" Mute") &&
            player.setParameter ((AudioUnitParameterID) index, 1.0f) == AudioUnitStatus::noErr)
            ++muted;

    return muted > 0;
}

/** Presses Play, watches the window and the plug-in for a while, then quits. */
class SmokeTest final : private juce::Timer
{
public:
    SmokeTest (PlayerWindow& windowToWatch, UnitPlayer& playerToWatch, double seconds)
        : window (windowToWatch), player (playerToWatch),
          endMs (juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds)
    {
        window.getTransportBar().setPlaying (true);
        startTimer (50);
    }

    bool passed() const { return shown && played && player.getRenderedBlocks() > 0 && sounded(); }

    void report() const
    {
        std::cout << "window " << (shown ? "shown" : "never shown") << " at " << window.getWidth() << " x "
                  << window.getHeight() << "; " << player.getRenderedBlocks() << " blocks rendered; pattern "
                  << (played ? "played" : "never played") << "; mix peak " << juce::String (peakDecibels(), 1)
                  << " dBFS, "
                  << (sounded() ? "sound" : "silent (below " + juce::String (audibleDecibels, 0) + " dBFS)")
                  << std::endl;
    }

private:
    float peakDecibels() const { return juce::Decibels::gainToDecibels (player.getMixPeak(), -200.0f); }

    bool sounded() const { return peakDecibels() > audibleDecibels; }

    void timerCallback() override
    {
        shown = shown || (window.isOnDesktop() && window.isShowing());

        if (auto* plugin = dynamic_cast<BasePlugin*> (player.getPlugin()))
            if (auto* state = plugin->getParameterManager().findParameter (playStateParameter))
                played = played || state->getValueAsBool();

        if (juce::Time::getMillisecondCounterHiRes() >= endMs)
        {
            stopTimer();
            juce::JUCEApplicationBase::quit();
        }
    }

    PlayerWindow& window;
    UnitPlayer& player;
    const double endMs;
    bool shown = false;
    bool played = false;
};

/** The program: a desktop application, so that it owns the display connection as a host does. */
class PlayerApplication final : public juce::JUCEApplication
{
public:
    explicit PlayerApplication (const PlayOptions& optionsToUse) : options (optionsToUse) {}

    const juce::String getApplicationName() override { return "Karvelon Player"; }

    const juce::String getApplicationVersion() override { return "1.0"; }

    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Without a display there is nowhere to put the window; say how to get one rather than fail later.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << noDisplayMessage << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        transport = std::make_unique<HostTransport>();
        player = std::make_unique<UnitPlayer> (*transport);

        if (const auto error = player->open(); error.isNotEmpty())
        {
            std::cerr << "Cannot open the plug-in: " << error << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        if (juce::SystemStats::getEnvironmentVariable ("KARVELON_PLAY_MUTE_VOICES", {}) == "1" &&
            ! muteEveryVoice (*player))
        {
            std::cerr << "Cannot mute the voices" << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        window = std::make_unique<PlayerWindow> (*player->getPlugin(), player->getAdapter(), *transport,
                                                 [this] { systemRequestedQuit(); });
        std::cout << "Playing through " << player->start (options.useAudioDevice) << std::endl;

        if (options.smokeTestSeconds)
            smokeTest = std::make_unique<SmokeTest> (*window, *player, *options.smokeTestSeconds);
    }

    void shutdown() override
    {
        if (player != nullptr)
            player->stop();

        if (smokeTest != nullptr)
        {
            smokeTest->report();
            setApplicationReturnValue (smokeTest->passed() ? 0 : 1);
            smokeTest.reset();
        }

        // The editor's view goes before the unit closes, as a host closes its views first.
        window.reset();
        player.reset();
        transport.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    const PlayOptions options;
    std::unique_ptr<HostTransport> transport;
    std::unique_ptr<UnitPlayer> player;
    std::unique_ptr<PlayerWindow> window;
    std::unique_ptr<SmokeTest> smokeTest;
};

/** What main() read from the command line, for the application it creates. */
PlayOptions parsedOptions;

juce::JUCEApplicationBase* createPlayerApplication()
{
    return new PlayerApplication (parsedOptions);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::String error;
    parsedOptions = PlayOptions::parse (ProgramArguments::repaired (argc, argv), error);

    if (error.isNotEmpty())
    {
        std::cerr << "karvelon_play: " << error << "\n\n" << PlayOptions::usage();
        return 2;
    }

    if (parsedOptions.helpAsked)
    {
        std::cout << PlayOptions::usage();
        return 0;
    }

    juce::JUCEApplicationBase::createInstance = &createPlayerApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
