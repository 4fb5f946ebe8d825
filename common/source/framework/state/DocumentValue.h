#pragma once

#include "parameters/ParameterManager.h"

#include <juce_core/juce_core.h>

#include <optional>

/**
    Reads a parameter value from a document that came from outside the plug-in (a preset, a bank, a
    restored state). Such a value reaches the value path, and through it the host and the voices, so it
    must be a finite number within the parameter's range.
*/
struct DocumentValue
{
    /** The attribute "value" of e for parameter p: 0.0 when it is absent (and text that is no number
        reads as 0.0), limited to p's range when p is an int or float parameter. Nothing when the text
        reads as NaN or infinity. */
    static std::optional<float> read (const juce::XmlElement& e, const Parameter* p);

    /** value limited to p's range when p is an int or float parameter; otherwise value itself. */
    static float limitToRange (const Parameter* p, float value);

    /** Appends one "param" element (the parameter's name and own value) for each index first..end-1. */
    static void appendParams (juce::XmlElement& parent, ParameterManager& parameters, int first, int end);
};
