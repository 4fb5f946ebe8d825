/*
 * Shows an on/off parameter on a juce::Button that flips its toggle state when clicked and reports
 * each click to connectedTo. The base links set the toggle state. The activity link decides
 * whether a click flips it, and a blink link alternates the frame with frame 0. XML settings
 * choose a 2D or 3D style, and the strip is cut into 2 or 4 frames for it. Painting picks the
 * frame from the toggle state, the held look and the blink phase.
 */
#include "GFXToggleButton.h"

#include "GFXButtonSettings.h"
#include "parameters/Parameter.h"
#include "xml/XmlHelpers.h"

GFXToggleButton::GFXToggleButton (const juce::String& name) : juce::Button (name)
{
    setClickingTogglesState (true);
}

GFXToggleButton::~GFXToggleButton()
{
    // Only the blink link is connected by this class, so only it is undone here.
    disconnectFromParameter (&blinkParameter);
}

int GFXToggleButton::getRequiredFramesNum() const noexcept
{
    switch (style)
    {
        case Style2D:
            return 2;
        case Style3D:
            return 4;
    }

    return 0;
}

void GFXToggleButton::linkToParameter (const juce::String& as, Parameter* parameter,
                                       const juce::XmlElement* linkElement)
{
    BaseGFXController::linkToParameter (as, parameter, linkElement);

    if (as == blinkLink)
    {
        // The blinking time is read from the link element itself.
        setBlinkingTime (readBlinkingTime (linkElement));
        connectToParameter (parameter, &blinkParameter);
    }
}

void GFXToggleButton::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    // Position and size are read here directly, without the base class's XML reading.
    readControllerPositionFromXml (element);
    readControllerSizeFromXml (element);

    if (element != nullptr && XmlHelpers::hasTag (*element, "ToggleButton"))
    {
        style = GFXButtonSettings::readIsThreeD (*element, style == Style3D) ? Style3D : Style2D;

        // The strip is cut by the style; the "gfx" element's own frame count does not apply.
        const auto image = GFXButtonSettings::readImage (*element);

        // An invalid image leaves any earlier strip in place.
        if (image.isValid())
            setImageOfFrames (image, getRequiredFramesNum());

        GFXButtonSettings::readClickEvent (*this, *element);
        GFXButtonSettings::readRadioGroupId (*this, *element);
    }

    repaint();
}

void GFXToggleButton::parameterChanged (Parameter* p)
{
    if (p == nullptr || handOverToMessageThread (p))
        return;

    // The base class applies its links first; only the blink link is handled here.
    BaseGFXController::parameterChanged (p);

    if (p == blinkParameter)
        setBlinkingState (p->getValueAsBool(), 0);
}

void GFXToggleButton::updateStateToParameterValue (Parameter* p)
{
    // dontSendNotification keeps clicked from running, so the parameter's state is not sent back
    // to it.
    setToggleState (p->getValueAsBool(), juce::dontSendNotification);
}

void GFXToggleButton::updateActivityToParameterValue (Parameter* p)
{
    // A false value leaves the button enabled: clicks still reach clicked but no longer flip the
    // state.
    setClickingTogglesState (p->getValueAsBool());
}

void GFXToggleButton::updateAfterBlinkStateChanged()
{
    repaint();
}

void GFXToggleButton::frameSizeChanged()
{
    setSize (getFrameWidth(), getFrameHeight());
}

void GFXToggleButton::positionChanged()
{
    setTopLeftPosition (getPositionLeft(), getPositionTop());
}

void GFXToggleButton::clicked()
{
    // A clicked button has already flipped its state when clickingTogglesState is on, so the new
    // state is what gets reported.
    sendParameterControllerChangeMessage (connectedTo);
}

void GFXToggleButton::visibilityChanged()
{
    updateToParametersValues();

    if (blinkParameter != nullptr)
        setBlinkingState (blinkParameter->getValueAsBool(), 0);
}

int GFXToggleButton::frameToShow (bool held) const
{
    if (isBlinking() && getBlinkPhase())
        return 0;

    const auto on = getToggleState();

    // Frames are chosen by the strip's real frame count, not by the style: in a 4-frame strip, on
    // and held is frame 3; any other count shows frame 0.
    switch (framesNum)
    {
        case 2:
            return on ? 1 : 0;
        case 4:
            return (on ? 2 : 0) + (held ? 1 : 0);
        default:
            return 0;
    }
}

void GFXToggleButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    if (hasImageOfFrames())
        drawFrame (g, frameToShow (isHighlighted && isDown));
    else
        paintPlaceholder (g);
}

void GFXToggleButton::paintPlaceholder (juce::Graphics& g)
{
    constexpr int boxSize = 14;
    constexpr float lampDiameter = 7.0f;

    const auto box = drawPlaceholderBox (g, boxSize, 0.9f);
    const auto lamp = juce::Rectangle<float> (lampDiameter, lampDiameter).withCentre (box.toFloat().getCentre());

    // A filled lamp means on and an outlined lamp means off.
    if (getToggleState())
        g.fillEllipse (lamp);
    else
        g.drawEllipse (lamp, 1.0f);
}
