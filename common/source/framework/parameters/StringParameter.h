#pragma once

#include "parameters/Parameter.h"

/**
    A text: a preset or pattern name. Its number views read the text's leading number (0 when it
    holds none, or when it holds "nan" or "inf"); the number setters store the number as text.
*/
class StringParameter : public Parameter
{
public:
    StringParameter (int index, const juce::String& name, const juce::String& description, const juce::String& value);

    float getValueAsFloat() const override;
    /** The text's number limited to 0..1. */
    float getValueAsFloat01() const override;
    int getValueAsInt() const override;
    /** True when the text's integer value is not 0. */
    bool getValueAsBool() const override;
    juce::String getValueAsString() const override;

    /** The number as text, "%.9g". */
    void setValueAsFloat (float value) override;
    /** The number as text, unchanged: a text has no range to map into. */
    void setValueAsFloat01 (float value) override;
    void setValueAsInt (int value) override;
    /** "true" or "false". */
    void setValueAsBool (bool value) override;
    void setValueAsString (const juce::String& value) override;

    juce::String getInternalValue() const;
    void setInternalValue (const juce::String& value);

private:
    juce::String value;
};
