#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    What the plug-in knows of its editor: a component that it creates once, owns for its whole life and
    then lets finish its set-up. The framework stops here so that it does not depend on the skinned
    editor's library; the editor itself derives from this.
*/
class PluginEditorComponent : public juce::Component
{
public:
    /** Finishes what needs the whole editor (its about box); called once, right after creation. */
    virtual void initialize() = 0;
};
