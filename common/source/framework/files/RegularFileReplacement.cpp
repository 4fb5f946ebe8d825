// RegularFile::Replacement: a file written beside its target that takes the target's place whole or not at all
// (declared in RegularFile.h).

#include "files/RegularFile.h"

#include "files/FileIdentity.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::Result cannotWrite (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("cannot write \"" + file.getFullPathName() + "\": " + reason);
}

/** What a path that is not a regular file names, in words. */
juce::String describeKind (mode_t mode)
{
    if (S_ISLNK (mode))
        return "a symbolic link";
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISCHR (mode))
        return "a character device";
    if (S_ISBLK (mode))
        return "a block device";
    if (S_ISFIFO (mode))
        return "a named pipe";
    if (S_ISSOCK (mode))
        return "a socket";
    return "not a regular file";
}

/** What the flags the file system keeps on the file or folder open as fd make of it, in a word: "immutable" or
    "append-only". The system renames nothing over such a file, and no name in such a folder away. Empty where
    neither is set, or where the file system keeps no such flags or fd cannot be asked (one open as a path). */
juce::String fixedAs (int fd)
{
    int flags = 0;

    if (fd < 0 || ::ioctl (fd, FS_IOC_GETFLAGS, &flags) != 0)
        return {};

    return (flags & FS_IMMUTABLE_FL) != 0 ? "immutable" : (flags & FS_APPEND_FL) != 0 ? "append-only" : juce::String();
}

/** A name beside name that no other writer is likely to choose, for the file a replacement of it is written
    to first: name with "_temp" and a random number before its extension. */
std::string temporaryNameFor (const std::string& name)
{
    // A local Random: the system's one is not safe across threads.
    juce::Random random;
    const juce::File named ("/" + juce::String::fromUTF8 (name.c_str()));
    return (named.getFileNameWithoutExtension() + "_temp" + juce::String::toHexString (random.nextInt()) +
            named.getFileExtension())
        .toStdString();
}
} // namespace

RegularFile::Replacement::Replacement (const ResolvedFile& given, bool throughLinks) : target (given)
{
    if (given.getFullPathName().isEmpty())
    {
        error = "No file named";
        return;
    }

    auto walk = given.walkToFile (throughLinks ? PathWalk::LastName::followed : PathWalk::LastName::kept,
                                  PathWalk::Folders::mayBeMissing);

    if (open (walk))
        openFile();
}

bool RegularFile::Replacement::open (PathWalk& walk)
{
    // Up to the end of the links, what fails is the path chosen.
    if (walk.refusal.isNotEmpty())
        return fail (walk.refusal);

    if (walk.error == ELOOP)
        return fail (systemReason (ELOOP));

    if (walk.error != 0 && ! walk.chainLeadsTo.empty())
        return fail ("its link leads to \"" + juce::String (walk.chainLeadsTo) + "\" (" +
                     juce::String (systemReason (walk.error)) + ")");

    if (walk.error == ENOTDIR)
        return fail ("\"" + juce::String (walk.stoppedAt) + "\" is not a folder");

    if (walk.error != 0)
        return fail (systemReason (walk.error));

    // From here on, the file the links lead to.
    target = PathWalk::asFile (walk.fullPath());

    // The system's link to an open file leads to no folder in which a file could take its place.
    if (walk.endFile.isOpen())
        return fail ("it leads to a file open in this program, \"" + juce::String (walk.stoppedAt) +
                     "\", which cannot be replaced");

    if (walk.name.empty())
        return fail ("it is a folder, not a regular file");

    if (const auto made = walk.makeMissingFolders(); made != 0)
        return fail ("its folder cannot be made (" + juce::String (systemReason (made)) + ")");

    folder = std::move (walk.folder);
    folderPath = walk.folderPath;
    name = walk.name;
    return true;
}

// What is at the target's name now, in info: true for a file it may replace, false for nothing there or, with the
// reason, for what it may not replace.
bool RegularFile::Replacement::lookAtReplaced (struct stat& info)
{
    if (::fstatat (folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return mayReplace (info);

    return errno == ENOENT ? false : fail (systemReason());
}

bool RegularFile::Replacement::mayReplace (const struct stat& info)
{
    if (! S_ISREG (info.st_mode))
        return fail ("it is " + describeKind (info.st_mode) + ", not a regular file");

    // Anyone may put a file in /tmp where another will save: the system refuses such a file to its writers
    // where it protects them, and so does a save.
    const auto why =
        PathWalk::whyNotUsed (folder.get(), folderPath, PathWalk::joined (folderPath, name), info.st_uid, "file");
    return why.isEmpty() || fail (why);
}

bool RegularFile::Replacement::openFile()
{
    struct stat info
    {
    };

    const auto replacing = lookAtReplaced (info);

    if (error.isNotEmpty())
        return false;

    if (::faccessat (folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return fail (systemReason());

    // A file made anew gets what the system gives new files there; one that replaces another is the saver's
    // alone until it takes that file's identity.
    const mode_t mode = replacing ? S_IRUSR | S_IWUSR : 0666;

    // An unnamed file is named through /proc: without it, or where the file system has no unnamed files, the
    // file is named from the start.
    file.reset (::openat (folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode));

    if (file.isOpen() && ::access (FileDescriptor::shownPath (file.get()).c_str(), F_OK) != 0)
        file.reset();

    if (! file.isOpen())
    {
        // O_EXCL: a link put where the temporary file goes is not followed, and a file there is not written
        // over.
        temporary = temporaryNameFor (name);
        file.reset (
            ::openat (folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
        named = file.isOpen();

        if (! named)
        {
            temporary.clear();
            return fail (systemReason());
        }
    }

    struct stat made
    {
    };

    if (::fstat (file.get(), &made) != 0)
        return fail (systemReason());

    madeDevice = made.st_dev;
    madeInode = made.st_ino;
    return true;
}

FileDescriptor RegularFile::Replacement::openReplaced()
{
    struct stat info
    {
    };

    if (! lookAtReplaced (info))
        return {};

    // For reading where the saver may, else as a path: either shows the attributes, and neither follows a link
    // or blocks on a pipe put there since the look, which is looked at again.
    FileDescriptor replaced (
        ::openat (folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (! replaced.isOpen())
        replaced.reset (::openat (folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));

    // One removed since the look leaves nothing to replace.
    if (! replaced.isOpen() || ::fstat (replaced.get(), &info) != 0)
    {
        if (errno != ENOENT)
            fail (systemReason());

        return {};
    }

    if (! mayReplace (info))
        return {};

    return replaced;
}

bool RegularFile::Replacement::checkIdentity()
{
    if (! isOpen() || error.isNotEmpty())
        return false;

    const auto replaced = openReplaced();

    if (error.isNotEmpty() || ! mayRenameOver (replaced.get()))
        return false;

    // Given to a file that has no name, and is gone once it is closed.
    const FileDescriptor trial (
        replaced.isOpen() ? ::openat (folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR)
                          : -1);

    if (! trial.isOpen())
        return true;

    const auto why = FileIdentity::give (replaced.get(), trial.get());
    return why.isEmpty() || fail (why);
}

bool RegularFile::Replacement::mayRenameOver (int replaced)
{
    if (const auto fixed = fixedAs (replaced); fixed.isNotEmpty())
        return fail ("it is " + fixed + ": it cannot be replaced");

    // The flags are asked through a descriptor that reads: the folder is held as a path only.
    const FileDescriptor listed (::openat (folder.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));

    if (const auto fixed = fixedAs (listed.get()); fixed.isNotEmpty())
        return fail ("its folder \"" + juce::String (folderPath) + "\" is " + fixed +
                     ": no file in it can be replaced");

    return true;
}

RegularFile::Replacement::~Replacement()
{
    file.reset();

    // Only what this replacement made: what someone else put at the name is not its to remove, and a folder
    // there is no file of its own. An unnamed file goes with its descriptor.
    if (! named || committed)
        return;

    struct stat info
    {
    };

    // Known by what it is: a file renamed over the temporary name meanwhile is someone else's.
    if (::fstatat (folder.get(), temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == madeDevice &&
        info.st_ino == madeInode)
        ::unlinkat (folder.get(), temporary.c_str(), 0);
}

juce::File RegularFile::Replacement::getTemporary() const
{
    return named ? PathWalk::asFile (juce::String (PathWalk::joined (folderPath, temporary))) : juce::File();
}

bool RegularFile::Replacement::fail (const juce::String& reason)
{
    if (error.isEmpty())
        error = cannotWrite (target, reason).getErrorMessage();

    return false;
}

juce::String RegularFile::Replacement::whyFailed (int failure) const
{
    struct stat info
    {
    };

    // A folder removed while the file was written (another program's clean-up, when it made the folder) is
    // still open here, with no name: nothing can be made in it.
    if (failure == ENOENT && ::fstat (folder.get(), &info) == 0 && info.st_nlink == 0)
        return "its folder \"" + juce::String (folderPath) + "\" was removed while the file was written";

    return systemReason (failure);
}

bool RegularFile::Replacement::append (const void* data, size_t numBytes)
{
    if (! isOpen() || error.isNotEmpty())
        return false;

    for (auto* from = static_cast<const char*> (data); numBytes > 0;)
    {
        const auto written = ::write (file.get(), from, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        // A write cut short is followed by one that fails with the reason (a full disk, a size limit).
        if (written <= 0)
            return fail (written < 0 ? systemReason() : juce::String ("nothing more could be written"));

        from += written;
        numBytes -= (size_t) written;
    }

    return true;
}

bool RegularFile::Replacement::writeAt (juce::int64 offset, const void* data, size_t numBytes)
{
    if (! isOpen() || error.isNotEmpty())
        return false;

    for (auto* from = static_cast<const char*> (data); numBytes > 0;)
    {
        const auto written = ::pwrite (file.get(), from, numBytes, (off_t) offset);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return fail (written < 0 ? systemReason() : juce::String ("nothing more could be written"));

        from += written;
        offset += written;
        numBytes -= (size_t) written;
    }

    return true;
}

bool RegularFile::Replacement::close()
{
    if (! isOpen())
        return false;

    closed = true;

    if (! named)
        return error.isEmpty();

    return (file.close() || fail (systemReason())) && error.isEmpty();
}

FileDescriptor RegularFile::Replacement::openWritten()
{
    if (! named)
        return std::move (file);

    // Opened again in the folder it was made in, and known by what it is: a file put under its name meanwhile
    // is not given the target's place.
    FileDescriptor written (::openat (folder.get(), temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));

    struct stat info
    {
    };

    if (written.isOpen() &&
        (::fstat (written.get(), &info) != 0 || info.st_dev != madeDevice || info.st_ino != madeInode))
    {
        written.reset();
        errno = EEXIST;
    }

    return written;
}

bool RegularFile::Replacement::nameUnnamedFile (int written)
{
    // A name taken meanwhile, a link planted there included, is left alone: another name is tried.
    constexpr int attempts = 16;

    for (int i = 0; i < attempts; ++i)
    {
        const auto candidate = temporaryNameFor (name);

        if (::linkat (AT_FDCWD, FileDescriptor::shownPath (written).c_str(), folder.get(), candidate.c_str(),
                      AT_SYMLINK_FOLLOW) == 0)
        {
            temporary = candidate;
            named = true;
            return true;
        }

        if (errno != EEXIST)
            return fail (whyFailed (errno));
    }

    return fail (systemReason (EEXIST));
}

bool RegularFile::Replacement::prepare()
{
    if (isOpen() && ! close())
        return false;

    if (error.isNotEmpty() || committed || ! closed)
        return false;

    if (prepared)
        return true;

    auto written = openWritten();

    if (! written.isOpen())
        return fail (whyFailed (errno));

    // The file whose place it takes, as it is now: whatever was put at the name while the file was written is
    // looked at as it would have been at the start, and what the user changed of the file meanwhile is kept.
    const auto replaced = openReplaced();

    if (error.isNotEmpty() || ! mayRenameOver (replaced.get()))
        return false;

    if (replaced.isOpen())
        if (const auto why = FileIdentity::give (replaced.get(), written.get()); why.isNotEmpty())
            return fail (why);

    if (! named && ! nameUnnamedFile (written.get()))
        return false;

    if (! written.close())
        return fail (systemReason());

    prepared = true;
    return true;
}

bool RegularFile::Replacement::commit()
{
    if (committed || ! prepare())
        return false;

    if (::renameat (folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0)
        return fail (whyFailed (errno));

    committed = true;
    return true;
}

juce::File RegularFile::Replacement::getWrittenFile() const
{
    char shown[PATH_MAX];
    const auto length = ::readlink (FileDescriptor::shownPath (folder.get()).c_str(), shown, sizeof (shown));
    const auto folderNow = length > 0 && length < (ssize_t) sizeof (shown) && shown[0] == '/'
                               ? std::string (shown, (size_t) length)
                               : folderPath;
    return PathWalk::asFile (juce::String (PathWalk::joined (folderNow, name)));
}
