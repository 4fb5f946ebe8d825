/*
 * Renders the text displays' bitmap font as one strip of cells. fittedFont picks the font height
 * once, then displayFont hands drawStrip a lambda that turns a frame index into a character code
 * and a caret flag. The first glyphCount frames draw the glyphs in the normal colours, and the
 * next glyphCount frames draw the same glyphs with the colours swapped to show the caret. Code
 * lastCode gets a hollow box instead of a glyph.
 */
#include "FontArt.h"

#include "Palette.h"
#include "Strip.h"

namespace
{
/** The largest height at which the widest glyph still leaves a pixel between neighbouring cells. */
juce::Font fittedFont (juce::Typeface::Ptr typeface)
{
    juce::Font font (typeface);
    // Steps down from the cell height a quarter pixel at a time. If no height above 6 fits, the
    // last setHeight call was 6.25, and that font is returned.
    for (float height = (float) FontArt::cellHeight; height > 6.0f; height -= 0.25f)
    {
        font.setHeight (height);
        // With cellWidth 10, the test accepts a 'W' at most 9 pixels wide.
        if (font.getStringWidthFloat ("W") <= (float) FontArt::cellWidth - 1.0f)
            break;
    }
    return font;
}

void drawPlaceholder (juce::Graphics& g, juce::Rectangle<float> cell)
{
    g.drawRect (cell.reduced (2.0f, 4.0f), 1.2f);
}
} // namespace

namespace FontArt
{
juce::Image displayFont (juce::Typeface::Ptr typeface)
{
    const auto font = fittedFont (typeface);

    // The strip has 2 × 96 = 192 frames, because glyphCount is 127 - 32 + 1 = 96.
    return drawStrip (cellWidth, cellHeight, 2 * glyphCount,
                      [font] (juce::Graphics& g, juce::Rectangle<float> cell, int frame)
                      {
                          const bool caret = frame >= glyphCount;
                          // For example, frame 100 gives caret true and code 32 + 100 % 96 = 36.
                          const int code = firstCode + frame % glyphCount;

                          // The caret is a block under the character it stands before: the cell inverted.
                          g.setColour (caret ? Palette::lcdText : Palette::lcdBackground);
                          g.fillRect (cell);
                          g.setColour (caret ? Palette::lcdBackground : Palette::lcdText);

                          // The box is drawn in the foreground colour already set, so the caret
                          // half shows it inverted like any other glyph.
                          if (code == lastCode)
                          {
                              drawPlaceholder (g, cell);
                              return;
                          }

                          g.setFont (font);
                          g.drawText (juce::String::charToString ((juce::juce_wchar) code), cell,
                                      juce::Justification::centred, false);
                      });
}

juce::Colour background()
{
    return Palette::lcdBackground;
}
} // namespace FontArt
