#include "files/PathWalk.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{
// Each folder is held open only to walk from: O_PATH asks for no permission on it beyond the search that
// reaches it, as a path does.
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// An entry is opened as itself: a link is not followed by the system but read here.
constexpr int entryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

/** Whether the folder open as folder is the system's view of its processes (/proc), whose links to open files
    and folders the system follows by what is open, not by their text: a file removed since it was opened, a
    pipe or a socket is reached through them, though the text names no file. */
bool isProcessFolder (int folder)
{
    struct statfs info
    {
    };

    return ::fstatfs (folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

/** Puts text's names on names, to be walked from the back: its first name last. A text that ends in "/"
    names a folder, so "." stands for its end. Empty names ("a//b") are no folders at all. */
template <typename Name>
void pushNames (const std::string& text, bool fromLink, std::vector<Name>& names)
{
    std::vector<Name> parts;

    for (size_t start = 0; start < text.size();)
    {
        const auto end = std::min (text.find ('/', start), text.size());

        if (end > start)
            parts.push_back ({ text.substr (start, end - start), fromLink });

        start = end + 1;
    }

    if (! text.empty() && text.back() == '/')
        parts.push_back ({ ".", fromLink });

    names.insert (names.end(), parts.rbegin(), parts.rend());
}
} // namespace

/** A name still to walk, and whether it came from a link's text (a link to nothing is an error, not a folder
    for a writer to make). */
struct PathWalk::Name
{
    std::string text;
    bool fromLink;
};

PathWalk::PathWalk (const std::string& path, LastName last, Folders folders, const PathWalk* from)
{
    if (path.empty())
    {
        error = ENOENT;
        return;
    }

    // A relative path starts in the folder from reached: none where that walk stopped short.
    if (path.front() != '/' && from != nullptr && from->error != 0)
        error = from->error;
    else if (path.front() == '/')
        startAt (AT_FDCWD, "/");
    else
        startAt (from != nullptr ? from->folder.get() : AT_FDCWD, from != nullptr ? from->folderPath : std::string());

    if (error != 0)
        return;

    std::vector<Name> names;
    pushNames (path, false, names);
    walk (std::move (names), last, folders);
}

PathWalk::PathWalk (const PathWalk& walked, const std::string& lastName, LastName last, Folders folders)
    : linksFollowed (walked.linksFollowed)
{
    if (walked.error != 0)
    {
        error = walked.error;
        refusal = walked.refusal;
        stoppedAt = walked.stoppedAt;
        chainLeadsTo = walked.chainLeadsTo;
        return;
    }

    folder = FileDescriptor::duplicate (walked.folder.get());

    if (! folder.isOpen())
    {
        error = errno;
        return;
    }

    folderPath = walked.folderPath;
    missing = walked.missing;

    if (! missing.empty() && folders == Folders::mustExist)
        error = ENOENT;
    else if (! missing.empty() || lastName.empty())
        name = lastName;
    else
        walk ({ { lastName, false } }, last, folders);
}

bool PathWalk::startAt (int from, const std::string& fromPath)
{
    // The current folder is the process's own, whatever has been renamed above it: its path is only for the
    // messages.
    folderPath = fromPath;

    if (folderPath.empty())
    {
        char current[PATH_MAX];
        folderPath = ::getcwd (current, sizeof (current)) != nullptr ? current : unshownCurrentFolder;
    }

    folder.reset (from == AT_FDCWD && fromPath == "/" ? ::open ("/", folderFlags) : ::openat (from, ".", folderFlags));

    if (! folder.isOpen())
    {
        error = errno;
        return false;
    }

    return true;
}

void PathWalk::walk (std::vector<Name> names, LastName last, Folders folders)
{
    while (! names.empty() && error == 0)
    {
        const auto next = names.back();
        names.pop_back();
        const auto atEnd = names.empty();

        if (! missing.empty())
            passMissingFolder (next.text, atEnd);
        else if (next.text == "..")
            enterFolder ("..");
        else if (next.text != ".")
            openAndLook (next, atEnd, last, folders, names);
    }
}

void PathWalk::passMissingFolder (const std::string& text, bool atEnd)
{
    // Past a folder that is not there, only plain names can follow, the last of them the file's.
    if (text == "." || text == "..")
        error = ENOENT;
    else
        (atEnd ? name : missing.emplace_back()) = text;
}

void PathWalk::openAndLook (const Name& next, bool atEnd, LastName last, Folders folders, std::vector<Name>& names)
{
    if (atEnd && last == LastName::kept)
    {
        name = next.text;
        return;
    }

    const auto entryPath = joined (folderPath, next.text);

    if (entryPath.size() >= PATH_MAX)
    {
        error = ENAMETOOLONG;
        return;
    }

    FileDescriptor entry (::openat (folder.get(), next.text.c_str(), entryFlags));

    struct stat info
    {
    };

    if (! entry.isOpen() || ::fstat (entry.get(), &info) != 0)
    {
        const auto why = errno;

        // The last name need not be there: a writer makes it, a reader says why it cannot read it.
        if (atEnd)
            name = next.text;
        else if (why == ENOENT && folders == Folders::mayBeMissing && ! next.fromLink)
            missing.push_back (next.text);
        else
            error = why;

        if (atEnd || error != 0)
            stoppedAt = entryPath;
    }
    else if (S_ISLNK (info.st_mode) && isProcessFolder (folder.get()))
    {
        followSystemLink (next.text, entryPath, atEnd);
    }
    else if (S_ISLNK (info.st_mode))
    {
        followLink (entry.get(), entryPath, info.st_uid, atEnd, names);
    }
    else if (atEnd)
    {
        name = next.text;
    }
    else if (! S_ISDIR (info.st_mode))
    {
        error = ENOTDIR;
        stoppedAt = entryPath;
    }
    else
    {
        folder = std::move (entry);
        folderPath = entryPath;
    }
}

bool PathWalk::enterFolder (const std::string& relative)
{
    FileDescriptor next (::openat (folder.get(), relative.c_str(), folderFlags | O_NOFOLLOW));

    if (! next.isOpen())
    {
        error = errno;
        stoppedAt = joined (folderPath, relative);
        return false;
    }

    folder = std::move (next);

    const auto slash = folderPath.rfind ('/');

    // Above a current folder whose path cannot be shown, ".." is all that can be said of where the walk is.
    if (relative != ".." || slash == std::string::npos || folderPath.compare (slash, std::string::npos, "/..") == 0)
        folderPath = joined (folderPath, relative);
    else
        folderPath = slash == 0 ? std::string ("/") : folderPath.substr (0, slash);

    return true;
}

void PathWalk::followLink (int link, const std::string& linkPath, uid_t owner, bool atEnd, std::vector<Name>& names)
{
    stoppedAt = linkPath;
    refusal = whyNotUsed (folder.get(), folderPath, linkPath, owner, "link");

    if (refusal.isNotEmpty())
    {
        error = EACCES;
        return;
    }

    if (++linksFollowed > maxLinksFollowed)
    {
        error = ELOOP;
        return;
    }

    // Read through the link's own descriptor: the link looked at is the one followed.
    char text[PATH_MAX];
    const auto length = ::readlinkat (link, "", text, sizeof (text));

    if (length <= 0 || length == (ssize_t) sizeof (text))
    {
        error = length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG;
        return;
    }

    const std::string linked (text, (size_t) length);

    if (atEnd)
        chainLeadsTo = linked.front() == '/' ? linked : joined (folderPath, linked);

    if (linked.front() == '/' && ! startAt (AT_FDCWD, "/"))
        return;

    pushNames (linked, true, names);
}

void PathWalk::followSystemLink (const std::string& linkName, const std::string& linkPath, bool atEnd)
{
    stoppedAt = linkPath;

    if (++linksFollowed > maxLinksFollowed)
    {
        error = ELOOP;
        return;
    }

    FileDescriptor target (::openat (folder.get(), linkName.c_str(), O_PATH | O_CLOEXEC));

    struct stat info
    {
    };

    if (! target.isOpen() || ::fstat (target.get(), &info) != 0)
    {
        error = errno;
        return;
    }

    if (atEnd)
    {
        endFile = std::move (target);
        return;
    }

    if (! S_ISDIR (info.st_mode))
    {
        error = ENOTDIR;
        return;
    }

    // The folder's path, for the messages: as the system shows the open folder now.
    char shown[PATH_MAX];
    const auto length = ::readlinkat (folder.get(), linkName.c_str(), shown, sizeof (shown));
    folder = std::move (target);
    folderPath = length > 0 && length < (ssize_t) sizeof (shown) && shown[0] == '/'
                     ? std::string (shown, (size_t) length)
                     : linkPath;
}

bool PathWalk::lookAtEnd (struct stat& info) const
{
    if (endFile.isOpen())
        return ::fstat (endFile.get(), &info) == 0;

    return (name.empty() ? ::fstat (folder.get(), &info)
                         : ::fstatat (folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW)) == 0;
}

int PathWalk::openEnd (int flags) const
{
    // An open file is opened again through the system's view of its descriptor, which reaches it whatever its
    // name, or none.
    if (endFile.isOpen())
        return ::open (FileDescriptor::shownPath (endFile.get()).c_str(), flags);

    return ::openat (folder.get(), name.c_str(), flags | O_NOFOLLOW);
}

int PathWalk::makeNextFolder (const MadeFolder& made)
{
    const auto& next = missing.front();

    if (::mkdirat (folder.get(), next.c_str(), 0777) == 0)
    {
        if (made)
            made (folder.get(), next);
    }
    else if (errno != EEXIST)
    {
        return errno;
    }

    if (! enterFolder (next))
        return error;

    missing.erase (missing.begin());
    return 0;
}

int PathWalk::makeMissingFolders (const MadeFolder& made)
{
    while (! missing.empty())
        if (const auto failed = makeNextFolder (made); failed != 0)
            return failed;

    return 0;
}

void PathWalk::enterMadeFolder (FileDescriptor madeFolder, const std::string& madePath)
{
    folder = std::move (madeFolder);
    folderPath = madePath;
    missing.erase (missing.begin());
}

std::string PathWalk::lastFolderPath() const
{
    auto path = folderPath;

    for (const auto& folderName : missing)
        path = joined (path, folderName);

    return path;
}

std::string PathWalk::fullPath() const
{
    const auto folder = lastFolderPath();
    return name.empty() ? folder : joined (folder, name);
}

std::string PathWalk::joined (const std::string& folderPath, const std::string& name)
{
    return folderPath + (folderPath == "/" ? "" : "/") + name;
}

juce::File PathWalk::asFile (const juce::String& path)
{
    return path.startsWithChar ('/') ? juce::File (path) : juce::File::createFileWithoutCheckingPath (path);
}

juce::String PathWalk::whyNotUsed (int folder, const std::string& folderPath, const std::string& entryPath, uid_t owner,
                                   const char* kind)
{
    constexpr mode_t shared = S_ISVTX | S_IWOTH;

    struct stat info
    {
    };

    if (::fstat (folder, &info) != 0)
        return systemReason();

    if ((info.st_mode & shared) != shared || owner == ::geteuid() || owner == info.st_uid)
        return {};

    return "the " + juce::String (kind) + " \"" + juce::String (entryPath) + "\" lies in the shared folder \"" +
           juce::String (folderPath) + "\" and belongs to another user";
}
