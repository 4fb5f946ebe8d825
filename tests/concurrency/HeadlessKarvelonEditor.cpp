#include "Karvelon.h"

// The thread-sanitizer build compiles the product without the user interface library: there the product
// makes no editor, as a plug-in without a window does.
std::unique_ptr<PluginEditorComponent> Karvelon::createBasePluginEditor()
{
    return nullptr;
}
