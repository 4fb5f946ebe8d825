/*
 * Holds a whole number kept in [minimum, maximum] in an atomic. Each value setter converts and
 * clamps, then ends in setInternalValue, which hands the value to Parameter::store so that only a
 * change posts a notification. Range arithmetic is widened to 64 bits.
 */
#include "IntParameter.h"

#include "text/NumberText.h"

#include <cmath>

// value comes after maximum and minimum in the class, so clamp sees both here.
IntParameter::IntParameter (int index, const juce::String& name, const juce::String& description, int min, int max,
                            int initialValue)
    : Parameter (index, name, description), maximum (max), minimum (min), value (clamp (initialValue))
{
}

int IntParameter::clamp (int newValue) const noexcept
{
    return newValue < minimum ? minimum : juce::jmin (newValue, maximum);
}

float IntParameter::getValueAsFloat() const
{
    return (float) getInternalValue();
}

float IntParameter::getValueAsFloat01() const
{
    // Differences in 64 bits: the widest int ranges overflow an int.
    const auto range = (float) ((juce::int64) maximum - minimum);
    return range != 0.0f ? (float) ((juce::int64) getInternalValue() - minimum) / range : 0.0f;
}

int IntParameter::getValueAsInt() const
{
    return getInternalValue();
}

bool IntParameter::getValueAsBool() const
{
    const juce::int64 current = getInternalValue();
    // current is 64-bit, so neither difference overflows; with 0..10, a value of 6 gives 6 > 4,
    // true, and 5 gives 5 > 5, false.
    return current - minimum > maximum - current;
}

juce::String IntParameter::getValueAsString() const
{
    return juce::String (getInternalValue());
}

void IntParameter::setValueAsFloat (float newValue)
{
    if (std::isfinite (newValue))
        setInternalValue (clamp (NumberText::truncateToInt (newValue)));
}

void IntParameter::setValueAsFloat01 (float newValue)
{
    if (! std::isfinite (newValue))
        return;

    const float position = juce::jlimit (0.0f, 1.0f, newValue);
    const float steps = (float) ((juce::int64) maximum - minimum) * position;
    // Adding 0.5 and flooring rounds halves up: 0..3 at 0.5 gives 1.5 steps, rounded to 2; -10..10
    // at 0.25 gives 5 steps, so -5.
    const double rounded = std::floor ((double) steps + 0.5) + (double) minimum;
    setInternalValue (clamp (NumberText::truncateToInt (rounded)));
}

void IntParameter::setValueAsInt (int newValue)
{
    setInternalValue (clamp (newValue));
}

void IntParameter::setValueAsBool (bool newValue)
{
    setInternalValue (newValue ? maximum : minimum);
}

void IntParameter::setValueAsString (const juce::String& newValue)
{
    setInternalValue (clamp (NumberText::parseInt (newValue)));
}

int IntParameter::getInternalValue() const
{
    return value.load();
}

void IntParameter::setInternalValue (int newValue)
{
    store (value, newValue);
}
