/*
 * Reads skin attributes that the image buttons share, each matched exactly. An unknown value
 * leaves the button, or the default that was passed in, unchanged.
 */
#include "GFXButtonSettings.h"

#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

void GFXButtonSettings::readClickEvent (juce::Button& button, const juce::XmlElement& element)
{
    const auto when = XmlHelpers::getString (element, "clickEvent", "onRelease");

    if (when == "onRelease")
        button.setTriggeredOnMouseDown (false);
    else if (when == "onPress")
        button.setTriggeredOnMouseDown (true);
}

void GFXButtonSettings::readRadioGroupId (juce::Button& button, const juce::XmlElement& element)
{
    // dontSendNotification sets the group without notifying listeners.
    button.setRadioGroupId (XmlHelpers::getInt (element, "radioGroupId", 0), juce::dontSendNotification);
}

bool GFXButtonSettings::readIsThreeD (const juce::XmlElement& element, bool isThreeD)
{
    const auto style = XmlHelpers::getString (element, "style", "2D");

    if (style == "2D")
        return false;

    if (style == "3D")
        return true;

    // Any other style, such as "3d", returns the caller's current setting.
    return isThreeD;
}

juce::Image GFXButtonSettings::readImage (const juce::XmlElement& element)
{
    if (const auto* gfx = XmlHelpers::findChild (element, "gfx"))
        return PluginUtilities::getPluginResourceAsImage (XmlHelpers::getString (*gfx, "resource"));

    return {};
}
