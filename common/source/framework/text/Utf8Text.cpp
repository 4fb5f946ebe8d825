/*
 * Walks the bytes asking how long a well-formed sequence starts at each position. repaired copies
 * such sequences and turns each byte that starts none into U+FFFD, while isValid fails at the
 * first such byte.
 */
#include "text/Utf8Text.h"

#include <cstring>

namespace
{
bool isContinuation (unsigned char c) noexcept
{
    return (c & 0xc0) == 0x80;
}

/** The length of the well-formed sequence at bytes (at most remaining long), or 0 when there is none.
    The ranges of the second byte rule out overlong forms, surrogates and values beyond U+10FFFF. */
size_t sequenceLength (const unsigned char* bytes, size_t remaining) noexcept
{
    const auto lead = bytes[0];

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        // E0 80 80 would be an overlong U+0000, so E0 needs A0 or more; ED A0 80 would be a
        // surrogate, so ED stops at 9F.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;

    // A lead byte too close to the end fails here without reading past remaining.
    if (remaining < length || bytes[1] < low || bytes[1] > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if (! isContinuation (bytes[i]))
            return 0;

    return length;
}
} // namespace

std::string Utf8Text::repaired (const char* bytes, size_t size)
{
    if (bytes == nullptr)
        return {};

    const auto* data = reinterpret_cast<const unsigned char*> (bytes);
    const auto* terminator = static_cast<const unsigned char*> (std::memchr (data, 0, size));
    const size_t end = terminator != nullptr ? (size_t) (terminator - data) : size;
    size_t i = 0;

    if (end >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
        i = 3;

    std::string text;
    text.reserve (end - i);

    while (i < end)
    {
        const auto length = sequenceLength (data + i, end - i);

        if (length == 0)
        {
            text += replacementCharacter;
            // Advancing one byte rather than the expected length keeps what follows a broken lead:
            // C3 41 gives U+FFFD then "A".
            ++i;
            continue;
        }

        text.append (bytes + i, length);
        i += length;
    }

    return text;
}

bool Utf8Text::isValid (const char* bytes, size_t size)
{
    const auto* data = reinterpret_cast<const unsigned char*> (bytes);

    for (size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (data + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}
