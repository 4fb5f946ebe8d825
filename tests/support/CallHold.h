#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

/**
    Holds a child program in one of its calls that make or move files or start a program, through the library
    CallHold.cpp that the child loads (LD_PRELOAD): the first call of that name whose path holds pathPart
    waits, before or after the call is made, until release. A test sends its signals meanwhile, so that they
    arrive at that very moment whatever the machine's speed.

    The calls asked for before that one may be let through: passing of them go on, and the next waits.

    Calls are named by what they do, whichever function makes them: "open", "mkdir", "mkdtemp", "rename",
    "linkat", "unlink", "rmdir" (an unlinkat that removes a folder) and "exec" (the started program's path;
    an exec that replaces the child is held only before). Paths are full ones, a name given relative to a
    folder descriptor joined to the folder's path; a rename's or a link's is the new one.

        CallHold hold ("rename", CallHold::after, "/song.wav");
        // start the child with hold.environment() added to its own
        hold.waitUntilHeld();   // the path, once the child waits
        ...
        hold.release();
*/
class CallHold
{
public:
    enum Moment
    {
        before,
        after
    };

    CallHold (const std::string& call, Moment moment, const std::string& pathPart, int passing = 0)
        : asked (call + (moment == before ? " before " : " after ") + pathPart), passed (passing)
    {
        // The child's ends stay open across its exec; this process's own close there. The child waits on a
        // socket: letting go of a child that has ended raises no SIGPIPE here.
        if (::pipe (told) != 0 || ::socketpair (AF_UNIX, SOCK_STREAM, 0, resume) != 0)
            return;

        ::fcntl (told[0], F_SETFD, FD_CLOEXEC);
        ::fcntl (resume[1], F_SETFD, FD_CLOEXEC);
    }

    /** The variables that load the library, with no call held: with KARVELON_NO_UNNAMED_FILES=1 among
        them, the child's file system has no unnamed files. */
    static std::vector<std::string> loading()
    {
        // A sanitized child would refuse a library loaded before the sanitizer's.
        const char* const sanitizer = std::getenv ("ASAN_OPTIONS");
        return { "LD_PRELOAD=" KARVELON_CALL_HOLD_LIBRARY,
                 "ASAN_OPTIONS=" + (sanitizer != nullptr ? std::string (sanitizer) + ":" : std::string()) +
                     "verify_asan_link_order=0" };
    }

    ~CallHold()
    {
        for (const auto fd : { told[0], told[1], resume[0], resume[1] })
            if (fd >= 0)
                ::close (fd);
    }

    /** The variables the child's environment needs, besides its own. */
    std::vector<std::string> environment() const
    {
        auto variables = loading();
        variables.push_back ("KARVELON_HOLD=" + asked);
        variables.push_back ("KARVELON_HOLD_FDS=" + std::to_string (told[1]) + "," + std::to_string (resume[0]));
        variables.push_back ("KARVELON_HOLD_PASSING=" + std::to_string (passed));
        return variables;
    }

    /** To call once the child is started: this process no longer needs the child's ends. */
    void childStarted()
    {
        for (auto* fd : { &told[1], &resume[0] })
        {
            ::close (*fd);
            *fd = -1;
        }
    }

    /** The path of the held call once the child waits in it; empty when the child ended first or did not
        get there within a minute. */
    std::string waitUntilHeld()
    {
        std::string path;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        for (char byte = 0; std::chrono::steady_clock::now() < deadline;)
        {
            pollfd ready { told[0], POLLIN, 0 };

            if (::poll (&ready, 1, 100) <= 0)
                continue;

            if (::read (told[0], &byte, 1) != 1)
                return {};

            if (byte == '\n')
                return path;

            path += byte;
        }

        return {};
    }

    /** Lets the held call go on. */
    void release()
    {
        const char byte = 'r';
        [[maybe_unused]] const auto written = ::send (resume[1], &byte, 1, MSG_NOSIGNAL);
    }

private:
    const std::string asked;
    const int passed;
    int told[2] = { -1, -1 }, resume[2] = { -1, -1 };

    CallHold (const CallHold&) = delete;
    CallHold& operator= (const CallHold&) = delete;
};
