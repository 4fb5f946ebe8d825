/*
 * Ties a Replacement's temporary name to a StopSignals registration, made inside the Critical span
 * that creates or prepares the file and withdrawn once commit succeeds.
 */
#include "OutputFile.h"

OutputFile::OutputFile (const ResolvedFile& target)
{
    const StopSignals::Critical critical;
    file.emplace (target);
    registerName();
}

void OutputFile::registerName()
{
    // Registers at most once, and only once the file has a temporary name, publishing the made
    // file's device and inode.
    if (! registration && ! file->getTemporaryName().empty())
        registration.emplace (file->getFolder(), file->getTemporaryName(), StopSignals::Temporary::Kind::file)
            .publish (file->getMadeDevice(), file->getMadeInode());
}

bool OutputFile::prepare()
{
    const StopSignals::Critical critical;
    const auto prepared = file->prepare();
    registerName();
    return prepared;
}

bool OutputFile::replaceTarget()
{
    if (! file->commit())
        return false;

    if (registration)
        registration->withdraw();

    return true;
}
