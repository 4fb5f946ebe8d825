/*
 * Turns a juce::Component into a two-way rocker that reports presses as events and holds no value.
 * A press picks the less or more half from its position. It then sends the event that half's
 * ClickActions gives for the held modifiers, and records the half as pressedState for painting.
 * Dragging outside shows the rest frame without forgetting the pressed half, and release returns
 * to rest and sends nothing. pressedState doubles as the frame index.
 */
#include "GFXRocker.h"

#include "xml/XmlHelpers.h"

GFXRocker::GFXRocker (const juce::String& name) : juce::Component (name) {}

void GFXRocker::assignAction (const juce::String& actionType, int eventUid)
{
    // Each action name is first offered to the less actions; a name they do not take goes to the
    // more actions.
    if (! lessActions.assign (actionType, eventUid))
        moreActions.assign (actionType, eventUid);
}

void GFXRocker::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    BaseGFXController::readControllerDedicatedSettingsFromXml (element);

    if (element != nullptr && XmlHelpers::hasTag (*element, "Rocker"))
    {
        // A missing "type" reads as "vertical".
        const auto typeName = XmlHelpers::getString (*element, "type", "vertical");

        if (typeName == "vertical")
            type = vertical;
        else if (typeName == "horizontal")
            type = horizontal;
    }

    // The bounds are applied after the type is read, on every call, with or without a "Rocker"
    // element.
    setBounds (getStoredBounds());
    repaint();
}

void GFXRocker::mouseDown (const juce::MouseEvent& e)
{
    pointerOutside = false;

    // Halves split the size by integer division: the more half is on top or on the right.
    const auto more = type == vertical ? e.y < getHeight() / 2 : e.x > getWidth() / 2;
    // For a vertical rocker 21 pixels high, half is 10: y 0..9 is more and y 10..20 is less.
    pressedState = more ? morePressed : lessPressed;

    // The event goes out at the press; a held pointer or the release sends nothing more.
    const auto uid = (more ? moreActions : lessActions).eventFor (e.mods);

    if (uid != noEvent)
        sendEventMessage (uid);

    repaint();
}

void GFXRocker::mouseDrag (const juce::MouseEvent& e)
{
    // The rocker's own area: Component::contains also asks the parents and the window, which a rocker
    // that is not on screen does not have.
    pointerOutside = ! getLocalBounds().contains (e.getPosition());
    // pressedState is kept, so dragging back inside shows the pressed half again.
    repaint();
}

void GFXRocker::mouseUp (const juce::MouseEvent&)
{
    pointerOutside = false;
    pressedState = atRest;
    repaint();
}

void GFXRocker::paint (juce::Graphics& g)
{
    if (hasImageOfFrames())
        drawFrame (g, pointerOutside ? (int) atRest : (int) pressedState);
    else
        paintPlaceholder (g);
}

void GFXRocker::paintPlaceholder (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto halfColour = [this] (PressedState half)
    { return juce::Colour::greyLevel (pressedState == half ? 0.5f : 0.7f); };

    g.fillAll (juce::Colour::greyLevel (0.9f));

    // Two halves with a 2-pixel gap between them.
    if (type == horizontal)
    {
        g.setColour (halfColour (lessPressed));
        // At width 20 each half is 9 pixels wide, from 0 and from 11, leaving pixels 9 and 10 as
        // the gap.
        g.fillRect (0, 0, w / 2 - 1, h);
        g.setColour (halfColour (morePressed));
        g.fillRect (w / 2 + 1, 0, w / 2 - 1, h);
    }
    else
    {
        g.setColour (halfColour (morePressed));
        g.fillRect (0, 0, w, h / 2 - 1);
        g.setColour (halfColour (lessPressed));
        g.fillRect (0, h / 2 + 1, w, h / 2 - 1);
    }

    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}
