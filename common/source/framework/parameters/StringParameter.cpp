/*
 * Holds a text under Parameter's lock: reads copy it through read, and writes go through store,
 * which compares and posts only on a change. Number views parse the text on every call, and number
 * setters write it formatted.
 */
#include "StringParameter.h"

#include "text/NumberText.h"

#include <cmath>

StringParameter::StringParameter (int index, const juce::String& name, const juce::String& description,
                                  const juce::String& initialValue)
    : Parameter (index, name, description), value (initialValue)
{
}

float StringParameter::getValueAsFloat() const
{
    const double number = NumberText::parseDouble (getInternalValue());
    return std::isfinite (number) ? NumberText::toFloat (number) : 0.0f;
}

float StringParameter::getValueAsFloat01() const
{
    // No range exists, so the number is only limited: "2.5" reads as 1.0, "-3" as 0.0.
    return juce::jlimit (0.0f, 1.0f, getValueAsFloat());
}

int StringParameter::getValueAsInt() const
{
    return NumberText::parseInt (getInternalValue());
}

bool StringParameter::getValueAsBool() const
{
    // True for a nonzero leading integer: "5" is true, "0" and "0.7" are false.
    return getValueAsInt() != 0;
}

juce::String StringParameter::getValueAsString() const
{
    return getInternalValue();
}

void StringParameter::setValueAsFloat (float newValue)
{
    if (std::isfinite (newValue))
        setInternalValue (NumberText::format (newValue));
}

void StringParameter::setValueAsFloat01 (float newValue)
{
    // With no range to map into, the value is written as setValueAsFloat writes it.
    setValueAsFloat (newValue);
}

void StringParameter::setValueAsInt (int newValue)
{
    setInternalValue (juce::String (newValue));
}

void StringParameter::setValueAsBool (bool newValue)
{
    setInternalValue (newValue ? "true" : "false");
}

void StringParameter::setValueAsString (const juce::String& newValue)
{
    setInternalValue (newValue);
}

juce::String StringParameter::getInternalValue() const
{
    return read (value);
}

void StringParameter::setInternalValue (const juce::String& newValue)
{
    store (value, newValue);
}
