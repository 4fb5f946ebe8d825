/*
 * Makes a juce::Slider into a rotary 0..1 knob that follows and edits parameters. With no
 * switching it defers to BaseGFXController's links and edits connectedTo. Once the first, second
 * and switchedBy links are all set, the switching parameter picks which of the two parameters the
 * knob follows. The knob sends drags and value changes to that same effective parameter, and
 * ignores changes from the one not selected. Painting draws a frame of the strip chosen by the
 * value, or a placeholder showing the value and the effective parameter's name.
 */
#include "GFXKnob.h"

#include "parameters/Parameter.h"

GFXKnob::GFXKnob (const juce::String& name) : juce::Slider (name)
{
    // No text box, and the rotary vertical-drag style, so the value is changed by dragging up and
    // down.
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // An interval of 0 leaves the value continuous; setting it without a notification keeps
    // construction from calling valueChanged and sending a message.
    setRange (0.0, 1.0, 0.0);
    setValue (0.0, juce::dontSendNotification);
}

GFXKnob::~GFXKnob()
{
    // Undoes the three connections made by linkToParameter for the switching links; the base class
    // handles its own links.
    disconnectFromParameter (&switchingParameter);
    disconnectFromParameter (&secondParameter);
    disconnectFromParameter (&firstParameter);
}

juce::String GFXKnob::getValueAsString()
{
    return formatSixDecimals (getValue());
}

void GFXKnob::linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement)
{
    // The base class sees every link first; a name that matches none of the three switching links
    // stops there.
    BaseGFXController::linkToParameter (as, parameter, linkElement);

    if (as == firstParameterLink)
        connectToParameter (parameter, &firstParameter);
    else if (as == secondParameterLink)
        connectToParameter (parameter, &secondParameter);
    else if (as == switchedByLink)
        connectToParameter (parameter, &switchingParameter);
}

void GFXKnob::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    BaseGFXController::readControllerDedicatedSettingsFromXml (element);
    setBounds (getStoredBounds());
    repaint();
}

bool GFXKnob::isSwitched() const noexcept
{
    // Two links out of three are not enough, and the knob then acts like an unswitched control.
    return firstParameter != nullptr && secondParameter != nullptr && switchingParameter != nullptr;
}

Parameter* GFXKnob::getEffectiveParameter() const noexcept
{
    // For example, when the switch last read true, the knob shows and edits secondParameter.
    if (isSwitched())
        return switchState ? secondParameter : firstParameter;

    // This may be null when no connectedTo link was made.
    return connectedTo;
}

void GFXKnob::parameterChanged (Parameter* p)
{
    if (! isSwitched())
    {
        BaseGFXController::parameterChanged (p);
        return;
    }

    // Stops here when handOverToMessageThread returns true; the work is then left to that call.
    if (p == nullptr || handOverToMessageThread (p))
        return;

    // In switched mode only the selected parameter and the switch itself are followed.
    if ((p == firstParameter && ! switchState) || (p == secondParameter && switchState))
    {
        updateStateToParameterValue (p);
    }
    else if (p == switchingParameter)
    {
        // The new state is stored before the update, because getEffectiveParameter reads it to
        // pick the parameter whose value is shown.
        switchState = p->getValueAsBool();
        updateStateToParameterValue (getEffectiveParameter());
    }
}

void GFXKnob::updateStateToParameterValue (Parameter* p)
{
    // dontSendNotification keeps valueChanged from firing, so a parameter's own change is not sent
    // back to it as an edit.
    setValue (p->getValueAsFloat01(), juce::dontSendNotification);
}

void GFXKnob::updateActivityToParameterValue (Parameter* p)
{
    setEnabled (p->getValueAsBool());
}

void GFXKnob::showWithParameterValue (Parameter* p)
{
    setVisible (p->getValueAsBool());
}

void GFXKnob::hideWithParameterValue (Parameter* p)
{
    setVisible (! p->getValueAsBool());
}

void GFXKnob::visibilityChanged()
{
    // Every base link is applied again, and then the effective parameter's value is shown over
    // whatever those links set.
    updateToParametersValues();

    // The stored switch state, not the switching parameter's current value, selects what is shown.
    if (isSwitched())
        updateStateToParameterValue (getEffectiveParameter());
}

void GFXKnob::valueChanged()
{
    sendParameterControllerChangeMessage (getEffectiveParameter());
}

void GFXKnob::startedDragging()
{
    sendParameterControllerStartDraggingMessage (getEffectiveParameter());
}

void GFXKnob::stoppedDragging()
{
    sendParameterControllerStopDraggingMessage (getEffectiveParameter());
}

void GFXKnob::paint (juce::Graphics& g)
{
    if (! hasImageOfFrames())
    {
        paintPlaceholder (g);
        return;
    }

    // A disabled knob always shows frame 0, whatever its value.
    drawFrame (g, isEnabled() ? frameForValue (getValue()) : 0);
}

void GFXKnob::paintPlaceholder (juce::Graphics& g)
{
    // The slider's default look, a grey border, the value along the top and the effective
    // parameter's name along the bottom; both texts get up to two lines and may be squeezed to 70%
    // width.
    juce::Slider::paint (g);

    const auto bounds = getLocalBounds();
    g.setColour (juce::Colour::greyLevel (0.7f));
    g.drawRect (bounds, 1);

    constexpr int maximumLines = 2;
    constexpr float minimumHorizontalScale = 0.7f;
    const auto* effective = getEffectiveParameter();

    g.setColour (juce::Colours::black);
    g.drawFittedText (getValueAsString(), bounds, juce::Justification::centredTop, maximumLines,
                      minimumHorizontalScale);
    g.drawFittedText (effective != nullptr ? effective->getName() : juce::String(), bounds,
                      juce::Justification::centredBottom, maximumLines, minimumHorizontalScale);
}
