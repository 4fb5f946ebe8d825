#pragma once

#include "BaseGFXController.h"
#include "ClickActions.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A momentary button that sends an event per click ("onClick", or "onClickWithCtrl" with the command
    key held), optionally repeating while held. Its strip has 2 frames: 1 while held, else 0.
*/
class GFXButton : public BaseGFXController, public juce::Button
{
public:
    /** The frames of a button's strip. */
    static constexpr int buttonFramesNum = 2;

    /** A button of the skin or one of the editor's standard buttons. */
    explicit GFXButton (const juce::String& name);

    /** A button without a name that paints from image, a strip of 2 frames, and takes the size of
        one frame. */
    explicit GFXButton (const juce::Image& image);

    using BaseGFXController::setImageOfFrames;

    /** Installs image as a strip of 2 frames and sizes the button to one frame. */
    void setImageOfFrames (const juce::Image& image);

    //==============================================================================
    int getValueType() override { return noValue; }

    float getValueAsFloat() override { return 0.0f; }

    juce::String getValueAsString() override { return {}; }

    int getControllerKind() override { return indicatorKind; }

    //==============================================================================
    void assignAction (const juce::String& type, int eventUid) override;

    /** The strip, size and position; then, for a "Button" element, "clickEvent" and "autorepeat"
        ("yes": first repeat after 1000 ms, then every 100 ms; "no": none). */
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    //==============================================================================
    void clicked (const juce::ModifierKeys& modifiers) override;
    void visibilityChanged() override;
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    ClickActions actions { "onClick", "onClickWithCtrl" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GFXButton)
};
