#include "XvfbDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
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
        if (atomKeeper != nullptr)
            XCloseDisplay (atomKeeper);

        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** The empty text on success, otherwise why the server could not start. */
    juce::String launch()
    {
        // Far from display 0: a process without DISPLAY set tries ":0", and must never find a server
        // that goes away with another test. Each process starts at its own number so that parallel
        // tests rarely try the same one; a taken number makes Xvfb exit, and the next is tried.
        constexpr int firstCandidate = 200;
        constexpr int candidateSpread = 300;
        constexpr int attempts = 30;
        const auto start = firstCandidate + (int) (::getpid() % candidateSpread);

        juce::String problem;

        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            const auto number = juce::String (start + attempt);
            problem = launchOn (number);

            if (problem.isEmpty())
            {
                ::setenv ("DISPLAY", (":" + number).toRawUTF8(), 1);
                return internWindowManagerAtoms();
            }

            if (notInstalled)
                break;
        }

        return problem;
    }

private:
    /** Starts Xvfb on the display and waits until it accepts connections. */
    juce::String launchOn (const juce::String& number)
    {
        int fds[2];

        if (::pipe (fds) != 0)
            return "no pipe to learn when Xvfb is ready";

        // Only the write end goes to Xvfb, which writes the display number there once it accepts
        // connections. -terminate ends the server when its last client leaves, so that it does not
        // outlive a test process that crashed.
        ::fcntl (fds[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> arguments { "Xvfb",         ":" + number.toStdString(),
                                             "-displayfd",   std::to_string (fds[1]),
                                             "-screen",      "0",
                                             "1280x1024x24", "-nolisten",
                                             "tcp",          "-terminate" };
        std::vector<char*> argv;

        for (auto& a : arguments)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        const auto spawned = ::posix_spawnp (&pid, "Xvfb", nullptr, nullptr, argv.data(), environ);
        ::close (fds[1]);

        if (spawned != 0)
        {
            pid = 0;
            notInstalled = true;
            ::close (fds[0]);
            return "Xvfb is not installed (scripts/setup installs it)";
        }

        const auto reported = readDisplayNumber (fds[0]);
        ::close (fds[0]);

        if (reported == number)
            return {};

        // Taken (Xvfb has exited) or too slow: end the server this process started and reap it.
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
        pid = 0;
        return "Xvfb did not come up on :" + number + " within " + juce::String (serverStartTimeoutMs) + " ms";
    }

    /** A bare server has none of the window-manager atoms that a desktop interns; JUCE looks them up
        without creating them and then sets window properties with the missing (zero) atom, which
        Xlib's default error handler answers by ending the process. */
    juce::String internWindowManagerAtoms()
    {
        // The connection stays open while the process lives: atoms last until the server resets,
        // which it does (and then terminates) when its last client leaves.
        atomKeeper = XOpenDisplay (nullptr);
        auto* display = atomKeeper;

        if (display == nullptr)
            return "Xvfb started but no connection to it could be opened";

        const char* const names[] = { "WM_PROTOCOLS",
                                      "WM_TAKE_FOCUS",
                                      "WM_DELETE_WINDOW",
                                      "WM_CHANGE_STATE",
                                      "WM_STATE",
                                      "_NET_WM_PING",
                                      "_NET_WM_PID",
                                      "_NET_WM_NAME",
                                      "_NET_WM_ICON",
                                      "_NET_WM_WINDOW_TYPE",
                                      "_NET_WM_WINDOW_TYPE_NORMAL",
                                      "_NET_WM_WINDOW_TYPE_COMBO",
                                      "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_STATE_SKIP_TASKBAR",
                                      "_NET_WM_STATE_ABOVE",
                                      "_NET_WM_STATE_FULLSCREEN",
                                      "_NET_WM_ALLOWED_ACTIONS",
                                      "_NET_WM_ACTION_MOVE",
                                      "_NET_WM_ACTION_RESIZE",
                                      "_NET_WM_ACTION_CLOSE",
                                      "_NET_WM_ACTION_MINIMIZE",
                                      "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                      "_NET_WM_ACTION_MAXIMIZE_VERT",
                                      "_NET_WM_ACTION_FULLSCREEN",
                                      "_NET_FRAME_EXTENTS",
                                      "_MOTIF_WM_HINTS",
                                      "UTF8_STRING" };

        for (const auto* name : names)
            XInternAtom (display, name, False);

        XSync (display, False);
        return {};
    }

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
    bool notInstalled = false;
    Display* atomKeeper = nullptr;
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

bool XvfbDisplay::xdotool (juce::StringArray arguments)
{
    arguments.insert (0, "xdotool");
    juce::ChildProcess process;
    return process.start (arguments, 0) && process.waitForProcessToFinish (5000) && process.getExitCode() == 0;
}

void XvfbPointerTest::SetUp()
{
    XvfbTest::SetUp();

    if (! IsSkipped() && ! XvfbDisplay::xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
}

void XvfbTest::SetUp()
{
    const auto problem = XvfbDisplay::start();

    if (problem.isNotEmpty())
        GTEST_SKIP() << "No X display: " << problem;
}

void XvfbTest::TearDown()
{
    if (! IsSkipped())
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
}
