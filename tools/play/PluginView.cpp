/*
 * Wraps the plug-in's editor in a component of the same size, with this view and the optional
 * adapter both listening to it, and takes both listeners off again on destruction.
 */
#include "PluginView.h"

PluginView::PluginView (juce::AudioProcessor& plugin, juce::ComponentListener* adapterToTell) : adapter (adapterToTell)
{
    editor.reset (plugin.createEditorIfNeeded());

    // With no editor the view keeps a small fixed size and adds no listeners, which the
    // destructor's early return relies on.
    if (editor == nullptr)
    {
        setSize (300, 40);
        return;
    }

    addAndMakeVisible (*editor);
    editor->addComponentListener (this);

    if (adapter != nullptr)
        editor->addComponentListener (adapter);

    setSize (editor->getWidth(), editor->getHeight());
}

PluginView::~PluginView()
{
    if (editor == nullptr)
        return;

    // The editor is deleted only after this body runs, so both listeners come off while it still
    // exists.
    editor->removeComponentListener (this);

    if (adapter != nullptr)
        editor->removeComponentListener (adapter);
}

void PluginView::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The view takes the editor's size and keeps its top-left corner, so the window grows downwards.
    if (wasResized && &component == editor.get())
        setSize (editor->getWidth(), editor->getHeight());
}
