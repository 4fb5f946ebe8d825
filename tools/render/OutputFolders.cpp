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
            walk->enterMadeFolder (FileDescriptor::duplicate (before->folder.get()), before->path);
            continue;
        }

        // Made and registered in one span: a second signal finds it registered whenever it comes. Only a folder
        // this render made is its to remove, not one another made first.
        const StopSignals::Critical critical;
        const auto missingName = name;

        if (const auto error = walk->makeNextFolder (
                [this] (int folder, const std::string& made)
                {
                    madeFolders.push_back (std::make_unique<StopSignals::Temporary> (
                        folder, made, StopSignals::Temporary::Kind::madeFolder));
                    madeFolders.back()->publish();
                });
            error != 0)
            return failed (error);

        reachedFolders.push_back ({ parent.st_dev, parent.st_ino, missingName,
                                    FileDescriptor::duplicate (walk->folder.get()), walk->folderPath });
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
