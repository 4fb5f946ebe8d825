#pragma once

#include <juce_core/juce_core.h>

/**
    What a file is besides its bytes: its permissions (set-ID and sticky bits included), owner and group,
    access control list and extended attributes. A file that takes another's place takes this too, as the
    replaced file has it at that moment, so that a save changes what the file holds and nothing else.
*/
struct FileIdentity
{
    /**
        Gives the file open as made, the saver's own and complete, the identity of the regular file open as
        replaced (for reading, or as a path only). Empty when all went well, else the reason, in words.

        The set-ID bits go where the system would clear them on a write by the saver into the replaced file:
        without CAP_FSETID in effect, set-user-ID always, set-group-ID where the group may execute the file or the
        saver is not of its group.

        The user's extended attributes go with it, and the security modules' labels where the system lets
        the saver give them; the owner and group where it lets the saver give them, else the file stays the
        saver's. The capabilities the file grants its runner never go, whether or not the owner can be given:
        they vouch for the bytes they were granted with, which is why the system removes them on any write.
        Where the group cannot be given, the saver's own group gets nothing: the group bits go, or, with an
        access control list, its entry for the owning group. Until everything is in place the file is the
        saver's alone, so that no one gains by a save what the replaced file denied them, even for a moment.
        Where the list or a user attribute cannot be kept, it fails rather than grant more or lose it.
    */
    static juce::String give (int replaced, int made);
};
