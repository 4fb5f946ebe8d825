/*
 * Keeps step values to 0, 1 and 2 and maps them to and from their file characters through one
 * table indexed by value.
 */
#include "KarvelonStep.h"

namespace
{
/** The character of each value, indexed by the value. */
constexpr char valueChars[] = { KarvelonStep::emptyChar, KarvelonStep::normalChar, KarvelonStep::accentedChar };
} // namespace

void KarvelonStep::setValue (int newValue) noexcept
{
    if (isValidValue (newValue))
        value.store (newValue, std::memory_order_relaxed);
}

int KarvelonStep::toggleStep (int value) noexcept
{
    return value == emptyValue || value == normalValue ? value + 1 : emptyValue;
}

int KarvelonStep::charToValue (char c) noexcept
{
    // The search starts at normalValue, so '.' and any unknown character both fall through to
    // emptyValue.
    for (int v = normalValue; v <= accentedValue; ++v)
        if (valueChars[v] == c)
            return v;

    return emptyValue;
}

char KarvelonStep::valueToChar (int value) noexcept
{
    return isValidValue (value) ? valueChars[value] : emptyChar;
}
