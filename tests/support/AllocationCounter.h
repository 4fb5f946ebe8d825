#pragma once

/**
    Counts the heap allocations the calling thread makes while an instance lives, through the test
    binary's replacement of the global operator new. Counters nest; only the innermost one counts.
*/
class ScopedAllocationCounter final
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    /** Allocations made on this thread since construction. */
    long getCount() const noexcept { return count; }

    /** Called by the replaced operator new. */
    static void noteAllocation() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    long count = 0;
    ScopedAllocationCounter* previous = nullptr;
};
