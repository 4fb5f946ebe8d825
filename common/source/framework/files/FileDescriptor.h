#pragma once

#include <unistd.h>
#include <utility>

/** An open file descriptor, closed when it goes: the folder a walk ended in, a file being written. */
class FileDescriptor
{
public:
    FileDescriptor() = default;

    explicit FileDescriptor (int fd) noexcept : descriptor (fd) {}

    FileDescriptor (FileDescriptor&& other) noexcept : descriptor (std::exchange (other.descriptor, -1)) {}

    FileDescriptor& operator= (FileDescriptor&& other) noexcept
    {
        reset (std::exchange (other.descriptor, -1));
        return *this;
    }

    ~FileDescriptor() { reset(); }

    int get() const noexcept { return descriptor; }

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** Closes the descriptor held, if any, and holds fd instead. */
    void reset (int fd = -1) noexcept
    {
        if (descriptor >= 0)
            ::close (descriptor);

        descriptor = fd;
    }

    /** Closes the descriptor now, for the system's last word on the writes: false, with errno set, when it
        reports a failure. */
    bool close() noexcept
    {
        const auto closedWell = ::close (std::exchange (descriptor, -1)) == 0;
        return closedWell;
    }

private:
    int descriptor = -1;

    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;
};
