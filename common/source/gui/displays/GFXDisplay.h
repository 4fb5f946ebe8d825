#pragma once

#include "controls/GUIController.h"
#include "displays/GFXDisplayListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    A one-line text display drawn with a bitmap font from an image strip. It shows its "connectedTo"
    parameter's value as text, can be edited from the keyboard with a blinking caret, tells its listeners and
    the editor when an edit changed the text, and can alternate between two texts while one of eight linked
    boolean parameters ("blink1" to "blink8") is true.

    The font strip is one column of cells as wide as the image and fontHeight pixels high: the upper half holds
    the glyphs of the codes firstASCII, firstASCII + 1, ... in order, the lower half the same glyphs with the
    caret on them. Codes run up to 127 at the most; a character outside the strip's codes is drawn with the
    nearest end of the range (a space below it, the strip's last glyph above it).

    Message thread only.
*/
class GFXDisplay : public GUIController, public juce::Component, private juce::Timer
{
public:
    /** Number of blink links, "blink1" to "blink8". */
    static constexpr int numBlinkSlots = 8;

    /** The caret's period before the display first has the keyboard focus, and while it has it. */
    static constexpr int idleCaretPeriodMs = 250;
    static constexpr int editingCaretPeriodMs = 500;

    /** The highest character code a font strip can hold. */
    static constexpr int highestFontCode = 127;

    explicit GFXDisplay (const juce::String& name);
    ~GFXDisplay() override;

    //==============================================================================
    /** Sets the display's own text, which is also shown unless a blink shows another text. */
    void setText (const juce::String& newText);

    /** The display's own text, not what a blink happens to show. */
    const juce::String& getText() const noexcept { return text; }

    /** What is drawn now: the text, or a blink's texts while it runs. */
    const juce::String& getShownText() const noexcept { return shownText; }

    /** True: a text shorter than the display is centred in it; false: it starts in the first cell. */
    void setJustification (bool centred);

    /** Whether the display may take the keyboard focus (and so be edited). */
    void setEditionState (bool editable);

    bool getEditionState() const noexcept { return editionState; }

    /** Sets the component's wants-keyboard-focus flag from the edition state. */
    void updateEditionState();

    /** Starts (on) or stops (off) the blink of slot index 0-7: it alternates every timeMs between text (the
        display's own text when empty) and blinkText, starting with text. Only the slot that started last can
        stop the blink. */
    void setBlinking (int index, bool on, int timeMs, const juce::String& steadyText, const juce::String& blinkText);

    //==============================================================================
    /** Installs a font strip; an invalid image is ignored. */
    void setImage (const juce::Image& image);

    /** Installs the bundle resource of that name as the font strip; nothing changes when it is missing. */
    void setImageFromResource (const juce::String& resourceName);

    /** Recomputes the font's metrics from the installed strip, fontHeight and firstASCII. */
    void updateFonts();

    void setFontHeight (int heightPixels) noexcept { fontHeight = heightPixels; }

    void setFirstASCII (int code) noexcept { firstASCII = code; }

    int getCharacterWidth() const noexcept { return characterWidth; }

    int getLastCode() const noexcept { return lastCode; }

    /** The number of character cells: width / character width. */
    int getDisplaySize() const;

    //==============================================================================
    int getCaretPosition() const noexcept { return caretPosition; }

    int getFirstVisibleChar() const noexcept { return firstVisibleChar; }

    /** Scrolls so that one character stays visible on each side of the caret where the text allows it. */
    void updateFirstVisibleChar();

    //==============================================================================
    /** Adds a listener (not owned); the same listener added twice is called twice. */
    void addGFXDisplayListener (GFXDisplayListener* listener);

    /** Removes the first registration of the listener, if any. */
    void removeGFXDisplayListener (GFXDisplayListener* listener);

    //==============================================================================
    void parameterChanged (Parameter* parameter) override;
    void updateStateToParameterValue (Parameter* parameter) override;
    void updateActivityToParameterValue (Parameter* parameter) override;
    void linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement) override;
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    /** Text. */
    int getValueType() override;
    /** The display's text read as a number. */
    float getValueAsFloat() override;
    /** The display's text (never a blink's text, which is no value of the parameter). */
    juce::String getValueAsString() override;
    int getControllerKind() override;

    void updateAfterBlinkStateChanged() override;

    //==============================================================================
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void visibilityChanged() override;

    /** The caret's tick; public so that tests can step it. */
    void timerCallback() override;

private:
    struct BlinkSlot
    {
        Parameter* parameter = nullptr;
        int timeMs = 0;
        juce::String text;
        juce::String blinkText;
    };

    static constexpr int noBlinkSlot = -1;

    /** Ends an edit: commits a changed text once, then, when asked, hands the focus on to the next sibling. */
    void endEdit (bool handFocusOn);

    void restartCaret();
    void applyBlinkSlot (int index);
    int glyphRowFor (juce::juce_wchar character, bool withCaret) const;

    bool justification = false;
    juce::Image fontImage;
    int characterWidth = 8;
    int fontHeight = 0;
    int firstASCII = ' ';
    int lastCode = 160;
    int glyphCount = 0;
    bool caretPhase = false;
    int caretPosition = 0;
    int firstVisibleChar = 0;
    juce::Array<GFXDisplayListener*> listeners;
    juce::String shownText;
    juce::String savedText;
    bool editionState = true;
    Parameter* editionStateParameter = nullptr;
    std::array<BlinkSlot, numBlinkSlots> blinkSlots;
    juce::String currentBlinkText;
    juce::String currentSteadyText;
    bool steadyTextFollowsText = false;
    int activeBlinkSlot = noBlinkSlot;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GFXDisplay)
};
