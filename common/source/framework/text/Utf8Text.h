#pragma once

#include <cstddef>
#include <string>

/**
    Makes outside bytes safe to treat as UTF-8 text.

    JUCE's strings and its XML reader assume valid UTF-8: a stray lead byte near the end of a buffer
    makes them read past it. Documents come from hosts and files, so their bytes are checked here first.
*/
struct Utf8Text
{
    /** The bytes up to the first zero byte (or size), without a leading byte-order mark, as valid
        UTF-8: every byte that does not start a well-formed sequence (overlong forms, surrogates and
        code points beyond U+10FFFF included) becomes U+FFFD, so valid characters around it keep
        reading as themselves. */
    static std::string repaired (const char* bytes, size_t size);

    /** True when all size bytes form well-formed UTF-8 sequences (a byte-order mark and zero bytes are
        characters like any other here): text that repaired would read as something else is not. */
    static bool isValid (const char* bytes, size_t size);

    /** The replacement character U+FFFD in UTF-8. */
    static constexpr const char* replacementCharacter = "\xef\xbf\xbd";
};
