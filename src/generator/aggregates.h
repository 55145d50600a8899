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

struct ELEMENT_ENTRY {
    int32_t aggregate;  // index into the generator's functions
    TERM key;
};

struct AGGREGATE_ATOM_INFO {
    int32_t aggregate = -1;
    int32_t lower = 0, upper = 0;  // guard values
    bool lowerInclusive = true, upperInclusive = true;
};

struct GENERATOR_AGGREGATES {
    std::vector<std::unique_ptr<AGGREGATEFUNCTION>> functions;
    std::vector<const GROUND_SET*> sets;
    std::vector<std::vector<int32_t>> atomsOf;  // per function: its aggregate atoms
    std::vector<uint32_t> elementStart;         // CSR over atoms
    std::vector<ELEMENT_ENTRY> elements;
    std::vector<int32_t> infoOf;  // per atom: index into infos, -1 for other atoms
    std::vector<AGGREGATE_ATOM_INFO> infos;
};
