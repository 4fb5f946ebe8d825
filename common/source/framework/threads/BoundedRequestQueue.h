#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/**
    A fixed-size first-in first-out queue that any number of threads push to without a lock, and one
    consumer at a time pops from (consumers take turns under a lock of their own). Neither side allocates
    or waits: a push to a full queue fails and says so.

    Each cell carries a sequence number that tells whether it is free for the push of a given round or
    holds the value for the pop of that round; positions only grow, so a cell is never mistaken for one of
    an earlier round.
*/
template <typename Value, size_t capacity>
class BoundedRequestQueue
{
    static_assert (capacity >= 2 && (capacity & (capacity - 1)) == 0, "capacity must be a power of two");

public:
    BoundedRequestQueue() noexcept
    {
        for (size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Any thread. False when the queue is full: the value was not queued. */
    bool push (const Value& value) noexcept
    {
        auto position = pushPosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto lag = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;

            if (lag == 0)
            {
                if (pushPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.value = value;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
            {
                return false; // the cell still holds the value of the previous round
            }
            else
            {
                position = pushPosition.load (std::memory_order_relaxed);
            }
        }
    }

    /** One consumer at a time. False when no value is ready. */
    bool pop (Value& value) noexcept
    {
        const auto position = popPosition.load (std::memory_order_relaxed);
        auto& cell = cells[position & mask];

        // A push that has taken this cell but not yet filled it is not ready: its pusher hands it over.
        if (cell.sequence.load (std::memory_order_acquire) != position + 1)
            return false;

        value = cell.value;
        cell.sequence.store (position + capacity, std::memory_order_release);
        popPosition.store (position + 1);
        return true;
    }

    /** True when a push has begun that no pop has taken yet. */
    bool hasPending() const noexcept { return pushPosition.load() != popPosition.load(); }

    /** The pushes begun that no pop has taken yet; exact for the consumer when no push runs meanwhile. */
    size_t getNumPending() const noexcept { return pushPosition.load() - popPosition.load(); }

private:
    static constexpr size_t mask = capacity - 1;

    struct Cell
    {
        std::atomic<size_t> sequence;
        Value value {};
    };

    std::array<Cell, capacity> cells;
    std::atomic<size_t> pushPosition { 0 }, popPosition { 0 };
};
