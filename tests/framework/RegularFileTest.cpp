#include "files/RegularFile.h"
#include "../support/AccessControlLists.h"
#include "../support/PermissionOverrides.h"
#include "../support/TemporaryFiles.h"
#include "files/FileDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
std::string bytesOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace

TEST (RegularFile, ReadsAFileUpToTheLimitAndRefusesOneByteMore)
{
    const juce::TemporaryFile file;
    const std::string content = "<PatternBank>0123456789</PatternBank>";
    ASSERT_TRUE (file.getFile().replaceWithData (content.data(), content.size()));
    const auto size = (juce::int64) content.size();

    struct Case
    {
        juce::int64 limit;
        bool read;
    };

    for (const auto& c : { Case { size + 1, true }, Case { size, true }, Case { size - 1, false }, Case { 0, false } })
    {
        SCOPED_TRACE (c.limit);
        juce::MemoryBlock bytes ("stale", 5);
        const auto result = RegularFile::read (file.getFile(), bytes, c.limit);

        EXPECT_EQ (result.wasOk(), c.read);
        EXPECT_EQ (bytesOf (bytes), c.read ? content : "");

        if (! c.read)
        {
            EXPECT_EQ (result.getErrorMessage(), "\"" + file.getFile().getFullPathName() + "\" is larger than " +
                                                     juce::String (c.limit) + " bytes");
        }
    }
}

// A file of the kernel's reports size 0 whatever it holds, as a file growing after it was measured
// does: the limit must hold for what is read, not for what was reported.
TEST (RegularFile, AFileThatReportsNoSizeIsRefusedOnceItPassesTheLimit)
{
    const juce::File file ("/proc/self/cmdline");
    ASSERT_EQ (file.getSize(), 0);

    std::ifstream stream ("/proc/self/cmdline", std::ios::binary);
    const std::string content ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    ASSERT_GT (content.size(), 1u);
    const auto size = (juce::int64) content.size();

    juce::MemoryBlock bytes;
    EXPECT_TRUE (RegularFile::read (file, bytes).wasOk());
    EXPECT_EQ (bytesOf (bytes), content);

    EXPECT_TRUE (RegularFile::read (file, bytes, size).wasOk());
    EXPECT_EQ (bytesOf (bytes), content);

    EXPECT_TRUE (RegularFile::read (file, bytes, size - 1).failed());
    EXPECT_EQ (bytes.getSize(), 0u);
}

namespace
{
/** A folder of the test's own, gone with everything in it at the end. */
struct Folder
{
    Folder() { file.createDirectory(); }

    ~Folder() { file.deleteRecursively(); }

    juce::File operator/ (const char* name) const { return file.getChildFile (name); }

    int numTemporaryFiles() const { return ::numTemporaryFiles (file); }

    const juce::File file = juce::File::createTempFile ("regular");
};

bool isLinkTo (const juce::File& link, const juce::File& target)
{
    struct stat info
    {
    };

    return ::lstat (link.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode) &&
           link.getNativeLinkedTarget() == target.getFullPathName();
}
} // namespace

// Whatever is put at the target while the file is written is not replaced by it.
TEST (RegularFile, ALinkOrAPipePutAtTheTargetDuringTheWriteIsLeftAndTheTemporaryFileGoes)
{
    struct Case
    {
        bool link; // else a pipe
        const char* kind;
    };

    for (const auto& c : { Case { true, "a symbolic link" }, Case { false, "a named pipe" } })
    {
        SCOPED_TRACE (c.kind);
        const Folder folder;
        const auto target = folder / "bank.kvptrb";
        const auto elsewhere = folder / "elsewhere.kvptrb";
        ASSERT_TRUE (elsewhere.replaceWithText ("elsewhere"));

        {
            RegularFile::Replacement replacement (target);
            ASSERT_TRUE (replacement.isOpen());
            ASSERT_TRUE (replacement.append ("new bytes", 9));
            // The file has no name while it is written: nothing of it shows in the folder.
            ASSERT_EQ (replacement.getTemporary(), juce::File());
            ASSERT_EQ (folder.file.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

            if (c.link)
                ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()),
                           0);
            else
                ASSERT_EQ (::mkfifo (target.getFullPathName().toRawUTF8(), 0600), 0);

            EXPECT_FALSE (replacement.commit());
            EXPECT_EQ (replacement.getError(),
                       "cannot write \"" + target.getFullPathName() + "\": it is " + c.kind + ", not a regular file");
        }

        struct stat info
        {
        };

        ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &info), 0);

        if (c.link)
            EXPECT_TRUE (isLinkTo (target, elsewhere));
        else
            EXPECT_TRUE (S_ISFIFO (info.st_mode));

        EXPECT_EQ (elsewhere.loadFileAsString(), "elsewhere");
        EXPECT_EQ (folder.numTemporaryFiles(), 0);
    }
}

namespace
{
/** A test's folder by the path the system resolves, as the saves report it. */
juce::File realFolder (const juce::File& folder)
{
    char real[PATH_MAX];
    return juce::File (::realpath (folder.getFullPathName().toRawUTF8(), real) != nullptr ? real : "");
}

/** Runs work on a thread of its own whose real user is realUser, its effective user staying the process's: the
    raw call changes the calling thread alone, where the library's would change every thread. The thread is
    given its real user back before it ends. 0, or the errno with which the system refuses the change. */
template <typename Work>
int runWithRealUser (uid_t realUser, Work&& work)
{
    auto whyNot = 0;

    std::thread thread (
        [&]
        {
            const auto previous = ::getuid();

            if (::syscall (SYS_setresuid, realUser, (uid_t) -1, (uid_t) -1) != 0)
            {
                whyNot = errno;
                return;
            }

            work();

            if (::syscall (SYS_setresuid, previous, (uid_t) -1, (uid_t) -1) != 0)
                whyNot = errno;
        });

    thread.join();
    return whyNot;
}
} // namespace

// Anyone may put a link in a folder all may write into, such as /tmp: one naming a file of the saver's, or a
// place in a folder only the saver may write into, must not have the save write there. The system follows
// such a link only for its owner or the folder's, where it protects them: a save follows links by reading
// them, so it applies that rule itself.
TEST (RegularFile, ALinkInASharedFolderIsFollowedOnlyWhenItIsTheSaversOrTheFolderOwners)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";

    constexpr uid_t saver = 0, folderOwner = 4101, stranger = 4102;

    struct Link
    {
        const char* path; // under the test's folder; shared/ is the folder with the case's mode
        const char* text; // "{root}" is the test's folder
        uid_t owner;
    };

    const struct
    {
        const char* what;
        mode_t sharedMode;
        const char* chosen; // under the test's folder
        std::vector<Link> links;
        const char* reaches;     // under the test's folder
        const char* refusedLink; // nullptr: followed
        bool inFolders = false;  // the refused link is one of the folders of chosen, not at its end
        uid_t realUser = saver;  // the saving thread's real user; its effective one is the saver
    } cases[] = {
        { "the saver's link",
          01777,
          "shared/link",
          { { "shared/link", "{root}/private/secret.kvprs", saver } },
          "private/secret.kvprs",
          nullptr },
        { "the folder owner's link",
          01777,
          "shared/link",
          { { "shared/link", "{root}/private/secret.kvprs", folderOwner } },
          "private/secret.kvprs",
          nullptr },
        { "another user's link",
          01777,
          "shared/link",
          { { "shared/link", "{root}/private/secret.kvprs", stranger } },
          "private/secret.kvprs",
          "shared/link" },
        { "another user's link in a folder that is not sticky",
          0777,
          "shared/link",
          { { "shared/link", "{root}/private/secret.kvprs", stranger } },
          "private/secret.kvprs",
          nullptr },
        { "another user's link in a sticky folder that not all may write into",
          01775,
          "shared/link",
          { { "shared/link", "{root}/private/secret.kvprs", stranger } },
          "private/secret.kvprs",
          nullptr },
        // It would make a file in a folder only the saver may write into.
        { "another user's link to no file yet",
          01777,
          "shared/link",
          { { "shared/link", "{root}/private/new.kvprs", stranger } },
          "private/new.kvprs",
          "shared/link" },
        { "another user's link reached through a link of the saver's",
          01777,
          "mine/doc.kvprs",
          { { "mine/doc.kvprs", "../shared/link", saver }, { "shared/link", "{root}/private/secret.kvprs", stranger } },
          "private/secret.kvprs",
          "shared/link" },
        { "another user's link to a folder, in the middle of the path",
          01777,
          "shared/folder/secret.kvprs",
          { { "shared/folder", "{root}/private", stranger } },
          "private/secret.kvprs",
          "shared/folder",
          true },
        // The walk stops at the link it refuses: the links behind it, in a folder of the stranger's that is not
        // shared, are the stranger's to make lead anywhere.
        { "another user's link to a folder of theirs that holds a link of theirs",
          01777,
          "shared/folder/inner/secret.kvprs",
          { { "shared/folder", "{root}/theirs", stranger }, { "theirs/inner", "{root}/private", stranger } },
          "private/secret.kvprs",
          "shared/folder",
          true },
        { "the saver's link to a folder, in the middle of the path",
          01777,
          "shared/folder/secret.kvprs",
          { { "shared/folder", "../private", saver } },
          "private/secret.kvprs",
          nullptr,
          true },
        // The system protects the user it acts for, the effective one: a program run with another's rights (a
        // set-user-ID one) must not follow its caller's link. The file lands in the shared folder, which the real
        // user may write into too.
        { "the saver's link, saved with another user as the real one",
          01777,
          "shared/link",
          { { "shared/link", "{root}/shared/new.kvprs", saver } },
          "shared/new.kvprs",
          nullptr,
          false,
          stranger },
        { "another user's link, saved with that user as the real one",
          01777,
          "shared/link",
          { { "shared/link", "{root}/shared/new.kvprs", stranger } },
          "shared/new.kvprs",
          "shared/link",
          false,
          stranger },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Folder folder;
        const auto root = realFolder (folder.file);
        const auto at = [&root] (const juce::String& path) { return juce::File (root.getFullPathName() + "/" + path); };

        for (const auto* name : { "private", "shared", "mine", "theirs" })
            ASSERT_TRUE (at (name).createDirectory());

        ASSERT_EQ (::chown (at ("theirs").getFullPathName().toRawUTF8(), stranger, stranger), 0);
        ASSERT_EQ (::chmod (root.getFullPathName().toRawUTF8(), 0755), 0);
        ASSERT_EQ (::chmod (at ("private").getFullPathName().toRawUTF8(), 0700), 0);
        ASSERT_EQ (::chown (at ("shared").getFullPathName().toRawUTF8(), folderOwner, folderOwner), 0);
        ASSERT_EQ (::chmod (at ("shared").getFullPathName().toRawUTF8(), c.sharedMode), 0);
        ASSERT_TRUE (at ("private/secret.kvprs").replaceWithText ("secret"));

        for (const auto& link : c.links)
        {
            const auto path = at (link.path).getFullPathName();
            ASSERT_EQ (::symlink (juce::String (link.text).replace ("{root}", root.getFullPathName()).toRawUTF8(),
                                  path.toRawUTF8()),
                       0);
            ASSERT_EQ (::lchown (path.toRawUTF8(), link.owner, link.owner), 0);
        }

        const auto chosen = at (c.chosen);
        const auto reached = at (c.reaches);
        auto saved = juce::Result::ok(), resolvedPath = juce::Result::ok(), read = juce::Result::ok();
        ResolvedFile resolved;
        juce::MemoryBlock bytes;

        // The render's paths: their last name is kept as given, their folders walked by the same rule. A reader
        // follows the same links, and refuses the same.
        const auto whyNot = runWithRealUser (c.realUser,
                                             [&]
                                             {
                                                 saved = RegularFile::replaceThroughLinks (chosen, "new", 3);
                                                 resolvedPath =
                                                     RegularFile::resolvePath (chosen.getFullPathName(), resolved);
                                                 read = RegularFile::read (chosen, bytes);
                                             });
        ASSERT_EQ (whyNot, 0) << std::strerror (whyNot);
        const auto reason = c.refusedLink == nullptr
                                ? juce::String()
                                : "the link \"" + at (c.refusedLink).getFullPathName() +
                                      "\" lies in the shared folder \"" + at ("shared").getFullPathName() +
                                      "\" and belongs to another user";

        EXPECT_EQ (saved.getErrorMessage(),
                   reason.isEmpty() ? juce::String() : "cannot write \"" + chosen.getFullPathName() + "\": " + reason);
        EXPECT_EQ (reached.existsAsFile() ? reached.loadFileAsString() : "nothing",
                   reason.isNotEmpty() ? (reached.getFileName() == "secret.kvprs" ? "secret" : "nothing") : "new");
        EXPECT_EQ (numTemporaryFiles (at ("private")), 0);
        EXPECT_EQ (numTemporaryFiles (at ("shared")), 0);
        EXPECT_EQ (read.getErrorMessage(),
                   reason.isEmpty() ? juce::String() : "\"" + chosen.getFullPathName() + "\" is not read: " + reason);
        EXPECT_EQ (bytesOf (bytes), reason.isEmpty() ? "new" : "");
        EXPECT_EQ (resolvedPath.getErrorMessage(), c.inFolders ? reason : juce::String());
        EXPECT_EQ (resolved, resolvedPath.failed() ? juce::File() : c.inFolders ? reached : chosen);
    }
}

// Anyone may put a file in a shared folder where another will save: a replacement leaves a stranger's file there
// as it is, whether it was there when the replacement opened, when nothing is written, or was put there while the
// file was written, when what was written goes.
TEST (RegularFile, AnotherUsersFileInASharedFolderIsLeftWhetherItWasThereAtTheOpenOrCameDuringTheWrite)
{
    if (! PermissionOverrides::runsAsRoot())
        GTEST_SKIP() << "only root can give a file to another user";

    constexpr uid_t stranger = 4102;

    const struct
    {
        const char* what;
        bool thereAtTheOpen; // else put there once the replacement has written its bytes
    } cases[] = {
        { "a file there when the replacement opens", true },
        { "a file put there while the replacement is written", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Folder folder;
        const auto shared = realFolder (folder.file);
        const auto target = shared.getChildFile ("kit.kvprs");
        const auto refusal = "cannot write \"" + target.getFullPathName() + "\": the file \"" +
                             target.getFullPathName() + "\" lies in the shared folder \"" + shared.getFullPathName() +
                             "\" and belongs to another user";
        ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);

        const auto plant = [&]
        {
            return target.replaceWithText ("planted") &&
                   ::chown (target.getFullPathName().toRawUTF8(), stranger, stranger) == 0;
        };

        if (c.thereAtTheOpen)
        {
            ASSERT_TRUE (plant());
        }

        {
            RegularFile::Replacement replacement (target);
            EXPECT_EQ (replacement.isOpen(), ! c.thereAtTheOpen);
            EXPECT_EQ (replacement.append ("new", 3), ! c.thereAtTheOpen);
            EXPECT_EQ (replacement.getError(), c.thereAtTheOpen ? refusal : juce::String());

            if (! c.thereAtTheOpen)
            {
                ASSERT_TRUE (plant());
            }

            EXPECT_FALSE (replacement.commit());
            EXPECT_EQ (replacement.getError(), refusal);
        }

        struct stat info
        {
        };

        ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_uid, stranger);
        EXPECT_EQ (target.loadFileAsString(), "planted");
        EXPECT_EQ (shared.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// A file made in a folder with a default access control list takes that list: the replacement of a file
// that had none must grant no more than it did, while a file made anew keeps what the system gives it.
TEST (RegularFile, AReplacementGrantsWhatTheReplacedFileDidWhateverItsFolderGivesNewFiles)
{
    namespace Acl = AccessControlLists;
    constexpr juce::uint32 namedUser = 4201;
    const auto folderDefault = Acl::encode ({ { Acl::userObject, 6 },
                                              { Acl::user, 6, namedUser },
                                              { Acl::groupObject, 4 },
                                              { Acl::mask, 6 },
                                              { Acl::other, 4 } });
    const auto ownList = Acl::encode ({ { Acl::userObject, 6 },
                                        { Acl::user, 4, namedUser + 1 },
                                        { Acl::groupObject, 0 },
                                        { Acl::mask, 4 },
                                        { Acl::other, 0 } });

    const struct
    {
        const char* what;
        bool replacing;
        const std::string* list; // the replaced file's own; nullptr: none
        mode_t mode;             // the replaced file's
    } cases[] = {
        { "a file without a list", true, nullptr, 0640 },
        { "a file with a list of its own", true, &ownList, 0640 },
        { "a new file", false, nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Folder folder;
        const auto target = folder / "kit.kvprs";
        const auto sibling = folder / "sibling.kvprs";

        if (const auto refused = Acl::setAttribute (folder.file, Acl::defaultName, folderDefault); refused != 0)
        {
            ASSERT_TRUE (refused == ENOTSUP) << std::strerror (refused);
            GTEST_SKIP() << "the file system here keeps no access control lists";
        }

        // What the system gives a file made in the folder as a new file is made: the folder's list, its mask
        // narrowed to the group bits asked for.
        const auto descriptor =
            ::open (sibling.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ASSERT_GE (descriptor, 0);
        ::close (descriptor);
        ASSERT_NE (Acl::attributeAt (sibling, Acl::accessName), "no such attribute");

        if (c.replacing)
        {
            ASSERT_TRUE (target.replaceWithText ("old"));
            ASSERT_EQ (::removexattr (target.getFullPathName().toRawUTF8(), Acl::accessName), 0);
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), c.mode), 0);

            if (c.list != nullptr)
            {
                ASSERT_EQ (Acl::setAttribute (target, Acl::accessName, *c.list), 0);
            }
        }

        const auto expectedList = c.list != nullptr ? *c.list
                                  : c.replacing     ? std::string ("no such attribute")
                                                    : Acl::attributeAt (sibling, Acl::accessName);
        ASSERT_TRUE (RegularFile::replace (target, "new", 3).wasOk());

        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (Acl::attributeAt (target, Acl::accessName), expectedList);

        struct stat made
        {
        }, madeAnew {};

        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &made), 0);
        ASSERT_EQ (::stat (sibling.getFullPathName().toRawUTF8(), &madeAnew), 0);
        EXPECT_EQ (made.st_mode & 07777, c.replacing ? c.mode : madeAnew.st_mode & 07777);
    }
}

namespace
{
/** A filter program that gives each of calls (the machine's numbers, __NR_...) answer, and lets every other call
    through. The test's own calls are the machine's native ones: no other numbering needs a look. Each of calls
    jumps past the others' tests to the answer, which comes after them. */
std::vector<sock_filter> filterProgram (const std::vector<long>& calls, __u32 answer)
{
    std::vector<sock_filter> program { BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)) };
    auto remaining = calls.size();

    for (const auto call : calls)
        program.push_back (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (__u32) call, (__u8) remaining--, 0));

    program.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back (BPF_STMT (BPF_RET | BPF_K, answer));
    return program;
}

/** Runs work on a thread of its own on which the system answers each of calls (the machine's numbers, __NR_...)
    with error and does nothing, as a file system that refuses them would (filters belong to the thread that
    installs them: the others go on as before). 0, or the errno with which the system would not filter the
    thread's calls. */
template <typename Work>
int runWithCallsRefused (const std::vector<long>& calls, int error, Work&& work)
{
    auto whyNot = 0;

    std::thread thread (
        [&]
        {
            auto program = filterProgram (calls, SECCOMP_RET_ERRNO | ((__u32) error & SECCOMP_RET_DATA));
            const sock_fprog filter { (unsigned short) program.size(), program.data() };

            if (::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
                whyNot = errno;
            else
                work();
        });

    thread.join();
    return whyNot;
}
} // namespace

namespace
{
/** The permissions of the unnamed file that the process has open in folder, as the system shows it among the
    process's descriptors ("folder/#12345 (deleted)"); 0 when there is none. */
mode_t unnamedFileMode (const juce::File& folder)
{
    const auto prefix = realFolder (folder).getFullPathName() + "/#";

    for (const auto& entry : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        struct stat info
        {
        };

        if (entry.getNativeLinkedTarget().startsWith (prefix) &&
            ::fstat (entry.getFileName().getIntValue(), &info) == 0)
            return info.st_mode & 07777;
    }

    return 0;
}
} // namespace

// Where the new file cannot be given the access control list, the owning group would gain what the list
// denied it, and a user attribute would be lost: the save fails and the old file stays. A security module's
// label is not the saver's to give, and its loss fails nothing. Until the list is given, the new file is the
// saver's alone: what it is while it is written is seen among the process's descriptors.
TEST (RegularFile, AReplacementThatCannotKeepTheListOrAUserAttributeFailsAndKeepsTheOldFile)
{
    namespace Acl = AccessControlLists;
    const auto list = Acl::encode ({ { Acl::userObject, 6 },
                                     { Acl::user, 6, 4201 },
                                     { Acl::groupObject, 0 },
                                     { Acl::mask, 6 },
                                     { Acl::other, 0 } });

    const struct
    {
        const char* what;
        const char* attribute;
        std::string value;
        const char* error; // nullptr: saved
    } cases[] = {
        { "an access control list", Acl::accessName, list, "its access control list cannot be kept" },
        { "a user attribute", "user.karvelon.origin", "drum room",
          "its extended attribute \"user.karvelon.origin\" cannot be kept" },
        { "a security module's label", "security.karvelon", "label", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Folder folder;
        const auto target = folder / "kit.kvprs";
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);

        if (const auto refused = Acl::setAttribute (target, c.attribute, c.value); refused != 0)
        {
            PermissionOverrides::reportLeftOut (c.what, "the file system here does not keep it (" +
                                                            juce::String (std::strerror (refused)) + ")");
            continue;
        }

        juce::String error;
        mode_t madeWith = 0;

        // The system refuses to give any file an extended attribute, as a file system that keeps none refuses it.
        const auto whyNot = runWithCallsRefused ({ __NR_fsetxattr }, EOPNOTSUPP,
                                                 [&]
                                                 {
                                                     RegularFile::Replacement replacement (target);
                                                     replacement.append ("new", 3);
                                                     madeWith = unnamedFileMode (folder.file);
                                                     replacement.commit();
                                                     error = replacement.getError();
                                                 });

        if (whyNot != 0)
            GTEST_SKIP() << "the system will not filter a thread's calls here (" << std::strerror (whyNot) << ")";

        EXPECT_EQ (error, c.error == nullptr ? juce::String()
                                             : "cannot write \"" + target.getFullPathName() + "\": " + c.error + " (" +
                                                   juce::String (std::strerror (EOPNOTSUPP)) + ")");
        EXPECT_EQ (madeWith, 0600);
        EXPECT_EQ (target.loadFileAsString(), c.error == nullptr ? "new" : "old");
        EXPECT_EQ (Acl::attributeAt (target, c.attribute), c.error == nullptr ? "no such attribute" : c.value);
        EXPECT_EQ (folder.file.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// A step of the save that the system refuses fails it with the system's reason, whatever the reason: a file
// system that cannot list a file's attributes, or read one of them, has not said that the file has none, and
// losing them is no better than losing the list. The old file stays, and nothing of the new one is left beside
// it. Only a file system that says it keeps no attributes at all (ENOTSUP) has said there are none to keep.
TEST (RegularFile, ASaveFailsWithTheSystemsReasonForAStepItRefusesAndKeepsTheOldFile)
{
    namespace Acl = AccessControlLists;
    const std::vector<long> valueReads { __NR_getxattr, __NR_lgetxattr, __NR_fgetxattr };

    const struct
    {
        const char* what;
        std::vector<long> calls;
        int error;
        const char* reason;               // nullptr: saved
        bool namesTheUnnamedFile = false; // the call is made only where the file is written without a name
        const char* attribute = nullptr;  // the old file's, with value
        std::string value = {};
        const char* link = nullptr; // saved through: a link of this name beside the old file, to it
    } cases[] = {
        { "attributes that cannot be listed",
          { __NR_listxattr, __NR_llistxattr, __NR_flistxattr },
          EIO,
          "its extended attributes cannot be read (Input/output error)" },
        { "a temporary name that cannot be given", { __NR_linkat }, EMLINK, "Too many links", true },
        { "a user attribute that cannot be read", valueReads, EIO,
          "its extended attribute \"user.karvelon.origin\" cannot be read (Input/output error)", false,
          "user.karvelon.origin", "drum room" },
        { "an access control list that cannot be read", valueReads, EIO,
          "its access control list cannot be read (Input/output error)", false, Acl::accessName,
          Acl::OneNamedReader().list },
        { "a file system that keeps no attributes",
          { __NR_listxattr, __NR_llistxattr, __NR_flistxattr },
          ENOTSUP,
          nullptr },
        // The link's text is read as no bytes at all: a link to nothing, which names no file to write.
        { "a link whose text is empty",
          { __NR_readlinkat },
          0,
          "No such file or directory",
          false,
          nullptr,
          {},
          "link.kvprs" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Folder folder;
        const auto target = folder / "kit.kvprs";
        ASSERT_TRUE (target.replaceWithText ("old"));

        if (c.attribute != nullptr)
        {
            if (const auto refused = Acl::setAttribute (target, c.attribute, c.value); refused != 0)
            {
                PermissionOverrides::reportLeftOut (c.what, "the file system here does not keep it (" +
                                                                juce::String (std::strerror (refused)) + ")");
                continue;
            }
        }

        if (c.namesTheUnnamedFile && RegularFile::Replacement (folder / "probe.kvprs").getTemporary() != juce::File())
        {
            PermissionOverrides::reportLeftOut (c.what, "the file system here has no unnamed files: the temporary "
                                                        "file is named as it is made");
            continue;
        }

        const auto chosen = c.link != nullptr ? folder / c.link : target;

        if (c.link != nullptr)
        {
            ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), chosen.getFullPathName().toRawUTF8()), 0);
        }

        juce::Result saved = juce::Result::ok();
        const auto whyNot = runWithCallsRefused (c.calls, c.error,
                                                 [&]
                                                 {
                                                     saved = c.link != nullptr
                                                                 ? RegularFile::replaceThroughLinks (chosen, "new", 3)
                                                                 : RegularFile::replace (target, "new", 3);
                                                 });

        if (whyNot != 0)
            GTEST_SKIP() << "the system will not filter a thread's calls here (" << std::strerror (whyNot) << ")";

        EXPECT_EQ (saved.getErrorMessage(), c.reason == nullptr
                                                ? juce::String()
                                                : "cannot write \"" + chosen.getFullPathName() + "\": " + c.reason);
        EXPECT_EQ (target.loadFileAsString(), c.reason == nullptr ? "new" : "old");
        EXPECT_EQ (folder.file.getNumberOfChildFiles (juce::File::findFilesAndDirectories), c.link != nullptr ? 2 : 1);

        if (c.link != nullptr)
        {
            EXPECT_TRUE (isLinkTo (chosen, target));
        }

        if (c.attribute != nullptr)
        {
            EXPECT_EQ (Acl::attributeAt (target, c.attribute), c.value);
        }
    }
}

// The folder a replacement checked is the one it writes into: a folder moved away while the file is written,
// and a link to another folder put in its place (anyone may do that with a folder of theirs in /tmp), must
// not have the file named, moved or its old one looked at there.
TEST (RegularFile, AReplacementWritesIntoTheFolderItCheckedWhateverIsPutInItsPlaceMeanwhile)
{
    const struct
    {
        const char* what;
        const char* chosen; // under the test's folder
        bool throughLinks;
    } cases[] = {
        { "a file", "shared/drop/kit.kvprs", false },
        { "a file reached through a link", "mine/kit.kvprs", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Folder folder;
        const auto root = realFolder (folder.file);
        const auto at = [&root] (const char* path) { return juce::File (root.getFullPathName() + "/" + path); };

        for (const auto* name : { "shared/drop", "mine", "elsewhere" })
            ASSERT_TRUE (at (name).createDirectory());

        ASSERT_TRUE (at ("shared/drop/kit.kvprs").replaceWithText ("old"));
        ASSERT_TRUE (at ("elsewhere/kit.kvprs").replaceWithText ("elsewhere"));
        ASSERT_EQ (::symlink ("../shared/drop/kit.kvprs", at ("mine/kit.kvprs").getFullPathName().toRawUTF8()), 0);

        RegularFile::Replacement replacement (at (c.chosen), c.throughLinks);
        ASSERT_TRUE (replacement.append ("new", 3)) << replacement.getError();

        ASSERT_EQ (::rename (at ("shared/drop").getFullPathName().toRawUTF8(),
                             at ("shared/moved").getFullPathName().toRawUTF8()),
                   0);
        ASSERT_EQ (::symlink (at ("elsewhere").getFullPathName().toRawUTF8(),
                              at ("shared/drop").getFullPathName().toRawUTF8()),
                   0);

        EXPECT_TRUE (replacement.commit()) << replacement.getError();
        EXPECT_EQ (at ("shared/moved/kit.kvprs").loadFileAsString(), "new");
        EXPECT_EQ (at ("elsewhere/kit.kvprs").loadFileAsString(), "elsewhere");
        EXPECT_EQ (at ("elsewhere").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (at ("shared/moved").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// What the user changes of a file while its replacement is written (its permissions, its list, an attribute)
// is what the new file keeps: the replaced file is looked at when it is replaced, not when the writing began.
TEST (RegularFile, AReplacementTakesTheReplacedFilesIdentityAsItIsWhenItIsReplaced)
{
    namespace Acl = AccessControlLists;
    const auto list = Acl::OneNamedReader().list;

    const Folder folder;
    const auto target = folder / "kit.kvprs";
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);

    if (const auto refused = Acl::setAttribute (target, "user.karvelon.origin", "first"); refused != 0)
        GTEST_SKIP() << "the file system here keeps no user attributes (" << std::strerror (refused) << ")";

    RegularFile::Replacement replacement (target);
    ASSERT_TRUE (replacement.append ("new", 3)) << replacement.getError();

    ASSERT_EQ (Acl::setAttribute (target, "user.karvelon.origin", "changed"), 0);
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    const auto hasList = Acl::setAttribute (target, Acl::accessName, list) == 0;

    struct stat changed
    {
    }, saved {};

    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &changed), 0);
    ASSERT_TRUE (replacement.commit()) << replacement.getError();
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &saved), 0);

    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (saved.st_mode & 07777, changed.st_mode & 07777);
    EXPECT_EQ (saved.st_mode & 07777, hasList ? 0640u : 0600u);
    EXPECT_EQ (Acl::attributeAt (target, "user.karvelon.origin"), "changed");
    EXPECT_EQ (Acl::attributeAt (target, Acl::accessName), hasList ? list : std::string ("no such attribute"));
}

// An input is looked at as the reader will read it, and what keeps it from being read is said as it is: a
// folder that cannot be searched is no missing file.
TEST (RegularFile, AnInputThatCannotBeReadIsRefusedWithItsOwnReason)
{
    const Folder folder;
    const auto root = realFolder (folder.file);
    const auto at = [&root] (const char* path) { return juce::File (root.getFullPathName() + "/" + path); };
    ASSERT_TRUE (at ("locked").createDirectory());
    ASSERT_TRUE (at ("song.mid").replaceWithText ("MThd"));
    ASSERT_TRUE (at ("locked/song.mid").replaceWithText ("MThd"));
    ASSERT_EQ (::symlink ("song.mid", at ("link.mid").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("gone.mid", at ("dangling.mid").getFullPathName().toRawUTF8()), 0);

    // Searchable again before the folder goes, however the test ends: a user other than root could not
    // remove what it holds.
    const juce::ScopeGuard searchableAgain { [&at] { ::chmod (at ("locked").getFullPathName().toRawUTF8(), 0700); } };
    ASSERT_EQ (::chmod (at ("locked").getFullPathName().toRawUTF8(), 0600), 0);

    const struct
    {
        const char* what;
        const char* path;
        const char* reason; // nullptr: readable
    } cases[] = {
        { "a file", "song.mid", nullptr },
        { "a link to a file", "link.mid", nullptr },
        { "nothing", "gone.mid", "there is no such file" },
        { "a link to nothing", "dangling.mid", "there is no such file" },
        { "a folder", "locked", "it is a folder" },
        { "a file in a folder that cannot be searched", "locked/song.mid", "Permission denied" },
    };

    const PermissionOverrides::ScopedWithout without;
    ASSERT_TRUE (without.holds()) << without.whyNot;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (RegularFile::checkReadable (at (c.path)).getErrorMessage(), c.reason == nullptr ? "" : c.reason);
    }
}

// An unnamed file keeps no folder from being removed: another program's clean-up may take the folder it was
// made in while it is written (two renders into one new folder, the one that made it stopped). Nothing can be
// made there any more, and the reason says so rather than that some file is missing.
TEST (RegularFile, AReplacementWhoseFolderIsRemovedMeanwhileSaysSo)
{
    const Folder folder;
    const auto made = realFolder (folder.file).getChildFile ("new");
    const auto target = made.getChildFile ("song.wav");
    ASSERT_TRUE (made.createDirectory());

    RegularFile::Replacement replacement (target);
    ASSERT_TRUE (replacement.append ("new", 3)) << replacement.getError();

    if (replacement.getTemporary() != juce::File())
        GTEST_SKIP() << "the file system here has no unnamed files: the named one keeps the folder";

    ASSERT_EQ (::rmdir (made.getFullPathName().toRawUTF8()), 0);

    EXPECT_FALSE (replacement.commit());
    EXPECT_EQ (replacement.getError(), "cannot write \"" + target.getFullPathName() + "\": its folder \"" +
                                           made.getFullPathName() + "\" was removed while the file was written");
    EXPECT_FALSE (made.exists());
}

// A program run with another's rights (a set-user-ID one) writes with its effective user's: a folder that user
// may write into is checked as such, whoever the real user is.
TEST (RegularFile, AReplacementChecksItsFolderForTheEffectiveUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can take another real user";

    constexpr uid_t realUser = 4102;
    const Folder folder;
    ASSERT_EQ (::chmod (folder.file.getFullPathName().toRawUTF8(), 0755), 0);
    const auto target = folder / "kit.kvprs";
    ASSERT_TRUE (target.replaceWithText ("old"));

    auto saved = juce::Result::fail ("not saved");
    const auto whyNot = runWithRealUser (realUser, [&] { saved = RegularFile::replace (target, "new", 3); });
    ASSERT_EQ (whyNot, 0) << std::strerror (whyNot);

    EXPECT_EQ (saved.getErrorMessage(), "");
    EXPECT_EQ (target.loadFileAsString(), "new");
}

// A read reads the file its path names as the system would reach it, and nothing else: a link whose text ends in
// "/" names a folder, whatever lies there, and a folder that is not there is not passed over.
TEST (RegularFile, AReadReadsTheFileItsPathNamesAndNoOther)
{
    const Folder folder;
    const auto root = realFolder (folder.file);
    const auto at = [&root] (const char* path) { return juce::File (root.getFullPathName() + "/" + path); };

    for (const auto* name : { "real", "a" })
        ASSERT_TRUE (at (name).createDirectory());

    ASSERT_TRUE (at ("real/kit.kvprs").replaceWithText ("real"));
    ASSERT_TRUE (at ("a/kit.kvprs").replaceWithText ("a"));
    ASSERT_EQ (::symlink ("real/", at ("d").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("kit.kvprs/", at ("real/slashed.kvprs").getFullPathName().toRawUTF8()), 0);

    const struct
    {
        const char* what;
        const char* path;
        const char* read;   // nullptr: refused
        const char* reason; // after the path
    } cases[] = {
        { "a file behind a folder link whose text ends in \"/\"", "d/kit.kvprs", "real", nullptr },
        { "a link whose text ends in \"/\" to a file", "real/slashed.kvprs", nullptr,
          "cannot be found (Not a directory)" },
        { "a file in a folder that is not there", "a/missing/kit.kvprs", nullptr,
          "cannot be found (No such file or directory)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock bytes ("stale", 5);
        const auto read = RegularFile::read (at (c.path), bytes);

        EXPECT_EQ (read.getErrorMessage(),
                   c.reason == nullptr ? juce::String() : "\"" + at (c.path).getFullPathName() + "\" " + c.reason);
        EXPECT_EQ (bytesOf (bytes), c.read == nullptr ? "" : c.read);
    }
}

// A folder made for a file gets what the umask leaves of 0777, as a folder the user makes by hand: the save
// grants no one more than the user lets new files grant, and no less.
TEST (RegularFile, FoldersMadeForAFileGetWhatTheUmaskLeaves)
{
    const auto octal = [] (mode_t mode)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "%04o", (unsigned) mode);
        return std::string (text);
    };

    const struct
    {
        const char* what;
        mode_t umask;
        mode_t folders;
        mode_t file;
    } cases[] = {
        { "umask 027", 027, 0750, 0640 },
        { "umask 077", 077, 0700, 0600 },
        { "umask 002", 002, 0775, 0664 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Folder folder;
        const auto made = realFolder (folder.file).getChildFile ("new");
        const auto target = made.getChildFile ("deeper/kit.kvprs");

        const auto previous = ::umask (c.umask);
        const auto saved = RegularFile::replace (target, "new", 3);
        ::umask (previous);

        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();

        for (const auto& [file, mode] :
             { std::pair (made, c.folders), std::pair (made.getChildFile ("deeper"), c.folders),
               std::pair (target, c.file) })
        {
            struct stat info
            {
            };

            ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
            EXPECT_EQ (octal (info.st_mode & 07777), octal (mode)) << file.getFullPathName();
        }
    }
}

namespace
{
/** Runs work on a thread of its own, each of whose calls among calls (the machine's numbers, __NR_...) waits,
    before the system carries it out, for meanwhile to run on the calling thread: what another program does
    between two of the thread's calls, done at the point chosen rather than raced for. meanwhile is given the
    call's number and arguments. 0, or the errno with which the system would not hold the thread's calls. */
template <typename Meanwhile, typename Work>
int runWithCallsHeld (const std::vector<long>& calls, Meanwhile&& meanwhile, Work&& work)
{
    seccomp_notif_sizes sizes {};

    if (::syscall (SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
        return errno;

    const FileDescriptor finished (::eventfd (0, EFD_CLOEXEC));

    if (! finished.isOpen())
        return errno;

    std::promise<int> installed; // the listener's descriptor, or the errno that kept it from being made
    auto listened = installed.get_future();

    std::thread thread (
        [&]
        {
            auto program = filterProgram (calls, SECCOMP_RET_USER_NOTIF);
            const sock_fprog filter { (unsigned short) program.size(), program.data() };

            if (::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
            {
                installed.set_value (-errno);
                return;
            }

            const auto listener =
                ::syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
            installed.set_value (listener >= 0 ? (int) listener : -errno);

            if (listener < 0)
                return;

            work();
            ::eventfd_write (finished.get(), 1);
        });

    const auto answer = listened.get();
    const FileDescriptor listener (answer >= 0 ? answer : -1);
    auto whyNot = answer >= 0 ? 0 : -answer;

    // The notifications are as large as the system says, which may be more than this header knows.
    std::vector<char> request (std::max ((size_t) sizes.seccomp_notif, sizeof (seccomp_notif)));
    std::vector<char> response (std::max ((size_t) sizes.seccomp_notif_resp, sizeof (seccomp_notif_resp)));

    // Until the work is done: a held call left unanswered would hold its thread for ever.
    while (listener.isOpen())
    {
        pollfd waits[] = { { listener.get(), POLLIN, 0 }, { finished.get(), POLLIN, 0 } };

        if (::poll (waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            whyNot = errno;
            break;
        }

        if ((waits[1].revents & POLLIN) != 0)
            break;

        if ((waits[0].revents & POLLIN) == 0)
            continue;

        std::fill (request.begin(), request.end(), 0);

        // A call whose caller was interrupted meanwhile is gone (ENOENT): there is nothing to answer.
        if (::ioctl (listener.get(), SECCOMP_IOCTL_NOTIF_RECV, request.data()) != 0)
            continue;

        const auto* held = reinterpret_cast<const seccomp_notif*> (request.data());
        meanwhile (held->data.nr, held->data.args);

        std::fill (response.begin(), response.end(), 0);
        auto* carriedOut = reinterpret_cast<seccomp_notif_resp*> (response.data());
        carriedOut->id = held->id;
        carriedOut->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl (listener.get(), SECCOMP_IOCTL_NOTIF_SEND, carriedOut);
    }

    thread.join();
    return whyNot;
}
} // namespace

// An attribute's value, and the list of a file's attributes, is asked for its size and then read: one that grows
// between the two (another program gives the file a longer value, or one more attribute) no longer fits what
// was measured, and is measured and read again, rather than failing the save or losing what was added.
TEST (RegularFile, AnAttributeOrAListThatGrowsWhileItIsReadIsReadAgain)
{
    namespace Acl = AccessControlLists;
    constexpr auto origin = "user.karvelon.origin";

    const struct
    {
        const char* what;
        std::vector<long> calls; // the reads held
        int sizeArgument;        // which of their arguments is the size of the room given for the bytes
        const char* grownName;   // given grownValue at the first held read that brings the bytes
        const char* grownValue;
    } cases[] = {
        { "a value that grows",
          { __NR_getxattr, __NR_lgetxattr, __NR_fgetxattr },
          3,
          origin,
          "the drum room, rebuilt and renamed" },
        { "a list that grows",
          { __NR_listxattr, __NR_llistxattr, __NR_flistxattr },
          2,
          "user.karvelon.latecomer",
          "late" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Folder folder;
        const auto target = folder / "kit.kvprs";
        ASSERT_TRUE (target.replaceWithText ("old"));

        if (const auto refused = Acl::setAttribute (target, origin, "drum room"); refused != 0)
            GTEST_SKIP() << "the file system here keeps no user attributes (" << std::strerror (refused) << ")";

        auto held = 0;
        auto grown = false;
        juce::Result saved = juce::Result::ok();

        const auto whyNot = runWithCallsHeld (
            c.calls,
            [&] (int, const __u64* arguments)
            {
                ++held;

                if (! grown && arguments[c.sizeArgument] != 0)
                    grown = Acl::setAttribute (target, c.grownName, c.grownValue) == 0;
            },
            [&] { saved = RegularFile::replace (target, "new", 3); });

        if (whyNot != 0)
            GTEST_SKIP() << "the system will not hold a thread's calls here (" << std::strerror (whyNot) << ")";

        ASSERT_TRUE (grown);
        EXPECT_TRUE (saved.wasOk()) << saved.getErrorMessage();
        // Measured, read into too little room, measured again, read.
        EXPECT_EQ (held, 4);
        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (Acl::attributeAt (target, c.grownName), c.grownValue);
        EXPECT_EQ (Acl::attributeAt (target, origin), std::string (c.grownName) == origin ? c.grownValue : "drum room");
    }
}

// A file may grant whoever runs it capabilities, which vouch for what it holds: the system removes them when the
// file is written, whoever writes it, and a save, which gives the file new bytes, does not keep them either,
// whether or not the saver may give the new file away (a change of owner would remove them too). Its other
// attributes stay.
TEST (RegularFile, AReplacementDoesNotKeepTheCapabilitiesTheFileGrants)
{
    namespace Acl = AccessControlLists;
    constexpr uid_t anotherUser = 4102;

    // Revision 2 of the system's layout: the raw network socket permitted and in effect.
    vfs_cap_data capabilities {};
    capabilities.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    capabilities.data[0].permitted = 1u << CAP_NET_RAW;
    const std::string granted (reinterpret_cast<const char*> (&capabilities), XATTR_CAPS_SZ_2);

    const struct
    {
        const char* what;
        bool othersFile; // given to anotherUser, and saved by root without CAP_CHOWN: it stays the saver's
    } cases[] = {
        { "the saver's own file", false },
        { "root without CAP_CHOWN over another user's file", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Folder folder;
        const auto target = folder / "kit.kvprs";
        ASSERT_TRUE (target.replaceWithText ("old"));

        if (c.othersFile && ! PermissionOverrides::runsAsRoot())
        {
            PermissionOverrides::reportLeftOut (c.what, "only root can give a file away");
            continue;
        }

        // Given away first: a change of owner removes the capabilities.
        if (c.othersFile)
        {
            ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), anotherUser, anotherUser), 0);
        }

        if (const auto refused = Acl::setAttribute (target, "security.capability", granted); refused != 0)
            GTEST_SKIP() << "a file cannot be given capabilities here (" << std::strerror (refused) << ")";

        ASSERT_EQ (Acl::setAttribute (target, "user.karvelon.origin", "drum room"), 0);
        ASSERT_EQ (Acl::attributeAt (target, "security.capability"), granted);

        auto saved = juce::Result::fail ("not saved");
        {
            const PermissionOverrides::ScopedWithout without (c.othersFile ? std::vector<int> { CAP_CHOWN }
                                                                           : std::vector<int>());
            ASSERT_TRUE (without.holds()) << without.whyNot;
            saved = RegularFile::replace (target, "new", 3);
        }

        struct stat info
        {
        };

        EXPECT_EQ (saved.getErrorMessage(), "");
        EXPECT_EQ (target.loadFileAsString(), "new");
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_uid, ::geteuid());
        EXPECT_EQ (Acl::attributeAt (target, "security.capability"), "no such attribute");
        EXPECT_EQ (Acl::attributeAt (target, "user.karvelon.origin"), "drum room");
    }
}
