#pragma once

#include <atomic>
#include <csignal>

/**
    How karvelon_render stops on a signal.

    SIGINT, SIGTERM, SIGHUP (its terminal closed), SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM ask the render to
    stop between two cycles, so that it removes its temporary files and the private settings folder and
    keeps the old outputs. A second one of them ends the program at once, with the status of an interrupted
    render: it removes the temporary files and folders registered as Temporary first, since the render that
    would have removed them may be stuck (on a full pipe, a slow disk). One that was ignored when the program
    started stays ignored, as nohup and the background jobs of scripts expect.

    The program's exit status says which outputs it leaves: 130, every old one; 0, every new one. So once
    the outputs begin to take the old ones' place (Replacing), no signal stops that: a second signal that
    arrives meanwhile is dropped, and the program says what it wrote and ends with 0. One that arrives
    after the replacement ends the program at once with 0.

    A second signal never ends the program in the middle of a Critical span, where the program makes
    something that it must remove again and then registers it, or removes something registered: it ends the
    program as the span ends. So whenever it removes the registered files, everything made and not yet
    removed is registered.

    SIGXFSZ is ignored: a write past the file-size limit then fails as a write, and the render that failed
    is cleaned up as any other. SIGPIPE is ignored: a render whose output goes into a pipe that nobody reads
    any more (piped into a program that has ended) still writes its files; only its messages are lost.
*/
struct StopSignals
{
    /** The signals that ask the render to stop. */
    static constexpr int stopping[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM };

    /** The status the program ends with on a second stopping signal before its outputs are replaced: a
        shell's for a program stopped by SIGINT. */
    static constexpr int interruptedStatus = 130;

    /** Sets the signals' handling up; the flag returned turns true on the first stopping signal. */
    static const std::atomic<bool>& install();

    /** The most temporary files registered at once. */
    static constexpr int maxTemporaries = 8;

    /** The longest path registered, its terminating zero included. */
    static constexpr int maxPathBytes = 4096;

    /**
        A temporary file or folder that a second stopping signal removes: a folder with all it holds, or
        folders that the program made one inside the other, each only while it is empty. Its path is copied
        into a buffer of its own before the file is made, since the signal handler may neither allocate nor
        read what the program is changing; the handler sees it only once published. A path that does not
        fit, or one past maxTemporaries, is not registered: a second signal leaves that file.
    */
    class Temporary
    {
    public:
        /** Prepares the path of a file, or of a folder removed with all it holds; the handler does not see
            it yet. */
        explicit Temporary (const char* path);

        /** Prepares the deepest of madeFolders folders, one inside the other, that the program made: each
            is removed while it is empty, the deepest first, and nothing else. */
        Temporary (const char* deepestFolder, int madeFolders);

        /** Withdraws it. */
        ~Temporary();

        /** From now on a second signal removes the file. Called once the file is made: whatever stood at
            the name before is not the program's to remove. */
        void publish();

        /** The handler no longer removes the file: it has been moved into place, or removed. */
        void withdraw();

        /** Removes the file now, as a second signal would, and withdraws it, in a Critical span: a second
            signal meanwhile ends the program once it is done, never with the file half removed. */
        void remove();

        /** Whether the path found room. */
        bool isRegistered() const { return slot >= 0; }

    private:
        int slot = -1;

        Temporary (const Temporary&) = delete;
        Temporary& operator= (const Temporary&) = delete;
    };

    /**
        While one lives, in the thread that makes the render's files, a second stopping signal waits for it
        to end. Where the program is ending already (a second signal's handler runs in another thread), it
        waits for the end instead of making anything more. Spans may nest.
    */
    class Critical
    {
    public:
        Critical();
        ~Critical();

    private:
        Critical (const Critical&) = delete;
        Critical& operator= (const Critical&) = delete;
    };

    /**
        The span in which the outputs take the old ones' place, a Critical one: a second signal that
        arrives in it is dropped, and one after it ends the program with 0, since the outputs are new.
    */
    class Replacing
    {
    public:
        Replacing();
        ~Replacing();

    private:
        Critical critical;

        Replacing (const Replacing&) = delete;
        Replacing& operator= (const Replacing&) = delete;
    };
};
