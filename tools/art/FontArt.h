#pragma once

#include <juce_graphics/juce_graphics.h>

/** The text displays' bitmap font: one column of cells, the glyphs of the codes 32 to 127 in code order,
    then the same glyphs again with the caret on them. Code 127 has no printable glyph and becomes a hollow
    box, which the displays also show for characters the font does not hold. */
namespace FontArt
{
constexpr int firstCode = 32;
constexpr int lastCode = 127;
constexpr int glyphCount = lastCode - firstCode + 1;
constexpr int cellWidth = 10;
constexpr int cellHeight = 20;

juce::Image displayFont (juce::Typeface::Ptr typeface);

/** The font's ground colour: a display that uses it fills its background with it. */
juce::Colour background();
} // namespace FontArt
