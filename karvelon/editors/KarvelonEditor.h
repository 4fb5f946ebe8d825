#pragma once

#include "DrumMachineEditor.h"

class Karvelon;

/** The product's editor: the drum-machine editor of a Karvelon, with nothing added. */
class KarvelonEditor : public DrumMachineEditor
{
public:
    explicit KarvelonEditor (Karvelon* plugin);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KarvelonEditor)
};
