#pragma once

#include "bundle/PluginBundle.h"
#include "events/EventManager.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterController.h"
#include "parameters/ParameterControllerListener.h"
#include "parameters/ParameterManager.h"
#include "xml/XmlHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** What the displays' tests share: strips with one solid colour per frame, a resources folder to hand them
    to skin readers, recorders of what a control reports, and a message pump. */
namespace DisplayTestSupport
{
/** Frame k is filled with a colour that no other frame, and no black or grey background, has. */
inline juce::Colour colourOfFrame (int frame)
{
    return juce::Colour ((juce::uint8) (frame % 256), (juce::uint8) (0x80 + frame / 256), (juce::uint8) 0xc0);
}

/** The frame whose colour the pixel has; -1 when it has none of them. */
inline int frameOfColour (juce::Colour colour)
{
    if (colour.getBlue() != 0xc0 || colour.getGreen() < 0x80 || colour.getAlpha() != 0xff)
        return -1;

    return colour.getRed() + 256 * (colour.getGreen() - 0x80);
}

/** A strip of frames one below the other, each width x frameHeight in its own solid colour. */
inline juce::Image solidStrip (int width, int frameHeight, int frames, int extraRows = 0)
{
    juce::Image strip (juce::Image::ARGB, width, frameHeight * frames + extraRows, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frames; ++frame)
    {
        g.setColour (colourOfFrame (frame));
        g.fillRect (0, frame * frameHeight, width, frameHeight);
    }

    return strip;
}

/** The frame drawn at (x, y) of the component, read from a snapshot at scale 1. */
inline int frameAt (juce::Component& component, int x, int y)
{
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    return frameOfColour (snapshot.getPixelAt (x, y));
}

inline juce::Colour pixelAt (juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}

/** A temporary folder that the bundle lookup uses as its resources while this object lives. */
class TemporaryResources
{
public:
    TemporaryResources() : folder (juce::File::createTempFile ("resources"))
    {
        folder.createDirectory();
        scoped = std::make_unique<PluginBundle::ScopedResourcesFolder> (folder);
    }

    ~TemporaryResources()
    {
        scoped.reset();
        folder.deleteRecursively();
    }

    void add (const juce::String& name, const juce::Image& image) const
    {
        juce::FileOutputStream out (folder.getChildFile (name));
        juce::PNGImageFormat png;
        png.writeImageToStream (image, out);
    }

private:
    juce::File folder;
    std::unique_ptr<PluginBundle::ScopedResourcesFolder> scoped;
};

/** Writes what a control reports into a shared log, as "change", "start" and "stop" with the parameter's
    name (or "null"). */
class ControllerRecorder : public ParameterControllerListener
{
public:
    explicit ControllerRecorder (std::vector<std::string>& sharedLog) : log (sharedLog) {}

    void parameterControllerChanged (ParameterController* controller, Parameter* parameter) override
    {
        log.push_back ("change " + nameOf (parameter));
        lastString = controller->getValueAsString();
        lastFloat = controller->getValueAsFloat();
    }

    void parameterControllerDraggingStarted (ParameterController*, Parameter* parameter) override
    {
        log.push_back ("start " + nameOf (parameter));
    }

    void parameterControllerDraggingStopped (ParameterController*, Parameter* parameter) override
    {
        log.push_back ("stop " + nameOf (parameter));
    }

    juce::String lastString;
    float lastFloat = -1.0f;

private:
    static std::string nameOf (Parameter* parameter)
    {
        return parameter != nullptr ? parameter->getName().toStdString() : std::string ("null");
    }

    std::vector<std::string>& log;
};

/** Runs the message loop until done() or about two seconds have passed. */
inline void pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 400 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Runs the message loop for a while, for changes that must not happen. */
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline std::unique_ptr<juce::XmlElement> parseSkin (const juce::String& xml)
{
    auto element = XmlHelpers::parse (xml);
    jassert (element != nullptr);
    return element;
}

/** A mouse event at (x, y) of the component, pressed at (downX, downY). */
inline juce::MouseEvent mouseAt (juce::Component& component, int x, int y, int downX, int downY)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, (float) y }, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             { (float) downX, (float) downY }, now, 1, x != downX || y != downY);
}
} // namespace DisplayTestSupport

