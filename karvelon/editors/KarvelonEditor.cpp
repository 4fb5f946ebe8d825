#include "KarvelonEditor.h"

#include "Karvelon.h"

KarvelonEditor::KarvelonEditor (Karvelon* plugin) : DrumMachineEditor (plugin) {}

// The product's editor is made here, beside the editor, so that the product class itself needs no user
// interface library.
std::unique_ptr<PluginEditorComponent> Karvelon::createBasePluginEditor()
{
    return std::make_unique<KarvelonEditor> (this);
}
