#include "files/RegularFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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
