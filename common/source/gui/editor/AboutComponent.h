#pragma once

#include "plugin/SoftwareDesignation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The about box: a hidden child of the editor that the options menu shows and a click hides. It shows
    the bundle image "About.png" or, without one, a black panel with the product's name and designer;
    in both cases the version line, the rights notice with the years and a link to the product's page.

    The text block's place and line offsets are virtual so that a variant only changes the layout.
    Message thread only.
*/
class AboutComponent : public juce::Component
{
public:
    /** The bundle image drawn under the texts. */
    static constexpr const char* imageResourceName = "About.png";

    /** Size of the panel drawn without an image, until the box gets a parent. */
    static constexpr int defaultWidth = 400;
    static constexpr int defaultHeight = 300;

    /** designation gives the texts; it must outlive the box. */
    explicit AboutComponent (SoftwareDesignation* designation);
    ~AboutComponent() override;

    //==============================================================================
    /** Width of the text block and of each of its lines, in pixels. */
    virtual int getTextBlockWidth() { return 250; }

    /** Height of the block, used when it sits at the bottom, in pixels. */
    virtual int getTextBlockHeight() { return 60; }

    /** Where the block sits in the box: only the left, right, top and bottom flags count. */
    virtual juce::Justification getTextBlockPlacement() { return juce::Justification::topRight; }

    /** Pixels between the block and the left or right edge. */
    virtual int getTextBlockHorizontalMargin() { return 10; }

    /** Pixels between the block and the top or bottom edge. */
    virtual int getTextBlockVerticalMargin() { return 5; }

    /** How each line is justified within the block. */
    virtual juce::Justification getTextJustification() { return juce::Justification::right; }

    /** The y of each line within the block, in pixels. */
    virtual int getNameLineOffset() { return 0; }

    virtual int getDesignerLineOffset() { return 25; }

    virtual int getVersionLineOffset() { return 43; }

    //==============================================================================
    /** The top-left of the text block within the box. */
    juce::Point<int> getTextBlockOrigin();

    /** The years of the notice: the product year alone, or "product-current" when the current year
        compares greater as text; nothing at all when the product gives no year. */
    static juce::String formatYears (const juce::String& productYear, const juce::String& currentYear);

    /** The rights notice with the years of this product and the current year. */
    juce::String getNoticeText();

    /** The version line. */
    juce::String getVersionText();

    bool hasImage() const noexcept { return image.isValid(); }

    juce::HyperlinkButton& getLink() noexcept { return *link; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;

protected:
    /** The current year as four digits, from the clock. */
    virtual juce::String getCurrentYear();

private:
    SoftwareDesignation* designation;
    juce::Image image;
    std::unique_ptr<juce::HyperlinkButton> link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
