#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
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

    /** Another descriptor of the same open file or folder, closed on exec; none, with errno set, when the
        system has none to give. */
    static FileDescriptor duplicate (int fd) noexcept { return FileDescriptor (::fcntl (fd, F_DUPFD_CLOEXEC, 0)); }

    /** The path through which the system shows this process's descriptor fd (/proc/self/fd/N): it names the
        open file itself, whatever name it has now or none, for the calls that take no descriptor. */
    static std::string shownPath (int fd) { return "/proc/self/fd/" + std::to_string (fd); }

private:
    int descriptor = -1;

    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;
};

/** The system's reason for error, by default the last failed call's, in words. */
inline std::string systemReason (int error = errno)
{
    return std::strerror (error);
}
