#pragma once

#include "displays/GFXDisplay.h"

/** A text display that shows its "connectedTo" parameter's float value as a number ("%.9g"). */
class GFXDisplayFloat : public GFXDisplay
{
public:
    explicit GFXDisplayFloat (const juce::String& name);

    /** Shows the value; a number that fills the display is pushed right by a space when its last visible
        character would be the decimal point, so "120.5" in four cells reads " 120". */
    void updateStateToParameterValue (Parameter* parameter) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GFXDisplayFloat)
};
