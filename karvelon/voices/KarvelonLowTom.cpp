/*
 * Builds the low tom from the four KarvelonTom constants.
 */
#include "KarvelonLowTom.h"

KarvelonLowTom::KarvelonLowTom() : KarvelonTom (0.00045, 132.0, 43.0, 1.3645) {}
