// The assignment of a run and its undo.
#include "generator/assignment.h"

#include <bit>
#include <cstring>
#ifdef ORVEX_LOOKAHEAD_CHECK
#include <cstdlib>
#include <iostream>
#endif

// Sets up, rolls back and tears down the assignment of one run, and lists the atoms still
// UNDEFINED. The value trail and the cost trail share their levels: openLevel puts a marker on
// both, and undoLevel unwinds both back to it. The UNDEFINED set is a two-level bitmap that stays
// off until startUndefinedSet builds it from the current values, so that call must follow start
// and come before sortedUndefinedAtoms.
INTERPRETATION* ASSIGNMENT::start(int atoms, int levels, const COST& cost) {
    interp = std::make_unique<INTERPRETATION>(levels, TV_UNDEFINED);
    interp->values.resize(static_cast<size_t>(atoms), TV_UNDEFINED);
    // Taken after the resize, which may move the buffer.
    values = interp->values.data();
    interp->cost = cost;
    literalHandledFalse.assign(2 * interp->values.size(), HANDLED_BYTE::NO);
    trailingOn = false;
    valueTrail.clear();
    costTrail.clear();
    undefinedBits.clear();
    undefinedSummary.clear();
    keepingUndefined = false;
    return interp.get();
}

void ASSIGNMENT::finish() {
    // The pointer that start returned dangles from here on.
    interp.reset();
    values = nullptr;
    literalHandledFalse.clear();
    trailingOn = false;
    valueTrail.clear();
    costTrail.clear();
    undefinedBits.clear();
    undefinedSummary.clear();
    keepingUndefined = false;
}

void ASSIGNMENT::undoLevel() {
    // Everything the loop writes through is held in locals: the handled
    // bytes could alias any member, which would reload them per entry.
    int* vals = values;
    HANDLED_BYTE* handled = literalHandledFalse.data();
    uint64_t* bits = keepingUndefined ? undefinedBits.data() : nullptr;
    uint64_t* summary = undefinedSummary.data();
    const VALUE_CHANGE* begin = valueTrail.data();
    const VALUE_CHANGE* p = begin + valueTrail.size();
    int mustBeTrue = 0;
    // Newest first, so an atom changed twice ends at its oldest value. For UNDEFINED,
    // MUST_BE_TRUE, TRUE within one level, the first step adds 1 to mustBeTrue and the second
    // takes it off again, a net change of 0.
    while (p != begin) {
        // Read field by field: a copy of the entry is one wide load that
        // is then split.
        --p;
        if (p->marker()) break;
        const ATOM_ID a = p->atom;
        const int old = p->oldValue;
        int& v = vals[a.index()];
        mustBeTrue -= v == TV_MUST_BE_TRUE;
        if (old == TV_UNDEFINED) {
            // Both literals' bytes in one store.
            constexpr uint16_t neither = 0;
            std::memcpy(handled + 2 * a.index(), &neither, sizeof neither);
            if (bits) {
                size_t w = wordOf(a);
                bits[w] |= bitOf(a);
                summary[w >> 6] |= uint64_t{1} << (w & 63);
            }
        } else {
            mustBeTrue += old == TV_MUST_BE_TRUE;
        }
        v = old;
    }
    // After a break p points at the marker, so the marker is dropped along with the level's
    // entries.
    valueTrail.resize(static_cast<size_t>(p - begin));
    interp->mustBeTrueCount += mustBeTrue;
    while (!costTrail.empty()) {
        auto [lv, old] = costTrail.back();
        costTrail.pop_back();
        if (lv < 0) break;
        interp->cost.sums[costSlot(lv)] = old;
    }
}

void ASSIGNMENT::startUndefinedSet() {
    size_t n = interp->values.size();
    // The extra word keeps the vector non-empty even for 0 atoms, which resumeUndefinedSet relies
    // on to tell that the set exists.
    size_t words = n / 64 + 1;
    undefinedBits.assign(words, 0);
    undefinedSummary.assign(words / 64 + 1, 0);
    keepingUndefined = true;
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(n))
        if (value(a) == TV_UNDEFINED) addUndefined(a);
}

void ASSIGNMENT::sortedUndefinedAtoms(std::vector<int32_t>& out, const uint8_t* only) const {
    out.clear();
    // Clearing the lowest set bit each time visits only non-zero words, in ascending order. Atom
    // 130 is bit 2 of word 2: summary bit 2 gives w = 2, then 2 * 64 + 2 = 130.
    for (size_t s = 0; s < undefinedSummary.size(); ++s)
        for (uint64_t sw = undefinedSummary[s]; sw != 0; sw &= sw - 1) {
            size_t w = s * 64 + static_cast<size_t>(std::countr_zero(sw));
            for (uint64_t bits = undefinedBits[w]; bits != 0; bits &= bits - 1) {
                int32_t a = static_cast<int32_t>(w * 64) + std::countr_zero(bits);
                if (!only || only[a]) out.push_back(a);
            }
        }
#ifdef ORVEX_LOOKAHEAD_CHECK
    // Checking build: the set is exactly the UNDEFINED atoms.
    size_t listed = 0;
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(interp->values.size())) {
        bool set = (undefinedBits[wordOf(a)] & bitOf(a)) != 0;
        if (set != (value(a) == TV_UNDEFINED)) {
            std::cerr << "undefined set differs at atom " << a.value() << std::endl;
            std::abort();
        }
        if (set && (!only || only[a.index()])) ++listed;
    }
    if (listed != out.size()) {
        std::cerr << "undefined set lists " << out.size() << " atoms, not " << listed << std::endl;
        std::abort();
    }
#endif
}
