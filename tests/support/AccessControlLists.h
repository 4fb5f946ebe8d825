#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

/**
    Access control lists and extended attributes as the system keeps them, for the tests that check what a save
    keeps: a list is written as its attribute's raw value, and what a list grants is asked of the system by a
    child that takes another user's identity.
*/
namespace AccessControlLists
{
/** The attribute that holds a file's access control list, and a folder's default one for its new files. */
inline constexpr auto accessName = "system.posix_acl_access";
inline constexpr auto defaultName = "system.posix_acl_default";

/** An entry's kind. */
enum Tag : juce::uint16
{
    userObject = 0x01, // the owner
    user = 0x02,       // a named user
    groupObject = 0x04,
    group = 0x08, // a named group
    mask = 0x10,  // the most that named entries and the owning group get
    other = 0x20
};

/** The id of the entries that name no one. */
inline constexpr juce::uint32 nobody = 0xffffffff;

struct Entry
{
    Tag tag;
    juce::uint16 permissions; // 4 read, 2 write, 1 execute
    juce::uint32 id = nobody;
};

/** The list as the attribute's value: version 2, then each entry as tag, permissions and id, little-endian.
    The system takes the entries only in the order of their tags, and then of their ids. */
inline std::string encode (std::initializer_list<Entry> entries)
{
    std::string value;

    const auto put = [&value] (juce::uint32 field, int bytes)
    {
        for (int i = 0; i < bytes; ++i, field >>= 8)
            value += (char) (field & 0xff);
    };

    put (2, 4);

    for (const auto& entry : entries)
    {
        put (entry.tag, 2);
        put (entry.permissions, 2);
        put (entry.id, 4);
    }

    return value;
}

/** The value of the attribute name of the file at path, not through a link; "no such attribute" when the
    file has none, else the system's reason when it cannot be read. */
inline std::string attributeAt (const juce::File& file, const char* name)
{
    char value[4096];
    const auto size = ::lgetxattr (file.getFullPathName().toRawUTF8(), name, value, sizeof (value));

    if (size < 0)
        return errno == ENODATA ? "no such attribute" : std::strerror (errno);

    return std::string (value, (size_t) size);
}

/** Gives the file at path the attribute; 0, or the errno with which the system refuses. */
inline int setAttribute (const juce::File& file, const char* name, const std::string& value)
{
    return ::lsetxattr (file.getFullPathName().toRawUTF8(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

/** Whether the user uid with the primary group gid and the supplementary groups may open the file for
    reading: 0 when a child that takes that identity opens it, else the errno of its open. Only the system's
    own calls are made after the fork, since the test process has other threads; the raw ones, as the
    library's would signal threads that the child does not have. */
inline int openForReadingAs (uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const auto pid = ::fork();

    if (pid == 0)
    {
        if (::syscall (SYS_setgroups, groups.size(), groups.data()) != 0 ||
            ::syscall (SYS_setresgid, gid, gid, gid) != 0 || ::syscall (SYS_setresuid, uid, uid, uid) != 0)
            ::_exit (255);

        const auto fd = ::open (path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ::_exit (fd >= 0 ? 0 : errno);
    }

    if (pid < 0)
        return -1;

    int status = 0;

    while (::waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

/** A list on a file of mode 0660 whose owning group it keeps out while it lets a named user in: saved with
    only its permissions, the file would let the group read it, and the user no more. */
struct GroupKeptOut
{
    static constexpr uid_t namedUser = 4201, member = 4203; // member: of the owning group alone
    static constexpr gid_t group = 4202;

    const std::string list =
        encode ({ { userObject, 6 }, { user, 6, namedUser }, { groupObject, 0 }, { mask, 6 }, { other, 0 } });
};

/** A list that lets the owner write, one named user read and no one else in: a file with it shows 0640, the
    list's mask as its group bits. */
struct OneNamedReader
{
    static constexpr uid_t reader = 4201;
    const std::string list =
        encode ({ { userObject, 6 }, { user, 4, reader }, { groupObject, 0 }, { mask, 4 }, { other, 0 } });
};
} // namespace AccessControlLists
