#include "midi/MidiBufferWriter.h"

#include <cstring>

namespace
{
constexpr int headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

int positionAt (const juce::uint8* event) noexcept
{
    return juce::readUnaligned<juce::int32> (event);
}

int sizeAt (const juce::uint8* event) noexcept
{
    return headerBytes + (int) juce::readUnaligned<juce::uint16> (event + sizeof (juce::int32));
}

void writeEvent (juce::uint8* destination, const juce::MidiMessageMetadata& event) noexcept
{
    juce::writeUnaligned<juce::int32> (destination, event.samplePosition);
    juce::writeUnaligned<juce::uint16> (destination + sizeof (juce::int32), (juce::uint16) event.numBytes);
    std::memcpy (destination + headerBytes, event.data, (size_t) event.numBytes);
}
} // namespace

void MidiBufferWriter::append (juce::MidiBuffer& buffer, const juce::uint8* data, int numBytes, int samplePosition)
{
    jassert (numBytes > 0 && numBytes <= 0xffff);
    juce::uint8 header[headerBytes];
    juce::writeUnaligned<juce::int32> (header, samplePosition);
    juce::writeUnaligned<juce::uint16> (header + sizeof (juce::int32), (juce::uint16) numBytes);
    buffer.data.addArray (static_cast<const juce::uint8*> (header), headerBytes);
    buffer.data.addArray (data, numBytes);
}

void MidiBufferWriter::append (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int samplePosition)
{
    append (buffer, message.getRawData(), message.getRawDataSize(), samplePosition);
}

void MidiBufferWriter::copy (const juce::MidiBuffer& source, juce::MidiBuffer& destination)
{
    jassert (&source != &destination);
    destination.clear();
    destination.data.addArray (source.data.begin(), source.data.size());
}

void MidiBufferWriter::mergeAhead (const juce::MidiBuffer& events, juce::MidiBuffer& buffer)
{
    const int added = events.data.size();

    if (added == 0)
        return;

    // The buffer's own events move up by the bytes to be added; then both are merged forward from the start.
    // What has been written never reaches the own events not yet read: it is their bytes moved plus at most
    // the added ones. Once the last added event is written the rest of the own events are in place.
    auto& bytes = buffer.data;
    const int own = bytes.size();
    bytes.resize (own + added);
    auto* const start = bytes.getRawDataPointer();
    std::memmove (start + added, start, (size_t) own);

    const auto* ownNext = start + added;
    const auto* const ownEnd = ownNext + own;
    auto* write = start;

    for (const auto event : events)
    {
        while (ownNext < ownEnd && positionAt (ownNext) < event.samplePosition)
        {
            const int size = sizeAt (ownNext);
            std::memmove (write, ownNext, (size_t) size);
            write += size;
            ownNext += size;
        }

        writeEvent (write, event);
        write += headerBytes + event.numBytes;
    }

    jassert (write == ownNext);
}
