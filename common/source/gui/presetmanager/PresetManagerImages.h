#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The preset manager's button strips, drawn in code: each holds two frames of 19 pixels one below the
    other, normal and pressed. Made once and kept in the image cache.
*/
namespace PresetManagerImages
{
/** The height of one frame in pixels. */
constexpr int frameHeight = 19;

/** "Add group", 75 x 38. */
juce::Image getAddGroupButton();

/** "Remove group", 89 x 38. */
juce::Image getRemoveGroupButton();
} // namespace PresetManagerImages
