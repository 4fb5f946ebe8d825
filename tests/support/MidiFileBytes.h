#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

/**
    Byte builders for standard MIDI files, for tests that need files no writer makes: cut, crowded or
    with events in an order of their own.

        using namespace MidiFileBytes;
        const auto file = header (0, 1, 96) + track (tempo (0, 2000) + Bytes { 0x00, 0x99, 36, 100 } + endOfTrack);
*/
namespace MidiFileBytes
{
using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

inline Bytes& operator+= (Bytes& a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

inline Bytes bigEndian (std::uint32_t value, int numBytes)
{
    Bytes bytes;

    for (int i = numBytes - 1; i >= 0; --i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));

    return bytes;
}

/** A variable-length number as a MIDI file writes delta times and lengths. */
inline Bytes number (std::uint32_t value)
{
    Bytes bytes { (std::uint8_t) (value & 0x7f) };

    while ((value >>= 7) != 0)
        bytes.insert (bytes.begin(), (std::uint8_t) (0x80 | (value & 0x7f)));

    return bytes;
}

inline Bytes text (const char* s)
{
    return Bytes (s, s + std::strlen (s));
}

/** The header chunk: format, number of tracks and the division word (ticks per quarter note, or SMPTE). */
inline Bytes header (int format, int numTracks, std::uint32_t division)
{
    return text ("MThd") + bigEndian (6, 4) + bigEndian ((std::uint32_t) format, 2) +
           bigEndian ((std::uint32_t) numTracks, 2) + bigEndian (division, 2);
}

/** A chunk's identifier and length, for a body written apart. */
inline Bytes chunkHeader (const char* id, std::uint32_t length)
{
    return text (id) + bigEndian (length, 4);
}

inline Bytes chunk (const char* id, const Bytes& body)
{
    return chunkHeader (id, (std::uint32_t) body.size()) + body;
}

inline Bytes track (const Bytes& events)
{
    return chunk ("MTrk", events);
}

inline Bytes tempo (std::uint32_t delta, std::uint32_t microsecondsPerQuarter)
{
    return number (delta) + Bytes { 0xff, 0x51, 0x03 } + bigEndian (microsecondsPerQuarter, 3);
}

inline const Bytes endOfTrack { 0x00, 0xff, 0x2f, 0x00 };
} // namespace MidiFileBytes
