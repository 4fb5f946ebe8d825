#include "plugin/AudioProcessorEditorWrapper.h"

AudioProcessorEditorWrapper::AudioProcessorEditorWrapper (juce::AudioProcessor& owner, juce::Component& editor)
    : juce::AudioProcessorEditor (owner), wrappedEditor (editor)
{
    addAndMakeVisible (wrappedEditor);
    setSize (wrappedEditor.getWidth(), wrappedEditor.getHeight());
}

AudioProcessorEditorWrapper::~AudioProcessorEditorWrapper()
{
    wrappedEditor.setVisible (false);
}
