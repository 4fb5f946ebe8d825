#pragma once

#include "parameters/Parameter.h"

/**
    A whole number within [minimum, maximum]: every value setter keeps it there.

    Its 0..1 view maps the minimum to 0 and the maximum to 1; as a bool it is true when the value lies
    nearer the maximum than the minimum (the middle is false), and true sets the maximum.
*/
class IntParameter : public Parameter
{
public:
    /** The value is clamped into [min, max]. */
    IntParameter (int index, const juce::String& name, const juce::String& description, int min, int max, int value);

    float getValueAsFloat() const override;
    /** (value - min) / (max - min); 0.0 when min equals max. */
    float getValueAsFloat01() const override;
    int getValueAsInt() const override;
    bool getValueAsBool() const override;
    juce::String getValueAsString() const override;

    /** Truncated toward zero, then clamped. */
    void setValueAsFloat (float value) override;
    /** min + (max - min) x rounded, halves up. */
    void setValueAsFloat01 (float value) override;
    void setValueAsInt (int value) override;
    /** max when true, min when false. */
    void setValueAsBool (bool value) override;
    /** The text's leading integer (0 when none), clamped. */
    void setValueAsString (const juce::String& value) override;

    int getInternalValue() const;
    /** Stores the value as given, without clamping. */
    void setInternalValue (int value);

    int getMinimum() const noexcept { return minimum; }

    int getMaximum() const noexcept { return maximum; }

private:
    int clamp (int newValue) const noexcept;

    const int maximum;
    const int minimum;
    std::atomic<int> value;
};
