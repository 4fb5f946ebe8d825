/*
 * Builds the high tom from the four KarvelonTom constants.
 */
#include "KarvelonHiTom.h"

KarvelonHiTom::KarvelonHiTom() : KarvelonTom (0.0001, 199.0, 15.0, 0.955) {}
