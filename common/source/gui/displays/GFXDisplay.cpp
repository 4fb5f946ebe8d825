/*
 * Draws a line of text with a bitmap font strip, lets the user edit it from the keyboard, and
 * swaps it with blink texts while blink parameters are true. The strip stacks glyphCount glyphs of
 * fontHeight rows from firstASCII, followed by the same glyphs drawn with the caret; paint picks
 * one row per cell. text is the display's own value and shownText what is drawn: setText sets
 * both, blinking alternates shownText between steady and blink texts, and endEdit reports a
 * changed text to listeners and then to the controller side. Besides the base links it reads an
 * "editionState" link and numbered "blink" links.
 */
#include "displays/GFXDisplay.h"

#include "parameters/Parameter.h"
#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

namespace
{
constexpr int centredLeftJustification = juce::Justification::left | juce::Justification::verticallyCentred;

juce::Colour readColour (const juce::XmlElement& element, juce::StringRef name)
{
    // The attribute is parsed as a hexadecimal 32-bit ARGB value, as juce::Colour takes it.
    return juce::Colour ((juce::uint32) XmlHelpers::getString (element, name, "0").getHexValue32());
}
} // namespace

GFXDisplay::GFXDisplay (const juce::String& name) : juce::Component (name)
{
    setOpaque (true);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour());
    setColour (juce::CaretComponent::caretColourId, juce::Colour());
    setWantsKeyboardFocus (editionState);
    startTimer (idleCaretPeriodMs);
}

GFXDisplay::~GFXDisplay()
{
    stopTimer();
    disconnectFromParameter (&editionStateParameter);
    for (auto& slot : blinkSlots)
        disconnectFromParameter (&slot.parameter);
}

//==============================================================================
void GFXDisplay::setText (const juce::String& newText)
{
    // Texts that other threads report (MIDI-learn states) must reach the display through the message thread.
    JUCE_ASSERT_MESSAGE_THREAD

    text = newText;
    shownText = newText;

    // While a blink uses the display's own text as its steady text, the steady text follows every
    // new text; shownText is chosen again at the next blink phase.
    if (isBlinking() && steadyTextFollowsText)
        currentSteadyText = newText;

    repaint();
}

void GFXDisplay::setJustification (bool centred)
{
    justification = centred;
    repaint();
}

void GFXDisplay::setEditionState (bool editable)
{
    if (editable == editionState)
        return;

    editionState = editable;
    setWantsKeyboardFocus (editable);
}

void GFXDisplay::updateEditionState()
{
    setWantsKeyboardFocus (editionState);
}

void GFXDisplay::setBlinking (int index, bool on, int timeMs, const juce::String& steadyText,
                              const juce::String& blinkText)
{
    if (on)
    {
        // The slot turned on last becomes the active one; turning off any other slot leaves the
        // blink running.
        activeBlinkSlot = index;
        startBlink (timeMs);
        // A blinking display shows a state, not a value to edit; one being edited keeps its focus.
        setWantsKeyboardFocus (false);
        // An empty steady text from the skin means the display's own text shows between blink
        // phases.
        steadyTextFollowsText = steadyText.isEmpty();
        currentSteadyText = steadyTextFollowsText ? text : steadyText;
        currentBlinkText = blinkText;
        updateAfterBlinkStateChanged();
        return;
    }

    if (index != activeBlinkSlot)
        return;

    stopBlink();
    setText (text);
    setWantsKeyboardFocus (editionState);
}

void GFXDisplay::updateAfterBlinkStateChanged()
{
    shownText = isBlinking() && getBlinkPhase() ? currentBlinkText : currentSteadyText;
    repaint();
}

//==============================================================================
void GFXDisplay::setImage (const juce::Image& image)
{
    if (! image.isValid())
        return;

    fontImage = image;
    updateFonts();
}

void GFXDisplay::setImageFromResource (const juce::String& resourceName)
{
    setImage (PluginUtilities::getPluginResourceAsImage (resourceName));
}

void GFXDisplay::updateFonts()
{
    if (! fontImage.isValid())
        return;

    // Glyphs span the whole strip width; each display cell is one glyph wide.
    characterWidth = fontImage.getWidth();

    if (fontHeight >= 1)
    {
        // Example: fontHeight 8 on a 1536-row strip gives 1536 / 16 = 96 glyphs, plain and with
        // caret; from firstASCII 32 the last code is 32 + 96 - 1 = 127 unless highestFontCode is
        // lower.
        glyphCount = fontImage.getHeight() / (2 * fontHeight);
        // Characters are looked up by their full code; codes above 127 are not the strip's to hold, so
        // they fall to the strip's last glyph like any other code beyond it.
        lastCode = juce::jmin (firstASCII + glyphCount - 1, highestFontCode);
    }
    else
    {
        // Without a font height the strip holds no glyph: glyphRowFor draws nothing and typing
        // accepts only the code firstASCII.
        glyphCount = 0;
        lastCode = firstASCII;
    }

    repaint();
}

int GFXDisplay::getDisplaySize() const
{
    return characterWidth > 0 ? getWidth() / characterWidth : 0;
}

//==============================================================================
void GFXDisplay::updateFirstVisibleChar()
{
    const int cells = getDisplaySize();
    const int length = text.length();

    // Keeps the caret in the window with one character of context on each side. Example, 10 cells,
    // 15 characters, first 0: caret 12 moves first to 12 - 9 + 1 = 4, caret in cell 8; caret at
    // the end (15) gives 15 - 9 = 6, caret in the last, blank cell.
    if (caretPosition >= firstVisibleChar + cells - 1)
        firstVisibleChar = caretPosition - (cells - 1) + (caretPosition < length ? 1 : 0);

    // Moving left onto the first visible character scrolls back by one: caret 4 with first 4 gives
    // first 3.
    if (caretPosition <= firstVisibleChar)
        firstVisibleChar = caretPosition > 0 ? caretPosition - 1 : 0;
}

//==============================================================================
void GFXDisplay::addGFXDisplayListener (GFXDisplayListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void GFXDisplay::removeGFXDisplayListener (GFXDisplayListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
void GFXDisplay::parameterChanged (Parameter* parameter)
{
    if (parameter == nullptr || handOverToMessageThread (parameter))
        return;

    GUIController::parameterChanged (parameter);

    // editionState and blink parameters are not base links, so they are handled here after the
    // base operations; a parameter linked as editionState skips the blink slots.
    if (parameter == editionStateParameter)
    {
        setEditionState (parameter->getValueAsBool());
        return;
    }

    // Every slot linked to this parameter is applied in slot order, so the highest such slot that
    // is on ends as the active one.
    for (int index = 0; index < numBlinkSlots; ++index)
        if (blinkSlots[(size_t) index].parameter == parameter)
            applyBlinkSlot (index);
}

void GFXDisplay::updateStateToParameterValue (Parameter* parameter)
{
    setText (parameter->getValueAsString());
}

void GFXDisplay::updateActivityToParameterValue (Parameter* parameter)
{
    setEnabled (parameter->getValueAsBool());
}

void GFXDisplay::linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement)
{
    GUIController::linkToParameter (as, parameter, linkElement);

    if (as == "editionState")
    {
        connectToParameter (parameter, &editionStateParameter);
        return;
    }

    // Kinds run from "blink1" to "blink" followed by numBlinkSlots; slot n - 1 stores the link's
    // time, steady text and blink text for applyBlinkSlot.
    for (int n = 1; n <= numBlinkSlots; ++n)
    {
        if (as != "blink" + juce::String (n))
            continue;

        auto& slot = blinkSlots[(size_t) n - 1];
        slot.timeMs = readBlinkingTime (linkElement);
        slot.text = linkElement != nullptr ? XmlHelpers::getString (*linkElement, "text") : juce::String();
        slot.blinkText = linkElement != nullptr ? XmlHelpers::getString (*linkElement, "blinkText") : juce::String();
        connectToParameter (parameter, &slot.parameter);
        return;
    }
}

void GFXDisplay::readControllerDedicatedSettingsFromXml (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    setText (XmlHelpers::getString (*element, "name"));
    setColour (juce::CaretComponent::caretColourId, readColour (*element, "caretColour"));
    setColour (juce::TextEditor::backgroundColourId, readColour (*element, "backgroundColour"));
    // Only the exact value "yes" makes the display read-only, that is disabled.
    setEnabled (XmlHelpers::getString (*element, "readonly", "no") != "yes");

    for (auto* child : element->getChildIterator())
    {
        if (XmlHelpers::hasTag (*child, "gfx"))
        {
            setImageFromResource (XmlHelpers::getString (*child, "resource"));
            fontHeight = XmlHelpers::getInt (*child, "fontHeight", 0);
            // The first character of the attribute is the strip's first code; a missing attribute
            // means a space.
            firstASCII = (int) XmlHelpers::getString (*child, "firstASCII", " ")[0];
        }
        else if (XmlHelpers::hasTag (*child, "pos"))
        {
            setTopLeftPosition (XmlHelpers::getInt (*child, "left", 0), XmlHelpers::getInt (*child, "top", 0));
        }
        else if (XmlHelpers::hasTag (*child, "size"))
        {
            setSize (XmlHelpers::getInt (*child, "width", 0), XmlHelpers::getInt (*child, "height", 0));
        }
    }

    // setImageFromResource ran updateFonts before this element's fontHeight and firstASCII were
    // read; this pass uses them.
    updateFonts();
    repaint();
}

int GFXDisplay::getValueType()
{
    return ParameterController::stringValue;
}

float GFXDisplay::getValueAsFloat()
{
    return text.getFloatValue();
}

juce::String GFXDisplay::getValueAsString()
{
    return text;
}

int GFXDisplay::getControllerKind()
{
    return valueEditorKind;
}

//==============================================================================
bool GFXDisplay::keyPressed (const juce::KeyPress& key)
{
    // Every key is consumed, even ones that change nothing; each branch edits through setText and
    // moves the caret, which is clamped to 0..length afterwards.
    const int position = caretPosition;

    if (key == juce::KeyPress::returnKey)
    {
        endEdit (true);
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        setText (savedText);
        endEdit (true);
        return true;
    }

    // Edits change the display's own text, never what a blink shows in its place.
    if (key == juce::KeyPress::backspaceKey)
    {
        // At position 0 the first substring is empty, so the text stays as it is and the caret is
        // clamped back to 0.
        setText (text.substring (0, position - 1) + text.substring (position));
        caretPosition = position - 1;
    }
    else if (key == juce::KeyPress::deleteKey)
    {
        setText (text.substring (0, position) + text.substring (position + 1));
    }
    else if (key == juce::KeyPress::homeKey)
    {
        caretPosition = 0;
    }
    else if (key == juce::KeyPress::endKey)
    {
        caretPosition = text.length();
    }
    else if (key == juce::KeyPress::leftKey)
    {
        caretPosition = position - 1;
    }
    else if (key == juce::KeyPress::rightKey)
    {
        caretPosition = position + 1;
    }
    else if (key.getKeyCode() >= firstASCII && key.getKeyCode() <= lastCode)
    {
        // Only key codes the strip has glyphs for are inserted; the key's text character is
        // preferred, its key code used when it carries none.
        const auto typed = key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar) key.getKeyCode();
        setText (text.substring (0, position) + juce::String::charToString (typed) + text.substring (position));
        caretPosition = position + 1;
    }

    caretPosition = juce::jlimit (0, text.length(), caretPosition);
    updateFirstVisibleChar();
    restartCaret();
    caretPhase = true;
    repaint();
    return true;
}

void GFXDisplay::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TextEditor::backgroundColourId));

    if (! fontImage.isValid())
    {
        g.setColour (juce::Colours::black);
        g.drawText (shownText, getLocalBounds(), juce::Justification (centredLeftJustification), true);
        return;
    }

    if (characterWidth < 1 || fontHeight < 1)
        return;

    // Example: width 100 and glyphs 8 wide give 12 cells and a 2-pixel margin on each side.
    const int cells = getWidth() / characterWidth;
    const int x0 = (getWidth() - cells * characterWidth) / 2;
    const int y0 = (getHeight() - fontHeight) / 2;
    const int length = shownText.length();
    const bool caretShown = hasKeyboardFocus (false) && caretPhase && editionState;

    int first = firstVisibleChar;
    // Centred text shorter than the window starts left of index 0: 4 characters in 12 cells with
    // firstVisibleChar 0 give first -4, so cells 0 to 3 draw spaces.
    if (justification && length < cells)
        first -= (cells - length) / 2;

    for (int cell = 0; cell < cells; ++cell)
    {
        const int index = first + cell;
        const auto character = index >= 0 && index < length ? shownText[index] : (juce::juce_wchar) ' ';
        const int row = glyphRowFor (character, caretShown && index == caretPosition);

        if (row >= 0)
            g.drawImage (fontImage, x0 + cell * characterWidth, y0, characterWidth, fontHeight, 0, row, characterWidth,
                         fontHeight);
    }
}

int GFXDisplay::glyphRowFor (juce::juce_wchar character, bool withCaret) const
{
    if (glyphCount < 1)
        return -1;

    const int code = (int) character;
    // Codes below firstASCII use glyph 0 and codes above lastCode the last glyph. Example,
    // firstASCII 32: 'A' (65) is glyph 33, at row 33 * fontHeight, or (33 + glyphCount) *
    // fontHeight with the caret.
    const int glyph = code < firstASCII ? 0 : juce::jmin (code, lastCode) - firstASCII;

    // A strip whose first code lies above 127 holds no code we look up: draw its first glyph rather than
    // reach outside it.
    const int cell = juce::jlimit (0, glyphCount - 1, glyph) + (withCaret ? glyphCount : 0);
    return cell * fontHeight;
}

void GFXDisplay::focusGained (FocusChangeType)
{
    firstVisibleChar = 0;
    // Editing starts with the caret after the last character; savedText is what Escape restores
    // and what endEdit compares against.
    caretPosition = text.length();
    updateFirstVisibleChar();
    restartCaret();
    savedText = text;
    repaint();
}

void GFXDisplay::focusLost (FocusChangeType)
{
    // The focus has gone where the user put it (a click on another control); it is not moved on from here.
    endEdit (false);
}

void GFXDisplay::endEdit (bool handFocusOn)
{
    caretPosition = 0;
    firstVisibleChar = 0;
    // The caret timer stops here; focusGained restarts it for the next edit.
    stopTimer();

    if (savedText != text)
    {
        // The edit is committed now, so that the focus change that may follow cannot commit it again.
        savedText = text;
        const SafePointer<GFXDisplay> self (this);

        // Listeners are told last-added first; a listener may remove listeners or delete the
        // display, so the index is checked and the display's survival tested after each call.
        for (int i = listeners.size(); --i >= 0;)
        {
            if (i < listeners.size())
                listeners.getUnchecked (i)->gfxDisplayTextChanged (*this);

            if (self == nullptr)
                return;
        }

        sendParameterControllerChangeMessage (getConnectedToParameter());

        if (self == nullptr)
            return;
    }

    if (handFocusOn && hasKeyboardFocus (false))
        moveKeyboardFocusToSibling (true);

    repaint();
}

void GFXDisplay::visibilityChanged()
{
    // Base links first, then the class's own slots, which updateToParametersValues does not cover.
    updateToParametersValues();

    if (editionStateParameter != nullptr)
        setEditionState (editionStateParameter->getValueAsBool());

    for (int index = 0; index < numBlinkSlots; ++index)
        if (blinkSlots[(size_t) index].parameter != nullptr)
            applyBlinkSlot (index);
}

void GFXDisplay::timerCallback()
{
    // Without focus the timer only repaints, keeping whatever caret phase was left.
    if (hasKeyboardFocus (false))
        caretPhase = ! caretPhase;

    repaint();
}

void GFXDisplay::restartCaret()
{
    // startTimer on a running timer restarts its period, so each key press begins a full on phase.
    startTimer (editingCaretPeriodMs);
}

void GFXDisplay::applyBlinkSlot (int index)
{
    const auto& slot = blinkSlots[(size_t) index];
    setBlinking (index, slot.parameter->getValueAsBool(), slot.timeMs, slot.text, slot.blinkText);
}
