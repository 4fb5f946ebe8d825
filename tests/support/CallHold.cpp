// Loaded into a program under test with LD_PRELOAD (see CallHold.h), it holds the program in one of its calls
// that make or move files, so that a test can act at that very moment: send a signal while a file is made and
// not yet registered, or between two renames. It also tells which programs the program starts.
//
//     KARVELON_HOLD="<call> <before|after> <part of the path>"   the first such call in any thread waits
//     KARVELON_HOLD_FDS="<told>,<resume>"                        writes the path and a newline to told, then
//                                                                reads one byte from resume before going on
//     KARVELON_HOLD_PASSING=<n>                                  the first n such calls go on: the next waits
//     KARVELON_NO_UNNAMED_FILES=1                                an open with O_TMPFILE fails (EOPNOTSUPP), as
//                                                                on a file system without unnamed files
//     KARVELON_TRACE_FD=<fd>                                     every such call that succeeds is written to
//                                                                fd as "<call> <path>\n", as it returns
//
// A call is named by what it does, whichever function the program makes it with: "open" (open, openat and
// their 64-bit and checked forms), "mkdir" (mkdir, mkdirat), "mkdtemp", "rename" (rename, renameat,
// renameat2), "linkat", "unlink" (unlink, unlinkat without AT_REMOVEDIR), "rmdir" (rmdir, unlinkat with
// AT_REMOVEDIR) and "exec" (execve, execv, execvp, execvpe, posix_spawn, posix_spawnp). The path of a rename
// or a link is the new one, an exec's the program's as given. A path given relative to a folder descriptor
// is told in full: the folder's path, as /proc shows the descriptor, a slash and the name.
//
// An exec of the execve family that succeeds does not return: it is traced as it is made, a failed one too,
// and held only before. posix_spawn and posix_spawnp return, and are traced and held as the other calls.
//
// The hold may be reached from anywhere, a signal handler included: the environment is read and parsed once,
// when the library is loaded, and the calls themselves use only system calls and async-signal-safe functions.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The longest path told: a folder's path of PATH_MAX bytes, a slash and a name of as many. */
constexpr size_t maxPathBytes = 2 * 4096 + 2;

/** What the environment asks for, read when the library is loaded. */
struct Asked
{
    char call[32] = {};   // the hold's call, empty when nothing is held
    bool after = false;   // the hold's moment
    char part[4096] = {}; // the part of the path the hold waits for
    int told = -1;        // the hold's descriptors
    int resume = -1;
    int traceFd = -1; // -1: no trace
    int passing = 0;  // the calls asked for that go on before the one that waits
    bool noUnnamedFiles = false;
};

Asked asked;
std::atomic<bool> held { false };
std::atomic<int> matched { 0 };

/** A decimal number of text, not negative, up to the first byte that is not a digit; -1 when there is none. */
int parseNumber (const char*& text)
{
    if (*text < '0' || *text > '9')
        return -1;

    long value = 0;

    for (; *text >= '0' && *text <= '9'; ++text)
        if ((value = value * 10 + (*text - '0')) > 1000000000L)
            return -1;

    return (int) value;
}

/** Copies text into a buffer of its own; false, with the buffer emptied, when it does not fit. */
template <size_t size>
bool copyInto (char (&buffer)[size], const char* text, size_t length)
{
    if (length >= size)
    {
        buffer[0] = 0;
        return false;
    }

    std::memcpy (buffer, text, length);
    buffer[length] = 0;
    return true;
}

void readHold()
{
    const char* const hold = std::getenv ("KARVELON_HOLD");
    const char* fds = std::getenv ("KARVELON_HOLD_FDS");

    if (hold == nullptr || fds == nullptr)
        return;

    const char* const space = std::strchr (hold, ' ');

    if (space == nullptr)
        return;

    const char* part = nullptr;

    if (std::strncmp (space + 1, "before ", 7) == 0)
        part = space + 8;
    else if (std::strncmp (space + 1, "after ", 6) == 0)
        part = space + 7;
    else
        return;

    const auto told = parseNumber (fds);

    if (told < 0 || *fds++ != ',')
        return;

    const auto resume = parseNumber (fds);

    if (resume < 0 || ! copyInto (asked.part, part, std::strlen (part)))
        return;

    asked.after = part == space + 7;
    asked.told = told;
    asked.resume = resume;
    copyInto (asked.call, hold, (size_t) (space - hold));
}

void readEnvironment()
{
    readHold();

    if (const char* trace = std::getenv ("KARVELON_TRACE_FD"))
        asked.traceFd = parseNumber (trace);

    if (const char* passing = std::getenv ("KARVELON_HOLD_PASSING"))
        asked.passing = parseNumber (passing);

    asked.noUnnamedFiles = std::getenv ("KARVELON_NO_UNNAMED_FILES") != nullptr;
}

/** Holds the calling thread when the call and the moment are the ones asked for and path holds the part. */
void holdIf (const char* call, bool after, const char* path)
{
    if (asked.call[0] == 0 || asked.after != after || std::strcmp (asked.call, call) != 0 ||
        std::strstr (path, asked.part) == nullptr || matched++ < asked.passing || held.exchange (true))
        return;

    const auto savedErrno = errno;
    [[maybe_unused]] auto ignored = ::write (asked.told, path, std::strlen (path));
    ignored = ::write (asked.told, "\n", 1);

    for (char byte = 0; ::read (asked.resume, &byte, 1) < 0 && errno == EINTR;)
    {
    }

    errno = savedErrno;
}

/** Tells the trace, when there is one, that the call succeeded. */
void trace (const char* call, const char* path)
{
    if (asked.traceFd < 0)
        return;

    // One write a line: the lines of two threads do not mix.
    char line[maxPathBytes + 40];
    const auto callLength = std::strlen (call), pathLength = std::strlen (path);

    if (callLength + pathLength + 2 > sizeof (line))
        return;

    std::memcpy (line, call, callLength);
    line[callLength] = ' ';
    std::memcpy (line + callLength + 1, path, pathLength);
    line[callLength + 1 + pathLength] = '\n';

    const auto savedErrno = errno;
    [[maybe_unused]] const auto written = ::write (asked.traceFd, line, callLength + pathLength + 2);
    errno = savedErrno;
}

/** The path that name, given relative to the folder open as folder, names in full; name itself where it is
    absolute or relative to the current folder, or where /proc does not show the folder. */
class FullPath
{
public:
    FullPath (int folder, const char* name)
    {
        if (folder == AT_FDCWD || name[0] == '/' || ! readFolder (folder))
        {
            text = name;
            return;
        }

        // An empty name (AT_EMPTY_PATH) is the folder itself.
        const auto nameLength = std::strlen (name);
        text = joined;

        if (nameLength == 0)
            return;

        if (length + 1 + nameLength >= sizeof (joined))
        {
            text = name;
            return;
        }

        joined[length++] = '/';
        std::memcpy (joined + length, name, nameLength + 1);
    }

    const char* get() const { return text; }

private:
    bool readFolder (int folder)
    {
        // "/proc/self/fd/" and the number, written out by hand.
        char link[40] = "/proc/self/fd/";
        char digits[12];
        int count = 0;

        for (auto value = (unsigned) folder; count == 0 || value > 0; value /= 10)
            digits[count++] = (char) ('0' + value % 10);

        auto at = std::strlen (link);

        while (count > 0)
            link[at++] = digits[--count];

        link[at] = 0;

        const auto savedErrno = errno;
        const auto read = ::readlink (link, joined, sizeof (joined) / 2);
        errno = savedErrno;

        if (read <= 0 || (size_t) read >= sizeof (joined) / 2)
            return false;

        length = (size_t) read;
        joined[length] = 0;
        return true;
    }

    char joined[maxPathBytes];
    size_t length = 0;
    const char* text = nullptr;
};

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}

// The real calls, found when the library is loaded: a signal handler may make them too, and must not find
// a lazy lookup half done. Those this C library lacks stay null, and so unused.
int (*realOpen) (const char*, int, ...);
int (*realOpen64) (const char*, int, ...);
int (*realOpen2) (const char*, int);
int (*realOpen64_2) (const char*, int);
int (*realOpenat) (int, const char*, int, ...);
int (*realOpenat64) (int, const char*, int, ...);
int (*realOpenat2) (int, const char*, int);
int (*realOpenat64_2) (int, const char*, int);
int (*realMkdir) (const char*, mode_t);
int (*realMkdirat) (int, const char*, mode_t);
char* (*realMkdtemp) (char*);
int (*realRename) (const char*, const char*);
int (*realRenameat) (int, const char*, int, const char*);
int (*realRenameat2) (int, const char*, int, const char*, unsigned);
int (*realLinkat) (int, const char*, int, const char*, int);
int (*realUnlink) (const char*);
int (*realUnlinkat) (int, const char*, int);
int (*realRmdir) (const char*);
int (*realExecve) (const char*, char* const*, char* const*);
int (*realExecv) (const char*, char* const*);
int (*realExecvp) (const char*, char* const*);
int (*realExecvpe) (const char*, char* const*, char* const*);
int (*realPosixSpawn) (pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const*,
                       char* const*);
int (*realPosixSpawnp) (pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const*,
                        char* const*);

__attribute__ ((constructor)) void setUp()
{
    realOpen = next<decltype (realOpen)> ("open");
    realOpen64 = next<decltype (realOpen64)> ("open64");
    realOpen2 = next<decltype (realOpen2)> ("__open_2");
    realOpen64_2 = next<decltype (realOpen64_2)> ("__open64_2");
    realOpenat = next<decltype (realOpenat)> ("openat");
    realOpenat64 = next<decltype (realOpenat64)> ("openat64");
    realOpenat2 = next<decltype (realOpenat2)> ("__openat_2");
    realOpenat64_2 = next<decltype (realOpenat64_2)> ("__openat64_2");
    realMkdir = next<decltype (realMkdir)> ("mkdir");
    realMkdirat = next<decltype (realMkdirat)> ("mkdirat");
    realMkdtemp = next<decltype (realMkdtemp)> ("mkdtemp");
    realRename = next<decltype (realRename)> ("rename");
    realRenameat = next<decltype (realRenameat)> ("renameat");
    realRenameat2 = next<decltype (realRenameat2)> ("renameat2");
    realLinkat = next<decltype (realLinkat)> ("linkat");
    realUnlink = next<decltype (realUnlink)> ("unlink");
    realUnlinkat = next<decltype (realUnlinkat)> ("unlinkat");
    realRmdir = next<decltype (realRmdir)> ("rmdir");
    realExecve = next<decltype (realExecve)> ("execve");
    realExecv = next<decltype (realExecv)> ("execv");
    realExecvp = next<decltype (realExecvp)> ("execvp");
    realExecvpe = next<decltype (realExecvpe)> ("execvpe");
    realPosixSpawn = next<decltype (realPosixSpawn)> ("posix_spawn");
    realPosixSpawnp = next<decltype (realPosixSpawnp)> ("posix_spawnp");
    readEnvironment();
}

mode_t modeOf (int flags, va_list& rest)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t) va_arg (rest, int) : 0;
}

bool succeeded (int result)
{
    return result >= 0;
}

bool succeeded (const char* result)
{
    return result != nullptr;
}

/** posix_spawn's result: 0, or the error itself. */
struct SpawnResult
{
    int error;
};

bool succeeded (SpawnResult result)
{
    return result.error == 0;
}

/** Runs the real call between the holds before and after it. */
template <typename Call>
auto between (const char* name, const char* path, Call&& call)
{
    if (path == nullptr)
        return call();

    holdIf (name, false, path);
    const auto result = call();

    if (succeeded (result))
        trace (name, path);

    holdIf (name, true, path);
    return result;
}

/** An exec of the execve family: traced before it is made, since one that succeeds does not return. */
template <typename Call>
int executing (const char* path, Call&& call)
{
    if (path != nullptr)
    {
        holdIf ("exec", false, path);
        trace ("exec", path);
    }

    return call();
}

/** An open, refused where the file system is to have no unnamed files and one is asked for. */
template <typename Call>
int opening (int folder, const char* path, int flags, Call&& call)
{
    if (asked.noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE)
    {
        errno = EOPNOTSUPP;
        return -1;
    }

    if (path == nullptr)
        return call();

    return between ("open", FullPath (folder, path).get(), call);
}

/** A call that the program makes with a folder descriptor and a name, told by the full path. */
template <typename Call>
int inFolder (const char* name, int folder, const char* path, Call&& call)
{
    if (path == nullptr)
        return call();

    return between (name, FullPath (folder, path).get(), call);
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
        return opening (AT_FDCWD, path, flags, [&] { return realOpen (path, flags, mode); });
    }

    int open64 (const char* path, int flags, ...)
    {
        va_list rest;
        va_start (rest, flags);
        const auto mode = modeOf (flags, rest);
        va_end (rest);
        return opening (AT_FDCWD, path, flags, [&] { return realOpen64 (path, flags, mode); });
    }

    int __open_2 (const char* path, int flags)
    {
        return opening (AT_FDCWD, path, flags, [&] { return realOpen2 (path, flags); });
    }

    int __open64_2 (const char* path, int flags)
    {
        return opening (AT_FDCWD, path, flags, [&] { return realOpen64_2 (path, flags); });
    }

    int openat (int folder, const char* path, int flags, ...)
    {
        va_list rest;
        va_start (rest, flags);
        const auto mode = modeOf (flags, rest);
        va_end (rest);
        return opening (folder, path, flags, [&] { return realOpenat (folder, path, flags, mode); });
    }

    int openat64 (int folder, const char* path, int flags, ...)
    {
        va_list rest;
        va_start (rest, flags);
        const auto mode = modeOf (flags, rest);
        va_end (rest);
        return opening (folder, path, flags, [&] { return realOpenat64 (folder, path, flags, mode); });
    }

    int __openat_2 (int folder, const char* path, int flags)
    {
        return opening (folder, path, flags, [&] { return realOpenat2 (folder, path, flags); });
    }

    int __openat64_2 (int folder, const char* path, int flags)
    {
        return opening (folder, path, flags, [&] { return realOpenat64_2 (folder, path, flags); });
    }

    int mkdir (const char* path, mode_t mode)
    {
        return between ("mkdir", path, [&] { return realMkdir (path, mode); });
    }

    int mkdirat (int folder, const char* path, mode_t mode)
    {
        return inFolder ("mkdir", folder, path, [&] { return realMkdirat (folder, path, mode); });
    }

    char* mkdtemp (char* pattern)
    {
        return between ("mkdtemp", pattern, [&] { return realMkdtemp (pattern); });
    }

    int rename (const char* from, const char* to)
    {
        return between ("rename", to, [&] { return realRename (from, to); });
    }

    int renameat (int fromFolder, const char* from, int toFolder, const char* to)
    {
        return inFolder ("rename", toFolder, to, [&] { return realRenameat (fromFolder, from, toFolder, to); });
    }

    int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
    {
        return inFolder ("rename", toFolder, to, [&] { return realRenameat2 (fromFolder, from, toFolder, to, flags); });
    }

    int linkat (int fromFolder, const char* from, int toFolder, const char* to, int flags)
    {
        return inFolder ("linkat", toFolder, to, [&] { return realLinkat (fromFolder, from, toFolder, to, flags); });
    }

    int unlink (const char* path)
    {
        return between ("unlink", path, [&] { return realUnlink (path); });
    }

    int unlinkat (int folder, const char* path, int flags)
    {
        return inFolder ((flags & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink", folder, path,
                         [&] { return realUnlinkat (folder, path, flags); });
    }

    int rmdir (const char* path)
    {
        return between ("rmdir", path, [&] { return realRmdir (path); });
    }

    int execve (const char* path, char* const* argv, char* const* envp)
    {
        return executing (path, [&] { return realExecve (path, argv, envp); });
    }

    int execv (const char* path, char* const* argv)
    {
        return executing (path, [&] { return realExecv (path, argv); });
    }

    int execvp (const char* file, char* const* argv)
    {
        return executing (file, [&] { return realExecvp (file, argv); });
    }

    int execvpe (const char* file, char* const* argv, char* const* envp)
    {
        return executing (file, [&] { return realExecvpe (file, argv, envp); });
    }

    int posix_spawn (pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                     const posix_spawnattr_t* attributes, char* const* argv, char* const* envp)
    {
        return between ("exec", path,
                        [&] { return SpawnResult { realPosixSpawn (pid, path, actions, attributes, argv, envp) }; })
            .error;
    }

    int posix_spawnp (pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                      const posix_spawnattr_t* attributes, char* const* argv, char* const* envp)
    {
        return between ("exec", file,
                        [&] { return SpawnResult { realPosixSpawnp (pid, file, actions, attributes, argv, envp) }; })
            .error;
    }
}
