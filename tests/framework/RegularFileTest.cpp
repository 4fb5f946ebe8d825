#include "files/RegularFile.h"
#include "../support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

bool exists (const juce::File& file)
{
    struct stat info
    {
    };

    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

// A link put at the temporary file's name before it is made would have the write land where the link
// points, and the rename then put the link in the target's place.
TEST (RegularFile, TheTemporaryFileIsMadeAnewAndALinkAtItsNameIsNeitherFollowedNorRemoved)
{
    const Folder folder;
    const auto target = folder / "kit.kvprs";
    const auto temporary = folder / "kit_tempplanted.kvprs";
    const auto elsewhere = folder / "elsewhere.kvprs";
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), temporary.getFullPathName().toRawUTF8()), 0);

    {
        RegularFile::Replacement replacement (target, temporary);
        EXPECT_FALSE (replacement.isOpen());
        EXPECT_EQ (replacement.getError(), "cannot write \"" + target.getFullPathName() + "\": File exists");
        EXPECT_FALSE (replacement.append ("new", 3));
        EXPECT_FALSE (replacement.commit());
    }

    EXPECT_FALSE (exists (elsewhere));
    EXPECT_TRUE (isLinkTo (temporary, elsewhere));
    EXPECT_EQ (target.loadFileAsString(), "old");
}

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
