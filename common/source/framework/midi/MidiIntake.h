#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

/**
    Collects the host's MIDI between render cycles and hands it to the render thread.

    Host threads add messages without any lock, and the render thread takes them without any lock or
    allocation. Each message is written into cells of a pool made with the intake and then pushed, with one
    atomic step, onto a list of pending messages; the render thread takes the whole list with one atomic
    exchange. So every message whose add returned before a take began is in that take: a message is
    either wholly on the list or not on it at all, and nothing an add is still doing can hold a take back.

    A take hands the messages over sorted by sample position; messages at the same position keep the
    order in which their adds took effect (one thread's messages in the order it sent them). Adding and
    taking cost time in proportion to the messages and their bytes (the sort, n log n, only for a block
    whose positions are out of order).

    The pool is bounded, made once with room for a number of cells (one per short message and one per
    cellBytes bytes of a longer one, system exclusive) and kept while the intake lives, so that no add,
    whenever it runs, can find its cells gone. A message that finds too few cells free is
    dropped, at once, and counted (getNumDropped); nothing waits for room, so a host thread that sends
    faster than the render takes loses the newest messages rather than hold anybody up. The cells of a
    take are free again as soon as the take returns.
*/
class MidiIntake final
{
public:
    /** Bytes of a message that one cell carries. */
    static constexpr int cellBytes = 18;

    /** The cells of the intake that a host's MIDI comes through: room for the MIDI that waits for the
        next render cycle, a cell per short message. */
    static constexpr int hostCells = 131072;

    /** The longest message add queues: a MIDI buffer keeps an event's length in 16 bits. */
    static constexpr int maxMessageBytes = 65535;

    /** Bytes of the largest block that take returns from an intake of numCells cells: every cell a message
        of its own, of cellBytes bytes, each with the block's 6-byte event header. */
    static constexpr size_t largestBlockBytes (int numCells) noexcept
    {
        return (size_t) juce::jmax (0, numCells) * (cellBytes + sizeof (std::int32_t) + sizeof (std::uint16_t));
    }

    /** Gives the intake room for numCells cells, and the block that take returns room for them all. */
    explicit MidiIntake (int numCells);

    /** Throws away every message queued so far, unread, and gives its cells back. Any thread; never waits
        or allocates. An add that races with it is either thrown away too or stays for the next take.
        Returns the number of messages thrown away. */
    int drain() noexcept;

    /** Appends one message at a sample position of the next block. Any thread; never waits.

        As a MIDI buffer does, it keeps the message's own length: a status byte's message, a system
        exclusive message up to its end byte; bytes that start with no status byte are ignored (true).
        False when the message was not queued: longer than a MIDI buffer event can be (65,535 bytes), or
        dropped and counted because the pool had no room for it. */
    bool add (const juce::uint8* data, int numBytes, int samplePosition);

    /** The cells add takes for these bytes: one for a short message, one for every cellBytes bytes of a
        system exclusive message up to its end byte, 0 for bytes it ignores. A message longer than an event
        can be is counted too, though add refuses it. */
    static int getNumCells (const juce::uint8* data, int numBytes) noexcept;

    /** The bytes add keeps of these: a status byte's message, a system exclusive message up to its end
        byte, 0 when they start with no status byte; maxMessageBytes + 1 for a message add refuses as too
        long. */
    static int getMessageLength (const juce::uint8* data, int numBytes) noexcept;

    /** Render thread: takes every message queued so far into a block of the intake's own, sorted by
        sample position, and returns that block. The block is the caller's until the next take; what is
        added to it meanwhile is cleared then (its storage must stay: no swap). Never waits or allocates. */
    juce::MidiBuffer& take() noexcept;

    /** Messages dropped because the pool was full, since the intake was made. Any thread. */
    std::uint64_t getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

    MidiIntake (const MidiIntake&) = delete;
    MidiIntake& operator= (const MidiIntake&) = delete;

private:
    static constexpr std::uint32_t none = 0xffffffffu;

    /** A message's first cell carries its position, its length, its first bytes and the index of the cell
        with the next bytes; a following cell carries bytes and the index of the one after it. */
    struct Cell
    {
        std::atomic<std::uint32_t> next; // the free list's or the pending list's link
        std::uint32_t more;              // the cell with the message's next bytes, or none
        std::int32_t samplePosition;
        std::uint16_t numBytes;
        juce::uint8 bytes[cellBytes];
    };

    static_assert (sizeof (Cell) == 32, "a cell is half a cache line");
    static_assert (std::is_trivially_default_constructible_v<Cell>, "a new pool must not write its cells");

    std::uint32_t takeFreeCell() noexcept;

    /** Takes the free list's first cell, or none when the list is empty. beforeSwap() runs between reading
        the head and swapping it: nothing in the intake; the tests run another thread's pops and pushes
        there, which a busy machine could run at that point too. */
    template <typename BeforeSwap>
    std::uint32_t popFree (BeforeSwap&& beforeSwap) noexcept;

    void pushFree (std::uint32_t first, std::uint32_t last) noexcept;
    std::uint32_t sortByPosition (std::uint32_t first) noexcept;
    void chainToFree (std::uint32_t message, std::uint32_t& firstFree, std::uint32_t& lastFree) noexcept;

    // Cells are not initialised until first handed out, so that room never used costs no memory.
    const std::unique_ptr<Cell[]> cells;
    const std::uint32_t numCells;
    std::atomic<std::uint32_t> numCellsHandedOut { 0 };

    // The free list's head: a cell's index in the low half, a count of changes in the high half. A pop
    // reads the head and that cell's link, then swaps the head for the link. Between the two another
    // thread can pop the cell, pop the next one and give the first back with another link: the head shows
    // the same index again, but the link read is stale, and a swap that compared the index alone would
    // make the second cell, still in use, the head, to be handed out twice. Every pop and push adds one to
    // the count, so after any change the swap fails and the pop reads again. Only exactly a multiple of
    // 2^32 changes between one pop's read and its swap could fool it: a pop and a push take 13 ns together
    // on one thread here, so that is half a minute of nothing but pops and pushes while the pop stands still.
    std::atomic<std::uint64_t> freeHead { none };

    // The most recently added message; each links to the one added before it.
    std::atomic<std::uint32_t> pendingHead { none };

    std::atomic<std::uint64_t> dropped { 0 };
    juce::MidiBuffer block;
    const size_t blockRoom; // bytes of events the block holds without growing

    friend struct MidiIntakeFreeListProbe; // the tests' way to the free list
};

template <typename BeforeSwap>
std::uint32_t MidiIntake::popFree (BeforeSwap&& beforeSwap) noexcept
{
    auto head = freeHead.load (std::memory_order_acquire);

    while ((std::uint32_t) head != none)
    {
        const auto index = (std::uint32_t) head;
        const auto next = cells[index].next.load (std::memory_order_relaxed);
        beforeSwap();
        const auto changes = (head >> 32) + 1;

        if (freeHead.compare_exchange_weak (head, (changes << 32) | next, std::memory_order_acquire,
                                            std::memory_order_acquire))
            return index;
    }

    return none;
}
