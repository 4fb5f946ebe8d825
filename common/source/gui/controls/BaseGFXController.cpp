/*
 * Keeps a control's frame strip, frame size and position, fills them from a skin element, and
 * draws one frame or a placeholder box. The strip is read first because an installed strip sets
 * the frame size, and the "size" child is then skipped. The setters call the frameSizeChanged and
 * positionChanged hooks only on a real change, so derived components resize or move only then.
 */
#include "BaseGFXController.h"

#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

#include <charconv>
#include <cmath>

void BaseGFXController::setFrameSize (int width, int height)
{
    if (width == frameWidth && height == frameHeight)
        return;

    frameWidth = width;
    frameHeight = height;
    frameSizeChanged();
}

void BaseGFXController::setPosition (int left, int top)
{
    if (left == positionLeft && top == positionTop)
        return;

    positionLeft = left;
    positionTop = top;
    positionChanged();
}

void BaseGFXController::setImageOfFrames (const juce::Image& image, int newFramesNum)
{
    // A strip of no frames has no frame height to cut by (and would divide by zero): it is one frame.
    imageOfFrames = image;
    framesNum = juce::jmax (1, newFramesNum);

    // An invalid image keeps the stored frame size. A 64 x 200 strip of 4 frames gives 64 x 50
    // frames; with 3 frames the height is 66 and the bottom 2 rows are not drawn.
    if (imageOfFrames.isValid())
        setFrameSize (imageOfFrames.getWidth(), imageOfFrames.getHeight() / framesNum);
}

void BaseGFXController::readControllerImageOfFramesFromXml (const juce::XmlElement* element)
{
    framesNum = 1;

    const auto* gfx = element != nullptr ? XmlHelpers::findChild (*element, "gfx") : nullptr;

    if (gfx == nullptr)
        return;

    // A missing framesNum reads as 0; only setImageOfFrames raises a count below 1 to 1.
    framesNum = XmlHelpers::getInt (*gfx, "framesNum", 0);
    const auto image = PluginUtilities::getPluginResourceAsImage (XmlHelpers::getString (*gfx, "resource"));

    if (image.isValid())
        setImageOfFrames (image, framesNum);
}

void BaseGFXController::readControllerSizeFromXml (const juce::XmlElement* element)
{
    if (const auto* size = element != nullptr ? XmlHelpers::findChild (*element, "size") : nullptr)
        setFrameSize (XmlHelpers::getInt (*size, "width", 0), XmlHelpers::getInt (*size, "height", 0));
}

void BaseGFXController::readControllerPositionFromXml (const juce::XmlElement* element)
{
    if (const auto* pos = element != nullptr ? XmlHelpers::findChild (*element, "pos") : nullptr)
        setPosition (XmlHelpers::getInt (*pos, "left", 0), XmlHelpers::getInt (*pos, "top", 0));
}

void BaseGFXController::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    readControllerImageOfFramesFromXml (element);

    // With a strip the frame size always comes from the image.
    if (! hasImageOfFrames())
        readControllerSizeFromXml (element);

    readControllerPositionFromXml (element);
}

void BaseGFXController::drawFrame (juce::Graphics& g, int frame) const
{
    if (! imageOfFrames.isValid())
        return;

    // Frames out of range are clamped: with 4 frames, frame 7 draws frame 3 from source row 3 x
    // frameHeight, and frame -1 draws frame 0.
    const auto shown = juce::jlimit (0, juce::jmax (0, framesNum - 1), frame);
    g.drawImage (imageOfFrames, 0, 0, frameWidth, frameHeight, 0, shown * frameHeight, frameWidth, frameHeight);
}

int BaseGFXController::frameForValue (double value) const
{
    // NaN or an infinity shows frame 0, as does a strip of one frame.
    if (framesNum <= 1 || ! std::isfinite (value))
        return 0;

    const auto clamped = juce::jlimit (0.0, 1.0, value);
    // Rounds to the nearest frame: with 5 frames, 0.6 gives floor (4 x 0.6 + 0.5) = floor (2.9) =
    // 2.
    return (int) std::floor ((double) (framesNum - 1) * clamped + 0.5);
}

juce::Rectangle<int> BaseGFXController::drawPlaceholderBox (juce::Graphics& g, int boxSize, float greyLevel) const
{
    // A 40 x 30 frame with boxSize 16 puts the box at (12, 7); a frame smaller than the box clamps
    // the offset to 0.
    const juce::Rectangle<int> box (juce::jmax (0, (frameWidth - boxSize) / 2),
                                    juce::jmax (0, (frameHeight - boxSize) / 2), boxSize, boxSize);
    g.setColour (juce::Colour::greyLevel (greyLevel));
    g.fillRect (box);
    g.setColour (juce::Colours::black);
    g.drawRect (box, 1);
    return box;
}

juce::String BaseGFXController::formatSixDecimals (double value)
{
    char text[64];
    // std::to_chars ignores the locale and writes no terminator, so the length comes from
    // result.ptr.
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, 6);
    return juce::String (text, (size_t) (result.ptr - text));
}
