#include "files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace
{
juce::Result failure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("\"" + file.getFullPathName() + "\" " + reason);
}

/** Closes the descriptor on every way out. */
struct Descriptor
{
    explicit Descriptor (int d) : fd (d) {}

    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int fd;

    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

juce::String systemReason()
{
    return juce::String (std::strerror (errno));
}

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

/** Fails when something other than a regular file is at the path (links not followed). */
juce::Result checkNotSpecial (const juce::File& file)
{
    struct stat info
    {
    };

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
        return cannotWrite (file, "it is " + describeKind (info.st_mode) + ", not a regular file");

    return juce::Result::ok();
}

juce::String tooLarge (juce::int64 maxBytes)
{
    return "is larger than " + juce::String (maxBytes) + " bytes";
}

/** Why the link at link, lying in folder, is not followed, in words; empty when it may be. The system's own
    rule for links in shared folders, which it applies only where it is set to, and never to a link that a
    program reads and follows itself: in a folder that is sticky and that all may write into (/tmp), a link
    is followed only when it belongs to the one who follows it or to the folder's owner, since anyone may
    put a link there that names a file of someone else's. */
juce::String whyNotFollowed (const std::string& folder, const std::string& link, uid_t linkOwner)
{
    constexpr mode_t shared = S_ISVTX | S_IWOTH;

    struct stat info
    {
    };

    if (::stat (folder.c_str(), &info) != 0)
        return systemReason();

    if ((info.st_mode & shared) != shared || linkOwner == ::geteuid() || linkOwner == info.st_uid)
        return {};

    return "the link \"" + juce::String (link) + "\" lies in the shared folder \"" + juce::String (folder) +
           "\" and belongs to another user";
}

/** How a walk along a path's folders ended. */
struct FolderWalk
{
    std::string real;                 // the folders passed, as the system reaches them: no link, "." or ".." left
    std::vector<std::string> missing; // the path's own last names that are not there yet, when they may be missing
    int error = 0;                    // why the walk stopped short (an errno); 0 when it did not
    juce::String refusal;             // a link that is not followed, in words (whyNotFollowed)
};

/** Walks path's folders name by name as the system walks them: each link read and followed from its own
    folder (at most RegularFile::maxLinksFollowed of them), "." and ".." taken where they stand, so that
    "link/.." is the folder above the link's target. Every folder on the way must be there unless
    missingEnd lets the path's own last names be missing (not a link's: a link to nothing is an error),
    since a writer makes them; no "." or ".." is walked through a folder that is not there. A link is
    looked at before it is followed: see whyNotFollowed. */
FolderWalk walkFolders (const std::string& path, bool missingEnd)
{
    FolderWalk walk;

    // The names still to walk, the next one last, each with whether it came from a link's text.
    std::vector<std::pair<std::string, bool>> names;

    const auto add = [&names] (const std::string& text, bool fromLink)
    {
        std::vector<std::pair<std::string, bool>> parts;

        for (size_t start = 0; start < text.size();)
        {
            const auto end = std::min (text.find ('/', start), text.size());

            // Empty names ("a//b") are no folders at all.
            if (end > start)
                parts.emplace_back (text.substr (start, end - start), fromLink);

            start = end + 1;
        }

        names.insert (names.end(), parts.rbegin(), parts.rend());
    };

    if (path.rfind ('/', 0) == 0)
    {
        walk.real = "/";
    }
    else
    {
        char current[PATH_MAX];

        if (::getcwd (current, sizeof (current)) == nullptr)
        {
            walk.error = errno;
            return walk;
        }

        walk.real = current;
    }

    add (path, false);
    int linksFollowed = 0;

    while (! names.empty())
    {
        const auto [name, fromLink] = names.back();
        names.pop_back();

        if (! walk.missing.empty())
        {
            if (name == "." || name == "..")
            {
                walk.error = ENOENT;
                return walk;
            }

            walk.missing.push_back (name);
            continue;
        }

        if (name == ".")
            continue;

        if (name == "..")
        {
            const auto slash = walk.real.rfind ('/');
            walk.real = slash == 0 ? std::string ("/") : walk.real.substr (0, slash);
            continue;
        }

        const auto next = walk.real + (walk.real == "/" ? "" : "/") + name;

        struct stat info
        {
        };

        if (next.size() >= PATH_MAX)
        {
            walk.error = ENAMETOOLONG;
            return walk;
        }

        if (::lstat (next.c_str(), &info) != 0)
        {
            if (errno == ENOENT && missingEnd && ! fromLink)
            {
                walk.missing.push_back (name);
                continue;
            }

            walk.error = errno;
            return walk;
        }

        if (S_ISDIR (info.st_mode))
        {
            walk.real = next;
            continue;
        }

        if (! S_ISLNK (info.st_mode))
        {
            walk.error = ENOTDIR;
            return walk;
        }

        walk.refusal = whyNotFollowed (walk.real, next, info.st_uid);

        if (walk.refusal.isNotEmpty())
        {
            walk.error = EACCES;
            return walk;
        }

        char text[PATH_MAX];
        const auto length = ::readlink (next.c_str(), text, sizeof (text));

        if (++linksFollowed > RegularFile::maxLinksFollowed || length < 0 || length == (ssize_t) sizeof (text))
        {
            walk.error = linksFollowed > RegularFile::maxLinksFollowed ? ELOOP : length < 0 ? errno : ENAMETOOLONG;
            return walk;
        }

        const std::string linked (text, (size_t) length);

        if (linked.rfind ('/', 0) == 0)
            walk.real = "/";

        add (linked, true);
    }

    return walk;
}

/** The access control list, as the system keeps it among a file's extended attributes. */
constexpr auto accessListName = "system.posix_acl_access";

/** Reads the names of the extended attributes of the file at path, not through a link: none where the file
    system has no extended attributes. Fails with errno set. */
bool listAttributes (const std::string& path, std::vector<std::string>& names)
{
    names.clear();

    for (;;)
    {
        const auto size = ::llistxattr (path.c_str(), nullptr, 0);

        if (size < 0)
            return errno == ENOTSUP;

        std::vector<char> list ((size_t) size);
        const auto got = ::llistxattr (path.c_str(), list.data(), list.size());

        // Grown since it was measured: measured again.
        if (got < 0 && errno == ERANGE)
            continue;

        if (got < 0)
            return false;

        for (size_t at = 0; at < (size_t) got; at += std::strlen (list.data() + at) + 1)
            names.emplace_back (list.data() + at);

        return true;
    }
}

/** Reads the value of the extended attribute name of the file at path, not through a link. Fails with errno
    set: ENODATA when the file has no such attribute. */
bool readAttribute (const std::string& path, const std::string& name, std::vector<char>& value)
{
    for (;;)
    {
        const auto size = ::lgetxattr (path.c_str(), name.c_str(), nullptr, 0);

        if (size < 0)
            return false;

        value.resize ((size_t) size);
        const auto got = ::lgetxattr (path.c_str(), name.c_str(), value.data(), value.size());

        if (got < 0 && errno == ERANGE)
            continue;

        if (got < 0)
            return false;

        value.resize ((size_t) got);
        return true;
    }
}

} // namespace

juce::File RegularFile::temporaryBeside (const juce::File& target)
{
    // A local Random: the system's one is not safe across threads.
    juce::Random random;
    return inFolder (target.getParentDirectory(), target.getFileNameWithoutExtension() + "_temp" +
                                                      juce::String::toHexString (random.nextInt()) +
                                                      target.getFileExtension());
}

juce::File RegularFile::inFolder (const juce::File& folder, const juce::String& name)
{
    const auto path = folder.getFullPathName();
    return juce::File (path + (path.endsWithChar ('/') ? "" : "/") + name);
}

juce::Result RegularFile::read (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes)
{
    bytes.reset();
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return juce::Result::fail ("No file named");

    // stat follows links, so a link to a device or a pipe is seen for what it is, and such a file is
    // never opened: opening a device can have effects of its own.
    struct stat info
    {
    };

    if (::stat (path.toRawUTF8(), &info) != 0)
        return failure (file, "cannot be found (" + systemReason() + ")");

    if (! S_ISREG (info.st_mode))
        return failure (file, "is not a regular file");

    if (info.st_size > maxBytes)
        return failure (file, tooLarge (maxBytes));

    // The path may have been replaced since: O_NONBLOCK keeps a pipe put there from blocking the open,
    // and the descriptor is checked again.
    const Descriptor descriptor (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (descriptor.fd < 0)
        return failure (file, "cannot be opened (" + systemReason() + ")");

    if (::fstat (descriptor.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return failure (file, "is not a regular file");

    if (info.st_size > maxBytes)
        return failure (file, tooLarge (maxBytes));

    // The file may grow while it is read: at most one byte beyond the limit is asked for.
    juce::MemoryBlock data ((size_t) info.st_size + 1);
    juce::int64 total = 0;

    for (;;)
    {
        if ((juce::int64) data.getSize() <= total)
            data.setSize ((size_t) juce::jmin (maxBytes + 1, total * 2 + 4096));

        const auto wanted = juce::jmin ((juce::int64) data.getSize(), maxBytes + 1) - total;

        if (wanted <= 0)
            break;

        const auto got = ::read (descriptor.fd, static_cast<char*> (data.getData()) + total, (size_t) wanted);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return failure (file, "cannot be read (" + systemReason() + ")");

        if (got == 0)
            break;

        total += got;
    }

    if (total > maxBytes)
        return failure (file, tooLarge (maxBytes));

    data.setSize ((size_t) total);
    bytes.swapWith (data);
    return juce::Result::ok();
}

juce::Result RegularFile::checkReplaceable (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("No file named");

    if (const auto special = checkNotSpecial (file); special.failed())
        return special;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
    {
        // A folder cannot be made inside a file: name the file rather than say the folder exists.
        auto existing = folder;

        while (! existing.exists() && existing.getParentDirectory() != existing)
            existing = existing.getParentDirectory();

        if (! existing.isDirectory())
            return cannotWrite (file, "\"" + existing.getFullPathName() + "\" is not a folder");

        if (const auto made = folder.createDirectory(); made.failed())
            return cannotWrite (file, "its folder cannot be made (" + made.getErrorMessage() + ")");
    }

    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return cannotWrite (file, systemReason());

    return juce::Result::ok();
}

juce::Result RegularFile::replace (const juce::File& file, const void* data, size_t numBytes)
{
    Replacement replacement (file);

    if (replacement.append (data, numBytes) && replacement.commit())
        return juce::Result::ok();

    return juce::Result::fail (replacement.getError());
}

juce::Result RegularFile::followLinks (const juce::File& file, juce::File& target)
{
    target = file;

    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("No file named");

    // The chain is walked on the path's own text, each link's folders walked as the system walks them, so that
    // no link on the way, in the folders or at the end, escapes the rule for shared folders.
    auto path = file.getFullPathName().toStdString();
    int linksFollowed = 0;

    for (;;)
    {
        const auto slash = path.rfind ('/');
        const auto name = path.substr (slash + 1);

        // A path ending in "/", "." or ".." names a folder: walked whole, the write refuses it as one.
        const auto namesFolder = name.empty() || name == "." || name == "..";
        const auto walk = walkFolders (namesFolder  ? path
                                       : slash == 0 ? std::string ("/")
                                                    : path.substr (0, slash),
                                       false);

        if (walk.refusal.isNotEmpty())
            return cannotWrite (file, walk.refusal);

        // Not a link: the path stays as it was given, so that what is reported names what the user chose, and
        // the write makes its missing folders or says why it cannot.
        if (walk.error != 0 && linksFollowed == 0)
            return juce::Result::ok();

        if (walk.error != 0)
            return cannotWrite (file, "its link leads to \"" + juce::String (path) + "\" (" +
                                          juce::String (std::strerror (walk.error)) + ")");

        const auto reached = namesFolder ? walk.real : walk.real + (walk.real == "/" ? "" : "/") + name;

        struct stat info
        {
        };

        if (namesFolder || ::lstat (reached.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
        {
            if (linksFollowed > 0)
                target = juce::File (reached);

            return juce::Result::ok();
        }

        if (const auto why = whyNotFollowed (walk.real, reached, info.st_uid); why.isNotEmpty())
            return cannotWrite (file, why);

        if (linksFollowed++ == maxLinksFollowed)
            return cannotWrite (file, std::strerror (ELOOP));

        char text[PATH_MAX];
        const auto length = ::readlink (reached.c_str(), text, sizeof (text));

        if (length < 0 || length == (ssize_t) sizeof (text))
            return cannotWrite (file, length < 0 ? systemReason() : juce::String (std::strerror (ENAMETOOLONG)));

        const std::string linked (text, (size_t) length);
        path = linked.rfind ('/', 0) == 0 ? linked : path.substr (0, slash + 1) + linked;
    }
}

juce::Result RegularFile::resolvePath (const juce::String& path, juce::File& resolved)
{
    resolved = juce::File();
    const auto text = path.toStdString();
    const auto slash = text.rfind ('/');
    const auto name = text.substr (slash == std::string::npos ? 0 : slash + 1);

    if (text.empty())
        return juce::Result::fail ("it is empty");

    if (name.empty() || name == "." || name == "..")
        return juce::Result::fail ("it names a folder, not a file (it ends in \"" +
                                   juce::String (name.empty() ? "/" : name) + "\")");

    const auto folder = slash == std::string::npos ? std::string (".")
                        : slash == 0               ? std::string ("/")
                                                   : text.substr (0, slash);

    // The folders that are not there yet, at the end, are kept as named for the writer to make.
    const auto walk = walkFolders (folder, true);

    if (walk.refusal.isNotEmpty())
        return juce::Result::fail (walk.refusal);

    // The deepest folder that is there must let the file be reached: a folder that cannot be searched would
    // fail the write only once the work is done. The system answers for the effective user and privileges,
    // those the write has.
    auto error = walk.error;

    if (error == 0 && ::faccessat (AT_FDCWD, walk.real.c_str(), X_OK, AT_EACCESS) != 0)
        error = errno;

    if (error != 0)
        return juce::Result::fail ("its folder \"" + juce::String (folder) + "\" cannot be resolved (" +
                                   juce::String (std::strerror (error)) + ")");

    auto full = walk.real;

    for (const auto& folderName : walk.missing)
        full += (full == "/" ? "" : "/") + folderName;

    resolved = juce::File (full + (full == "/" ? "" : "/") + name);
    return juce::Result::ok();
}

juce::Result RegularFile::replaceThroughLinks (const juce::File& file, const void* data, size_t numBytes)
{
    juce::File target;

    if (const auto followed = followLinks (file, target); followed.failed())
        return followed;

    return replace (target, data, numBytes);
}

//==============================================================================
RegularFile::Replacement::Replacement (const juce::File& t) : target (t), temporary (temporaryBeside (t))
{
    open (true);
}

RegularFile::Replacement::Replacement (const juce::File& t, const juce::File& temp) : target (t), temporary (temp)
{
    jassert (temporary.getParentDirectory() == target.getParentDirectory());
    open (false);
}

void RegularFile::Replacement::open (bool unnamed)
{
    if (const auto checked = checkReplaceable (target); checked.failed())
    {
        error = checked.getErrorMessage();
        return;
    }

    // The new file takes the place of the one there, with its permissions, access control list, owner and
    // group. Until they are all in place it is the saver's alone, so that no one gains by a save what the
    // replaced file denied them, even for a moment; the saver may read and write it meanwhile (a user
    // attribute is given only to a file its giver may write).
    struct stat replaced
    {
    };

    const auto replacing = ::lstat (target.getFullPathName().toRawUTF8(), &replaced) == 0 && S_ISREG (replaced.st_mode);
    const auto mode = replacing ? (replaced.st_mode & S_IRWXU) | S_IRUSR | S_IWUSR : 0666;

    // An unnamed file is named at commit through /proc, where the system shows the process's descriptors:
    // without it, or where the file system has no unnamed files, the file is named from the start.
    if (unnamed)
    {
        descriptor = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(),
                             O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);

        if (descriptor >= 0 && ::access (("/proc/self/fd/" + std::to_string (descriptor)).c_str(), F_OK) != 0)
        {
            ::close (descriptor);
            descriptor = -1;
        }
    }

    if (descriptor < 0)
    {
        // O_EXCL: a link put where the temporary file goes is not followed, and a file there is not written
        // over.
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                             mode);
        named = descriptor >= 0;

        if (! named)
        {
            fail (systemReason());
            return;
        }
    }

    if (! replacing)
        return;

    // The replaced file's extended attributes go with it: the user's own, which are data, and the security
    // modules' labels where the system lets the saver give them. They are given while the saver still owns
    // the file, which needs no privilege.
    const auto targetPath = target.getFullPathName().toStdString();
    std::vector<std::string> names;
    std::vector<char> accessList;
    auto hasAccessList = false;

    if (! listAttributes (targetPath, names))
    {
        fail ("its extended attributes cannot be read (" + systemReason() + ")");
        return;
    }

    for (const auto& name : names)
    {
        const auto isAccessList = name == accessListName;
        const auto isUsers = name.rfind ("user.", 0) == 0;
        const auto isSecurity = name.rfind ("security.", 0) == 0;
        std::vector<char> value;

        if (! (isAccessList || isUsers || isSecurity))
            continue;

        if (! readAttribute (targetPath, name, value))
        {
            // One removed since it was listed has nothing to keep; a label is kept only where it can be.
            if (errno == ENODATA || isSecurity)
                continue;

            fail ((isAccessList ? juce::String ("its access control list")
                                : "its extended attribute \"" + juce::String (name) + "\"") +
                  " cannot be read (" + systemReason() + ")");
            return;
        }

        if (isAccessList)
        {
            accessList = std::move (value);
            hasAccessList = true;
        }
        else if (::fsetxattr (descriptor, name.c_str(), value.data(), value.size(), 0) != 0 && isUsers)
        {
            fail ("its extended attribute \"" + juce::String (name) + "\" cannot be kept (" + systemReason() + ")");
            return;
        }
    }

    // Only a privileged process may give a file away, and only a member may give a file a group: where
    // the system refuses, the file stays the saver's, which is no reason to refuse the save. The owner
    // goes first, since a change of owner clears the set-ID bits.
    const auto ownerKept = ::fchown (descriptor, replaced.st_uid, replaced.st_gid) == 0 ||
                           ::fchown (descriptor, (uid_t) -1, replaced.st_gid) == 0;
    juce::ignoreUnused (ownerKept);

    // The access control list once the owner and group are the replaced file's, so that its entry for the
    // owning group never applies to the saver's. A file with a list has the list's mask for its group bits:
    // without the list, the owning group would gain what the list denied it, so the save fails rather than
    // grant that. A file made in a folder with a default list has one of its own: it goes where the replaced
    // file had none.
    if (hasAccessList ? ::fsetxattr (descriptor, accessListName, accessList.data(), accessList.size(), 0) != 0
                      : ::fremovexattr (descriptor, accessListName) != 0 && errno != ENODATA && errno != ENOTSUP)
    {
        fail ((hasAccessList ? "its access control list cannot be kept ("
                             : "the access control list it inherits from its folder cannot be removed (") +
              systemReason() + ")");
        return;
    }

    // Given whole once the list is there: a change of permissions sets the list's mask from the group bits,
    // which are the replaced file's mask.
    keptMode = replaced.st_mode & 07777;

    if (::fchmod (descriptor, keptMode) != 0)
        fail (systemReason());
}

RegularFile::Replacement::~Replacement()
{
    if (descriptor >= 0)
        ::close (descriptor);

    // Only what this replacement made: what someone else put at the name is not its to remove. An unnamed
    // file goes with its descriptor.
    if (named && ! committed)
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

bool RegularFile::Replacement::fail (const juce::String& reason)
{
    if (error.isEmpty())
        error = cannotWrite (target, reason).getErrorMessage();

    return false;
}

bool RegularFile::Replacement::append (const void* data, size_t numBytes)
{
    if (! isOpen() || error.isNotEmpty())
        return false;

    for (auto* from = static_cast<const char*> (data); numBytes > 0;)
    {
        const auto written = ::write (descriptor, from, numBytes);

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
        const auto written = ::pwrite (descriptor, from, numBytes, (off_t) offset);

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

    // A write by a process without the privilege clears the set-ID bits: they are given again.
    if ((keptMode & (S_ISUID | S_ISGID)) != 0 && error.isEmpty() && ::fchmod (descriptor, keptMode) != 0)
        fail (systemReason());

    closed = true;

    if (! named)
        return error.isEmpty();

    const auto closedWell = ::close (descriptor) == 0;
    descriptor = -1;
    return (closedWell || fail (systemReason())) && error.isEmpty();
}

bool RegularFile::Replacement::nameUnnamedFile()
{
    // A name taken meanwhile, a link planted there included, is left alone: another name is tried.
    constexpr int attempts = 16;
    const auto descriptorPath = "/proc/self/fd/" + std::to_string (descriptor);

    for (int i = 0; i < attempts; ++i, temporary = temporaryBeside (target))
    {
        if (::linkat (AT_FDCWD, descriptorPath.c_str(), AT_FDCWD, temporary.getFullPathName().toRawUTF8(),
                      AT_SYMLINK_FOLLOW) == 0)
        {
            named = true;
            break;
        }

        if (errno != EEXIST)
            return fail (systemReason());
    }

    if (! named)
        return fail (std::strerror (EEXIST));

    const auto closedWell = ::close (descriptor) == 0;
    descriptor = -1;
    return closedWell || fail (systemReason());
}

bool RegularFile::Replacement::commit()
{
    if (isOpen() && ! close())
        return false;

    if (error.isNotEmpty())
        return false;

    // Whatever was put at the path while the file was written must not be replaced either.
    if (const auto special = checkNotSpecial (target); special.failed())
    {
        error = special.getErrorMessage();
        return false;
    }

    if (! named && ! nameUnnamedFile())
        return false;

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return fail (systemReason());

    committed = true;
    return true;
}
