#include "KarvelonStep.h"

void KarvelonStep::setValue (int newValue) noexcept
{
    if (isValidValue (newValue))
        value = newValue;
}

int KarvelonStep::toggleStep (int value) noexcept
{
    if (value == emptyValue)
        return normalValue;

    if (value == normalValue)
        return accentedValue;

    return emptyValue;
}

int KarvelonStep::charToValue (char c) noexcept
{
    if (c == accentedChar)
        return accentedValue;

    if (c == normalChar)
        return normalValue;

    return emptyValue;
}

char KarvelonStep::valueToChar (int value) noexcept
{
    if (value == normalValue)
        return normalChar;

    if (value == accentedValue)
        return accentedChar;

    return emptyChar;
}
