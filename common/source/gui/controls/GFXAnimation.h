#pragma once

#include "BaseGFXController.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    An indicator that shows a value as one frame of its strip, rounded to the nearest, and blinks
    between that frame and frame 0 while its "blink" parameter is true. The pattern-number display
    drives its digits through setFrame.
*/
class GFXAnimation : public BaseGFXController, public juce::Component
{
public:
    static constexpr const char* blinkLink = "blink";

    explicit GFXAnimation (const juce::String& name);
    ~GFXAnimation() override;

    /** Shows frame `frame` when it lies in the strip; otherwise nothing changes. */
    void setFrame (int frame);

    /** Shows the frame of value (clamped to 0..1), floor((framesNum - 1) x value + 0.5). */
    void setFrame (float value);

    int getFrame() const noexcept { return currentFrame; }

    //==============================================================================
    int getValueType() override { return noValue; }

    float getValueAsFloat() override { return 0.0f; }

    juce::String getValueAsString() override { return {}; }

    int getControllerKind() override { return indicatorKind; }

    //==============================================================================
    void linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement) override;

    /** The strip, size and position (the component follows them as they are read); then frame 0. */
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    void parameterChanged (Parameter* p) override;
    void updateStateToParameterValue (Parameter* p) override;
    void updateAfterBlinkStateChanged() override;
    void frameSizeChanged() override;
    void positionChanged() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    void paintPlaceholder (juce::Graphics& g);

    int currentFrame = 0;
    Parameter* blinkParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GFXAnimation)
};
