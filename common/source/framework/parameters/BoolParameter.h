#pragma once

#include "parameters/Parameter.h"

/**
    An on/off parameter: lamps, switches, states.

    As text it reads "true" or "false" and takes exactly "true", "1", "on" or "yes" as true (letter
    case and blanks matter; any other text is false). The dirty flag makes its next set notify even
    when the value stays the same.
*/
class BoolParameter : public Parameter
{
public:
    BoolParameter (int index, const juce::String& name, const juce::String& description, bool value);

    /** The value from a word, by the rule of setValueAsString. */
    BoolParameter (int index, const juce::String& name, const juce::String& description, const juce::String& value);

    /** The same for a literal word: without it, C++ would take a literal such as "false" as a non-null
        pointer, that is as the bool true. */
    BoolParameter (int index, const juce::String& name, const juce::String& description, const char* value);

    /** 1.0 when true, else 0.0. */
    float getValueAsFloat() const override;
    float getValueAsFloat01() const override;
    int getValueAsInt() const override;
    bool getValueAsBool() const override;
    juce::String getValueAsString() const override;

    /** True when the value is not 0.0. */
    void setValueAsFloat (float value) override;
    /** True when the value is above 0.5 (0.5 itself is false). */
    void setValueAsFloat01 (float value) override;
    /** True when the value is not 0. */
    void setValueAsInt (int value) override;
    void setValueAsBool (bool value) override;
    void setValueAsString (const juce::String& value) override;

    bool getInternalValue() const;
    /** Stores the value as given, honouring the dirty flag. */
    void setInternalValue (bool value);

    /** The word rule of the text setter. */
    static bool isTrueWord (const juce::String& word);

private:
    std::atomic<bool> value;
};
