// The randomizer's share of the drum machine's events.

#include "DrumMachine.h"

bool DrumMachine::processRandomizerEvent (int)
{
    return false;
}
