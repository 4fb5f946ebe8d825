#pragma once

#include "parameters/Parameter.h"

/**
    A number within [minimum, maximum], in its own units (beats per minute, a level): the 0..1 setter
    maps its argument into the range, the other setters clamp.

    As text it is written with up to nine significant digits ("%.9g"); as a bool it is true when not
    0.0, and true sets the maximum.
*/
class FloatParameter : public Parameter
{
public:
    /** The value is clamped into [min, max]; a value that is not finite counts as 0.0. */
    FloatParameter (int index, const juce::String& name, const juce::String& description, float min, float max,
                    float value);

    float getValueAsFloat() const override;
    /** (value - min) / (max - min); 0.0 when min equals max. */
    float getValueAsFloat01() const override;
    /** Truncated toward zero. */
    int getValueAsInt() const override;
    bool getValueAsBool() const override;
    juce::String getValueAsString() const override;

    void setValueAsFloat (float value) override;
    /** (max - min) x + min. */
    void setValueAsFloat01 (float value) override;
    void setValueAsInt (int value) override;
    /** max when true, min when false. */
    void setValueAsBool (bool value) override;
    /** The text's number (0.0 when none), clamped; "nan" and "inf" change nothing. */
    void setValueAsString (const juce::String& value) override;

    float getInternalValue() const;
    /** Stores the value as given, without clamping; a value that is not finite changes nothing. */
    void setInternalValue (float value);

    float getMinimum() const noexcept { return minimum; }

    float getMaximum() const noexcept { return maximum; }

private:
    /** Clamps a finite value in double precision, so that nothing beyond the float range is narrowed. */
    float clamp (double finiteValue) const noexcept;

    const float maximum;
    const float minimum;
    std::atomic<float> value;
};
