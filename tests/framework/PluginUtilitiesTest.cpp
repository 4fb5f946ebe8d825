/*
 * Tests looking up plugin resources by name inside a bundle's Resources folder. For each test the
 * fixture builds a temporary folder holding text, empty, binary and PNG files, a subfolder and a
 * file one level above, then installs it with a ScopedResourcesFolder. The tests read these files
 * as a memory block, as text, as an image and as an existence check. They cover exact name
 * matching, staying inside the folder, converting bytes to text, empty files and image decoding.
 * The last test shows that scoped folder overrides nest and unwind in order.
 */
#include "resources/PluginUtilities.h"
#include "bundle/PluginBundle.h"

#include <gtest/gtest.h>

namespace
{
/** A bundle Resources folder made for one test, with a sibling file the lookup must never reach. */
class ResourceFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the path is used: root becomes the parent of Resources and holds outside.xml, one
        // level above the folder the lookup may read.
        root = juce::File::createTempFile ("bundle");
        ASSERT_TRUE (resources().createDirectory());
        ASSERT_TRUE (resources().getChildFile ("sub").createDirectory());

        write ("skin.xml", "<skin/>");
        // Two dots in the name, to show the lookup does not split it at the first dot.
        write ("factory.default.kvprs", "two dots");
        write ("README", "no dot");
        write ("sub/inner.xml", "inside a subfolder");
        // A file of zero bytes, to tell an empty resource apart from a missing one.
        write ("empty.xml", "");
        root.getChildFile ("outside.xml").replaceWithText ("outside");

        // Bytes above 127 stand for themselves; the text ends at the first zero byte.
        const unsigned char bytes[] = { 'a', 0xe9, 'b', 0, 'c' };
        // Five bytes on disk; read as text they must give only the three characters before the
        // zero.
        resources().getChildFile ("bytes.txt").replaceWithData (bytes, sizeof (bytes));

        // 3 x 2 pixels cleared to transparent, with one red pixel at (1, 1), so decoding can be
        // checked on both a coloured and a transparent pixel.
        juce::Image image (juce::Image::ARGB, 3, 2, true);
        image.setPixelAt (1, 1, juce::Colours::red);
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, png));
        resources().getChildFile ("dot.png").replaceWithData (png.getData(), png.getDataSize());

        // Installed only after every file exists.
        scoped = std::make_unique<PluginBundle::ScopedResourcesFolder> (resources());
    }

    void TearDown() override
    {
        // Removes the override before its folder is deleted.
        scoped.reset();
        root.deleteRecursively();
    }

    juce::File resources() const { return root.getChildFile ("Resources"); }

    void write (const juce::String& name, const juce::String& text)
    {
        // Joined by hand: getChildFile would read a leading '~' as a home folder.
        ASSERT_TRUE (juce::File (resources().getFullPathName() + "/" + name).replaceWithText (text));
    }

    juce::File root;
    std::unique_ptr<PluginBundle::ScopedResourcesFolder> scoped;
};
} // namespace

TEST_F (ResourceFolder, FindsResourcesByTheirExactNameOnly)
{
    struct Case
    {
        const char* name;
        const char* text;
    };

    // Each name pairs with the text it must yield, or with nullptr when it must be treated as
    // absent.
    const Case cases[] = {
        { "skin.xml", "<skin/>" },
        { "factory.default.kvprs", "two dots" }, // split at the last dot
        { "README", "no dot" },
        { "Skin.xml", nullptr }, // letter case matters
        { "skin.XML", nullptr },
        { "missing.xml", nullptr },
        { "sub/inner.xml", nullptr }, // nothing below or above the folder
        { "../outside.xml", nullptr },
        { "..", nullptr },
        { ".", nullptr },
        { "sub", nullptr }, // folders are no resources
        { "", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto block = PluginUtilities::getPluginResource (c.name);
        // A name counts as existing exactly when the case gives it a text.
        EXPECT_EQ (PluginUtilities::isPluginResourceExists (c.name), c.text != nullptr);

        if (c.text == nullptr)
        {
            // An absent resource gives a null block and an empty string.
            EXPECT_EQ (block, nullptr);
            EXPECT_EQ (PluginUtilities::getPluginResourceAsString (c.name), juce::String());
        }
        else
        {
            ASSERT_NE (block, nullptr);
            EXPECT_EQ (block->toString(), juce::String (c.text));
            EXPECT_EQ (PluginUtilities::getPluginResourceAsString (c.name), juce::String (c.text));
        }
    }

    const auto absolute = root.getChildFile ("outside.xml").getFullPathName();
    // A full path to a real file outside the folder is refused as well.
    EXPECT_EQ (PluginUtilities::getPluginResource (absolute), nullptr);
    EXPECT_FALSE (PluginUtilities::isPluginResourceExists (absolute));
}

TEST_F (ResourceFolder, ANameStartingWithATildeIsAFileOfTheFolder)
{
    // Not the home folder of a user called "notes.txt".
    write ("~notes.txt", "tilde");
    EXPECT_EQ (PluginUtilities::getPluginResourceAsString ("~notes.txt"), "tilde");
}

TEST_F (ResourceFolder, ReadsTextAsBytesUpToTheFirstZero)
{
    const auto text = PluginUtilities::getPluginResourceAsString ("bytes.txt");
    ASSERT_EQ (text.length(), 3);
    // Each byte becomes the character with that code, so 0xe9 reads as character 233.
    EXPECT_EQ (text[0], (juce::juce_wchar) 'a');
    EXPECT_EQ (text[1], (juce::juce_wchar) 0xe9);
    EXPECT_EQ (text[2], (juce::juce_wchar) 'b');
    // The block keeps all five bytes, including the zero and the 'c' after it.
    EXPECT_EQ (PluginUtilities::getPluginResource ("bytes.txt")->getSize(), (size_t) 5);
}

TEST_F (ResourceFolder, AnEmptyFileIsAnEmptyBlockAnEmptyTextAndNoImage)
{
    const auto block = PluginUtilities::getPluginResource ("empty.xml");
    ASSERT_NE (block, nullptr);
    // The block exists but has size 0, unlike the null block of a missing name.
    EXPECT_EQ (block->getSize(), (size_t) 0);
    EXPECT_EQ (PluginUtilities::getPluginResourceAsString ("empty.xml"), juce::String());
    EXPECT_FALSE (PluginUtilities::getPluginResourceAsImage ("empty.xml").isValid());
}

TEST_F (ResourceFolder, DecodesImagesAndRefusesWhatIsNone)
{
    const auto image = PluginUtilities::getPluginResourceAsImage ("dot.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_EQ (image.getHeight(), 2);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), juce::Colours::red.getARGB());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

    // Text that is no image and a missing file both give an invalid image.
    EXPECT_FALSE (PluginUtilities::getPluginResourceAsImage ("skin.xml").isValid());
    EXPECT_FALSE (PluginUtilities::getPluginResourceAsImage ("missing.png").isValid());
}

TEST (PluginBundle, ScopedFoldersNestAndRestore)
{
    // The shipped folder is remembered so the end of the test can check it comes back.
    const auto shipped = PluginBundle::getResourcesFolder();
    const auto a = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("a");
    const auto b = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("b");

    {
        PluginBundle::ScopedResourcesFolder outer (a);
        {
            PluginBundle::ScopedResourcesFolder inner (b);
            EXPECT_EQ (PluginBundle::getResourcesFolder(), b);
        }
        // Leaving the inner scope restores the outer override, not the shipped folder.
        EXPECT_EQ (PluginBundle::getResourcesFolder(), a);
    }

    EXPECT_EQ (PluginBundle::getResourcesFolder(), shipped);
}
