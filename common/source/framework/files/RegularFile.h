#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/**
    Reads and replaces a file whose path came from outside (the settings, a menu, a host) without letting the path
    decide how long or how much is read.

    Only a regular file is read, after links are resolved: a character device would be read until memory
    runs out and a named pipe would block for ever. Nothing is opened in a way that can block, and a file
    above the size limit is refused before it is read.
*/
struct RegularFile
{
    /** The largest document read: far above any preset, bank, map or settings file. */
    static constexpr juce::int64 maxDocumentBytes = 64 * 1024 * 1024;

    /** Replaces bytes with the whole file. Fails, with bytes emptied and a message naming the file and
        the reason, when the path names no regular file, cannot be read, or holds more than maxBytes. */
    static juce::Result read (const juce::File& file, juce::MemoryBlock& bytes,
                              juce::int64 maxBytes = maxDocumentBytes);

    /** Whether file may be replaced: nothing is there, or a regular file is (a link is not followed, since
        replacing it would replace the link: replaceThroughLinks writes where it leads; a device or a pipe
        is never replaced), and its folder, made when missing, lets files be created in it. Fails with the
        file's name and the reason, the system's where it gives one. */
    static juce::Result checkReplaceable (const juce::File& file);

    /** Replaces file with the bytes through a temporary file beside it: every write and the close are
        checked before the temporary file takes the file's place, so a failure (a full disk, a size limit)
        leaves what was there. Refuses what checkReplaceable refuses.

        The new file keeps the replaced file's permissions (set-ID and sticky bits included), access control
        list and extended attributes (the user's own, and the security modules' where the system lets the saver
        give them), and its owner and group where the system lets the saver give them (else it is the saver's).
        It grants no one more than the replaced file did, not even while it is written: where the list or a
        user attribute cannot be kept, the save fails and the old file stays. A file made anew gets 0666 less
        the umask, or what its folder's default access control list gives it. The file is replaced by a rename,
        so another hard link to the replaced file is a name of the old file: it keeps the old bytes. */
    static juce::Result replace (const juce::File& file, const void* data, size_t numBytes);

    /** The most links followed one after the other, as many as the system follows in one path. */
    static constexpr int maxLinksFollowed = 40;

    /** The file that a write to file reaches: file itself unless it is a symbolic link, else the end of
        its chain of links, each relative link read from its own folder as the system reads it (the
        folders' own links and ".." included). Fails, naming file, on a loop of links or a longer chain,
        and when the last link leads into a folder that is not there.

        A link on the way, in the folders or in the chain, that lies in a shared folder (sticky, and all may
        write into it) is followed only when it belongs to the saver or to the folder's owner, as the system
        follows such links where it protects them: anyone may put a link in /tmp that names another's file.
        Any other is refused, naming it. */
    static juce::Result followLinks (const juce::File& file, juce::File& target);

    /** The file that path, a name given from outside (a command line's argument), names from the current
        folder as the system reaches it: its folders resolved by the system, their links and ".." as open
        follows them (never by text: "link/.." is the folder above the link's target), the last name kept as
        given, so that a link there is followed or refused by whoever reads or writes it. Nothing is
        expanded: a leading "~" is a name like any other. Folders at the end of the folder part that are not
        there yet are kept as named, for a writer to make. Fails, with the reason alone (the caller names
        the path as it was given), when the path is empty or names a folder (it ends in "/", "." or ".."),
        and when its folder cannot be resolved (a ".." or "." after a folder that is not there, a file where
        a folder should be, a folder that cannot be searched, a loop of links), or when a link in it is one
        that followLinks refuses in a shared folder. */
    static juce::Result resolvePath (const juce::String& path, juce::File& resolved);

    /** What replace does, at the end of file's symbolic links: a user's document saved onto a link
        replaces the file the link names, beside which the temporary file is made, and the link stays.
        What lies at the end is checked as replace checks file: a device, a pipe or a folder is refused. */
    static juce::Result replaceThroughLinks (const juce::File& file, const void* data, size_t numBytes);

    /** A name beside target that no other writer is likely to choose, for the file a replacement of target
        is written to first: target's name with "_temp" and a random number before its extension. */
    static juce::File temporaryBeside (const juce::File& target);

    /** The file called name in folder, joined as text: juce::File::getChildFile would read a name that starts
        with "~" as a home folder, and "../" in it as the folder above. */
    static juce::File inFolder (const juce::File& folder, const juce::String& name);

    /** A file written in parts beside its target, which takes the target's place only when every write,
        the close and a last look at the target went well: what replace does, for a file that is streamed
        (a render's WAV file). Once a step has failed, every later one returns false; getError names the
        target and the reason.

        The file has no name while it is written (O_TMPFILE), so that nothing is left behind whatever ends
        the program, a SIGKILL or a power cut included; commit gives it a temporary name beside the target
        and renames that over the target. Where the file system has no unnamed files, it is written under
        its temporary name from the start (getTemporary names it). */
    class Replacement
    {
    public:
        /** Opens a temporary file in target's folder, after the checks of checkReplaceable, with the owner
            and permissions that replace gives it. */
        explicit Replacement (const juce::File& target);

        /** The same with the temporary file named, and made under that name from the start: it must lie in
            target's folder, so that the rename stays on one file system. Whatever is already there, a link
            included, is neither followed nor removed: the replacement fails. */
        Replacement (const juce::File& target, const juce::File& temporary);

        /** Removes the temporary file it made unless that has taken the target's place. */
        ~Replacement();

        bool isOpen() const noexcept { return descriptor >= 0 && ! closed; }

        /** The temporary file's name while the file is written under one; none while it has no name. */
        juce::File getTemporary() const { return named ? temporary : juce::File(); }

        /** Appends the bytes. */
        bool append (const void* data, size_t numBytes);

        /** Writes the bytes over what the file holds at offset (a header written last). */
        bool writeAt (juce::int64 offset, const void* data, size_t numBytes);

        /** Ends the writing. A named temporary file is closed, since some file systems report a failed write
            only then; an unnamed one stays open until commit names it (no file system that reports late
            has unnamed files). */
        bool close();

        /** Closes the file if it is open and moves it onto the target, unless something other than a
            regular file has been put there meanwhile. */
        bool commit();

        /** Why the last step failed; empty while all went well. */
        const juce::String& getError() const noexcept { return error; }

    private:
        bool fail (const juce::String& reason);
        void open (bool unnamed);
        bool nameUnnamedFile();

        const juce::File target;
        juce::File temporary; // the name the file is written under, or named at commit
        int descriptor = -1;
        mode_t keptMode = 0; // the replaced file's permissions; 0 while no file was there
        bool named = false;  // the file has a name of its own: the temporary one
        bool closed = false, committed = false;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (Replacement)
    };
};
