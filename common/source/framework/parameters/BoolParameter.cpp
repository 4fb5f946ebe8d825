/*
 * Keeps an on/off value in an atomic bool and converts every getter and setter through it. Numbers
 * map to 1 or 0 and text to "true" or "false". Each setter ends in setInternalValue, which passes
 * the value to the base class's store. The string and C-string constructors hand over to the bool
 * constructor through isTrueWord.
 */
#include "BoolParameter.h"

#include <cmath>

BoolParameter::BoolParameter (int index, const juce::String& name, const juce::String& description, bool initialValue)
    : Parameter (index, name, description), value (initialValue)
{
}

BoolParameter::BoolParameter (int index, const juce::String& name, const juce::String& description,
                              const juce::String& initialValue)
    : BoolParameter (index, name, description, isTrueWord (initialValue))
{
}

BoolParameter::BoolParameter (int index, const juce::String& name, const juce::String& description,
                              const char* initialValue)
    : BoolParameter (index, name, description, juce::String (initialValue))
{
}

bool BoolParameter::isTrueWord (const juce::String& word)
{
    return word == "true" || word == "1" || word == "on" || word == "yes";
}

float BoolParameter::getValueAsFloat() const
{
    return getInternalValue() ? 1.0f : 0.0f;
}

float BoolParameter::getValueAsFloat01() const
{
    return getValueAsFloat();
}

int BoolParameter::getValueAsInt() const
{
    return getInternalValue() ? 1 : 0;
}

bool BoolParameter::getValueAsBool() const
{
    return getInternalValue();
}

juce::String BoolParameter::getValueAsString() const
{
    return getInternalValue() ? "true" : "false";
}

void BoolParameter::setValueAsFloat (float newValue)
{
    // NaN or an infinity leaves the value unchanged. Without this check, NaN would compare unequal
    // to 0 and set true.
    if (std::isfinite (newValue))
        setInternalValue (newValue != 0.0f);
}

void BoolParameter::setValueAsFloat01 (float newValue)
{
    // Non-finite input is ignored. Otherwise 0.75 gives true, while 0.5 and -1 give false.
    if (std::isfinite (newValue))
        setInternalValue (newValue > 0.5f);
}

void BoolParameter::setValueAsInt (int newValue)
{
    setInternalValue (newValue != 0);
}

void BoolParameter::setValueAsBool (bool newValue)
{
    setInternalValue (newValue);
}

void BoolParameter::setValueAsString (const juce::String& newValue)
{
    // Any word other than the four accepted ones sets false rather than leaving the value as it
    // was.
    setInternalValue (isTrueWord (newValue));
}

bool BoolParameter::getInternalValue() const
{
    return value.load();
}

void BoolParameter::setInternalValue (bool newValue)
{
    store (value, newValue, true);
}
