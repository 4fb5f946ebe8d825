#pragma once

#include "BaseGFXController.h"
#include "ClickActions.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A button that shows one of statesNum states of a parameter and sends an event per click; a click
    never changes the state.

    connectedTo sets the state for good; "triggeredBy" turning true shows its state for 175 ms, after
    which the state returns to 0; "invertedBy" swaps the looks (the last state's frame while the state
    is 0, frame 0 otherwise); "blink" alternates with frame 0. A value v in 0..1 is the state
    floor((statesNum - 1) x v + 0.5).

    Strip: 2D has statesNum frames; 3D has 2 x statesNum, the odd ones the held looks.
*/
class GFXMultiStateButton : public BaseGFXController, public juce::Button, private juce::Timer
{
public:
    enum MultiStateButtonStyle
    {
        Style2D = 0,
        Style3D = 1
    };

    static constexpr const char* blinkLink = "blink";
    static constexpr const char* triggeredByLink = "triggeredBy";
    static constexpr const char* invertedByLink = "invertedBy";

    /** How long a triggered state shows before the button returns to state 0. */
    static constexpr int triggerFlashMs = 175;

    explicit GFXMultiStateButton (const juce::String& name);
    ~GFXMultiStateButton() override;

    void setStyle (MultiStateButtonStyle newStyle) { style = newStyle; }

    MultiStateButtonStyle getStyle() const noexcept { return style; }

    /** The number of states; fewer than 2 is ignored. */
    void setStatesNum (int newStatesNum);

    int getStatesNum() const noexcept { return statesNum; }

    /** Stores the state (limited to the states there are) and repaints when it changed. */
    void setCurrentState (int newState);

    int getCurrentState() const noexcept { return currentState; }

    /** Stores the inverse flag and repaints when it changed. */
    void setInverse (bool shouldBeInverse);

    bool isInverse() const noexcept { return inverse; }

    /** Shows the state now and returns to state 0 after triggerFlashMs; a new trigger restarts it. */
    void triggerState (int state);

    /** True while a triggered state is showing. */
    bool isFlashing() const { return isTimerRunning(); }

    /** Ends a triggered state once its 175 ms are over: what the flash timer does when it fires. */
    void timerCallback() override;

    /** The state that a value in 0..1 (clamped) stands for. */
    int stateForValue (float value) const;

    /** The frames a strip of the style must have: statesNum for 2D, 2 x statesNum for 3D. */
    int getRequiredFramesNum() const noexcept;

    //==============================================================================
    int getValueType() override { return floatValue; }

    float getValueAsFloat() override { return (float) currentState / (float) (statesNum - 1); }

    juce::String getValueAsString() override { return juce::String (currentState); }

    int getControllerKind() override { return indicatorKind; }

    //==============================================================================
    void assignAction (const juce::String& type, int eventUid) override;
    void linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement) override;

    /** Position and size; then, for a "MultiStateButton" element, "style", "states" (above 1), the
        strip of "gfx" (cut into the frames the style and states need), "clickEvent" and
        "radioGroupId". */
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    void parameterChanged (Parameter* p) override;
    void updateStateToParameterValue (Parameter* p) override;
    void updateAfterBlinkStateChanged() override;
    void frameSizeChanged() override;
    void positionChanged() override;

    //==============================================================================
    void clicked (const juce::ModifierKeys& modifiers) override;
    void visibilityChanged() override;
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    void flashStateOf (Parameter& trigger);
    int frameToShow (bool held) const;
    void paintPlaceholder (juce::Graphics& g, bool held);

    MultiStateButtonStyle style = Style2D;
    int statesNum = 2;
    int currentState = 0;
    ClickActions actions { "onClick", "onClickWithCtrl" };
    Parameter* blinkParameter = nullptr;
    Parameter* triggerParameter = nullptr;
    Parameter* invertedParameter = nullptr;
    bool inverse = false;
    double flashEndMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GFXMultiStateButton)
};
