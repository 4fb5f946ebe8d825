#include "midi/MidiManager.h"

MidiManager::MidiManager()
{
    bufferA.ensureSize (reservedBytesPerBuffer);
    bufferB.ensureSize (reservedBytesPerBuffer);
    resetIterator();
}

void MidiManager::resetIterator()
{
    iterator = activeBuffer->cbegin();
    heldPosition = -1;
    eventHeld = false;
    hasMore = ! activeBuffer->isEmpty();
}

void MidiManager::feed (const juce::MidiBuffer& events)
{
    // Copying from position 0 drops events stamped before the block: held ahead, such an event
    // would block every later one.
    activeBuffer->addEvents (events, 0, -1, 0);
    iterator = activeBuffer->findNextSamplePosition (0);
    heldPosition = -1;
    eventHeld = false;
    hasMore = ! activeBuffer->isEmpty();
}

bool MidiManager::isMessageAtSamplePosition (juce::MidiMessage& message, int position)
{
    if (! hasMore)
        return false;

    // The iterator stays on the event read ahead until that event is delivered.
    if (! eventHeld)
    {
        if (iterator == activeBuffer->cend())
        {
            hasMore = false;
            return false;
        }

        heldPosition = (*iterator).samplePosition;
        eventHeld = true;
    }

    if (heldPosition != position)
        return false;

    message = (*iterator).getMessage();
    ++iterator;
    eventHeld = false;
    return true;
}

void MidiManager::flush (int numSamples)
{
    spareBuffer->clear();
    spareBuffer->addEvents (*activeBuffer, numSamples, -1, -numSamples);
    std::swap (activeBuffer, spareBuffer);
    resetIterator();
}

void MidiManager::flushAll()
{
    bufferA.clear();
    bufferB.clear();
    heldPosition = -1;
    eventHeld = false;
    hasMore = false;
}

void MidiManager::switchBuffers()
{
    std::swap (activeBuffer, spareBuffer);
    resetIterator();
}
