// The neighbourhood of an atom: what propagation on an event of the atom
// can read. It reads the rules and constraints in which the atom occurs
// and their atoms; for a rule, the support of its head atoms as well,
// which the rules with those atoms in their heads make up. A turn of the
// PT pass reads its atom's rules and constraints only (their states, for
// the scores), without the supports.
//
// The relation is symmetric, and the kept lookahead outcomes, the kept
// pass and the shared forcing rest on it being walked the same way
// everywhere: this is the one place that walks it.
#pragma once

#include <cstdint>

#include "generator/constraints.h"
#include "generator/lookahead_view.h"
#include "generator/occurrences.h"
#include "generator/rules.h"

// Calls visit.atom(a) for every atom of the neighbourhood of `z` (an atom
// may come more than once), z first. Before a rule's atoms are walked
// visit.rule(r) is asked, before the supports of an occurring rule's heads
// visit.supports(r), before a constraint's atoms visit.constraint(c): a
// visitor that has walked them already says no.
template <bool SUPPORTS, class VISITOR>
inline void forNeighbourhood(const LOOKAHEAD_PROGRAM& program, int32_t z, VISITOR& visit) {
    const RULE_COUNTERS& rules = program.ruleCounters;
    const OCC_BLOCK& lists = program.occurrences;
    auto ruleAtoms = [&](int32_t rule) {
        if (!visit.rule(rule)) return;
        for (int32_t a : rules.atomsOf(rule)) visit.atom(a);
    };
    auto occurring = [&](int32_t rule) {
        if constexpr (SUPPORTS) {
            if (!visit.supports(rule)) return;
            ruleAtoms(rule);
            for (int32_t h : rules.heads(rule)) {
                for (int32_t r : lists.of(h)[OCC_HEAD]) ruleAtoms(r);
            }
        } else {
            ruleAtoms(rule);
        }
    };
    auto constraintAtoms = [&](int32_t c) {
        if (!visit.constraint(c)) return;
        for (int32_t a : program.constraintCounters.atomsOf(c)) visit.atom(a);
    };
    visit.atom(z);
    const ATOM_OCCURRENCES occ = lists.of(z);
    for (int32_t r : occ[OCC_HEAD]) occurring(r);
    for (int32_t r : occ[OCC_POSITIVE_BODY]) occurring(r);
    for (int32_t r : occ[OCC_NEGATIVE_BODY]) occurring(r);
    for (int32_t c : occ[OCC_CONSTRAINT_POSITIVE]) constraintAtoms(c);
    for (int32_t c : occ[OCC_CONSTRAINT_NEGATIVE]) constraintAtoms(c);
}

// The same for a visitor of the atoms alone, which walks every rule and
// constraint.
template <bool SUPPORTS, class F>
inline void forNeighbourhoodAtoms(const LOOKAHEAD_PROGRAM& program, int32_t z, F f) {
    struct EVERY {
        F& f;
        void atom(int32_t a) { f(a); }
        static bool rule(int32_t) { return true; }
        static bool supports(int32_t) { return true; }
        static bool constraint(int32_t) { return true; }
    } visit{f};
    forNeighbourhood<SUPPORTS>(program, z, visit);
}
