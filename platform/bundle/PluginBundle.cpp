/*
 * Finds the plug-in's Resources folder and the files inside it. A process-wide override, guarded
 * by a lock, wins whenever it is active. Otherwise the default folder is searched once and kept
 * for the life of the process. findResource builds a single file name, rejects names that could
 * leave the folder, and returns the file only if it exists as a regular file.
 */
#include "PluginBundle.h"

namespace
{
struct Override
{
    // Every read and write of folder and active goes through this lock, because scopes and lookups
    // may run on different threads.
    juce::CriticalSection lock;
    juce::File folder;
    // active separates an override to an empty File from no override at all.
    bool active = false;
};

Override& getOverride()
{
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    static Override instance;
    return instance;
}

juce::File findDefaultResourcesFolder()
{
    // Beside the binary, or one level up as in a bundle whose binary sits in Contents/<platform>/
    // next to Contents/Resources.
    const auto binaryFolder = juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory();

    for (const auto& candidate :
         { binaryFolder.getChildFile ("Resources"), binaryFolder.getParentDirectory().getChildFile ("Resources") })
        if (candidate.isDirectory())
            return candidate;

#ifdef KARVELON_RESOURCES_DIR
    const juce::File sourceTree (KARVELON_RESOURCES_DIR);

    if (sourceTree.isDirectory())
        return sourceTree;
#endif

    // An empty File stands for no folder; findResource then finds nothing because it is not a
    // directory.
    return {};
}

bool staysInsideFolder (const juce::String& fileName)
{
    // Allows only a plain name: for example "preset.xml" passes, while "", "..", "sub/x", "a\\b"
    // and a name with a NUL fail.
    return fileName.isNotEmpty() && fileName != "." && fileName != ".." && ! fileName.containsAnyOf ("/\\") &&
           ! fileName.containsChar (0);
}
} // namespace

juce::File PluginBundle::getResourcesFolder()
{
    {
        auto& override = getOverride();
        const juce::ScopedLock sl (override.lock);

        if (override.active)
            return override.folder;
    }

    // Worked out only on the first call without an override, so a Resources folder that appears
    // later is not seen; the override is still checked on every call.
    static const juce::File folder = findDefaultResourcesFolder();
    return folder;
}

juce::File PluginBundle::findResource (const juce::String& baseName, const juce::String& extension)
{
    // For example ("bank", "xml") gives "bank.xml", and ("bank", "") gives "bank".
    const auto fileName = extension.isEmpty() ? baseName : baseName + "." + extension;
    const auto folder = getResourcesFolder();

    if (! staysInsideFolder (fileName) || ! folder.isDirectory())
        return {};

    // Joined by hand: File::getChildFile would take a name starting with '~' for a home folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    return file.existsAsFile() ? file : juce::File();
}

PluginBundle::ScopedResourcesFolder::ScopedResourcesFolder (const juce::File& folder)
{
    auto& override = getOverride();
    const juce::ScopedLock sl (override.lock);
    // Both the folder and the flag are saved, so a scope opened when no override was active puts
    // back "none" rather than an empty folder.
    previous = override.folder;
    hadPrevious = override.active;
    override.folder = folder;
    override.active = true;
}

PluginBundle::ScopedResourcesFolder::~ScopedResourcesFolder()
{
    auto& override = getOverride();
    const juce::ScopedLock sl (override.lock);
    // Each destructor restores exactly the pair its constructor saved, so nested scopes unwind
    // correctly when they end in reverse order.
    override.folder = previous;
    override.active = hadPrevious;
}
