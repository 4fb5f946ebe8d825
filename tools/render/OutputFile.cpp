#include "OutputFile.h"

OutputFile::OutputFile (const juce::File& target)
{
    const StopSignals::Critical critical;
    file.emplace (target);

    if (const auto named = file->getTemporary(); named != juce::File())
        registration.emplace (named.getFullPathName().toRawUTF8()).publish();
}

bool OutputFile::replaceTarget()
{
    if (! file->commit())
        return false;

    if (registration)
        registration->withdraw();

    return true;
}
