#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    What a host's editor view does with a unit's plug-in: asks it for its editor, shows it, and follows
    the editor's size, keeping its own top edge where it is. The adapter listens to the editor as well, as
    it does in a host's view.

    The plug-in keeps its editor for its whole life; this view only holds the window onto it and lets it go
    first, before the unit closes.
*/
class PluginView final : public juce::Component, private juce::ComponentListener
{
public:
    /** adapter: the unit's listener to the editor; may be null. */
    PluginView (juce::AudioProcessor& plugin, juce::ComponentListener* adapter);
    ~PluginView() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    juce::ComponentListener* const adapter;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (PluginView)
};
