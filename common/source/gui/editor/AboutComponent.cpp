/*
 * Builds and draws the about box. The constructor loads the bundle image, sizes the box to it or
 * to the default panel, and adds the product link near the top-left corner. Once the box has a
 * parent it centres itself there, and without an image it first takes the parent's full size.
 * paint draws either the image or a black panel with the name and designer, then the version line
 * and the rights notice, each placed from the text-block origin that the virtual layout getters
 * give. A click only hides the box; it stays a child of its parent.
 */
#include "editor/AboutComponent.h"

#include "resources/PluginUtilities.h"

namespace
{
/** The maker's rights notice; the years stand where the placeholder is. */
constexpr const char* noticeTemplate = "Copyright (c) YEARS Quolmar. All rights reserved.";
// replace substitutes every occurrence of this marker; the template holds it once, so the years
// appear once.
constexpr const char* yearsPlaceholder = "YEARS";
} // namespace

AboutComponent::AboutComponent (SoftwareDesignation* designationToShow) : designation (designationToShow)
{
    // designation is used unchecked in getNoticeText, getVersionText and paint; this assertion
    // catches a null pointer only in debug builds.
    jassert (designation != nullptr);
    image = PluginUtilities::getPluginResourceAsImage (imageResourceName);

    if (image.isValid())
        setBounds (0, 0, image.getWidth(), image.getHeight());
    else
        setBounds (0, 0, defaultWidth, defaultHeight);

    // The same URL text is both the button's visible label and its target.
    const auto url = designation->getSoftwareUrl();
    link = std::make_unique<juce::HyperlinkButton> (url, juce::URL (url));
    link->setBounds (7, 2, 200, 20);
    link->setFont (juce::Font (12.0f, juce::Font::underlined), false, juce::Justification::left);
    link->setColour (juce::HyperlinkButton::textColourId, juce::Colours::white);
    addAndMakeVisible (*link);
}

AboutComponent::~AboutComponent() = default;

//==============================================================================
juce::Point<int> AboutComponent::getTextBlockOrigin()
{
    // Only the edge flags place the block; a centring flag leaves it at 0.
    const auto placement = getTextBlockPlacement().getFlags();
    // Each axis starts at 0. If both left and right are set, the right test runs later and wins,
    // and bottom wins over top the same way. With the defaults (topRight, block 250 wide, margin
    // 10) in a 400-pixel box: x = 400 - 250 - 10 = 140, y = 5.
    int x = 0, y = 0;

    if ((placement & juce::Justification::left) != 0)
        x = getTextBlockHorizontalMargin();

    if ((placement & juce::Justification::right) != 0)
        x = getWidth() - getTextBlockWidth() - getTextBlockHorizontalMargin();

    if ((placement & juce::Justification::top) != 0)
        y = getTextBlockVerticalMargin();

    if ((placement & juce::Justification::bottom) != 0)
        y = getHeight() - getTextBlockHeight() - getTextBlockVerticalMargin();

    return { x, y };
}

juce::String AboutComponent::formatYears (const juce::String& productYear, const juce::String& currentYear)
{
    // Without a product year there is no range to give: "-2026" would claim a year nobody named.
    if (productYear.isEmpty())
        return {};

    // compare orders text, not numbers; for two four-digit strings this matches numeric order. An
    // equal or smaller current year gives the product year alone.
    if (currentYear.compare (productYear) > 0)
        return productYear + "-" + currentYear;

    return productYear;
}

juce::String AboutComponent::getNoticeText()
{
    const auto years = formatYears (designation->getSoftwareYear(), getCurrentYear());
    const auto notice = juce::String (noticeTemplate).replace (yearsPlaceholder, years);
    // An empty year must not leave a double blank behind.
    return notice.replace ("  ", " ");
}

juce::String AboutComponent::getVersionText()
{
    return "Version " + designation->getSoftwareVersion();
}

juce::String AboutComponent::getCurrentYear()
{
    // Padded to four digits so that formatYears' text comparison against a four-digit product year
    // orders correctly.
    return juce::String (juce::Time::getCurrentTime().getYear()).paddedLeft ('0', 4);
}

//==============================================================================
void AboutComponent::mouseDown (const juce::MouseEvent&)
{
    // Hidden rather than removed, so the same box can be shown again.
    setVisible (false);
}

void AboutComponent::parentHierarchyChanged()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // Without an image the panel covers the whole parent; with one, the box keeps the image's
    // size.
    if (! image.isValid())
        setSize (parent->getWidth(), parent->getHeight());

    // Integer centring; a box that fills the parent lands at (0, 0), and one larger than the
    // parent gets a negative offset and is clipped on both sides.
    setTopLeftPosition ((parent->getWidth() - getWidth()) / 2, (parent->getHeight() - getHeight()) / 2);
}

void AboutComponent::paint (juce::Graphics& g)
{
    const auto origin = getTextBlockOrigin();
    const auto blockWidth = getTextBlockWidth();
    const auto justification = getTextJustification();

    if (image.isValid())
    {
        g.drawImageAt (image, 0, 0);
    }
    else
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (35.0f, juce::Font::bold));
        // Only the panel look draws the name and designer; the image look draws just the version
        // and notice over the image.
        g.drawText (designation->getSoftwareName().toUpperCase(), origin.x, origin.y + getNameLineOffset(), blockWidth,
                    25, justification, true);
        g.setFont (juce::Font (15.0f, juce::Font::plain));
        g.drawText (designation->getSoftwareDesigner(), origin.x, origin.y + getDesignerLineOffset(), blockWidth, 15,
                    justification, true);
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (15.0f, juce::Font::bold).withExtraKerningFactor (-0.05f));
    g.drawText (getVersionText(), origin.x, origin.y + getVersionLineOffset(), blockWidth, 10, justification, true);

    g.setFont (juce::Font (12.0f, juce::Font::plain).withExtraKerningFactor (-0.04f));
    // The notice ignores the text-block placement: it spans the full width, 14 pixels above the
    // bottom edge, and text that is too long is cut rather than ended with an ellipsis.
    g.drawText (getNoticeText(), 0, getHeight() - 14, getWidth(), 10, juce::Justification::centred, false);
}
