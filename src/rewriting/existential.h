// Analysis of programs with existential rules: which invented values
// (nulls) can reach each argument position, the test that the program is
// shy (so that grounding it terminates), and the query kernel that bounds
// the instantiator's passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "program/rule.h"

// A null: the FUNCTIONAL_TERM_TABLE index of a function term written as a
// head argument (each existential head variable has one of its own).
using NULL_SET = std::set<uint32_t>;

// Per slot (one per rule from position k of RULES on, then one for the
// query when it has at least two literals), per atom entry (head atoms with
// arguments, then body literals with arguments), per argument position:
// the nulls that can stand there.
struct POSITION_SETS {
    struct ENTRY {
        const ATOM* atom = nullptr;
        std::vector<NULL_SET> positions;
    };
    struct SLOT {
        std::vector<ENTRY> entries;
        size_t headEntries = 0;  // body entries follow
    };
    std::vector<SLOT> slots;
    bool hasQuerySlot = false;
    size_t firstRule = 0;  // k

    const SLOT* querySlot() const { return hasQuerySlot ? &slots.back() : nullptr; }
};

// Creates the slots and their empty sets over RULES from k and QUERY.
void initPositionSets(POSITION_SETS& positionSets, size_t k);
// Creates the sets (initPositionSets) and fills them with their least
// solution.
void analyseExistentialRules(POSITION_SETS& positionSets, size_t k);
// No rule joins nulls across body atoms, neither through one variable in
// two atoms nor through two head variables that the same null attacks.
bool isShy(const POSITION_SETS& positionSets, size_t k);
// The number of existential query variables that occur in two or more
// query atoms and are attacked, plus those declared but absent from the
// query's literals; 0 without existential query variables.
int computeQueryKernel(const POSITION_SETS& positionSets, size_t k);

// The query kernel that the instantiator reads under "-exists".
extern int DEFAULT_KERNEL;
