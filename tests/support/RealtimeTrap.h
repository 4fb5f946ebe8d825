#pragma once

#include <array>
#include <atomic>
#include <string>

/**
    Catches, on the threads it marks, what a real-time thread must never do:

    - allocations: operator new and the C allocator (malloc, calloc, realloc, the aligned forms);
    - lock calls: every call that takes a lock by waiting for it if need be (pthread mutexes with or
      without a time-out, read-write locks, spin locks; so std::mutex and juce::CriticalSection too),
      whether or not the lock was free;
    - blocking waits: such a call that found the lock held by another thread, every condition-variable
      wait (juce::WaitableEvent waits on one), a semaphore wait that found no count, a yield (a contended
      juce::SpinLock spins and then yields) and a sleep;
    - contended try-locks: a try-lock that found its lock taken. Harmless, and counted apart: it shows that
      the thread met contention without waiting.

    Atomics and other lock-free code count nothing. The test binary interposes the functions above; they
    count only on marked threads and otherwise only forward.

        RealtimeTrap trap;
        for (each block)
        {
            const RealtimeTrap::ScopedMark renderThread (trap);
            plugin.processBlock (buffer, midi);
        }
        EXPECT_TRUE (trap.isClean()) << trap.describe();

    Do not call GoogleTest's checks while a mark lives: they take locks. Marks nest (the innermost
    counts), and one trap may be marked on several threads at once.
*/
class RealtimeTrap final
{
public:
    enum Offence
    {
        allocation = 0,
        lockCall,
        blockingWait,
        contendedTryLock,
        numOffences
    };

    RealtimeTrap();

    long getCount (Offence offence) const noexcept { return counts[(size_t) offence].load(); }

    long getAllocations() const noexcept { return getCount (allocation); }

    long getLockCalls() const noexcept { return getCount (lockCall); }

    long getBlockingWaits() const noexcept { return getCount (blockingWait); }

    long getContendedTryLocks() const noexcept { return getCount (contendedTryLock); }

    /** No allocation, no lock call and no blocking wait (contended try-locks are fine). */
    bool isClean() const noexcept;

    /** The interposed function of the kind's first occurrence ("pthread_mutex_lock", "heap allocation"),
        or nullptr when there was none. */
    const char* getFirstFunction (Offence offence) const noexcept;

    /** The counts and, for each kind that occurred, the function and call stack of its first occurrence,
        with source lines where addr2line finds them. */
    std::string describe() const;

    /** Marks the calling thread for this trap while it lives. */
    class ScopedMark final
    {
    public:
        explicit ScopedMark (RealtimeTrap& trap) noexcept;
        ~ScopedMark();

        ScopedMark (const ScopedMark&) = delete;
        ScopedMark& operator= (const ScopedMark&) = delete;

    private:
        RealtimeTrap* previous;
    };

    /** Called by the interposed functions: counts the offence when the calling thread is marked. */
    static void note (Offence offence, const char* function) noexcept;

    /** True when the calling thread is marked. */
    static bool isCurrentThreadMarked() noexcept;

    RealtimeTrap (const RealtimeTrap&) = delete;
    RealtimeTrap& operator= (const RealtimeTrap&) = delete;

private:
    static constexpr int maxFrames = 24;

    struct FirstOccurrence
    {
        std::atomic<bool> taken { false };
        std::atomic<bool> recorded { false };
        const char* function = nullptr;
        std::array<void*, maxFrames> frames {};
        int numFrames = 0;
    };

    void record (Offence offence, const char* function) noexcept;

    std::array<std::atomic<long>, numOffences> counts {};
    std::array<FirstOccurrence, numOffences> first;
};
