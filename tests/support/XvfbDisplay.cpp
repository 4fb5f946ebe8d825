#include "XvfbDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr int serverStartTimeoutMs = 10000;

/** The server this process started; stopped when the process ends. */
class XvfbServer
{
public:
    ~XvfbServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** The empty text on success, otherwise why the server could not start. */
    juce::String launch()
    {
        int fds[2];

        if (::pipe (fds) != 0)
            return "no pipe for Xvfb's display number";

        // Only the write end goes to Xvfb, which writes the display number it chose and a newline
        // there once it accepts connections.
        ::fcntl (fds[0], F_SETFD, FD_CLOEXEC);
        const auto writeEnd = juce::String (fds[1]);

        std::vector<std::string> arguments { "Xvfb",   "-displayfd",  writeEnd.toStdString(), "-screen", "0",
                                             "1280x1024x24", "-nolisten", "tcp" };
        std::vector<char*> argv;

        for (auto& a : arguments)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        const auto spawned = ::posix_spawnp (&pid, "Xvfb", nullptr, nullptr, argv.data(), environ);
        ::close (fds[1]);

        if (spawned != 0)
        {
            pid = 0;
            ::close (fds[0]);
            return "Xvfb is not installed (scripts/setup installs it)";
        }

        const auto number = readDisplayNumber (fds[0]);
        ::close (fds[0]);

        if (number.isEmpty())
            return "Xvfb started but reported no display within " + juce::String (serverStartTimeoutMs) + " ms";

        ::setenv ("DISPLAY", (":" + number).toRawUTF8(), 1);
        return {};
    }

private:
    static juce::String readDisplayNumber (int fd)
    {
        juce::String digits;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) serverStartTimeoutMs;

        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                return {};

            pollfd request { fd, POLLIN, 0 };

            if (::poll (&request, 1, (int) (deadline - now)) <= 0)
                return {};

            char c = 0;

            if (::read (fd, &c, 1) != 1)
                return {}; // the server exited without a display

            if (c == '\n')
                return digits;

            digits << c;
        }
    }

    pid_t pid = 0;
};

/** True when JUCE can open a real window. */
bool canOpenWindows()
{
    juce::Component probe;
    probe.setSize (10, 10);
    probe.addToDesktop (0);

    const auto* peer = probe.getPeer();
    const auto opened = peer != nullptr && peer->getNativeHandle() != nullptr;
    probe.removeFromDesktop();
    return opened;
}
} // namespace

juce::String XvfbDisplay::start()
{
    static XvfbServer server;
    static const juce::String launchProblem = server.launch();

    if (launchProblem.isNotEmpty())
        return launchProblem;

    if (! canOpenWindows())
        return "JUCE opened its X connection before Xvfb was up; run this test in a process of its own, as "
               "CTest does (e.g. --gtest_filter)";

    return {};
}

void XvfbTest::SetUp()
{
    const auto problem = XvfbDisplay::start();

    if (problem.isNotEmpty())
        GTEST_SKIP() << "No X display: " << problem;
}
