// The stability test of candidate models for programs that are not
// head-cycle-free: a candidate is an answer set only when no non-empty set of
// its true atoms is unfounded. A linear support fixpoint first removes every
// true atom supported from outside the remaining set; what is left becomes a
// satisfiability problem (sat_checker.h) whose solutions are unfounded sets.
//
// MODEL_CHECK_MODE picks the strategy: 0 whole program, 1 component by
// component of the ground dependency graph, 5 the fixpoint then a graph over
// the restricted rules, 9 the inner problem over all true atoms at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <vector>

#include "checker/sat_checker.h"
#include "generator/settings.h"
#include "program/ground.h"
#include "rewriting/depgraph.h"

// Run-wide statistics of "-stats++", reset only with the run.
extern unsigned MAX_INNER_MC_ATOMS;
extern double WORST_INNER_MC_TIME;
extern double WORST_MC_TIME;
void resetModelChecker();

// How the problem left after the fixpoint is decided.
enum INNER_MODE {
    INNER_MODE_NONE = 0,    // head-cycle-free: never reaches the inner check
    INNER_MODE_NESTED = 1,  // a nested model generator (no mode selects it)
    INNER_MODE_SAT = 2,
};

// The candidate as the checks read it: values per atom (atoms beyond the
// array count as UNDEFINED) and the chosen-true flags (one per value).
struct MC_CANDIDATE {
    const int* values = nullptr;
    size_t atomCount = 0;
    const uint8_t* chosen = nullptr;

    int value(int a) const {
        return a >= 0 && static_cast<size_t>(a) < atomCount ? values[static_cast<size_t>(a)] : TV_UNDEFINED;
    }
    bool isTrue(int a) const { return isTrueValue(value(a)); }
    bool trueOrMustBeTrue(int a) const { return isTrueOrMustBeTrue(value(a)); }
    bool isFalse(int a) const { return value(a) == TV_FALSE; }
    bool isChosen(int a) const {
        return chosen && a >= 0 && static_cast<size_t>(a) < atomCount && chosen[static_cast<size_t>(a)];
    }
};

// One byte per atom with the number of set bytes; `list` remembers which
// bytes were set so that clearing costs only what was used.
struct CANDIDATE_SET {
    std::vector<uint8_t> member;
    std::vector<int32_t> list;
    unsigned count = 0;

    bool contains(int a) const {
        return a >= 0 && static_cast<size_t>(a) < member.size() && member[static_cast<size_t>(a)];
    }
    void insert(int a) {
        member[static_cast<size_t>(a)] = 1;
        list.push_back(a);
        ++count;
    }
    void erase(int a) {
        member[static_cast<size_t>(a)] = 0;
        --count;
    }
    // Empty, with room for atoms 0 .. atomCount - 1.
    void reset(size_t atomCount);
};

// A list of rules of a container: all of them, or the given indices.
struct RULE_RANGE {
    const std::vector<GROUND_RULE>* rules = nullptr;
    const int32_t* indices = nullptr;  // null: every rule in order
    uint32_t count = 0;

    static RULE_RANGE all(const std::vector<GROUND_RULE>& r) {
        return {&r, nullptr, static_cast<uint32_t>(r.size())};
    }
    static RULE_RANGE of(const std::vector<GROUND_RULE>& r, const COMPONENT_RULES& c) {
        return {&r, c.first, c.count};
    }
    const GROUND_RULE& operator[](uint32_t i) const {
        return (*rules)[indices ? static_cast<size_t>(indices[i]) : i];
    }
};

// True when the candidate is stable. Called by the model generator on
// complete candidates and on partial interpretations.
bool modelCheck(const INTERPRETATION& candidate, const std::vector<GROUND_RULE>& rules, bool headCycleFree,
                DEPGRAPH* graph, const uint8_t* chosen);

bool checkProgram(DEPGRAPH* graph, const std::vector<GROUND_RULE>& rules, const MC_CANDIDATE& candidate,
                  bool withPartialCheck, int innerMode);
bool checkComponent(DEPGRAPH& graph, const MC_CANDIDATE& candidate, int component, int innerMode);
bool innerCheckComponent(const RULE_RANGE& componentRules, const MC_CANDIDATE& candidate, CANDIDATE_SET& x,
                         unsigned count, int innerMode);

// The true or must-be-true atoms (aggregates excepted) of all atoms, or of
// the given atoms.
void initialSet(CANDIDATE_SET& x, const MC_CANDIDATE& candidate);
void initialSet(CANDIDATE_SET& x, const MC_CANDIDATE& candidate, const DEPGRAPH_LIST& atoms);
// Removes from x every atom that some rule supports from outside x.
void removeSupportedAtoms(CANDIDATE_SET& x, const RULE_RANGE& rules, const MC_CANDIDATE& candidate);

// The rule restricted to the atoms of x, as a rule (clause form false) or
// with head and body exchanged (clause form true); an empty head makes a
// constraint. False when the rule says nothing about x.
bool restrictRuleToCandidates(const GROUND_RULE& rule, const MC_CANDIDATE& candidate, const CANDIDATE_SET& x,
                              bool clauseForm, INNER_PROGRAM& out);
// The inner problem of x in clause form: its solutions are the unfounded
// sets inside x holding a chosen or must-be-true atom. Returns the number
// of restricted rules.
int buildInnerProgram(const RULE_RANGE& rules, const MC_CANDIDATE& candidate, const CANDIDATE_SET& x,
                      INNER_PROGRAM& out);
bool runNestedModelGenerator(const RULE_RANGE& rules, const MC_CANDIDATE& candidate, const CANDIDATE_SET& x);

void clearAtomFlags(std::vector<uint8_t>& flags);

// The three statistics lines (standard error by default).
void printModelCheckStatistics(std::ostream& os = std::cerr);
// Called once after the first printed answer set; nothing to do.
void firstModelHook(const ATOMSET* facts, const INTERPRETATION* model);

// This checker as the model generator's stability check (with its
// statistics lines).
STABILITY_CHECK& modelChecker();
