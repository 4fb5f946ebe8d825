#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/**
    Carries parameter values from any thread to the render thread without a lock.

    Writers store the value and mark its index; the render thread collects the marked indices and applies
    the latest value of each, in index order. That equals applying every call in turn as long as no
    setter's effect depends on another parameter or on an earlier value of its own, which holds for the
    voice core's synthesis parameters.
*/
template <int numParameters>
class ParameterHandOver
{
public:
    static_assert (numParameters > 0 && numParameters <= 32, "one bit of the mask per parameter");
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

    /** Stores a value for index 0..numParameters-1. Any thread. */
    void set (int index, float value) noexcept
    {
        values[(std::size_t) index].store (value, std::memory_order_relaxed);
        pending.fetch_or (std::uint32_t { 1 } << index, std::memory_order_release);
    }

    /** True when some index has been set since the last applyPending; one relaxed load, for the consuming
        thread's per-sample check. */
    bool hasPending() const noexcept { return pending.load (std::memory_order_relaxed) != 0; }

    /** Calls apply (index, value) for every index set since the last call. One consuming thread. */
    template <typename Apply>
    void applyPending (Apply&& apply)
    {
        if (! hasPending())
            return;

        auto mask = pending.exchange (0, std::memory_order_acquire);

        for (int index = 0; mask != 0; ++index, mask >>= 1)
            if ((mask & 1u) != 0)
                apply (index, values[(std::size_t) index].load (std::memory_order_relaxed));
    }

private:
    std::array<std::atomic<float>, numParameters> values {};
    std::atomic<std::uint32_t> pending { 0 };
};
