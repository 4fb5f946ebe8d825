#pragma once

#include "controls/GUIController.h"
#include "displays/NumericDisplayDigit.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A number shown as a row of digits, each drawn from an 11-frame strip, that the user changes by dragging
    up or down on one of its digits: the digit under the mouse sets the size of each step. It shows its
    "connectedTo" parameter's own value and reports the user's changes normalised to its own range
    [minValue, maxValue].

    Message thread only.
*/
class NumericDisplay : public GUIController, public juce::Component
{
public:
    /** Size of a digit that has no strip. */
    static constexpr int textDigitWidth = 10;
    static constexpr int textDigitHeight = 20;

    explicit NumericDisplay (const juce::String& name);
    ~NumericDisplay() override;

    /** Clamps the value into [minValue, maxValue], stores it and shows it. With notify a changed value is
        reported to the editor; with force the digits are refreshed even when the value did not change. */
    void setDisplayValue (double newValue, bool notify, bool force);

    double getDisplayValue() const noexcept { return value; }

    /** Shows the value in the digits. */
    void updateDigits();

    int getNumDigits() const noexcept { return digits.size(); }

    NumericDisplayDigit* getDigit (int index) const noexcept { return digits[index]; }

    bool isEditable() const noexcept { return editable; }

    //==============================================================================
    void updateStateToParameterValue (Parameter* parameter) override;
    void updateActivityToParameterValue (Parameter* parameter) override;
    void updateEditionStateToParameterValue (Parameter* parameter) override;
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    /** A float: getValueAsFloat gives the value normalised to [minValue, maxValue]. */
    int getValueType() override;
    /** The value normalised to the display's range; 0 when the range is empty. */
    float getValueAsFloat() override;
    /** The value with six decimals. */
    juce::String getValueAsString() override;
    int getControllerKind() override;

    //==============================================================================
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    /** The strip named by the element's "resource", kept with the display's digit images when it exists. */
    juce::Image loadDigitStrip (const juce::XmlElement& element);

    /** A digit's size: one frame of its strip, or the text digit's size without one. */
    static int digitWidthOf (const juce::Image& strip);
    static int digitHeightOf (const juce::Image& strip);

    void addDigit (const juce::Image& strip, int x, int width, int height);

    juce::OwnedArray<NumericDisplayDigit> digits;
    juce::Array<juce::Image> digitImages;
    int digitsNum = 1;
    double firstDigitOrder = 1.0;
    double valueScale = 1.0;
    double firstDigitWeight = 1.0;
    double minValue = 0.0;
    double maxValue = 0.0;
    double value = 0.0;
    double dragStartValue = 0.0;
    double dragStep = 0.0;
    int pixelsPerStep = 1;
    bool dragging = false;
    bool editable = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumericDisplay)
};
