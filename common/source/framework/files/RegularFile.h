#pragma once

#include "files/FileDescriptor.h"

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>

/**
    Reads and replaces a file whose path came from outside (the settings, a menu, a host) without letting the path
    decide how long or how much is read.

    Only a regular file is read, after links are followed (under the rule for shared folders: see PathWalk): a
    character device would be read until memory runs out and a named pipe would block for ever. Nothing is
    opened in a way that can block, and a file above the size limit is refused before it is read.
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
        is never replaced, nor a file in a shared folder that belongs to neither the saver nor the folder's
        owner), and its folder, made when missing, lets files be created in it. Fails with the file's name
        and the reason, the system's where it gives one. */
    static juce::Result checkReplaceable (const juce::File& file);

    /** Whether read could read file, for a refusal before any work: it is there, and it is no folder, and no
        link on the way is one that read would not follow. Fails with the reason alone: "there is no such
        file", "it is a folder", the link refused, or the system's reason. */
    static juce::Result checkReadable (const juce::File& file);

    /** Replaces file with the bytes through a temporary file beside it: every write and the close are
        checked before the temporary file takes the file's place, so a failure (a full disk, a size limit)
        leaves what was there. Refuses what checkReplaceable refuses.

        The new file keeps the replaced file's identity as it is when it is replaced (FileIdentity): its
        permissions, access control list and extended attributes, and its owner and group where the system
        lets the saver give them. It grants no one more than the replaced file did, not even while it is
        written: where the group cannot be given, the saver's group gets nothing, and where the list or a
        user attribute cannot be kept, the save fails and the old file stays. A file made anew gets 0666 less
        the umask, or what its folder's default access control list gives it. The file is replaced by a rename,
        so another hard link to the replaced file is a name of the old file: it keeps the old bytes. */
    static juce::Result replace (const juce::File& file, const void* data, size_t numBytes);

    /** The file that path, a name given from outside (a command line's argument), names from the current
        folder as the system reaches it: its folders resolved by the system, their links and ".." as open
        follows them (never by text: "link/.." is the folder above the link's target), the last name kept as
        given, so that a link there is followed or refused by whoever reads or writes it. Nothing is
        expanded: a leading "~" is a name like any other. Folders at the end of the folder part that are not
        there yet are kept as named, for a writer to make. Fails, with the reason alone (the caller names
        the path as it was given), when the path is empty or names a folder (it ends in "/", "." or ".."),
        and when its folder cannot be resolved (a ".." or "." after a folder that is not there, a file where
        a folder should be, a folder that cannot be searched, a loop of links), or when a link in it is one
        that lies in a shared folder and is not followed (see PathWalk). */
    static juce::Result resolvePath (const juce::String& path, juce::File& resolved);

    /** What replace does, at the end of file's symbolic links: a user's document saved onto a link
        replaces the file the link names, beside which the temporary file is made, and the link stays.
        Each link is read from its own folder as the system reads it, through a chain of them (at most
        PathWalk::maxLinksFollowed), and one in a shared folder is followed only as PathWalk says: a save
        refused there names it. What lies at the end is checked as replace checks file: a device, a pipe or
        a folder is refused. */
    static juce::Result replaceThroughLinks (const juce::File& file, const void* data, size_t numBytes);

    /** The file called name in folder, joined as text: juce::File::getChildFile would read a name that starts
        with "~" as a home folder, and "../" in it as the folder above. */
    static juce::File inFolder (const juce::File& folder, const juce::String& name);

    /** A file written in parts beside its target, which takes the target's place only when every write,
        the close and a last look at the target went well: what replace does, for a file that is streamed
        (a render's WAV file). Once a step has failed, every later one returns false; getError names the
        target and the reason.

        The target's folder is walked and checked when the replacement opens, and held open until the
        commit: every file made, named and moved is made in that folder, whatever is renamed or linked in
        its place meanwhile. The file has no name while it is written (O_TMPFILE), so that nothing is left
        behind whatever ends the program, a SIGKILL or a power cut included; commit gives it a temporary name
        beside the target and renames that over the target. Where the file system has no unnamed files, or
        the system shows no /proc through which to name one, it is written under its temporary name from
        the start (getTemporary names it). Until the commit it is the saver's alone; there it takes the
        identity of the file it replaces as that file is then (FileIdentity). */
    class Replacement
    {
    public:
        /** Opens a temporary file in target's folder, after the checks of checkReplaceable. With throughLinks,
            links at target are followed, as replaceThroughLinks follows them, and the file they lead to is
            the one replaced. */
        explicit Replacement (const juce::File& target, bool throughLinks = false);

        /** Removes the temporary file it made unless that has taken the target's place. */
        ~Replacement();

        bool isOpen() const noexcept { return file.isOpen() && ! closed; }

        /** The temporary file's name while the file is written under one; none while it has no name. */
        juce::File getTemporary() const;

        /** Appends the bytes. */
        bool append (const void* data, size_t numBytes);

        /** Writes the bytes over what the file holds at offset (a header written last). */
        bool writeAt (juce::int64 offset, const void* data, size_t numBytes);

        /** Ends the writing. A named temporary file is closed, since some file systems report a failed write
            only then; an unnamed one stays open until commit names it (no file system that reports late
            has unnamed files). */
        bool close();

        /** Closes the file if it is open, gives it the identity of the file it replaces, and moves it onto the
            target, unless something other than a regular file has been put there meanwhile, or a file in a
            shared folder that is neither the saver's nor the folder owner's. */
        bool commit();

        /** Why the last step failed; empty while all went well. */
        const juce::String& getError() const noexcept { return error; }

    private:
        bool fail (const juce::String& reason);
        juce::String whyFailed (int error) const;
        bool open (const juce::File& given, bool throughLinks);
        bool openFile();
        bool nameUnnamedFile (int written);
        FileDescriptor openWritten();

        juce::File target;      // the file replaced: the given one, or where its links lead
        FileDescriptor folder;  // the target's folder, as it was walked and checked
        std::string folderPath; // its path, for the messages
        std::string name;       // the target's name in folder
        std::string temporary;  // the file's name in folder once it has one
        FileDescriptor file;    // the file written, while it is open
        dev_t madeDevice = 0;   // the file as it was made, to know a named one again
        ino_t madeInode = 0;
        bool named = false; // the file has a name of its own: the temporary one
        bool closed = false, committed = false;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (Replacement)
    };
};
