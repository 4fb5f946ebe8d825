#include "midi/MidiManager.h"

#include "midi/MidiBufferWriter.h"

void MidiManager::prepare (size_t maxCarriedBytes)
{
    // Here rather than at construction: a unit that a host opens only to ask about it never renders, and
    // keeps no room it does not use.
    carried.ensureSize (maxCarriedBytes);
    spare.ensureSize (maxCarriedBytes);
    maxCarried = maxCarriedBytes;
}

void MidiManager::feed (const juce::MidiBuffer& events)
{
    incoming = &events;
    resetIterator();
}

void MidiManager::resetIterator() noexcept
{
    nextCarried = carried.cbegin();
    endCarried = carried.cend();

    if (incoming != nullptr)
    {
        // Events stamped before the block are skipped: held ahead, such an event would block every later one.
        nextIncoming = incoming->findNextSamplePosition (0);
        endIncoming = incoming->cend();
    }
    else
    {
        nextIncoming = endIncoming = {};
    }

    eventHeld = false;
}

bool MidiManager::readNext (juce::MidiMessageMetadata& event) noexcept
{
    const bool carriedLeft = nextCarried != endCarried;
    const bool incomingLeft = nextIncoming != endIncoming;

    // On one position the carried event goes first: it was sent before the block's own.
    if (carriedLeft && (! incomingLeft || (*nextCarried).samplePosition <= (*nextIncoming).samplePosition))
    {
        event = *nextCarried;
        ++nextCarried;
        return true;
    }

    if (incomingLeft)
    {
        event = *nextIncoming;
        ++nextIncoming;
        return true;
    }

    return false;
}

bool MidiManager::isMessageAtSamplePosition (juce::MidiMessageMetadata& event, int position)
{
    if (! eventHeld)
    {
        if (! readNext (held))
            return false;

        eventHeld = true;
    }

    if (held.samplePosition != position)
        return false;

    event = held;
    eventHeld = false;
    return true;
}

bool MidiManager::isMessageAtSamplePosition (juce::MidiMessage& message, int position)
{
    juce::MidiMessageMetadata event;

    if (! isMessageAtSamplePosition (event, position))
        return false;

    // Assigned as a copy: JUCE's move assignment drops, without freeing, the storage that message held
    // for a long message of its own.
    const auto copy = event.getMessage();
    message = copy;
    return true;
}

void MidiManager::flush (int numSamples)
{
    spare.clear();
    auto c = carried.findNextSamplePosition (numSamples);
    auto i = incoming != nullptr ? incoming->findNextSamplePosition (numSamples) : juce::MidiBufferIterator();
    const auto cEnd = carried.cend();
    const auto iEnd = incoming != nullptr ? incoming->cend() : juce::MidiBufferIterator();
    size_t bytes = 0;

    while (c != cEnd || i != iEnd)
    {
        const bool fromCarried = c != cEnd && (i == iEnd || (*c).samplePosition <= (*i).samplePosition);
        const auto event = fromCarried ? *c++ : *i++;
        bytes += sizeof (juce::int32) + sizeof (juce::uint16) + (size_t) event.numBytes;

        if (bytes > maxCarried)
            break;

        MidiBufferWriter::append (spare, event.data, event.numBytes, event.samplePosition - numSamples);
    }

    carried.swapWith (spare);
    incoming = nullptr;
    resetIterator();
}

void MidiManager::flushAll()
{
    carried.clear();
    spare.clear();
    incoming = nullptr;
    resetIterator();
}

void MidiManager::switchBuffers() noexcept
{
    carried.swapWith (spare);
    resetIterator();
}
