#include "StopSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<bool> stopAsked { false }, endPending { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

/** Who may act: the program in a Critical span, or a second signal's handler that ends it. Each takes it from
    idle, so the handler never removes files while the program makes one. */
enum Activity : int
{
    idle,
    critical,
    ending
};

std::atomic<int> activity { idle };

/** How far the outputs are replaced, which decides what a second signal does and the status it ends with. */
enum Phase : int
{
    beforeReplacing,
    replacing,
    replaced
};

std::atomic<int> phase { beforeReplacing };

/** The Critical spans the thread is in. */
thread_local int criticalDepth = 0;

using Kind = StopSignals::Temporary::Kind;

/** The newest published Temporary, the others linked from it: changed only in a Critical span. */
StopSignals::Temporary* newestPublished = nullptr;

/** Removes name in folder as kind says, as a signal handler may: a file only while it is the one made, device
    and inode. */
void removeEntry (int folder, const char* name, Kind kind, dev_t device, ino_t inode)
{
    struct stat info
    {
    };

    switch (kind)
    {
        case Kind::file:
            // One renamed over it since is someone else's. (Between the look and the removal no other can be
            // told apart: the system removes by name only.)
            if (::fstatat (folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == device &&
                info.st_ino == inode)
                ::unlinkat (folder, name, 0);
            break;
        case Kind::madeFolder:
            // Only while empty: whatever someone else put in it keeps it, and the folders above it.
            ::unlinkat (folder, name, AT_REMOVEDIR);
            break;
    }
}

/** Removes every published file and folder and ends the program with the status that says which outputs it
    leaves. The program is in no Critical span and begins none from now on: the published ones stay as they
    are. */
[[noreturn]] void endNow()
{
    StopSignals::Temporary::removeEveryPublished();
    ::_exit (phase.load() == replaced ? 0 : StopSignals::interruptedStatus);
}

/** Ends the program unless it is in a Critical span, which then ends it as the span ends, or is ending. */
void endUnlessBusy()
{
    if (auto expected = (int) idle; activity.compare_exchange_strong (expected, ending))
        endNow();
}

extern "C" void askToStop (int)
{
    if (! stopAsked.exchange (true))
        return;

    // A second signal. The outputs that are taking the old ones' place finish doing so.
    if (phase.load() == replacing)
        return;

    endPending.store (true);
    endUnlessBusy();
}
} // namespace

const std::atomic<bool>& StopSignals::install()
{
    stopAsked = false;
    endPending = false;
    activity = idle;
    phase = beforeReplacing;

    ::signal (SIGXFSZ, SIG_IGN);
    ::signal (SIGPIPE, SIG_IGN);

    struct sigaction action
    {
    };

    action.sa_handler = askToStop;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const auto signal : stopping)
    {
        struct sigaction previous
        {
        };

        if (::sigaction (signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction (signal, &action, nullptr);
    }

    return stopAsked;
}

//==============================================================================
StopSignals::Temporary::Temporary (int folderOpen, const std::string& entryName, Kind entryKind)
    : ownFolder (FileDescriptor::duplicate (folderOpen)), folder (ownFolder.get()), name (entryName), kind (entryKind)
{
}

StopSignals::Temporary::Temporary (std::shared_ptr<const FileDescriptor> folderHeld, const std::string& entryName,
                                   Kind entryKind)
    : sharedFolder (std::move (folderHeld)), folder (sharedFolder != nullptr ? sharedFolder->get() : -1),
      name (entryName), kind (entryKind)
{
}

StopSignals::Temporary::~Temporary()
{
    withdraw();
}

void StopSignals::Temporary::publish()
{
    struct stat info
    {
    };

    if (kind != Kind::file)
        publish (0, 0);
    else if (isRegistered() && ::fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        publish (info.st_dev, info.st_ino);
}

void StopSignals::Temporary::publish (dev_t madeDevice, ino_t madeInode)
{
    // In a Critical span: the handler never finds the list half changed.
    const Critical critical;
    made = true;
    device = madeDevice;
    inode = madeInode;

    if (listed || ! isRegistered())
        return;

    older = newestPublished;
    newer = nullptr;

    if (older != nullptr)
        older->newer = this;

    newestPublished = this;
    listed = true;
}

void StopSignals::Temporary::withdraw()
{
    const Critical critical;
    made = false;

    if (! listed)
        return;

    (newer != nullptr ? newer->older : newestPublished) = older;

    if (older != nullptr)
        older->newer = newer;

    older = newer = nullptr;
    listed = false;
}

void StopSignals::Temporary::remove()
{
    // In a Critical span: a second signal that arrives while the file goes waits for the span's end, when
    // the file is gone and withdrawn.
    const Critical critical;

    if (made && isRegistered())
        removeEntry (folder, name.c_str(), kind, device, inode);

    withdraw();
}

void StopSignals::Temporary::removeEveryPublished()
{
    const auto* oldest = newestPublished;

    while (oldest != nullptr && oldest->older != nullptr)
        oldest = oldest->older;

    // The files in the order they were published.
    for (const auto* entry = oldest; entry != nullptr; entry = entry->newer)
        if (entry->kind != Kind::madeFolder)
            removeEntry (entry->folder, entry->name.c_str(), entry->kind, entry->device, entry->inode);

    // The newest first: a folder made in another goes before it.
    for (const auto* entry = newestPublished; entry != nullptr; entry = entry->older)
        if (entry->kind == Kind::madeFolder)
            removeEntry (entry->folder, entry->name.c_str(), entry->kind, entry->device, entry->inode);
}

//==============================================================================
StopSignals::Critical::Critical()
{
    if (criticalDepth++ > 0)
        return;

    for (auto expected = (int) idle; ! activity.compare_exchange_strong (expected, critical); expected = idle)
    {
        // A second signal's handler in another thread removes what is registered and ends the program:
        // nothing more is made meanwhile.
        if (expected == ending)
            for (;;)
                ::pause();

        std::this_thread::yield();
    }
}

StopSignals::Critical::~Critical()
{
    if (--criticalDepth > 0)
        return;

    activity.store (idle);

    if (endPending.load())
        endUnlessBusy();
}

StopSignals::Replacing::Replacing()
{
    phase.store (replacing);

    // A second signal taken while the span began counts as one taken in it.
    endPending.store (false);
}

StopSignals::Replacing::~Replacing()
{
    phase.store (replaced);
}
