// Loaded into a program under test with LD_PRELOAD (see CallHold.h), it holds the program in one of its calls
// that make or move files, so that a test can act at that very moment: send a signal while a file is made and
// not yet registered, or between two renames.
//
//     KARVELON_HOLD="<call> <before|after> <part of the path>"   the first such call in any thread waits
//     KARVELON_HOLD_FDS="<told>,<resume>"                        writes the path and a newline to told, then
//                                                                reads one byte from resume before going on
//     KARVELON_NO_UNNAMED_FILES=1                                an open with O_TMPFILE fails (EOPNOTSUPP), as
//                                                                on a file system without unnamed files
//     KARVELON_TRACE_FD=<fd>                                     every such call that succeeds is written to
//                                                                fd as "<call> <path>\n", as it returns
//
// The calls are those the render makes: open, openat, mkdir, mkdtemp, rename, linkat, unlink, unlinkat and
// rmdir; the path of rename and linkat is the new one. Only system calls and async-signal-safe functions are
// used, since the hold may be reached from anywhere.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<bool> held { false };

bool parseNumber (const char*& text, int& number)
{
    char* end = nullptr;
    const auto value = std::strtol (text, &end, 10);

    if (end == text)
        return false;

    number = (int) value;
    text = end;
    return true;
}

/** Holds the calling thread when the call and the moment are the ones asked for and path holds the part. */
void holdIf (const char* call, bool after, const char* path)
{
    const char* const asked = std::getenv ("KARVELON_HOLD");
    const char* fds = std::getenv ("KARVELON_HOLD_FDS");

    if (asked == nullptr || fds == nullptr || path == nullptr || held.load())
        return;

    const auto callLength = std::strlen (call);
    const char* const moment = after ? "after " : "before ";

    if (std::strncmp (asked, call, callLength) != 0 || asked[callLength] != ' ' ||
        std::strncmp (asked + callLength + 1, moment, std::strlen (moment)) != 0 ||
        std::strstr (path, asked + callLength + 1 + std::strlen (moment)) == nullptr)
        return;

    int told = -1, resume = -1;

    if (! parseNumber (fds, told) || *fds++ != ',' || ! parseNumber (fds, resume) || held.exchange (true))
        return;

    const auto savedErrno = errno;
    [[maybe_unused]] auto ignored = ::write (told, path, std::strlen (path));
    ignored = ::write (told, "\n", 1);

    for (char byte = 0; ::read (resume, &byte, 1) < 0 && errno == EINTR;)
    {
    }

    errno = savedErrno;
}

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}

// The real calls, found when the library is loaded: a signal handler may make them too, and must not find
// a lazy lookup half done.
int (*realOpen) (const char*, int, ...);
int (*realOpenat) (int, const char*, int, ...);
int (*realMkdir) (const char*, mode_t);
char* (*realMkdtemp) (char*);
int (*realRename) (const char*, const char*);
int (*realLinkat) (int, const char*, int, const char*, int);
int (*realUnlink) (const char*);
int (*realUnlinkat) (int, const char*, int);
int (*realRmdir) (const char*);

__attribute__ ((constructor)) void findRealCalls()
{
    realOpen = next<decltype (realOpen)> ("open");
    realOpenat = next<decltype (realOpenat)> ("openat");
    realMkdir = next<decltype (realMkdir)> ("mkdir");
    realMkdtemp = next<decltype (realMkdtemp)> ("mkdtemp");
    realRename = next<decltype (realRename)> ("rename");
    realLinkat = next<decltype (realLinkat)> ("linkat");
    realUnlink = next<decltype (realUnlink)> ("unlink");
    realUnlinkat = next<decltype (realUnlinkat)> ("unlinkat");
    realRmdir = next<decltype (realRmdir)> ("rmdir");
}

bool refusesUnnamedFiles (int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE && std::getenv ("KARVELON_NO_UNNAMED_FILES") != nullptr;
}

mode_t modeOf (int flags, va_list& rest)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t) va_arg (rest, int) : 0;
}

/** Tells the trace, when there is one, that the call succeeded. */
void trace (const char* call, const char* path)
{
    const char* text = std::getenv ("KARVELON_TRACE_FD");
    int fd = -1;

    if (text == nullptr || path == nullptr || ! parseNumber (text, fd))
        return;

    // One write a line: the lines of two threads do not mix.
    char line[4200];
    const auto callLength = std::strlen (call), pathLength = std::strlen (path);

    if (callLength + pathLength + 2 > sizeof (line))
        return;

    std::memcpy (line, call, callLength);
    line[callLength] = ' ';
    std::memcpy (line + callLength + 1, path, pathLength);
    line[callLength + 1 + pathLength] = '\n';

    const auto savedErrno = errno;
    [[maybe_unused]] const auto written = ::write (fd, line, callLength + pathLength + 2);
    errno = savedErrno;
}

bool succeeded (int result)
{
    return result >= 0;
}

bool succeeded (const char* result)
{
    return result != nullptr;
}

/** Runs the real call between the holds before and after it. */
template <typename Call>
auto between (const char* name, const char* path, Call&& call)
{
    holdIf (name, false, path);
    const auto result = call();

    if (succeeded (result))
        trace (name, path);

    holdIf (name, true, path);
    return result;
}

/** An open, refused where the file system is to have no unnamed files and one is asked for. */
template <typename Call>
int opening (const char* name, const char* path, int flags, Call&& call)
{
    if (refusesUnnamedFiles (flags))
    {
        errno = EOPNOTSUPP;
        return -1;
    }

    return between (name, path, call);
}
} // namespace

extern "C"
{
    int open (const char* path, int flags, ...)
    {
        va_list rest;
        va_start (rest, flags);
        const auto mode = modeOf (flags, rest);
        va_end (rest);
        return opening ("open", path, flags, [&] { return realOpen (path, flags, mode); });
    }

    int openat (int folder, const char* path, int flags, ...)
    {
        va_list rest;
        va_start (rest, flags);
        const auto mode = modeOf (flags, rest);
        va_end (rest);
        return opening ("openat", path, flags, [&] { return realOpenat (folder, path, flags, mode); });
    }

    int mkdir (const char* path, mode_t mode)
    {
        return between ("mkdir", path, [&] { return realMkdir (path, mode); });
    }

    char* mkdtemp (char* pattern)
    {
        return between ("mkdtemp", pattern, [&] { return realMkdtemp (pattern); });
    }

    int rename (const char* from, const char* to)
    {
        return between ("rename", to, [&] { return realRename (from, to); });
    }

    int linkat (int fromFolder, const char* from, int toFolder, const char* to, int flags)
    {
        return between ("linkat", to, [&] { return realLinkat (fromFolder, from, toFolder, to, flags); });
    }

    int unlink (const char* path)
    {
        return between ("unlink", path, [&] { return realUnlink (path); });
    }

    int unlinkat (int folder, const char* path, int flags)
    {
        return between ("unlinkat", path, [&] { return realUnlinkat (folder, path, flags); });
    }

    int rmdir (const char* path)
    {
        return between ("rmdir", path, [&] { return realRmdir (path); });
    }
}
