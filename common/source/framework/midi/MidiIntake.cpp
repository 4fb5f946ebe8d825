#include "midi/MidiIntake.h"

#include <cstring>

namespace
{
constexpr int maxEventBytes = MidiIntake::maxMessageBytes;
constexpr size_t eventHeaderBytes = sizeof (std::int32_t) + sizeof (std::uint16_t);

/** The length a MIDI buffer would keep of these bytes: 0 when they start with no status byte, more than
    maxEventBytes when it could keep none of them. */
int messageLength (const juce::uint8* data, int maxBytes) noexcept
{
    if (maxBytes <= 0)
        return 0;

    const auto first = data[0];

    if (first == 0xf0 || first == 0xf7)
    {
        // Up to the end byte; a message with none within what an event can hold is too long.
        const int limit = juce::jmin (maxBytes, maxEventBytes + 1);
        int i = 1;

        while (i < limit)
            if (data[i++] == 0xf7)
                return i;

        return i; // maxEventBytes + 1 when it stopped there, short of the bytes given
    }

    if (first == 0xff)
    {
        if (maxBytes == 1)
            return 1;

        const auto length = juce::MidiMessage::readVariableLengthValue (data + 1, maxBytes - 1);
        return juce::jmin (maxBytes, length.value + 2 + length.bytesUsed);
    }

    if (first >= 0x80)
        return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte (first));

    return 0;
}
} // namespace

namespace
{
std::uint32_t cellCount (int numCells) noexcept
{
    return (std::uint32_t) juce::jmax (0, numCells); // an index fits below none
}
} // namespace

MidiIntake::MidiIntake (int numCellsWanted)
    // Left uninitialised on purpose: a cell is written when it is first handed out.
    : cells (cellCount (numCellsWanted) > 0 ? new Cell[cellCount (numCellsWanted)] : nullptr),
      numCells (cellCount (numCellsWanted)),
      // Every cell's bytes and the header of its message fit, so a take never grows the block.
      blockRoom (largestBlockBytes (numCellsWanted))
{
    block.ensureSize (blockRoom);
}

int MidiIntake::drain() noexcept
{
    // Taken with one exchange, as a take does: an add either made it onto this list or lands on the next.
    auto message = pendingHead.exchange (none, std::memory_order_acquire);
    auto firstFree = none, lastFree = none;
    int count = 0;

    for (; message != none; ++count)
    {
        const auto earlier = cells[message].next.load (std::memory_order_relaxed);
        chainToFree (message, firstFree, lastFree);
        message = earlier;
    }

    if (firstFree != none)
        pushFree (firstFree, lastFree);

    return count;
}

void MidiIntake::chainToFree (std::uint32_t message, std::uint32_t& firstFree, std::uint32_t& lastFree) noexcept
{
    // The message's cells join the ones to give back, linked through next.
    auto c = message;

    for (; cells[c].more != none; c = cells[c].more)
        cells[c].next.store (cells[c].more, std::memory_order_relaxed);

    cells[c].next.store (firstFree, std::memory_order_relaxed);
    firstFree = message;

    if (lastFree == none)
        lastFree = c;
}

//==============================================================================
std::uint32_t MidiIntake::takeFreeCell() noexcept
{
    if (const auto cell = popFree ([] {}); cell != none)
        return cell;

    // None given back yet: one never handed out.
    auto fresh = numCellsHandedOut.load (std::memory_order_relaxed);

    while (fresh < numCells)
        if (numCellsHandedOut.compare_exchange_weak (fresh, fresh + 1, std::memory_order_relaxed))
            return fresh;

    return none;
}

void MidiIntake::pushFree (std::uint32_t first, std::uint32_t last) noexcept
{
    auto head = freeHead.load (std::memory_order_relaxed);

    for (;;)
    {
        cells[last].next.store ((std::uint32_t) head, std::memory_order_relaxed);
        const auto changes = (head >> 32) + 1;

        if (freeHead.compare_exchange_weak (head, (changes << 32) | first, std::memory_order_release,
                                            std::memory_order_relaxed))
            return;
    }
}

//==============================================================================
int MidiIntake::getNumCells (const juce::uint8* data, int numBytes) noexcept
{
    return (messageLength (data, numBytes) + cellBytes - 1) / cellBytes;
}

int MidiIntake::getMessageLength (const juce::uint8* data, int numBytes) noexcept
{
    return messageLength (data, numBytes);
}

bool MidiIntake::add (const juce::uint8* data, int numBytes, int samplePosition)
{
    const auto length = messageLength (data, numBytes);

    if (length == 0)
        return true;

    if (length > maxEventBytes)
        return false;

    // The cells in the order of the message's bytes, linked through more.
    const auto first = takeFreeCell();
    auto last = first;

    if (first != none)
    {
        auto& head = cells[first];
        head.more = none;
        head.samplePosition = samplePosition;
        head.numBytes = (std::uint16_t) length;
        std::memcpy (head.bytes, data, (size_t) juce::jmin (length, cellBytes));

        for (int done = cellBytes; done < length; done += cellBytes)
        {
            const auto cell = takeFreeCell();

            if (cell == none)
            {
                // Too little room: every cell taken for it goes back, linked through next.
                for (auto c = first; c != last; c = cells[c].more)
                    cells[c].next.store (cells[c].more, std::memory_order_relaxed);

                pushFree (first, last);
                last = none;
                break;
            }

            cells[cell].more = none;
            std::memcpy (cells[cell].bytes, data + done, (size_t) juce::jmin (length - done, cellBytes));
            cells[last].more = cell;
            last = cell;
        }
    }

    if (first == none || last == none)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    // One step puts the whole message on the pending list, filled: the release hands its bytes over.
    auto pending = pendingHead.load (std::memory_order_relaxed);

    do
        cells[first].next.store (pending, std::memory_order_relaxed);
    while (! pendingHead.compare_exchange_weak (pending, first, std::memory_order_release, std::memory_order_relaxed));

    return true;
}

//==============================================================================
std::uint32_t MidiIntake::sortByPosition (std::uint32_t list) noexcept
{
    // A merge sort of the linked cells, bottom up: no recursion, no memory, and on equal positions the
    // earlier message stays first.
    const auto next = [this] (std::uint32_t c) { return cells[c].next.load (std::memory_order_relaxed); };

    for (size_t width = 1;; width *= 2)
    {
        auto p = list;
        auto tail = none;
        list = none;
        int merges = 0;

        while (p != none)
        {
            ++merges;
            auto q = p;
            size_t pSize = 0;

            while (pSize < width && q != none)
            {
                ++pSize;
                q = next (q);
            }

            auto qSize = width;

            while (pSize > 0 || (qSize > 0 && q != none))
            {
                std::uint32_t e;

                if (pSize > 0 && (qSize == 0 || q == none || cells[p].samplePosition <= cells[q].samplePosition))
                {
                    e = p;
                    p = next (p);
                    --pSize;
                }
                else
                {
                    e = q;
                    q = next (q);
                    --qSize;
                }

                if (tail == none)
                    list = e;
                else
                    cells[tail].next.store (e, std::memory_order_relaxed);

                tail = e;
            }

            p = q;
        }

        cells[tail].next.store (none, std::memory_order_relaxed);

        if (merges <= 1)
            return list;
    }
}

juce::MidiBuffer& MidiIntake::take() noexcept
{
    block.clear();
    auto newest = pendingHead.exchange (none, std::memory_order_acquire);

    if (newest == none)
        return block;

    // The list runs from the newest message back: turn it round, see whether it needs sorting, and add up
    // the bytes of the events it makes.
    auto oldest = none;
    bool inOrder = true;
    size_t total = 0;

    while (newest != none)
    {
        const auto earlier = cells[newest].next.load (std::memory_order_relaxed);

        if (oldest != none && cells[newest].samplePosition > cells[oldest].samplePosition)
            inOrder = false;

        total += eventHeaderBytes + cells[newest].numBytes;
        cells[newest].next.store (oldest, std::memory_order_relaxed);
        oldest = newest;
        newest = earlier;
    }

    if (! inOrder)
        oldest = sortByPosition (oldest);

    // The events are written in the MIDI buffer's own layout, one after another, into room made with the
    // intake: a message holds a cell for every cellBytes of its bytes, so they always fit.
    jassert (total <= blockRoom);
    auto& bytes = block.data;
    bytes.resize ((int) total);
    auto* out = bytes.getRawDataPointer();
    auto firstFree = none, lastFree = none;

    for (auto message = oldest; message != none;)
    {
        const auto& head = cells[message];
        const auto nextMessage = head.next.load (std::memory_order_relaxed);
        const std::int32_t position = head.samplePosition;
        std::memcpy (out, &position, sizeof (position));
        std::memcpy (out + sizeof (position), &head.numBytes, sizeof (head.numBytes));
        out += eventHeaderBytes;

        int copied = 0;

        for (auto c = message; c != none; c = cells[c].more)
        {
            const auto n = juce::jmin ((int) head.numBytes - copied, cellBytes);
            std::memcpy (out + copied, cells[c].bytes, (size_t) n);
            copied += n;
        }

        out += head.numBytes;
        chainToFree (message, firstFree, lastFree);
        message = nextMessage;
    }

    pushFree (firstFree, lastFree);
    return block;
}
