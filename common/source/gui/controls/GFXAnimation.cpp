/*
 * Shows a parameter's value as one frame of a strip, or a grey box with a dot that grows with the
 * frame. Changes go through parameterChanged, which moves to the message thread, sets the frame
 * through updateStateToParameterValue and, for the "blink" parameter, starts or stops the blink.
 * visibilityChanged resyncs both.
 */
#include "GFXAnimation.h"

#include "parameters/Parameter.h"

GFXAnimation::GFXAnimation (const juce::String& name) : juce::Component (name) {}

GFXAnimation::~GFXAnimation()
{
    disconnectFromParameter (&blinkParameter);
}

void GFXAnimation::setFrame (int frame)
{
    // Frames out of range are ignored, so with framesNum 0 no frame is ever set.
    if (frame < 0 || frame >= framesNum)
        return;

    currentFrame = frame;
    repaint();
}

void GFXAnimation::setFrame (float value)
{
    // frameForValue stays inside any strip of at least one frame, so this call is accepted
    // whenever framesNum >= 1.
    setFrame (frameForValue (value));
}

void GFXAnimation::linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement)
{
    BaseGFXController::linkToParameter (as, parameter, linkElement);

    if (as == blinkLink)
    {
        setBlinkingTime (readBlinkingTime (linkElement));
        connectToParameter (parameter, &blinkParameter);
    }
}

void GFXAnimation::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    BaseGFXController::readControllerDedicatedSettingsFromXml (element);

    // A strip read with 0 frames leaves currentFrame as it was.
    if (framesNum > 0)
        currentFrame = 0;

    repaint();
}

void GFXAnimation::parameterChanged (Parameter* p)
{
    if (p == nullptr || handOverToMessageThread (p))
        return;

    BaseGFXController::parameterChanged (p);

    // Passing 0 keeps the blinking time read from the blink link.
    if (p == blinkParameter)
        setBlinkingState (p->getValueAsBool(), 0);
}

void GFXAnimation::updateStateToParameterValue (Parameter* p)
{
    setFrame (p->getValueAsFloat01());
}

void GFXAnimation::updateAfterBlinkStateChanged()
{
    repaint();
}

void GFXAnimation::frameSizeChanged()
{
    setSize (getFrameWidth(), getFrameHeight());
}

void GFXAnimation::positionChanged()
{
    setTopLeftPosition (getPositionLeft(), getPositionTop());
}

void GFXAnimation::visibilityChanged()
{
    updateToParametersValues();

    if (blinkParameter != nullptr)
        setBlinkingState (blinkParameter->getValueAsBool(), 0);
}

void GFXAnimation::paint (juce::Graphics& g)
{
    if (! hasImageOfFrames())
    {
        paintPlaceholder (g);
        return;
    }

    // The blink alternates between the current frame and frame 0.
    drawFrame (g, isBlinking() && getBlinkPhase() ? 0 : currentFrame);
}

void GFXAnimation::paintPlaceholder (juce::Graphics& g)
{
    constexpr int boxSize = 16;
    constexpr float largestDotDiameter = 10.0f;

    const auto box = drawPlaceholderBox (g, boxSize, 0.9f);

    // A strip of one frame (or none) has only its lowest look: no dot, and no division by zero.
    const auto diameter = framesNum > 1 ? largestDotDiameter * (float) currentFrame / (float) (framesNum - 1) : 0.0f;
    // With 5 frames and frame 2 shown, the dot is 10 x 2 / 4 = 5 pixels wide, centred on the box.
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (box.toFloat().getCentre()));
}
