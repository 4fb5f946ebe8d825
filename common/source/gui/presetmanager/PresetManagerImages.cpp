/*
 * Draws the preset manager's two button strips on first request and stores them in the image cache
 * under fixed keys, so later requests return the cached image and skip drawing. Each strip stacks
 * the normal frame above the pressed one, both at the frame height given in the header.
 */
#include "PresetManagerImages.h"

namespace
{
// Keys of the strips in the image cache.
constexpr juce::int64 addGroupCacheKey = 0x4b56504d41444447;    // "KVPMADDG"
constexpr juce::int64 removeGroupCacheKey = 0x4b56504d52454d47; // "KVPMREMG"

constexpr int addGroupWidth = 75;
constexpr int removeGroupWidth = 89;
constexpr float captionHeight = 12.0f;
constexpr float cornerSize = 3.0f;

/** One frame: a rounded face with the caption, darker and shifted one pixel down while pressed. */
void drawFrame (juce::Graphics& g, juce::Rectangle<int> frame, const juce::String& caption, bool pressed)
{
    // Shrinking by half a pixel puts the 1-pixel outline on pixel centres, so the outline stays
    // inside the frame.
    const auto face = frame.toFloat().reduced (0.5f);
    g.setColour (pressed ? juce::Colour (0xFFA8A8A8) : juce::Colour (0xFFE8E8E8));
    g.fillRoundedRectangle (face, cornerSize);
    g.setColour (juce::Colour (0xFF4C4C4C));
    g.drawRoundedRectangle (face, cornerSize, 1.0f);

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (captionHeight, juce::Font::plain));
    // The caption moves down with the pressed face, so the two frames differ both in shade and by
    // one pixel of text.
    g.drawText (caption, frame.translated (0, pressed ? 1 : 0), juce::Justification::centred, false);
}

juce::Image makeStrip (juce::int64 cacheKey, int width, const juce::String& caption)
{
    auto strip = juce::ImageCache::getFromHashCode (cacheKey);

    // A cache hit skips drawing, and if the cache has let the image go, the strip is simply drawn
    // again.
    if (strip.isValid())
        return strip;

    // The image starts cleared to transparent, so the rounded corners show what lies behind the
    // button; a width of 75 gives 75 x 38.
    strip = juce::Image (juce::Image::ARGB, width, 2 * PresetManagerImages::frameHeight, true);

    {
        // The Graphics lives in its own scope, so drawing is finished before the strip is cached
        // and returned.
        juce::Graphics g (strip);
        drawFrame (g, { 0, 0, width, PresetManagerImages::frameHeight }, caption, false);
        drawFrame (g, { 0, PresetManagerImages::frameHeight, width, PresetManagerImages::frameHeight }, caption, true);
    }

    juce::ImageCache::addImageToCache (strip, cacheKey);
    return strip;
}
} // namespace

juce::Image PresetManagerImages::getAddGroupButton()
{
    return makeStrip (addGroupCacheKey, addGroupWidth, "Add group");
}

juce::Image PresetManagerImages::getRemoveGroupButton()
{
    return makeStrip (removeGroupCacheKey, removeGroupWidth, "Remove group");
}
