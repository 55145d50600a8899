// A GROUND_LITERAL from an atom number and a sign. The atom field is 31
// bits wide; atom numbers stay below MAX_GROUND_ATOMS, and the mask (which
// keeps every such number as it is) lets the compiler see that it fits.
#pragma once

#include "program/ground.h"

inline GROUND_LITERAL groundLiteral(int atom, bool negative) {
    return GROUND_LITERAL{atom & MAX_GROUND_ATOMS, negative};
}
