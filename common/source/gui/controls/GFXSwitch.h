#pragma once

#include "BaseGFXController.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A rotary or linear selector whose frame shows its position; its value moves in steps of 0.005.
    Links: the five base kinds, connectedTo being the parameter it edits.
*/
class GFXSwitch : public BaseGFXController, public juce::Slider
{
public:
    enum GFXSwitchStyle
    {
        Vertical = 0,
        Horizontal = 1,
        Rotary = 2
    };

    /** The value's step. */
    static constexpr double valueInterval = 0.005;

    explicit GFXSwitch (const juce::String& name);

    /** Stores the style, sets the slider's style to match and repaints. */
    void setSwitchStyle (GFXSwitchStyle newStyle);

    GFXSwitchStyle getSwitchStyle() const noexcept { return style; }

    //==============================================================================
    int getValueType() override { return floatValue; }

    float getValueAsFloat() override { return (float) getValue(); }

    juce::String getValueAsString() override;

    int getControllerKind() override { return valueEditorKind; }

    //==============================================================================
    /** The strip, size and position; then "style" ("Rotary", "Horizontal" or "Vertical", any case;
        anything else keeps the style). */
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    void updateStateToParameterValue (Parameter* p) override;
    void updateActivityToParameterValue (Parameter* p) override;
    void showWithParameterValue (Parameter* p) override;
    void hideWithParameterValue (Parameter* p) override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    void valueChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;

private:
    GFXSwitchStyle style = Rotary;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GFXSwitch)
};
