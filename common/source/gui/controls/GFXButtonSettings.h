#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Skin attributes that the image buttons share. Values are compared exactly. */
struct GFXButtonSettings
{
    /** "clickEvent": "onRelease" fires on release, "onPress" on press; anything else changes nothing.
        Missing reads as "onRelease". */
    static void readClickEvent (juce::Button& button, const juce::XmlElement& element);

    /** "radioGroupId" (0, no group, when missing) handed to the button's radio grouping. */
    static void readRadioGroupId (juce::Button& button, const juce::XmlElement& element);

    /** "style": true for "3D", false for "2D" (also when missing), isThreeD for anything else. */
    static bool readIsThreeD (const juce::XmlElement& element, bool isThreeD);

    /** The image that the "gfx" child's "resource" names among the bundle resources; invalid when
        there is no such child or image. */
    static juce::Image readImage (const juce::XmlElement& element);
};
