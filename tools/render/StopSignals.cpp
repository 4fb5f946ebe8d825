#include "StopSignals.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
std::atomic<bool> stopAsked { false }, ending { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

/** A slot's path is written only while its owner holds it reserved, and read by the handler only once the
    handler has taken it from published: the bytes are never written and read at once, and a slot the
    handler has taken is never given out again (the program is ending). */
enum SlotState : int
{
    freeSlot,
    reserved,
    published,
    takenByHandler
};

struct Slot
{
    std::atomic<int> state { freeSlot };
    char path[StopSignals::maxPathBytes];
};

Slot slots[StopSignals::maxTemporaries];

/** The deepest a registered folder is removed: the private settings folder's files lie three levels down. */
constexpr int maxFolderDepth = 8;

bool isDotOrDotDot (const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

/** Removes name, in the folder open as parent, and when it is a folder what it holds first. System calls
    only, as a signal handler may make; links are removed, never followed. */
void removeFromHandler (int parent, const char* name, int depth)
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
                removeFromHandler (folder, entry->d_name, depth - 1);
        }

    ::close (folder);
    ::unlinkat (parent, name, AT_REMOVEDIR);
}

extern "C" void askToStop (int)
{
    if (! stopAsked.exchange (true))
        return;

    // A second signal. One handler ends the program; one that runs meanwhile in another thread waits for it.
    if (ending.exchange (true))
        for (;;)
            ::pause();

    for (auto& slot : slots)
        if (auto expected = (int) published; slot.state.compare_exchange_strong (expected, takenByHandler))
            removeFromHandler (AT_FDCWD, slot.path, maxFolderDepth);

    ::_exit (StopSignals::interruptedStatus);
}
} // namespace

const std::atomic<bool>& StopSignals::install()
{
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

StopSignals::Temporary::Temporary (const char* path)
{
    const auto length = std::strlen (path);

    if (length >= (size_t) maxPathBytes)
        return;

    for (int i = 0; i < maxTemporaries; ++i)
        if (auto expected = (int) freeSlot; slots[i].state.compare_exchange_strong (expected, reserved))
        {
            std::memcpy (slots[i].path, path, length + 1);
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
    if (slot >= 0)
        slots[slot].state.store (published);
}

void StopSignals::Temporary::withdraw()
{
    if (slot < 0)
        return;

    // Only the handler moves a slot on from published, and it keeps what it took.
    auto& state = slots[slot].state;

    if (auto expected = (int) published; ! state.compare_exchange_strong (expected, freeSlot) && expected == reserved)
        state.store (freeSlot);

    slot = -1;
}
