#pragma once

#include "ModalTextEditorListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A text entry that floats above the window as a temporary desktop window while it has the keyboard
    focus, and returns to its place in its parent when it loses it. An edit that ends with a changed
    text is reported to its listeners asynchronously; Escape restores the text the edit started with,
    so nothing is reported.
*/
class ModalTextEditor : public juce::TextEditor, private juce::TextEditor::Listener, private juce::AsyncUpdater
{
public:
    explicit ModalTextEditor (const juce::String& name);
    ~ModalTextEditor() override;

    /** The text colour while the editor is in its place. */
    void setTextColour (const juce::Colour& colour);

    /** The text colour while the editor floats, being edited. */
    void setFocusedTextColour (const juce::Colour& colour);

    /** Colours the text (all of it) for where the editor is now. */
    void updateTextColour();

    /** Appends a listener; null is ignored. */
    void addModalTextEditorListener (ModalTextEditorListener* listener);

    /** Removes the listener's first occurrence. */
    void removeModalTextEditorListener (ModalTextEditorListener* listener);

    //==============================================================================
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    void textEditorTextChanged (juce::TextEditor&) override {}

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    void textEditorFocusLost (juce::TextEditor&) override {}

    void handleAsyncUpdate() override;

    juce::Colour focusedTextColour;
    juce::Colour textColour;
    juce::Array<ModalTextEditorListener*> listeners;
    juce::Component::SafePointer<juce::Component> savedParent;
    juce::Rectangle<int> savedBounds;
    juce::String savedText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalTextEditor)
};
