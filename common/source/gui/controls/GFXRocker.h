#pragma once

#include "BaseGFXController.h"
#include "ClickActions.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A two-way push control (less / more) that only sends events: one per press, on the press, chosen by
    the half pressed and by whether the command key is held. A held command key never falls back to the
    plain action. Frames: 0 less half held, 1 at rest, 2 more half held.
*/
class GFXRocker : public BaseGFXController, public juce::Component
{
public:
    enum RockerType
    {
        vertical = 0,
        horizontal = 1
    };

    enum PressedState
    {
        lessPressed = 0,
        atRest = 1,
        morePressed = 2
    };

    explicit GFXRocker (const juce::String& name);

    RockerType getRockerType() const noexcept { return type; }

    PressedState getPressedState() const noexcept { return pressedState; }

    /** True while a held pointer is dragged outside the rocker. */
    bool isPointerOutside() const noexcept { return pointerOutside; }

    //==============================================================================
    int getValueType() override { return noValue; }

    float getValueAsFloat() override { return 0.0f; }

    juce::String getValueAsString() override { return {}; }

    //==============================================================================
    /** "onLessClick", "onMoreClick", "onLessClickWithCtrl", "onMoreClickWithCtrl". */
    void assignAction (const juce::String& actionType, int eventUid) override;

    /** The strip, size and position; then, for a "Rocker" element, "type" ("vertical" or "horizontal",
        exactly; anything else keeps the type). */
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void paintPlaceholder (juce::Graphics& g);

    RockerType type = vertical;
    ClickActions lessActions { "onLessClick", "onLessClickWithCtrl" };
    ClickActions moreActions { "onMoreClick", "onMoreClickWithCtrl" };
    PressedState pressedState = atRest;
    bool pointerOutside = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GFXRocker)
};
