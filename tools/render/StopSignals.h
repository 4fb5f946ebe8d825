#pragma once

#include "files/FileDescriptor.h"

#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <sys/types.h>

/**
    How karvelon_render stops on a signal.

    SIGINT, SIGTERM, SIGHUP (its terminal closed), SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM ask the render to
    stop between two cycles, so that it removes its temporary files and the folders it made for them and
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

    /**
        A temporary file or folder of the program's, named in a folder held open, that a second stopping signal
        removes, and that the program removes itself (remove) when it does not keep it. It is removed through
        that folder, not by a path, so that what is removed is in the folder where it was made, whatever has
        been renamed or linked in that folder's place since. However many there are, every one published is
        the handler's to remove: the published ones are linked through themselves, the newest first, and that
        list changes only in a Critical span, so the handler, which runs only outside every span, neither
        allocates nor reads what the program is changing.
    */
    class Temporary
    {
    public:
        enum class Kind
        {
            file,      // removed as a file, while it is the one made: a folder found at its name is not the program's
            madeFolder // a folder the program made, removed while it is empty, after every file
        };

        /** Prepares name, in the folder open as folder (a descriptor of which it keeps); the handler does not
            see it yet. Made folders are removed the last published first: the deepest, when they are
            published as they are made. */
        Temporary (int folder, const std::string& name, Kind);

        /** As above, in a folder held open by whoever shares it: many entries in one folder, or each folder
            made in the one made before, take no descriptor each. */
        Temporary (std::shared_ptr<const FileDescriptor> folder, const std::string& name, Kind);

        /** Withdraws it. */
        ~Temporary();

        /** From now on a second signal removes the file. Called once the file is made: whatever stood at
            the name before is not the program's to remove. A file is known by what stands at its name now,
            and removed only while that stands there: one renamed over it since is someone else's; nothing
            there now leaves nothing to remove. */
        void publish();

        /** Publishes a file known by the device and inode it was made with: what stands at its name is
            removed only while it is that file. (A folder's are not looked at.) */
        void publish (dev_t device, ino_t inode);

        /** The handler no longer removes the file: it has been moved into place, or removed. */
        void withdraw();

        /** Removes the file now, as a second signal would, and withdraws it, in a Critical span: a second
            signal meanwhile ends the program once it is done, never with the file half removed. */
        void remove();

        /** Whether it holds the folder it lies in: one whose folder could not be held (no descriptor was
            left) is removed neither by the handler nor by remove. */
        bool isRegistered() const { return folder >= 0; }

        /** Removes every published one, the files first, then the made folders, the last published first: what a second
           signal's handler does. System calls only; called only where no Critical span is running or can begin. */
        static void removeEveryPublished();

    private:
        FileDescriptor ownFolder;                           // a descriptor of its own of the folder it lies in,
        std::shared_ptr<const FileDescriptor> sharedFolder; // or one shared with others
        int folder = -1;                                    // whichever it holds
        std::string name;
        Kind kind;
        dev_t device = 0; // a file's, as it was made
        ino_t inode = 0;
        bool made = false;                            // published and not withdrawn: the program's to remove
        Temporary *older = nullptr, *newer = nullptr; // its neighbours in the list, while published
        bool listed = false;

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
