/*
 * Tests the about box: the years line, the notice and version texts, centring in a parent,
 * text-block placement per layout variant, and a link that opens the product page while any other
 * click hides the box. Designation supplies fixed product texts with a year the test can change,
 * and DatedBox replaces the box's clock so notices do not depend on the day the test runs. Each
 * test opens a StripResources scope before building a box and adds About.png only where an image
 * is wanted.
 */
#include "ControlTestKit.h"

#include "editor/AboutComponent.h"
#include "editor/InstrumentAboutComponent.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace
{
/** Product texts of the test's choosing. */
struct Designation : SoftwareDesignation
{
    juce::String getSoftwareName() override { return "Product"; }

    juce::String getSoftwareDesigner() override { return "Designer"; }

    juce::String getSoftwareVersion() override { return "1.4.4"; }

    juce::String getSoftwareUrl() override { return "https://example.org/product"; }

    // Returns the field, so a test can change the product year after the box is built.
    juce::String getSoftwareYear() override { return year; }

    juce::String getSoftwareExtraText1() override { return {}; }

    juce::String getSoftwareExtraText2() override { return {}; }

    juce::String year = "2009";
};

/** A box whose clock reads the year the test gives it. */
template <typename Box>
struct DatedBox : Box
{
    // A template, so the same clock override can wrap any box class built from a designation.
    DatedBox (SoftwareDesignation* designation, juce::String currentYear)
        : Box (designation), year (std::move (currentYear))
    {
    }

    juce::String getCurrentYear() override { return year; }

    const juce::String year;
};
} // namespace

TEST (AboutComponent, GivesTheProductYearOrTheRangeToTheCurrentYear)
{
    struct Case
    {
        const char *product, *current, *years;
    };

    // A product year before the clock gives a range, the same year gives it alone, a later product
    // year shows alone too, and an empty product year gives an empty string.
    const Case cases[] = {
        { "2009", "2026", "2009-2026" },
        { "2025", "2026", "2025-2026" },
        { "2026", "2026", "2026" },
        { "2027", "2026", "2027" },
        { "", "2026", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AboutComponent::formatYears (c.product, c.current), c.years) << c.product << " " << c.current;
}

TEST (AboutComponent, TheNoticeCarriesTheYearsOfTheInjectedClock)
{
    StripResources resources;
    Designation designation;
    DatedBox<AboutComponent> box (&designation, "2026");

    EXPECT_TRUE (box.getNoticeText().contains ("2009-2026")) << box.getNoticeText();
    EXPECT_EQ (box.getVersionText(), "Version 1.4.4");

    // With no product year, the notice holds no digits and leaves no double space where the years
    // were.
    designation.year = {};
    EXPECT_FALSE (box.getNoticeText().containsAnyOf ("0123456789")) << box.getNoticeText();
    EXPECT_FALSE (box.getNoticeText().contains ("  "));

    // The real clock gives four digits.
    AboutComponent clocked (&designation);
    // The year changes after construction yet shows in the notice, so the text is built when asked
    // for, against the system clock's year.
    designation.year = "2000";
    EXPECT_TRUE (clocked.getNoticeText().contains ("2000-" + juce::String (juce::Time::getCurrentTime().getYear())));
}

TEST (AboutComponent, IsCentredInItsParentAndWithoutAnImageCoversIt)
{
    Designation designation;
    juce::Component editor;
    editor.setSize (800, 600);

    {
        StripResources resources;
        // A one-frame 500 by 350 image; the box takes the image's size.
        resources.add ("About.png", makeStrip (1, 500, 350));
        AboutComponent box (&designation);
        EXPECT_TRUE (box.hasImage());
        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 500, 350));
        editor.addChildComponent (box);
        // Centred in the 800 by 600 parent: (800 − 500) / 2 = 150 and (600 − 350) / 2 = 125.
        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (150, 125, 500, 350));
        EXPECT_EQ (pixelAt (box, 250, 100), frameColour (0));
        editor.removeChildComponent (&box);
        EXPECT_EQ (box.getPosition(), juce::Point<int> (150, 125)); // losing the parent moves nothing
    }

    StripResources resources;
    AboutComponent box (&designation);
    EXPECT_FALSE (box.hasImage());
    // Without an image the box starts at 400 by 300 and, once parented, fills the whole parent in
    // black.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    editor.addChildComponent (box);
    EXPECT_EQ (box.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (pixelAt (box, 20, 200), juce::Colours::black);
    editor.removeChildComponent (&box);
}

TEST (AboutComponent, PlacesItsTextBlockByTheLayoutOfItsVariant)
{
    StripResources resources;
    Designation designation;
    AboutComponent plain (&designation);
    InstrumentAboutComponent instrument (&designation);

    for (auto* box : { &plain, static_cast<AboutComponent*> (&instrument) })
        box->setSize (500, 350);

    // The plain layout sits at the top right. The values read as a 250-wide block, 10 pixels in
    // from the right edge, which gives x = 240, and 5 pixels down from the top.
    EXPECT_EQ (plain.getTextBlockOrigin(), juce::Point<int> (500 - 250 - 10, 5));
    EXPECT_EQ (instrument.getTextBlockOrigin(), juce::Point<int> (265, 9));
    EXPECT_EQ (instrument.getTextBlockOrigin().y + instrument.getVersionLineOffset(), 69);

    /** A layout at the bottom left, to show the other two edge flags. */
    struct BottomLeft : AboutComponent
    {
        using AboutComponent::AboutComponent;

        // Overriding the placement hook moves the block to the bottom left: x is the 10 margin and
        // y = 350 − 60 − 5 = 285.
        juce::Justification getTextBlockPlacement() override { return juce::Justification::bottomLeft; }
    } bottomLeft (&designation);

    bottomLeft.setSize (500, 350);
    EXPECT_EQ (bottomLeft.getTextBlockOrigin(), juce::Point<int> (10, 350 - 60 - 5));
}

TEST (AboutComponent, LinksToTheProductPageAndHidesOnAClick)
{
    StripResources resources;
    Designation designation;
    AboutComponent box (&designation);
    box.setVisible (true);

    auto& link = box.getLink();
    EXPECT_EQ (link.getButtonText(), designation.getSoftwareUrl());
    EXPECT_EQ (link.getURL().toString (false), designation.getSoftwareUrl());
    EXPECT_EQ (link.getBounds(), juce::Rectangle<int> (7, 2, 200, 20));
    EXPECT_EQ (link.findColour (juce::HyperlinkButton::textColourId), juce::Colours::white);
    EXPECT_TRUE (link.isVisible());

    // A mouse-down away from the link, here at (300, 200), hides the box.
    box.mouseDown (mouseAt (box, { 300.0f, 200.0f }));
    EXPECT_FALSE (box.isVisible());
}
