#pragma once

#include <juce_core/juce_core.h>

/** The files and folders in folder, and below it when recursive, whose names hold "_temp", as the names of
    the temporary files that a save writes before it puts them in place do; hidden ones count too. */
inline int numTemporaryFiles (const juce::File& folder, bool recursive = false)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, recursive, "*_temp*").size();
}

/** Makes folder the process's current folder while it lives, and the one before it again after. */
class ScopedCurrentFolder
{
public:
    explicit ScopedCurrentFolder (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }

    ~ScopedCurrentFolder() { previous.setAsCurrentWorkingDirectory(); }

private:
    const juce::File previous = juce::File::getCurrentWorkingDirectory();

    JUCE_DECLARE_NON_COPYABLE (ScopedCurrentFolder)
};
