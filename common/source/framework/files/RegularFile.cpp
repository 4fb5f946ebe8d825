#include "files/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    const int fd;

    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

juce::String tooLarge (juce::int64 maxBytes)
{
    return "is larger than " + juce::String (maxBytes) + " bytes";
}
} // namespace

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
        return failure (file, "cannot be found (" + juce::String (std::strerror (errno)) + ")");

    if (! S_ISREG (info.st_mode))
        return failure (file, "is not a regular file");

    if (info.st_size > maxBytes)
        return failure (file, tooLarge (maxBytes));

    // The path may have been replaced since: O_NONBLOCK keeps a pipe put there from blocking the open,
    // and the descriptor is checked again.
    const Descriptor descriptor (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (descriptor.fd < 0)
        return failure (file, "cannot be opened (" + juce::String (std::strerror (errno)) + ")");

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
            return failure (file, "cannot be read (" + juce::String (std::strerror (errno)) + ")");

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
