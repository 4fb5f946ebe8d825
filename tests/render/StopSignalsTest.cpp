// How karvelon_render sets up its signals, in this process: what each signal's disposition becomes; and, in a
// child of this process, what a second stopping signal does with the temporary files.

#include "StopSignals.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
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

TEST (StopSignals, ASecondSignalRemovesThePublishedTemporariesAndEndsTheProgramAsInterrupted)
{
    // A child of this process registers its files as the render does, tells it is ready, waits for the first
    // signal and says it saw it, and then never ends on its own: only the second signal's handler ends it.
    // Only the published files are the handler's to remove, a folder with all it holds (not what a link in it
    // leads to): one withdrawn (moved into place) stays, and so does one only prepared (a name is published
    // once the program has made the file: what stood at it before is someone else's).
    const struct
    {
        int first, second;
    } cases[] = { { SIGINT, SIGINT },   { SIGTERM, SIGTERM }, { SIGHUP, SIGQUIT },
                  { SIGUSR1, SIGUSR2 }, { SIGALRM, SIGINT },  { SIGINT, SIGALRM } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (::strsignal (c.first)) + ", then " + ::strsignal (c.second));
        const juce::TemporaryFile folderHolder ("stop-signals");
        const auto folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());

        const auto path = [&folder] (const char* name)
        { return folder.getChildFile (name).getFullPathName().toStdString(); };
        const auto published = path ("mix_temp1.wav"), withdrawn = path ("busses_temp2.wav"),
                   prepared = path ("state_temp3.wav"), publishedFolder = path ("settings");

        for (const auto& file : { published, withdrawn, prepared })
            ASSERT_TRUE (juce::File (file).create());

        const auto outside = folder.getChildFile ("outside");
        const auto deepest = folder.getChildFile ("settings/Quolmar/Karvelon");
        ASSERT_TRUE (outside.replaceWithText ("kept"));
        ASSERT_TRUE (deepest.getChildFile ("empty").createDirectory());
        ASSERT_TRUE (deepest.getChildFile ("Karvelon.ini").replaceWithText ("settings"));
        ASSERT_TRUE (outside.createSymbolicLink (deepest.getChildFile ("link"), false));

        int pipeEnds[2];
        ASSERT_EQ (::pipe2 (pipeEnds, O_CLOEXEC), 0);

        const auto pid = ::fork();

        if (pid == 0)
        {
            // Only async-signal-safe calls from here: this process has other threads.
            for (const auto signal : StopSignals::stopping)
                ::signal (signal, SIG_DFL);

            sigset_t none;
            sigemptyset (&none);
            ::sigprocmask (SIG_SETMASK, &none, nullptr);

            const auto& stopAsked = StopSignals::install();

            if (stopAsked.load())
                ::_exit (3);

            StopSignals::Temporary publishedFile (published.c_str());
            StopSignals::Temporary withdrawnFile (withdrawn.c_str());
            StopSignals::Temporary preparedFile (prepared.c_str());
            StopSignals::Temporary settings (publishedFolder.c_str());
            publishedFile.publish();
            settings.publish();
            withdrawnFile.publish();
            withdrawnFile.withdraw();

            if (::write (pipeEnds[1], "r", 1) != 1)
                ::_exit (5);

            while (! stopAsked.load())
            {
            }

            if (::write (pipeEnds[1], "s", 1) != 1)
                ::_exit (6);

            for (;;)
                ::pause();
        }

        ::close (pipeEnds[1]);
        ASSERT_GT (pid, 0);

        const auto next = [&pipeEnds]
        {
            char said = 0;
            return ::read (pipeEnds[0], &said, 1) == 1 ? said : '\0';
        };

        const auto ready = next() == 'r';
        EXPECT_TRUE (ready) << "the child did not get ready";

        if (ready)
            ::kill (pid, c.first);

        const auto sawFirst = ready && next() == 's';
        EXPECT_TRUE (! ready || sawFirst) << "the child did not see the first signal";

        // Once the second signal is sent the child ends by itself; otherwise it is ended here.
        ::kill (pid, sawFirst ? c.second : SIGKILL);
        ::close (pipeEnds[0]);

        int status = 0;
        ::waitpid (pid, &status, 0);

        EXPECT_TRUE (WIFEXITED (status)) << "ended by "
                                         << (WIFSIGNALED (status) ? ::strsignal (WTERMSIG (status)) : "?");
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 130);
        EXPECT_FALSE (juce::File (published).exists());
        EXPECT_FALSE (juce::File (publishedFolder).exists());
        EXPECT_TRUE (juce::File (withdrawn).exists());
        EXPECT_TRUE (juce::File (prepared).exists());
        EXPECT_EQ (outside.loadFileAsString(), "kept");
        folder.deleteRecursively();
    }
}

TEST (StopSignals, APathAsLongAsASlotTakesIsRegisteredWholeAndALongerOneIsNot)
{
    // A file at the end of a path of exactly so many bytes, in folders of long names: removed through its
    // registration (as a second signal's handler removes it) only when the path was kept whole.
    const juce::TemporaryFile rootHolder ("long-paths");
    const auto root = rootHolder.getFile();
    ASSERT_TRUE (root.createDirectory());

    const auto pathOfLength = [&root] (size_t length)
    {
        auto path = root.getFullPathName().toStdString();

        while (path.size() + 1 + 200 < length)
            path += "/" + std::string (199, 'f');

        return path + "/" + std::string (length - path.size() - 1, 'x');
    };

    const struct
    {
        size_t length;
        bool registered;
    } cases[] = { { StopSignals::maxPathBytes - 1, true },
                  { StopSignals::maxPathBytes, false },
                  { StopSignals::maxPathBytes + 1000, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.length) + " bytes");
        const auto path = pathOfLength (c.length);
        ASSERT_EQ (path.size(), c.length);

        if (c.registered)
        {
            for (auto slash = path.find ('/', root.getFullPathName().length() + 1); slash != std::string::npos;
                 slash = path.find ('/', slash + 1))
                ASSERT_TRUE (::mkdir (path.substr (0, slash).c_str(), 0700) == 0 || errno == EEXIST);

            const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE (fd, 0) << std::strerror (errno);
            ::close (fd);
        }

        StopSignals::Temporary registration (path.c_str());
        EXPECT_EQ (registration.isRegistered(), c.registered);
        registration.publish();
        registration.remove();

        if (c.registered)
        {
            EXPECT_NE (::access (path.c_str(), F_OK), 0) << "the file at the longest path was not removed";
        }

        // The slots are free again: every one of them takes a path.
        std::vector<std::unique_ptr<StopSignals::Temporary>> others;

        for (int i = 0; i < StopSignals::maxTemporaries; ++i)
            EXPECT_TRUE (others.emplace_back (std::make_unique<StopSignals::Temporary> ("/nowhere"))->isRegistered());
    }

    root.deleteRecursively();
}

TEST (StopSignals, FoldersTheProgramMadeGoOnlyWhileEmptyTheDeepestFirst)
{
    // Registered as the program makes a/b for an output: removed through the registration (as a second
    // signal's handler removes them), each folder goes only while empty, and one that was never made (making
    // it failed) does not keep the one above it.
    const struct
    {
        const char* what;
        std::vector<const char*> made; // under the test's folder, in order
        const char* otherFile;         // someone else's file put in one of them, or nullptr
        std::vector<const char*> left;
    } cases[] = {
        { "both made", { "a", "a/b" }, nullptr, {} },
        { "the deeper one never made", { "a" }, nullptr, {} },
        { "a file in the deeper one", { "a", "a/b" }, "a/b/theirs", { "a", "a/b" } },
        { "a file beside the deeper one", { "a", "a/b" }, "a/theirs", { "a" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::TemporaryFile rootHolder ("made-folders");
        const auto root = rootHolder.getFile();
        ASSERT_TRUE (root.createDirectory());

        StopSignals::Temporary registration (root.getChildFile ("a/b").getFullPathName().toRawUTF8(), 2);
        ASSERT_TRUE (registration.isRegistered());

        for (const auto* folder : c.made)
            ASSERT_EQ (::mkdir (root.getChildFile (folder).getFullPathName().toRawUTF8(), 0700), 0);

        if (c.otherFile != nullptr)
        {
            ASSERT_TRUE (root.getChildFile (c.otherFile).replaceWithText ("theirs"));
        }

        registration.publish();
        registration.remove();

        for (const auto* folder : { "a", "a/b" })
            EXPECT_EQ (root.getChildFile (folder).isDirectory(),
                       std::find_if (c.left.begin(), c.left.end(),
                                     [folder] (const char* left)
                                     { return std::strcmp (left, folder) == 0; }) != c.left.end())
                << folder;

        root.deleteRecursively();
    }
}
