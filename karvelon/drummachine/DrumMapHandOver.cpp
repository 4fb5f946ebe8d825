#include "DrumMapHandOver.h"

DrumMapHandOver::DrumMapHandOver()
{
    for (auto& copy : copies)
        copy.fill ((std::int8_t) DrumMap::unassigned);
}

void DrumMapHandOver::publish (const DrumMap::Entries& entries) noexcept
{
    copies[(size_t) writing] = entries;

    // Release: the entries written above are visible to the reader that acquires this copy.
    writing = waiting.exchange (writing | freshBit, std::memory_order_acq_rel) & indexMask;
}

bool DrumMapHandOver::takeUpLatest() noexcept
{
    if ((waiting.load (std::memory_order_relaxed) & freshBit) == 0)
        return false;

    reading = waiting.exchange (reading, std::memory_order_acq_rel) & indexMask;
    return true;
}
