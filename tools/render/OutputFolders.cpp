#include "OutputFolders.h"

#include <algorithm>
#include <sys/stat.h>

juce::Result OutputFolders::reach (const ResolvedFile& file, ResolvedFile& reached)
{
    const auto failed = [&file] (int error)
    {
        return juce::Result::fail ("cannot write \"" + file.getFullPathName() + "\": its folder cannot be made (" +
                                   juce::String (systemReason (error)) + ")");
    };

    auto walk = std::make_shared<PathWalk> (*file.getWalk(), file.getName(), PathWalk::LastName::kept,
                                            PathWalk::Folders::mayBeMissing);

    if (walk->error != 0)
        return failed (walk->error);

    // The folder the walk is in, held for the folders made in it: each made folder is held once, for the next
    // one made in it and for the outputs that go into it alike.
    std::shared_ptr<const FileDescriptor> current;

    const auto holdCurrent = [&walk, &current]
    {
        auto held = FileDescriptor::duplicate (walk->folder.get());

        if (! held.isOpen())
            return errno;

        current = std::make_shared<const FileDescriptor> (std::move (held));
        return 0;
    };

    while (! walk->missing.empty())
    {
        struct stat parent
        {
        };

        if (::fstat (walk->folder.get(), &parent) != 0)
            return failed (errno);

        const auto& name = walk->missing.front();
        const auto before = std::find_if (reachedFolders.begin(), reachedFolders.end(),
                                          [&] (const Reached& r) {
                                              return r.parentDevice == parent.st_dev &&
                                                     r.parentInode == parent.st_ino && r.name == name;
                                          });

        if (before != reachedFolders.end())
        {
            walk->enterMadeFolder (FileDescriptor::duplicate (before->folder->get()), before->path);
            current = before->folder;
            continue;
        }

        // Nothing is made where it could not be removed again.
        if (current == nullptr)
            if (const auto error = holdCurrent(); error != 0)
                return failed (error);

        // Made and registered in one span: a second signal finds it registered whenever it comes. Only a folder
        // this render made is its to remove, not one another made first.
        const StopSignals::Critical critical;
        const auto missingName = name;

        if (const auto error = walk->makeNextFolder (
                [this, &current] (int, const std::string& made)
                {
                    madeFolders.push_back (std::make_unique<StopSignals::Temporary> (
                        current, made, StopSignals::Temporary::Kind::madeFolder));
                    madeFolders.back()->publish();
                });
            error != 0)
            return failed (error);

        if (const auto error = holdCurrent(); error != 0)
            return failed (error);

        reachedFolders.push_back ({ parent.st_dev, parent.st_ino, missingName, current, walk->folderPath });
    }

    reached = ResolvedFile (std::move (walk));
    return juce::Result::ok();
}

void OutputFolders::removeMade()
{
    for (auto folder = madeFolders.rbegin(); folder != madeFolders.rend(); ++folder)
        (*folder)->remove();

    madeFolders.clear();
    reachedFolders.clear();
}
