#pragma once

#include "threads/MessageThreadDelivery.h"

#include "bundle/PluginBundle.h"
#include "events/EventControllerListener.h"
#include "events/EventManager.h"
#include "parameters/BoolParameter.h"
#include "parameters/FloatParameter.h"
#include "parameters/ParameterController.h"
#include "parameters/ParameterManager.h"
#include "xml/XmlHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

/** Helpers for the skinned-control tests: a small registry, skin elements from text, solid-colour strips. */
namespace ControlTestKit
{
/** The skin element written in text (must parse). */
inline std::unique_ptr<juce::XmlElement> element (const juce::String& text)
{
    auto parsed = XmlHelpers::parse (text);
    jassert (parsed != nullptr);
    return parsed;
}

/** A distinct opaque colour for each of up to 256 frames: the red level is the frame number. */
inline juce::Colour frameColour (int frame)
{
    jassert (frame >= 0 && frame < 256);
    return juce::Colour ((juce::uint8) frame, (juce::uint8) (255 - frame), (juce::uint8) ((frame * 53) % 256));
}

/** A strip of `frames` frames of width x frameHeight, each filled with frameColour (k). */
inline juce::Image makeStrip (int frames, int width, int frameHeight)
{
    juce::Image strip (juce::Image::ARGB, width, frames * frameHeight, true);
    juce::Graphics g (strip);

    for (int k = 0; k < frames; ++k)
    {
        g.setColour (frameColour (k));
        g.fillRect (0, k * frameHeight, width, frameHeight);
    }

    return strip;
}

/** The colour the component paints at (x, y), from a snapshot of itself. */
inline juce::Colour pixelAt (juce::Component& component, int x = 1, int y = 1)
{
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
    return snapshot.getPixelAt (x, y);
}

/** The frame whose colour the component shows at (x, y); -1 when it matches none of the first n. */
inline int shownFrame (juce::Component& component, int framesNum, int x = 1, int y = 1)
{
    const auto colour = pixelAt (component, x, y);

    for (int k = 0; k < framesNum; ++k)
        if (colour == frameColour (k))
            return k;

    return -1;
}

/** A resources folder holding PNG strips written by the test, in use while it lives. */
class StripResources
{
public:
    StripResources() { folder.createDirectory(); }

    ~StripResources()
    {
        scope.reset();
        folder.deleteRecursively();
    }

    void add (const juce::String& name, const juce::Image& image)
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        folder.getChildFile (name).replaceWithData (png.getData(), png.getDataSize());
    }

    /** A text resource, such as a skin. */
    void addText (const juce::String& name, const juce::String& text)
    {
        folder.getChildFile (name).replaceWithText (text);
    }

private:
    juce::File folder = juce::File::createTempFile ("strips");
    std::unique_ptr<PluginBundle::ScopedResourcesFolder> scope =
        std::make_unique<PluginBundle::ScopedResourcesFolder> (folder);
};

/** A mouse event at (x, y) in the component, pressed at downAt (the same point when not given). */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys modifiers = {}, std::optional<juce::Point<float>> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    const auto mods = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, downAt.value_or (position), now, 1, downAt.has_value());
}

/** A press and a release at the point, through Component's public callbacks (buttons hide theirs). */
inline void press (juce::Component& component, juce::Point<float> at, juce::ModifierKeys modifiers = {})
{
    component.mouseDown (mouseAt (component, at, modifiers));
}

inline void release (juce::Component& component, juce::Point<float> at, juce::ModifierKeys modifiers = {})
{
    component.mouseUp (mouseAt (component, at, modifiers, at));
}

/** The command modifier (Ctrl on Linux). */
inline const juce::ModifierKeys withCommand { juce::ModifierKeys::commandModifier };

/** A parameter and event registry for configuring controls from skin text. Parameters get indices
    from 0 in the order they are added. */
class Registry
{
public:
    FloatParameter& addFloat (const juce::String& name, float value = 0.0f, float min = 0.0f, float max = 1.0f)
    {
        auto* p = new FloatParameter (nextIndex++, name, {}, min, max, value);
        parameters.addParameter (p, true);
        return *p;
    }

    BoolParameter& addBool (const juce::String& name, bool value = false)
    {
        auto* p = new BoolParameter (nextIndex++, name, {}, value);
        parameters.addParameter (p, true);
        return *p;
    }

    int addEvent (const juce::String& name, int uid)
    {
        events.addEvent (name, uid);
        return uid;
    }

    ParameterManager parameters;
    EventManager events;

private:
    int nextIndex = 0;
};

/** Delivers every pending parameter change now, as the message thread's poller would, without running
    the message loop: no timer of a control (a blink, a flash) can fire in between, however loaded the
    machine, so the tests drive those timers by hand. */
inline void deliverParameterChanges()
{
    MessageThreadDelivery::deliverAllPending();
}

/** Records the events a control sends. */
struct EventRecorder : EventControllerListener
{
    void eventOccured (int uid) override { uids.push_back (uid); }

    std::vector<int> uids;
};

/** Records the value messages a control sends. */
struct ValueRecorder : ParameterControllerListener
{
    struct Message
    {
        enum Kind
        {
            changed,
            started,
            stopped
        } kind;

        Parameter* parameter;
        float value;
    };

    void parameterControllerChanged (ParameterController* c, Parameter* p) override
    {
        messages.push_back ({ Message::changed, p, c->getValueAsFloat() });
    }

    void parameterControllerDraggingStarted (ParameterController* c, Parameter* p) override
    {
        messages.push_back ({ Message::started, p, c->getValueAsFloat() });
    }

    void parameterControllerDraggingStopped (ParameterController* c, Parameter* p) override
    {
        messages.push_back ({ Message::stopped, p, c->getValueAsFloat() });
    }

    int count (Message::Kind kind) const
    {
        int n = 0;

        for (const auto& m : messages)
            n += m.kind == kind ? 1 : 0;

        return n;
    }

    std::vector<Message> messages;
};
} // namespace ControlTestKit
