/*
 * Shows its parameter's float value as text in a GFXDisplay.
 */
#include "displays/GFXDisplayFloat.h"

#include "parameters/Parameter.h"
#include "xml/XmlHelpers.h"

GFXDisplayFloat::GFXDisplayFloat (const juce::String& name) : GFXDisplay (name) {}

void GFXDisplayFloat::updateStateToParameterValue (Parameter* parameter)
{
    auto number = XmlHelpers::formatNumber ((double) parameter->getValueAsFloat());
    const int cells = getDisplaySize();

    // number[cells - 1] is the last character that fits; the space pushes the point past it.
    if (cells >= 1 && number.length() >= cells && number[cells - 1] == '.')
        number = " " + number;

    setText (number);
}
