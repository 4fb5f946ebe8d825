#pragma once

#include <juce_core/juce_core.h>

/**
    Finds the files that the plug-in bundle carries in its Resources folder.

    A built plug-in, tool or test finds its Resources folder without any setting: first a folder named
    "Resources" beside the running executable or shared object, or beside the folder that holds it
    (a bundle's Contents/Resources), then the source tree's resources/ folder that the build was made
    from. Tests point the lookup at a fixture folder with
    ScopedResourcesFolder.

    A resource is found only inside that folder: names with a path separator, "." and ".." find
    nothing, and names match the files exactly, letter case included.
*/
struct PluginBundle
{
    /** The Resources folder in use; a non-existent File when there is none. */
    static juce::File getResourcesFolder();

    /** The resource file with that base name and extension (without the dot; empty for a file name
        without one), or a non-existent File when the folder has no such regular file or the name
        would leave the folder. */
    static juce::File findResource (const juce::String& baseName, const juce::String& extension);

    /** Points the lookup at another folder while it lives (tests); nests, and restores what was in
        use before. */
    class ScopedResourcesFolder
    {
    public:
        explicit ScopedResourcesFolder (const juce::File& folder);
        ~ScopedResourcesFolder();

    private:
        juce::File previous;
        bool hadPrevious = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedResourcesFolder)
    };
};
