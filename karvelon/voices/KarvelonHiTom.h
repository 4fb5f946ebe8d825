#pragma once

#include "KarvelonTom.h"

/** The high tom: 199 Hz at tune ratio 1, starting 15 Hz higher, with a slow pitch fall. */
class KarvelonHiTom : public KarvelonTom
{
public:
    KarvelonHiTom();
};
