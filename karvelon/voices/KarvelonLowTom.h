#pragma once

#include "KarvelonTom.h"

/** The low tom: 132 Hz at tune ratio 1, starting 43 Hz higher, with a quick pitch fall. */
class KarvelonLowTom : public KarvelonTom
{
public:
    KarvelonLowTom();
};
