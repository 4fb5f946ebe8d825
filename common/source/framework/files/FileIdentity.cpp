#include "files/FileIdentity.h"

#include "files/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace
{
/** The access control list, as the system keeps it among a file's extended attributes. */
constexpr auto accessListName = "system.posix_acl_access";

/** The capabilities a file grants whoever runs it, among its security attributes. */
constexpr auto capabilitiesName = "security.capability";

bool isPathOnly (int file)
{
    const auto flags = ::fcntl (file, F_GETFL);
    return flags >= 0 && (flags & O_PATH) != 0;
}

/** Fills bytes with what query gives, asked first how much there is: a list or a value that grew since it was
    measured is measured again. Fails with errno set. */
template <typename Query>
bool readWhole (Query&& query, std::vector<char>& bytes)
{
    for (;;)
    {
        const auto size = query (nullptr, 0);

        if (size < 0)
            return false;

        bytes.resize ((size_t) size);
        const auto got = query (bytes.data(), bytes.size());

        if (got < 0 && errno == ERANGE)
            continue;

        if (got < 0)
            return false;

        bytes.resize ((size_t) got);
        return true;
    }
}

/** The names of the file's extended attributes: none where the file system keeps none. Fails with errno set. */
bool listAttributes (int file, std::vector<std::string>& names)
{
    const auto pathOnly = isPathOnly (file);
    // The attributes of a file open as a path only are reached through the system's view of the descriptor:
    // such a descriptor cannot be asked for them itself.
    const auto path = FileDescriptor::shownPath (file);
    std::vector<char> list;

    const auto listed =
        readWhole ([&] (char* into, size_t size)
                   { return pathOnly ? ::listxattr (path.c_str(), into, size) : ::flistxattr (file, into, size); },
                   list);

    if (! listed)
        return errno == ENOTSUP;

    names.clear();

    for (size_t at = 0; at < list.size(); at += std::strlen (list.data() + at) + 1)
        names.emplace_back (list.data() + at);

    return true;
}

/** The value of the file's extended attribute name. Fails with errno set: ENODATA when it has none. */
bool readAttribute (int file, const std::string& name, std::vector<char>& value)
{
    const auto pathOnly = isPathOnly (file);
    // The attributes of a file open as a path only are reached through the system's view of the descriptor:
    // such a descriptor cannot be asked for them itself.
    const auto path = FileDescriptor::shownPath (file);

    return readWhole (
        [&] (char* into, size_t size)
        {
            return pathOnly ? ::getxattr (path.c_str(), name.c_str(), into, size)
                            : ::fgetxattr (file, name.c_str(), into, size);
        },
        value);
}

/** Whether the system lets the calling thread keep a file's set-ID bits through its writes (CAP_FSETID in
    effect): without it, a write clears them. Capabilities belong to each thread, so the thread's own are asked. */
bool keepsSetIdBitsThroughWrites()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};

    if (::syscall (SYS_capget, &header, data) != 0)
        return false;

    return (data[CAP_FSETID / 32].effective & (1u << (CAP_FSETID % 32))) != 0;
}

/** Whether the calling thread acts for a member of group: its own group or one of its others. */
bool isMemberOf (gid_t group)
{
    if (group == ::getegid())
        return true;

    std::vector<gid_t> groups ((size_t) std::max (0, ::getgroups (0, nullptr)));
    const auto count = ::getgroups ((int) groups.size(), groups.data());
    return count > 0 && std::find (groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

/** Takes every permission from the list's entry for the owning group, leaving the owner's, the mask and the
    named entries. False when the bytes are no list the system wrote. */
bool closeOwningGroup (std::vector<char>& list)
{
    // A version, then entries of a tag, permissions and an id, in the machine's byte order.
    constexpr size_t headerBytes = 4, entryBytes = 8;
    constexpr std::uint16_t owningGroupTag = 0x04;

    if (list.size() < headerBytes || (list.size() - headerBytes) % entryBytes != 0)
        return false;

    for (auto at = headerBytes; at < list.size(); at += entryBytes)
    {
        std::uint16_t tag = 0;
        std::memcpy (&tag, list.data() + at, sizeof (tag));

        if (tag == owningGroupTag)
            std::memset (list.data() + at + sizeof (tag), 0, sizeof (std::uint16_t));
    }

    return true;
}
} // namespace

juce::String FileIdentity::give (int replaced, int made)
{
    struct stat info
    {
    };

    if (::fstat (replaced, &info) != 0)
        return "the file it replaces cannot be looked at (" + systemReason() + ")";

    // The saver's alone while the rest is given; the saver may write it meanwhile (a user attribute is given
    // only to a file its giver may write).
    if (::fchmod (made, S_IRUSR | S_IWUSR) != 0)
        return systemReason();

    // The user's attributes are data; a security module's label is kept only where the system lets the saver
    // give it. Both are given while the saver still owns the file, which needs no privilege. The capabilities
    // the file grants its runner are never given: they vouch for the bytes they were granted with, and a save
    // writes new ones (the system removes them on a write in place too, whoever writes). Nothing later takes
    // them away: where the owner cannot be given, no change of owner clears them.
    std::vector<std::string> names;
    std::vector<char> accessList;
    auto hasAccessList = false;

    if (! listAttributes (replaced, names))
        return "its extended attributes cannot be read (" + systemReason() + ")";

    for (const auto& name : names)
    {
        const auto isAccessList = name == accessListName;
        const auto isUsers = name.rfind ("user.", 0) == 0;
        const auto isSecurity = name.rfind ("security.", 0) == 0;
        std::vector<char> value;

        if (! (isAccessList || isUsers || isSecurity) || name == capabilitiesName)
            continue;

        if (! readAttribute (replaced, name, value))
        {
            // One removed since it was listed has nothing to keep.
            if (errno == ENODATA || isSecurity)
                continue;

            return (isAccessList ? juce::String ("its access control list")
                                 : "its extended attribute \"" + juce::String (name) + "\"") +
                   " cannot be read (" + systemReason() + ")";
        }

        if (isAccessList)
        {
            accessList = std::move (value);
            hasAccessList = true;
        }
        else if (::fsetxattr (made, name.c_str(), value.data(), value.size(), 0) != 0 && isUsers)
        {
            return "its extended attribute \"" + juce::String (name) + "\" cannot be kept (" + systemReason() + ")";
        }
    }

    // Only a privileged process may give a file away, and only a member may give a file a group: where the
    // system refuses, the file stays the saver's. The owner goes first, since a change of owner clears the
    // set-ID bits.
    if (::fchown (made, info.st_uid, info.st_gid) != 0)
        ::fchown (made, (uid_t) -1, info.st_gid);

    struct stat now
    {
    };

    if (::fstat (made, &now) != 0)
        return systemReason();

    // The group it could not be given is the saver's: its members gain nothing the replaced file's group had.
    const auto groupKept = now.st_gid == info.st_gid;

    if (hasAccessList && ! groupKept && ! closeOwningGroup (accessList))
        return "its access control list cannot be kept (it is not one the system wrote)";

    // The list once the owner and group are in place, so that its entry for the owning group never applies to
    // the saver's. A file with a list has the list's mask for its group bits: without the list, the owning
    // group would gain what the list denied it. A file made in a folder with a default list has one of its
    // own: it goes where the replaced file had none.
    if (hasAccessList ? ::fsetxattr (made, accessListName, accessList.data(), accessList.size(), 0) != 0
                      : ::fremovexattr (made, accessListName) != 0 && errno != ENODATA && errno != ENOTSUP)
        return (hasAccessList ? "its access control list cannot be kept ("
                              : "the access control list it inherits from its folder cannot be removed (") +
               systemReason() + ")";

    // Given whole once the list is there: a change of permissions sets the list's mask from the group bits,
    // which are the replaced file's mask.
    auto mode = info.st_mode & 07777;

    // The set-ID bits vouch for what the file holds: the system clears them when one who may not keep them
    // writes the file, and a save writes it as much as a write in place does. Set-user-ID always goes;
    // set-group-ID where the group may execute the file, or where the saver is not of its group (without group
    // execute it marks the file for locking, not for running).
    if (! keepsSetIdBitsThroughWrites())
    {
        if ((mode & S_IXGRP) != 0 || ! isMemberOf (info.st_gid))
            mode &= ~(mode_t) S_ISGID;

        mode &= ~(mode_t) S_ISUID;
    }

    if (! groupKept && ! hasAccessList)
        mode &= ~(mode_t) S_IRWXG;

    if (::fchmod (made, mode) != 0)
        return systemReason();

    return {};
}
