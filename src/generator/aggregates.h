// The generator's own view of the aggregates of its program: copies of the
// aggregate functions (so that repeated and nested searches start from the
// bounds grounding left), their element atoms and the guards of each
// aggregate atom.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "program/aggregate.h"
#include "program/ground.h"
#include "generator/ids.h"

// One of the generator's aggregate functions, and one aggregate atom's
// guards.
using AGGREGATE_ID = TYPED_ID<struct GENERATOR_AGGREGATE_TAG>;
using AGGREGATE_INFO_ID = TYPED_ID<struct AGGREGATE_INFO_TAG>;

struct ELEMENT_ENTRY {
    AGGREGATE_ID aggregate;
    TERM key;
};

struct AGGREGATE_ATOM_INFO {
    AGGREGATE_ID aggregate{-1};
    int32_t lower = 0, upper = 0;  // guard values
    bool lowerInclusive = true, upperInclusive = true;
};

struct GENERATOR_AGGREGATES {
    ID_VECTOR<AGGREGATE_ID, std::unique_ptr<AGGREGATEFUNCTION>> functions;
    ID_VECTOR<AGGREGATE_ID, const GROUND_SET*> sets;
    ID_VECTOR<AGGREGATE_ID, std::vector<int32_t>> atomsOf;  // its aggregate atoms
    // The elements atom a is in: elements[elementStart[a] .. elementStart[a + 1]).
    ID_VECTOR<ATOM_ID, uint32_t> elementStart;
    std::vector<ELEMENT_ENTRY> elements;
    ID_VECTOR<ATOM_ID, AGGREGATE_INFO_ID> infoOf;  // -1 for other atoms
    ID_VECTOR<AGGREGATE_INFO_ID, AGGREGATE_ATOM_INFO> infos;

    // The guards of an aggregate atom the generator decides from its
    // elements, null for any other atom.
    const AGGREGATE_ATOM_INFO* guardsOf(ATOM_ID atom) const {
        AGGREGATE_INFO_ID i = infoOf[atom];
        return i.valid() ? &infos[i] : nullptr;
    }
};
