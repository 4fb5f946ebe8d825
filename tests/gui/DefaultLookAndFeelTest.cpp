/*
 * Tests the shared look-and-feel: one instance is used by every editor, and it sets its colours
 * and adds an image close button. Painting methods are checked by drawing into a cleared ARGB
 * image with drawn() and sampling pixels with isOpaqueColour, which allows a difference of one per
 * channel. The last test compares a file browser row with LookAndFeel_V2 pixel by pixel.
 */
#include "ControlTestKit.h"
#include "TestPlugin.h"

#include "controls/GFXButton.h"
#include "editor/BasePluginEditor.h"
#include "editor/DefaultLookAndFeel.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace
{
// jassert checks only in debug builds; a null instance would be dereferenced in release.
DefaultLookAndFeel& look()
{
    auto* instance = DefaultLookAndFeel::getInstance();
    jassert (instance != nullptr);
    return *instance;
}

/** What a drawing call leaves on a transparent image of the given size. */
template <typename Draw>
juce::Image drawn (int width, int height, Draw&& draw)
{
    // The final true clears the image to transparent, so any alpha above zero comes from the draw
    // call.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

bool isOpaqueColour (juce::Colour pixel, juce::Colour expected)
{
    // Alpha must be exactly 255, so anti-aliased edge pixels fail; against grey 0x80, a channel of
    // 0x7F or 0x81 passes and 0x7E does not.
    return pixel.getAlpha() == 255 && std::abs (pixel.getRed() - expected.getRed()) <= 1 &&
           std::abs (pixel.getGreen() - expected.getGreen()) <= 1 &&
           std::abs (pixel.getBlue() - expected.getBlue()) <= 1;
}
} // namespace

TEST (DefaultLookAndFeel, IsOneObjectThatEveryEditorMakesTheDefault)
{
    StripResources resources;
    const PluginBundle::ScopedResourcesFolder fixture (juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
    TestPlugin first (2, 1), second (2, 1);
    BasePluginEditor one (&first), two (&second);

    // Editors of two separate plug-ins share one object, which is also the global default.
    EXPECT_EQ (&one.getLookAndFeel(), &two.getLookAndFeel());
    EXPECT_EQ (&one.getLookAndFeel(), DefaultLookAndFeel::getInstance());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), DefaultLookAndFeel::getInstance());
}

TEST (DefaultLookAndFeel, SetsItsColours)
{
    struct Case
    {
        int colourId;
        juce::uint32 argb;
    };

    const Case cases[] = {
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFFCCFF52 },
        { juce::PopupMenu::highlightedTextColourId, 0xFF000000 },
        { 0x0F000100, 0xFF008000 },
        { juce::Slider::rotarySliderOutlineColourId, 0xFF000000 },
        { juce::Slider::rotarySliderFillColourId, 0xFF808080 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (look().findColour (c.colourId).getARGB(), c.argb) << std::hex << c.colourId;
}

TEST (DefaultLookAndFeel, ADocumentWindowGetsAnImageCloseButtonAtTheRightOfTheTitleBar)
{
    // The last argument keeps the window off the desktop, so this test needs no display.
    juce::DocumentWindow window ("Preset Manager", juce::Colours::white, juce::DocumentWindow::closeButton, false);
    window.setLookAndFeel (&look());
    window.setSize (300, 200);

    juce::Button* close = nullptr;
    int buttons = 0;

    // Every button child is counted, and the last one is kept as the close button.
    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            ++buttons;
            close = button;
        }
    }

    ASSERT_EQ (buttons, 1);
    EXPECT_EQ (close->getName(), "buttonClose");
    EXPECT_NE (dynamic_cast<GFXButton*> (close), nullptr);
    EXPECT_EQ (window.getCloseButton(), close);

    const auto titleBar = window.getTitleBarArea();
    // The button is 25 by 19 and sits one pixel from the right; for a bar 26 high, y is (26 - 19)
    // / 2 + 3 = 6.
    EXPECT_EQ (close->getBounds(),
               juce::Rectangle<int> (titleBar.getWidth() - 25 - 1, (titleBar.getHeight() - 19) / 2 + 3, 25, 19));

    // The title bar: light grey, the name in black from the left.
    const auto bar = drawn (200, 20,
                            [&] (juce::Graphics& g)
                            { look().drawDocumentWindowTitleBar (window, g, 200, 20, 4, 150, nullptr, false); });
    // x = 195 lies past the title space (4 + 150), so only the bar's fill shows there.
    EXPECT_EQ (bar.getPixelAt (195, 10), juce::Colour (0xFFCBCBCB));
    bool darkNearLeft = false;

    // Any pixel darker than 0.4 brightness near the title start counts as text.
    for (int x = 4; x < 30; ++x)
        for (int y = 0; y < 20; ++y)
            darkNearLeft = darkNearLeft || bar.getPixelAt (x, y).getBrightness() < 0.4f;

    EXPECT_TRUE (darkNearLeft);
    // Detaches the shared object before the window is destroyed.
    window.setLookAndFeel (nullptr);
}

TEST (DefaultLookAndFeel, TheCloseImageHoldsTwoDifferentFrames)
{
    // Two 19-pixel frames are stacked vertically (2 × 19 = 38), and the same point is sampled in
    // each.
    const auto strip = DefaultLookAndFeel::getCloseButtonImage();
    ASSERT_EQ (strip.getWidth(), 25);
    ASSERT_EQ (strip.getHeight(), 38);
    EXPECT_NE (strip.getPixelAt (7, 4), strip.getPixelAt (7, 19 + 4));
    EXPECT_GT (strip.getPixelAt (7, 4).getAlpha(), 0);
}

TEST (DefaultLookAndFeel, TreeItemsShowARightTriangleWhenClosedAndADownTriangleWhenOpen)
{
    const juce::Colour grey (0xFF808080);

    for (bool open : { false, true })
    {
        const auto image =
            drawn (16, 16,
                   [&] (juce::Graphics& g) {
                       look().drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 16.0f, 16.0f }, {}, open, false);
                   });

        // (5, 11) lies only in the right-pointing triangle, (12, 5) only in the down-pointing one.
        EXPECT_EQ (isOpaqueColour (image.getPixelAt (5, 11), grey), ! open) << open;
        EXPECT_EQ (isOpaqueColour (image.getPixelAt (12, 5), grey), open) << open;
    }
}

TEST (DefaultLookAndFeel, MenusScrollbarsAndResizersUseTheHighlightWhileTouched)
{
    const juce::Colour highlight (0xFFCCFF52), resting (0xFFEBEBEB);

    const auto menu = drawn (40, 30, [] (juce::Graphics& g) { look().drawPopupMenuBackground (g, 40, 30); });
    EXPECT_EQ (menu.getPixelAt (20, 15), juce::Colour (0xFFCBCBCB));
    EXPECT_EQ (menu.getPixelAt (0, 15), juce::Colours::black);
    EXPECT_FLOAT_EQ (look().getPopupMenuFont().getHeight(), 12.0f);
    EXPECT_EQ (look().getDefaultScrollbarWidth(), 11);

    juce::ScrollBar scrollbar (true);

    for (bool touched : { false, true })
    {
        const auto bar = drawn (11, 100,
                                [&] (juce::Graphics& g)
                                { look().drawScrollbar (g, scrollbar, 0, 0, 11, 100, true, 20, 40, touched, false); });
        EXPECT_TRUE (isOpaqueColour (bar.getPixelAt (3, 40), touched ? highlight : resting)) << touched;

        const auto resizer =
            drawn (20, 20, [&] (juce::Graphics& g) { look().drawCornerResizer (g, 20, 20, touched, false); });
        EXPECT_TRUE (isOpaqueColour (resizer.getPixelAt (14, 14), touched ? highlight : juce::Colour (0xFF808080)))
            << touched;
    }
}

TEST (DefaultLookAndFeel, FileBrowserRowsKeepTheBaseLook)
{
    // The file dialog that stands in where the desktop has none lists its files through these rows.
    juce::LookAndFeel_V2 base;
    juce::TimeSliceThread thread ("directory scan");
    // The list is never scanned; the row drawing only needs it as an argument.
    juce::DirectoryContentsList contents (nullptr, thread);
    juce::FileListComponent list (contents);

    const auto drawRow = [&] (juce::LookAndFeel& lookAndFeel)
    {
        return drawn (200, 20,
                      [&] (juce::Graphics& g)
                      {
                          lookAndFeel.drawFileBrowserRow (g, 200, 20, juce::File ("/tmp/pattern.xml"), "pattern.xml",
                                                          nullptr, "1 KB", "today", false, true, 0, list);
                      });
    };

    const auto ours = drawRow (look());
    const auto theirs = drawRow (base);
    bool same = true, anyInk = false;

    for (int y = 0; y < 20; ++y)
    {
        for (int x = 0; x < 200; ++x)
        {
            same = same && ours.getPixelAt (x, y) == theirs.getPixelAt (x, y);
            // This guards against both images being blank, which would make them equal without
            // proving anything.
            anyInk = anyInk || ours.getPixelAt (x, y).getAlpha() > 0;
        }
    }

    EXPECT_TRUE (anyInk);
    EXPECT_TRUE (same);
}
