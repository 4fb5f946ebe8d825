// Every kind of document the menus save, and the settings, saved onto links, devices, pipes and folders that
// refuse it, and over files whose permissions and owner the save keeps.

#include "AccessControlLists.h"
#include "PermissionOverrides.h"
#include "TemporaryFiles.h"
#include "TestDrumMachine.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
/** A kind of document: its extension, how the product saves it and the document it writes. */
struct Kind
{
    const char* extension;
    std::function<juce::String (TestDrumMachine&)> productExtension;
    std::function<juce::Result (TestDrumMachine&, const juce::File&)> save;
    std::function<std::unique_ptr<juce::XmlElement> (TestDrumMachine&)> document;
    bool namesTheReason = true; // the settings' save only says whether it wrote them
};

const Kind kinds[] = {
    { ".kvprs", [] (TestDrumMachine& m) { return m.getPresetFileExtension(); },
      [] (TestDrumMachine& m, const juce::File& f) { return m.saveCurrentPreset (f); },
      [] (TestDrumMachine& m) { return m.dumpPresetToXml (m.getCurrentPreset()); } },
    { ".kvprsb", [] (TestDrumMachine& m) { return m.getPresetBankFileExtension(); },
      [] (TestDrumMachine& m, const juce::File& f) { return m.savePresetBank (f); },
      [] (TestDrumMachine& m) { return m.dumpPresetBankToXml(); } },
    { ".kvccmap", [] (TestDrumMachine& m) { return m.getMidiCCMapFileExtension(); },
      [] (TestDrumMachine& m, const juce::File& f) { return m.saveMidiCCMap (f); },
      [] (TestDrumMachine& m) { return m.exportMidiCCMapToXml(); } },
    { ".kvdrmap", [] (TestDrumMachine& m) { return m.getDrumMapFileExtension(); },
      [] (TestDrumMachine& m, const juce::File& f) { return m.saveDrumMap (f); },
      [] (TestDrumMachine& m) { return m.exportDrumMapToXml(); } },
    { ".kvptr", [] (TestDrumMachine& m) { return m.getSeq()->getEditedPatternFileExtension(); },
      [] (TestDrumMachine& m, const juce::File& f) { return m.saveEditedPattern (f); },
      [] (TestDrumMachine& m) { return m.getSeq()->exportEditedPatternToXml(); } },
    { ".kvptrb", [] (TestDrumMachine& m) { return m.getSeq()->getEditedPatternBankFileExtension(); },
      [] (TestDrumMachine& m, const juce::File& f) { return m.saveEditedPatternBank (f); },
      [] (TestDrumMachine& m) { return m.getSeq()->exportEditedPatternBankToXml(); } },
    { ".ini", [] (TestDrumMachine& m) { return m.getUserSettingsFile().getFileExtension(); },
      [] (TestDrumMachine& m, const juce::File& f)
      { return m.saveUserSettings (f) ? juce::Result::ok() : juce::Result::fail ("not saved"); },
      [] (TestDrumMachine& m) { return m.exportUserSettingsToXml(); }, false },
};

enum class Needs
{
    nothing,
    device,      // PermissionOverrides::makeCharacterDevice
    noOverrides, // a folder without write permission must refuse root too
    noChown,     // the saver may not give a file away
    noSetId      // the saver may not keep set-ID bits through a write
};

/** The capabilities that the save runs without for what the situation needs. */
std::vector<int> capabilitiesDropped (Needs needs)
{
    if (needs == Needs::noChown)
        return { CAP_CHOWN };

    if (needs == Needs::noSetId)
        return { CAP_FSETID };

    return { std::begin (PermissionOverrides::capabilities), std::end (PermissionOverrides::capabilities) };
}

using Links = std::vector<std::pair<std::string, std::string>>;

/** A chain of count links from docs/doc{ext}, each in docs/ naming the next by a relative path, the last
    naming real/target{ext}. */
Links chainOfLinks (int count)
{
    Links links;

    for (int i = 0; i < count; ++i)
        links.emplace_back (i == 0 ? "docs/doc{ext}" : "docs/chain" + std::to_string (i) + "{ext}",
                            i == count - 1 ? "{root}/real/target{ext}" : "chain" + std::to_string (i + 1) + "{ext}");

    return links;
}

/** A chain of count folder links from docs/folder1, each in docs/ naming the next by a relative path, the last
    naming real/; and the link real/doc{ext}, naming target{ext} beside it, so that the save follows a link it
    reaches through the folders. */
Links chainOfFolderLinks (int count)
{
    Links links;

    for (int i = 1; i <= count; ++i)
        links.emplace_back ("docs/folder" + std::to_string (i),
                            i == count ? "../real" : "folder" + std::to_string (i + 1));

    links.emplace_back ("real/doc{ext}", "target{ext}");
    return links;
}

/** Where a document is saved. Paths name "{root}" (the test's folder), "{ext}" (the kind's extension) and
    "{device}" (PermissionOverrides::characterDevicePath); a link's text is written as it stands. */
struct Situation
{
    const char* what;
    const char* chosen;
    Links links;             // each link (under {root}) and its text
    const char* finalTarget; // where the document lands, or would
    const char* error;       // nullptr: saved
    Needs needs = Needs::nothing;
    mode_t mode = 0;      // the final target's permissions before the save, and after; 0: as made, 0644
    int owner = -1;       // the final target's user and group (made by root) before the save; -1: the saver's
    int group = -1;       // the final target's group when it is not owner: the saver is made a member for the save
    mode_t savedMode = 0; // the saved file's permissions when they are not the old ones
    int saver = -1;       // the saving user, in the group of the same number and, where given, in group; -1: root
};

/** The owner of the fixture's shared folder. */
constexpr int sharedFolderOwner = 4101;

const Situation situations[] = {
    { "a link",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/real/target{ext}" } },
      "{root}/real/target{ext}",
      nullptr },
    { "a chain of links",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "next{ext}" }, { "docs/next{ext}", "{root}/real/target{ext}" } },
      "{root}/real/target{ext}",
      nullptr },
    // "linked" names real/sub: the system reads ".." from there, not from {root}.
    { "a relative link in a linked folder",
      "{root}/linked/doc{ext}",
      { { "real/sub/doc{ext}", "../target{ext}" } },
      "{root}/real/target{ext}",
      nullptr },
    { "a link to no file yet",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/real/new{ext}" } },
      "{root}/real/new{ext}",
      nullptr },
    // The second link's text is read from real/, where it lies, not from docs/ where the chain starts.
    { "a chain whose relative link lies in another folder",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/real/hop{ext}" }, { "real/hop{ext}", "target{ext}" } },
      "{root}/real/target{ext}",
      nullptr },
    { "a chain of 40 links", "{root}/docs/doc{ext}", chainOfLinks (40), "{root}/real/target{ext}", nullptr },
    // A home folder kept on another disk, /var/run naming /run: the link's text is read from the top.
    { "a folder link with an absolute text",
      "{root}/home/target{ext}",
      { { "home", "{root}/real" } },
      "{root}/real/target{ext}",
      nullptr },
    // The relative link is read from real/, where the folder link leads, not from where it lies.
    { "a relative link behind a folder link with an absolute text",
      "{root}/home/doc{ext}",
      { { "home", "{root}/real" }, { "real/doc{ext}", "target{ext}" } },
      "{root}/real/target{ext}",
      nullptr },
    // The links of the folders and the chain at the end count together, as the system counts them in one path.
    { "a link behind a chain of 39 folder links", "{root}/docs/folder1/doc{ext}", chainOfFolderLinks (39),
      "{root}/real/target{ext}", nullptr },
    { "a link behind a chain of 40 folder links", "{root}/docs/folder1/doc{ext}", chainOfFolderLinks (40),
      "{root}/real/target{ext}", "cannot write \"{root}/docs/folder1/doc{ext}\": Too many levels of symbolic links" },
    { "a file of mode 0600", "{root}/real/target{ext}", {}, "{root}/real/target{ext}", nullptr, Needs::nothing, 0600 },
    { "a file of mode 0640", "{root}/real/target{ext}", {}, "{root}/real/target{ext}", nullptr, Needs::nothing, 0640 },
    // The umask narrows what a file is made with: the permissions are given whole once it is made.
    { "a file of mode 0664", "{root}/real/target{ext}", {}, "{root}/real/target{ext}", nullptr, Needs::nothing, 0664 },
    { "a link to a file of mode 0600",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/real/target{ext}" } },
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      0600 },
    { "a link to a file of mode 0640",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "../real/target{ext}" } },
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      0640 },
    // A save keeps the set-ID bits only where a write into the old file would have: the system clears them on a
    // write by one who may not keep them (without CAP_FSETID), set-group-ID only where the group may execute the
    // file or the writer is not of its group. Without group execute, set-group-ID marks the file for locking.
    { "a file with set-ID bits, saved by root who may keep them",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      04775,
      4321 },
    { "a file with set-ID bits, saved by root who may not keep them",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::noSetId,
      06750,
      -1,
      -1,
      0750 },
    { "a set-user-ID file of the saver's group",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      04775,
      4321,
      4321,
      0775,
      4322 },
    { "a set-group-ID file of the saver's group",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      02775,
      4321,
      4321,
      0775,
      4322 },
    { "a set-user-ID and set-group-ID file of the saver's group",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      06775,
      4321,
      4321,
      0775,
      4322 },
    { "a set-group-ID file of the saver's group that the group may not execute",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      02745,
      4321,
      4321,
      0,
      4322 },
    // The group cannot be given: the file is the saver's, in the saver's group, which gets nothing.
    { "a set-group-ID file of another group that the group may not execute",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      02745,
      4321,
      -1,
      0705,
      4322 },
    { "another user's file",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      0640,
      65534 },
    { "a link to another user's file",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/real/target{ext}" } },
      "{root}/real/target{ext}",
      nullptr,
      Needs::nothing,
      0600,
      65534 },
    // Not being let give the file away is no reason to refuse the save: the file becomes the saver's, and the
    // saver's group, which the old file did not let in, gets nothing.
    { "another user's file, saved by one who cannot give it away",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::noChown,
      0640,
      65534,
      -1,
      0600 },
    // Not let give the file away, the saver still gives it its group where it belongs to that group.
    { "another user's file in a group of the saver's, saved by one who cannot give it away",
      "{root}/real/target{ext}",
      {},
      "{root}/real/target{ext}",
      nullptr,
      Needs::noChown,
      0640,
      65534,
      4301 },
    // The temporary file goes beside the target: the link's own folder need not let files be made.
    { "a link in a read-only folder",
      "{root}/locked/link{ext}",
      { { "locked/link{ext}", "../real/target{ext}" } },
      "{root}/real/target{ext}",
      nullptr,
      Needs::noOverrides },
    { "a device",
      "{device}",
      {},
      "{device}",
      "cannot write \"{device}\": it is a character device, not a regular file",
      Needs::device },
    { "a link to a device",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{device}" } },
      "{device}",
      "cannot write \"{device}\": it is a character device, not a regular file",
      Needs::device },
    { "a link to a pipe",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/pipe" } },
      "{root}/pipe",
      "cannot write \"{root}/pipe\": it is a named pipe, not a regular file" },
    { "a link to a folder",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "../real" } },
      "{root}/real",
      "cannot write \"{root}/real\": it is a folder, not a regular file" },
    { "a loop of links",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "loop{ext}" }, { "docs/loop{ext}", "doc{ext}" } },
      "{root}/docs/doc{ext}",
      "cannot write \"{root}/docs/doc{ext}\": Too many levels of symbolic links" },
    { "a chain of 41 links", "{root}/docs/doc{ext}", chainOfLinks (41), "{root}/real/target{ext}",
      "cannot write \"{root}/docs/doc{ext}\": Too many levels of symbolic links" },
    { "a link into a missing folder",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/gone/target{ext}" } },
      "{root}/gone/target{ext}",
      "cannot write \"{root}/docs/doc{ext}\": its link leads to \"{root}/gone/target{ext}\" (No such file or "
      "directory)" },
    // The folder the link names through a folder link to nothing is no folder for the save to make.
    { "a link through a folder link to nothing",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/dangling/target{ext}" }, { "dangling", "nowhere" } },
      "{root}/nowhere/target{ext}",
      "cannot write \"{root}/docs/doc{ext}\": its link leads to \"{root}/dangling/target{ext}\" (No such file or "
      "directory)" },
    // A text that ends in "/" names a folder, as the system reads it.
    { "a folder link whose text ends in \"/\"",
      "{root}/home/target{ext}",
      { { "home", "{root}/real/" } },
      "{root}/real/target{ext}",
      nullptr },
    { "a link whose text ends in \"/\", to a file",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/real/target{ext}/" } },
      "{root}/real/target{ext}",
      "cannot write \"{root}/docs/doc{ext}\": its link leads to \"{root}/real/target{ext}/\" (Not a directory)" },
    { "a link whose text ends in \"/\", to no file yet",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/real/new{ext}/" } },
      "{root}/real/new{ext}",
      "cannot write \"{root}/docs/doc{ext}\": its link leads to \"{root}/real/new{ext}/\" (No such file or "
      "directory)" },
    // The file is named where it lies, behind the link, not by the path as chosen.
    { "a file among the folders behind a folder link",
      "{root}/lnk/target{ext}/doc{ext}",
      { { "lnk", "real" } },
      "{root}/real/target{ext}",
      "cannot write \"{root}/lnk/target{ext}/doc{ext}\": \"{root}/real/target{ext}\" is not a folder" },
    // Anyone may put a file in a shared folder where another will save: only the folder owner's or the saver's
    // own is replaced there.
    { "another user's file in a shared folder",
      "{root}/shared/target{ext}",
      {},
      "{root}/shared/target{ext}",
      "cannot write \"{root}/shared/target{ext}\": the file \"{root}/shared/target{ext}\" lies in the shared folder "
      "\"{root}/shared\" and belongs to another user",
      Needs::nothing,
      0666,
      65534 },
    { "a link to another user's file in a shared folder",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "../shared/target{ext}" } },
      "{root}/shared/target{ext}",
      "cannot write \"{root}/shared/target{ext}\": the file \"{root}/shared/target{ext}\" lies in the shared folder "
      "\"{root}/shared\" and belongs to another user",
      Needs::nothing,
      0666,
      65534 },
    { "the shared folder owner's file in it",
      "{root}/shared/target{ext}",
      {},
      "{root}/shared/target{ext}",
      nullptr,
      Needs::nothing,
      0666,
      sharedFolderOwner },
    { "a link into a read-only folder",
      "{root}/docs/doc{ext}",
      { { "docs/doc{ext}", "{root}/locked/target{ext}" } },
      "{root}/locked/target{ext}",
      "cannot write \"{root}/locked/target{ext}\": Permission denied",
      Needs::noOverrides },
};

/** The test's folder: docs/ for the links, real/, locked/ and shared/ each with target{ext} holding "old",
    real/sub/ reached through the link "linked", and a pipe. locked/ lets nothing be made in it once
    lock() has run; shared/ is sticky and all may write into it, as /tmp, and belongs to another user where
    the test may give it away. */
struct Fixture
{
    explicit Fixture (const juce::String& ext) : extension (ext)
    {
        // The saves report paths as the system resolves them: the folder's own path is given that way.
        temporary.createDirectory();
        root = juce::File (std::filesystem::canonical (temporary.getFullPathName().toStdString()).string());

        for (const auto* folder : { "docs", "real/sub", "locked", "shared" })
            root.getChildFile (folder).createDirectory();

        for (const auto* folder : { "real", "locked", "shared" })
            root.getChildFile (folder).getChildFile ("target" + ext).replaceWithText ("old");

        const auto shared = root.getChildFile ("shared").getFullPathName();
        [[maybe_unused]] const auto given = ::chown (shared.toRawUTF8(), sharedFolderOwner, sharedFolderOwner);
        ::chmod (shared.toRawUTF8(), 01777);
        ::symlink ("real/sub", root.getChildFile ("linked").getFullPathName().toRawUTF8());
        ::mkfifo (root.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600);
    }

    ~Fixture()
    {
        ::chmod (root.getChildFile ("locked").getFullPathName().toRawUTF8(), 0755);
        temporary.deleteRecursively();
    }

    juce::String expand (const juce::String& path) const
    {
        return path.replace ("{root}", root.getFullPathName())
            .replace ("{ext}", extension)
            .replace ("{device}", PermissionOverrides::characterDevicePath (root));
    }

    void lock() const { ::chmod (root.getChildFile ("locked").getFullPathName().toRawUTF8(), 0555); }

    const juce::File temporary = juce::File::createTempFile ("saves");
    juce::File root;
    const juce::String extension;
};

/** What is at path, not following a link there: a file with its text, or what else it is. */
juce::String whatIsAt (const juce::File& path)
{
    struct stat info
    {
    };

    if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return "nothing";

    if (S_ISLNK (info.st_mode))
        return "link to " + path.getNativeLinkedTarget();

    if (S_ISCHR (info.st_mode))
        return "character device";

    if (S_ISFIFO (info.st_mode))
        return "named pipe";

    if (S_ISDIR (info.st_mode))
        return "folder";

    return "file: " + path.loadFileAsString();
}

/** Permissions in octal, then user and group: "0640 65534:65534". */
juce::String permissionsAndOwner (mode_t mode, uid_t user, gid_t group)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%04o %u:%u", (unsigned) (mode & 07777), (unsigned) user, (unsigned) group);
    return text;
}

/** The permissions, user and group of what is at path, not following a link there. */
juce::String permissionsAndOwnerAt (const juce::File& path)
{
    struct stat info
    {
    };

    if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return "nothing";

    return permissionsAndOwner (info.st_mode, info.st_uid, info.st_gid);
}

/** Makes the process a member of group, besides the groups it is in, while it lives; else whyNot says why
    the system would not. */
struct ScopedMembership
{
    explicit ScopedMembership (gid_t group)
    {
        previous.resize ((size_t) juce::jmax (0, ::getgroups (0, nullptr)));

        if (::getgroups ((int) previous.size(), previous.data()) < 0)
        {
            whyNot = std::strerror (errno);
            return;
        }

        auto groups = previous;
        groups.push_back (group);
        joined = ::setgroups (groups.size(), groups.data()) == 0;

        if (! joined)
            whyNot = std::strerror (errno);
    }

    ~ScopedMembership()
    {
        if (joined)
            ::setgroups (previous.size(), previous.data());
    }

    std::vector<gid_t> previous;
    bool joined = false;
    juce::String whyNot;

    JUCE_DECLARE_NON_COPYABLE (ScopedMembership)
};

/** While it lives, the calling thread acts as user, in the group of the same number and in groups: the raw calls
    change this thread alone, where the library's would change every thread. The system takes every capability
    out of effect as the thread leaves root, and puts the permitted ones back as it returns; whyNot says why the
    system would not let the thread change. */
struct ScopedSaver
{
    ScopedSaver (uid_t user, const std::vector<gid_t>& groups)
    {
        previousGroups.resize ((size_t) juce::jmax (0, ::getgroups (0, nullptr)));

        if (::getgroups ((int) previousGroups.size(), previousGroups.data()) < 0 ||
            ::syscall (SYS_setgroups, groups.size(), groups.data()) != 0)
        {
            whyNot = std::strerror (errno);
            return;
        }

        changedGroups = true;

        if (::syscall (SYS_setresgid, (gid_t) -1, (gid_t) user, (gid_t) -1) != 0 ||
            ::syscall (SYS_setresuid, (uid_t) -1, user, (uid_t) -1) != 0)
            whyNot = std::strerror (errno);
    }

    ~ScopedSaver()
    {
        ::syscall (SYS_setresuid, (uid_t) -1, previousUser, (uid_t) -1);
        ::syscall (SYS_setresgid, (gid_t) -1, previousGroup, (gid_t) -1);

        if (changedGroups)
            ::syscall (SYS_setgroups, previousGroups.size(), previousGroups.data());
    }

    bool holds() const { return whyNot.isEmpty(); }

    const uid_t previousUser = ::geteuid();
    const gid_t previousGroup = ::getegid();
    std::vector<gid_t> previousGroups;
    bool changedGroups = false;
    juce::String whyNot;

    JUCE_DECLARE_NON_COPYABLE (ScopedSaver)
};

/** The process's umask while it lives, the one before it after. */
struct ScopedUmask
{
    explicit ScopedUmask (mode_t mask) : previous (::umask (mask)) {}

    ~ScopedUmask() { ::umask (previous); }

    const mode_t previous;
};
} // namespace

TEST (UserDocumentSaves, EveryKindIsWrittenThroughLinksAndRefusedWhereNoFileMayBeReplaced)
{
    // A file made anew gets 0666 less the umask: 0644 whatever the umask of the test's caller.
    const ScopedUmask umask (022);
    const juce::TemporaryFile support ("support");
    const auto machine = TestDrumMachine::start (support.getFile());

    for (const auto& kind : kinds)
    {
        ASSERT_EQ (kind.productExtension (*machine), kind.extension);

        for (const auto& situation : situations)
        {
            SCOPED_TRACE (juce::String (kind.extension) + ", " + situation.what);
            const Fixture fixture (kind.extension);

            if (situation.needs == Needs::device)
            {
                if (const auto made = PermissionOverrides::makeCharacterDevice (fixture.root); made.failed())
                {
                    PermissionOverrides::reportLeftOut (situation.what, "no device node can be made here (" +
                                                                            made.getErrorMessage() + ")");
                    continue;
                }
            }

            for (const auto& [link, text] : situation.links)
                ASSERT_EQ (::symlink (fixture.expand (text).toRawUTF8(),
                                      fixture.root.getChildFile (fixture.expand (link)).getFullPathName().toRawUTF8()),
                           0);

            fixture.lock();
            const juce::File chosen (fixture.expand (situation.chosen));
            const juce::File finalTarget (fixture.expand (situation.finalTarget));
            const auto finalPath = finalTarget.getFullPathName().toRawUTF8();

            const auto group = situation.group >= 0 ? situation.group : situation.owner;

            // The owner first: a change of owner clears the set-ID bits.
            if (situation.owner >= 0 && (! PermissionOverrides::runsAsRoot() ||
                                         ::chown (finalPath, (uid_t) situation.owner, (gid_t) group) != 0))
            {
                PermissionOverrides::reportLeftOut (situation.what,
                                                    PermissionOverrides::runsAsRoot()
                                                        ? "the file cannot be given away here (" +
                                                              juce::String (std::strerror (errno)) + ")"
                                                        : juce::String ("only root can give a file away"));
                continue;
            }

            if (situation.mode != 0)
            {
                ASSERT_EQ (::chmod (finalPath, situation.mode), 0);
            }

            // Another saver makes the new file beside the old one, in a folder of the saver's.
            if (situation.saver >= 0)
            {
                ASSERT_EQ (::chown (finalTarget.getParentDirectory().getFullPathName().toRawUTF8(),
                                    (uid_t) situation.saver, (gid_t) situation.saver),
                           0);
            }

            std::optional<ScopedMembership> membership;

            if (situation.group >= 0 && ! membership.emplace ((gid_t) situation.group).joined)
            {
                PermissionOverrides::reportLeftOut (situation.what, "the saver cannot be made a member of the "
                                                                    "file's group here (" +
                                                                        membership->whyNot + ")");
                continue;
            }

            const auto before = whatIsAt (finalTarget);
            const auto document = XmlHelpers::toText (*kind.document (*machine));

            juce::Result saved = juce::Result::ok();
            {
                std::optional<PermissionOverrides::ScopedWithout> without;

                if (situation.needs != Needs::nothing && situation.needs != Needs::device &&
                    ! without.emplace (capabilitiesDropped (situation.needs)).holds())
                {
                    PermissionOverrides::reportLeftOut (situation.what, "capabilities cannot be dropped here (" +
                                                                            without->whyNot + ")");
                    continue;
                }

                std::optional<ScopedSaver> saver;

                if (situation.saver >= 0 &&
                    ! saver
                          .emplace ((uid_t) situation.saver, situation.group >= 0
                                                                 ? std::vector<gid_t> { (gid_t) situation.group }
                                                                 : std::vector<gid_t>())
                          .holds())
                {
                    PermissionOverrides::reportLeftOut (situation.what, "the save cannot be made as another user "
                                                                        "here (" +
                                                                            saver->whyNot + ")");
                    continue;
                }

                saved = kind.save (*machine, chosen);
            }

            if (situation.error == nullptr)
            {
                EXPECT_TRUE (saved.wasOk()) << saved.getErrorMessage();
                EXPECT_EQ (whatIsAt (finalTarget), "file: " + document);

                // A saver who may not give the file away keeps it, and gives it only a group of its own.
                const auto keepsOwner =
                    situation.owner >= 0 && situation.needs != Needs::noChown && situation.saver < 0;
                const auto saverUser = situation.saver >= 0 ? (uid_t) situation.saver : ::geteuid();
                const auto saverGroup = situation.saver >= 0 ? (gid_t) situation.saver : ::getegid();
                EXPECT_EQ (permissionsAndOwnerAt (finalTarget),
                           permissionsAndOwner (situation.savedMode != 0 ? situation.savedMode
                                                : situation.mode != 0    ? situation.mode
                                                                         : 0644,
                                                keepsOwner ? (uid_t) situation.owner : saverUser,
                                                keepsOwner || situation.group >= 0 ? (gid_t) group : saverGroup));
            }
            else
            {
                EXPECT_TRUE (saved.failed());

                if (kind.namesTheReason)
                {
                    EXPECT_EQ (saved.getErrorMessage(), fixture.expand (situation.error));
                }

                EXPECT_EQ (whatIsAt (finalTarget), before);
            }

            for (const auto& [link, text] : situation.links)
                EXPECT_EQ (whatIsAt (fixture.root.getChildFile (fixture.expand (link))),
                           "link to " + fixture.expand (juce::String (text)));

            EXPECT_EQ (numTemporaryFiles (fixture.root, true), 0);
        }
    }
}

// A file with an access control list has the list's mask for its group bits: a save that kept only those
// would let the owning group in where the list kept it out, and would lose the named user's entry.
TEST (UserDocumentSaves, APresetKeepsItsAccessControlListAndAttributesAndLetsNoOneElseIn)
{
    namespace Acl = AccessControlLists;

    if (! PermissionOverrides::runsAsRoot())
        GTEST_SKIP() << "only root can give the file a group and open it as other users";

    const Acl::GroupKeptOut keptOut;
    const auto& list = keptOut.list;
    const auto namedUser = keptOut.namedUser, member = keptOut.member;
    const auto group = keptOut.group;

    const ScopedUmask umask (022);
    const juce::TemporaryFile support ("support");
    const auto machine = TestDrumMachine::start (support.getFile());
    const Fixture fixture (".kvprs");
    const auto target = fixture.root.getChildFile ("real/target.kvprs");
    ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), 0, group), 0);

    if (const auto refused = Acl::setAttribute (target, Acl::accessName, list); refused != 0)
    {
        ASSERT_TRUE (refused == ENOTSUP) << std::strerror (refused);
        GTEST_SKIP() << "the file system here keeps no access control lists";
    }

    ASSERT_EQ (Acl::setAttribute (target, "user.karvelon.origin", "drum room"), 0);
    ASSERT_EQ (permissionsAndOwnerAt (target), permissionsAndOwner (0660, 0, group));
    // Other users must reach the test's folder for the list to be what decides.
    if (const auto reached = Acl::openForReadingAs (namedUser, namedUser, {}, target); reached != 0)
        GTEST_SKIP() << "another user cannot open the file here (" << std::strerror (reached) << ")";

    ASSERT_EQ (Acl::openForReadingAs (member, member, { group }, target), EACCES) << "the list keeps the group out";

    const auto saved = machine->saveCurrentPreset (target);

    ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
    EXPECT_EQ (whatIsAt (target),
               "file: " + XmlHelpers::toText (*machine->dumpPresetToXml (machine->getCurrentPreset())));
    EXPECT_EQ (Acl::attributeAt (target, Acl::accessName), list);
    EXPECT_EQ (Acl::attributeAt (target, "user.karvelon.origin"), "drum room");
    EXPECT_EQ (permissionsAndOwnerAt (target), permissionsAndOwner (0660, 0, group));
    EXPECT_EQ (Acl::openForReadingAs (member, member, { group }, target), EACCES);
    EXPECT_EQ (Acl::openForReadingAs (namedUser, namedUser, {}, target), 0);
}

// A saver who may replace another's file but can give the new one neither its owner nor its group leaves it in
// a group of the saver's: that group's members never had what the old group had, and get nothing of it. With an
// access control list, its entry for the owning group is what the group gets; the mask and the named entries
// stay as they were.
TEST (UserDocumentSaves, AGroupThatCannotBeGivenBackGetsNothing)
{
    namespace Acl = AccessControlLists;

    if (! PermissionOverrides::runsAsRoot())
        GTEST_SKIP() << "only root can give the file away and open it as other users";

    constexpr uid_t owner = 4321, namedUser = 4322, groupMember = 4323;
    constexpr gid_t ownersGroup = 4321;
    const auto list = Acl::encode ({ { Acl::userObject, 6 },
                                     { Acl::user, 6, namedUser },
                                     { Acl::groupObject, 6 },
                                     { Acl::mask, 6 },
                                     { Acl::other, 0 } });
    const auto groupClosed = Acl::encode ({ { Acl::userObject, 6 },
                                            { Acl::user, 6, namedUser },
                                            { Acl::groupObject, 0 },
                                            { Acl::mask, 6 },
                                            { Acl::other, 0 } });

    const struct
    {
        const char* what;
        bool withList;
        bool saverInGroup; // the saver is a member of the old file's group, and so may give it
        const char* savedAs;
        const std::string* listAfter; // nullptr: none
        int memberOpens;              // the errno of a member of the saved file's group who opens it
    } cases[] = {
        { "without an access control list", false, false, "0600 0:0", nullptr, EACCES },
        { "with an access control list", true, false, "0660 0:0", &groupClosed, EACCES },
        { "the saver in the file's group", false, true, "0660 0:4321", nullptr, 0 },
    };

    const juce::TemporaryFile support ("support");
    const auto machine = TestDrumMachine::start (support.getFile());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Fixture fixture (".kvprs");
        const auto target = fixture.root.getChildFile ("real/target.kvprs");
        ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), owner, ownersGroup), 0);
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0660), 0);

        if (c.withList)
        {
            if (const auto refused = Acl::setAttribute (target, Acl::accessName, list); refused != 0)
            {
                PermissionOverrides::reportLeftOut (c.what, "the file system here keeps no access control lists");
                continue;
            }
        }

        if (const auto reached = Acl::openForReadingAs (owner, ownersGroup, {}, target); reached != 0)
            GTEST_SKIP() << "another user cannot open the file here (" << std::strerror (reached) << ")";

        std::optional<ScopedMembership> membership;

        if (c.saverInGroup && ! membership.emplace (ownersGroup).joined)
        {
            PermissionOverrides::reportLeftOut (c.what, "the saver cannot join the file's group here (" +
                                                            membership->whyNot + ")");
            continue;
        }

        juce::Result saved = juce::Result::ok();
        {
            const PermissionOverrides::ScopedWithout without ({ CAP_CHOWN });
            ASSERT_TRUE (without.holds()) << without.whyNot;
            saved = machine->saveCurrentPreset (target);
        }

        membership.reset();
        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();

        struct stat info
        {
        };

        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (permissionsAndOwnerAt (target), c.savedAs);
        EXPECT_EQ (Acl::attributeAt (target, Acl::accessName),
                   c.listAfter != nullptr ? *c.listAfter : "no such attribute");
        EXPECT_EQ (Acl::openForReadingAs (groupMember, info.st_gid, {}, target), c.memberOpens);
        EXPECT_EQ (Acl::openForReadingAs (namedUser, namedUser, {}, target), c.withList ? 0 : EACCES);
    }
}
