#pragma once

#include "files/FileDescriptor.h"
#include "files/PathWalk.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

/**
    A file named from outside, with the walk that reached its folder when its name was checked
    (RegularFile::resolvePath): whoever reads or writes it starts from that folder, held open since, so that
    the file used is in the folder that was checked, whatever is renamed or linked in a folder's place
    meanwhile. As a juce::File it is the path the walk found, for messages. One made from a path alone has no
    walk: it is walked when it is read or written. Copies share the walk.
*/
class ResolvedFile
{
public:
    ResolvedFile() = default;

    /** The file a path names, walked when it is used. */
    ResolvedFile (const juce::File& path) : file (path) {}

    /** The file at the end of walk, which kept its last name (PathWalk::LastName::kept). */
    explicit ResolvedFile (std::shared_ptr<const PathWalk> walk);

    /** The file called name beside this one: in the same folder, reached by the same walk. */
    ResolvedFile withName (const std::string& name) const;

    /** The walk to the file itself, taken further from its walk's folder with the last name walked as last says;
        for a file named by its path alone, the whole path walked from the current folder. */
    PathWalk walkToFile (PathWalk::LastName last, PathWalk::Folders folders) const;

    /** The walk to its folder; nullptr for a file named by its path alone. */
    const PathWalk* getWalk() const noexcept { return walk.get(); }

    /** Its name in the walk's last folder. */
    const std::string& getName() const noexcept { return name; }

    /** Its path as text. */
    const juce::File& getFile() const noexcept { return file; }

    operator const juce::File&() const noexcept { return file; }

    const juce::String& getFullPathName() const noexcept { return file.getFullPathName(); }

    bool operator== (const juce::File& other) const { return file == other; }

    bool operator!= (const juce::File& other) const { return file != other; }

private:
    juce::File file;
    std::shared_ptr<const PathWalk> walk;
    std::string name;
};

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
        the reason, when the path names no regular file, cannot be read, or holds more than maxBytes. A
        resolved file is read from the folder its walk reached, its last name's links followed from there. */
    static juce::Result read (const ResolvedFile& file, juce::MemoryBlock& bytes,
                              juce::int64 maxBytes = maxDocumentBytes);

    /** Whether read could read file, for a refusal before any work: it is there, and it is no folder, and no
        link on the way is one that read would not follow. Fails with the reason alone: "there is no such
        file", "it is a folder", the link refused, or the system's reason. */
    static juce::Result checkReadable (const ResolvedFile& file);

    /** Replaces file with the bytes through a temporary file beside it: every write and the close are
        checked before the temporary file takes the file's place, so a failure (a full disk, a size limit)
        leaves what was there. Refuses what Replacement refuses.

        The new file keeps the replaced file's identity as it is when it is replaced (FileIdentity): its
        permissions, access control list and extended attributes, and its owner and group where the system
        lets the saver give them. It grants no one more than the replaced file did, not even while it is
        written: where the group cannot be given, the saver's group gets nothing, and where the list or a
        user attribute cannot be kept, the save fails and the old file stays. A file made anew gets 0666 less
        the umask, or what its folder's default access control list gives it. The file is replaced by a rename,
        so another hard link to the replaced file is a name of the old file: it keeps the old bytes. */
    static juce::Result replace (const juce::File& file, const void* data, size_t numBytes);

    /** The file that path, a name given from outside (a command line's argument), names from the folder from
        reached (by default the current folder) as the system reaches it: its folders walked as open follows
        them (never by text: "link/.." is the folder above the link's target), the last name kept as given, so
        that a link there is followed or refused by whoever reads or writes it. The walk holds the deepest
        folder that is there open for them. Nothing is expanded: a leading "~" is a name like any other.
        Folders at the end of the folder part that are not there yet are kept as named, for a writer to make.
        Fails, with the reason alone (the caller names the path as it was given), when the path is empty or
        names a folder (it ends in "/", "." or ".."), and when its folder cannot be resolved (a ".." or "."
        after a folder that is not there, a file where a folder should be, a folder that cannot be searched, a
        loop of links), or when a link in it is one that lies in a shared folder and is not followed (see
        PathWalk). */
    static juce::Result resolvePath (const juce::String& path, ResolvedFile& resolved, const PathWalk* from = nullptr);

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

        The target's folder is walked and checked when the replacement opens (or was walked when a resolved
        target was), and held open until the commit: every file made, named and moved is made in that folder,
        whatever is renamed or linked in its place meanwhile. The file has no name while it is written
        (O_TMPFILE), so that nothing is left behind whatever ends the program, a SIGKILL or a power cut
        included; prepare gives it a temporary name beside the target, and commit renames that over the
        target. Where the file system has no unnamed files, or the system shows no /proc through which to
        name one, it is written under its temporary name from the start (getTemporaryName names it). Until
        it is prepared it is the saver's alone; then it takes the identity of the file it replaces as that
        file is then (FileIdentity).

        Several files that must all replace their targets or none (a render's outputs) are each prepared
        before any is committed: whatever can fail but the renames fails in prepare, and a replacement that
        is not committed removes what it made.
    */
    class Replacement
    {
    public:
        /** Opens a temporary file in target's folder, after checking that the target may be replaced: nothing
            is there, or a regular file is (a link is not followed, since replacing it would replace the link:
            with throughLinks the links are followed, as replaceThroughLinks follows them, and the file they
            lead to is the one replaced; a device or a pipe is never replaced, nor a file in a shared folder
            that belongs to neither the saver nor the folder's owner), and its folder, made when missing, lets
            files be created in it. */
        explicit Replacement (const ResolvedFile& target, bool throughLinks = false);

        /** Removes the temporary file it made unless that has taken the target's place. */
        ~Replacement();

        bool isOpen() const noexcept { return file.isOpen() && ! closed; }

        /** Gives the identity of the file it would replace, as that file is now, to a throwaway file beside
            it: a replacement whose commit is sure to fail (a list the saver may not set) fails now, before
            the work of writing it. Nothing is tried where nothing is replaced, or where the file system has
            no unnamed files; the identity is given again, as the replaced file is then, when it is prepared.
            A target or a folder that is immutable or append-only (flags the file system keeps: nothing is
            renamed over such a file, nor away in such a folder) fails it here too, and again when it is
            prepared. */
        bool checkIdentity();

        /** The folder the file is made in, open (O_PATH). */
        int getFolder() const noexcept { return folder.get(); }

        /** The temporary file's name in that folder while the file is written under one; empty while it has
            no name. */
        const std::string& getTemporaryName() const noexcept { return temporary; }

        /** The temporary file, as a path, while it has a name; none while it has no name. */
        juce::File getTemporary() const;

        /** The device and inode of the file it made, once it is open: what stands at the temporary name is that
            file only while they match. */
        dev_t getMadeDevice() const noexcept { return madeDevice; }

        ino_t getMadeInode() const noexcept { return madeInode; }

        /** Appends the bytes. */
        bool append (const void* data, size_t numBytes);

        /** Writes the bytes over what the file holds at offset (a header written last). */
        bool writeAt (juce::int64 offset, const void* data, size_t numBytes);

        /** Ends the writing. A named temporary file is closed, since some file systems report a failed write
            only then; an unnamed one stays open until prepare names it (no file system that reports late
            has unnamed files). */
        bool close();

        /** Everything commit does but the rename: closes the file if it is open, gives it the identity of the
            file it replaces as that file is now, and names it beside the target, unless something other than
            a regular file has been put at the target's name meanwhile, or a file in a shared folder that is
            neither the saver's nor the folder owner's. A target removed meanwhile is replaced by nothing: the
            file stays the saver's alone. */
        bool prepare();

        /** Prepares the file where it is not prepared yet, and renames it over the target. */
        bool commit();

        /** The file once committed: its name in the folder it was written into, that folder's path as the
            system shows it now (it may have been moved since it was checked), or as it was walked where the
            system shows none. */
        juce::File getWrittenFile() const;

        /** Why the last step failed; empty while all went well. */
        const juce::String& getError() const noexcept { return error; }

    private:
        bool fail (const juce::String& reason);
        juce::String whyFailed (int error) const;
        bool open (PathWalk& walk);
        bool openFile();
        bool lookAtReplaced (struct stat& replaced);
        bool mayReplace (const struct stat& replaced);
        bool mayRenameOver (int replaced);
        FileDescriptor openReplaced();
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
        bool closed = false, prepared = false, committed = false;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (Replacement)
    };
};
