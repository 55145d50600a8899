// The records of lookaheads (what propagation did, counted per field, and
// the costs with weak-constraint levels), the criteria that compare them,
// and the candidates the pass makes of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "generator/weak_costs.h"

// What propagation did, counted for the lookahead heuristics.
enum HEURISTIC_FIELD {
    HC_RESOLVED = 0,           // R: a MUST_BE_TRUE atom became TRUE
    HC_RESOLVED2,              // R2: ... with support counter 2
    HC_RESOLVED3,              // R3: ... with support counter 3
    HC_INTRODUCED,             // I: an atom became MUST_BE_TRUE
    HC_INTRODUCED2,            // I2
    HC_INTRODUCED3,            // I3
    HC_SATISFIED,              // S: a rule or constraint became satisfied
    HC_SATISFIED_FORCING,      // F
    HC_COMPLETED_BODIES,       // B
    HC_ASSIGNED,               // A: atoms assigned
    HC_CYCLE_RULES_COMPLETED,  // C
    HC_CYCLE_ATOMS_TRUE,       // D
    HC_FIELD_COUNT
};

// The counters of one lookahead and, with weak-constraint levels, its two
// costs: the running cost after it (LC) and the weights of the weak
// constraints it satisfied (WS), per level. The costs live in the
// heuristics' pool, so that copying a record allocates nothing.
struct HEURISTIC_COUNTERS {
    int32_t v[HC_FIELD_COUNT] = {};
    RECORD_COSTS costs;

    HEURISTIC_COUNTERS() = default;  // without costs
    explicit HEURISTIC_COUNTERS(RECORD_COST_POOL& pool) : costs(pool) {}
    bool hasCosts() const { return costs.present(); }
    void zero();
    void add(const HEURISTIC_COUNTERS& o);
    void multiply(const HEURISTIC_COUNTERS& o);
    void addScalar(int32_t k);
    void multiplyScalar(int32_t k);
    void setLookaheadCost(const COST& running);
    void addSatisfiedWeight(int level, uint64_t weight) {
        if (hasCosts()) costs.satisfied()[static_cast<size_t>(level - 1)] += weight;
    }
    // Lookahead cost (LC) or satisfied weak cost (WS) of two records; 0
    // when either has no costs.
    static int compareCosts(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y, bool lookaheadCost);
};

// Records the comparison of complementary candidates combines into, kept
// so that their costs need no new storage from one comparison to the next.
struct COMPARISON_SCRATCH {
    HEURISTIC_COUNTERS x, y, sum;
};

// Criteria that order candidates by one value each (the cost criteria by
// one per level) are compared through those values, worked out once per
// candidate (at most this many values).
constexpr size_t CANDIDATE_KEY_LIMIT = 16;

struct PT_CANDIDATE {
    int atom = 0;
    int polarity = 0;  // 0: make the atom true; 1: make it false
    HEURISTIC_COUNTERS positive;
    bool hasNegative = false;
    HEURISTIC_COUNTERS negative;
    int64_t key[CANDIDATE_KEY_LIMIT];  // per criterion, larger is better; set when the list is keyed
    // The cost criteria's keys leave out the running cost at the lookahead:
    // keys of two candidates compare as their records do when both were
    // looked ahead at the same running cost, that is in the same epoch.
    uint32_t costEpoch = 0;
};

struct PT_CANDIDATE_LIST {
    std::vector<PT_CANDIDATE> items;  // best first
    int maxLength = 5;
    bool empty = false;
};

// Criteria of the lookahead heuristics; an invalid index ends the run.
int compareByCriterion(const std::vector<unsigned>& criteria, unsigned criterion, const HEURISTIC_COUNTERS& x,
                       const HEURISTIC_COUNTERS& y);
int compareComplementaryByCriterion(const std::vector<unsigned>& criteria, unsigned criterion, unsigned combination,
                                    const PT_CANDIDATE& x, const PT_CANDIDATE& y, COMPARISON_SCRATCH& scratch);

// ---- shared by the criteria and the candidate keys

// Counter arithmetic wraps like the 32-bit integers it models.
inline int32_t wrap(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

// What a candidate without a negative lookahead combines with: all zero,
// without costs.
inline const HEURISTIC_COUNTERS NO_NEGATIVE;

inline int64_t weighted(const HEURISTIC_COUNTERS& r, int64_t a, int64_t b, int64_t c) {
    return a * (static_cast<int64_t>(r.v[HC_RESOLVED]) - r.v[HC_INTRODUCED]) +
           b * (static_cast<int64_t>(r.v[HC_RESOLVED2]) - r.v[HC_INTRODUCED2]) +
           c * (static_cast<int64_t>(r.v[HC_RESOLVED3]) - r.v[HC_INTRODUCED3]);
}

inline int64_t cycleRatio(const HEURISTIC_COUNTERS& r) {
    uint32_t c = static_cast<uint32_t>(r.v[HC_CYCLE_RULES_COMPLETED]);
    uint32_t d = static_cast<uint32_t>(r.v[HC_CYCLE_ATOMS_TRUE]) + 1u;
    return static_cast<int32_t>((1000u * c) / (d == 0 ? 1u : d));
}

// Two values of a candidate's records combined as its combination t
// combines the records (wrapping as they do). Inline: the candidate keys
// combine every value of every candidate.
inline int32_t combineValues(unsigned t, int32_t a, int32_t b) {
    int64_t x = a, y = b;
    // Products are taken modulo 2^64: their low 32 bits, all that wrap
    // keeps, are those of the exact product, which may not fit 64 bits.
    auto times = [](int64_t p, int64_t q) {
        return static_cast<int64_t>(static_cast<uint64_t>(p) * static_cast<uint64_t>(q));
    };
    auto plus = [](int64_t p, int64_t q) {
        return static_cast<int64_t>(static_cast<uint64_t>(p) + static_cast<uint64_t>(q));
    };
    auto minus = [](int64_t p, int64_t q) {
        return static_cast<int64_t>(static_cast<uint64_t>(p) - static_cast<uint64_t>(q));
    };
    switch (t) {
        case 0: return wrap(x + y);
        case 1: return wrap(times(x, y));
        case 2:
            if (x >= 0 && y >= 0) return wrap(plus(x + y, times(1024 * x, y)));
            if (x + y >= 0) return wrap(minus(x + y, times(1024 * x, y)));
            return wrap(x + y);
        case 3: return wrap(times(x + 1, y + 1));
        case 4: return wrap(2 * x + y);
        case 5: return a < b ? a : b;
        case 6: return a > b ? a : b;
        case 7: return wrap((a < b ? x : y) + 2 * (x + y));
        case 8: return wrap(3 * (x + y) + (a < b ? x : y));
        default: return 0;
    }
}

// Splits an index into the base criterion and whether the result is
// negated; an invalid index ends the run.
unsigned baseCriterion(unsigned criterion, bool& negate);
// Whether a criterion index orders candidates by one value per candidate
// (a total preorder), or for the cost criteria by one per level.
bool keyable(unsigned criterion);
// The value criterion `base` orders single records by (larger is better);
// only for the bases that keyable() admits.
int64_t singleValue(unsigned base, const HEURISTIC_COUNTERS& r);
// The records compared criterion by criterion.
int compareByList(const std::vector<unsigned>& criteria, const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y);
// The record of a candidate combined over its two lookaheads by
// combination t, into r (a record kept by the caller, so that its costs
// need no new storage; s is scratch of the same kind).
void combineRecords(HEURISTIC_COUNTERS& r, HEURISTIC_COUNTERS& s, const std::vector<unsigned>& criteria, unsigned t,
                    const PT_CANDIDATE& c);
