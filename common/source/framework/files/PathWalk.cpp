#include "files/PathWalk.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Each folder is held open only to walk from: O_PATH asks for no permission on it beyond the search that
// reaches it, as a path does.
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// An entry is opened as itself: a link is not followed by the system but read here.
constexpr int entryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

std::string joined (const std::string& folder, const std::string& name)
{
    return folder + (folder == "/" ? "" : "/") + name;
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

PathWalk::PathWalk (const std::string& path, LastName last, Folders folders)
{
    walk (path, last, folders);
}

void PathWalk::walk (const std::string& path, LastName last, Folders folders)
{
    if (path.empty())
    {
        error = ENOENT;
        return;
    }

    if (path.front() == '/')
    {
        folderPath = "/";
    }
    else
    {
        char current[PATH_MAX];

        if (::getcwd (current, sizeof (current)) == nullptr)
        {
            error = errno;
            return;
        }

        folderPath = current;
    }

    folder.reset (::open (folderPath.c_str(), folderFlags));

    if (! folder.isOpen())
    {
        error = errno;
        return;
    }

    std::vector<Name> names;
    pushNames (path, false, names);

    while (! names.empty())
    {
        const auto [text, fromLink] = names.back();
        names.pop_back();
        const auto atEnd = names.empty();

        // Past a folder that is not there, only plain names can follow, the last of them the file's.
        if (! missing.empty())
        {
            if (text == "." || text == "..")
            {
                error = ENOENT;
                return;
            }

            (atEnd ? name : missing.emplace_back()) = text;
            continue;
        }

        if (text == ".")
            continue;

        if (text == "..")
        {
            if (! enterFolder (".."))
                return;

            continue;
        }

        if (atEnd && last == LastName::kept)
        {
            name = text;
            return;
        }

        const auto entryPath = joined (folderPath, text);

        if (entryPath.size() >= PATH_MAX)
        {
            error = ENAMETOOLONG;
            return;
        }

        FileDescriptor entry (::openat (folder.get(), text.c_str(), entryFlags));

        struct stat info
        {
        };

        if (! entry.isOpen() || ::fstat (entry.get(), &info) != 0)
        {
            const auto why = errno;

            // The last name need not be there: a writer makes it, a reader says why it cannot read it.
            if (atEnd)
                name = text;
            else if (why == ENOENT && folders == Folders::mayBeMissing && ! fromLink)
                missing.push_back (text);
            else
                error = why;

            if (atEnd || error != 0)
            {
                stoppedAt = entryPath;
                return;
            }

            continue;
        }

        if (S_ISLNK (info.st_mode))
        {
            if (! followLink (entry.get(), entryPath, info.st_uid, atEnd, names))
                return;

            continue;
        }

        if (atEnd)
        {
            name = text;
            return;
        }

        if (! S_ISDIR (info.st_mode))
        {
            error = ENOTDIR;
            stoppedAt = entryPath;
            return;
        }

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

    if (relative == "..")
    {
        const auto slash = folderPath.rfind ('/');
        folderPath = slash == 0 ? std::string ("/") : folderPath.substr (0, slash);
    }
    else
    {
        folderPath = joined (folderPath, relative);
    }

    return true;
}

bool PathWalk::followLink (int link, const std::string& linkPath, uid_t owner, bool atEnd, std::vector<Name>& names)
{
    stoppedAt = linkPath;
    refusal = whyNotUsed (folder.get(), folderPath, linkPath, owner, "link");

    if (refusal.isNotEmpty())
    {
        error = EACCES;
        return false;
    }

    if (++linksFollowed > maxLinksFollowed)
    {
        error = ELOOP;
        return false;
    }

    // Read through the link's own descriptor: the link looked at is the one followed.
    char text[PATH_MAX];
    const auto length = ::readlinkat (link, "", text, sizeof (text));

    if (length <= 0 || length == (ssize_t) sizeof (text))
    {
        error = length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }

    const std::string linked (text, (size_t) length);

    if (atEnd)
        chainLeadsTo = linked.front() == '/' ? linked : joined (folderPath, linked);

    if (linked.front() == '/')
    {
        FileDescriptor root (::open ("/", folderFlags));

        if (! root.isOpen())
        {
            error = errno;
            return false;
        }

        folder = std::move (root);
        folderPath = "/";
    }

    pushNames (linked, true, names);
    return true;
}

int PathWalk::makeMissingFolders (const std::function<void()>& made)
{
    while (! missing.empty())
    {
        // One made by someone else meanwhile is walked into as well, unless it is not a folder.
        if (::mkdirat (folder.get(), missing.front().c_str(), 0777) != 0 && errno != EEXIST)
            return errno;

        if (made)
            made();

        if (! enterFolder (missing.front()))
            return error;

        missing.erase (missing.begin());
    }

    return 0;
}

std::string PathWalk::fullPath() const
{
    auto path = folderPath;

    for (const auto& folderName : missing)
        path = joined (path, folderName);

    return name.empty() ? path : joined (path, name);
}

juce::String PathWalk::whyNotUsed (int folder, const std::string& folderPath, const std::string& entryPath, uid_t owner,
                                   const char* kind)
{
    constexpr mode_t shared = S_ISVTX | S_IWOTH;

    struct stat info
    {
    };

    if (::fstat (folder, &info) != 0)
        return std::strerror (errno);

    if ((info.st_mode & shared) != shared || owner == ::geteuid() || owner == info.st_uid)
        return {};

    return "the " + juce::String (kind) + " \"" + juce::String (entryPath) + "\" lies in the shared folder \"" +
           juce::String (folderPath) + "\" and belongs to another user";
}
