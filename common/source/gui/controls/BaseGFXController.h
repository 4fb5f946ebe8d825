#pragma once

#include "GUIController.h"

#include <juce_graphics/juce_graphics.h>

/**
    A control that paints from a frame strip: one image holding all its frames one below the other,
    each image height / framesNum pixels high (integer division; rows left over at the bottom are
    never drawn). Frame 0 is the resting or lowest look.

    Reads the skin children "gfx" (framesNum, resource), "size" (width, height; used only without an
    image) and "pos" (left, top). A strip given 0 or fewer frames is taken as a single frame.
*/
class BaseGFXController : public GUIController
{
public:
    BaseGFXController() = default;

    /** Called after the stored frame size changed; a control that follows it with its component
        overrides it. Nothing in the base. */
    virtual void frameSizeChanged() {}

    /** Called after the stored position changed. Nothing in the base. */
    virtual void positionChanged() {}

    //==============================================================================
    /** Stores the number of frames only. */
    void setFramesNum (int newFramesNum) { framesNum = newFramesNum; }

    int getFramesNum() const noexcept { return framesNum; }

    /** Stores the size and calls frameSizeChanged when it differs from the stored one. */
    void setFrameSize (int width, int height);

    int getFrameWidth() const noexcept { return frameWidth; }

    int getFrameHeight() const noexcept { return frameHeight; }

    /** Stores the position in the editor window and calls positionChanged when it differs. */
    void setPosition (int left, int top);

    int getPositionLeft() const noexcept { return positionLeft; }

    int getPositionTop() const noexcept { return positionTop; }

    /** The stored position and frame size as one rectangle. */
    juce::Rectangle<int> getStoredBounds() const { return { positionLeft, positionTop, frameWidth, frameHeight }; }

    /** Installs a strip of newFramesNum frames (fewer than 1 counts as 1) and takes the frame size
        from it. An invalid image removes the strip. */
    void setImageOfFrames (const juce::Image& image, int newFramesNum);

    const juce::Image& getImageOfFrames() const noexcept { return imageOfFrames; }

    bool hasImageOfFrames() const noexcept { return imageOfFrames.isValid(); }

    //==============================================================================
    /** framesNum 1; then, when there is a "gfx" child, framesNum from it and the strip from the
        bundle resource it names, if that exists. */
    void readControllerImageOfFramesFromXml (const juce::XmlElement* element);
    void readControllerSizeFromXml (const juce::XmlElement* element);
    void readControllerPositionFromXml (const juce::XmlElement* element);

    /** The strip, then the size (only when there is no strip), then the position. */
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

protected:
    /** Draws frame `frame` of the strip unscaled at the component's origin; a frame outside the strip
        is clamped to it. Nothing without a strip. */
    void drawFrame (juce::Graphics& g, int frame) const;

    /** The frame that shows value (0..1, clamped) among framesNum frames, rounded to the nearest. */
    int frameForValue (double value) const;

    /** The value with six decimals ("0.250000"), the same in every locale. */
    static juce::String formatSixDecimals (double value);

    /** The plain look's box when there is no strip: a square of side boxSize centred in the frame
        (from its top left when the frame is smaller), filled with the grey level and framed in black
        by 1 pixel. Returns the box; the colour is left black. */
    juce::Rectangle<int> drawPlaceholderBox (juce::Graphics& g, int boxSize, float greyLevel) const;

    int framesNum = 0;

private:
    int frameWidth = 0;
    int frameHeight = 0;
    int positionLeft = 0;
    int positionTop = 0;
    juce::Image imageOfFrames;

    JUCE_DECLARE_NON_COPYABLE (BaseGFXController)
};
