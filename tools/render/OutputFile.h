#pragma once

#include "StopSignals.h"
#include "files/RegularFile.h"

#include <optional>

/**
    One of the render's outputs, written beside its target (RegularFile::Replacement), which it takes the
    place of only when it is complete.

    Where the file system gives the file a name while it is written (it has no unnamed files), the name is
    registered with StopSignals in the same Critical span that makes the file: a second stopping signal
    finds every file the render has made, whenever it comes.
*/
class OutputFile
{
public:
    /** Makes the file, written into through ->; isOpen and getError tell how that went. */
    explicit OutputFile (const juce::File& target);

    RegularFile::Replacement* operator->() { return &*file; }

    const RegularFile::Replacement* operator->() const { return &*file; }

    /** Moves the finished file onto the target (RegularFile::Replacement::commit). */
    bool replaceTarget();

private:
    // The registration outlives the file: it is withdrawn once the file is gone or in the target's place.
    std::optional<StopSignals::Temporary> registration;
    std::optional<RegularFile::Replacement> file;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
