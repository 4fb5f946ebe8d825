#include "StopSignals.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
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

/** A slot's entry is written only while its owner holds it reserved, and read by the handler only once the
    handler has taken it from published: the bytes are never written and read at once, and a slot the
    handler has taken is never given out again (the program is ending). */
enum SlotState : int
{
    freeSlot,
    reserved,
    published,
    takenByHandler
};

using Kind = StopSignals::Temporary::Kind;

struct Slot
{
    std::atomic<int> state { freeSlot };
    int folder = -1;
    Kind kind = Kind::file;
    dev_t device = 0; // a file's, as it was made: what stands at its name is removed only while it is that file
    ino_t inode = 0;
    long sequence = 0; // when it was published: made folders go the last made first
    char name[NAME_MAX + 1];
};

Slot slots[StopSignals::maxTemporaries];
std::atomic<long> publishedSoFar { 0 };

/** The deepest a registered folder is removed: the private settings folder's files lie three levels down. */
constexpr int maxFolderDepth = 8;

bool isDotOrDotDot (const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

/** Removes name, in the folder open as parent, and when it is a folder what it holds first. System calls
    only, as a signal handler may make; links are removed, never followed. */
void removeWhole (int parent, const char* name, int depth)
{
    if (::unlinkat (parent, name, 0) == 0 || errno != EISDIR || depth == 0)
        return;

    const auto folder = ::openat (parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (folder < 0)
        return;

    alignas (dirent64) char entries[2048];

    for (ssize_t filled; (filled = ::getdents64 (folder, entries, sizeof (entries))) > 0;)
        for (ssize_t at = 0; at < filled;)
        {
            const auto* entry = reinterpret_cast<const dirent64*> (entries + at);
            at += entry->d_reclen;

            if (! isDotOrDotDot (entry->d_name))
                removeWhole (folder, entry->d_name, depth - 1);
        }

    ::close (folder);
    ::unlinkat (parent, name, AT_REMOVEDIR);
}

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
        case Kind::folderWithAllItHolds:
            removeWhole (folder, name, maxFolderDepth);
            break;
    }
}

/** Removes every published file and folder, the made folders last and the deepest of them first, and ends
    the program with the status that says which outputs it leaves. */
[[noreturn]] void endNow()
{
    bool taken[StopSignals::maxTemporaries] = {};

    for (int i = 0; i < StopSignals::maxTemporaries; ++i)
        if (auto expected = (int) published; slots[i].state.compare_exchange_strong (expected, takenByHandler))
            taken[i] = true;

    for (int i = 0; i < StopSignals::maxTemporaries; ++i)
        if (taken[i] && slots[i].kind != Kind::madeFolder)
            removeEntry (slots[i].folder, slots[i].name, slots[i].kind, slots[i].device, slots[i].inode);

    for (;;)
    {
        auto latest = -1;

        for (int i = 0; i < StopSignals::maxTemporaries; ++i)
            if (taken[i] && slots[i].kind == Kind::madeFolder &&
                (latest < 0 || slots[i].sequence > slots[latest].sequence))
                latest = i;

        if (latest < 0)
            break;

        removeEntry (slots[latest].folder, slots[latest].name, Kind::madeFolder, 0, 0);
        taken[latest] = false;
    }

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
    : folder (FileDescriptor::duplicate (folderOpen)), name (entryName), kind (entryKind)
{
    if (! folder.isOpen() || name.size() > NAME_MAX)
        return;

    for (int i = 0; i < maxTemporaries; ++i)
        if (auto expected = (int) freeSlot; slots[i].state.compare_exchange_strong (expected, reserved))
        {
            slots[i].folder = folder.get();
            slots[i].kind = kind;
            std::memcpy (slots[i].name, name.c_str(), name.size() + 1);
            slot = i;
            return;
        }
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
    else if (::fstatat (folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        publish (info.st_dev, info.st_ino);
}

void StopSignals::Temporary::publish (dev_t madeDevice, ino_t madeInode)
{
    made = true;
    device = madeDevice;
    inode = madeInode;

    if (slot < 0)
        return;

    slots[slot].device = device;
    slots[slot].inode = inode;
    slots[slot].sequence = ++publishedSoFar;
    slots[slot].state.store (published);
}

void StopSignals::Temporary::withdraw()
{
    made = false;

    if (slot < 0)
        return;

    // Only the handler moves a slot on from published, and it keeps what it took.
    auto& state = slots[slot].state;

    // A folder the handler has taken is the handler's, never closed under it: the program is ending.
    if (auto expected = (int) published; state.compare_exchange_strong (expected, freeSlot) || expected == reserved)
        state.store (freeSlot);
    else
        folder.release();

    slot = -1;
}

void StopSignals::Temporary::remove()
{
    // In a Critical span: a second signal that arrives while the file goes waits for the span's end, when
    // the file is gone and withdrawn. Taken back from the handler first, so that the two never remove at
    // once; a handler that took it removes it itself.
    const Critical critical;

    if (auto expected = (int) published;
        made && (slot < 0 || slots[slot].state.compare_exchange_strong (expected, reserved)))
        removeEntry (folder.get(), name.c_str(), kind, device, inode);

    withdraw();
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
