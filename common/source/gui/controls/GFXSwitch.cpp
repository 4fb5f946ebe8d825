/*
 * Makes a juce::Slider into a stepped 0..1 selector that edits only its connectedTo parameter. Its
 * style picks a rotary or linear slider style and can be set from XML. Parameter links set its
 * value, enabled state and visibility without notifications. User moves and drags go back to
 * connectedTo, and painting draws the strip frame for the value or the slider's own look.
 */
#include "GFXSwitch.h"

#include "parameters/Parameter.h"
#include "xml/XmlHelpers.h"

GFXSwitch::GFXSwitch (const juce::String& name) : juce::Slider (name)
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Steps of 0.005 give 201 values from 0 to 1.
    setRange (0.0, 1.0, valueInterval);
    setValue (0.0, juce::dontSendNotification);
    // The style comes after the range so the slider style is set on an already ranged slider.
    setSwitchStyle (Rotary);
}

void GFXSwitch::setSwitchStyle (GFXSwitchStyle newStyle)
{
    style = newStyle;

    switch (style)
    {
        case Vertical:
            setSliderStyle (juce::Slider::LinearVertical);
            break;
        case Horizontal:
            setSliderStyle (juce::Slider::LinearHorizontal);
            break;
        case Rotary:
            setSliderStyle (juce::Slider::RotaryVerticalDrag);
            break;
    }

    repaint();
}

juce::String GFXSwitch::getValueAsString()
{
    return formatSixDecimals (getValue());
}

void GFXSwitch::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    BaseGFXController::readControllerDedicatedSettingsFromXml (element);
    // Bounds are applied before the style is read; the style changes only how the slider looks and
    // is dragged.
    setBounds (getStoredBounds());

    if (element != nullptr)
    {
        const auto styleName = XmlHelpers::getString (*element, "style");

        // Names match in any case, so "rotary" and "ROTARY" both select Rotary.
        if (styleName.equalsIgnoreCase ("Rotary"))
            setSwitchStyle (Rotary);
        else if (styleName.equalsIgnoreCase ("Horizontal"))
            setSwitchStyle (Horizontal);
        else if (styleName.equalsIgnoreCase ("Vertical"))
            setSwitchStyle (Vertical);
    }

    repaint();
}

void GFXSwitch::updateStateToParameterValue (Parameter* p)
{
    // dontSendNotification keeps valueChanged from firing, so a parameter's change is not sent
    // back to it.
    setValue (p->getValueAsFloat01(), juce::dontSendNotification);
}

void GFXSwitch::updateActivityToParameterValue (Parameter* p)
{
    setEnabled (p->getValueAsBool());
}

void GFXSwitch::showWithParameterValue (Parameter* p)
{
    setVisible (p->getValueAsBool());
}

void GFXSwitch::hideWithParameterValue (Parameter* p)
{
    setVisible (! p->getValueAsBool());
}

void GFXSwitch::visibilityChanged()
{
    // Every link is applied again when visibility changes.
    updateToParametersValues();
}

void GFXSwitch::valueChanged()
{
    sendParameterControllerChangeMessage (connectedTo);
}

void GFXSwitch::startedDragging()
{
    sendParameterControllerStartDraggingMessage (connectedTo);
}

void GFXSwitch::stoppedDragging()
{
    sendParameterControllerStopDraggingMessage (connectedTo);
}

void GFXSwitch::paint (juce::Graphics& g)
{
    if (hasImageOfFrames())
        drawFrame (g, isEnabled() ? frameForValue (getValue()) : 0);
    else
        juce::Slider::paint (g);
}
