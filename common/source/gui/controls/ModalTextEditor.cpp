/*
 * Lifts a text editor out of its parent onto the desktop while it is edited and puts it back
 * afterwards. focusGained saves the parent, bounds and text before lifting it; focusLost restores
 * parent and bounds and, when the text differs from the saved text, schedules handleAsyncUpdate,
 * which tells the listeners once the focus change is over.
 */
#include "ModalTextEditor.h"

// A password character of 0 shows the typed text as it is.
ModalTextEditor::ModalTextEditor (const juce::String& name) : juce::TextEditor (name, 0)
{
    setPopupMenuEnabled (false);
    setSelectAllWhenFocused (true);
    setOpaque (true);
    // Listening to itself is how Return and Escape end the edit.
    addListener (this);
}

ModalTextEditor::~ModalTextEditor()
{
    removeListener (this);
}

void ModalTextEditor::setTextColour (const juce::Colour& colour)
{
    textColour = colour;
    updateTextColour();
}

void ModalTextEditor::setFocusedTextColour (const juce::Colour& colour)
{
    focusedTextColour = colour;
    updateTextColour();
}

void ModalTextEditor::updateTextColour()
{
    setColour (juce::TextEditor::textColourId, isOnDesktop() ? focusedTextColour : textColour);

    // Existing text keeps the colour it was typed in until the font is applied again.
    applyFontToAllText (getFont());
}

void ModalTextEditor::addModalTextEditorListener (ModalTextEditorListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void ModalTextEditor::removeModalTextEditorListener (ModalTextEditorListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void ModalTextEditor::focusGained (FocusChangeType cause)
{
    if (! isOnDesktop())
    {
        savedParent = getParentComponent();
        savedBounds = getBounds();
        savedText = getText();
        // Being on the desktop marks the editor as floating: isOnDesktop picks the focused colour
        // and keeps a second focusGained from saving again.
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        updateTextColour();
        grabKeyboardFocus();
    }

    // The library's own handling selects all the text and shows the caret.
    juce::TextEditor::focusGained (cause);
}

void ModalTextEditor::focusLost (FocusChangeType cause)
{
    if (isOnDesktop() && savedParent != nullptr)
    {
        savedParent->addAndMakeVisible (this);
        updateTextColour();
        setBounds (savedBounds);
        moveKeyboardFocusToSibling (true);
        setHighlightedRegion ({});
    }

    // Deferred, so listeners run after this focus change and may move or delete the editor.
    if (getText() != savedText)
        triggerAsyncUpdate();

    juce::TextEditor::focusLost (cause);
}

void ModalTextEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    focusLost (FocusChangeType::focusChangedDirectly);
}

void ModalTextEditor::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    setText (savedText, true);
    focusLost (FocusChangeType::focusChangedDirectly);
}

void ModalTextEditor::handleAsyncUpdate()
{
    // The last added first; a listener may remove listeners or delete the editor.
    juce::Component::SafePointer<ModalTextEditor> alive (this);

    for (int i = listeners.size(); --i >= 0;)
    {
        if (alive == nullptr)
            return;

        // A listener may have removed others; indices past the shrunk end are skipped.
        if (i < listeners.size())
            listeners.getUnchecked (i)->modalTextEditorTextChanged (*this);
    }
}
