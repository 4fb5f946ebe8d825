#include "KarvelonEditor.h"

#include "Karvelon.h"

KarvelonEditor::KarvelonEditor (Karvelon* plugin) : DrumMachineEditor (plugin) {}
