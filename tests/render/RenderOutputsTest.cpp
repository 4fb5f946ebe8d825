// What karvelon_render does to its outputs when they cannot all be written: the program itself runs as a
// child, so that exit codes, signals and file-size limits are real.

#include "../support/AccessControlLists.h"
#include "../support/CallHold.h"
#include "../support/MidiFileBytes.h"
#include "../support/PermissionOverrides.h"
#include "../support/TemporaryFiles.h"
#include "../support/TestDrumMachine.h"
#include "../support/TestPluginEntry.h"
#include "../support/WavChannels.h"
#include "RenderJob.h"
#include "StopSignals.h"
#include "WavOutput.h"
#include "state/StateBlob.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using PermissionOverrides::characterDevicePath;
using PermissionOverrides::runsAsRoot;

const juce::String oldMix = "old mix", oldBusses = "old busses", oldState = "old state";
const juce::StringArray onePass { "--pattern", "1", "--bars", "1" };

struct Outcome
{
    int exitCode = -1;   // the status the program exited with
    int killedBy = 0;    // the signal that ended it instead
    juce::String output; // stdout and stderr together
};

/** The sizes of the regular files in folder that process pid holds open, named or not: a render's outputs
    while it writes them. */
std::vector<juce::int64> openFilesIn (pid_t pid, const juce::File& folder)
{
    std::vector<juce::int64> sizes;
    std::error_code error;
    const auto prefix = fs::canonical (folder.getFullPathName().toStdString(), error).string() + "/";

    for (fs::directory_iterator entry ("/proc/" + std::to_string (pid) + "/fd", error), end; ! error && entry != end;
         entry.increment (error))
    {
        std::error_code linkError;
        const auto target = fs::read_symlink (entry->path(), linkError).string();

        struct stat info
        {
        };

        if (! linkError && target.rfind (prefix, 0) == 0 && ::stat (entry->path().c_str(), &info) == 0 &&
            S_ISREG (info.st_mode))
            sizes.push_back ((juce::int64) info.st_size);
    }

    return sizes;
}

/** Waits until process pid writes a file in folder that holds at least a megabyte: the render loop is
    running. */
bool waitForTheRender (pid_t pid, const juce::File& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (std::chrono::steady_clock::now() < deadline)
    {
        for (const auto size : openFilesIn (pid, folder))
            if (size >= (1 << 20))
                return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return false;
}

/** Waits until process pid is stopped by a signal, as /proc tells its state; false after a minute. */
bool waitUntilStopped (pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (std::chrono::steady_clock::now() < deadline)
    {
        std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
        const std::string stat ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        if (const auto end = stat.rfind (") ");
            end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T')
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return false;
}

/** The program's arguments, each as the bytes it is given. */
using Arguments = std::vector<std::string>;

Arguments bytesOf (const juce::StringArray& args)
{
    Arguments bytes;

    for (const auto& arg : args)
        bytes.push_back (arg.toStdString());

    return bytes;
}

/** Puts the child's signals as a terminal's shell leaves them, whatever this process was started with; only
    async-signal-safe calls, for the child of a fork. */
void defaultSignals()
{
    for (const auto signal : StopSignals::stopping)
        ::signal (signal, SIG_DFL);

    ::signal (SIGXFSZ, SIG_DFL);
    ::signal (SIGPIPE, SIG_DFL);

    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);
}

/** The program's command line and environment, made before a fork: after it only async-signal-safe calls
    are made. */
struct ChildCommand
{
    /** extraEnvironment's variables ("NAME=value") take the place of this process's of the same names, TMPDIR
        among them (else TMPDIR is tmp); wrapper, when given, is a command that runs the program (its full
        path first), the program's path and args following it. */
    ChildCommand (const Arguments& args, const juce::File& tmp, const std::vector<std::string>& extraEnvironment = {},
                  const Arguments& wrapper = {})
    {
        argStrings = wrapper;
        argStrings.push_back (KARVELON_RENDER_PROGRAM);
        argStrings.insert (argStrings.end(), args.begin(), args.end());

        for (auto& arg : argStrings)
            argv.push_back (arg.data());

        argv.push_back (nullptr);
        envStrings = extraEnvironment;

        const auto isGiven = [this] (const std::string& variable)
        {
            const auto name = variable.substr (0, variable.find ('=') + 1);
            return std::any_of (envStrings.begin(), envStrings.end(),
                                [&name] (const std::string& given) { return given.rfind (name, 0) == 0; });
        };

        if (! isGiven ("TMPDIR="))
            envStrings.push_back ("TMPDIR=" + tmp.getFullPathName().toStdString());

        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (! isGiven (*variable))
                envStrings.emplace_back (*variable);

        for (auto& variable : envStrings)
            envp.push_back (variable.data());

        envp.push_back (nullptr);
    }

    std::vector<std::string> argStrings, envStrings;
    std::vector<char*> argv, envp;
};

/** How runProgram starts the program, besides its arguments and temporary folder: as the test itself runs,
    but for what is asked. */
struct Launch
{
    /** Under a file-size limit. */
    Launch& limitedTo (rlim_t bytes)
    {
        fileSizeLimit = bytes;
        return *this;
    }

    /** With at most count descriptors open at once. */
    Launch& limitedToOpenFiles (rlim_t count)
    {
        openFilesLimit = count;
        return *this;
    }

    /** Sent signal once the render writes into folder; 0: none. */
    Launch& stoppedBy (int signal, const juce::File& folder)
    {
        signalWhileRunning = signal;
        outputFolder = folder;
        return *this;
    }

    /** With folder as its current folder. */
    Launch& in (const juce::File& folder)
    {
        workingFolder = folder;
        return *this;
    }

    /** With the folder open as folder as its current folder: one whose path is longer than the system takes. */
    Launch& inOpen (int folder)
    {
        openWorkingFolder = folder;
        return *this;
    }

    /** With mask as its umask. */
    Launch& withUmask (mode_t mask)
    {
        umask = mask;
        return *this;
    }

    /** With these variables besides its own, as ChildCommand takes them. */
    Launch& with (const std::vector<std::string>& variables)
    {
        environment = variables;
        return *this;
    }

    /** Run by command, as ChildCommand takes it. */
    Launch& through (const Arguments& command)
    {
        wrapper = command;
        return *this;
    }

    /** Stopped (SIGSTOP) once the render writes into folder, then act called, then let go on (SIGCONT): act
        finds the render stopped half way, whatever the machine's speed. */
    Launch& pausedWhileRendering (const juce::File& folder, std::function<void()> act)
    {
        outputFolder = folder;
        whilePaused = std::move (act);
        return *this;
    }

    /** With the capabilities that let root pass over permissions, where it runs as root: as a root's render
        runs, writing into folders of other users. */
    Launch& keepingOverrides()
    {
        overrides = true;
        return *this;
    }

    /** Without these capabilities, besides those that let root pass over permissions, where it runs as root. */
    Launch& without (const std::vector<int>& dropped)
    {
        capabilities = dropped;
        return *this;
    }

    std::optional<rlim_t> fileSizeLimit, openFilesLimit;
    int signalWhileRunning = 0;
    juce::File outputFolder, workingFolder;
    int openWorkingFolder = -1;
    std::optional<mode_t> umask;
    std::vector<std::string> environment;
    Arguments wrapper;
    std::vector<int> capabilities;
    std::function<void()> whilePaused;
    bool overrides = false;
};

/** In the child of a fork, as launch asks: its umask, its current folder and its capabilities. Only
    async-signal-safe calls; false when the folder cannot be entered or a capability cannot be dropped. */
bool setUpChild (const std::string& workingPath, const Launch& launch, bool dropOverrides)
{
    if (launch.umask)
        ::umask (*launch.umask);

    if (! workingPath.empty() && ::chdir (workingPath.c_str()) != 0)
        return false;

    if (launch.openWorkingFolder >= 0 && ::fchdir (launch.openWorkingFolder) != 0)
        return false;

    // Root may write into any folder: the child loses the capabilities that let root pass over permissions
    // (from the bounding set, so that they stay lost across exec), and a folder without write permission
    // refuses it as it refuses a user. It keeps root's identity, so it reaches a build in a folder only root
    // may enter.
    if (dropOverrides)
    {
        for (const auto capability : PermissionOverrides::capabilities)
            if (::prctl (PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
                return false;

        for (const auto capability : launch.capabilities)
            if (::prctl (PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
                return false;
    }

    return true;
}

/** Runs karvelon_render with args and its temporary folder tmp, as launch says. */
Outcome runProgram (const Arguments& args, const juce::File& tmp, const Launch& launch = Launch())
{
    ChildCommand command (args, tmp, launch.environment, launch.wrapper);
    auto& argv = command.argv;
    auto& envp = command.envp;
    const auto workingPath = launch.workingFolder.getFullPathName().toStdString();
    const auto fileSizeLimit = launch.fileSizeLimit;
    const auto openFilesLimit = launch.openFilesLimit;

    const auto log = tmp.getSiblingFile ("output.txt");
    const auto logFd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);

    if (logFd < 0)
        return {};

    const auto dropOverrides = runsAsRoot() && ! launch.overrides;
    const auto pid = ::fork();

    if (pid == 0)
    {
        if (fileSizeLimit)
        {
            const rlimit limit { *fileSizeLimit, *fileSizeLimit };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }

        if (openFilesLimit)
        {
            const rlimit limit { *openFilesLimit, *openFilesLimit };
            ::setrlimit (RLIMIT_NOFILE, &limit);
        }

        // A write past the limit kills the program unless it ignores SIGXFSZ itself.
        defaultSignals();

        if (! setUpChild (workingPath, launch, dropOverrides))
            ::_exit (125);

        ::dup2 (logFd, STDOUT_FILENO);
        ::dup2 (logFd, STDERR_FILENO);

        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }

    ::close (logFd);
    Outcome outcome;

    if (pid < 0)
        return outcome;

    if (launch.signalWhileRunning != 0)
    {
        const auto running = waitForTheRender (pid, launch.outputFolder);
        EXPECT_TRUE (running) << "the render never started writing";
        ::kill (pid, launch.signalWhileRunning);
    }

    if (launch.whilePaused)
    {
        const auto running = waitForTheRender (pid, launch.outputFolder);
        EXPECT_TRUE (running) << "the render never started writing";

        if (running && ::kill (pid, SIGSTOP) == 0 && waitUntilStopped (pid))
            launch.whilePaused();

        ::kill (pid, SIGCONT);
    }

    int status = 0;
    ::waitpid (pid, &status, 0);

    if (WIFEXITED (status))
        outcome.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        outcome.killedBy = WTERMSIG (status);

    outcome.output = log.loadFileAsString();
    return outcome;
}

Outcome runProgram (const juce::StringArray& args, const juce::File& tmp, const Launch& launch = Launch())
{
    return runProgram (bytesOf (args), tmp, launch);
}

/** A file that the call hold's library writes into every call the child makes that makes, moves or removes a
    file, one a line ("rename /path"), as the child runs. */
class CallTrace
{
public:
    explicit CallTrace (const juce::File& f) : file (f)
    {
        // Left open across exec: the child writes into it.
        fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0666);
    }

    ~CallTrace()
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** The variables that load the library into the child and make it write here. */
    std::vector<std::string> environment() const
    {
        auto variables = CallHold::loading();
        variables.push_back ("KARVELON_TRACE_FD=" + std::to_string (fd));
        return variables;
    }

    bool isOpen() const { return fd >= 0; }

    juce::String read() const { return file.loadFileAsString(); }

private:
    const juce::File file;
    int fd = -1;

    CallTrace (const CallTrace&) = delete;
    CallTrace& operator= (const CallTrace&) = delete;
};

/** A folder of the test's own: out/ holds the old outputs, readOnly/ old outputs in a folder no one may
    write into, tmp/ the program's temporary folder. */
struct Fixture
{
    Fixture()
    {
        root.getFile().createDirectory();
        out.createDirectory();
        readOnly.createDirectory();
        tmp.createDirectory();

        for (const auto& folder : { out, readOnly })
        {
            folder.getChildFile ("song.wav").replaceWithText (oldMix);
            folder.getChildFile ("song-busses.wav").replaceWithText (oldBusses);
            folder.getChildFile ("state.kvstate").replaceWithText (oldState);
        }
    }

    ~Fixture()
    {
        ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);
        root.getFile().deleteRecursively();
    }

    /** The file or folder at path under the fixture's folder, as the system names it, with no link on the way:
        as the render names what it writes. */
    juce::File real (const juce::String& path) const
    {
        return juce::File (juce::String (fs::canonical (root.getFile().getFullPathName().toStdString()).string()) +
                           "/" + path);
    }

    /** Locks readOnly: the children may read it, and may not write into it. */
    void finish() { ::chmod (readOnly.getFullPathName().toRawUTF8(), 0555); }

    /** The argument with "{out}", "{readOnly}" and "{device}" made paths. */
    juce::String expand (const juce::String& arg) const
    {
        return arg.replace ("{out}", out.getFullPathName())
            .replace ("{readOnly}", readOnly.getFullPathName())
            .replace ("{device}", characterDevicePath (out));
    }

    juce::TemporaryFile root { "outputs" };
    juce::File out = root.getFile().getChildFile ("out"), readOnly = root.getFile().getChildFile ("readOnly"),
               tmp = root.getFile().getChildFile ("tmp");
};

/** The bytes before the samples: RIFF 12, padding (or ds64) and fmt 84, fact 12, the data chunk's header 8. */
constexpr int headerBytes = 116;

/** The sizes of the two files of one pass of pattern 1 at 48 kHz, as the program writes them. */
struct Reference
{
    juce::int64 mixBytes = 0, bussesBytes = 0;
    juce::MemoryBlock bussesHeader, mixHeader;

    static const Reference& get()
    {
        static const Reference reference = []
        {
            Fixture fixture;
            fixture.finish();
            auto args = onePass;
            args.add (fixture.out.getChildFile ("reference.wav").getFullPathName());
            const auto outcome = runProgram (args, fixture.tmp);
            EXPECT_EQ (outcome.exitCode, 0) << outcome.output;

            Reference r;
            const auto mix = fixture.out.getChildFile ("reference.wav");
            const auto busses = fixture.out.getChildFile ("reference-busses.wav");
            r.mixBytes = mix.getSize();
            r.bussesBytes = busses.getSize();
            mix.createInputStream()->readIntoMemoryBlock (r.mixHeader, headerBytes);
            busses.createInputStream()->readIntoMemoryBlock (r.bussesHeader, headerBytes);
            return r;
        }();

        return reference;
    }
};

/** Flags the file system keeps on a file or a folder (FS_IOC_SETFLAGS, as chattr sets them), set while it
    lives and cleared when it goes, so that what they forbid does not outlive the test. */
class FileFlags
{
public:
    /** Sets flags on what is at path; why says why they could not be set, empty when they were. */
    FileFlags (const juce::File& path, int flags)
        : fd (::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        int before = 0;

        if (! fd.isOpen() || ::ioctl (fd.get(), FS_IOC_GETFLAGS, &before) != 0)
        {
            why = std::strerror (errno);
            return;
        }

        int after = before | flags;

        if (::ioctl (fd.get(), FS_IOC_SETFLAGS, &after) != 0)
        {
            why = std::strerror (errno);
            return;
        }

        cleared = before;
    }

    ~FileFlags()
    {
        if (cleared)
            ::ioctl (fd.get(), FS_IOC_SETFLAGS, &*cleared);
    }

    juce::String why;

private:
    FileDescriptor fd;
    std::optional<int> cleared;

    FileFlags (const FileFlags&) = delete;
    FileFlags& operator= (const FileFlags&) = delete;
};

bool isSymbolicLink (const juce::File& file)
{
    struct stat info
    {
    };

    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace

TEST (RenderOutputs, AnOutputThatCannotBeWrittenFailsTheRenderAndKeepsEveryOldFile)
{
    const auto& reference = Reference::get();
    ASSERT_GT (reference.bussesBytes, 2 << 20) << "the busses file must outgrow the writer's buffer";

    const struct
    {
        const char* situation;
        juce::StringArray args; // after one pass of pattern 1; {out} and {readOnly} are the fixture's folders
        std::optional<rlim_t> fileSizeLimit;
        int signalWhileRunning; // 0: none
        int exitCode;
        const char* says;
        std::optional<mode_t> umask = {}; // the program's, when given
        // An old output in {out} given to another user with an access control list, which a saver without
        // CAP_FOWNER (a service with bounded capabilities) cannot give the new file: nullptr, none.
        const char* strangersList = nullptr;
        bool withoutUnnamedFiles = false;
        std::optional<rlim_t> openFilesLimit = {};
        // What is made immutable or append-only (fixedFlags) in {out} before the render: a file, or "" for {out}
        // itself; nullptr, nothing.
        const char* fixed = nullptr;
        int fixedFlags = 0;
    } cases[] = {
        // Both files fail part way: the busses file after its first megabyte.
        { "file-size limit", { "{out}/song.wav" }, 1 << 20, 0, 1, "File too large" },
        // Every buffered write succeeds; only the last flush of the busses file goes past the limit.
        { "file-size limit at the last flush",
          { "{out}/song.wav" },
          (rlim_t) reference.bussesBytes - 100,
          0,
          1,
          "song-busses.wav\": File too large" },
        { "character device",
          { "--save-state", "{device}", "{out}/song.wav" },
          {},
          0,
          1,
          "\"{device}\": it is a character device" },
        { "named pipe", { "{out}/fifo.wav" }, {}, 0, 1, "fifo.wav\": it is a named pipe" },
        // The command line already refuses a folder, and a link that the write would replace rather than
        // follow, as bad arguments.
        { "symbolic link",
          { "--save-state", "{out}/link.kvstate", "{out}/song.wav" },
          {},
          0,
          2,
          "link.kvstate\": it is a symbolic link, not a regular file" },
        { "symbolic link to nothing",
          { "--save-state", "{out}/dangling.kvstate", "{out}/song.wav" },
          {},
          0,
          2,
          "dangling.kvstate\": it is a symbolic link, not a regular file" },
        { "folder", { "{out}/folder.wav" }, {}, 0, 2, "folder-busses.wav\": it is a folder" },
        // Refused before the render: under the file-size limit a render that started would fail otherwise.
        { "saved state in a read-only folder",
          { "--save-state", "{readOnly}/state.kvstate", "{out}/song.wav" },
          1 << 20,
          0,
          1,
          "cannot write \"{readOnly}/state.kvstate\": Permission denied" },
        { "output in a read-only folder",
          { "{readOnly}/song.wav" },
          {},
          0,
          1,
          "cannot write \"{readOnly}/song.wav\": Permission denied" },
        { "output folder that cannot be made",
          { "{out}/song.wav/inside.wav" },
          {},
          0,
          2,
          "inside.wav\": its folder \"{out}/song.wav\" cannot be resolved (Not a directory)" },
        // newA is made, and the umask leaves no one the right to write into it: newB cannot be made. The
        // folder made above it goes.
        { "a deeper output folder that cannot be made",
          { "{out}/newA/newB/song.wav" },
          {},
          0,
          1,
          "cannot write \"{out}/newA/newB/song.wav\": its folder cannot be made (Permission denied)",
          0222 },
        // More folders to make than descriptors to hold them with: those made before the one that failed go,
        // the deepest first.
        { "more missing folders than open files",
          { "{out}/newA/" + juce::String::repeatedString ("d/", 1099) + "song.wav" },
          {},
          0,
          1,
          "song.wav\": its folder cannot be made (Too many open files)",
          {},
          nullptr,
          false,
          1024 },
        { "SIGINT", { "--pattern", "1", "--bars", "100", "{out}/song.wav" }, {}, SIGINT, 130, "interrupted" },
        { "SIGTERM", { "--pattern", "1", "--bars", "100", "{out}/song.wav" }, {}, SIGTERM, 130, "interrupted" },
        // A closed terminal hangs its programs up.
        { "SIGHUP", { "--pattern", "1", "--bars", "100", "{out}/song.wav" }, {}, SIGHUP, 130, "interrupted" },
        { "SIGQUIT", { "--pattern", "1", "--bars", "100", "{out}/song.wav" }, {}, SIGQUIT, 130, "interrupted" },
        // Signals that end a program by default, sent by scripts and timers.
        { "SIGUSR1", { "--pattern", "1", "--bars", "100", "{out}/song.wav" }, {}, SIGUSR1, 130, "interrupted" },
        { "SIGUSR2", { "--pattern", "1", "--bars", "100", "{out}/song.wav" }, {}, SIGUSR2, 130, "interrupted" },
        { "SIGALRM", { "--pattern", "1", "--bars", "100", "{out}/song.wav" }, {}, SIGALRM, 130, "interrupted" },
        // The folders made for the outputs go with them.
        { "SIGINT, into folders made for the outputs",
          { "--pattern", "1", "--bars", "100", "{out}/newA/newB/song.wav" },
          {},
          SIGINT,
          130,
          "interrupted" },
        // Anyone may put a file in a shared folder where another's render will write: the render's output is not
        // given to its owner.
        { "another user's file in a shared folder",
          { "{out}/shared/song.wav" },
          {},
          0,
          1,
          "cannot write \"{out}/shared/song.wav\": the file \"{out}/shared/song.wav\" lies in the shared folder "
          "\"{out}/shared\" and belongs to another user" },
        { "another user's state file in a shared folder",
          { "--save-state", "{out}/shared/state.kvstate", "{out}/song.wav" },
          {},
          0,
          1,
          "cannot write \"{out}/shared/state.kvstate\": the file \"{out}/shared/state.kvstate\" lies in the shared "
          "folder \"{out}/shared\" and belongs to another user" },
        // Refused before the render, as a file made to try the identity on shows: under the file-size limit a
        // render that started would fail otherwise.
        { "a list the busses file cannot keep",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          1 << 20,
          0,
          1,
          "cannot write \"{out}/song-busses.wav\": its access control list cannot be kept (Operation not permitted)",
          {},
          "song-busses.wav" },
        { "a list the state cannot keep",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          1 << 20,
          0,
          1,
          "cannot write \"{out}/state.kvstate\": its access control list cannot be kept (Operation not permitted)",
          {},
          "state.kvstate" },
        // Nothing is renamed over an immutable or append-only file, nor in such a folder: refused before the render,
        // under the file-size limit that a render that started would fail at, with unnamed files or without.
        { "an immutable old busses file",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          1 << 20,
          0,
          1,
          "cannot write \"{out}/song-busses.wav\": it is immutable: it cannot be replaced",
          {},
          nullptr,
          false,
          {},
          "song-busses.wav",
          FS_IMMUTABLE_FL },
        { "an immutable old busses file, without unnamed files",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          1 << 20,
          0,
          1,
          "cannot write \"{out}/song-busses.wav\": it is immutable: it cannot be replaced",
          {},
          nullptr,
          true,
          {},
          "song-busses.wav",
          FS_IMMUTABLE_FL },
        { "an append-only old state",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          1 << 20,
          0,
          1,
          "cannot write \"{out}/state.kvstate\": it is append-only: it cannot be replaced",
          {},
          nullptr,
          false,
          {},
          "state.kvstate",
          FS_APPEND_FL },
        { "an append-only folder",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          1 << 20,
          0,
          1,
          "cannot write \"{out}/song.wav\": its folder \"{out}\" is append-only: no file in it can be replaced",
          {},
          nullptr,
          false,
          {},
          "",
          FS_APPEND_FL },
        // Where there are no unnamed files nothing is tried first: the render runs, and every output is made
        // ready before any replaces its old one. The state is the first of them, the busses the last.
        { "a list the busses file cannot keep, found after the render",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          {},
          0,
          1,
          "cannot write \"{out}/song-busses.wav\": its access control list cannot be kept (Operation not permitted)",
          {},
          "song-busses.wav",
          true },
        { "a list the state cannot keep, found after the render",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          {},
          0,
          1,
          "cannot write \"{out}/state.kvstate\": its access control list cannot be kept (Operation not permitted)",
          {},
          "state.kvstate",
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.situation);

        Fixture fixture;

        const bool writesToTheDevice = c.args.contains ("{device}");

        if (const auto made =
                writesToTheDevice ? PermissionOverrides::makeCharacterDevice (fixture.out) : juce::Result::ok();
            made.failed())
        {
            PermissionOverrides::reportLeftOut (c.situation,
                                                "no device node can be made here (" + made.getErrorMessage() + ")");
            continue;
        }

        // shared/ is sticky and all may write into it, as /tmp, and holds a file of another user's for each output.
        const auto shared = fixture.out.getChildFile ("shared");
        ASSERT_TRUE (shared.createDirectory());
        ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);

        for (const auto* name : { "song.wav", "song-busses.wav", "state.kvstate" })
        {
            const auto planted = shared.getChildFile (name);
            ASSERT_TRUE (planted.replaceWithText ("planted"));

            if (PermissionOverrides::runsAsRoot())
            {
                ASSERT_EQ (::chown (planted.getFullPathName().toRawUTF8(), 65534, 65534), 0);
            }
        }

        if ((c.args.joinIntoString (" ").contains ("{out}/shared/") || c.strangersList != nullptr) &&
            ! PermissionOverrides::runsAsRoot())
        {
            PermissionOverrides::reportLeftOut (c.situation, "only root can give a file away");
            continue;
        }

        if (c.strangersList != nullptr)
        {
            const auto given = fixture.out.getChildFile (c.strangersList);
            ASSERT_EQ (::chown (given.getFullPathName().toRawUTF8(), 65534, 65534), 0);

            if (const auto refused = AccessControlLists::setAttribute (given, AccessControlLists::accessName,
                                                                       AccessControlLists::OneNamedReader().list);
                refused != 0)
            {
                PermissionOverrides::reportLeftOut (c.situation,
                                                    "the file system here keeps no access control lists (" +
                                                        juce::String (std::strerror (refused)) + ")");
                continue;
            }
        }

        const auto link = fixture.out.getChildFile ("link.kvstate"),
                   dangling = fixture.out.getChildFile ("dangling.kvstate");
        fs::create_symlink ("state.kvstate", link.getFullPathName().toStdString());
        fs::create_symlink ("nothing.kvstate", dangling.getFullPathName().toStdString());
        ASSERT_EQ (::mkfifo (fixture.out.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0666), 0);
        ASSERT_TRUE (fixture.out.getChildFile ("folder-busses.wav").createDirectory());
        fixture.finish();

        juce::StringArray args;

        if (c.signalWhileRunning == 0)
            args = onePass;

        for (const auto& arg : c.args)
            args.add (fixture.expand (arg));

        Launch launch;
        launch.stoppedBy (c.signalWhileRunning, fixture.out);

        if (c.fileSizeLimit)
            launch.limitedTo (*c.fileSizeLimit);

        if (c.umask)
            launch.withUmask (*c.umask);

        if (c.openFilesLimit)
            launch.limitedToOpenFiles (*c.openFilesLimit);

        if (c.strangersList != nullptr)
            launch.without ({ CAP_FOWNER });

        if (c.withoutUnnamedFiles)
        {
            auto environment = CallHold::loading();
            environment.push_back ("KARVELON_NO_UNNAMED_FILES=1");
            launch.with (environment);
        }

        std::optional<FileFlags> fixed;

        if (c.fixed != nullptr)
        {
            if (fixed.emplace (fixture.out.getChildFile (c.fixed), c.fixedFlags); fixed->why.isNotEmpty())
            {
                PermissionOverrides::reportLeftOut (c.situation, "the file system here keeps no such flags, or "
                                                                 "they cannot be set here (" +
                                                                     fixed->why + ")");
                continue;
            }
        }

        const auto outcome = runProgram (args, fixture.tmp, launch);
        EXPECT_EQ (outcome.killedBy, 0);
        EXPECT_EQ (outcome.exitCode, c.exitCode) << outcome.output;
        EXPECT_TRUE (outcome.output.contains (fixture.expand (c.says))) << outcome.output;
        EXPECT_FALSE (outcome.output.contains ("wrote")) << outcome.output;

        for (const auto& folder : { fixture.out, fixture.readOnly })
        {
            EXPECT_EQ (folder.getChildFile ("song.wav").loadFileAsString(), oldMix);
            EXPECT_EQ (folder.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
            EXPECT_EQ (folder.getChildFile ("state.kvstate").loadFileAsString(), oldState);
            EXPECT_EQ (numTemporaryFiles (folder), 0) << "temporary files left in " << folder.getFullPathName();
        }

        for (const auto* name : { "song.wav", "song-busses.wav", "state.kvstate" })
            EXPECT_EQ (shared.getChildFile (name).loadFileAsString(), "planted");

        EXPECT_EQ (numTemporaryFiles (shared), 0);
        EXPECT_TRUE (isSymbolicLink (link));
        EXPECT_TRUE (isSymbolicLink (dangling));
        EXPECT_FALSE (fixture.out.getChildFile ("nothing.kvstate").exists());
        EXPECT_FALSE (fixture.out.getChildFile ("newA").exists()) << "a folder made for the outputs was left";
        EXPECT_TRUE (fixture.out.getChildFile ("folder-busses.wav").isDirectory());
        EXPECT_FALSE (fixture.out.getChildFile ("folder.wav").exists());
        EXPECT_FALSE (fixture.out.getChildFile ("fifo-busses.wav").exists());
        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << "the render left something in the temporary folder";

        struct stat info
        {
        };

        if (writesToTheDevice)
        {
            EXPECT_TRUE (::stat (characterDevicePath (fixture.out).toRawUTF8(), &info) == 0 && S_ISCHR (info.st_mode));
        }
    }
}

TEST (RenderOutputs, AnOutputHundredsOfMissingFoldersDownIsWrittenHoldingEachFolderItMakesOnce)
{
    // Each folder made is held open once, for the folder made in it and the outputs alike: 600 of them fit under
    // the usual limit of 1024 open files with room to spare, where two descriptors a folder would not.
    const auto& reference = Reference::get();
    Fixture fixture;
    fixture.finish();
    const auto folder = "newA/" + juce::String::repeatedString ("d/", 599);
    auto args = onePass;
    args.add (fixture.out.getFullPathName() + "/" + folder + "song.wav");

    const auto outcome = runProgram (args, fixture.tmp, Launch().limitedToOpenFiles (1024));
    EXPECT_EQ (outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ (fixture.out.getChildFile (folder + "song.wav").getSize(), reference.mixBytes);
    EXPECT_EQ (fixture.out.getChildFile (folder + "song-busses.wav").getSize(), reference.bussesBytes);
}

namespace
{
/** Reads a /proc file of the process, or of one of its threads. */
std::string readProc (pid_t pid, const std::string& name)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/" + name);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

/** Whether the process's main thread is in write (2) on descriptor fd, as /proc tells the system call it
    is blocked in. */
bool isWritingTo (pid_t pid, int fd)
{
    std::istringstream call (readProc (pid, "syscall"));
    long number = -1;
    std::string firstArgument;
    call >> number >> firstArgument;
    return number == SYS_write && firstArgument.rfind ("0x", 0) == 0 &&
           std::stol (firstArgument.substr (2), nullptr, 16) == fd;
}

/** Whether signal waits to be taken by the process or by any of its threads. */
bool isPending (pid_t pid, int signal)
{
    const auto hasSignal = [signal] (const std::string& status, const char* field)
    {
        const auto at = status.find (field);
        return at != std::string::npos &&
               ((std::stoull (status.substr (at + std::strlen (field)), nullptr, 16) >> (signal - 1)) & 1) != 0;
    };

    if (hasSignal (readProc (pid, "status"), "ShdPnd:"))
        return true;

    for (const auto& thread : fs::directory_iterator ("/proc/" + std::to_string (pid) + "/task"))
        if (hasSignal (readProc (pid, "task/" + thread.path().filename().string() + "/status"), "SigPnd:"))
            return true;

    return false;
}

/** Polls until done, or a minute has passed: false then. */
template <typename Condition>
bool waitUntil (Condition&& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

/** Fills the descriptor's buffer until a write would block, and leaves its writes blocking. */
bool fill (int fd)
{
    if (::fcntl (fd, F_SETFL, O_NONBLOCK) != 0)
        return false;

    const std::vector<char> filler (4096, 'x');

    for (size_t chunk = filler.size(); chunk > 0; chunk /= 2)
        while (::write (fd, filler.data(), chunk) > 0)
        {
        }

    return errno == EAGAIN && ::fcntl (fd, F_SETFL, 0) == 0;
}
} // namespace

TEST (RenderOutputs, ASecondStopSignalEndsTheProgramAtOnceWithTheStatusOfWhatItLeaves)
{
    // The program is held where it cannot end on its own, and the second signal is sent once the first has
    // been taken: only that signal can end it. Holding its temporary files, it is stuck on its progress bar
    // in a terminal nobody reads (it is in the write, before the first signal, so the render cannot see
    // that signal and clean up first); having removed them, on its last message into a full pipe, whether
    // the render stopped between two cycles or at its last look before the outputs are replaced. Each time
    // the old outputs stay and it ends with 130. Having replaced them, it is stuck on the lines that say
    // what it wrote: it ends with 0.
    enum class Stuck
    {
        onTheProgressBar,
        onItsMessage,
        onItsMessageAfterTheLastCheck,
        onWhatItWrote
    };

    const struct
    {
        Stuck stuck;
        int first, second;
        int madeFolders = 0; // the outputs' folders the render makes, each in the one before
    } cases[] = {
        { Stuck::onTheProgressBar, SIGINT, SIGINT },
        { Stuck::onTheProgressBar, SIGTERM, SIGINT, 100 },
        { Stuck::onTheProgressBar, SIGTERM, SIGTERM },
        { Stuck::onTheProgressBar, SIGUSR1, SIGALRM },
        { Stuck::onTheProgressBar, SIGHUP, SIGUSR2 },
        { Stuck::onItsMessage, SIGHUP, SIGINT },
        { Stuck::onItsMessage, SIGQUIT, SIGTERM },
        { Stuck::onItsMessageAfterTheLastCheck, SIGINT, SIGINT },
        { Stuck::onItsMessageAfterTheLastCheck, SIGTERM, SIGUSR1 },
        { Stuck::onWhatItWrote, SIGINT, SIGINT },
        { Stuck::onWhatItWrote, SIGTERM, SIGQUIT },
    };

    const auto& reference = Reference::get();

    for (const auto& c : cases)
    {
        const char* const where[] = { "on the progress bar: ", "on its message: ",
                                      "on its message after the last check: ", "on what it wrote: " };
        SCOPED_TRACE (std::string (where[(int) c.stuck]) + ::strsignal (c.first) + ", then " + ::strsignal (c.second) +
                      ", " + std::to_string (c.madeFolders) + " folders made");
        Fixture fixture;
        fixture.finish();
        const auto replaces = c.stuck == Stuck::onWhatItWrote;
        const auto lastCheck = c.stuck == Stuck::onItsMessageAfterTheLastCheck;
        const auto out = fixture.out.getFullPathName();

        // Held at the last look before the outputs are replaced: the busses file is the last to be named beside
        // its old one, after the state and the mix.
        CallHold hold ("linkat", CallHold::after, (out + "/song-busses_temp").toStdString());
        const auto environment = lastCheck ? hold.environment() : std::vector<std::string>();

        juce::StringArray args { "--pattern", "1", "--bars", replaces || lastCheck ? "1" : "100" };

        if (lastCheck)
            args.addArray ({ "--save-state", out + "/state.kvstate" });

        args.add (out + "/" + juce::String::repeatedString ("newA/", c.madeFolders) + "song.wav");
        ChildCommand command (bytesOf (args), fixture.tmp, environment);

        // What the program writes into: the terminal's end it holds, or the pipe's, filled; the test keeps
        // the other end open and never reads it before the end.
        int reading = -1, writing = -1;

        if (c.stuck == Stuck::onTheProgressBar)
        {
            reading = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE (reading, 0);
            ASSERT_EQ (::grantpt (reading), 0);
            ASSERT_EQ (::unlockpt (reading), 0);
            writing = ::open (::ptsname (reading), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
        else
        {
            int ends[2];
            ASSERT_EQ (::pipe2 (ends, O_CLOEXEC), 0);
            reading = ends[0];
            writing = ends[1];
        }

        ASSERT_GE (writing, 0);
        ASSERT_TRUE (fill (writing));

        // Only what it wrote goes into the full pipe: its other messages (none, when all goes well) to a log.
        const auto log = fixture.root.getFile().getChildFile ("log.txt");
        const auto logFd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE (logFd, 0);

        const auto pid = ::fork();

        if (pid == 0)
        {
            defaultSignals();
            ::dup2 (writing, STDOUT_FILENO);
            ::dup2 (replaces ? logFd : writing, STDERR_FILENO);
            ::execve (command.argv[0], command.argv.data(), command.envp.data());
            ::_exit (127);
        }

        hold.childStarted();
        ::close (writing);
        ::close (logFd);
        ASSERT_GT (pid, 0);

        // Where the program is held is told by the system call it is in, as /proc shows another process's.
        if (std::istringstream call (readProc (pid, "syscall")); ! (call >> std::ws).good())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            ::close (reading);
            GTEST_SKIP() << "this machine does not show /proc/PID/syscall of a child, which tells where the "
                            "program is held";
        }

        // Past its last look, the render stops there on the first signal and says so, into the full pipe.
        auto held = false;

        if (lastCheck)
        {
            held = ! hold.waitUntilHeld().empty();
            EXPECT_TRUE (held) << "the program never made its state's file";

            if (held)
            {
                ::kill (pid, c.first);
                EXPECT_TRUE (waitUntil ([&] { return ! isPending (pid, c.first); }))
                    << "the first signal was not taken";
            }

            hold.release();
            held = held && waitUntil ([&] { return isWritingTo (pid, STDERR_FILENO); });
        }
        else
        {
            held = c.stuck == Stuck::onTheProgressBar ? waitUntil ([&] { return isWritingTo (pid, STDERR_FILENO); })
                   : replaces                         ? waitUntil ([&] { return isWritingTo (pid, STDOUT_FILENO); })
                                                      : waitForTheRender (pid, fixture.out);
        }

        EXPECT_TRUE (held) << "the program never got where it is held";

        if (held && ! lastCheck)
            ::kill (pid, c.first);

        // Taken by the program: then it has either acted on it (on its message, once the temporary files
        // are gone) or it cannot.
        const auto taken =
            held && waitUntil (
                        [&] {
                            return ! isPending (pid, c.first) &&
                                   (c.stuck != Stuck::onItsMessage || openFilesIn (pid, fixture.out).empty());
                        });
        EXPECT_TRUE (! held || taken) << "the program did not take the first signal";

        if (c.stuck == Stuck::onTheProgressBar)
        {
            EXPECT_EQ (openFilesIn (pid, fixture.out).size(), 2u) << "the first signal must find the render running";
        }

        ::kill (pid, taken ? c.second : SIGKILL);
        int status = 0;
        ::waitpid (pid, &status, 0);
        ::close (reading);

        EXPECT_TRUE (WIFEXITED (status)) << "ended by "
                                         << (WIFSIGNALED (status) ? ::strsignal (WTERMSIG (status)) : "?");
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, replaces ? 0 : 130) << log.loadFileAsString();
        EXPECT_EQ (numTemporaryFiles (fixture.out), 0);
        EXPECT_FALSE (fixture.out.getChildFile ("newA").exists()) << "a folder made for the outputs was left";

        if (replaces)
        {
            EXPECT_EQ (fixture.out.getChildFile ("song.wav").getSize(), reference.mixBytes);
            EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").getSize(), reference.bussesBytes);
        }
        else
        {
            EXPECT_EQ (fixture.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
            EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
            EXPECT_EQ (fixture.out.getChildFile ("state.kvstate").loadFileAsString(), oldState);
        }

        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << "the render left something in the temporary folder";
    }
}

namespace
{
/** What a render held in one of its calls did: besides its outcome, the calls that made and moved its files,
    in order ("rename /path", one a line). */
struct HeldOutcome
{
    Outcome outcome;
    juce::String heldAt, trace;
};

/** The variable that takes the unnamed files from the program's file system (see CallHold). */
const char* const noUnnamedFiles = "KARVELON_NO_UNNAMED_FILES=1";

/** Runs karvelon_render held in the call hold asks for, sends its main thread signal numSignals times once it
    waits there (each after the one before has been taken), calls whileHeld with the path it is held at, and
    lets it go on. The program runs in launch's working folder, under its umask and without its capabilities,
    where launch gives them. */
HeldOutcome runHeld (const Arguments& args, const juce::File& tmp, CallHold& hold,
                     const std::vector<std::string>& extraEnvironment, int signal, int numSignals,
                     const std::function<void (const juce::String&)>& whileHeld = {}, const Launch& launch = {})
{
    HeldOutcome held;
    const auto traceFile = tmp.getSiblingFile ("trace.txt");
    const auto log = tmp.getSiblingFile ("output.txt");
    const auto traceFd =
        ::open (traceFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0666);
    const auto logFd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);

    if (traceFd < 0 || logFd < 0)
        return held;

    auto environment = hold.environment();
    environment.insert (environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    environment.push_back ("KARVELON_TRACE_FD=" + std::to_string (traceFd));
    ChildCommand command (args, tmp, environment);
    const auto workingPath = launch.workingFolder.getFullPathName().toStdString();
    const auto dropOverrides = ! launch.capabilities.empty() && runsAsRoot();

    const auto pid = ::fork();

    if (pid == 0)
    {
        defaultSignals();

        if (! setUpChild (workingPath, launch, dropOverrides))
            ::_exit (125);

        ::dup2 (logFd, STDOUT_FILENO);
        ::dup2 (logFd, STDERR_FILENO);
        ::execve (command.argv[0], command.argv.data(), command.envp.data());
        ::_exit (127);
    }

    hold.childStarted();
    ::close (traceFd);
    ::close (logFd);

    if (pid < 0)
        return held;

    held.heldAt = juce::String::fromUTF8 (hold.waitUntilHeld().c_str());

    // To the thread that is held, so that the handler runs there and then, whichever thread the system
    // would choose.
    for (int i = 0; i < numSignals && held.heldAt.isNotEmpty(); ++i)
    {
        ::syscall (SYS_tgkill, pid, pid, signal);
        EXPECT_TRUE (waitUntil ([&] { return ! isPending (pid, signal); })) << "the program did not take a signal";
    }

    if (whileHeld && held.heldAt.isNotEmpty())
        whileHeld (held.heldAt);

    hold.release();
    int status = 0;
    ::waitpid (pid, &status, 0);

    held.outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    held.outcome.killedBy = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    held.outcome.output = log.loadFileAsString();
    held.trace = traceFile.loadFileAsString();
    return held;
}
} // namespace

TEST (RenderOutputs, AStopKeepsEveryOldOutputOrGivesEveryNewOneAndLeavesNothingBehind)
{
    // The render is held in the very call that makes or moves one of its files, and stop signals arrive there.
    // Until the outputs begin to replace the old ones, a stop keeps every old output and ends with 130; from
    // then on none stops the replacement, and the program ends with 0 and every new output. Whatever was
    // made when the signals came is gone: a file made under a name before it is registered, folders made for
    // the outputs; and what the program removes itself, when a second signal comes while it does. A second signal in a
    // Critical span ends the program as the span ends, even where the render would go on to end otherwise (a failure).
    // A temporary name someone takes while an output is named is passed over.
    const auto& reference = Reference::get();

    enum class Outputs
    {
        old,
        allNew
    };

    const struct
    {
        const char* situation;
        juce::StringArray args; // after one pass of pattern 1; {out} is the fixture's folder
        bool withoutUnnamedFiles;
        const char* call;
        CallHold::Moment moment;
        const char* pathPart;
        int numSignals;
        int exitCode;
        Outputs outputs;
        const char* says; // in what the program printed; nullptr: nothing asked
        // Parts of the trace's lines, calls that were made whole, each found after the one before.
        std::vector<const char*> traced;
        bool plants = false; // a file is put at the path held at while the program waits there
    } cases[] = {
        { "a second signal while the mix is made under a name",
          { "{out}/song.wav" },
          true,
          "open",
          CallHold::after,
          "/song_temp",
          2,
          130,
          Outputs::old,
          nullptr,
          {} },
        { "a second signal while the state is made under a name",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          true,
          "open",
          CallHold::after,
          "/state_temp",
          2,
          130,
          Outputs::old,
          nullptr,
          {} },
        { "a second signal while the folders of the outputs are made",
          { "{out}/newA/newB/song.wav" },
          false,
          "mkdir",
          CallHold::after,
          "/newA",
          2,
          130,
          Outputs::old,
          nullptr,
          {} },
        // After the last cycle every output is named beside the old one before any replaces it, the state first.
        { "a stop after the last cycle, before the outputs are replaced",
          { "--save-state", "{out}/states/state.kvstate", "{out}/song.wav" },
          false,
          "linkat",
          CallHold::before,
          "/states/state_temp",
          1,
          130,
          Outputs::old,
          "interrupted",
          {} },
        { "a second signal after the last cycle, before the outputs are replaced",
          { "--save-state", "{out}/states/state.kvstate", "{out}/song.wav" },
          false,
          "linkat",
          CallHold::after,
          "/states/state_temp",
          2,
          130,
          Outputs::old,
          nullptr,
          {} },
        // The busses file is the last output named before any replaces its old one: a second signal there still
        // finds every old output in place, and ends the program as the naming ends, before the replacing begins.
        { "a second signal as the last output is named, right before the outputs are replaced",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          false,
          "linkat",
          CallHold::after,
          "{out}/song-busses_temp",
          2,
          130,
          Outputs::old,
          nullptr,
          {} },
        { "a stop once the first output is replaced",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          false,
          "rename",
          CallHold::after,
          "/state.kvstate",
          1,
          0,
          Outputs::allNew,
          "wrote {out}/state.kvstate\nwrote {out}/song.wav\nwrote {out}/song-busses.wav\n",
          {} },
        { "a second signal once the first output is replaced",
          { "--save-state", "{out}/state.kvstate", "{out}/song.wav" },
          false,
          "rename",
          CallHold::after,
          "/state.kvstate",
          2,
          0,
          Outputs::allNew,
          "wrote {out}/state.kvstate\nwrote {out}/song.wav\nwrote {out}/song-busses.wav\n",
          {} },
        { "a second signal once the mix is replaced",
          { "{out}/song.wav" },
          false,
          "rename",
          CallHold::after,
          "/song.wav",
          2,
          0,
          Outputs::allNew,
          "wrote {out}/song.wav\nwrote {out}/song-busses.wav\n",
          {} },
        // The saved state's link is refused once the folders are made: they are removed again.
        { "a second signal while the deepest folder made for the outputs is removed",
          { "--save-state", "{out}/pipe.kvstate", "{out}/newA/newB/song.wav" },
          false,
          "rmdir",
          CallHold::before,
          "{out}/newA/newB",
          2,
          130,
          Outputs::old,
          nullptr,
          {} },
        { "a stop while named temporaries are made in folders made for them",
          { "{out}/newA/newB/song.wav" },
          true,
          "open",
          CallHold::after,
          "{out}/newA/newB/song-busses_temp",
          1,
          130,
          Outputs::old,
          "interrupted",
          { "unlink {out}/newA/newB/song_temp", "unlink {out}/newA/newB/song-busses_temp", "rmdir {out}/newA/newB\n",
            "rmdir {out}/newA\n" } },
        { "a second signal while named temporaries are made in folders made for them",
          { "{out}/newA/newB/song.wav" },
          true,
          "open",
          CallHold::after,
          "{out}/newA/newB/song-busses_temp",
          2,
          130,
          Outputs::old,
          nullptr,
          { "unlink {out}/newA/newB/song_temp", "unlink {out}/newA/newB/song-busses_temp", "rmdir {out}/newA/newB\n",
            "rmdir {out}/newA\n" } },
        { "a temporary name taken as an output is named",
          { "{out}/song.wav" },
          false,
          "linkat",
          CallHold::before,
          "{out}/song_temp",
          0,
          0,
          Outputs::allNew,
          "wrote {out}/song.wav\nwrote {out}/song-busses.wav\n",
          {},
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.situation);
        Fixture fixture;
        const auto states = fixture.out.getChildFile ("states");
        ASSERT_TRUE (states.createDirectory());
        ASSERT_TRUE (states.getChildFile ("state.kvstate").replaceWithText (oldState));
        // An output the render refuses once it has made the folders for the others and opened the plug-in.
        ASSERT_EQ (::mkfifo (fixture.out.getChildFile ("pipe.kvstate").getFullPathName().toRawUTF8(), 0666), 0);
        fixture.finish();

        auto args = onePass;

        for (const auto& arg : c.args)
            args.add (fixture.expand (arg));

        CallHold hold (c.call, c.moment, fixture.expand (c.pathPart).toStdString());
        juce::File planted;
        const auto held =
            runHeld (bytesOf (args), fixture.tmp, hold,
                     c.withoutUnnamedFiles ? std::vector<std::string> { noUnnamedFiles } : std::vector<std::string>(),
                     SIGINT, c.numSignals,
                     [&planted, &c] (const juce::String& path)
                     {
                         if (! c.plants)
                             return;

                         const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                         EXPECT_GE (fd, 0) << std::strerror (errno);
                         EXPECT_EQ (::write (fd, "theirs", 6), 6);
                         ::close (fd);
                         planted = juce::File (path);
                     });
        const auto& outcome = held.outcome;

        EXPECT_TRUE (held.heldAt.contains (fixture.expand (c.pathPart))) << "held at \"" << held.heldAt << "\"";
        EXPECT_EQ (outcome.killedBy, 0);
        EXPECT_EQ (outcome.exitCode, c.exitCode) << outcome.output;

        if (c.says != nullptr)
        {
            EXPECT_TRUE (outcome.output.contains (fixture.expand (c.says))) << outcome.output;
        }

        int from = 0;

        for (const auto* part : c.traced)
        {
            const auto at = held.trace.indexOf (from, fixture.expand (part));
            EXPECT_GE (at, 0) << "\"" << part << "\" after the first " << from << " characters of\n" << held.trace;
            from = juce::jmax (from, at + 1);
        }

        if (c.plants)
        {
            EXPECT_EQ (planted.loadFileAsString(), "theirs") << "the file put at " << planted.getFullPathName();
            EXPECT_TRUE (planted.deleteFile());
        }

        const auto saved = fixture.out.getChildFile ("state.kvstate");

        if (c.outputs == Outputs::old)
        {
            EXPECT_FALSE (outcome.output.contains ("wrote")) << outcome.output;
            EXPECT_EQ (fixture.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
            EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
            EXPECT_EQ (saved.loadFileAsString(), oldState);
        }
        else
        {
            EXPECT_EQ (fixture.out.getChildFile ("song.wav").getSize(), reference.mixBytes);
            EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").getSize(), reference.bussesBytes);

            if (c.args.contains ("--save-state"))
            {
                juce::MemoryBlock state;
                ASSERT_TRUE (saved.loadFileAsData (state));
                EXPECT_NE (StateBlob::decode (state.getData(), (int) state.getSize()), nullptr);
            }
            else
            {
                EXPECT_EQ (saved.loadFileAsString(), oldState);
            }
        }

        EXPECT_EQ (states.getChildFile ("state.kvstate").loadFileAsString(), oldState);
        EXPECT_FALSE (fixture.out.getChildFile ("newA").exists()) << "a folder made for the outputs was left";
        EXPECT_EQ (numTemporaryFiles (fixture.out, true), 0);
        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << "the render left something in the temporary folder";
    }
}

// What someone does to the outputs' folders and files while a render runs: a folder moved away and a link to
// another folder put in its place (anyone may do that with a folder of theirs in /tmp), a link planted where a
// temporary file is to be made or an old output was, a folder made or linked where the render makes one, the old
// output's permissions, list and attribute changed by its owner. The render writes into the folder it checked,
// makes nothing through a planted name and follows no link put there since, removes only what it made, and gives
// each output the identity of the file it replaces as that file is when it is replaced.
TEST (RenderOutputs, WhatIsDoneToTheOutputsWhileTheRenderRunsRedirectsNothingAndIsKept)
{
    namespace Acl = AccessControlLists;
    const auto list = Acl::OneNamedReader().list;

    struct Folders
    {
        juce::File out, shared, other, home;
    };

    const auto moveDropAway = [] (const Folders& f, const juce::String&)
    {
        const auto drop = f.shared.getChildFile ("drop").getFullPathName();
        ASSERT_EQ (::rename (drop.toRawUTF8(), f.shared.getChildFile ("moved").getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink (f.other.getFullPathName().toRawUTF8(), drop.toRawUTF8()), 0);

        if (PermissionOverrides::runsAsRoot())
        {
            ASSERT_EQ (::lchown (drop.toRawUTF8(), 65534, 65534), 0);
        }
    };

    const auto landedInTheMovedFolder = [] (const Folders& f, const juce::String&)
    {
        EXPECT_EQ (f.other.getChildFile ("x.wav").loadFileAsString(), "other");
        EXPECT_EQ (f.other.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_TRUE (isSymbolicLink (f.shared.getChildFile ("drop")));

        for (const auto* name : { "x.wav", "x-busses.wav" })
            EXPECT_TRUE (f.shared.getChildFile ("moved").getChildFile (name).loadFileAsString().startsWith ("RIFF"))
                << name;

        EXPECT_EQ (f.shared.getChildFile ("moved").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    };

    const auto keptTheOldOutputs = [] (const Folders& f)
    {
        EXPECT_EQ (f.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
        EXPECT_EQ (f.out.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
        EXPECT_EQ (f.out.getChildFile ("state.kvstate").loadFileAsString(), oldState);
    };

    const auto makeTheFolderHeldAt = [] (const Folders&, const juce::String& heldAt)
    { ASSERT_TRUE (juce::File (heldAt).createDirectory()); };

    const auto keptTheFolderMadeMeanwhile = [&keptTheOldOutputs] (const Folders& f, const juce::String&)
    {
        const auto newA = f.out.getChildFile ("newA");
        EXPECT_TRUE (newA.isDirectory());
        EXPECT_EQ (newA.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        keptTheOldOutputs (f);
    };

    const auto foldersMadeWithMode = [] (mode_t mode)
    {
        return [mode] (const Folders& f, const juce::String&)
        {
            for (const auto* folder : { "newA", "newA/newB" })
            {
                struct stat info
                {
                };

                ASSERT_EQ (::stat (f.out.getChildFile (folder).getFullPathName().toRawUTF8(), &info), 0) << folder;
                EXPECT_TRUE (S_ISDIR (info.st_mode)) << folder;
                EXPECT_EQ (info.st_mode & 07777, mode) << folder << " is 0" << std::oct << (info.st_mode & 07777);
            }

            EXPECT_TRUE (f.out.getChildFile ("newA/newB/song.wav").loadFileAsString().startsWith ("RIFF"));
        };
    };

    // A file of the test's renamed over the mix's temporary file, as it is made or once the busses' is made too:
    // it is not the render's to remove, whichever way the render ends. The busses' file, still the one made, is
    // removed.
    juce::File renamedOver;

    const auto renameOverTheMixsTemporary = [&renamedOver] (const Folders& f, const juce::String&)
    {
        const auto mixes = f.out.findChildFiles (juce::File::findFiles, false, "song_temp*");
        ASSERT_EQ (mixes.size(), 1) << "the mix's temporary file in " << f.out.getFullPathName();
        renamedOver = mixes[0];
        const auto theirs = f.out.getChildFile ("theirs.wav");
        ASSERT_TRUE (theirs.replaceWithText ("theirs"));
        ASSERT_EQ (::rename (theirs.getFullPathName().toRawUTF8(), renamedOver.getFullPathName().toRawUTF8()), 0);
    };

    const auto keptTheFileRenamedOver = [&renamedOver, &keptTheOldOutputs] (const Folders& f, const juce::String&)
    {
        EXPECT_EQ (renamedOver.loadFileAsString(), "theirs") << renamedOver.getFullPathName();
        EXPECT_EQ (f.out.findChildFiles (juce::File::findFiles, false, "song-busses_temp*").size(), 0)
            << "the busses' temporary file was left";
        renamedOver.deleteFile(); // the test's, not one the render left
        keptTheOldOutputs (f);
    };

    // Files named like the render's temporary files, put where their names would lead if they were read as
    // text: a "~" in front taken for the home folder, or the name taken apart from its folder. The home folder
    // is home/ for the runs that ask for it.
    std::vector<juce::File> decoys;

    const auto plantDecoys = [&decoys] (const Folders& f, const juce::String& heldAt)
    {
        const auto busses = juce::File (heldAt);
        const auto folder = busses.getParentDirectory();
        const auto mixes = folder.findChildFiles (juce::File::findFiles, false, "~t_temp*");
        ASSERT_EQ (mixes.size(), 1) << "the mix's temporary file beside " << heldAt;

        // Built as text: juce::File::getChildFile would take a name that starts with "~" for a path of its own.
        const auto tilde = juce::File (f.out.getFullPathName() + "/~");
        ASSERT_TRUE (tilde.createDirectory());

        for (const auto& in : { f.home, tilde, f.out })
            if (in != folder)
                for (const auto& name : { mixes[0].getFileName(), busses.getFileName() })
                {
                    const juce::File decoy (in.getFullPathName() + "/" + name);
                    ASSERT_TRUE (decoy.replaceWithText ("decoy"));
                    decoys.push_back (decoy);
                }
    };

    const auto leftTheDecoys = [&decoys, &keptTheOldOutputs] (const Folders& f, const juce::String&)
    {
        for (const auto& decoy : decoys)
        {
            EXPECT_EQ (decoy.loadFileAsString(), "decoy") << decoy.getFullPathName();
            decoy.deleteFile(); // the test's, not one the render left
        }

        EXPECT_FALSE (juce::File (f.out.getFullPathName() + "/~t.wav").exists());
        EXPECT_FALSE (f.out.getChildFile ("sub").exists()) << "a folder made for the outputs was left";
        keptTheOldOutputs (f);
    };

    const struct
    {
        const char* what;
        juce::StringArray args; // after one pass of pattern 1; {out} and {shared} are folders of the test's
        bool withoutUnnamedFiles;
        const char* call;
        CallHold::Moment moment;
        const char* pathPart;
        std::function<void (const Folders&, const juce::String& heldAt)> whileHeld;
        int exitCode;
        const char* says; // in what the program printed; nullptr: nothing asked
        std::function<void (const Folders&, const juce::String& heldAt)> check;
        int numSignals = 0;   // SIGINTs, each taken once the render waits, before whileHeld
        int passing = 0;      // the calls asked for that go on before the one held
        bool fromOut = false; // the args are given from out/, the program's folder, and home/ is its home folder
        std::optional<mode_t> umask = {}; // the program's, when given
    } cases[] = {
        { "a folder of the outputs moved away and a link to another folder put in its place",
          { "{shared}/drop/x.wav" },
          false,
          "linkat",
          CallHold::before,
          "{shared}/drop/x_temp",
          moveDropAway,
          0,
          "wrote {shared}/moved/x.wav\nwrote {shared}/moved/x-busses.wav\n",
          landedInTheMovedFolder },
        // Without unnamed files, once the folder was checked and before the temporary file is made in it.
        { "a folder of the outputs moved away and a link put in its place before a temporary file is named in it",
          { "{shared}/drop/x.wav" },
          true,
          "open",
          CallHold::before,
          "{shared}/drop/x_temp",
          moveDropAway,
          0,
          "wrote {shared}/moved/x.wav\nwrote {shared}/moved/x-busses.wav\n",
          landedInTheMovedFolder },
        { "a link planted where a temporary file is to be made",
          { "{out}/song.wav" },
          true,
          "open",
          CallHold::before,
          "{out}/song_temp",
          [] (const Folders& f, const juce::String& heldAt) {
              ASSERT_EQ (
                  ::symlink (f.out.getChildFile ("elsewhere.wav").getFullPathName().toRawUTF8(), heldAt.toRawUTF8()),
                  0);
          },
          1,
          "cannot write \"{out}/song.wav\": File exists",
          [] (const Folders& f, const juce::String& heldAt)
          {
              EXPECT_TRUE (isSymbolicLink (juce::File (heldAt)));
              EXPECT_FALSE (f.out.getChildFile ("elsewhere.wav").exists());
              ::unlink (heldAt.toRawUTF8()); // the planter's, not one the render left
              EXPECT_EQ (f.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
          } },
        // The render then finds another file under the mix's temporary name as it names the mix, and fails.
        { "a file renamed over a temporary file while the render runs",
          { "{out}/song.wav" },
          true,
          "open",
          CallHold::after,
          "{out}/song-busses_temp",
          renameOverTheMixsTemporary,
          1,
          "cannot write \"{out}/song.wav\": File exists",
          keptTheFileRenamedOver },
        { "a file renamed over a temporary file, and a stop",
          { "{out}/song.wav" },
          true,
          "open",
          CallHold::after,
          "{out}/song-busses_temp",
          renameOverTheMixsTemporary,
          130,
          "interrupted",
          keptTheFileRenamedOver,
          1 },
        { "a file renamed over a temporary file, and a second signal",
          { "{out}/song.wav" },
          true,
          "open",
          CallHold::after,
          "{out}/song-busses_temp",
          renameOverTheMixsTemporary,
          130,
          nullptr,
          keptTheFileRenamedOver,
          2 },
        // Before the program has registered the file it has just made: it knows the file by what it made, not by
        // what it finds at the name as it registers it.
        { "a file renamed over a temporary file as it is made, and a second signal",
          { "{out}/song.wav" },
          true,
          "open",
          CallHold::after,
          "{out}/song_temp",
          renameOverTheMixsTemporary,
          130,
          nullptr,
          keptTheFileRenamedOver,
          2 },
        // Changed once the render is done, as the state is named beside its file, before the mix is.
        { "the old output's permissions, list and attribute changed while the render runs",
          { "--save-state", "{out}/states/s.kvstate", "{out}/song.wav" },
          false,
          "linkat",
          CallHold::before,
          "{out}/states/s_temp",
          [&list] (const Folders& f, const juce::String&)
          {
              const auto song = f.out.getChildFile ("song.wav");
              ASSERT_EQ (::chmod (song.getFullPathName().toRawUTF8(), 0600), 0);
              ASSERT_EQ (Acl::setAttribute (song, "user.karvelon.origin", "changed"), 0);
              ASSERT_EQ (Acl::setAttribute (song, Acl::accessName, list), 0);
          },
          0,
          "wrote {out}/song.wav",
          [&list] (const Folders& f, const juce::String&)
          {
              const auto song = f.out.getChildFile ("song.wav");

              struct stat info
              {
              };

              ASSERT_EQ (::stat (song.getFullPathName().toRawUTF8(), &info), 0);
              EXPECT_EQ (info.st_mode & 07777, 0640u);
              EXPECT_EQ (Acl::attributeAt (song, "user.karvelon.origin"), "changed");
              EXPECT_EQ (Acl::attributeAt (song, Acl::accessName), list);
              EXPECT_TRUE (song.loadFileAsString().startsWith ("RIFF"));
          } },
        // Right after the render looked at the old mix to give its file the old one's identity, before it opens
        // it for that: the old file was opened twice before, as the arguments were checked and to see that its
        // identity can be given at all.
        { "the old output moved aside and a link to another file put in its place as its identity is taken",
          { "{out}/song.wav" },
          false,
          "open",
          CallHold::before,
          "{out}/song.wav",
          [] (const Folders& f, const juce::String& heldAt)
          {
              ASSERT_EQ (::chmod (f.other.getChildFile ("x.wav").getFullPathName().toRawUTF8(), 0604), 0);
              ASSERT_EQ (::rename (heldAt.toRawUTF8(), f.out.getChildFile ("aside.wav").getFullPathName().toRawUTF8()),
                         0);
              ASSERT_EQ (::symlink (f.other.getChildFile ("x.wav").getFullPathName().toRawUTF8(), heldAt.toRawUTF8()),
                         0);
          },
          1,
          "cannot write \"{out}/song.wav\": it is a symbolic link, not a regular file",
          [] (const Folders& f, const juce::String& heldAt)
          {
              const auto x = f.other.getChildFile ("x.wav");
              EXPECT_TRUE (isSymbolicLink (juce::File (heldAt)));
              EXPECT_EQ (juce::File (heldAt).getLinkedTarget().getFullPathName(), x.getFullPathName());

              struct stat info
              {
              };

              ASSERT_EQ (::stat (x.getFullPathName().toRawUTF8(), &info), 0);
              EXPECT_EQ (info.st_mode & 07777, 0604u);
              EXPECT_EQ (info.st_uid, ::geteuid());
              EXPECT_EQ (x.loadFileAsString(), "other");
              EXPECT_EQ (f.other.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
              EXPECT_EQ (f.out.getChildFile ("aside.wav").loadFileAsString(), oldMix);
              EXPECT_EQ (f.out.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
          },
          0,
          2 },
        { "a link to another folder put where the render makes a folder",
          { "{out}/newA/song.wav" },
          false,
          "mkdir",
          CallHold::before,
          "{out}/newA",
          [] (const Folders& f, const juce::String& heldAt)
          { ASSERT_EQ (::symlink (f.other.getFullPathName().toRawUTF8(), heldAt.toRawUTF8()), 0); },
          1,
          "cannot write \"{out}/newA/song.wav\": its folder cannot be made (Not a directory)",
          [&keptTheOldOutputs] (const Folders& f, const juce::String& heldAt)
          {
              EXPECT_TRUE (isSymbolicLink (juce::File (heldAt)));
              EXPECT_EQ (f.other.getChildFile ("x.wav").loadFileAsString(), "other");
              EXPECT_EQ (f.other.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
              keptTheOldOutputs (f);
          } },
        // Another program makes the folder first: the render writes into it, and it is that program's to remove.
        { "a folder made by another program where the render makes one",
          { "{out}/newA/song.wav" },
          false,
          "mkdir",
          CallHold::before,
          "{out}/newA",
          [] (const Folders&, const juce::String& heldAt)
          {
              ASSERT_TRUE (juce::File (heldAt).createDirectory());
              ASSERT_TRUE (juce::File (heldAt).getChildFile ("theirs.txt").replaceWithText ("theirs"));
          },
          0,
          "wrote {out}/newA/song.wav\nwrote {out}/newA/song-busses.wav\n",
          [] (const Folders& f, const juce::String&)
          {
              const auto newA = f.out.getChildFile ("newA");
              EXPECT_EQ (newA.getChildFile ("theirs.txt").loadFileAsString(), "theirs");

              for (const auto* name : { "song.wav", "song-busses.wav" })
                  EXPECT_TRUE (newA.getChildFile (name).loadFileAsString().startsWith ("RIFF")) << name;

              EXPECT_EQ (newA.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
          } },
        // The folder made for the mix is the one the busses and the state go into, held since it was made and
        // entered, not whatever has its name by then. Held as the render has entered it: the mix's path and the
        // state's looked for it twice before, as the arguments were checked, and found nothing.
        { "the folder made for the outputs moved away and another put at its name",
          { "--save-state", "{out}/newA/s.kvstate", "{out}/newA/song.wav" },
          false,
          "open",
          CallHold::after,
          "{out}/newA",
          [] (const Folders& f, const juce::String& heldAt)
          {
              ASSERT_EQ (::rename (heldAt.toRawUTF8(), f.out.getChildFile ("made").getFullPathName().toRawUTF8()), 0);
              ASSERT_TRUE (juce::File (heldAt).createDirectory());
          },
          0,
          "wrote {out}/made/s.kvstate\nwrote {out}/made/song.wav\nwrote {out}/made/song-busses.wav\n",
          [] (const Folders& f, const juce::String& heldAt)
          {
              const auto made = f.out.getChildFile ("made");
              EXPECT_EQ (heldAt, f.out.getChildFile ("newA").getFullPathName());

              for (const auto* name : { "song.wav", "song-busses.wav" })
                  EXPECT_TRUE (made.getChildFile (name).loadFileAsString().startsWith ("RIFF")) << name;

              juce::MemoryBlock saved;
              EXPECT_TRUE (made.getChildFile ("s.kvstate").loadFileAsData (saved));
              EXPECT_NE (StateBlob::decode (saved.getData(), (int) saved.getSize()), nullptr);
              EXPECT_EQ (made.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
              EXPECT_TRUE (juce::File (heldAt).isDirectory());
              EXPECT_EQ (juce::File (heldAt).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
                  << "the folder put at its name got something of the render";
          },
          0,
          2 },
        { "a folder made by another program where the render makes one, and a stop",
          { "{out}/newA/song.wav" },
          false,
          "mkdir",
          CallHold::before,
          "{out}/newA",
          makeTheFolderHeldAt,
          130,
          "interrupted",
          keptTheFolderMadeMeanwhile,
          1 },
        { "a folder made by another program where the render makes one, and a second signal",
          { "{out}/newA/song.wav" },
          false,
          "mkdir",
          CallHold::before,
          "{out}/newA",
          makeTheFolderHeldAt,
          130,
          nullptr,
          keptTheFolderMadeMeanwhile,
          2 },
        // Two signals as the busses' temporary file is made, the mix's made before: both are removed in the
        // folder they were made in, and nothing of the same names elsewhere.
        { "a second signal while temporary files whose names start with \"~\" are made",
          { "~t.wav" },
          true,
          "open",
          CallHold::after,
          "{out}/~t-busses_temp",
          plantDecoys,
          130,
          nullptr,
          leftTheDecoys,
          2,
          0,
          true },
        { "a second signal while temporary files whose names start with \"~\" are made in a folder made for them",
          { "sub/~t.wav" },
          true,
          "open",
          CallHold::after,
          "{out}/sub/~t-busses_temp",
          plantDecoys,
          130,
          nullptr,
          leftTheDecoys,
          2,
          0,
          true },
        // Nothing is done meanwhile: the folders the render makes get what its umask leaves, as mkdir's do.
        { "folders made for the outputs under the umask 027",
          { "{out}/newA/newB/song.wav" },
          false,
          "mkdir",
          CallHold::after,
          "{out}/newA/newB",
          [] (const Folders&, const juce::String&) {},
          0,
          "wrote {out}/newA/newB/song.wav\n",
          foldersMadeWithMode (0750),
          0,
          0,
          false,
          0027 },
        { "folders made for the outputs under the umask 002",
          { "{out}/newA/newB/song.wav" },
          false,
          "mkdir",
          CallHold::after,
          "{out}/newA/newB",
          [] (const Folders&, const juce::String&) {},
          0,
          "wrote {out}/newA/newB/song.wav\n",
          foldersMadeWithMode (0775),
          0,
          0,
          false,
          0002 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture fixture;
        const Folders folders { fixture.out, fixture.out.getChildFile ("shared"),
                                fixture.root.getFile().getChildFile ("other"),
                                fixture.root.getFile().getChildFile ("home") };
        decoys.clear();
        renamedOver = juce::File();

        // shared/ is sticky and all may write into it, as /tmp; drop/ in it is another user's where the test may
        // give it away.
        ASSERT_TRUE (folders.shared.getChildFile ("drop").createDirectory());
        ASSERT_TRUE (folders.other.createDirectory());
        ASSERT_TRUE (folders.home.createDirectory());
        ASSERT_TRUE (folders.other.getChildFile ("x.wav").replaceWithText ("other"));
        ASSERT_EQ (::chmod (folders.shared.getFullPathName().toRawUTF8(), 01777), 0);

        if (PermissionOverrides::runsAsRoot())
        {
            ASSERT_EQ (::chown (folders.shared.getChildFile ("drop").getFullPathName().toRawUTF8(), 65534, 65534), 0);
        }

        const auto song = fixture.out.getChildFile ("song.wav");

        if (const auto refused = Acl::setAttribute (song, "user.karvelon.origin", "first"); refused != 0)
        {
            PermissionOverrides::reportLeftOut (c.what, "the file system here keeps no user attributes (" +
                                                            juce::String (std::strerror (refused)) + ")");
            continue;
        }

        const auto expand = [&folders] (const juce::String& text)
        {
            return text.replace ("{out}", folders.out.getFullPathName())
                .replace ("{shared}", folders.shared.getFullPathName());
        };

        auto args = onePass;

        for (const auto& arg : c.args)
            args.add (expand (arg));

        std::vector<std::string> environment;

        if (c.withoutUnnamedFiles)
            environment.push_back (noUnnamedFiles);

        Launch launch;

        if (c.fromOut)
        {
            launch.in (folders.out);
            environment.push_back ("HOME=" + folders.home.getFullPathName().toStdString());
        }

        if (c.umask)
            launch.withUmask (*c.umask);

        CallHold hold (c.call, c.moment, expand (c.pathPart).toStdString(), c.passing);
        const auto held = runHeld (
            bytesOf (args), fixture.tmp, hold, environment, SIGINT, c.numSignals,
            [&] (const juce::String& heldAt) { c.whileHeld (folders, heldAt); }, launch);

        ASSERT_TRUE (held.heldAt.contains (expand (c.pathPart))) << "held at \"" << held.heldAt << "\"";
        EXPECT_EQ (held.outcome.killedBy, 0);
        EXPECT_EQ (held.outcome.exitCode, c.exitCode) << held.outcome.output;

        if (c.says != nullptr)
        {
            EXPECT_TRUE (held.outcome.output.contains (expand (c.says))) << held.outcome.output;
        }

        if (c.exitCode != 0)
        {
            EXPECT_FALSE (held.outcome.output.contains ("wrote")) << held.outcome.output;
        }

        c.check (folders, held.heldAt);
        EXPECT_EQ (numTemporaryFiles (fixture.root.getFile(), true), 0);
    }
}

TEST (RenderOutputs, TwoSignalsAsTheRenderSaysItsLastLineLeaveNothingBehind)
{
    // Once the render has said how fast it was it closes the plug-in and ends: two signals sent as soon as it
    // says so, one right after the other, land at different moments of that in the runs. The outputs are new
    // by then: the program ends with 0 and leaves nothing but them.
    const auto& reference = Reference::get();
    constexpr int runs = 20;
    const juce::String lastLine = "times faster than real time\n";

    for (int run = 1; run <= runs; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        Fixture fixture;
        fixture.finish();
        auto args = onePass;
        args.add (fixture.out.getFullPathName() + "/song.wav");
        ChildCommand command (bytesOf (args), fixture.tmp);

        int ends[2];
        ASSERT_EQ (::pipe2 (ends, O_CLOEXEC), 0);
        const auto log = fixture.root.getFile().getChildFile ("log.txt");
        const auto logFd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE (logFd, 0);

        const auto pid = ::fork();

        if (pid == 0)
        {
            defaultSignals();
            ::dup2 (ends[1], STDOUT_FILENO);
            ::dup2 (logFd, STDERR_FILENO);
            ::execve (command.argv[0], command.argv.data(), command.envp.data());
            ::_exit (127);
        }

        ::close (ends[1]);
        ::close (logFd);
        ASSERT_GT (pid, 0);

        std::string said;
        auto signalled = false;

        for (char buffer[4096];;)
        {
            const auto got = ::read (ends[0], buffer, sizeof (buffer));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            said.append (buffer, (size_t) got);

            if (! signalled && juce::String (said).contains (lastLine))
            {
                ::kill (pid, SIGTERM);
                ::kill (pid, SIGINT);
                signalled = true;
            }
        }

        ::close (ends[0]);
        int status = 0;
        ::waitpid (pid, &status, 0);

        EXPECT_TRUE (signalled) << said;
        EXPECT_TRUE (WIFEXITED (status)) << "ended by "
                                         << (WIFSIGNALED (status) ? ::strsignal (WTERMSIG (status)) : "?");
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0) << log.loadFileAsString();
        EXPECT_EQ (fixture.out.getChildFile ("song.wav").getSize(), reference.mixBytes);
        EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").getSize(), reference.bussesBytes);
        EXPECT_EQ (numTemporaryFiles (fixture.out), 0);
        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << "the render left something in the temporary folder";
    }
}

TEST (RenderOutputs, ARenderWhoseMessagesCannotBePrintedWritesItsFilesAndSucceeds)
{
    // As when piped into a program that has ended: a stream into a pipe whose reading end is closed. The
    // other stream, when it is not closed, goes to a log.
    const auto& reference = Reference::get();

    const struct
    {
        const char* closed;
        bool outputClosed, errorClosed;
    } cases[] = { { "standard output", true, false }, { "standard output and standard error", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.closed);
        Fixture fixture;
        fixture.finish();
        auto args = onePass;
        args.add (fixture.out.getChildFile ("song.wav").getFullPathName());
        ChildCommand command (bytesOf (args), fixture.tmp);

        int ends[2];
        ASSERT_EQ (::pipe2 (ends, O_CLOEXEC), 0);
        ::close (ends[0]);
        const auto log = fixture.root.getFile().getChildFile ("log.txt");
        const auto logFd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE (logFd, 0);

        const auto pid = ::fork();

        if (pid == 0)
        {
            defaultSignals();
            ::dup2 (c.outputClosed ? ends[1] : logFd, STDOUT_FILENO);
            ::dup2 (c.errorClosed ? ends[1] : logFd, STDERR_FILENO);
            ::execve (command.argv[0], command.argv.data(), command.envp.data());
            ::_exit (127);
        }

        ::close (ends[1]);
        ::close (logFd);
        ASSERT_GT (pid, 0);
        int status = 0;
        ::waitpid (pid, &status, 0);

        EXPECT_TRUE (WIFEXITED (status)) << "ended by "
                                         << (WIFSIGNALED (status) ? ::strsignal (WTERMSIG (status)) : "?");
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0) << log.loadFileAsString();
        EXPECT_EQ (fixture.out.getChildFile ("song.wav").getSize(), reference.mixBytes);
        EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").getSize(), reference.bussesBytes);
        EXPECT_EQ (numTemporaryFiles (fixture.out), 0);
    }
}

TEST (RenderOutputs, APathThatIsNotUtf8IsRefusedAndNoFileIsWrittenUnderAnyName)
{
    // Names as the bytes a file system holds: Latin-1 "\xe9t\xe9", bytes that start no character, and valid
    // names with a byte-order mark in front, which an argument repaired as a document would lose (given
    // relative to the program's working folder, the fixture's).
    const std::string latin1Midi = "\xe9t\xe9.mid", latin1State = "\xe9t\xe9.state";
    const std::string markedMix = "\xef\xbb\xbf\xc3\xa9t\xc3\xa9.wav",
                      markedBusses = "\xef\xbb\xbf\xc3\xa9t\xc3\xa9-busses.wav",
                      markedState = "\xef\xbb\xbf\xc3\xa9t\xc3\xa9.state";
    const std::string pattern[] = { "--pattern", "1", "--bars", "1" };

    const struct
    {
        const char* what;
        Arguments args;      // after one pass of pattern 1 unless they hold --midi; "{out}/" is the fixture's folder
        const char* refusal; // nullptr: the render succeeds
        std::vector<std::string> newNames;
    } cases[] = {
        { "an existing MIDI file",
          { "--midi", "{out}/" + latin1Midi, "{out}/song.wav" },
          "--midi takes a path that is valid UTF-8, not \"{out}/\\xe9t\\xe9.mid\"",
          {} },
        { "an existing state",
          { "--state", "{out}/" + latin1State, "{out}/song.wav" },
          "--state takes a path that is valid UTF-8, not \"{out}/\\xe9t\\xe9.state\"",
          {} },
        { "the state to save",
          { "--save-state", "{out}/\xff.state", "{out}/song.wav" },
          "--save-state takes a path that is valid UTF-8, not \"{out}/\\xff.state\"",
          {} },
        { "the output",
          { "{out}/\xff\xfe.wav" },
          "the output file's path must be valid UTF-8, not \"{out}/\\xff\\xfe.wav\"",
          {} },
        // Valid characters around the bad bytes show as themselves.
        { "the output, partly valid",
          { "{out}/caf\xc3\xa9-\xe9\xe2\x82.wav" },
          "the output file's path must be valid UTF-8, not \"{out}/caf\xc3\xa9-\\xe9\\xe2\\x82.wav\"",
          {} },
        { "valid names that start with a byte-order mark",
          { "--save-state", markedState, markedMix },
          nullptr,
          { markedMix, markedBusses, markedState } },
    };

    const auto namesIn = [] (const juce::File& folder)
    {
        std::set<std::string> names;

        for (const auto& entry : fs::directory_iterator (folder.getFullPathName().toStdString()))
            names.insert (entry.path().filename().native());

        return names;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture fixture;
        const auto out = fixture.out.getFullPathName().toStdString();

        for (const auto& name : { latin1Midi, latin1State })
        {
            std::ofstream file (out + "/" + name);
            file << "an input";
            ASSERT_TRUE (file.good());
        }

        fixture.finish();
        const auto before = namesIn (fixture.out);
        ASSERT_EQ (before.size(), 5u);

        Arguments args;

        if (std::find (c.args.begin(), c.args.end(), "--midi") == c.args.end())
            args.assign (std::begin (pattern), std::end (pattern));

        for (auto arg : c.args)
            args.push_back (arg.rfind ("{out}/", 0) == 0 ? out + arg.substr (5) : arg);

        const auto outcome = runProgram (args, fixture.tmp, Launch().in (fixture.out));
        EXPECT_EQ (outcome.killedBy, 0);
        auto expectedNames = before;
        expectedNames.insert (c.newNames.begin(), c.newNames.end());
        EXPECT_EQ (namesIn (fixture.out), expectedNames);
        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (fixture.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
        EXPECT_EQ (fixture.out.getChildFile ("state.kvstate").loadFileAsString(), oldState);

        if (c.refusal == nullptr)
        {
            EXPECT_EQ (outcome.exitCode, 0) << outcome.output;
            EXPECT_TRUE (outcome.output.contains ("wrote " + juce::String::fromUTF8 ((out + "/" + markedMix).c_str())))
                << outcome.output;
            continue;
        }

        const auto refusal = juce::String::fromUTF8 (c.refusal).replace ("{out}", fixture.out.getFullPathName());
        EXPECT_EQ (outcome.exitCode, 2);
        EXPECT_EQ (outcome.output,
                   "karvelon_render: " + refusal + "\n\n" + RenderOptions::usage (RenderJob::getFactoryKitNames()));
    }
}

TEST (RenderOutputs, APathThroughALinkAndUpWritesWhereTheSystemGoesNotBesideTheLink)
{
    // In out/, lnk leads to elsewhere/deep: "lnk/.." is elsewhere. The old files of the same names in out/,
    // where "lnk/.." would be if it were read as text, stay as they are.
    const auto& reference = Reference::get();
    Fixture fixture;
    const auto elsewhere = fixture.out.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.getChildFile ("deep").createDirectory());
    fs::create_symlink ("elsewhere/deep", fixture.out.getChildFile ("lnk").getFullPathName().toStdString());
    fixture.finish();

    const auto outcome = runProgram (
        Arguments { "--pattern", "1", "--bars", "1", "--save-state", "lnk/../state.kvstate", "lnk/../song.wav" },
        fixture.tmp, Launch().in (fixture.out));
    EXPECT_EQ (outcome.killedBy, 0);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    const auto real = juce::File (fs::canonical (elsewhere.getFullPathName().toStdString()).string());
    EXPECT_TRUE (outcome.output.startsWith ("wrote " + real.getChildFile ("state.kvstate").getFullPathName() +
                                            "\nwrote " + real.getChildFile ("song.wav").getFullPathName() + "\nwrote " +
                                            real.getChildFile ("song-busses.wav").getFullPathName() + "\n"))
        << outcome.output;
    EXPECT_EQ (elsewhere.getChildFile ("song.wav").getSize(), reference.mixBytes);
    EXPECT_EQ (elsewhere.getChildFile ("song-busses.wav").getSize(), reference.bussesBytes);
    juce::MemoryBlock state;
    ASSERT_TRUE (elsewhere.getChildFile ("state.kvstate").loadFileAsData (state));
    const auto document = StateBlob::decode (state.getData(), (int) state.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "PluginState");
    EXPECT_EQ (fixture.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
    EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
    EXPECT_EQ (fixture.out.getChildFile ("state.kvstate").loadFileAsString(), oldState);
}

namespace
{
/** Removes what the folder open as folder holds, and what its folders hold, through the folders themselves:
    however deep it lies, no path is too long. */
void removeAllIn (int folder)
{
    const auto listing = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto* entries = listing >= 0 ? ::fdopendir (listing) : nullptr;

    if (entries == nullptr)
        return;

    while (const auto* entry = ::readdir (entries))
    {
        const std::string name = entry->d_name;

        if (name == "." || name == ".." || ::unlinkat (folder, name.c_str(), 0) == 0)
            continue;

        if (const FileDescriptor inner (::openat (folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            inner.isOpen())
        {
            removeAllIn (inner.get());
            ::unlinkat (folder, name.c_str(), AT_REMOVEDIR);
        }
    }

    ::closedir (entries);
}
} // namespace

TEST (RenderOutputs, ARelativePathWorksFromACurrentFolderWhosePathTheSystemCannotGive)
{
    // The render runs in a folder 25 folders of 200 letters down from out/, entered through the folder itself:
    // its path is longer than the system gives (getcwd fails). Relative paths start from it all the same, and
    // the messages stand its path in words.
    const auto& reference = Reference::get();
    const juce::String here = "(current folder, whose path the system cannot give)";

    const struct
    {
        juce::StringArray args; // after one pass of pattern 1
        int exitCode;
        const char* says;   // {here} for the current folder's path in words
        int levelsUp;       // where the outputs land: in the current folder or above it
        const char* inside; // and in which of its folders; nullptr: none
    } cases[] = {
        { { "song.wav" }, 0, "wrote {here}/song.wav\nwrote {here}/song-busses.wav\n", 0, nullptr },
        { { "sub/song.wav" }, 0, "wrote {here}/sub/song.wav\nwrote {here}/sub/song-busses.wav\n", 0, "sub" },
        { { "../song.wav" }, 0, "wrote {here}/../song.wav\nwrote {here}/../song-busses.wav\n", 1, nullptr },
        { { "--save-state", "fifo.kvstate", "song.wav" },
          1,
          "cannot write \"{here}/fifo.kvstate\": it is a named pipe, not a regular file",
          0,
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        Fixture fixture;
        fixture.finish();

        constexpr int depth = 25;
        const std::string name (200, 'd');
        std::vector<FileDescriptor> folders;
        folders.emplace_back (::open (fixture.out.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC));

        for (int i = 0; i < depth && folders.back().isOpen(); ++i)
        {
            ASSERT_EQ (::mkdirat (folders.back().get(), name.c_str(), 0755), 0);
            folders.emplace_back (::openat (folders.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }

        ASSERT_TRUE (folders.back().isOpen());
        ASSERT_GT ((size_t) depth * (name.size() + 1), (size_t) PATH_MAX);
        ASSERT_EQ (::mkfifoat (folders.back().get(), "fifo.kvstate", 0666), 0);

        auto args = onePass;
        args.addArray (c.args);
        const auto outcome = runProgram (args, fixture.tmp, Launch().inOpen (folders.back().get()));
        EXPECT_EQ (outcome.killedBy, 0);
        EXPECT_EQ (outcome.exitCode, c.exitCode) << outcome.output;
        EXPECT_TRUE (outcome.output.contains (juce::String (c.says).replace ("{here}", here))) << outcome.output;

        const auto landed = folders[folders.size() - 1 - (size_t) c.levelsUp].get();
        const auto sizeOf = [landed, &c] (const std::string& file) -> juce::int64
        {
            struct stat info
            {
            };

            const auto path = c.inside != nullptr ? std::string (c.inside) + "/" + file : file;
            return ::fstatat (landed, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? (juce::int64) info.st_size : -1;
        };

        const auto written = c.exitCode == 0;
        EXPECT_EQ (sizeOf ("song.wav"), written ? reference.mixBytes : -1);
        EXPECT_EQ (sizeOf ("song-busses.wav"), written ? reference.bussesBytes : -1);
        EXPECT_EQ (fixture.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        removeAllIn (folders.front().get());
    }
}

TEST (RenderOutputs, AnOutputWhoseNameStartsWithATildeHasItsBussesFileBesideIt)
{
    // A leading "~" is a name like any other, in the output's own name and in the names made from it: the
    // temporary files' names too, where the file system has no unnamed files.
    const auto& reference = Reference::get();

    const struct
    {
        const char* output; // given from out/, as the files land there
        const char* busses;
        bool withoutUnnamedFiles = false;
    } cases[] = { { "~t.wav", "~t-busses.wav" },
                  { "sub/~t.wav", "sub/~t-busses.wav" },
                  { "~.wav", "~-busses.wav" },
                  { "~/t.wav", "~/t-busses.wav" },
                  { "~t.wav", "~t-busses.wav", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.output) + (c.withoutUnnamedFiles ? ", without unnamed files" : ""));
        Fixture fixture;
        fixture.finish();
        const auto real = juce::File (fs::canonical (fixture.out.getFullPathName().toStdString()).string());
        const CallTrace trace (fixture.root.getFile().getChildFile ("trace.txt"));
        ASSERT_TRUE (trace.isOpen());
        auto environment = trace.environment();

        if (c.withoutUnnamedFiles)
            environment.push_back ("KARVELON_NO_UNNAMED_FILES=1");

        auto args = onePass;
        args.add (c.output);

        const auto outcome = runProgram (bytesOf (args), fixture.tmp, Launch().in (fixture.out).with (environment));
        EXPECT_EQ (outcome.killedBy, 0);
        ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
        EXPECT_TRUE (outcome.output.startsWith ("wrote " + real.getFullPathName() + "/" + c.output + "\nwrote " +
                                                real.getFullPathName() + "/" + c.busses + "\n"))
            << outcome.output;
        EXPECT_EQ (juce::File (real.getFullPathName() + "/" + c.output).getSize(), reference.mixBytes);
        EXPECT_EQ (juce::File (real.getFullPathName() + "/" + c.busses).getSize(), reference.bussesBytes);

        // Each written first under its own name with "_temp" and a number, beside it.
        if (c.withoutUnnamedFiles)
        {
            for (const juce::String output : { c.output, c.busses })
            {
                EXPECT_TRUE (trace.read().contains ("\nopen " + real.getFullPathName() + "/" +
                                                    output.dropLastCharacters (4) + "_temp"))
                    << trace.read();
            }
        }

        EXPECT_EQ (numTemporaryFiles (fixture.out, true), 0);
    }
}

namespace
{
/** The full path of program, found as a shell finds it; empty when it is nowhere on the path. */
std::string findProgram (const std::string& program)
{
    const char* const path = std::getenv ("PATH");
    std::istringstream folders (path != nullptr ? path : "/usr/bin:/bin");

    for (std::string folder; std::getline (folders, folder, ':');)
        if (const auto candidate = folder + "/" + program; ! folder.empty() && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;

    return {};
}
} // namespace

TEST (RenderOutputs, WhereAFileCannotBeWrittenUnnamedEveryOutputIsWrittenUnderATemporaryNameAndCommits)
{
    // An unnamed file is named at the end through /proc: on a file system without unnamed files, and in a
    // chroot or a sandbox without /proc, every output (the WAV files, the saved state) is written under a
    // temporary name beside it from the start, and renamed when done.
    const struct
    {
        const char* what;
        bool withoutUnnamedFiles, withoutProc;
    } cases[] = { { "a file system without unnamed files", true, false }, { "no /proc", false, true } };

    const auto& reference = Reference::get();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Arguments wrapper;

        // /proc is hidden from the render alone: an empty file system over it, in a mount namespace of its own.
        if (c.withoutProc)
        {
#ifdef KARVELON_SANITIZED
            // The sanitizers read their options through /proc: without it, they refuse to run behind the
            // preloaded call trace.
            PermissionOverrides::reportLeftOut (c.what, "a sanitized program cannot run with the call trace "
                                                        "loaded and /proc hidden");
            continue;
#endif

            const auto unshare = findProgram ("unshare");

            if (unshare.empty() ||
                std::system ((unshare + " --mount --propagation private sh -c "
                                        "'mount -t tmpfs none /proc && test ! -e /proc/self' >/dev/null 2>&1")
                                 .c_str()) != 0)
            {
                PermissionOverrides::reportLeftOut (c.what, "no program may run here with /proc hidden (unshare "
                                                            "--mount and mounting over /proc are refused)");
                continue;
            }

            wrapper = { unshare,
                        "--mount",
                        "--propagation",
                        "private",
                        "sh",
                        "-c",
                        "mount -t tmpfs none /proc && exec \"$0\" \"$@\"" };
        }

        Fixture fixture;
        fixture.finish();
        const CallTrace trace (fixture.root.getFile().getChildFile ("trace.txt"));
        ASSERT_TRUE (trace.isOpen());
        auto environment = trace.environment();

        if (c.withoutUnnamedFiles)
            environment.push_back ("KARVELON_NO_UNNAMED_FILES=1");

        const auto out = fixture.out.getFullPathName();
        const auto outcome = runProgram (
            bytesOf ({ "--pattern", "1", "--bars", "1", "--save-state", out + "/state.kvstate", out + "/song.wav" }),
            fixture.tmp, Launch().with (environment).through (wrapper));
        EXPECT_EQ (outcome.killedBy, 0);
        ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

        EXPECT_EQ (fixture.out.getChildFile ("song.wav").getSize(), reference.mixBytes);
        EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").getSize(), reference.bussesBytes);
        juce::MemoryBlock state;
        ASSERT_TRUE (fixture.out.getChildFile ("state.kvstate").loadFileAsData (state));
        EXPECT_NE (StateBlob::decode (state.getData(), (int) state.getSize()), nullptr);
        EXPECT_EQ (numTemporaryFiles (fixture.out), 0);
        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        // Made under their names: without /proc the trace may tell a name alone, not the folder's path.
        juce::StringArray made;

        for (const auto& line : juce::StringArray::fromLines (trace.read()))
            if (line.startsWith ("open "))
                for (const auto* name : { "/song_temp", "/song-busses_temp", "/state_temp" })
                    if (("/" + line.substring (5).fromLastOccurrenceOf ("/", false, false)).startsWith (name))
                        made.addIfNotAlreadyThere (name);

        made.sort (false);
        EXPECT_EQ (made.joinIntoString (" "), "/song-busses_temp /song_temp /state_temp") << trace.read();
    }
}

// Two outputs that are one new file under two paths, through a bind mount of their folder, are refused as
// the same file under two names is, before anything is written: there is no file yet to compare, and the
// second to be renamed into place would take the first one's place. A folder not made yet below the shared
// one is part of the name.
TEST (RenderOutputs, TwoOutputsThatAreOneNewFileThroughABindMountAreRefused)
{
    const struct
    {
        const char* what;
        const char *state, *mix; // from the fixture's out/; B/ is A/ bound in the render's mount namespace
        const char* refusal;     // the file written twice, from out/
    } cases[] = {
        { "a new file", "B/x-busses.wav", "A/x.wav", "A/x-busses.wav" },
        { "a new file in a folder not made yet", "B/new/x-busses.wav", "A/new/x.wav", "A/new/x-busses.wav" },
        { "the mix through the bound folder", "A/x.wav", "B/x.wav", "B/x.wav" },
    };

    const auto unshare = findProgram ("unshare");
    const auto mountAndRun = "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture fixture;
        const auto a = fixture.out.getChildFile ("A"), b = fixture.out.getChildFile ("B");
        ASSERT_TRUE (a.createDirectory());
        ASSERT_TRUE (b.createDirectory());
        ASSERT_TRUE (a.getChildFile ("probe").replaceWithText ("probe"));
        fixture.finish();

        const auto out = fixture.out.getFullPathName();
        const auto aPath = a.getFullPathName().toStdString(), bPath = b.getFullPathName().toStdString();

        if (unshare.empty() ||
            std::system ((unshare +
                          " --mount --propagation private sh -c 'mount --bind \"$1\" \"$2\" && test -e "
                          "\"$2/probe\"' sh '" +
                          aPath + "' '" + bPath + "' >/dev/null 2>&1")
                             .c_str()) != 0)
            GTEST_SKIP() << "no folder can be bound to another here (unshare --mount or mount --bind is refused)";

        ASSERT_TRUE (a.getChildFile ("probe").deleteFile());
        const Arguments wrapper { unshare,     "--mount", "--propagation", "private", "sh", "-c",
                                  mountAndRun, "sh",      aPath,           bPath };

        const auto outcome = runProgram (
            bytesOf ({ "--pattern", "1", "--bars", "1", "--save-state", out + "/" + c.state, out + "/" + c.mix }),
            fixture.tmp, Launch().through (wrapper));
        EXPECT_EQ (outcome.killedBy, 0);
        EXPECT_EQ (outcome.exitCode, 2) << outcome.output;
        EXPECT_EQ (outcome.output,
                   "karvelon_render: \"" + fixture.real ("out/" + juce::String (c.refusal)).getFullPathName() +
                       "\" would be written twice\n\n" + RenderOptions::usage (RenderJob::getFactoryKitNames()));

        for (const auto& folder : { a, b })
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
                << "written into " << folder.getFullPathName();

        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (RenderOutputs, ARenderKilledWhileItWritesLeavesNoFileOfItsOwnBesideTheOutputs)
{
    // The outputs are written unnamed: nothing of them is left even where nothing could clean up.
    Fixture fixture;
    fixture.finish();
    const auto outcome = runProgram ({ "--pattern", "1", "--bars", "100", fixture.out.getFullPathName() + "/song.wav" },
                                     fixture.tmp, Launch().stoppedBy (SIGKILL, fixture.out));

    EXPECT_EQ (outcome.killedBy, SIGKILL);
    EXPECT_EQ (fixture.out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
    EXPECT_EQ (numTemporaryFiles (fixture.out), 0);
    EXPECT_EQ (fixture.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
    EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
}

TEST (RenderOutputs, ARenderThatWouldNotFitInTheFreeSpaceIsRefusedWithTheSizes)
{
    const auto& reference = Reference::get();
    const auto needed = reference.mixBytes + reference.bussesBytes;
    juce::TemporaryFile support ("support");
    const ScopedPluginFactory factory ([&] { return TestDrumMachine::start (support.getFile()).release(); });

    // One byte short is refused before anything is written; exactly enough renders. The folders made for
    // outputs that are then refused go again; those of outputs written stay.
    const struct
    {
        juce::int64 freeBytes;
        const char* folder; // the outputs' folder in out/, made by the render when it is not ""
        int exitCode;
    } cases[] = {
        { needed - 1, "", 1 }, { needed, "", 0 }, { needed - 1, "newA/newB", 1 }, { needed, "newA/newB", 0 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.freeBytes) + " bytes free, in \"" + c.folder + "\"");
        Fixture fixture;
        const auto folder = fixture.out.getChildFile (c.folder);
        auto args = onePass;
        args.add (folder.getChildFile ("song.wav").getFullPathName());
        juce::String error;
        const auto options = RenderOptions::parse (args, fixture.out, error);
        ASSERT_TRUE (error.isEmpty()) << error;

        juce::File asked;
        const auto result = RenderJob (options,
                                       [&] (const juce::File& f)
                                       {
                                           asked = f;
                                           return c.freeBytes;
                                       })
                                .run();

        EXPECT_EQ (asked, folder);
        EXPECT_EQ (result.getExitCode(), c.exitCode) << result.error;

        if (c.exitCode == 0)
        {
            EXPECT_EQ (folder.getChildFile ("song.wav").getSize(), reference.mixBytes);
            EXPECT_EQ (folder.getChildFile ("song-busses.wav").getSize(), reference.bussesBytes);
            continue;
        }

        EXPECT_EQ (result.error, "not enough free space in \"" + folder.getFullPathName() + "\": the render needs " +
                                     juce::String (needed) + " bytes (" + juce::String (reference.mixBytes) +
                                     " for the mix, " + juce::String (reference.bussesBytes) + " for the busses), " +
                                     juce::String (needed - 1) + " bytes are free");
        EXPECT_EQ (fixture.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
        EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
        EXPECT_EQ (numTemporaryFiles (fixture.out, true), 0);
        EXPECT_FALSE (fixture.out.getChildFile ("newA").exists()) << "a folder made for the outputs was left";
    }
}

namespace
{
using Bytes = std::vector<juce::uint8>;

/** Little-endian fields and chunk tags, written out byte by byte. */
Bytes le (juce::uint64 value, int count)
{
    Bytes bytes;

    for (int i = 0; i < count; ++i, value >>= 8)
        bytes.push_back ((juce::uint8) (value & 0xff));

    return bytes;
}

Bytes tag (const char* name)
{
    return Bytes (name, name + 4);
}

Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes all;

    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());

    return all;
}

Bytes asBytes (const juce::MemoryBlock& block)
{
    return Bytes (static_cast<const juce::uint8*> (block.getData()),
                  static_cast<const juce::uint8*> (block.getData()) + block.getSize());
}

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT as a file lays it out.
const Bytes floatSubFormat { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                             0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
} // namespace

TEST (RenderOutputs, TheBussesFileHasAnExtensibleFormatChunkAndTheMixAPlainOne)
{
    const auto& reference = Reference::get();
    const auto frames = (juce::uint64) (reference.bussesBytes - headerBytes) / 64;
    ASSERT_EQ ((juce::uint64) (reference.mixBytes - headerBytes) / 8, frames);

    // RIFF, padding that RF64's ds64 chunk could take, then the fmt chunk: WAVE_FORMAT_EXTENSIBLE (0xfffe),
    // 16 channels, 48000 Hz, 3072000 bytes a second, 64 bytes a frame, 32 bits; 22 bytes of extension,
    // 32 valid bits, no speaker positions (mask 0), the IEEE float sub-format. The fact chunk counts frames.
    const auto bussesFormat = join ({ tag ("fmt "), le (40, 4), le (0xfffe, 2), le (16, 2), le (48000, 4),
                                      le (3072000, 4), le (64, 2), le (32, 2) });
    const auto bussesExtension = join ({ le (22, 2), le (32, 2), le (0, 4), floatSubFormat });
    const auto busses = join ({ tag ("RIFF"), le ((juce::uint64) reference.bussesBytes - 8, 4), tag ("WAVE"),
                                tag ("JUNK"), le (28, 4), Bytes (28, 0), bussesFormat, bussesExtension, tag ("fact"),
                                le (4, 4), le (frames, 4), tag ("data"), le (frames * 64, 4) });
    EXPECT_EQ (asBytes (reference.bussesHeader), busses);

    // The stereo mix has the plain chunk of WAVE_FORMAT_IEEE_FLOAT (3), with longer padding; not being PCM,
    // it says that its format has no extension (cbSize 0, 18 bytes in all) and has its fact chunk too.
    const auto mixFormat = join ({ tag ("fmt "), le (18, 4), le (3, 2), le (2, 2), le (48000, 4), le (384000, 4),
                                   le (8, 2), le (32, 2), le (0, 2) });
    const auto mix =
        join ({ tag ("RIFF"), le ((juce::uint64) reference.mixBytes - 8, 4), tag ("WAVE"), tag ("JUNK"), le (50, 4),
                Bytes (50, 0), mixFormat, tag ("fact"), le (4, 4), le (frames, 4), tag ("data"), le (frames * 8, 4) });
    EXPECT_EQ (asBytes (reference.mixHeader), mix);
}

TEST (RenderOutputs, AWavReaderReadsEverySampleBitForBit)
{
    // Zeros of both signs, a denormal, large and small values, a different one in each channel of each frame:
    // a reader that took the fmt chunk's length, the channel count or the sample format wrong reads others.
    const float kinds[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0e-39f /* denormal */, 1.0e30f, -7.25e-3f };

    for (const auto channels : { 2, 16 })
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        const juce::TemporaryFile target ("wav");
        constexpr int frames = 1000;
        juce::AudioBuffer<float> written (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < frames; ++f)
                written.setSample (c, f, kinds[(size_t) (f + c) % std::size (kinds)] * (float) (1 + f % 3));

        WavOutput out (target.getFile(), 44100.0, channels);
        ASSERT_TRUE (out.write (written.getArrayOfReadPointers(), frames));
        ASSERT_TRUE (out.close() && out.replaceTarget()) << out.getError();

        const auto read = readWavChannels (target.getFile());
        ASSERT_EQ (read.getNumChannels(), channels);
        ASSERT_EQ (read.getNumSamples(), frames);

        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (std::memcmp (read.getReadPointer (c), written.getReadPointer (c), frames * sizeof (float)), 0)
                << "channel " << c;
    }
}

TEST (RenderOutputs, AnRF64HeaderCountsFramesInItsDs64ChunkAndKeepsItsChannelMask)
{
    // Past 4 GB the 32-bit sizes of RIFF, fact and data hold 0xFFFFFFFF, and ds64 the real ones: the bytes
    // after the first eight, the samples' bytes and the frames. The format becomes extensible, with the
    // front pair's mask for stereo and none for the busses.
    const struct
    {
        int channels;
        double sampleRate;
        juce::uint64 frames;
        juce::uint64 channelMask;
    } cases[] = {
        { 2, 48000.0, 600000000, 0x3 }, // 4.8 GB, 3.5 hours
        { 16, 96000.0, 70000000, 0x0 }, // 4.48 GB, 12 minutes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels");
        const auto frameBytes = (juce::uint64) c.channels * 4;
        const auto dataBytes = c.frames * frameBytes;
        const auto rate = (juce::uint64) c.sampleRate;
        char header[WavOutput::headerBytes];
        WavOutput::fillHeader (header, c.channels, c.sampleRate, (juce::int64) dataBytes);

        const auto ds64 = join ({ tag ("ds64"), le (28, 4), le (headerBytes - 8 + dataBytes, 8), le (dataBytes, 8),
                                  le (c.frames, 8), le (0, 4) });
        const auto format = join ({ tag ("fmt "), le (40, 4), le (0xfffe, 2), le ((juce::uint64) c.channels, 2),
                                    le (rate, 4), le (rate * frameBytes, 4), le (frameBytes, 2), le (32, 2) });
        const auto extension = join ({ le (22, 2), le (32, 2), le (c.channelMask, 4), floatSubFormat });
        const auto expected = join ({ tag ("RF64"), le (0xffffffff, 4), tag ("WAVE"), ds64, format, extension,
                                      tag ("fact"), le (4, 4), le (0xffffffff, 4), tag ("data"), le (0xffffffff, 4) });
        EXPECT_EQ (Bytes (header, header + sizeof (header)), expected);
    }
}

TEST (RenderOutputs, AFilePastFourGigabytesBecomesRF64AndReadsWhole)
{
    // A RIFF file counts its bytes after the first eight in 32 bits: 108 header bytes and the samples.
    constexpr juce::int64 largestRiffData = 0xffffffffLL - (headerBytes - 8);

    const struct
    {
        int channels;
        juce::int64 dataBytes;
        const char* form;
    } cases[] = {
        { 2, largestRiffData / 8 * 8, "RIFF" },    { 2, largestRiffData / 8 * 8 + 8, "RF64" },
        { 16, largestRiffData / 64 * 64, "RIFF" }, { 16, largestRiffData / 64 * 64 + 64, "RF64" },
        { 16, 24LL * 3600 * 192000 * 64, "RF64" }, // a day at 192 kHz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.dataBytes) + " bytes");
        juce::MemoryBlock file (WavOutput::headerBytes + 4096, true);
        WavOutput::fillHeader (static_cast<char*> (file.getData()), c.channels, 48000.0, c.dataBytes);
        EXPECT_EQ (file.toString().substring (0, 4), c.form);

        // JUCE's reader takes the length from the header, not from the bytes that follow it.
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (file, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, (unsigned) c.channels);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->lengthInSamples, c.dataBytes / (c.channels * 4));
    }
}

TEST (RenderOutputs, AnOutputKeepsItsAccessControlListAndAttributesAndLetsNoOneElseIn)
{
    // The mix's old file is root's and its group's, the list keeping the group out and letting a named user in:
    // kept with only its permissions, the file would let the group read it.
    namespace Acl = AccessControlLists;

    if (! runsAsRoot())
        GTEST_SKIP() << "only root can give the file a group and open it as other users";

    const Acl::GroupKeptOut keptOut;
    const auto& list = keptOut.list;
    const auto namedUser = keptOut.namedUser, member = keptOut.member;
    const auto group = keptOut.group;
    const auto& reference = Reference::get();
    Fixture fixture;
    const auto mix = fixture.out.getChildFile ("song.wav");

    for (const auto& folder : { fixture.root.getFile(), fixture.out })
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

    ASSERT_EQ (::chown (mix.getFullPathName().toRawUTF8(), 0, group), 0);

    if (const auto refused = Acl::setAttribute (mix, Acl::accessName, list); refused != 0)
    {
        ASSERT_TRUE (refused == ENOTSUP) << std::strerror (refused);
        GTEST_SKIP() << "the file system here keeps no access control lists";
    }

    ASSERT_EQ (Acl::setAttribute (mix, "user.karvelon.origin", "drum room"), 0);
    // Other users must reach the test's folder for the list to be what decides.
    if (const auto reached = Acl::openForReadingAs (namedUser, namedUser, {}, mix); reached != 0)
        GTEST_SKIP() << "another user cannot open the file here (" << std::strerror (reached) << ")";

    ASSERT_EQ (Acl::openForReadingAs (member, member, { group }, mix), EACCES) << "the list keeps the group out";
    fixture.finish();

    auto args = onePass;
    args.add (mix.getFullPathName());
    const auto outcome = runProgram (args, fixture.tmp);

    EXPECT_EQ (outcome.killedBy, 0);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ (mix.getSize(), reference.mixBytes);
    EXPECT_EQ (Acl::attributeAt (mix, Acl::accessName), list);
    EXPECT_EQ (Acl::attributeAt (mix, "user.karvelon.origin"), "drum room");

    struct stat info
    {
    };

    ASSERT_EQ (::stat (mix.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0660u);
    EXPECT_EQ (info.st_uid, 0u);
    EXPECT_EQ (info.st_gid, group);
    EXPECT_EQ (Acl::openForReadingAs (member, member, { group }, mix), EACCES);
    EXPECT_EQ (Acl::openForReadingAs (namedUser, namedUser, {}, mix), 0);
}

namespace
{
constexpr uid_t stranger = 65534; // the user who moves the folders: nobody

/** The folder path, made with its parents, each given to owner with mode. */
void makeFolder (const juce::File& folder, uid_t owner, mode_t mode)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), owner, owner), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), mode), 0);
}

/** A symbolic link at link to target, given to owner, as that user would put it there. */
void makeLink (const juce::File& link, const juce::File& target, uid_t owner)
{
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::lchown (link.getFullPathName().toRawUTF8(), owner, owner), 0);
}

/** The names in folder, each with what it holds when it is a file ("name=text"), "/" after a folder's, "@" after
    a link's and "|" after anything else's. */
std::set<std::string> contentsOf (const juce::File& folder)
{
    std::set<std::string> contents;
    std::error_code error;

    for (fs::directory_iterator entry (folder.getFullPathName().toStdString(), error), end; ! error && entry != end;
         entry.increment (error))
    {
        const auto name = entry->path().filename().string();

        if (entry->is_symlink())
            contents.insert (name + "@");
        else if (entry->is_directory())
            contents.insert (name + "/");
        else if (entry->is_regular_file())
            contents.insert (name + "=" + juce::File (entry->path().string()).loadFileAsString().toStdString());
        else
            contents.insert (name + "|");
    }

    return contents;
}

/** Whether folder holds the render's three outputs: the mix and the busses as WAV files, the state as the
    plug-in saves it. */
void expectTheOutputsIn (const juce::File& folder, const char* mix, const char* busses, const char* state)
{
    for (const auto* name : { mix, busses })
    {
        juce::MemoryBlock header;

        if (auto in = folder.getChildFile (name).createInputStream())
            in->readIntoMemoryBlock (header, 4);

        EXPECT_EQ (header.toString(), "RIFF") << name << " in " << folder.getFullPathName();
    }

    juce::MemoryBlock saved;
    EXPECT_TRUE (folder.getChildFile (state).loadFileAsData (saved)) << state << " in " << folder.getFullPathName();
    EXPECT_NE (StateBlob::decode (saved.getData(), (int) saved.getSize()), nullptr);
}
} // namespace

// The paths of a render are walked once, when its arguments are read, and every output is written into the
// folder its path was checked in then. Whoever may rename in a folder on the way (the owner of a folder in /tmp
// or of a folder of their own) may move the outputs' folder away and put a link to a folder of someone else's in
// its place, or a new folder: neither gets anything of the render, and the outputs of one render land together.
// The folder is swapped while the render runs, the render stopped half way; the parent of the current folder,
// which the paths are given from, between the arguments and the render.
TEST (RenderOutputs, EveryOutputLandsInTheFolderItsPathWasCheckedIn)
{
    if (! runsAsRoot())
        GTEST_SKIP() << "only root can give the folders to another user";

    const struct
    {
        const char* what;
        const char* folder;  // the outputs' folder under the test's, its last name swapped
        const char* swapped; // the folder whose name is swapped, under the test's
        bool link;           // swapped for a link to the victim's folder, else for a new folder
        bool fromItsFolder;  // the paths given from the outputs' folder, the current folder
    } cases[] = {
        { "two levels down in a shared folder, swapped for a link", "S/nd/sub", "S/nd/sub", true, false },
        { "two levels down in a shared folder, swapped for a new folder", "S/nd/sub", "S/nd/sub", false, false },
        { "one level down in a stranger's shared folder, swapped for a link", "N/nd", "N/nd", true, false },
        { "one level down in a stranger's shared folder, swapped for a new folder", "N/nd", "N/nd", false, false },
        { "in a stranger's folder, swapped for a link", "A/sub", "A/sub", true, false },
        { "in a stranger's folder, swapped for a new folder", "A/sub", "A/sub", false, false },
        { "the current folder's parent, swapped for a tree with a link", "S/nd/sub", "S/nd", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture fixture;
        fixture.finish();
        const auto at = [&fixture] (const juce::String& path) { return fixture.real (path); };

        // S: a shared folder, as /tmp; N: one of the stranger's; A: a folder of the stranger's own; victim: root's.
        makeFolder (at ("S"), 0, 01777);
        makeFolder (at ("S/nd"), stranger, 0755);
        makeFolder (at ("S/nd/sub"), stranger, 0755);
        makeFolder (at ("N"), stranger, 01777);
        makeFolder (at ("N/nd"), stranger, 0755);
        makeFolder (at ("A"), stranger, 0755);
        makeFolder (at ("A/sub"), stranger, 0755);
        makeFolder (at ("victim"), 0, 0700);
        ASSERT_TRUE (at ("victim/s.kvstate").replaceWithText ("root's"));
        ASSERT_TRUE (at ("victim/x.wav").replaceWithText ("root's"));
        const auto victimBefore = contentsOf (at ("victim"));

        const auto folder = at (c.folder);
        const auto given = [&] (const char* name)
        { return c.fromItsFolder ? juce::String (name) : folder.getFullPathName() + "/" + name; };
        juce::StringArray args { "--pattern", "1", "--bars", c.fromItsFolder ? "1" : "10" };
        args.addArray ({ "--save-state", given ("s.kvstate"), given ("x.wav") });

        // The swap, as the stranger would make it: the folder moved away beside itself, and a link (the
        // stranger's) or a new folder put in its place; for the current folder's parent, a tree of new
        // folders leading to a link.
        const auto swapped = at (c.swapped), moved = at (juce::String (c.swapped) + ".moved");
        const auto swap = [&]
        {
            ASSERT_EQ (::rename (swapped.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);

            if (c.fromItsFolder)
            {
                makeFolder (swapped, stranger, 0755);
                makeLink (swapped.getChildFile ("sub"), at ("victim"), stranger);
            }
            else if (c.link)
            {
                makeLink (swapped, at ("victim"), stranger);
            }
            else
            {
                makeFolder (swapped, stranger, 0755);
            }
        };

        // The current folder's parent is swapped as the render reads the factory kits, once the arguments are
        // read and before an output is opened; the others while the render runs.
        Outcome outcome;

        if (c.fromItsFolder)
        {
            CallHold hold ("open", CallHold::after, "/default.kvprsb");
            const auto held = runHeld (
                bytesOf (args), fixture.tmp, hold, {}, SIGINT, 0, [&swap] (const juce::String&) { swap(); },
                Launch().in (folder));
            EXPECT_FALSE (held.heldAt.isEmpty()) << "the render never got where it is held";
            outcome = held.outcome;
        }
        else
        {
            outcome = runProgram (args, fixture.tmp, Launch().pausedWhileRendering (folder, swap).keepingOverrides());
        }

        EXPECT_EQ (outcome.exitCode, 0) << outcome.output;

        // The outputs in the folder that was checked, wherever it is now, and nothing of them anywhere else.
        const auto landedIn = c.fromItsFolder ? moved.getChildFile ("sub") : moved;
        expectTheOutputsIn (landedIn, "x.wav", "x-busses.wav", "s.kvstate");
        EXPECT_EQ (
            outcome.output.upToFirstOccurrenceOf ("\n", true, false) +
                outcome.output.fromFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("\n", true, false),
            "wrote " + landedIn.getFullPathName() + "/s.kvstate\nwrote " + landedIn.getFullPathName() + "/x.wav\n");
        EXPECT_EQ (contentsOf (at ("victim")), victimBefore);

        if (! c.link)
        {
            EXPECT_TRUE (contentsOf (swapped).empty()) << "the new folder got something of the render";
        }

        EXPECT_EQ (numTemporaryFiles (fixture.root.getFile(), true), 0);
    }
}

namespace
{
/** Every entry under folder, by its path there, with its kind, mode, owner and group, and a file's text. */
std::set<std::string> treeOf (const juce::File& folder)
{
    std::set<std::string> tree;
    std::error_code error;
    const auto top = folder.getFullPathName().toStdString();

    for (fs::recursive_directory_iterator entry (top, error), end; ! error && entry != end; entry.increment (error))
    {
        struct stat info
        {
        };

        const auto path = entry->path().string();

        if (::lstat (path.c_str(), &info) != 0)
            continue;

        auto line = path.substr (top.size()) + " " + std::to_string (info.st_mode) + " " +
                    std::to_string (info.st_uid) + ":" + std::to_string (info.st_gid);

        if (S_ISREG (info.st_mode))
            line += " " + juce::File (path).loadFileAsString().toStdString();

        tree.insert (line);
    }

    return tree;
}
} // namespace

TEST (RenderOutputs, ARenderReadsAndWritesNoSettingsAndNothingInTheFoldersTheVariablesName)
{
    // The plug-in's settings stay in memory while it renders, and so do those of the settings tool that the
    // toolkit starts: nothing is read or written in the folders that TMPDIR, HOME and XDG_CONFIG_HOME name,
    // whoever owns them and whatever is put in them. Here another user owns the temporary folder and has put in
    // it a link to a private folder of root's and a third user's private folder; the settings folder holds
    // settings that name root's private preset bank.
    if (! runsAsRoot())
        GTEST_SKIP() << "only root can give the folders to other users";

    constexpr uid_t thirdUser = 4321;
    Fixture fixture;
    fixture.finish();
    const auto at = [&fixture] (const juce::String& path) { return fixture.real (path); };
    makeFolder (at ("private"), 0, 0700);
    ASSERT_TRUE (at ("private/bank.kvprsb").replaceWithText ("root's own"));
    makeFolder (at ("t"), stranger, 0755);
    makeFolder (at ("t/third"), thirdUser, 0700);
    ASSERT_TRUE (at ("t/third/notes.txt").replaceWithText ("the third user's"));
    makeLink (at ("t/karvelon-settings"), at ("private"), stranger);
    makeFolder (at ("home"), 0, 0755);
    makeFolder (at ("config"), 0, 0755);
    ASSERT_TRUE (at ("config/Quolmar/Karvelon").createDirectory());
    ASSERT_TRUE (at ("config/Quolmar/Karvelon/Karvelon.ini")
                     .replaceWithText ("<UserSettings><ResourcesSettings><Presets default=\"userDefinedPresets\" "
                                       "file=\"" +
                                       at ("private/bank.kvprsb").getFullPathName() +
                                       "\"/></ResourcesSettings></UserSettings>"));

    const juce::StringArray watched { "private", "t", "home", "config" };
    std::map<juce::String, std::set<std::string>> before;

    for (const auto& folder : watched)
        before[folder] = treeOf (at (folder));

    // The temporary folder another user's, as above, or one that is not there, which nothing makes.
    for (const auto* temporary : { "t", "gone" })
    {
        SCOPED_TRACE (temporary);
        const CallTrace trace (fixture.root.getFile().getChildFile ("trace.txt"));
        ASSERT_TRUE (trace.isOpen());
        auto environment = trace.environment();
        environment.push_back ("TMPDIR=" + at (temporary).getFullPathName().toStdString());
        environment.push_back ("HOME=" + at ("home").getFullPathName().toStdString());
        environment.push_back ("XDG_CONFIG_HOME=" + at ("config").getFullPathName().toStdString());

        auto args = onePass;
        args.addArray ({ "--save-state", fixture.out.getFullPathName() + "/s.kvstate",
                         fixture.out.getFullPathName() + "/song.wav" });
        const auto outcome = runProgram (args, fixture.tmp, Launch().with (environment).keepingOverrides());
        ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
        expectTheOutputsIn (fixture.out, "song.wav", "song-busses.wav", "s.kvstate");
        EXPECT_FALSE (at ("gone").exists());

        for (const auto& folder : watched)
        {
            EXPECT_EQ (treeOf (at (folder)), before[folder]) << folder;

            for (const auto& line : juce::StringArray::fromLines (trace.read()))
                EXPECT_FALSE (line.contains (at (folder).getFullPathName())) << line;
        }
    }
}

// The inputs, too, are read in the folder their paths were checked in. Whoever may rename the inputs' folder
// moves it away once the arguments are read and puts another at its name, with other inputs of the same names:
// the render plays what was checked, as a render of those inputs where nothing is moved plays it.
TEST (RenderOutputs, EveryInputIsReadInTheFolderItsPathWasCheckedIn)
{
    const auto chain = [] (int lastSlot)
    {
        return "<PluginState application=\"Karvelon\"><KVState><ChainPatterns first=\"0\" last=\"" +
               std::to_string (lastSlot) + "\" bank=\"0\"/></KVState></PluginState>";
    };

    // One note struck on the file's first tick, the file ending ticks later.
    const auto oneNote = [] (std::uint32_t ticks)
    {
        using namespace MidiFileBytes;
        const auto file = header (0, 1, 96) +
                          track (Bytes { 0x00, 0x99, 36, 100 } + number (ticks) + Bytes { 0x89, 36, 0 } + endOfTrack);
        return std::string (file.begin(), file.end());
    };

    const auto bytesIn = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return std::string ((const char*) bytes.getData(), bytes.getSize());
    };

    const struct
    {
        const char* what;
        juce::StringArray options; // the input's path follows
        const char* name;
        std::string checked, putInItsPlace; // two inputs that make renders of different lengths
    } cases[] = {
        { "a state whose chain plays", { "--bars", "1", "--state" }, "song.kvstate", chain (0), chain (1) },
        { "a MIDI file", { "--midi" }, "song.mid", oneNote (96), oneNote (960) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture fixture;
        const auto in = fixture.root.getFile().getChildFile ("in"),
                   other = fixture.root.getFile().getChildFile ("other"),
                   moved = fixture.root.getFile().getChildFile ("in.moved");
        ASSERT_TRUE (in.createDirectory() && other.createDirectory());
        ASSERT_TRUE (in.getChildFile (c.name).replaceWithData (c.checked.data(), c.checked.size()));
        ASSERT_TRUE (other.getChildFile (c.name).replaceWithData (c.putInItsPlace.data(), c.putInItsPlace.size()));

        const auto render = [&] (const juce::File& folder, const char* mix, CallHold* hold)
        {
            auto args = c.options;
            args.addArray (
                { folder.getChildFile (c.name).getFullPathName(), fixture.out.getChildFile (mix).getFullPathName() });

            if (hold == nullptr)
                return runProgram (args, fixture.tmp);

            // Swapped as the render looks at its outputs, once its inputs are checked and before one is read.
            const auto held = runHeld (
                bytesOf (args), fixture.tmp, *hold, {}, SIGINT, 0,
                [&] (const juce::String&)
                {
                    ASSERT_EQ (::rename (in.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
                    ASSERT_EQ (::rename (other.getFullPathName().toRawUTF8(), in.getFullPathName().toRawUTF8()), 0);
                });
            EXPECT_FALSE (held.heldAt.isEmpty()) << "the render never got where it is held";
            return held.outcome;
        };

        const auto checkedAlone = render (in, "checked.wav", nullptr);
        const auto otherAlone = render (other, "other.wav", nullptr);
        ASSERT_EQ (checkedAlone.exitCode, 0) << checkedAlone.output;
        ASSERT_EQ (otherAlone.exitCode, 0) << otherAlone.output;
        ASSERT_NE (fixture.out.getChildFile ("checked.wav").getSize(), fixture.out.getChildFile ("other.wav").getSize())
            << "the two inputs must make renders that tell them apart";

        CallHold hold ("open", CallHold::before, fixture.out.getChildFile ("x.wav").getFullPathName().toStdString());
        const auto outcome = render (in, "x.wav", &hold);
        EXPECT_EQ (outcome.exitCode, 0) << outcome.output;

        juce::MemoryBlock played, expected;
        ASSERT_TRUE (fixture.out.getChildFile ("x.wav").loadFileAsData (played));
        ASSERT_TRUE (fixture.out.getChildFile ("checked.wav").loadFileAsData (expected));
        EXPECT_EQ (played.getSize(), expected.getSize());
        EXPECT_TRUE (played == expected) << "the render played another input than the one checked";
        EXPECT_EQ (bytesIn (moved.getChildFile (c.name)), c.checked);
        EXPECT_EQ (bytesIn (in.getChildFile (c.name)), c.putInItsPlace);
    }
}

// Folders missing under two parents are two folders, whatever their names: each output goes into the one made
// under its own parent, as its path names it, and nothing of it into the other.
TEST (RenderOutputs, FoldersOfOneNameMadeUnderTwoParentsAreTwoFolders)
{
    const struct
    {
        const char* what;
        const char* stateFolder; // under out/, where the state is saved
        const char* mixFolder;   // under out/, where the mix and the busses are written
        const char* made[2];     // the folders that are there once the arguments are read, under out/
    } cases[] = {
        { "under two folders that are there", "A/new", "B/new", { "A", "B" } },
        { "under two folders made with them", "A/new", "B/new", {} },
        { "one inside the other", "new/new", "new", {} },
    };

    // The names in folder, "/" after a folder's.
    const auto namesIn = [] (const juce::File& folder)
    {
        std::set<std::string> names;

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.insert ((entry.getFileName() + (entry.isDirectory() ? "/" : "")).toStdString());

        return names;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture fixture;
        const auto out = fixture.real ("out");

        for (const auto* folder : c.made)
        {
            if (folder != nullptr)
            {
                ASSERT_TRUE (out.getChildFile (folder).createDirectory());
            }
        }

        const auto stateFolder = out.getChildFile (c.stateFolder), mixFolder = out.getChildFile (c.mixFolder);
        auto args = onePass;
        args.addArray (
            { "--save-state", stateFolder.getFullPathName() + "/s.kvstate", mixFolder.getFullPathName() + "/x.wav" });
        const auto outcome = runProgram (args, fixture.tmp);

        EXPECT_EQ (outcome.exitCode, 0) << outcome.output;
        EXPECT_TRUE (outcome.output.startsWith ("wrote " + stateFolder.getFullPathName() + "/s.kvstate\nwrote " +
                                                mixFolder.getFullPathName() + "/x.wav\nwrote " +
                                                mixFolder.getFullPathName() + "/x-busses.wav\n"))
            << outcome.output;

        // The state's folder holds the state alone; the mix's its two files, and the state's folder where that
        // is inside it.
        std::set<std::string> inMixFolder { "x-busses.wav", "x.wav" };

        if (stateFolder.getParentDirectory() == mixFolder)
            inMixFolder.insert (stateFolder.getFileName().toStdString() + "/");

        EXPECT_EQ (namesIn (stateFolder), std::set<std::string> { "s.kvstate" });
        EXPECT_EQ (namesIn (mixFolder), inMixFolder);

        juce::MemoryBlock saved;
        EXPECT_TRUE (stateFolder.getChildFile ("s.kvstate").loadFileAsData (saved));
        EXPECT_NE (StateBlob::decode (saved.getData(), (int) saved.getSize()), nullptr);
        EXPECT_EQ (mixFolder.getChildFile ("x.wav").getSize(), Reference::get().mixBytes);
        EXPECT_EQ (mixFolder.getChildFile ("x-busses.wav").getSize(), Reference::get().bussesBytes);
    }
}

// The folders a render makes for its outputs, and its named temporary files, are removed where they were made,
// through the folders they were made in, whoever has moved those folders away and put a link to someone else's
// folder in their place: neither the render's own clean-up nor a second signal removes anything at the link's
// end. Root renders into a shared folder's nd/, whose owner moves it away once the render has made newA/newB in
// it and put a link to root's folder m/, which holds empty folders of the same names, in its place; where the
// files are written under temporary names, m/newA/newB holds folders named as those files, with a file in each.
TEST (RenderOutputs, WhatTheRenderMadeIsRemovedWhereItMadeItWhateverIsPutInItsPlace)
{
    if (! runsAsRoot())
        GTEST_SKIP() << "only root can give the folders to another user";

    const struct
    {
        const char* what;
        bool withoutUnnamedFiles;
        int numSignals;
        bool failure; // a named pipe put at the state's name as the folders are swapped
        int exitCode;
        const char* says; // nullptr: not asked
    } cases[] = {
        { "a render that fails", false, 0, true, 1, "cannot write \"{nd}/s.kvstate\": it is a named pipe" },
        { "a stop", false, 1, false, 130, "interrupted" },
        { "a second signal", false, 2, false, 130, nullptr },
        { "a second signal, the files written under temporary names", true, 2, false, 130, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture fixture;
        fixture.finish();
        const auto at = [&fixture] (const juce::String& path) { return fixture.real (path); };
        makeFolder (at ("S"), 0, 01777);
        makeFolder (at ("S/nd"), stranger, 0755);
        makeFolder (at ("m"), 0, 0700);
        makeFolder (at ("m/newA"), 0, 0700);
        makeFolder (at ("m/newA/newB"), 0, 0700);

        const auto nd = at ("S/nd"), moved = at ("S/nd.moved");
        auto args = onePass;
        args.addArray (
            { "--save-state", nd.getFullPathName() + "/s.kvstate", nd.getFullPathName() + "/newA/newB/x.wav" });

        // Held once both WAV files are made: the busses' file, unnamed or under its temporary name.
        const auto newB = nd.getFullPathName() + "/newA/newB/";
        CallHold hold ("open", CallHold::after, (newB + (c.withoutUnnamedFiles ? "x-busses_temp" : ".")).toStdString(),
                       c.withoutUnnamedFiles ? 0 : 1);

        std::set<std::string> victimBefore;
        const auto swap = [&] (const juce::String&)
        {
            // Folders named as the render's temporary files, where the render would look for them by name.
            for (const auto& entry : contentsOf (juce::File (newB)))
                if (entry.find ("_temp") != std::string::npos)
                {
                    const auto name = juce::String (entry.substr (0, entry.find ('=')));
                    ASSERT_TRUE (at ("m/newA/newB").getChildFile (name).createDirectory());
                    ASSERT_TRUE (at ("m/newA/newB").getChildFile (name).getChildFile ("theirs").replaceWithText ("x"));
                }

            victimBefore = contentsOf (at ("m/newA/newB"));
            ASSERT_EQ (::rename (nd.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
            makeLink (nd, at ("m"), stranger);

            if (c.failure)
            {
                ASSERT_EQ (::mkfifo (moved.getChildFile ("s.kvstate").getFullPathName().toRawUTF8(), 0644), 0);
            }
        };

        const auto held =
            runHeld (bytesOf (args), fixture.tmp, hold,
                     c.withoutUnnamedFiles ? std::vector<std::string> { noUnnamedFiles } : std::vector<std::string>(),
                     SIGINT, c.numSignals, swap);
        EXPECT_FALSE (held.heldAt.isEmpty()) << "the render never got where it is held";
        EXPECT_EQ (held.outcome.exitCode, c.exitCode) << held.outcome.output;

        if (c.says != nullptr)
        {
            EXPECT_TRUE (held.outcome.output.contains (juce::String (c.says).replace ("{nd}", nd.getFullPathName())))
                << held.outcome.output;
        }

        // Root's folders, and what they hold, stay; the render's own went from where it made them.
        EXPECT_TRUE (at ("m/newA/newB").isDirectory());
        EXPECT_EQ (contentsOf (at ("m/newA/newB")), victimBefore);
        EXPECT_EQ (victimBefore.size(), c.withoutUnnamedFiles ? 2u : 0u);

        for (const auto& entry : victimBefore)
            EXPECT_EQ (at ("m/newA/newB")
                           .getChildFile (juce::String (entry).dropLastCharacters (1))
                           .getChildFile ("theirs")
                           .loadFileAsString(),
                       "x");
        EXPECT_EQ (contentsOf (moved), c.failure ? std::set<std::string> { "s.kvstate|" } : std::set<std::string>());
        EXPECT_FALSE (moved.getChildFile ("newA").exists()) << "a folder made for the outputs was left";
        EXPECT_EQ (numTemporaryFiles (moved, true), 0);
        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

// An old output removed just as the render looks at it to take its identity leaves nothing to take it from: the
// new file takes its place as it was written, the saver's alone, and the render succeeds.
TEST (RenderOutputs, AnOldOutputRemovedAsItIsReplacedLeavesTheNewFileTheSaversAlone)
{
    const auto& reference = Reference::get();
    Fixture fixture;
    const auto song = fixture.out.getChildFile ("song.wav");
    ASSERT_EQ (::chmod (song.getFullPathName().toRawUTF8(), 0644), 0);
    fixture.finish();

    auto args = onePass;
    args.addArray ({ "--save-state", fixture.out.getFullPathName() + "/state.kvstate", song.getFullPathName() });

    // The mix's old file is opened twice as the arguments are checked and once as the render starts, to try its
    // identity on a file of its own; the fourth time is the look that takes it, once the state is named.
    CallHold hold ("open", CallHold::before, song.getFullPathName().toStdString(), 3);
    auto stateNamed = false;
    const auto held = runHeld (bytesOf (args), fixture.tmp, hold, {}, SIGINT, 0,
                               [&] (const juce::String&)
                               {
                                   stateNamed = numTemporaryFiles (fixture.out) == 1;
                                   EXPECT_TRUE (song.deleteFile());
                               });

    EXPECT_TRUE (stateNamed) << "held before the outputs were made ready to replace the old ones";
    EXPECT_EQ (held.outcome.exitCode, 0) << held.outcome.output;
    EXPECT_EQ (song.getSize(), reference.mixBytes);

    struct stat info
    {
    };

    ASSERT_EQ (::stat (song.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").getSize(), reference.bussesBytes);
    EXPECT_EQ (numTemporaryFiles (fixture.out), 0);
}

TEST (RenderOutputs, ARenderMakesOneDesktopAndSoStartsTheSettingsToolOnce)
{
    // JUCE's desktop asks the system's settings tool for the theme when it is made. The editor makes one; one
    // made anew at shutdown, after JUCE has deleted its own, would start the tool a second time and never go.
    const juce::File tool ("/usr/bin/gsettings");

    if (! tool.existsAsFile())
        GTEST_SKIP() << "no " << tool.getFullPathName() << " here (scripts/setup installs it)";

    Fixture fixture;
    fixture.finish();
    const CallTrace trace (fixture.root.getFile().getChildFile ("trace.txt"));
    ASSERT_TRUE (trace.isOpen());
    auto environment = trace.environment();

    // A display that cannot be reached: the settings a display serves would answer in the tool's place.
    environment.push_back (
        "DISPLAY=" + fixture.root.getFile().getChildFile ("no-display").getFullPathName().toStdString() + ":0");

    auto args = onePass;
    args.add (fixture.out.getChildFile ("song.wav").getFullPathName());
    const auto outcome = runProgram (args, fixture.tmp, Launch().with (environment));
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    int starts = 0;

    for (const auto& line : juce::StringArray::fromLines (trace.read()))
        if (line == "exec " + tool.getFullPathName())
            ++starts;

    EXPECT_EQ (starts, 1);
}
