/*
 * A momentary image button. Reading the skin fills the strip, position, click timing and
 * autorepeat, then places the button. Each click sends the event that ClickActions picks for the
 * modifiers.
 */
#include "GFXButton.h"

#include "GFXButtonSettings.h"
#include "xml/XmlHelpers.h"

namespace
{
constexpr int repeatInitialDelayMs = 1000;
constexpr int repeatIntervalMs = 100;
// Passed as setRepeatSpeed's minimum delay; a negative value keeps the repeat interval fixed.
constexpr int noSpeedingUp = -1;
} // namespace

GFXButton::GFXButton (const juce::String& name) : juce::Button (name)
{
    // Clicks do not toggle the state, so the button stays momentary.
    setClickingTogglesState (false);
}

GFXButton::GFXButton (const juce::Image& image) : juce::Button ({})
{
    setClickingTogglesState (false);
    setImageOfFrames (image);
}

void GFXButton::setImageOfFrames (const juce::Image& image)
{
    setImageOfFrames (image, buttonFramesNum);
    setSize (getFrameWidth(), getFrameHeight());
}

void GFXButton::assignAction (const juce::String& type, int eventUid)
{
    actions.assign (type, eventUid);
}

void GFXButton::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    BaseGFXController::readControllerDedicatedSettingsFromXml (element);

    if (element != nullptr && XmlHelpers::hasTag (*element, "Button"))
    {
        GFXButtonSettings::readClickEvent (*this, *element);

        const auto autorepeat = XmlHelpers::getString (*element, "autorepeat", "no");

        // An autorepeat value other than "yes" or "no" leaves the repeat speed unchanged.
        if (autorepeat == "yes")
            setRepeatSpeed (repeatInitialDelayMs, repeatIntervalMs, noSpeedingUp);
        else if (autorepeat == "no")
            setRepeatSpeed (0, 0, noSpeedingUp);
    }

    // GFXButton does not override frameSizeChanged or positionChanged, so the stored bounds are
    // applied here, after all reading.
    setBounds (getStoredBounds());
    repaint();
}

void GFXButton::clicked (const juce::ModifierKeys& modifiers)
{
    const auto uid = actions.eventFor (modifiers);

    if (uid != noEvent)
        sendEventMessage (uid);
}

void GFXButton::visibilityChanged()
{
    updateToParametersValues();
}

void GFXButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // A button that is pressed and then dragged off shows frame 0 again.
    const auto held = isHighlighted && isDown;

    if (hasImageOfFrames())
    {
        drawFrame (g, held ? 1 : 0);
        return;
    }

    constexpr int boxSize = 16;
    drawPlaceholderBox (g, boxSize, held ? 0.4f : 0.9f);
}
