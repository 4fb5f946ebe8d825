#include "plugin/AudioProcessorEditorWrapper.h"

AudioProcessorEditorWrapper::AudioProcessorEditorWrapper (juce::AudioProcessor& owner, juce::Component& editor)
    : juce::AudioProcessorEditor (owner), wrappedEditor (editor)
{
    // The editor hands the keyboard focus back to its parent after a menu: the wrapper takes it itself,
    // or JUCE would pass it on to the first child that wants it, and a text display would start editing.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (wrappedEditor);
    setSize (wrappedEditor.getWidth(), wrappedEditor.getHeight());
}

AudioProcessorEditorWrapper::~AudioProcessorEditorWrapper()
{
    wrappedEditor.setVisible (false);
}
