#pragma once

/**
    Counts the heap allocations the calling thread makes while an instance lives: operator new and the C
    allocator (malloc, calloc, realloc and the aligned forms), which the test binary interposes (under the
    address sanitizer it asks the sanitizer's allocator instead). Counters nest; only the innermost one
    counts. RealtimeTrap counts the same allocations, with locks and waits besides.
*/
class ScopedAllocationCounter final
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    /** Allocations made on this thread since construction. */
    long getCount() const noexcept { return count; }

    /** Called for every allocation of the process. */
    static void noteAllocation() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    long count = 0;
    ScopedAllocationCounter* previous = nullptr;
};
