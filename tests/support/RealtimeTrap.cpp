/*
 * Counts, on threads marked with a ScopedMark, the calls a real-time thread should not make: lock
 * calls, blocking waits and contended try-locks. The binary defines the pthread, semaphore, yield
 * and sleep functions itself; each definition notes the offence through note() and then forwards
 * to the next definition, found once by dlsym(RTLD_NEXT). note() counts on the trap the thread is
 * marked with, and record() keeps the function name and a backtrace of the first occurrence of
 * each kind. describe() turns the counts and those backtraces into text, naming frames through
 * addr2line.
 */
#include "RealtimeTrap.h"

#include <cerrno>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
// Plain thread-locals, constant-initialised: reading them allocates and locks nothing, even in the
// interposed functions below.
thread_local RealtimeTrap* markedTrap = nullptr;
// While this is true, isCurrentThreadMarked() answers false, so a lock taken inside backtrace()
// during record() is neither counted nor able to re-enter record().
thread_local bool recording = false; // set while an offence is written down, which may itself lock

// Indexed by Offence value in describe(), next to counts, so the order here must follow the
// enum's.
const char* const offenceNames[] = { "allocations", "lock calls", "blocking waits", "contended try-locks" };

/** The next definition of a function this binary interposes, looked up once. Constant-initialised, so
    it works before static initialisation and takes no lock of its own. */
template <typename Signature>
struct NextDefinition
{
    // The exported symbol name handed to dlsym.
    const char* name;
    std::atomic<Signature*> pointer { nullptr };

    Signature* get() noexcept
    {
        // Acquire pairs with the release store below, so a thread that sees the pointer may call
        // it.
        auto* found = pointer.load (std::memory_order_acquire);

        // Two threads may both find null and both look the name up; each then stores the result of
        // the same lookup.
        if (found == nullptr)
        {
            found = reinterpret_cast<Signature*> (dlsym (RTLD_NEXT, name));
            pointer.store (found, std::memory_order_release);
        }

        return found;
    }
};

// One lookup per interposed function; the try-lock variants used by takeLock are here too, so a
// try inside takeLock bypasses the interposed pthread_mutex_trylock and is not counted a second
// time.
NextDefinition<int (pthread_mutex_t*)> nextMutexLock { "pthread_mutex_lock" };
NextDefinition<int (pthread_mutex_t*)> nextMutexTryLock { "pthread_mutex_trylock" };
NextDefinition<int (pthread_mutex_t*, const timespec*)> nextMutexTimedLock { "pthread_mutex_timedlock" };
NextDefinition<int (pthread_mutex_t*, clockid_t, const timespec*)> nextMutexClockLock { "pthread_mutex_clocklock" };
NextDefinition<int (pthread_rwlock_t*)> nextReadLock { "pthread_rwlock_rdlock" };
NextDefinition<int (pthread_rwlock_t*)> nextWriteLock { "pthread_rwlock_wrlock" };
NextDefinition<int (pthread_rwlock_t*, const timespec*)> nextTimedReadLock { "pthread_rwlock_timedrdlock" };
NextDefinition<int (pthread_rwlock_t*, const timespec*)> nextTimedWriteLock { "pthread_rwlock_timedwrlock" };
NextDefinition<int (pthread_spinlock_t*)> nextSpinLock { "pthread_spin_lock" };
NextDefinition<int (pthread_cond_t*, pthread_mutex_t*)> nextCondWait { "pthread_cond_wait" };
NextDefinition<int (pthread_cond_t*, pthread_mutex_t*, const timespec*)> nextCondTimedWait { "pthread_cond_timedwait" };
NextDefinition<int (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)> nextCondClockWait {
    "pthread_cond_clockwait"
};
NextDefinition<int (sem_t*)> nextSemWait { "sem_wait" };
NextDefinition<int (sem_t*, const timespec*)> nextSemTimedWait { "sem_timedwait" };
NextDefinition<int (sem_t*, clockid_t, const timespec*)> nextSemClockWait { "sem_clockwait" };
NextDefinition<int()> nextYield { "sched_yield" };
NextDefinition<int (const timespec*, timespec*)> nextSleep { "nanosleep" };
NextDefinition<int (clockid_t, int, const timespec*, timespec*)> nextClockSleep { "clock_nanosleep" };
NextDefinition<int (useconds_t)> nextMicroSleep { "usleep" };

/** Takes a lock the way a blocking call would, on a marked thread: one lock call, and a blocking wait
    when the try finds the lock held elsewhere. */
template <typename TryLock, typename Lock>
int takeLock (const char* function, TryLock&& tryLock, Lock&& lock) noexcept
{
    // Unmarked threads go straight to the blocking call, with no try first.
    if (! RealtimeTrap::isCurrentThreadMarked())
        return lock();

    RealtimeTrap::note (RealtimeTrap::lockCall, function);
    // The try tells contention apart: an uncontended pthread_mutex_lock counts one lock call and
    // nothing else, a held one counts one lock call and one blocking wait, then blocks.
    const int result = tryLock();

    // On success the lock is already held, so the blocking call must not follow; it would lock a
    // second time.
    if (result != EBUSY)
        return result; // taken (or an error the blocking call would give too)

    RealtimeTrap::note (RealtimeTrap::blockingWait, function);
    return lock();
}

/** The functions and source lines of code addresses, one line each. The dynamic symbol table names only
    exported functions, so addr2line (binutils) is asked, once per module; without it an address is given as
    module+offset. */
std::vector<std::string> describeFrames (void* const* frames, int numFrames)
{
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::uintptr_t>> places;

    // Each frame becomes a module path and an offset within it, or an empty path and the bare
    // address when dladdr cannot place it.
    for (int f = 0; f < numFrames; ++f)
    {
        Dl_info info {};

        if (dladdr (frames[f], &info) == 0 || info.dli_fname == nullptr)
        {
            places.emplace_back ("", (std::uintptr_t) frames[f]);
            continue;
        }

        // A return address points after the call: one byte back lies inside it.
        places.emplace_back (info.dli_fname, (std::uintptr_t) frames[f] - (std::uintptr_t) info.dli_fbase - 1);
    }

    // Every line starts as "module+0xoffset" ("?" for an unplaced frame), which stays when
    // addr2line is missing or cannot name the address.
    for (const auto& [module, offset] : places)
    {
        std::ostringstream where;
        where << (module.empty() ? "?" : module) << "+0x" << std::hex << offset;
        lines.push_back (where.str());
    }

    // One addr2line per module, with all of its addresses.
    for (size_t first = 0; first < places.size(); ++first)
    {
        const auto& module = places[first].first;

        // A line without "+0x" was already replaced by an earlier run for its module.
        if (module.empty() || lines[first].find ("+0x") == std::string::npos)
            continue;

        std::vector<size_t> mine;
        std::ostringstream command;
        // -f prints the function's name and -C demangles it; addr2line answers with two lines per
        // address, function then file:line, in the order the addresses were given.
        command << "addr2line -f -C -e '" << module << "'";

        for (size_t f = first; f < places.size(); ++f)
        {
            if (places[f].first == module && lines[f].find ("+0x") != std::string::npos)
            {
                mine.push_back (f);
                command << " 0x" << std::hex << places[f].second;
            }
        }

        // Errors are discarded: without addr2line the pipe yields nothing, the first read fails
        // and every line keeps its module+offset form.
        command << " 2>/dev/null";

        if (auto* pipe = popen (command.str().c_str(), "r"))
        {
            for (auto f : mine)
            {
                char function[1024] = {}, line[512] = {};

                // A short answer ends the reading; the frames not yet read keep their fallback
                // lines.
                if (std::fgets (function, sizeof (function), pipe) == nullptr ||
                    std::fgets (line, sizeof (line), pipe) == nullptr)
                    break;

                // A name starting with '?' means addr2line could not name it, so the offset form
                // is kept.
                if (function[0] == '?')
                    continue;

                std::string text = std::string (function) + "        at " + line;
                // Both reads end in a newline; removing them keeps each frame on one line.
                text.erase (std::remove (text.begin(), text.end(), '\n'), text.end());
                lines[f] = text;
            }

            pclose (pipe);
        }
    }

    return lines;
}
} // namespace

//==============================================================================
RealtimeTrap::RealtimeTrap()
{
    // The first backtrace loads the unwinder, which allocates: do it here, not on a marked thread.
    void* frames[2];
    (void) backtrace (frames, 2);
}

// recorded, not taken, is checked: taken is set before the name and frames are written, recorded
// only after, so a reader never sees a half-written occurrence.
const char* RealtimeTrap::getFirstFunction (Offence offence) const noexcept
{
    const auto& occurrence = first[(size_t) offence];
    return occurrence.recorded.load() ? occurrence.function : nullptr;
}

// Contended try-locks are reported by describe() but do not make a trap unclean.
bool RealtimeTrap::isClean() const noexcept
{
    return getAllocations() == 0 && getLockCalls() == 0 && getBlockingWaits() == 0;
}

// The counts line reads like "allocations 0, lock calls 2, blocking waits 1, contended try-locks
// 0", followed by each recorded first occurrence with its frames indented.
std::string RealtimeTrap::describe() const
{
    std::ostringstream text;

    for (int o = 0; o < numOffences; ++o)
        text << (o > 0 ? ", " : "") << offenceNames[o] << " " << counts[(size_t) o].load();

    for (int o = 0; o < numOffences; ++o)
    {
        const auto& occurrence = first[(size_t) o];

        if (! occurrence.recorded.load())
            continue;

        text << "\nfirst of the " << offenceNames[o] << ": " << occurrence.function;

        // Frame 0 is the trap itself.
        for (const auto& line : describeFrames (occurrence.frames.data() + 1, occurrence.numFrames - 1))
            text << "\n    " << line;
    }

    return text.str();
}

// The previous mark is kept so that nested marks restore the outer trap when they end; the mark is
// thread-local, so other threads are unaffected.
RealtimeTrap::ScopedMark::ScopedMark (RealtimeTrap& trap) noexcept : previous (markedTrap)
{
    markedTrap = &trap;
}

RealtimeTrap::ScopedMark::~ScopedMark()
{
    markedTrap = previous;
}

// False while record() runs on this thread, so the trap's own backtrace costs nothing.
bool RealtimeTrap::isCurrentThreadMarked() noexcept
{
    return markedTrap != nullptr && ! recording;
}

// Every occurrence is counted, but only the first of each kind gets a backtrace.
void RealtimeTrap::note (Offence offence, const char* function) noexcept
{
    if (! isCurrentThreadMarked())
        return;

    ++markedTrap->counts[(size_t) offence];
    markedTrap->record (offence, function);
}

void RealtimeTrap::record (Offence offence, const char* function) noexcept
{
    auto& occurrence = first[(size_t) offence];

    // exchange lets exactly one call claim each kind, even when several threads are marked with
    // the same trap at once.
    if (occurrence.taken.exchange (true))
        return;

    recording = true;
    occurrence.function = function;
    // At most maxFrames frames are captured; frame 0 is the trap itself, which describe() skips.
    occurrence.numFrames = backtrace (occurrence.frames.data(), maxFrames);
    occurrence.recorded = true;
    recording = false;
}

//==============================================================================
// The interposed functions. The binary's own definitions come before the C library's, for calls from
// JUCE and from the C++ library alike; each counts on marked threads and then calls the next definition.
extern "C"
{
    // Being defined in the binary, these come before the C library's definitions for callers in
    // JUCE and the C++ library alike.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        return takeLock (
            "pthread_mutex_lock", [mutex] { return nextMutexTryLock.get() (mutex); },
            [mutex] { return nextMutexLock.get() (mutex); });
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* until)
    {
        return takeLock (
            "pthread_mutex_timedlock", [mutex] { return nextMutexTryLock.get() (mutex); },
            [mutex, until] { return nextMutexTimedLock.get() (mutex, until); });
    }

    int pthread_mutex_clocklock (pthread_mutex_t* mutex, clockid_t clock, const timespec* until)
    {
        return takeLock (
            "pthread_mutex_clocklock", [mutex] { return nextMutexTryLock.get() (mutex); },
            [mutex, clock, until] { return nextMutexClockLock.get() (mutex, clock, until); });
    }

    // Only a try that finds the lock held is counted; a successful try costs nothing, and nothing
    // blocks either way.
    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        const int result = nextMutexTryLock.get() (mutex);

        if (result == EBUSY)
            RealtimeTrap::note (RealtimeTrap::contendedTryLock, "pthread_mutex_trylock");

        return result;
    }

    // Read and write tries go through the library's try functions, which are not defined here, so
    // they are not counted as try-locks.
    int pthread_rwlock_rdlock (pthread_rwlock_t* rwlock)
    {
        return takeLock (
            "pthread_rwlock_rdlock", [rwlock] { return pthread_rwlock_tryrdlock (rwlock); },
            [rwlock] { return nextReadLock.get() (rwlock); });
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* rwlock)
    {
        return takeLock (
            "pthread_rwlock_wrlock", [rwlock] { return pthread_rwlock_trywrlock (rwlock); },
            [rwlock] { return nextWriteLock.get() (rwlock); });
    }

    int pthread_rwlock_timedrdlock (pthread_rwlock_t* rwlock, const timespec* until)
    {
        return takeLock (
            "pthread_rwlock_timedrdlock", [rwlock] { return pthread_rwlock_tryrdlock (rwlock); },
            [rwlock, until] { return nextTimedReadLock.get() (rwlock, until); });
    }

    int pthread_rwlock_timedwrlock (pthread_rwlock_t* rwlock, const timespec* until)
    {
        return takeLock (
            "pthread_rwlock_timedwrlock", [rwlock] { return pthread_rwlock_trywrlock (rwlock); },
            [rwlock, until] { return nextTimedWriteLock.get() (rwlock, until); });
    }

    // A spin lock held elsewhere counts as a blocking wait even though the thread spins instead of
    // sleeping.
    int pthread_spin_lock (pthread_spinlock_t* lock)
    {
        return takeLock (
            "pthread_spin_lock", [lock] { return pthread_spin_trylock (lock); },
            [lock] { return nextSpinLock.get() (lock); });
    }

    // A condition wait always blocks, so it counts as a wait with no try first and no lock call.
    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        RealtimeTrap::note (RealtimeTrap::blockingWait, "pthread_cond_wait");
        return nextCondWait.get() (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        RealtimeTrap::note (RealtimeTrap::blockingWait, "pthread_cond_timedwait");
        return nextCondTimedWait.get() (condition, mutex, until);
    }

    int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                                const timespec* until)
    {
        RealtimeTrap::note (RealtimeTrap::blockingWait, "pthread_cond_clockwait");
        return nextCondClockWait.get() (condition, mutex, clock, until);
    }

    // On a marked thread a semaphore that can be taken at once costs nothing; only a wait that
    // would block is counted. Semaphores never count a lock call. On an unmarked thread the try is
    // skipped, and note() ignores the call.
    int sem_wait (sem_t* semaphore)
    {
        if (RealtimeTrap::isCurrentThreadMarked() && sem_trywait (semaphore) == 0)
            return 0;

        RealtimeTrap::note (RealtimeTrap::blockingWait, "sem_wait");
        return nextSemWait.get() (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* until)
    {
        if (RealtimeTrap::isCurrentThreadMarked() && sem_trywait (semaphore) == 0)
            return 0;

        RealtimeTrap::note (RealtimeTrap::blockingWait, "sem_timedwait");
        return nextSemTimedWait.get() (semaphore, until);
    }

    int sem_clockwait (sem_t* semaphore, clockid_t clock, const timespec* until)
    {
        if (RealtimeTrap::isCurrentThreadMarked() && sem_trywait (semaphore) == 0)
            return 0;

        RealtimeTrap::note (RealtimeTrap::blockingWait, "sem_clockwait");
        return nextSemClockWait.get() (semaphore, clock, until);
    }

    // A yield counts as a blocking wait, so a loop that spins with sched_yield on a marked thread
    // shows up on every pass.
    int sched_yield()
    {
        RealtimeTrap::note (RealtimeTrap::blockingWait, "sched_yield");
        return nextYield.get()();
    }

    // Sleeps count whatever their length, a zero duration included.
    int nanosleep (const timespec* duration, timespec* remaining)
    {
        RealtimeTrap::note (RealtimeTrap::blockingWait, "nanosleep");
        return nextSleep.get() (duration, remaining);
    }

    int clock_nanosleep (clockid_t clock, int flags, const timespec* until, timespec* remaining)
    {
        RealtimeTrap::note (RealtimeTrap::blockingWait, "clock_nanosleep");
        return nextClockSleep.get() (clock, flags, until, remaining);
    }

    // Counted separately from nanosleep, since the C library's usleep may not reach the interposed
    // nanosleep.
    int usleep (useconds_t microseconds)
    {
        RealtimeTrap::note (RealtimeTrap::blockingWait, "usleep");
        return nextMicroSleep.get() (microseconds);
    }
}
