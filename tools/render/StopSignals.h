#pragma once

#include <atomic>
#include <csignal>

/**
    How karvelon_render stops on a signal.

    SIGINT, SIGTERM, SIGHUP (its terminal closed), SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM ask the render to
    stop between two cycles, so that it removes its temporary files and the private settings folder and
    keeps the old outputs. A second one of them ends the program at once, with the status of an interrupted
    render: it removes the temporary files registered as Temporary first, since the render that would have
    removed them may be stuck (on a full pipe, a slow disk). One that was ignored when the program started
    stays ignored, as nohup and the background jobs of scripts expect.

    SIGXFSZ is ignored: a write past the file-size limit then fails as a write, and the render that failed
    is cleaned up as any other. SIGPIPE is ignored: a render whose output goes into a pipe that nobody reads
    any more (piped into a program that has ended) still writes its files; only its messages are lost.
*/
struct StopSignals
{
    /** The signals that ask the render to stop. */
    static constexpr int stopping[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM };

    /** The status the program ends with on a second stopping signal: a shell's for a program stopped by SIGINT. */
    static constexpr int interruptedStatus = 130;

    /** Sets the signals' handling up; the flag returned turns true on the first stopping signal. */
    static const std::atomic<bool>& install();

    /** The most temporary files registered at once. */
    static constexpr int maxTemporaries = 8;

    /** The longest path registered, its terminating zero included. */
    static constexpr int maxPathBytes = 4096;

    /**
        A temporary file or folder that a second stopping signal removes, a folder with all it holds. Its
        path is copied into a buffer of its own before the file is made, since the signal handler may neither
        allocate nor read what the program is changing; the handler sees it only once published. A path that
        does not fit, or one past maxTemporaries, is not registered: a second signal leaves that file.
    */
    class Temporary
    {
    public:
        /** Prepares the path; the handler does not see it yet. */
        explicit Temporary (const char* path);

        /** Withdraws it. */
        ~Temporary();

        /** From now on a second signal removes the file. Called once the file is made: whatever stood at
            the name before is not the program's to remove. */
        void publish();

        /** The handler no longer removes the file: it has been moved into place, or removed. */
        void withdraw();

        /** Whether the path found room. */
        bool isRegistered() const { return slot >= 0; }

    private:
        int slot = -1;

        Temporary (const Temporary&) = delete;
        Temporary& operator= (const Temporary&) = delete;
    };
};
