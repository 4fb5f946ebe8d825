/*
 * Holds a float kept in [minimum, maximum] in an atomic and converts it to and from the other
 * views. Every setter ends in setInternalValue, which drops values that are not finite and passes
 * the rest to Parameter::store, so an unchanged value posts no notification. Clamping goes through
 * clamp, which compares in double.
 */
#include "FloatParameter.h"

#include "text/NumberText.h"

#include <cmath>

// value is declared after maximum and minimum, so clamp already sees both here; with min 20 and
// max 300, a NaN start becomes 0.0 and then 20.
FloatParameter::FloatParameter (int index, const juce::String& name, const juce::String& description, float min,
                                float max, float initialValue)
    : Parameter (index, name, description), maximum (max), minimum (min),
      value (clamp (std::isfinite (initialValue) ? initialValue : 0.0f))
{
    jassert (std::isfinite (min) && std::isfinite (max));
}

float FloatParameter::clamp (double finiteValue) const noexcept
{
    // A value below minimum gives minimum; otherwise the smaller of it and maximum is narrowed, so
    // 1e40 becomes maximum before it is ever cast to float.
    return finiteValue < minimum ? minimum : (float) juce::jmin (finiteValue, (double) maximum);
}

float FloatParameter::getValueAsFloat() const
{
    return getInternalValue();
}

float FloatParameter::getValueAsFloat01() const
{
    const float range = maximum - minimum;
    // With min 20, max 300 and value 160: (160 - 20) / 280 = 0.5.
    return range != 0.0f ? (getInternalValue() - minimum) / range : 0.0f;
}

int FloatParameter::getValueAsInt() const
{
    return NumberText::truncateToInt (getInternalValue());
}

bool FloatParameter::getValueAsBool() const
{
    return getInternalValue() != 0.0f;
}

juce::String FloatParameter::getValueAsString() const
{
    return NumberText::format (getInternalValue());
}

void FloatParameter::setValueAsFloat (float newValue)
{
    if (std::isfinite (newValue))
        setInternalValue (clamp (newValue));
}

void FloatParameter::setValueAsFloat01 (float newValue)
{
    // With min 20 and max 300, 0.5 gives 160, and 1.5 is first limited to 1, giving 300.
    if (std::isfinite (newValue))
        setInternalValue ((maximum - minimum) * juce::jlimit (0.0f, 1.0f, newValue) + minimum);
}

void FloatParameter::setValueAsInt (int newValue)
{
    setInternalValue (clamp ((float) newValue));
}

void FloatParameter::setValueAsBool (bool newValue)
{
    setInternalValue (newValue ? maximum : minimum);
}

void FloatParameter::setValueAsString (const juce::String& newValue)
{
    const double number = NumberText::parseDouble (newValue);

    if (std::isfinite (number))
        setInternalValue (clamp (number));
}

float FloatParameter::getInternalValue() const
{
    return value.load();
}

void FloatParameter::setInternalValue (float newValue)
{
    if (std::isfinite (newValue))
        store (value, newValue);
}
