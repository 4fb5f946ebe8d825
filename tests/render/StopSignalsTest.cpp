// How karvelon_render sets up its signals, in this process: what each signal's disposition becomes; and, in a
// child of this process, what a second stopping signal does with the temporary files.

#include "StopSignals.h"
#include "files/FileDescriptor.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

TEST (StopSignals, ASignalIgnoredWhenTheProgramStartsStaysIgnoredAndTheOthersAskToStop)
{
    const int touched[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ, SIGPIPE };
    struct sigaction saved[std::size (touched)];

    for (size_t i = 0; i < std::size (touched); ++i)
        ASSERT_EQ (::sigaction (touched[i], nullptr, &saved[i]), 0);

    const auto handlerOf = [] (int signal)
    {
        struct sigaction action
        {
        };

        ::sigaction (signal, nullptr, &action);
        return action.sa_handler;
    };

    // As nohup starts a program: hang-ups ignored, everything else at its default.
    for (const auto signal : touched)
        ::signal (signal, signal == SIGHUP ? SIG_IGN : SIG_DFL);

    StopSignals::install();

    const auto stopHandler = handlerOf (SIGINT);
    EXPECT_NE (stopHandler, SIG_DFL);
    EXPECT_NE (stopHandler, SIG_IGN);

    for (const auto signal : { SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM })
        EXPECT_EQ (handlerOf (signal), stopHandler) << ::strsignal (signal);

    EXPECT_EQ (handlerOf (SIGHUP), SIG_IGN) << "a render started under nohup must outlive its terminal";
    EXPECT_EQ (handlerOf (SIGXFSZ), SIG_IGN) << "a write past the file-size limit must fail as a write";
    EXPECT_EQ (handlerOf (SIGPIPE), SIG_IGN) << "a closed output stream must not end a render";

    for (size_t i = 0; i < std::size (touched); ++i)
        ::sigaction (touched[i], &saved[i], nullptr);
}

namespace
{
using Kind = StopSignals::Temporary::Kind;

/** Sets the stop signals up in the child of a fork as the program sets them up, from the dispositions a shell
    leaves, whatever this process has made of them; the flag install returns. Async-signal-safe. */
const std::atomic<bool>& installInChild()
{
    for (const auto signal : StopSignals::stopping)
        ::signal (signal, SIG_DFL);

    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);
    return StopSignals::install();
}

/** A folder held open as a path, as the render holds the folders it writes into. */
FileDescriptor openFolder (const juce::File& folder)
{
    return FileDescriptor (::open (folder.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool exists (const juce::File& file)
{
    struct stat info
    {
    };

    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

/** In a child of a fork, once its temporaries are published: tells the parent through toParent that it is
    ready, waits for the first stopping signal, says it saw it, and then never ends on its own: only a second
    signal's handler ends it. Async-signal-safe. */
[[noreturn]] void awaitTwoSignals (int toParent, const std::atomic<bool>& stopAsked)
{
    if (::write (toParent, "r", 1) != 1)
        ::_exit (5);

    while (! stopAsked.load())
    {
    }

    if (::write (toParent, "s", 1) != 1)
        ::_exit (6);

    for (;;)
        ::pause();
}

/** The parent's side of awaitTwoSignals: once child pid is ready, runs whenReady, sends first, and second once
    the child has seen the first (SIGKILL where it never got that far, so that the test ends). The child's exit
    status, or -1 where a signal ended it. */
int stopTwice (pid_t pid, int fromChild, int first, int second, const std::function<void()>& whenReady = {})
{
    const auto next = [fromChild]
    {
        char said = 0;
        return ::read (fromChild, &said, 1) == 1 ? said : '\0';
    };

    const auto ready = next() == 'r';
    EXPECT_TRUE (ready) << "the child did not get ready";

    if (ready && whenReady)
        whenReady();

    if (ready)
        ::kill (pid, first);

    const auto sawFirst = ready && next() == 's';
    EXPECT_TRUE (! ready || sawFirst) << "the child did not see the first signal";
    ::kill (pid, sawFirst ? second : SIGKILL);
    ::close (fromChild);

    int status = 0;
    ::waitpid (pid, &status, 0);
    EXPECT_TRUE (WIFEXITED (status)) << "ended by " << (WIFSIGNALED (status) ? ::strsignal (WTERMSIG (status)) : "?");
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (StopSignals, ASecondSignalRemovesThePublishedTemporariesWhereTheyWereMadeAndEndsTheProgramAsInterrupted)
{
    // A child of this process registers its files as the render does, in work/, held open, tells it is ready,
    // waits for the first signal and says it saw it, and then never ends on its own: only the second signal's
    // handler ends it. Only the published entries are the handler's to remove: a file, and the folders made for
    // the outputs, the deepest first, each
    // while empty. One withdrawn (moved into place) stays, and so does one only prepared (a name is published
    // once the program has made the file: what stood at it before is someone else's). They are removed in the
    // folder they were made in: work/ moved away and a link to another folder put in its place, with entries
    // of the same names there, changes nothing of what goes, and nothing at the link's end goes. A folder
    // found at a file's name is not the program's: it stays with what it holds, and so does a file someone
    // renamed over one of the program's files once it was published.
    const struct
    {
        int first, second;
        bool swapped; // work/ moved to moved/, and a link to victim/ put in its place, before the first signal
    } cases[] = { { SIGINT, SIGINT, false },   { SIGTERM, SIGTERM, false }, { SIGHUP, SIGQUIT, false },
                  { SIGUSR1, SIGUSR2, false }, { SIGALRM, SIGINT, false },  { SIGINT, SIGALRM, false },
                  { SIGINT, SIGTERM, true },   { SIGQUIT, SIGHUP, true } };

    // The names are short enough that a string of them takes no memory of its own: the child of a process
    // with threads may not allocate.
    const char* const entries[] = {
        "mix_t1.wav", "busses_t2.wav", "state_t3.wav", "newA", "folder_t4", "renamed_t5.wav"
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (::strsignal (c.first)) + ", then " + ::strsignal (c.second) +
                      (c.swapped ? ", its folder swapped for a link" : ""));
        const juce::TemporaryFile rootHolder ("stop-signals");
        const auto root = rootHolder.getFile();
        const auto work = root.getChildFile ("work"), moved = root.getChildFile ("moved"),
                   victim = root.getChildFile ("victim");

        // In work/ and in victim/ alike: four files, two empty folders one in the other, and a folder at a
        // temporary file's name, not empty.
        for (const auto& folder : { work, victim })
        {
            ASSERT_TRUE (folder.createDirectory());

            for (const auto* file : { "mix_t1.wav", "busses_t2.wav", "state_t3.wav", "renamed_t5.wav" })
                ASSERT_TRUE (folder.getChildFile (file).create());

            ASSERT_TRUE (folder.getChildFile ("newA/newB").createDirectory());
            ASSERT_TRUE (folder.getChildFile ("folder_t4").createDirectory());
            ASSERT_TRUE (folder.getChildFile ("folder_t4/theirs").replaceWithText ("theirs"));
        }

        const auto theirs = root.getChildFile ("theirs");
        ASSERT_TRUE (theirs.replaceWithText ("theirs"));

        const auto workFolder = openFolder (work), newA = openFolder (work.getChildFile ("newA"));
        ASSERT_TRUE (workFolder.isOpen() && newA.isOpen());

        int pipeEnds[2];
        ASSERT_EQ (::pipe2 (pipeEnds, O_CLOEXEC), 0);

        const auto pid = ::fork();

        if (pid == 0)
        {
            // Only async-signal-safe calls from here: this process has other threads.
            const auto& stopAsked = installInChild();

            if (stopAsked.load())
                ::_exit (3);

            const auto folder = workFolder.get();
            StopSignals::Temporary mix (folder, "mix_t1.wav", Kind::file);
            StopSignals::Temporary busses (folder, "busses_t2.wav", Kind::file);
            StopSignals::Temporary state (folder, "state_t3.wav", Kind::file);
            StopSignals::Temporary madeA (folder, "newA", Kind::madeFolder);
            StopSignals::Temporary madeB (newA.get(), "newB", Kind::madeFolder);
            StopSignals::Temporary notAFile (folder, "folder_t4", Kind::file);
            StopSignals::Temporary renamed (folder, "renamed_t5.wav", Kind::file);

            for (auto* published : { &mix, &madeA, &madeB, &notAFile, &busses, &renamed })
                published->publish();

            busses.withdraw();
            awaitTwoSignals (pipeEnds[1], stopAsked);
        }

        ::close (pipeEnds[1]);
        ASSERT_GT (pid, 0);

        // A file of the test's renamed over one of the program's, and the folder swapped, once all is published.
        const auto status = stopTwice (
            pid, pipeEnds[0], c.first, c.second,
            [&]
            {
                EXPECT_EQ (::rename (theirs.getFullPathName().toRawUTF8(),
                                     work.getChildFile ("renamed_t5.wav").getFullPathName().toRawUTF8()),
                           0);

                if (c.swapped)
                {
                    EXPECT_EQ (::rename (work.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
                    EXPECT_TRUE (victim.createSymbolicLink (work, true));
                }
            });
        EXPECT_EQ (status, 130);

        const auto made = c.swapped ? moved : work;
        const std::vector<std::string> left { "busses_t2.wav", "state_t3.wav", "folder_t4", "renamed_t5.wav" };

        for (const auto* name : entries)
        {
            EXPECT_EQ (exists (made.getChildFile (name)), std::find (left.begin(), left.end(), name) != left.end())
                << name << " where it was made";

            if (c.swapped)
            {
                EXPECT_TRUE (exists (victim.getChildFile (name))) << name << " at the link's end";
            }
        }

        EXPECT_EQ (made.getChildFile ("folder_t4/theirs").loadFileAsString(), "theirs");
        EXPECT_EQ (made.getChildFile ("renamed_t5.wav").loadFileAsString(), "theirs");

        if (c.swapped)
        {
            EXPECT_TRUE (exists (victim.getChildFile ("newA/newB")));
        }

        root.deleteRecursively();
    }
}

TEST (StopSignals, ASecondSignalRemovesEveryPublishedTemporaryHoweverMany)
{
    // A child publishes 300 files in one folder and 100 made folders, each in the one before, sharing the
    // folders' descriptors as the render shares them; it withdraws the first file published, the last, and every
    // seventh between them, as the render withdraws an output moved into place. The second signal removes every
    // other file and every folder, the deepest first (each only while empty), and leaves the withdrawn ones.
    constexpr int numFiles = 300, numFolders = 100;
    const auto withdrawn = [] (int file) { return file == 0 || file == numFiles - 1 || file % 7 == 3; };

    const juce::TemporaryFile rootHolder ("many");
    const auto root = rootHolder.getFile();
    ASSERT_TRUE (root.createDirectory());

    // The folders are made and held here: the child of a process with threads may not allocate, and each name
    // is short enough that a string of it takes no memory of its own.
    std::vector<std::shared_ptr<const FileDescriptor>> folders { std::make_shared<const FileDescriptor> (
        openFolder (root)) };
    std::vector<std::string> fileNames;

    for (int i = 0; i < numFolders; ++i)
    {
        ASSERT_EQ (::mkdirat (folders.back()->get(), "d", 0700), 0);
        folders.push_back (std::make_shared<const FileDescriptor> (
            ::openat (folders.back()->get(), "d", O_PATH | O_DIRECTORY | O_CLOEXEC)));
        ASSERT_TRUE (folders.back()->isOpen());
    }

    for (int i = 0; i < numFiles; ++i)
    {
        fileNames.push_back ("f" + std::to_string (i));
        ASSERT_TRUE (root.getChildFile (fileNames.back()).create());
    }

    int pipeEnds[2];
    ASSERT_EQ (::pipe2 (pipeEnds, O_CLOEXEC), 0);

    const auto pid = ::fork();

    if (pid == 0)
    {
        // Only async-signal-safe calls from here, and no allocation: this process has other threads.
        const auto& stopAsked = installInChild();
        std::optional<StopSignals::Temporary> files[numFiles], made[numFolders];

        for (int i = 0; i < numFolders; ++i)
            made[i].emplace (folders[(size_t) i], "d", Kind::madeFolder).publish();

        for (int i = 0; i < numFiles; ++i)
            files[i].emplace (folders.front(), fileNames[(size_t) i], Kind::file).publish();

        for (int i = 0; i < numFiles; ++i)
            if (withdrawn (i))
                files[i]->withdraw();

        awaitTwoSignals (pipeEnds[1], stopAsked);
    }

    ::close (pipeEnds[1]);
    ASSERT_GT (pid, 0);
    EXPECT_EQ (stopTwice (pid, pipeEnds[0], SIGTERM, SIGINT), 130);

    EXPECT_FALSE (exists (root.getChildFile ("d"))) << "a made folder was left";

    for (int i = 0; i < numFiles; ++i)
        EXPECT_EQ (exists (root.getChildFile (fileNames[(size_t) i])), withdrawn (i)) << fileNames[(size_t) i];

    root.deleteRecursively();
}

TEST (StopSignals, WhatTheProgramRemovesItselfIsOnlyWhatItMadeAndPublished)
{
    // Removed through its registration, in the folder it was registered in: a made folder only while empty
    // (one that was never made does not keep the one above it), a file only as a file (a folder found at its
    // name stays with what it holds) and only the file that was there when it was published (one renamed over
    // it since is someone else's), and nothing that was withdrawn or never published.
    const struct
    {
        const char* what;
        std::vector<const char*> made; // under the test's folder, in order; the last is the one registered
        const char* otherFile;         // someone else's file put under the test's folder, or nullptr
        Kind kind;
        bool publish, withdraw;
        std::vector<const char*> left;
        bool renamedOver = false; // once published, a file of the test's is renamed over the registered one
    } cases[] = {
        { "an empty made folder", { "a", "a/b" }, nullptr, Kind::madeFolder, true, false, { "a" } },
        { "a made folder never made", { "a" }, nullptr, Kind::madeFolder, true, false, { "a" } },
        { "a made folder that holds another's file",
          { "a", "a/b" },
          "a/b/theirs",
          Kind::madeFolder,
          true,
          false,
          { "a", "a/b", "a/b/theirs" } },
        { "a folder at a file's name",
          { "a", "a/b" },
          "a/b/theirs",
          Kind::file,
          true,
          false,
          { "a", "a/b", "a/b/theirs" } },
        { "a file", { "a" }, "a/b", Kind::file, true, false, { "a" } },
        { "a file never published", { "a" }, "a/b", Kind::file, false, false, { "a", "a/b" } },
        { "a file withdrawn", { "a" }, "a/b", Kind::file, true, true, { "a", "a/b" } },
        { "a file renamed over the one published", { "a" }, "a/b", Kind::file, true, false, { "a", "a/b" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::TemporaryFile rootHolder ("removed");
        const auto root = rootHolder.getFile();
        ASSERT_TRUE (root.createDirectory());

        for (const auto* folder : c.made)
            ASSERT_EQ (::mkdir (root.getChildFile (folder).getFullPathName().toRawUTF8(), 0700), 0);

        if (c.otherFile != nullptr)
        {
            ASSERT_TRUE (root.getChildFile (c.otherFile).replaceWithText ("theirs"));
        }

        const auto folder = openFolder (root.getChildFile ("a"));
        ASSERT_TRUE (folder.isOpen());
        StopSignals::Temporary registration (folder.get(), "b", c.kind);
        ASSERT_TRUE (registration.isRegistered());

        if (c.publish)
            registration.publish();

        if (c.renamedOver)
        {
            ASSERT_TRUE (root.getChildFile ("theirs").replaceWithText ("theirs"));
            ASSERT_EQ (::rename (root.getChildFile ("theirs").getFullPathName().toRawUTF8(),
                                 root.getChildFile ("a/b").getFullPathName().toRawUTF8()),
                       0);
        }

        if (c.withdraw)
            registration.withdraw();

        registration.remove();

        for (const auto* path : { "a", "a/b", "a/b/theirs" })
            EXPECT_EQ (exists (root.getChildFile (path)), std::find_if (c.left.begin(), c.left.end(),
                                                                        [path] (const char* left) {
                                                                            return std::strcmp (left, path) == 0;
                                                                        }) != c.left.end())
                << path;

        root.deleteRecursively();
    }
}

TEST (StopSignals, ASecondSignalTakenAsTheReplacingBeginsIsDroppedAndTheProgramGoesOnToSayWhatItWrote)
{
    // A child takes a first stop signal, then a second one in a Critical span, as the span the outputs take the
    // old ones' place in begins: the replacing goes on whatever comes, so the second signal is dropped and the
    // program goes on past the span, to say what it wrote ("w") and end with 0. Taken in a span that does not
    // begin the replacing, the same signal ends the program as the span ends, with 130 and nothing said.
    for (const auto replacingBegins : { true, false })
    {
        SCOPED_TRACE (replacingBegins ? "as the replacing begins" : "in another span");
        int pipeEnds[2];
        ASSERT_EQ (::pipe2 (pipeEnds, O_CLOEXEC), 0);

        const auto pid = ::fork();

        if (pid == 0)
        {
            // Only async-signal-safe calls from here: this process has other threads.
            const auto& stopAsked = installInChild();
            ::raise (SIGTERM);

            if (! stopAsked.load())
                ::_exit (3);

            {
                const StopSignals::Critical span;
                ::raise (SIGINT);

                if (replacingBegins)
                {
                    const StopSignals::Replacing replacing;
                }
            }

            [[maybe_unused]] const auto said = ::write (pipeEnds[1], "w", 1);
            ::_exit (0);
        }

        ::close (pipeEnds[1]);
        ASSERT_GT (pid, 0);

        char said = 0;
        const auto got = ::read (pipeEnds[0], &said, 1);
        ::close (pipeEnds[0]);

        int status = 0;
        ::waitpid (pid, &status, 0);

        EXPECT_TRUE (WIFEXITED (status)) << "ended by "
                                         << (WIFSIGNALED (status) ? ::strsignal (WTERMSIG (status)) : "?");
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, replacingBegins ? 0 : 130);
        EXPECT_EQ (got == 1 ? said : '-', replacingBegins ? 'w' : '-');
    }
}
