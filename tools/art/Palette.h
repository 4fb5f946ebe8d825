#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours every strip is drawn with, so that the controls look like parts of one dark panel. */
namespace Palette
{
const juce::Colour panel { 0xff23262b };
const juce::Colour panelLight { 0xff30343a };
const juce::Colour panelShadow { 0xff121417 };
const juce::Colour capTop { 0xff4a4f57 };
const juce::Colour capBottom { 0xff2a2d33 };
const juce::Colour capPressedTop { 0xff2c2f35 };
const juce::Colour capPressedBottom { 0xff1f2226 };
const juce::Colour edge { 0xff0b0c0e };
const juce::Colour marking { 0xffe6e8eb };
const juce::Colour markingDim { 0xff8a9099 };
const juce::Colour track { 0xff15171a };
const juce::Colour accent { 0xffffa31a };
const juce::Colour ledRed { 0xffff3320 };
const juce::Colour ledGreen { 0xff35e05a };
const juce::Colour ledAmber { 0xffffb020 };
const juce::Colour lcdBackground { 0xff0f1410 };
const juce::Colour lcdText { 0xffffb347 };
const juce::Colour segmentBackground { 0xff120b0a };
const juce::Colour segmentLit { 0xffff4a26 };
const juce::Colour segmentUnlit { 0xff2e1713 };
} // namespace Palette
