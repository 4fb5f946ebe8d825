#pragma once

#include "BaseGFXController.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A two-state button bound to a boolean parameter (connectedTo). Each click reports the state to the
    editor; while the activatedBy parameter is false a click leaves the state as it is and still
    reports it, so the editor writes the unchanged value back.

    Strip: 2D has 2 frames (off, on); 3D has 4 (off, off held, on, on held). Frame 0 is also the blink
    look while its "blink" parameter is true.
*/
class GFXToggleButton : public BaseGFXController, public juce::Button
{
public:
    enum ToggleButtonStyle
    {
        Style2D = 0,
        Style3D = 1
    };

    static constexpr const char* blinkLink = "blink";

    explicit GFXToggleButton (const juce::String& name);
    ~GFXToggleButton() override;

    void setStyle (ToggleButtonStyle newStyle) { style = newStyle; }

    ToggleButtonStyle getStyle() const noexcept { return style; }

    /** The frames a strip of the style must have: 2 for 2D, 4 for 3D, 0 for anything else. */
    int getRequiredFramesNum() const noexcept;

    //==============================================================================
    int getValueType() override { return floatValue; }

    float getValueAsFloat() override { return getToggleState() ? 1.0f : 0.0f; }

    juce::String getValueAsString() override { return getToggleState() ? "on" : "off"; }

    int getControllerKind() override { return valueEditorKind; }

    //==============================================================================
    void linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement) override;

    /** Position and size; then, for a "ToggleButton" element, "style", the strip of "gfx" (cut into the
        style's frames), "clickEvent" and "radioGroupId". */
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    void parameterChanged (Parameter* p) override;
    void updateStateToParameterValue (Parameter* p) override;
    void updateActivityToParameterValue (Parameter* p) override;
    void updateAfterBlinkStateChanged() override;
    void frameSizeChanged() override;
    void positionChanged() override;

    //==============================================================================
    using juce::Button::clicked;
    void clicked() override;
    void visibilityChanged() override;
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    int frameToShow (bool held) const;
    void paintPlaceholder (juce::Graphics& g);

    ToggleButtonStyle style = Style2D;
    Parameter* blinkParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GFXToggleButton)
};
