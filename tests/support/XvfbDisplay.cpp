#include "XvfbDisplay.h"

#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cerrno>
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
// Xvfb is up in well under a second; a loaded machine can take many times that, and a window test
// skipped for that proves nothing.
constexpr int serverStartTimeoutMs = 30000;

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

            // Not installed, or too slow here: another display number would fare no better.
            if (notInstalled || tooSlow)
                break;
        }

        return problem;
    }

    /** True when the window is mapped and all its ancestors are: on the screen, where the pointer can
        reach it. Asked of the server on this process's own connection, not JUCE's. */
    bool isViewable (::Window window) const
    {
        XWindowAttributes attributes {};
        return atomKeeper != nullptr && XGetWindowAttributes (atomKeeper, window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    /** Where the server has the pointer, for a failure message. */
    juce::String describePointer() const
    {
        ::Window root {}, child {};
        int x = 0, y = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;

        if (atomKeeper == nullptr || ! XQueryPointer (atomKeeper, DefaultRootWindow (atomKeeper), &root, &child, &x, &y,
                                                      &windowX, &windowY, &mask))
            return "the server did not say where the pointer is";

        return "the server has the pointer at " + juce::String (x) + ", " + juce::String (y);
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

        juce::String reported;
        tooSlow = ! readDisplayNumber (fds[0], reported);
        ::close (fds[0]);

        if (! tooSlow && reported == number)
            return {};

        // Taken (Xvfb has exited) or too slow: end the server this process started and reap it.
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
        pid = 0;

        if (tooSlow)
            return "Xvfb did not come up on :" + number + " within " + juce::String (serverStartTimeoutMs) +
                   " ms (the machine is too slow or too busy)";

        return "Xvfb could not use display :" + number + " (taken by another server)";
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

    /** Reads the display number Xvfb writes once it accepts connections; the empty text when it exited
        without one. False when it wrote none within the time-out. */
    static bool readDisplayNumber (int fd, juce::String& digits)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) serverStartTimeoutMs;

        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                return false;

            pollfd request { fd, POLLIN, 0 };
            const auto ready = ::poll (&request, 1, (int) (deadline - now));

            if (ready == 0)
                return false;

            if (ready < 0)
            {
                if (errno == EINTR)
                    continue;

                digits = {};
                return true;
            }

            char c = 0;

            if (::read (fd, &c, 1) != 1)
            {
                digits = {}; // the server exited without a display
                return true;
            }

            if (c == '\n')
                return true;

            digits << c;
        }
    }

    pid_t pid = 0;
    bool notInstalled = false;
    bool tooSlow = false;
    Display* atomKeeper = nullptr;
};

XvfbServer& theServer()
{
    static XvfbServer server;
    return server;
}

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
    static const juce::String launchProblem = theServer().launch();

    if (launchProblem.isNotEmpty())
        return launchProblem;

    if (! canOpenWindows())
        return "JUCE opened its X connection before Xvfb was up; run this test in a process of its own, as "
               "CTest does (e.g. --gtest_filter)";

    return {};
}

juce::String XvfbDisplay::xdotool (juce::StringArray arguments)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    const auto installed = [&path]
    {
        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
            if (folder.startsWithChar ('/') && juce::File (folder).getChildFile ("xdotool").existsAsFile())
                return true;

        return false;
    }();

    if (! installed)
        return "xdotool is not installed (scripts/setup installs it)";

    const auto command = "xdotool " + arguments.joinIntoString (" ");
    arguments.insert (0, "xdotool");
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "\"" + command + "\" could not be started";

    if (! process.waitForProcessToFinish (xdotoolTimeoutMs))
    {
        process.kill();
        return "\"" + command + "\" did not finish within " + juce::String (xdotoolTimeoutMs) +
               " ms (the machine is too slow or too busy)";
    }

    if (const auto exitCode = process.getExitCode(); exitCode != 0)
        return "\"" + command + "\" failed with exit code " + juce::String (exitCode) + ": " +
               process.readAllProcessOutput().trim();

    return {};
}

//==============================================================================
void XvfbTest::skipWithout (const juce::String& lacking, const juce::String& why)
{
    GTEST_SKIP() << "No " << lacking << ": " << why;
}

void XvfbTest::SetUp()
{
    if (const auto problem = XvfbDisplay::start(); problem.isNotEmpty())
        skipWithout ("X display", problem);
}

void XvfbTest::TearDown()
{
    if (! IsSkipped())
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
}

//==============================================================================
/** Counts the mouse events a watched component and its children handle, and where the pointer was. */
struct XvfbPointerTest::PointerEvents final : juce::MouseListener
{
    void mouseEnter (const juce::MouseEvent& e) override { seen (e); }

    void mouseMove (const juce::MouseEvent& e) override { seen (e); }

    void mouseDrag (const juce::MouseEvent& e) override { seen (e); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        seen (e);
        ++downs;
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        seen (e);
        ++ups;
    }

    void seen (const juce::MouseEvent& e)
    {
        position = e.getScreenPosition();
        anySeen = true;
    }

    juce::Component::SafePointer<juce::Component> watched;
    juce::Point<int> position;
    bool anySeen = false;
    int downs = 0;
    int ups = 0;
};

XvfbPointerTest::XvfbPointerTest() = default;

XvfbPointerTest::~XvfbPointerTest() = default;

void XvfbPointerTest::SetUp()
{
    XvfbTest::SetUp();

    if (IsSkipped())
        return;

    if (const auto problem = XvfbDisplay::xdotool ({ "version" }); problem.isNotEmpty())
        skipWithout ("pointer input", problem);
}

void XvfbPointerTest::TearDown()
{
    if (events != nullptr && events->watched != nullptr)
        events->watched->removeMouseListener (events.get());

    events.reset();
    XvfbTest::TearDown();
}

void XvfbPointerTest::watchPointerOn (juce::Component& component)
{
    if (events != nullptr && events->watched != nullptr)
        events->watched->removeMouseListener (events.get());

    events = std::make_unique<PointerEvents>();
    events->watched = &component;
    component.addMouseListener (events.get(), true);
}

bool XvfbPointerTest::act (const juce::StringArray& xdotoolArguments, const juce::String& awaited,
                           const std::function<bool()>& handled)
{
    if (events == nullptr || events->watched == nullptr)
    {
        ADD_FAILURE() << "no component to watch the pointer on: call watchPointerOn first";
        return false;
    }

    // JUCE sends its window's map request with its next flush: a pointer moved there before the server
    // has shown the window meets the screen's root, and the window may never hear of it.
    auto* peer = events->watched->getPeer();
    const auto window = peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : ::Window {};

    if (! runMessageLoopUntil ([window] { return window != ::Window {} && theServer().isViewable (window); }))
    {
        ADD_FAILURE() << "the window never came on the screen within " << generousWaitMs << " ms";
        return false;
    }

    if (const auto problem = XvfbDisplay::xdotool (xdotoolArguments); problem.isNotEmpty())
    {
        skipWithout ("pointer input", problem);
        return false;
    }

    if (! runMessageLoopUntil (handled))
    {
        ADD_FAILURE() << awaited << " never reached the window within " << generousWaitMs << " ms; "
                      << theServer().describePointer();
        return false;
    }

    return true;
}

bool XvfbPointerTest::movePointer (juce::Point<int> screenPosition)
{
    // JUCE already knows a pointer that is there; moving it there again makes no event.
    if (events != nullptr && events->anySeen && events->position == screenPosition)
        return true;

    return act ({ "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y) },
                "the pointer's move to " + screenPosition.toString(),
                [this, screenPosition] { return events->anySeen && events->position == screenPosition; });
}

bool XvfbPointerTest::pressButton()
{
    const auto downs = events != nullptr ? events->downs : 0;
    return act ({ "mousedown", "1" }, "the button's press", [this, downs] { return events->downs > downs; });
}

bool XvfbPointerTest::releaseButton()
{
    const auto ups = events != nullptr ? events->ups : 0;
    return act ({ "mouseup", "1" }, "the button's release", [this, ups] { return events->ups > ups; });
}

bool XvfbPointerTest::doubleClick()
{
    const auto ups = events != nullptr ? events->ups : 0;
    return act ({ "click", "--repeat", "2", "--delay", "80", "1" }, "the double click",
                [this, ups] { return events->ups >= ups + 2; });
}
