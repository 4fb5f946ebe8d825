#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/**
    Reads the files that the plug-in bundle carries (parameter and event definitions, the skin and its
    images, the factory files) by resource name, such as "parameters.xml" or "Background.png".

    A name is split at its last dot into base name and extension and looked up in the bundle's
    Resources folder. A missing resource is normal and is not reported: callers keep their defaults.
    Every operation may run on any thread.
*/
struct PluginUtilities
{
    /** The whole file; nullptr when the bundle or the resource cannot be found. A resource that exists
        but cannot be read gives an empty block. */
    static std::unique_ptr<juce::MemoryBlock> getPluginResource (const juce::String& name);

    /** The file's bytes up to the first zero byte, each byte one character (no UTF-8 decoding: the
        resources are 7-bit text); the empty text when the resource is missing. */
    static juce::String getPluginResourceAsString (const juce::String& name);

    /** The file decoded as PNG, JPEG or GIF (recognised by content); an invalid Image when the resource
        is missing, empty or cannot be decoded. */
    static juce::Image getPluginResourceAsImage (const juce::String& name);

    /** True when the bundle has the resource. */
    static bool isPluginResourceExists (const juce::String& name);
};
