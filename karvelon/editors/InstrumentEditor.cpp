/*
 * Supplies the about box, built from the plug-in this editor edits.
 */
#include "InstrumentEditor.h"

#include "editor/InstrumentAboutComponent.h"
#include "plugin/BasePlugin.h"

std::unique_ptr<juce::Component> InstrumentEditor::createAboutComponent()
{
    return std::make_unique<InstrumentAboutComponent> (plugin);
}
