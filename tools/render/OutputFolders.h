#pragma once

#include "StopSignals.h"
#include "files/RegularFile.h"

#include <memory>
#include <sys/types.h>
#include <vector>

/**
    The folders the render's outputs go into, reached from the walks their paths were checked with, and made
    where they are missing: each folder the render makes is registered with StopSignals in the span that makes
    it, parent and name, so that a second stopping signal removes it where it was made. Outputs that name one
    folder share it: a folder reached for one output is the very folder the next one goes into, held open, not
    whatever has its name by then, so that the outputs of one render all land where they were checked.
*/
class OutputFolders
{
public:
    OutputFolders() = default;

    /** The file in its folder, reached and made where missing. Fails with the reason when a folder cannot be
        made or entered. */
    juce::Result reach (const ResolvedFile& file, ResolvedFile& reached);

    /** Removes the folders the render made, the deepest first, each only while it is empty. */
    void removeMade();

private:
    /** A folder that was missing when the paths were checked, reached since: by its parent and its name. */
    struct Reached
    {
        dev_t parentDevice;
        ino_t parentInode;
        std::string name;
        std::shared_ptr<const FileDescriptor> folder; // held since it was reached, shared with what is made in it
        std::string path;
    };

    std::vector<Reached> reachedFolders;
    std::vector<std::unique_ptr<StopSignals::Temporary>> madeFolders; // in the order they were made

    JUCE_DECLARE_NON_COPYABLE (OutputFolders)
};
