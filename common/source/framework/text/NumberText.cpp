#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

juce::String NumberText::format (double value)
{
    // std::to_chars is specified as printf in the C locale, so a host that sets LC_NUMERIC to a
    // comma locale still gets "0.25".
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 9);
    return juce::String (text, (size_t) (result.ptr - text));
}

juce::String NumberText::formatSixDecimals (double value)
{
    constexpr double stepsPerUnit = 1000000.0;

    if (! std::isfinite (value) || std::abs (value) > 1.0e15)
        return format (value); // already has no digits below a millionth to round away

    // nearbyint rounds halves to even in the default rounding mode.
    return format (std::nearbyint (value * stepsPerUnit) / stepsPerUnit);
}

int NumberText::parseInt (juce::StringRef text)
{
    auto p = text.text.findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    // Accumulate as a negative number so that the most negative int fits; stop growing once past
    // the range, the digits that follow only make it larger.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 magnitude = 0;

    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (c - '0');

    if (negative)
        return magnitude >= limit ? std::numeric_limits<int>::min() : (int) -magnitude;

    return magnitude >= limit ? std::numeric_limits<int>::max() : (int) magnitude;
}

double NumberText::parseDouble (const juce::String& text)
{
    return text.getDoubleValue();
}

float NumberText::toFloat (double finiteValue)
{
    jassert (std::isfinite (finiteValue));
    constexpr double largest = std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, finiteValue);
}

int NumberText::truncateToInt (double finiteValue)
{
    jassert (std::isfinite (finiteValue));
    const double truncated = std::trunc (finiteValue);

    if (truncated <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    if (truncated >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();

    return (int) truncated;
}
