#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The first base of DefaultLookAndFeel: makes the desktop before the look is registered for deletion at
    shutdown. JUCE deletes those objects newest first, so the look always goes while the desktop is still
    there; asked for after it, the desktop would be made anew, never deleted, and on Linux it starts the
    system's settings tool once more.
*/
class DesktopBeforeLookAndFeel
{
protected:
    DesktopBeforeLookAndFeel() { juce::Desktop::getInstance(); }
};

/**
    The kit's own look: pop-up menus, scroll bars, tree boxes, text editors, corner resizers and document
    windows with a single image close button. Everything it does not override keeps the base look.

    One instance per process, created by the first editor and shared by every later one. It is deleted
    at shutdown, after every editor and before the desktop: components find it through the desktop's
    default look and feel, which only holds a weak reference, so none of them can reach it once it is gone.
*/
class DefaultLookAndFeel : private DesktopBeforeLookAndFeel, public juce::LookAndFeel_V2, public juce::DeletedAtShutdown
{
public:
    /** Colours of the look. */
    static constexpr juce::uint32 highlightColour = 0xFFCCFF52;
    static constexpr juce::uint32 panelColour = 0xFFCBCBCB;
    static constexpr juce::uint32 outlineColour = 0xFF4C4C4C; // grey level 0.3
    static constexpr juce::uint32 restingColour = 0xFFEBEBEB; // grey level 0.92

    /** The close button's image: two frames of closeButtonWidth x closeButtonFrameHeight, one below the other. */
    static constexpr int closeButtonWidth = 25;
    static constexpr int closeButtonFrameHeight = 19;

    /** The name of the button that createDocumentWindowButton makes. */
    static constexpr const char* closeButtonName = "buttonClose";

    DefaultLookAndFeel();
    ~DefaultLookAndFeel() override;

    /** The close button's two-frame strip, drawn once. */
    static juce::Image getCloseButtonImage();

    //==============================================================================
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void drawScrollbarButton (juce::Graphics& g, juce::ScrollBar&, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool isMouseOver, bool isButtonDown) override;
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStart, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    void drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    JUCE_DECLARE_SINGLETON (DefaultLookAndFeel, false)

private:
    /** Fills path and outlines it with a 1-pixel stroke. */
    static void fillAndOutline (juce::Graphics& g, const juce::Path& path, juce::Colour fill, juce::Colour outline);

    JUCE_DECLARE_NON_COPYABLE (DefaultLookAndFeel)
};
