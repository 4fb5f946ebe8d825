/*
 * Checks how a strip control reads its frame strip, frame count, size and position from skin XML,
 * and when it raises its size and position notifications. A counting subclass stands in for a real
 * control so each notification can be tallied, and one control is taken through reading, repeated
 * setting and strip swapping in that order.
 */
#include "ControlTestKit.h"

#include "controls/BaseGFXController.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace
{
/** A strip control that counts the size and position notifications. */
class CountingGFXController : public BaseGFXController
{
public:
    int getValueType() override { return noValue; }

    float getValueAsFloat() override { return 0.0f; }

    juce::String getValueAsString() override { return {}; }

    // Counted so a test can tell a real change from a repeated one.
    void frameSizeChanged() override { ++sizeChanges; }

    void positionChanged() override { ++positionChanges; }

    int sizeChanges = 0;
    int positionChanges = 0;
};

} // namespace

TEST (BaseGFXController, CutsTheStripNamedByGfxIntoFramesAndIgnoresSizeThen)
{
    StripResources resources;
    // A 40 by 100 image; every case below that names Strip.png cuts this one.
    resources.add ("Strip.png", juce::Image (juce::Image::ARGB, 40, 100, true));

    struct Case
    {
        const char* what;
        const char* skin;
        int framesNum, width, height;
    };

    // Tag and attribute names match in any case (GFX/gfx, FramesNum/framesNum, Size/size). With
    // the image found, the size element is ignored and the frame height is 100 / 3 = 33 by integer
    // division, so 3 frames cover 99 rows. A framesNum of 0, a negative one or none gives one
    // 40x100 frame. Without the image, framesNum is kept and the size element decides.
    const Case cases[] = {
        { "three frames: the bottom row is never drawn",
          "<c><GFX FramesNum='3' Resource='Strip.png'/><size width='5' height='6'/></c>", 3, 40, 33 },
        { "framesNum 0 is one frame", "<c><gfx framesNum='0' resource='Strip.png'/></c>", 1, 40, 100 },
        { "a negative framesNum is one frame", "<c><gfx framesNum='-4' resource='Strip.png'/></c>", 1, 40, 100 },
        { "no framesNum is one frame", "<c><gfx resource='Strip.png'/></c>", 1, 40, 100 },
        { "missing image: framesNum kept, size from size",
          "<c><gfx framesNum='5' resource='Missing.png'/><size width='5' height='6'/></c>", 5, 5, 6 },
        { "no gfx: one frame, size from size", "<c><Size Width='7' Height='8'/></c>", 1, 7, 8 },
    };

    for (const auto& c : cases)
    {
        // A fresh control per case, so no earlier strip or size carries over.
        CountingGFXController control;
        control.readControllerDedicatedSettingsFromXml (element (c.skin).get());

        EXPECT_EQ (control.getFramesNum(), c.framesNum) << c.what;
        EXPECT_EQ (control.getFrameWidth(), c.width) << c.what;
        EXPECT_EQ (control.getFrameHeight(), c.height) << c.what;
    }
}

TEST (BaseGFXController, NotifiesSizeAndPositionOnlyWhenTheyChange)
{
    CountingGFXController control;
    control.readControllerDedicatedSettingsFromXml (
        element ("<c><size width='10' height='20'/><POS left='3' top='4'/></c>").get());

    // Size and position together give the bounds (3, 4, 10, 20), and reading them notifies each
    // once.
    EXPECT_EQ (control.getStoredBounds(), juce::Rectangle<int> (3, 4, 10, 20));
    EXPECT_EQ (control.sizeChanges, 1);
    EXPECT_EQ (control.positionChanges, 1);

    // Setting the stored values again raises no notification.
    control.setFrameSize (10, 20);
    control.setPosition (3, 4);
    EXPECT_EQ (control.sizeChanges, 1);
    EXPECT_EQ (control.positionChanges, 1);

    // makeStrip (2, 10, 20) is two 10x20 frames stacked 40 high. Cut into 2, each frame keeps
    // 10x20 and nothing is notified; cut into 4, each frame is 40 / 4 = 10 high, which is a
    // change.
    control.setImageOfFrames (makeStrip (2, 10, 20), 2);
    EXPECT_EQ (control.sizeChanges, 1) << "a strip whose frames have the stored size";
    control.setImageOfFrames (makeStrip (2, 10, 20), 4);
    EXPECT_EQ (control.sizeChanges, 2);
    EXPECT_EQ (control.getFrameHeight(), 10);
}
