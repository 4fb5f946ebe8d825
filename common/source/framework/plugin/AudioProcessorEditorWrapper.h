#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    What the host's window holds: a thin editor that shows the plug-in's long-lived editor.

    The plug-in owns its editor for its whole life, so the editor keeps its state while the host opens
    and closes windows. The wrapper adds the editor as its child, takes its size, and only hides it when
    the host closes the window.
*/
class AudioProcessorEditorWrapper : public juce::AudioProcessorEditor
{
public:
    /** Shows editor inside a host window of owner; editor must outlive the wrapper. */
    AudioProcessorEditorWrapper (juce::AudioProcessor& owner, juce::Component& editor);

    /** Hides the editor; it stays alive in the plug-in. */
    ~AudioProcessorEditorWrapper() override;

    /** Draws nothing: the editor covers the whole wrapper. */
    void paint (juce::Graphics&) override {}

private:
    juce::Component& wrappedEditor;

    JUCE_DECLARE_NON_COPYABLE (AudioProcessorEditorWrapper)
};
