// At a leaf of the search, the UNDEFINED atoms that an UNDEFINED aggregate
// atom may still support, through the positive bodies of open rules: the
// aggregate atom becomes true once the other atoms are false, so these are
// completed after the others (GENERATOR_CORE::completeBeforeDependents).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "generator/assignment.h"
#include "generator/ids.h"
#include "generator/occurrences.h"
#include "generator/rules.h"

class LEAF_DEPENDENTS {
public:
    // What the marking reads: rules by their positive bodies and heads.
    struct PROGRAM {
        const OCC_LIST& posOcc;
        const OCC_LIST& headOcc;
        const RULE_COUNTERS& rules;
        const ASSIGNMENT& assignment;
        const ID_VECTOR<ATOM_ID, uint8_t>& isAggregateAtom;
    };
    // Marks the UNDEFINED atoms reached from the UNDEFINED aggregate atoms
    // among `leafAtoms` through open rules, positive body to head; true
    // when there is one.
    bool mark(const PROGRAM& p, std::span<const int32_t> leafAtoms, size_t atomCount);
    bool marked(int32_t atom) const { return marks[static_cast<size_t>(atom)] != 0; }
    // Some rule with a head atom among them has its positive body complete
    // and is still open: the search has a choice there.
    bool haveChoice(const PROGRAM& p) const;
    // The marks undone (before the next leaf).
    void unmark() {
        for (int32_t a : atoms) marks[static_cast<size_t>(a)] = 0;
        atoms.clear();
    }
    void release() {
        atoms.clear();
        marks.clear();
    }

private:
    std::vector<int32_t> atoms;
    std::vector<uint8_t> marks;
};
