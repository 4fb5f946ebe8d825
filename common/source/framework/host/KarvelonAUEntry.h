#pragma once

#include "host/JuceAU.h"

/**
    The unit's component entry: every request of the host comes through it.

    Open (selector -1) makes a JuceAU for the instance, under the process's component-open lock, and
    stores it as the instance's storage; any other request goes to the unit's dispatch. A thrown
    std::bad_alloc returns -108, a thrown status its value, anything else thrown -1.
*/
extern "C" ComponentResult KarvelonAUEntry (ComponentParameters* params, JuceAU* self);
