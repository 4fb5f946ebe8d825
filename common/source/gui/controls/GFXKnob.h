#pragma once

#include "BaseGFXController.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A rotary control for a continuous parameter, painted as frame floor((framesNum - 1) x value + 0.5)
    of its strip (frame 0 while disabled).

    It can be switched between two parameters: with "firstParameter", "secondParameter" and
    "switchedBy" all linked, it shows and edits the second while the switching parameter is true and
    the first otherwise; the base links then act only when the knob becomes visible.
*/
class GFXKnob : public BaseGFXController, public juce::Slider
{
public:
    static constexpr const char* firstParameterLink = "firstParameter";
    static constexpr const char* secondParameterLink = "secondParameter";
    static constexpr const char* switchedByLink = "switchedBy";

    explicit GFXKnob (const juce::String& name);
    ~GFXKnob() override;

    //==============================================================================
    int getValueType() override { return floatValue; }

    float getValueAsFloat() override { return (float) getValue(); }

    juce::String getValueAsString() override;

    int getControllerKind() override { return valueEditorKind; }

    //==============================================================================
    void linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement) override;
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    void parameterChanged (Parameter* p) override;
    void updateStateToParameterValue (Parameter* p) override;
    void updateActivityToParameterValue (Parameter* p) override;
    void showWithParameterValue (Parameter* p) override;
    void hideWithParameterValue (Parameter* p) override;

    /** True while all three switching links are set. */
    bool isSwitched() const noexcept;

    /** The parameter the knob shows and edits: in switched mode the one the switch selects, otherwise
        the connectedTo link (possibly none). */
    Parameter* getEffectiveParameter() const noexcept;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    void valueChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;

private:
    void paintPlaceholder (juce::Graphics& g);

    Parameter* firstParameter = nullptr;
    Parameter* secondParameter = nullptr;
    Parameter* switchingParameter = nullptr;
    bool switchState = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GFXKnob)
};
