// ResolvedFile, and RegularFile's reads and path resolution (the replacement is in RegularFileReplacement.cpp).

#include "files/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::Result failure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("\"" + file.getFullPathName() + "\" " + reason);
}

juce::String tooLarge (juce::int64 maxBytes)
{
    return "is larger than " + juce::String (maxBytes) + " bytes";
}
} // namespace

//==============================================================================
ResolvedFile::ResolvedFile (std::shared_ptr<const PathWalk> walked)
    : file (PathWalk::asFile (juce::String (walked->fullPath()))), walk (std::move (walked)), name (walk->name)
{
}

ResolvedFile ResolvedFile::withName (const std::string& otherName) const
{
    ResolvedFile other (RegularFile::inFolder (
        walk != nullptr ? PathWalk::asFile (juce::String (walk->lastFolderPath())) : file.getParentDirectory(),
        juce::String::fromUTF8 (otherName.c_str())));
    other.walk = walk;
    other.name = otherName;
    return other;
}

PathWalk ResolvedFile::walkToFile (PathWalk::LastName last, PathWalk::Folders folders) const
{
    if (walk != nullptr)
        return PathWalk (*walk, name, last, folders);

    return PathWalk (file.getFullPathName().toStdString(), last, folders);
}

//==============================================================================
juce::File RegularFile::inFolder (const juce::File& folder, const juce::String& name)
{
    const auto path = folder.getFullPathName();
    return PathWalk::asFile (path + (path.endsWithChar ('/') ? "" : "/") + name);
}

juce::Result RegularFile::read (const ResolvedFile& file, juce::MemoryBlock& bytes, juce::int64 maxBytes)
{
    bytes.reset();

    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("No file named");

    const auto walk = file.walkToFile (PathWalk::LastName::followed, PathWalk::Folders::mustExist);

    if (walk.refusal.isNotEmpty())
        return failure (file, "is not read: " + walk.refusal);

    if (walk.error != 0)
        return failure (file, "cannot be found (" + juce::String (systemReason (walk.error)) + ")");

    // What is there is looked at before it is opened, so that a link to a device or a pipe is seen for what it
    // is and such a file is never opened: opening a device can have effects of its own.
    struct stat info
    {
    };

    if (! walk.lookAtEnd (info))
        return failure (file, "cannot be found (" + juce::String (systemReason()) + ")");

    if (! S_ISREG (info.st_mode))
        return failure (file, "is not a regular file");

    if (info.st_size > maxBytes)
        return failure (file, tooLarge (maxBytes));

    // The name may have been given to something else since: O_NONBLOCK keeps a pipe put there from blocking
    // the open, O_NOFOLLOW a link put there from being followed, and the descriptor is checked again.
    const FileDescriptor descriptor (walk.openEnd (O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (! descriptor.isOpen())
        return failure (file, "cannot be opened (" + juce::String (systemReason()) + ")");

    if (::fstat (descriptor.get(), &info) != 0 || ! S_ISREG (info.st_mode))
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

        const auto got = ::read (descriptor.get(), static_cast<char*> (data.getData()) + total, (size_t) wanted);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return failure (file, "cannot be read (" + juce::String (systemReason()) + ")");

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

juce::Result RegularFile::checkReadable (const ResolvedFile& file)
{
    const auto walk = file.walkToFile (PathWalk::LastName::followed, PathWalk::Folders::mustExist);

    if (walk.refusal.isNotEmpty())
        return juce::Result::fail (walk.refusal);

    struct stat info
    {
    };

    // The system's own reason where it gives one other than that nothing is there: a folder that cannot be
    // searched is no missing file.
    const auto looked = walk.error == 0 && walk.lookAtEnd (info);
    const auto error = walk.error != 0 ? walk.error : looked ? 0 : errno;

    if (error == ENOENT)
        return juce::Result::fail ("there is no such file");

    if (error != 0)
        return juce::Result::fail (systemReason (error));

    if (S_ISDIR (info.st_mode))
        return juce::Result::fail ("it is a folder");

    return juce::Result::ok();
}

namespace
{
juce::Result replaceWhole (const juce::File& file, bool throughLinks, const void* data, size_t numBytes)
{
    RegularFile::Replacement replacement (file, throughLinks);

    if (replacement.append (data, numBytes) && replacement.commit())
        return juce::Result::ok();

    return juce::Result::fail (replacement.getError());
}
} // namespace

juce::Result RegularFile::replace (const juce::File& file, const void* data, size_t numBytes)
{
    return replaceWhole (file, false, data, numBytes);
}

juce::Result RegularFile::replaceThroughLinks (const juce::File& file, const void* data, size_t numBytes)
{
    return replaceWhole (file, true, data, numBytes);
}

juce::Result RegularFile::resolvePath (const juce::String& path, ResolvedFile& resolved, const PathWalk* from)
{
    resolved = ResolvedFile();
    const auto text = path.toStdString();
    const auto slash = text.rfind ('/');
    const auto name = text.substr (slash == std::string::npos ? 0 : slash + 1);

    if (text.empty())
        return juce::Result::fail ("it is empty");

    if (name.empty() || name == "." || name == "..")
        return juce::Result::fail ("it names a folder, not a file (it ends in \"" +
                                   juce::String (name.empty() ? "/" : name) + "\")");

    // The folders that are not there yet, at the end, are kept as named for the writer to make.
    auto walk = std::make_shared<PathWalk> (text, PathWalk::LastName::kept, PathWalk::Folders::mayBeMissing, from);

    if (walk->refusal.isNotEmpty())
        return juce::Result::fail (walk->refusal);

    // The deepest folder that is there must let the file be reached: a folder that cannot be searched would
    // fail the write only once the work is done. The system answers for the effective user and privileges,
    // those the write has.
    auto error = walk->error;

    if (error == 0 && ::faccessat (walk->folder.get(), ".", X_OK, AT_EACCESS) != 0)
        error = errno;

    if (error != 0)
    {
        const auto folder = slash == std::string::npos ? std::string (".")
                            : slash == 0               ? std::string ("/")
                                                       : text.substr (0, slash);
        return juce::Result::fail ("its folder \"" + juce::String (folder) + "\" cannot be resolved (" +
                                   juce::String (systemReason (error)) + ")");
    }

    resolved = ResolvedFile (std::move (walk));
    return juce::Result::ok();
}
