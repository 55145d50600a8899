// Aggregate atoms and the aggregate functions they carry.
#pragma once

#include <climits>
#include <map>
#include <memory>

#include "program/rule.h"

enum AGGREGATE_KIND {
    AGG_ANY = 0,
    AGG_AVG = 1,
    AGG_COUNT = 2,
    AGG_MAX = 3,
    AGG_MIN = 4,
    AGG_SUM = 5,
    AGG_TIMES = 6,
};

const char* aggregateKindName(int kind);

// An element of a ground aggregate set: its TERM and the ground atom
// number of its atom.
using GROUND_SET = std::map<TERM, int, TermLess>;

class AGGREGATEFUNCTION {
public:
    virtual ~AGGREGATEFUNCTION() = default;
    virtual std::unique_ptr<AGGREGATEFUNCTION> clone() const = 0;

    TERMS variables;
    CONJUNCTION conjunction;
    int groundSetIndex = 0;
    std::unique_ptr<GROUND_SET> groundSet;
    int lower = 0;
    int upper = 0;
    int kind = AGG_COUNT;

    // The ground set, own or from GROUND_SET_TABLE; null when none.
    const GROUND_SET* set() const;
};

struct AGGREGATE_ATOM {
    std::unique_ptr<AGGREGATEFUNCTION> function;  // null when functionIndex names it
    int functionIndex = -1;                       // index in AGGREGATE_FUNCTION_TABLE
    TERM lowerGuard;
    TERM upperGuard;
    bool lowerInclusive = true;
    bool upperInclusive = true;
    bool assignment = false;

    AGGREGATE_ATOM() = default;
    AGGREGATE_ATOM(const AGGREGATE_ATOM& other);
    AGGREGATE_ATOM& operator=(const AGGREGATE_ATOM& other);
    const AGGREGATEFUNCTION* functionObject() const;
};

// Instance of an aggregate atom under a substitution.
std::unique_ptr<AGGREGATE_ATOM> instantiateAggregateAtom(const AGGREGATE_ATOM& a, const TERM* substitution, int pass);
int compareAggregateAtoms(const AGGREGATE_ATOM& a, const AGGREGATE_ATOM& b);

// Ground aggregate sets and interned aggregate functions, filled while
// grounding and read by the model generator.
extern std::vector<GROUND_SET> GROUND_SET_TABLE;
extern std::vector<std::unique_ptr<AGGREGATEFUNCTION>> AGGREGATE_FUNCTION_TABLE;
