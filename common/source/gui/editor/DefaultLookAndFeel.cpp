/*
 * Gives the kit's windows and controls one look. It is a singleton look-and-feel that sets
 * popup-menu, tree drop-marker and rotary-slider colours, and draws scrollbars, tree toggles, the
 * corner resizer and document-window title bars from its panel, resting, highlight and outline
 * colours. Document windows get a GFXButton close button, whose image strip is drawn here, placed
 * at the right of the title bar. Progress bars, level meters and text-editor backgrounds are left
 * undrawn, and combo-box text is not repositioned. The destructor withdraws the look as the
 * desktop default before the singleton slot is cleared.
 */
#include "editor/DefaultLookAndFeel.h"

#include "controls/GFXButton.h"
#include "treeview/DynamicTreeViewItem.h"

// Defines the singleton's instance storage; clearSingletonInstance in the destructor empties it,
// so no later getInstance returns the deleted object.
JUCE_IMPLEMENT_SINGLETON (DefaultLookAndFeel)

DefaultLookAndFeel::DefaultLookAndFeel()
{
    // Highlighted menu lines use the same highlight colour as pressed close buttons, active scroll
    // thumbs and resizers, with black text on it.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (highlightColour));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
    setColour (DynamicTreeViewItem::dropMarkerColourId, juce::Colours::green);
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::black);
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::grey);
}

DefaultLookAndFeel::~DefaultLookAndFeel()
{
    // The desktop would otherwise keep handing this look out while it goes. It is still there, even at
    // shutdown: it was made before this look.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    clearSingletonInstance();
}

juce::Image DefaultLookAndFeel::getCloseButtonImage()
{
    // Drawn rather than decoded: frame 0 at rest, frame 1 while pressed.
    juce::Image strip (juce::Image::ARGB, closeButtonWidth, GFXButton::buttonFramesNum * closeButtonFrameHeight, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < GFXButton::buttonFramesNum; ++frame)
    {
        // Each box is inset 5 px left and right and 2 px top and bottom from its frame, and the
        // cross is inset a further 4 px inside it.
        const auto box = juce::Rectangle<float> (0.0f, (float) (frame * closeButtonFrameHeight),
                                                 (float) closeButtonWidth, (float) closeButtonFrameHeight)
                             .reduced (5.0f, 2.0f);
        // Only frame 0 gets the resting colour; any later frame is highlighted.
        g.setColour (frame == 0 ? juce::Colour (restingColour) : juce::Colour (highlightColour));
        g.fillRect (box);
        g.setColour (juce::Colour (outlineColour));
        g.drawRect (box, 1.0f);

        const auto cross = box.reduced (4.0f);
        g.setColour (juce::Colours::black);
        g.drawLine (cross.getX(), cross.getY(), cross.getRight(), cross.getBottom(), 1.5f);
        g.drawLine (cross.getX(), cross.getBottom(), cross.getRight(), cross.getY(), 1.5f);
    }

    return strip;
}

void DefaultLookAndFeel::fillAndOutline (juce::Graphics& g, const juce::Path& path, juce::Colour fill,
                                         juce::Colour outline)
{
    g.setColour (fill);
    g.fillPath (path);
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

//==============================================================================
void DefaultLookAndFeel::drawProgressBar (juce::Graphics&, juce::ProgressBar&, int, int, double, const juce::String&) {}

void DefaultLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar&, int width, int height,
                                              int buttonDirection, bool, bool isMouseOver, bool isButtonDown)
{
    // ScrollBar button directions are 0 up, 1 right, 2 down and 3 left; only the two vertical ones
    // are drawn, and sideways buttons stay empty.
    constexpr int up = 0, down = 2;
    const auto w = (float) width, h = (float) height;
    juce::Path triangle;

    // The up triangle has its base on the bottom edge and its tip 4 px below the top; the down
    // triangle mirrors it.
    if (buttonDirection == up)
        triangle.addTriangle (1.0f, h - 1.0f, w * 0.5f, 4.0f, w - 1.0f, h - 1.0f);
    else if (buttonDirection == down)
        triangle.addTriangle (1.0f, 1.0f, w * 0.5f, h - 4.0f, w - 1.0f, 1.0f);
    else
        return;

    const auto active = isMouseOver || isButtonDown;
    fillAndOutline (g, triangle, juce::Colour (active ? highlightColour : restingColour), juce::Colour (outlineColour));
}

void DefaultLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool,
                                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // Laid out as a vertical bar whatever the orientation: the kit only scrolls vertically.
    g.setColour (juce::Colours::grey);
    // The track is a single grey line down the middle, 1 px short of each end.
    g.drawVerticalLine (width / 2, (float) (y + 1), (float) (y + height - 1));

    // The thumb is inset 1 px at the sides and 2 px at each end: thumbSize 40 at thumbStart 10
    // fills rows 12 to 47.
    const auto thumb = juce::Rectangle<int> (x + 1, thumbStart + 2, width - 2, thumbSize - 4);
    g.setColour (juce::Colour (isMouseOver || isMouseDown ? highlightColour : restingColour));
    g.fillRect (thumb);
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (thumb, 1);
}

int DefaultLookAndFeel::getDefaultScrollbarWidth()
{
    // At 11 px, the track line falls at x = 5 and the thumb is 9 px wide.
    return 11;
}

void DefaultLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                                   bool isOpen, bool)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path triangle;

    // Open items get a triangle pointing down and closed ones a triangle pointing right; the
    // passed colour and mouse-over flag are ignored.
    if (isOpen)
        triangle.addTriangle (x + 3.0f, y + 4.0f, x + w - 1.0f, y + 4.0f, x + w * 0.5f + 1.0f, y + h - 4.0f);
    else
        triangle.addTriangle (x + 4.0f, y + 3.0f, x + 4.0f, y + h - 3.0f, x + w - 2.0f, y + h * 0.5f);

    g.setColour (juce::Colours::grey);
    g.fillPath (triangle);
}

void DefaultLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&)
{
    // Transparent: text editors lie on the skin.
}

void DefaultLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // No colour is set here, so the outline takes whatever colour the graphics context already
    // holds.
    g.drawRect (0, 0, width, height, 1);
}

void DefaultLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colour (panelColour));
    g.setColour (juce::Colours::black);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font DefaultLookAndFeel::getPopupMenuFont()
{
    return juce::Font (12.0f, juce::Font::plain);
}

void DefaultLookAndFeel::positionComboBoxText (juce::ComboBox&, juce::Label&) {}

void DefaultLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    juce::Path triangle;
    // A right-angled triangle whose square corner sits 3 px inside the bottom-right of the
    // resizer.
    triangle.addTriangle (4.0f, (float) (h - 3), (float) (w - 3), 4.0f, (float) (w - 3), (float) (h - 3));

    // Highlighted with a black outline while hovered or dragged, plain grey otherwise.
    if (isMouseOver || isMouseDragging)
        fillAndOutline (g, triangle, juce::Colour (highlightColour), juce::Colours::black);
    else
        fillAndOutline (g, triangle, juce::Colours::grey, juce::Colours::grey);
}

void DefaultLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                     int titleSpaceX, int, const juce::Image*, bool)
{
    g.fillAll (juce::Colour (panelColour));
    // The title text is 65% of the bar's height, e.g. 13 px in a 20 px bar. It is left-aligned
    // after titleSpaceX and cut with an ellipsis when too long.
    g.setFont (juce::Font ((float) h * 0.65f, juce::Font::plain));
    g.setColour (juce::Colours::black);
    g.drawText (window.getName(), titleSpaceX, 0, w - titleSpaceX, h, juce::Justification::centredLeft, true);
}

juce::Button* DefaultLookAndFeel::createDocumentWindowButton (int)
{
    // Every window of the kit only closes: whatever is asked for, the close button answers.
    auto* button = new GFXButton (getCloseButtonImage());
    // The DocumentWindow that asked for the button takes ownership of it.
    button->setName (closeButtonName);
    return button;
}

void DefaultLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int, int, int titleBarW, int titleBarH,
                                                        juce::Button*, juce::Button*, juce::Button* closeButton, bool)
{
    // A window without a close button has nothing placed.
    if (closeButton == nullptr)
        return;

    const auto cw = closeButton->getWidth(), ch = closeButton->getHeight();
    // Placed 1 px from the bar's right end and centred vertically, then moved 3 px down: a 16 px
    // button in a 24 px bar lands at y = 7.
    closeButton->setTopLeftPosition (titleBarW - cw - 1, (titleBarH - ch) / 2 + 3);
}

// Level meters are left undrawn.
void DefaultLookAndFeel::drawLevelMeter (juce::Graphics&, int, int, float) {}
