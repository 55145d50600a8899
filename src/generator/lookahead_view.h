// What the lookahead reads of its generator, handed over once; what it
// names outlives the lookahead. (How it changes the generator:
// lookahead_trials.h.)
#pragma once

#include <cstdint>
#include <vector>

#include "generator/assignment.h"
#include "generator/ids.h"

class OCC_LIST;
struct OCC_BLOCK;
class RULE_COUNTERS;
class CONSTRAINT_COUNTERS;
class UNFOUNDED_SET_CHECK;
class GENERATOR_WEAK_CONSTRAINTS;
struct AGGREGATE_TABLES;
struct GENERATOR_SETTINGS;
struct INTERPRETATION;
struct COST;

// The program as a lookahead reads it: per atom the rules with it in the
// head, in the positive and in the negative body, the constraints with it
// positive and negated, and the rules' and constraints' atoms and counters.
// (The lists as one block as well: a walk over all of an atom's lists
// reads its line once.)
struct LOOKAHEAD_PROGRAM {
    const OCC_BLOCK& occurrences;
    const OCC_LIST& headOcc;
    const OCC_LIST& posOcc;
    const OCC_LIST& negOcc;
    const OCC_LIST& conPosOcc;
    const OCC_LIST& conNegOcc;
    const RULE_COUNTERS& ruleCounters;
    const CONSTRAINT_COUNTERS& constraintCounters;
};

// The lookahead heuristics' generator: the program, the assignment (values,
// the value trail, the UNDEFINED atoms), the support counters, per atom
// whether it is an aggregate atom and its component, the settings and the
// run's shape (its atoms, weak-constraint levels, aggregates, the
// unfounded-set check, the well-founded run), the search level, the
// running and the best cost, the chosen atoms, and for the lookahead
// cache the aggregates, the check and the weak constraints it reads.
// It only reads what it names, but for the aggregate tables, where the
// lookahead cache records its reads: a lookahead changes the generator
// only through its LOOKAHEAD_TRIALS (lookahead_trials.h).
struct LOOKAHEAD_VIEW {
    LOOKAHEAD_PROGRAM program;
    const ASSIGNMENT& assignment;
    const ID_VECTOR<ATOM_ID, int32_t>& support;
    const ID_VECTOR<ATOM_ID, uint8_t>& isAggregateAtom;
    const ID_VECTOR<ATOM_ID, int32_t>& atomComponent;  // -1 outside the graph
    const GENERATOR_SETTINGS& settings;
    const int& atomCount;
    const int& levels;
    const int& level;
    const bool& aggregatesPresent;
    const bool& anyWeakConstraint;
    const bool& unfoundedChecking;
    const bool& wellFounded;
    const AGGREGATE_TABLES& aggregates;  // null without aggregate atoms
    const UNFOUNDED_SET_CHECK& unfounded;
    const GENERATOR_WEAK_CONSTRAINTS& weak;
    const OCC_LIST& weakPosOcc;
    const OCC_LIST& weakNegOcc;
    INTERPRETATION* const& interp;  // the running cost is interp->cost
    const COST& bestCost;
    const bool& optimumKnown;
    const std::vector<int32_t>& chosenAtoms;

    int value(int atom) const { return assignment.value(atom); }
};
