#pragma once

#include "PanelLayout.h"

/** The images behind the controls: the panel with its sections and printed labels, and the about box. */
namespace PanelArt
{
juce::Image background (const PanelLayout::Panel& panel, juce::Typeface::Ptr labelTypeface,
                        juce::Typeface::Ptr boldTypeface);

/** The about box's picture. The box itself writes the version line under the designer's name and the rights
    notice along the bottom, and puts the link in the top-left corner, so those places stay plain. */
juce::Image about (juce::Typeface::Ptr labelTypeface, juce::Typeface::Ptr boldTypeface);
} // namespace PanelArt
