/*
 * Shows one of statesNum discrete states of parameters on a juce::Button whose clicks never change
 * that state. A click only sends the event that ClickActions picks for the held modifiers. The
 * connectedTo link sets the state. The trigger link flashes a state, and a juce::Timer, checked
 * against flashEndMs, brings it back to 0. The inverted link and the blink link change which frame
 * is drawn. XML settings read the style and the count of states before the strip is cut, so the
 * strip is cut into the frames those two need.
 */
#include "GFXMultiStateButton.h"

#include "GFXButtonSettings.h"
#include "parameters/Parameter.h"
#include "xml/XmlHelpers.h"

#include <cmath>

GFXMultiStateButton::GFXMultiStateButton (const juce::String& name) : juce::Button (name)
{
    // The button's look and state come only from parameters; a click only sends an event.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (true);
}

GFXMultiStateButton::~GFXMultiStateButton()
{
    // The flash timer is stopped before the links go.
    stopTimer();
    disconnectFromParameter (&invertedParameter);
    disconnectFromParameter (&triggerParameter);
    disconnectFromParameter (&blinkParameter);
}

void GFXMultiStateButton::setStatesNum (int newStatesNum)
{
    // A count of 1 or less is ignored, so statesNum stays at least 2 and the divisions by
    // statesNum - 1 elsewhere never divide by zero.
    if (newStatesNum > 1)
        statesNum = newStatesNum;
}

void GFXMultiStateButton::setCurrentState (int newState)
{
    // With 4 states, 7 becomes 3 and -1 becomes 0; only a real change repaints.
    newState = juce::jlimit (0, statesNum - 1, newState);

    if (newState == currentState)
        return;

    currentState = newState;
    repaint();
}

void GFXMultiStateButton::setInverse (bool shouldBeInverse)
{
    if (shouldBeInverse == inverse)
        return;

    inverse = shouldBeInverse;
    repaint();
}

void GFXMultiStateButton::triggerState (int state)
{
    setCurrentState (state);
    // The end time is kept at sub-millisecond precision, and the timer restarts, so a new trigger
    // during a flash starts the full 175 ms again.
    flashEndMs = juce::Time::getMillisecondCounterHiRes() + triggerFlashMs;
    stopTimer();
    startTimer (triggerFlashMs);
}

void GFXMultiStateButton::timerCallback()
{
    // A timer just started can fire up to a tenth of a second early (the timer thread takes the time
    // it last slept off every countdown, a new one's included): wait out the rest of the flash.
    const auto remainingMs = flashEndMs - juce::Time::getMillisecondCounterHiRes();

    // For example, a callback 100 ms into the flash finds 75 ms left and waits them out; under 1
    // ms left counts as done.
    if (remainingMs >= 1.0)
    {
        startTimer ((int) std::ceil (remainingMs));
        return;
    }

    stopTimer();
    setCurrentState (0);
}

int GFXMultiStateButton::stateForValue (float value) const
{
    if (! std::isfinite (value))
        return 0;

    // Rounds to the nearest state: with 4 states 0.4 gives floor(1.7) = 1, 0.5 gives floor(2.0) =
    // 2, and 1.3 is first clamped to 1 and gives 3.
    return (int) std::floor ((double) (statesNum - 1) * juce::jlimit (0.0, 1.0, (double) value) + 0.5);
}

int GFXMultiStateButton::getRequiredFramesNum() const noexcept
{
    switch (style)
    {
        case Style2D:
            return statesNum;
        case Style3D:
            return 2 * statesNum;
    }

    // Reached only for a style value outside the enum, which asks for no frames.
    return 0;
}

void GFXMultiStateButton::assignAction (const juce::String& type, int eventUid)
{
    actions.assign (type, eventUid);
}

void GFXMultiStateButton::linkToParameter (const juce::String& as, Parameter* parameter,
                                           const juce::XmlElement* linkElement)
{
    BaseGFXController::linkToParameter (as, parameter, linkElement);

    // The blinking time comes from the link element itself, read before the parameter is
    // connected.
    if (as == blinkLink)
    {
        setBlinkingTime (readBlinkingTime (linkElement));
        connectToParameter (parameter, &blinkParameter);
    }
    else if (as == triggeredByLink)
    {
        connectToParameter (parameter, &triggerParameter);
    }
    else if (as == invertedByLink)
    {
        connectToParameter (parameter, &invertedParameter);
    }
}

void GFXMultiStateButton::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    // Position and size are read here directly, without the base class's XML reading.
    readControllerPositionFromXml (element);
    readControllerSizeFromXml (element);

    if (element != nullptr && XmlHelpers::hasTag (*element, "MultiStateButton"))
    {
        // A missing 3D setting keeps the current style.
        style = GFXButtonSettings::readIsThreeD (*element, style == Style3D) ? Style3D : Style2D;
        // A missing "states" reads as 0, which setStatesNum ignores, so the previous count stays.
        setStatesNum (XmlHelpers::getInt (*element, "states", 0));

        // Read after the style and the states: the strip is cut for them, whatever "framesNum" says.
        const auto image = GFXButtonSettings::readImage (*element);

        // An invalid image leaves any earlier strip in place.
        if (image.isValid())
            setImageOfFrames (image, getRequiredFramesNum());

        GFXButtonSettings::readClickEvent (*this, *element);
        GFXButtonSettings::readRadioGroupId (*this, *element);
    }

    repaint();
}

void GFXMultiStateButton::parameterChanged (Parameter* p)
{
    if (p == nullptr || handOverToMessageThread (p))
        return;

    // The base class applies its own links first; the three button links follow.
    BaseGFXController::parameterChanged (p);

    if (p == blinkParameter)
        setBlinkingState (p->getValueAsBool(), 0);
    else if (p == triggerParameter)
    {
        // A trigger turning false does nothing: the flash ends by itself.
        if (p->getValueAsBool())
            flashStateOf (*p);
    }
    else if (p == invertedParameter)
        setInverse (p->getValueAsBool());
}

// The trigger's 0..1 value is rounded to a state and flashed, for example 1.0 with 3 states
// flashes state 2.
void GFXMultiStateButton::flashStateOf (Parameter& trigger)
{
    triggerState (stateForValue (trigger.getValueAsFloat01()));
}

void GFXMultiStateButton::updateStateToParameterValue (Parameter* p)
{
    setCurrentState (stateForValue (p->getValueAsFloat01()));
}

void GFXMultiStateButton::updateAfterBlinkStateChanged()
{
    repaint();
}

void GFXMultiStateButton::frameSizeChanged()
{
    // The button takes the size of one frame of its strip.
    setSize (getFrameWidth(), getFrameHeight());
}

void GFXMultiStateButton::positionChanged()
{
    setTopLeftPosition (getPositionLeft(), getPositionTop());
}

void GFXMultiStateButton::clicked (const juce::ModifierKeys& modifiers)
{
    // noEvent means no event was assigned for this click and modifier combination.
    const auto uid = actions.eventFor (modifiers);

    if (uid != noEvent)
        sendEventMessage (uid);
}

void GFXMultiStateButton::visibilityChanged()
{
    // Base links, blink and inversion are applied again; a trigger still true starts a fresh
    // flash.
    updateToParametersValues();

    if (blinkParameter != nullptr)
        setBlinkingState (blinkParameter->getValueAsBool(), 0);

    if (triggerParameter != nullptr && triggerParameter->getValueAsBool())
        flashStateOf (*triggerParameter);

    if (invertedParameter != nullptr)
        setInverse (invertedParameter->getValueAsBool());
}

int GFXMultiStateButton::frameToShow (bool held) const
{
    // An inverted button shows its last state while in state 0 and its first otherwise, with neither
    // a blink nor a held look.
    if (inverse)
    {
        if (currentState > 0)
            return 0;

        // With 3 states in 3D, state 0 shows frame 4 and states 1 or 2 show frame 0.
        return style == Style3D ? 2 * (statesNum - 1) : statesNum - 1;
    }

    if (isBlinking() && getBlinkPhase())
        return 0;

    // In 3D each state has two frames, the odd one held: state 2 held is frame 5.
    return style == Style3D ? 2 * currentState + (held ? 1 : 0) : currentState;
}

void GFXMultiStateButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // Held means pressed with the pointer still over the button.
    const auto held = isHighlighted && isDown;

    if (hasImageOfFrames())
        drawFrame (g, frameToShow (held));
    else
        paintPlaceholder (g, held);
}

void GFXMultiStateButton::paintPlaceholder (juce::Graphics& g, bool held)
{
    constexpr int boxSize = 16;
    constexpr float largestDotDiameter = 10.0f;
    constexpr float smallestDotDiameter = 2.0f;

    const auto box = drawPlaceholderBox (g, boxSize, held ? 0.4f : 0.9f);
    // The dot grows with the state from 2 to 12 pixels: with 3 states, state 1 gives 10 x 1 / 2 +
    // 2 = 7.
    const auto diameter = largestDotDiameter * (float) currentState / (float) (statesNum - 1) + smallestDotDiameter;
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (box.toFloat().getCentre()));
}
