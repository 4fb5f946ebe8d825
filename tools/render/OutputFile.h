#pragma once

#include "StopSignals.h"
#include "files/RegularFile.h"

#include <optional>

/**
    One of the render's outputs, written beside its target (RegularFile::Replacement), which it takes the
    place of only when it is complete.

    Where the file gets a name while it is written or prepared (a file system without unnamed files gives it
    one from the start), the name is registered with StopSignals in the same Critical span that gives it, in
    the folder the file is made in: a second stopping signal finds every file the render has made, whenever it
    comes, and removes it there.
*/
class OutputFile
{
public:
    /** Makes the file, written into through ->; isOpen and getError tell how that went. */
    explicit OutputFile (const ResolvedFile& target);

    RegularFile::Replacement* operator->() { return &*file; }

    const RegularFile::Replacement* operator->() const { return &*file; }

    /** Makes the finished file ready to take the target's place (RegularFile::Replacement::prepare). */
    bool prepare();

    /** Moves the prepared file onto the target (RegularFile::Replacement::commit). */
    bool replaceTarget();

private:
    void registerName();

    // The registration outlives the file: it is withdrawn once the file is gone or in the target's place.
    std::optional<StopSignals::Temporary> registration;
    std::optional<RegularFile::Replacement> file;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
