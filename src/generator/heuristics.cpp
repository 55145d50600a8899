// LOOKAHEAD_HEURISTICS: possibly-true literals, their lookahead records,
// the comparison criteria and the bounded candidate list.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/aggregate_propagation.h"
#include "generator/heuristics.h"
#include "generator/generator_core.h"
#include "program/errors.h"

// ------------------------------------------------------- HEURISTIC_COUNTERS

namespace {
// Counter arithmetic wraps like the 32-bit integers it models.
inline int32_t wrap(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }
// What a candidate without a negative lookahead combines with: all zero,
// without costs.
const HEURISTIC_COUNTERS NO_NEGATIVE;
}  // namespace

// addSatisfiedWeight adds to what the record holds, so fullLookahead has to clear
// propagationRecord before it assumes its literal.
void HEURISTIC_COUNTERS::zero() {
    for (int32_t& x : v) x = 0;
    costs.zero();
}

// The costs of two records of one run have the same levels; the loops
// stop at the shorter all the same.
void HEURISTIC_COUNTERS::add(const HEURISTIC_COUNTERS& o) {
    // wrap keeps the low 32 bits of the 64-bit sum: -2147483648 plus -1 becomes 2147483647.
    for (int i = 0; i < HC_FIELD_COUNT; ++i) v[i] = wrap(static_cast<int64_t>(v[i]) + o.v[i]);
    // The cost sums are unsigned and wrap modulo 2^64. setCandidateKey relies on it when it
    // combines records from which the running cost was subtracted.
    if (hasCosts() && o.hasCosts()) {
        std::span<uint64_t> la = costs.lookahead(), sw = costs.satisfied();
        std::span<const uint64_t> ola = o.costs.lookahead(), osw = o.costs.satisfied();
        for (size_t l = 0; l < la.size() && l < ola.size(); ++l) {
            la[l] += ola[l];
            sw[l] += osw[l];
        }
    }
}

void HEURISTIC_COUNTERS::multiply(const HEURISTIC_COUNTERS& o) {
    // The product of two 32-bit values fits in 64 bits, so nothing is lost before wrap: 65536 *
    // 65536 gives 2^32, whose low half is 0.
    for (int i = 0; i < HC_FIELD_COUNT; ++i) v[i] = wrap(static_cast<int64_t>(v[i]) * o.v[i]);
    if (hasCosts() && o.hasCosts()) {
        std::span<uint64_t> la = costs.lookahead(), sw = costs.satisfied();
        std::span<const uint64_t> ola = o.costs.lookahead(), osw = o.costs.satisfied();
        for (size_t l = 0; l < la.size() && l < ola.size(); ++l) {
            la[l] *= ola[l];
            sw[l] *= osw[l];
        }
    }
}

// Costs get no shift, so in combination 3 they are multiplied without the added 1 that the
// counters receive.
void HEURISTIC_COUNTERS::addScalar(int32_t k) {
    for (int i = 0; i < HC_FIELD_COUNT; ++i) v[i] = wrap(static_cast<int64_t>(v[i]) + k);
}

// The costs have no scalar product: their lowest k levels are cleared.
void HEURISTIC_COUNTERS::multiplyScalar(int32_t k) {
    for (int i = 0; i < HC_FIELD_COUNT; ++i) v[i] = wrap(static_cast<int64_t>(v[i]) * k);
    // The counters have been multiplied by then; only the clearing of cost levels is skipped for a
    // k of 0 or less.
    if (k <= 0) return;
    // Taking the smaller of the two keeps the fills inside the record: combination 2 passes 1024,
    // usually far more than there are levels.
    size_t n = std::min(costs.levels(), static_cast<size_t>(k));
    std::fill_n(costs.lookahead().begin(), n, 0);
    std::fill_n(costs.satisfied().begin(), n, 0);
}

// The running cost has the run's levels; should it have fewer, the levels
// it lacks count as 0.
void HEURISTIC_COUNTERS::setLookaheadCost(const COST& running) {
    if (!hasCosts()) return;
    std::span<uint64_t> la = costs.lookahead();
    // Copying the smaller count keeps both sides in bounds, and the fill after it removes values a
    // reused record still holds on higher levels.
    size_t n = std::min(la.size(), running.sums.size());
    std::copy_n(running.sums.begin(), n, la.begin());
    std::fill(la.begin() + static_cast<std::ptrdiff_t>(n), la.end(), 0);
}

int HEURISTIC_COUNTERS::compareCosts(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y, bool lookaheadCost) {
    if (!x.hasCosts() || !y.hasCosts()) return 0;
    return lookaheadCost ? compareCostSums(x.costs.lookahead(), y.costs.lookahead())
                         : compareCostSums(x.costs.satisfied(), y.costs.satisfied());
}

// ------------------------------------------------------------- criteria

namespace {

[[noreturn]] void invalidCriterion(unsigned criterion) {
    std::cerr << criterion << ": Invalid heuristic comparison index." << std::endl;
    exitProgram(1);
}

// Only -1, 0 and 1 leave this function, so negating a result swaps the order of the two sides and
// keeps ties as ties.
inline int sign(int64_t x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

// Splits an index into the base criterion and whether the result is negated.
unsigned baseCriterion(unsigned criterion, bool& negate) {
    negate = false;
    unsigned base = criterion;
    // For example, 2014 becomes base 14 kept as it is and 1014 becomes base 14 negated. Other
    // indexes stay whole, so 3014 fails the test below.
    if (base >= 2000 && base < 3000) {
        base -= 2000;
    } else if (base >= 1000 && base < 2000) {
        base -= 1000;
        negate = true;
    }
    // This list and the one in keyable() have to admit the same bases, since candidatesKeyed
    // passes an index that keyable() accepted on to this function.
    bool valid = base <= 16 || base == 21 || (base >= 29 && base <= 34 && base != 32) || base == 37;
    if (!valid) invalidCriterion(criterion);
    return base;
}

int64_t cycleRatio(const HEURISTIC_COUNTERS& r) {
    uint32_t c = static_cast<uint32_t>(r.v[HC_CYCLE_RULES_COMPLETED]);
    // The added 1 keeps the divisor from being 0 when no cycle atom became true. A counter of -1
    // would wrap to 0 here, which the test in the next line catches.
    uint32_t d = static_cast<uint32_t>(r.v[HC_CYCLE_ATOMS_TRUE]) + 1u;
    // A ratio in thousandths, rounded down: counters 3 and 1 give 3000 / 2 = 1500. The unsigned
    // product may wrap without undefined behaviour.
    return static_cast<int32_t>((1000u * c) / (d == 0 ? 1u : d));
}

int singleCriterion(unsigned base, const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y);

int64_t diff(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y, int f) {
    return static_cast<int64_t>(x.v[f]) - y.v[f];
}

// Each bracket is what was resolved less what was introduced. Resolved 5 and introduced 2 with
// weight a = 4 add 12 to the result.
int64_t weighted(const HEURISTIC_COUNTERS& r, int64_t a, int64_t b, int64_t c) {
    return a * (static_cast<int64_t>(r.v[HC_RESOLVED]) - r.v[HC_INTRODUCED]) +
           b * (static_cast<int64_t>(r.v[HC_RESOLVED2]) - r.v[HC_INTRODUCED2]) +
           c * (static_cast<int64_t>(r.v[HC_RESOLVED3]) - r.v[HC_INTRODUCED3]);
}

int singleCriterion(unsigned base, const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y) {
    // Looks at HC_RESOLVED even for criteria 3 and 5, which then compare the HC_RESOLVED2 and
    // HC_RESOLVED3 differences.
    auto zeroTest = [&]() { return (x.v[HC_RESOLVED] == 0) != (y.v[HC_RESOLVED] == 0); };
    switch (base) {
        case 0: return sign(weighted(x, 1, 0, 0) - weighted(y, 1, 0, 0));
        case 1: return zeroTest() ? 0 : sign(weighted(x, 1, 0, 0) - weighted(y, 1, 0, 0));
        case 2: return sign(weighted(x, 0, 1, 0) - weighted(y, 0, 1, 0));
        case 3: return zeroTest() ? 0 : sign(weighted(x, 0, 1, 0) - weighted(y, 0, 1, 0));
        case 4: return sign(weighted(x, 0, 0, 1) - weighted(y, 0, 0, 1));
        case 5: return zeroTest() ? 0 : sign(weighted(x, 0, 0, 1) - weighted(y, 0, 0, 1));
        case 6: return sign(diff(x, y, HC_SATISFIED));
        case 7: return -HEURISTIC_COUNTERS::compareCosts(x, y, true);
        case 8: return HEURISTIC_COUNTERS::compareCosts(x, y, false);
        case 9: return sign(diff(x, y, HC_RESOLVED));
        case 10: return sign(diff(x, y, HC_RESOLVED2));
        case 11: return sign(diff(x, y, HC_RESOLVED3));
        // The chain holds bases without a sign part, so recursing into singleCriterion directly is
        // enough; 12 is not among them, so the recursion ends after one step.
        case 12: {
            static const unsigned chain[] = {0, 2, 4, 15, 7, 8, 9, 10};
            for (unsigned c : chain) {
                int r = singleCriterion(c, x, y);
                if (r != 0) return r;
            }
            int r = sign(diff(x, y, HC_RESOLVED3));
            // Two records equal in every respect still give 1, in whichever order they are passed;
            // such a result cannot be expressed as one value per record.
            return r != 0 ? r : 1;
        }
        case 13: return (x.v[HC_RESOLVED] != 0) - (y.v[HC_RESOLVED] != 0);
        case 14: return sign(weighted(y, 1, 2, 1) - weighted(x, 1, 2, 1));
        case 15: return sign(diff(x, y, HC_SATISFIED_FORCING));
        case 16:
            return sign((static_cast<int64_t>(x.v[HC_SATISFIED_FORCING]) - x.v[HC_COMPLETED_BODIES]) -
                        (static_cast<int64_t>(y.v[HC_SATISFIED_FORCING]) - y.v[HC_COMPLETED_BODIES]));
        case 21: return sign(diff(x, y, HC_ASSIGNED));
        case 29: return sign(weighted(x, 1, -24, -4) - weighted(y, 1, -24, -4));
        case 30: return sign(weighted(x, 1, -8, -2) - weighted(y, 1, -8, -2));
        case 31: return sign(weighted(x, 1, -3, -1) - weighted(y, 1, -3, -1));
        case 33: return sign(weighted(x, 4, -5, -2) - weighted(y, 4, -5, -2));
        case 34: return sign(weighted(x, 9, -7, -3) - weighted(y, 9, -7, -3));
        case 37: return sign(cycleRatio(x) - cycleRatio(y));
        default: return 0;
    }
}

int compareByList(const std::vector<unsigned>& criteria, const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y) {
    for (unsigned c : criteria) {
        int r = compareByCriterion(criteria, c, x, y);
        if (r != 0) return r;
    }
    return 0;
}

// The record of a candidate combined over its two lookaheads, into r (a
// record kept by the caller, so that its costs need no new storage).
void combineRecords(HEURISTIC_COUNTERS& r, HEURISTIC_COUNTERS& s, const std::vector<unsigned>& criteria, unsigned t,
                    const PT_CANDIDATE& c) {
    // Without a negative lookahead n is all zero and has no costs, so combination 0 leaves p as it
    // was and combination 1 zeroes the counters.
    const HEURISTIC_COUNTERS& p = c.positive;
    const HEURISTIC_COUNTERS& n = c.hasNegative ? c.negative : NO_NEGATIVE;
    r = p;
    // The reference returned is p or n inside the candidate, never r, so assigning it to r copies
    // an untouched record.
    auto worse = [&]() -> const HEURISTIC_COUNTERS& { return compareByList(criteria, p, n) > 0 ? n : p; };
    switch (t) {
        case 0: r.add(n); break;
        case 1: r.multiply(n); break;
        // The order matters: r must hold the product before it is scaled, and p and n are added
        // last so that 1024 multiplies only the product.
        case 2:
            r.multiply(n);
            r.multiplyScalar(1024);
            r.add(p);
            r.add(n);
            break;
        case 3: {
            HEURISTIC_COUNTERS m = n;
            r.addScalar(1);
            m.addScalar(1);
            r.multiply(m);
            break;
        }
        // The first lookahead counts double: 3 and 5 give 2 * 3 + 5 = 11. multiplyScalar(2) also
        // clears the two lowest cost levels before n's costs are added.
        case 4:
            r.multiplyScalar(2);
            r.add(n);
            break;
        case 5: r = worse(); break;
        case 6: r = compareByList(criteria, p, n) > 0 ? p : n; break;
        case 7: {
            s = p;
            s.add(n);
            s.multiplyScalar(2);
            r = worse();
            r.add(s);
            break;
        }
        case 8: {
            r.add(n);
            r.multiplyScalar(3);
            r.add(worse());
            break;
        }
        default: r.zero(); break;
    }
}


// The value criterion `base` orders single records by (larger is better),
// exactly as singleCriterion compares two of them; only for the bases that
// keyable() admits.
int64_t singleValue(unsigned base, const HEURISTIC_COUNTERS& r) {
    // Each value must order records just as the same case of singleCriterion does; a change in one
    // switch has to be made in the other.
    switch (base) {
        case 0: return weighted(r, 1, 0, 0);
        case 2: return weighted(r, 0, 1, 0);
        case 4: return weighted(r, 0, 0, 1);
        case 6: return r.v[HC_SATISFIED];
        case 9: return r.v[HC_RESOLVED];
        case 10: return r.v[HC_RESOLVED2];
        case 11: return r.v[HC_RESOLVED3];
        case 13: return r.v[HC_RESOLVED] != 0;
        case 14: return -weighted(r, 1, 2, 1);
        case 15: return r.v[HC_SATISFIED_FORCING];
        case 16: return static_cast<int64_t>(r.v[HC_SATISFIED_FORCING]) - r.v[HC_COMPLETED_BODIES];
        case 21: return r.v[HC_ASSIGNED];
        case 29: return weighted(r, 1, -24, -4);
        case 30: return weighted(r, 1, -8, -2);
        case 31: return weighted(r, 1, -3, -1);
        case 33: return weighted(r, 4, -5, -2);
        case 34: return weighted(r, 9, -7, -3);
        case 37: return cycleRatio(r);
        default: return 0;  // 7 and 8 without costs
    }
}

// Whether a criterion index orders candidates by one value per candidate
// (a total preorder), or for the cost criteria by one per level. The zero
// tests (1, 3, 5) and the chain ending in 1 (12) compare pairs, not values.
bool keyable(unsigned criterion) {
    unsigned base = criterion;
    if (base >= 2000 && base < 3000)
        base -= 2000;
    else if (base >= 1000 && base < 2000)
        base -= 1000;
    bool valid = base <= 16 || base == 21 || (base >= 29 && base <= 34 && base != 32) || base == 37;
    // Bases 7 and 8 pass here; whether their costs fit into keys is settled by candidatesKeyed,
    // which knows the number of levels.
    return valid && base != 1 && base != 3 && base != 5 && base != 12;
}

// A cost as a key: the order of uint64_t values as that of int64_t ones.
inline int64_t costKey(uint64_t u) { return static_cast<int64_t>(u ^ (uint64_t{1} << 63)); }

}  // namespace

int32_t combineValues(unsigned t, int32_t a, int32_t b) {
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
            // 2 and 3 give 5 + 1024 * 6 = 6149. The factor 1024 * x fits easily in 64 bits, but
            // its product with y may not, hence times().
            if (x >= 0 && y >= 0) return wrap(plus(x + y, times(1024 * x, y)));
            // Here one value is negative and the sum is not, so the product is negative and
            // subtracting it raises the result: 5 and -2 give 3 + 10240 = 10243. With a negative
            // sum the product is left out altogether.
            if (x + y >= 0) return wrap(minus(x + y, times(1024 * x, y)));
            return wrap(x + y);
        case 3: return wrap(times(x + 1, y + 1));
        case 4: return wrap(2 * x + y);
        case 5: return a < b ? a : b;
        case 6: return a > b ? a : b;
        // The whole expression is formed in 64 bits and wrapped once at the end: 3 and 5 give 3 +
        // 16 = 19.
        case 7: return wrap((a < b ? x : y) + 2 * (x + y));
        case 8: return wrap(3 * (x + y) + (a < b ? x : y));
        default: return 0;
    }
}

int compareByCriterion(const std::vector<unsigned>&, unsigned criterion, const HEURISTIC_COUNTERS& x,
                       const HEURISTIC_COUNTERS& y) {
    bool negate;
    unsigned base = baseCriterion(criterion, negate);
    // The first parameter is unnamed because one criterion needs no list; it keeps the call alike
    // to that of the complementary comparison.
    int r = singleCriterion(base, x, y);
    return negate ? -r : r;
}

int compareComplementaryByCriterion(const std::vector<unsigned>& criteria, unsigned criterion, unsigned t,
                                    const PT_CANDIDATE& x, const PT_CANDIDATE& y, COMPARISON_SCRATCH& scratch) {
    bool negate;
    unsigned base = baseCriterion(criterion, negate);
    auto neg = [&](const PT_CANDIDATE& c) -> const HEURISTIC_COUNTERS& { return c.hasNegative ? c.negative : NO_NEGATIVE; };
    auto combined = [&](const PT_CANDIDATE& c, int64_t a, int64_t b, int64_t d) -> int64_t {
        const HEURISTIC_COUNTERS& p = c.positive;
        const HEURISTIC_COUNTERS& n = neg(c);
        // The values are wrapped before they are combined, because combineValues takes 32-bit
        // operands; the weights are applied afterwards in 64 bits.
        int64_t r = combineValues(t, wrap(weighted(p, 1, 0, 0)), wrap(weighted(n, 1, 0, 0)));
        int64_t r2 = combineValues(t, wrap(weighted(p, 0, 1, 0)), wrap(weighted(n, 0, 1, 0)));
        int64_t r3 = combineValues(t, wrap(weighted(p, 0, 0, 1)), wrap(weighted(n, 0, 0, 1)));
        return a * r + b * r2 + d * r3;
    };
    HEURISTIC_COUNTERS& cx = scratch.x;
    HEURISTIC_COUNTERS& cy = scratch.y;
    int result = 0;
    switch (base) {
        case 0: result = sign(combined(x, 1, 0, 0) - combined(y, 1, 0, 0)); break;
        case 2: result = sign(combined(x, 0, 1, 0) - combined(y, 0, 1, 0)); break;
        case 4: result = sign(combined(x, 0, 0, 1) - combined(y, 0, 0, 1)); break;
        case 1:
        case 3:
        case 5: {
            combineRecords(cx, scratch.sum, criteria, t, x);
            combineRecords(cy, scratch.sum, criteria, t, y);
            if ((cx.v[HC_RESOLVED] == 0) != (cy.v[HC_RESOLVED] == 0)) {
                result = 0;
            } else {
                // Turns the base into weights, of which exactly one is 1: base 3 gives 0, 1, 0 and
                // so compares the second difference alone.
                int64_t a = base == 1, b = base == 3, d = base == 5;
                result = sign(combined(x, a, b, d) - combined(y, a, b, d));
            }
            break;
        }
        case 14: result = sign(combined(x, 1, 2, 1) - combined(y, 1, 2, 1)); break;
        case 29: result = sign(combined(x, 1, 24, 4) - combined(y, 1, 24, 4)); break;
        case 30: result = sign(combined(x, 1, 8, 2) - combined(y, 1, 8, 2)); break;
        case 31: result = sign(combined(x, 1, 3, 1) - combined(y, 1, 3, 1)); break;
        case 33: result = sign(combined(x, 4, 5, 2) - combined(y, 4, 5, 2)); break;
        case 34: result = sign(combined(x, 9, 7, 3) - combined(y, 9, 7, 3)); break;
        case 16: {
            auto fb = [](const HEURISTIC_COUNTERS& r) {
                return wrap(static_cast<int64_t>(r.v[HC_SATISFIED_FORCING]) - r.v[HC_COMPLETED_BODIES]);
            };
            int64_t vx = combineValues(t, fb(x.positive), fb(neg(x)));
            int64_t vy = combineValues(t, fb(y.positive), fb(neg(y)));
            result = sign(vx - vy);
            break;
        }
        case 37: {
            int64_t vx = combineValues(t, wrap(cycleRatio(x.positive)), wrap(cycleRatio(neg(x))));
            int64_t vy = combineValues(t, wrap(cycleRatio(y.positive)), wrap(cycleRatio(neg(y))));
            result = sign(vx - vy);
            break;
        }
        default: {
            // cx and cy live in the caller's scratch, so what they held from an earlier comparison
            // is overwritten and no record is built here.
            combineRecords(cx, scratch.sum, criteria, t, x);
            combineRecords(cy, scratch.sum, criteria, t, y);
            result = singleCriterion(base, cx, cy);
            break;
        }
    }
    return negate ? -result : result;
}

// ------------------------------------------------------------- per run

LOOKAHEAD_HEURISTICS::LOOKAHEAD_HEURISTICS(const LOOKAHEAD_VIEW& generator, int levels)
    : mg(generator),
      criteria(generator.settings.criteria),
      combination(generator.settings.combination),
      recordCostPool(levels),
      propagationRecord(recordCostPool),
      positiveRecord(recordCostPool),
      negativeRecord(recordCostPool)
#ifdef ORVEX_LOOKAHEAD_CHECK
      ,
      keptCheck(recordCostPool)
#endif
{
}

// Sizes the per-atom arrays for n atoms and clears the done bits and scores. It must run before a
// pass, which indexes these arrays by atom.
void LOOKAHEAD_HEURISTICS::start(size_t n) {
    doneTrue.assign(n, 0);
    doneFalse.assign(n, 0);
    positiveScore.assign(n, 0);
    negativeScore.assign(n, 0);
    ptPotential.assign(n, 0);
    // Marks the atoms that isPositivePT or isNegativePT could accept at some time: the former
    // walks headOcc or treats aggregate atoms, the latter walks negOcc. wholePass filters by this
    // mark, so an atom left out here gets no turn there.
    for (ATOM_ID a : ptPotential.ids())
        ptPotential[a] = mg.program.headOcc.count(a) > 0 || mg.program.negOcc.count(a) > 0 ||
                         mg.isAggregateAtom[a];
    doneTouched.clear();
}

void LOOKAHEAD_HEURISTICS::startSearch(int atomCount) {
    // Whether the costs can be keyed depends on the running cost the search
    // starts from.
    candidateKeyed = -1;
    // Failing a lookahead from its weak constraints alone is tried only in searches with weak
    // constraints and with neither aggregates nor unfounded checking.
    costShortcut = mg.anyWeakConstraint && !mg.aggregates.get() && !mg.unfoundedChecking;
    // The stored cost starts empty, so the first currentCostEpoch call of a search with levels
    // sees a difference and moves to epoch 1.
    costEpoch = 0;
    epochCost.clear();
    LOOKAHEAD_COST_VIEW costs;
    if (mg.levels > 0) {
        // The view holds pointers, so the cache reads the running and best cost as they stand when
        // it looks, not as they were when the search started. Without levels the view keeps its
        // defaults.
        costs.weak = &mg.weak;
        costs.weakPositive = &mg.weakPosOcc;
        costs.weakNegative = &mg.weakNegOcc;
        costs.running = &mg.interp->cost;
        costs.best = &mg.bestCost;
        costs.optimumKnown = &mg.optimumKnown;
    }
    lookaheadCache.start(atomCount, lookaheadResultsReusable(), mg.aggregates.get(), costs,
                         mg.unfoundedChecking ? &mg.unfounded : nullptr);
    lookaheadCache.coverAtoms(mg.program);
    // Called for its effect: it sets keyCount, which the next line passes on.
    candidatesKeyed();
    // The last argument is the number of cost words per candidate: lookahead and satisfied costs
    // for each of its two records. With 3 levels that is 12, the length of the array keptCosts
    // builds.
    keptPass.start(lookaheadCache.enabled() ? atomCount : 0, keyCount, 4 * static_cast<size_t>(recordCostPool.levels()));
}

// Empties the per-atom arrays of a run. start() has to size them again before another pass indexes
// them.
void LOOKAHEAD_HEURISTICS::release() {
    positiveScore.clear();
    negativeScore.clear();
    doneTrue.clear();
    doneFalse.clear();
    doneTouched.clear();
    ptAtoms.clear();
    ptPotential.clear();
    failedLookaheads.clear();
}

// ------------------------------------------------------ candidate list

// The lookahead cost a candidate's records combine into is, level by
// level, the running cost times a factor the same for every candidate plus
// what the combination makes of what its lookaheads added, except where
// the combination multiplies lookahead costs (1, 3, and 2 above 1024
// levels, where multiplyScalar leaves levels uncleared).
bool LOOKAHEAD_HEURISTICS::keyableCosts(unsigned base, unsigned t) const {
    // Base 8 reads satisfied weights, which do not contain the running cost, and without
    // complementary lookahead no records are combined; neither needs a look at the combination.
    if (base != 7 || !mg.settings.complementaryLookahead) return true;
    // Combination 2 multiplies as well, but its scaling by 1024 clears the products on the lowest
    // 1024 levels before the plain costs are added.
    return t != 1 && t != 3 && (t != 2 || mg.levels <= 1024);
}

// Running costs and what is added to them compare as what is added only
// while no sum wraps: every sum of the comparisons, up to three running
// costs of a combination, stays below 2^63 if no level's running cost can
// pass 2^60.
bool LOOKAHEAD_HEURISTICS::costKeysExact() const {
    const std::vector<uint64_t>& weights = mg.weak.levelWeights();
    const std::vector<uint64_t>& running = mg.interp->cost.sums;
    constexpr uint64_t LIMIT = uint64_t{1} << 60;
    for (size_t l = 0; l < running.size(); ++l) {
        // A level for which no weight is listed can gain nothing, so only its running cost is
        // tested.
        uint64_t w = l < weights.size() ? weights[l] : 0;
        // The sum is never formed, so it cannot wrap; testing running[l] first keeps LIMIT -
        // running[l] from going below 0. A running cost of 2^60 - 5 with a weight of 10 gives
        // false.
        if (running[l] > LIMIT || w > LIMIT - running[l]) return false;
    }
    return true;
}

// Decides once per search whether candidates are compared by keys and remembers the answer: -1 is
// undecided, 0 no, 1 yes. startSearch resets it, because the decision rests on the running cost at
// that moment.
bool LOOKAHEAD_HEURISTICS::candidatesKeyed() {
    if (candidateKeyed < 0) {
        const size_t levels = mg.levels > 0 ? static_cast<size_t>(mg.levels) : 0;
        bool ok = true;
        keyCriteria.clear();
        keyCount = 0;
        for (size_t i = 0; i < criteria.size() && ok; ++i) {
            KEY_CRITERION k;
            ok = keyable(criteria[i]);
            if (!ok) break;
            k.base = baseCriterion(criteria[i], k.negate);
            // A criterion without a combination of its own uses 0, the sum; compareByCriteria
            // fills the gap in the same way, and the two must agree.
            k.combination = i < combination.size() ? combination[i] : 0;
            // Without levels, bases 7 and 8 are treated as ordinary criteria: they take one slot,
            // in which every candidate has 0.
            k.costs = levels > 0 && (k.base == 7 || k.base == 8);
            ok = !k.costs || keyableCosts(k.base, k.combination);
            // With 3 levels, the criteria 0, 7 and 8 take 1 + 3 + 3 = 7 slots.
            keyCount += k.costs ? levels : 1;
            keyCriteria.push_back(k);
        }
        // setCandidateKey writes its slots without checking bounds, so the limit has to be
        // enforced here. With 8 levels, criteria 7 and 8 fill all 16 slots, and one more criterion
        // turns keys off.
        ok = ok && keyCount <= CANDIDATE_KEY_LIMIT && (levels == 0 || costKeysExact());
        candidateKeyed = ok ? 1 : 0;
        if (!ok) {
            keyCriteria.clear();
            // Without keys, startSearch passes the number of criteria to keptPass as the key
            // length.
            keyCount = criteria.size();
        }
    }
    return candidateKeyed == 1;
}

// Numbers the running costs so that equal numbers mean equal costs. A cost that returns to an
// earlier value gets a new number: 5, 7, 5 are epochs 1, 2, 3. That only sends some pairs to the
// direct comparison, which needs no equal epochs.
uint32_t LOOKAHEAD_HEURISTICS::currentCostEpoch() {
    if (mg.levels == 0) return 0;
    const std::vector<uint64_t>& running = mg.interp->cost.sums;
    if (running != epochCost) {
        epochCost = running;
        ++costEpoch;
    }
    return costEpoch;
}

// Lays the costs out as positive lookahead, positive satisfied, negative lookahead, negative
// satisfied, with the running cost taken out of the lookahead parts. The array is a member, so the
// pointer holds only until the next call; without levels it is null.
const uint64_t* LOOKAHEAD_HEURISTICS::keptCosts(const PT_CANDIDATE& c) {
    const size_t width = 2 * static_cast<size_t>(recordCostPool.levels());
    if (width == 0) return nullptr;
    candidateCosts.assign(2 * width, 0);
    const std::vector<uint64_t>& running = mg.interp->cost.sums;
    // recordCosts returns the same buffer on every call, so the positive costs must be copied out
    // before the negative ones are asked for.
    if (const uint64_t* p = recordCosts(c.positive, running)) std::copy_n(p, width, candidateCosts.begin());
    if (c.hasNegative)
        if (const uint64_t* n = recordCosts(c.negative, running))
            std::copy_n(n, width, candidateCosts.begin() + static_cast<std::ptrdiff_t>(width));
    return candidateCosts.data();
}

// Fills the key so that compareKeys on two candidates gives the result compareByCriteria would
// give. Criteria take their slots in list order, one each, or one per level for costs, so a slot
// means the same in every candidate of the search.
void LOOKAHEAD_HEURISTICS::setCandidateKey(PT_CANDIDATE& c) {
    const HEURISTIC_COUNTERS& p = c.positive;
    const HEURISTIC_COUNTERS& n = c.hasNegative ? c.negative : NO_NEGATIVE;
    // The combination whose record comparisonScratch.x holds: criteria
    // with the same one read the same record.
    long combinedFor = -1;
    const bool complementary = mg.settings.complementaryLookahead;
    // The records with the running cost left out of their lookahead costs,
    // combined once per combination.
    long costFreeFor = -1;
    size_t slot = 0;
    if (mg.levels > 0) {
        // The epoch is stored with the key because the subtraction below ties the cost slots to
        // the running cost of this moment.
        c.costEpoch = currentCostEpoch();
        const std::vector<uint64_t>& running = mg.interp->cost.sums;
        auto leaveOut = [&](HEURISTIC_COUNTERS& to, const HEURISTIC_COUNTERS& from) {
            to = from;
            if (!to.hasCosts()) return;
            std::span<uint64_t> la = to.costs.lookahead();
            // With a running cost of 10 and a lookahead cost of 14, 4 remains. The subtraction is
            // unsigned, so a value below the running cost wraps rather than being undefined.
            for (size_t l = 0; l < la.size() && l < running.size(); ++l) la[l] -= running[l];
        };
        leaveOut(costFree.positive, p);
        // costFree is reused from candidate to candidate. The flag has to be set each time, or
        // combineRecords could read the negative record of an earlier one.
        costFree.hasNegative = c.hasNegative;
        if (c.hasNegative) leaveOut(costFree.negative, c.negative);
    }
    for (size_t i = 0; i < keyCriteria.size(); ++i) {
        const unsigned base = keyCriteria[i].base;
        if (keyCriteria[i].costs) {
            const HEURISTIC_COUNTERS* r = &costFree.positive;
            if (complementary) {
                const unsigned t = keyCriteria[i].combination;
                // costFreeFor starts at -1, so the first cost criterion combines, and later ones
                // with the same combination reuse the record. With criteria 7 and 8 both on
                // combination 0, the work is done once.
                if (costFreeFor != t) {
                    combineRecords(costFreeCombined, comparisonScratch.sum, criteria, t, costFree);
                    costFreeFor = t;
                }
                r = &costFreeCombined;
            }
            // From the highest level down; a smaller lookahead cost, a
            // larger satisfied weight is better.
            std::span<const uint64_t> costs = base == 7 ? r->costs.lookahead() : r->costs.satisfied();
            // The test runs before the decrement, so l goes from levels - 1 down to 0 and the
            // unsigned index never wraps inside the loop.
            for (size_t l = static_cast<size_t>(mg.levels); l-- > 0;) {
                uint64_t u = l < costs.size() ? costs[l] : 0;
                // costKey flips the top bit, which makes the signed order that of the unsigned
                // cost. The complement reverses it, so a lookahead cost of 3 gets a larger key
                // than one of 5. A minus sign would overflow for a cost of 0, whose key is the
                // smallest int64_t.
                int64_t k = base == 7 ? ~costKey(u) : costKey(u);
                c.key[slot++] = keyCriteria[i].negate ? ~k : k;
            }
            continue;
        }
        int64_t v;
        if (!complementary) {
            v = singleValue(base, p);
        } else {
            const unsigned t = keyCriteria[i].combination;
            // The same steps as combined() in compareComplementaryByCriterion, wrapping included:
            // each difference is combined first and weighted after. The two must stay alike, or
            // keyed and direct comparison order candidates differently.
            auto combined = [&](int64_t a, int64_t b, int64_t d) -> int64_t {
                int64_t r = combineValues(t, wrap(weighted(p, 1, 0, 0)), wrap(weighted(n, 1, 0, 0)));
                int64_t r2 = combineValues(t, wrap(weighted(p, 0, 1, 0)), wrap(weighted(n, 0, 1, 0)));
                int64_t r3 = combineValues(t, wrap(weighted(p, 0, 0, 1)), wrap(weighted(n, 0, 0, 1)));
                return a * r + b * r2 + d * r3;
            };
            auto fb = [](const HEURISTIC_COUNTERS& r) {
                return wrap(static_cast<int64_t>(r.v[HC_SATISFIED_FORCING]) - r.v[HC_COMPLETED_BODIES]);
            };
            // Cases and weights follow the switch of compareComplementaryByCriterion; bases 1, 3,
            // 5 and 12 are missing because keyable() rejects them.
            switch (base) {
                case 0: v = combined(1, 0, 0); break;
                case 2: v = combined(0, 1, 0); break;
                case 4: v = combined(0, 0, 1); break;
                case 14: v = combined(1, 2, 1); break;
                case 29: v = combined(1, 24, 4); break;
                case 30: v = combined(1, 8, 2); break;
                case 31: v = combined(1, 3, 1); break;
                case 33: v = combined(4, 5, 2); break;
                case 34: v = combined(9, 7, 3); break;
                case 16: v = combineValues(t, fb(p), fb(n)); break;
                case 37: v = combineValues(t, wrap(cycleRatio(p)), wrap(cycleRatio(n))); break;
                default:
                    // Criteria that share a combination read one combined record.
                    // comparisonScratch also serves the direct comparisons, so the record is
                    // trusted within this call only.
                    if (combinedFor != t) {
                        combineRecords(comparisonScratch.x, comparisonScratch.sum, criteria, t, c);
                        combinedFor = t;
                    }
                    v = singleValue(base, comparisonScratch.x);
                    break;
            }
        }
        // The values stay far below 2^63, at most a few small weights times 32-bit differences, so
        // the minus sign cannot overflow.
        c.key[slot++] = keyCriteria[i].negate ? -v : v;
    }
}

int LOOKAHEAD_HEURISTICS::compareCandidates(const PT_CANDIDATE& x, const PT_CANDIDATE& y) {
    // Literals forced by a failed lookahead can change the running cost in the middle of a pass.
    // Candidates from before and after then have different epochs, and their cost slots are not
    // comparable, so the full records are compared instead.
    if (candidateKeyed == 1 && x.costEpoch == y.costEpoch) {
        int keyed = compareKeys(x, y);
#ifdef ORVEX_LOOKAHEAD_CHECK
        // The checking build compares both ways and stops at the first disagreement, which would
        // mean that setCandidateKey and the criteria no longer match.
        int direct = compareByCriteria(x, y);
        if (direct != keyed) {
            std::cerr << "keyed comparison differs: " << keyed << " " << direct << std::endl;
            std::abort();
        }
#endif
        return keyed;
    }
    return compareByCriteria(x, y);
}

int LOOKAHEAD_HEURISTICS::compareKeys(const PT_CANDIDATE& x, const PT_CANDIDATE& y) const {
    // The first slot that differs decides, as the first deciding criterion does: {5, 2} beats {5,
    // 1} and loses to {6, 0}.
    for (size_t i = 0; i < keyCount; ++i)
        if (x.key[i] != y.key[i]) return x.key[i] > y.key[i] ? 1 : -1;
    return 0;
}

int LOOKAHEAD_HEURISTICS::compareByCriteria(const PT_CANDIDATE& x, const PT_CANDIDATE& y) {
    for (size_t i = 0; i < criteria.size(); ++i) {
        int r;
        // With complementary lookahead, a criterion judges both records of a candidate together;
        // otherwise only the positive record counts.
        if (mg.settings.complementaryLookahead) {
            unsigned t = i < combination.size() ? combination[i] : 0;
            r = compareComplementaryByCriterion(criteria, criteria[i], t, x, y, comparisonScratch);
        } else {
            r = compareByCriterion(criteria, criteria[i], x.positive, y.positive);
        }
        if (r != 0) return r;
    }
    return 0;
}

int LOOKAHEAD_HEURISTICS::compareRecords(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y) {
    return compareByList(criteria, x, y);
}

// Compares the two lookaheads with each other by the criteria; a tie answers true.
bool LOOKAHEAD_HEURISTICS::positiveFirst(const PT_CANDIDATE& c) { return compareRecords(c.positive, c.negative) >= 0; }

void LOOKAHEAD_HEURISTICS::insertCandidate(PT_CANDIDATE_LIST& list, PT_CANDIDATE&& c) {
    std::vector<PT_CANDIDATE>& items = list.items;
    // The key has to be complete before the candidate is kept or compared, both of which read it.
    if (candidatesKeyed()) setCandidateKey(c);
    if (passMode != PASS_PLAIN) {
        KEPT_PASS::CANDIDATE k;
        k.atom = c.atom;
        k.polarity = c.polarity;
        // Reserves three numbers per turn: atom 5 has 15 for its positive candidate, 16 for the
        // other head atom found through it and 17 for its negative one. The numbers rise in the
        // order a whole pass inserts its candidates.
        k.sequence = 3 * static_cast<uint32_t>(passTurnAtom) + passPosition;
        k.hasNegative = c.hasNegative;
        std::copy(c.positive.v, c.positive.v + HC_FIELD_COUNT, k.positive.begin());
        if (c.hasNegative) std::copy(c.negative.v, c.negative.v + HC_FIELD_COUNT, k.negative.begin());
        // Has to come before c is moved into the list below, since it reads the candidate's
        // records and key.
        keptPass.add(k, c.key, keptCosts(c));
        // The list is taken from the kept order at the end.
        if (passMode == PASS_INCREMENTAL) return;
    }
    // A maximum of 0 or less keeps no candidate at all.
    size_t maxLength = list.maxLength > 0 ? static_cast<size_t>(list.maxLength) : 0;
    if (items.empty()) {
        if (maxLength > 0) items.push_back(std::move(c));
        return;
    }
    // A candidate worse than the last one can only go to the end, so one comparison settles it,
    // and with a full list it is dropped.
    if (compareCandidates(c, items.back()) < 0) {
        if (items.size() < maxLength) items.push_back(std::move(c));
        return;
    }
    // Noted before the insertion, which makes the list one longer; a list that was full then loses
    // its last, worst item.
    bool full = items.size() >= maxLength;
    size_t pos = 0;
    while (pos < items.size() && compareCandidates(items[pos], c) > 0) ++pos;
    // The position is before the first item that is not better than c, so on a tie the later
    // candidate goes ahead of the earlier one.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), std::move(c));
    if (full) items.pop_back();
}

// The average score per possibly-true literal, rounded down but at least 1: a sum of 10 over 4
// literals gives 2, a sum of 3 gives 1. At levels up to 1, or with nothing scored, it is 0 and no
// atom is held back.
long LOOKAHEAD_HEURISTICS::passThreshold(long ptCount, long sum) const {
    return mg.level > 1 && ptCount > 0 && sum > 0 ? (sum < ptCount ? 1 : sum / ptCount) : 0;
}

// An undefined atom qualifies through a rule that could make it true by a choice. Which rules
// count depends on whether negative literals are candidates too.
bool LOOKAHEAD_HEURISTICS::isPositivePT(int a) const {
    if (mg.value(a) != TV_UNDEFINED) return false;
    if (mg.settings.negativeCandidates && mg.aggregatesPresent && mg.isAggregateAtom[ATOM_ID(a)]) {
        int c = mg.atomComponent[ATOM_ID(a)];
        // An aggregate atom is judged by the rules in whose positive body it stands: one of them
        // must have another head atom in the same component. A negative component number matches
        // nothing.
        for (const int32_t* p = mg.program.posOcc.begin(a); p != mg.program.posOcc.end(a); ++p) {
            for (int32_t h : mg.program.ruleCounters.heads(*p))
                if (h != a && c >= 0 && mg.atomComponent[ATOM_ID(h)] == c) return true;
        }
        return false;
    }
    for (const int32_t* p = mg.program.headOcc.begin(a); p != mg.program.headOcc.end(a); ++p) {
        const RULE_COUNTERS::COUNTS& s = mg.program.ruleCounters.counts(*p);
        if (!s.open() || s.openPositive != 0) continue;
        // With negative candidates on, a rule that still has open negative literals does not count
        // here: those literals are candidates of their own through isNegativePT.
        if (!mg.settings.negativeCandidates || s.openNegative == 0) return true;
    }
    return false;
}

// Accepts an undefined atom that occurs negated in an open rule with no open positive literal, so
// that making it false brings that rule's body closer to completion.
bool LOOKAHEAD_HEURISTICS::isNegativePT(int a) const {
    if (!mg.settings.negativeCandidates || mg.value(a) != TV_UNDEFINED) return false;
    for (const int32_t* p = mg.program.negOcc.begin(a); p != mg.program.negOcc.end(a); ++p) {
        const RULE_COUNTERS::COUNTS& s = mg.program.ruleCounters.counts(*p);
        if (s.open() && s.openPositive == 0) return true;
    }
    return false;
}

// Removes candidates from the front until the best one can still be chosen. Literals forced after
// a candidate was inserted may have decided its atom or closed its rules. Items behind the first
// choosable one are not examined.
void LOOKAHEAD_HEURISTICS::dropUnchoosable(PT_CANDIDATE_LIST& list) {
    size_t k = 0;
    while (k < list.items.size()) {
        const PT_CANDIDATE& c = list.items[k];
        bool choosable;
        if (!mg.settings.negativeCandidates)
            choosable = isPositivePT(c.atom);
        else
            choosable = c.polarity == 0 ? isPositivePT(c.atom) : isNegativePT(c.atom);
        if (choosable) break;
        ++k;
    }
    // The leading items are erased in one step, which shifts the rest of the vector only once.
    if (k > 0) list.items.erase(list.items.begin(), list.items.begin() + static_cast<std::ptrdiff_t>(k));
}

// ------------------------------------------------------------ lookahead

static_assert(std::tuple_size<LOOKAHEAD_CACHE::RECORD>::value == HC_FIELD_COUNT, "a kept record holds every field");

bool LOOKAHEAD_HEURISTICS::lookaheadResultsReusable() const {
    return mg.settings.heuristics && !(mg.unfoundedChecking && mg.unfounded.multiHeadSources());
}

// Returns true when the assumption leads to a conflict. The outcome is left in propagationRecord,
// which the next lookahead overwrites, and a failure is also listed in failedLookaheads, whether
// it was kept or computed.
bool LOOKAHEAD_HEURISTICS::lookahead(int atom, int value) {
    const bool reuse = lookaheadCache.enabled();
    if (reuse) {
        // The cache has to take in the assignments made since its last sync before it is asked, or
        // it could answer from an interpretation that no longer holds.
        lookaheadCache.sync(mg.program, mg.assignment.trail());
        bool keptFailed = false;
        LOOKAHEAD_CACHE::RECORD kept;
        const uint64_t* keptCosts = nullptr;
        if (lookaheadCache.find(atom, value, keptFailed, kept, keptCosts)) {
#ifndef ORVEX_LOOKAHEAD_CHECK
            std::copy(kept.begin(), kept.end(), propagationRecord.v);
            // Kept lookahead costs are stored without the running cost, so the present one is
            // added here.
            setRecordCosts(propagationRecord, keptCosts);
            // A kept failure is listed just as runLookahead lists a new one: with the opposite of
            // the assumed value, which applyFailedLookaheads then forces.
            if (keptFailed) failedLookaheads.emplace_back(value == TV_FALSE ? TV_MUST_BE_TRUE : TV_FALSE, atom);
            return keptFailed;
#else
            // Checking build: run it anyway and compare.
            HEURISTIC_COUNTERS& rebuilt = keptCheck;
            // The kept costs go into a record of their own, because the lookahead run next
            // overwrites propagationRecord.
            setRecordCosts(rebuilt, keptCosts);
            bool failed = runLookahead(atom, value, false);
            bool same = failed == keptFailed && std::equal(kept.begin(), kept.end(), propagationRecord.v);
            // A failed lookahead's costs are never read.
            if (!failed && HEURISTIC_COUNTERS::compareCosts(rebuilt, propagationRecord, true) != 0) same = false;
            if (!failed && HEURISTIC_COUNTERS::compareCosts(rebuilt, propagationRecord, false) != 0) same = false;
            if (!same) {
                std::cerr << "kept lookahead differs: atom " << atom << " value " << value << std::endl;
                std::abort();
            }
            return failed;
#endif
        }
    }
    return runLookahead(atom, value, reuse);
}

const uint64_t* LOOKAHEAD_HEURISTICS::recordCosts(const HEURISTIC_COUNTERS& r, const std::vector<uint64_t>& running) {
    if (!r.hasCosts()) return nullptr;
    const size_t n = r.costs.levels();
    costWords.resize(2 * n);
    for (size_t l = 0; l < n; ++l) {
        // Stores what the lookahead added to the running cost, followed from position n by the
        // satisfied weights. With 2 levels the order is lookahead 0 and 1, then satisfied 0 and 1.
        costWords[l] = r.costs.lookahead()[l] - (l < running.size() ? running[l] : 0);
        costWords[n + l] = r.costs.satisfied()[l];
    }
    return costWords.data();
}

void LOOKAHEAD_HEURISTICS::setRecordCosts(HEURISTIC_COUNTERS& r, const uint64_t* costs) const {
    if (!r.hasCosts() || !costs) return;
    const std::vector<uint64_t>& running = mg.interp->cost.sums;
    const size_t n = r.costs.levels();
    for (size_t l = 0; l < n; ++l) {
        // The reverse of recordCosts at today's running cost: a lookahead that raised 10 to 14 was
        // kept as 4 and reads as 24 when the running cost is 20.
        r.costs.lookahead()[l] = (l < running.size() ? running[l] : 0) + costs[l];
        r.costs.satisfied()[l] = costs[n + l];
    }
}

// Answers a lookahead in one of three ways, tried in turn: from the weak constraints of the
// literal, from the shared forcing, or by full propagation. Only the last one can record an
// outcome for the cache.
bool LOOKAHEAD_HEURISTICS::runLookahead(int atom, int value, bool keep) {
    bool failed;
    if (costShortcut && mg.weak.boundSet() && failsAtWeakConstraints(atom, value, keep)) [[unlikely]] {
        failed = true;
    } else {
        // When the outcome is to be kept, the shared forcing is passed over, since only
        // fullLookahead gathers the reads and assigned atoms the cache needs. Otherwise a negative
        // result means it had no answer, 0 a consistent lookahead and a positive one a conflict.
        const int derived = keep ? -1 : mg.forcing.lookahead(mg, atom, value, propagationRecord);
        if (derived >= 0) {
            failed = derived != 0;
#ifdef ORVEX_LOOKAHEAD_CHECK
            checkSharedLookahead(atom, value, failed);
#endif
        } else {
            // The watch is on only while the full propagation runs; left on, it would also cover
            // propagation outside a lookahead.
            mg.forcingWatch = mg.forcing.possible(mg);
            failed = fullLookahead(atom, value, keep);
            mg.forcingWatch = false;
        }
    }
    if (failed) failedLookaheads.emplace_back(value == TV_FALSE ? TV_MUST_BE_TRUE : TV_FALSE, atom);
    return failed;
}

#ifdef ORVEX_LOOKAHEAD_CHECK
void LOOKAHEAD_HEURISTICS::checkSharedLookahead(int atom, int value, bool failed) {
    // Checking build: the lookahead in full gives the same outcome.
    LOOKAHEAD_CACHE::RECORD derived;
    // Copied first, because fullLookahead clears propagationRecord and fills it anew.
    std::copy(propagationRecord.v, propagationRecord.v + HC_FIELD_COUNT, derived.begin());
    const bool full = fullLookahead(atom, value, false);
    // A failed lookahead's record is never read.
    if (full != failed || (!failed && !std::equal(derived.begin(), derived.end(), propagationRecord.v))) {
        std::cerr << "shared forcing differs: atom " << atom << " value " << value << std::endl;
        std::abort();
    }
}
#endif

// Whether a lookahead fails at its own weak constraints, with no need to
// propagate (runLookahead lists it as failed). Out of line: most searches
// never take it.
[[gnu::noinline]] bool LOOKAHEAD_HEURISTICS::failsAtWeakConstraints(int atom, int value, bool keep) {
    // Assuming the atom false makes its negated occurrences true, and assuming it true its
    // positive ones; only the weak constraints with such an occurrence are looked at.
    const OCC_LIST& weak = value == TV_FALSE ? mg.weakNegOcc : mg.weakPosOcc;
    if (!mg.weak.completionReachesBound({weak.begin(atom), weak.end(atom)})) return false;
#ifdef ORVEX_LOOKAHEAD_CHECK
    // The checking build confirms that full propagation fails as well.
    if (!fullLookahead(atom, value, false)) {
        std::cerr << "cost bound differs: atom " << atom << " value " << value << std::endl;
        std::abort();
    }
#endif
    // Nothing read is recorded: a pass that kept its turns does this one
    // again.
    if (keep) lookaheadCache.leaveOut(atom, value);
    return true;
}

// Assumes the literal in a trial, propagates, reads the outcome and undoes everything. What is
// read from the interpretation has to be read before the trial closes.
bool LOOKAHEAD_HEURISTICS::fullLookahead(int atom, int value, bool keep) {
    const GENERATOR_CORE::TRIAL trial = mg.trials.openTrial();
    propagationRecord.zero();
    // The running cost is saved before the literal is assumed, since propagation can raise it;
    // recordCosts later needs the earlier value to find what was added.
    if (keep && propagationRecord.hasCosts()) runningBefore = mg.interp->cost.sums;
    // Reads are collected from before the assumption on, so that those made while assuming the
    // literal count as well.
    if (keep) lookaheadCache.beginReads();
    mg.trials.assumeTrial(atom, value);
    bool failed = !mg.trials.propagateTrial();
    // Taken while the trial is open, when the running cost still includes what the propagation
    // added.
    propagationRecord.setLookaheadCost(mg.interp->cost);
    if (keep) {
        std::vector<int32_t>& assigned = lookaheadAssigned;
        assigned.clear();
        const LOOKAHEAD_CACHE::TRAIL& trail = mg.assignment.trail();
        // The trail from the trial's mark on is what this lookahead assigned, which closing the
        // trial takes back.
        for (size_t i = trial.trailMark; i < trail.size(); ++i) assigned.push_back(trail[i].atom.value());
        LOOKAHEAD_CACHE::RECORD record;
        std::copy(propagationRecord.v, propagationRecord.v + HC_FIELD_COUNT, record.begin());
        lookaheadCache.keep(atom, value, failed, record, assigned, recordCosts(propagationRecord, runningBefore));
    }
    mg.trials.closeTrial(trial);
    return failed;
}

void LOOKAHEAD_HEURISTICS::noteStateChanged() { mg.forcing.stateChanged(); }

// Looks ahead at a literal and at its complement. For polarity 0 these are the atom chosen true
// and false, for polarity 1 false and must-be-true. A null record pointer skips that side.
bool LOOKAHEAD_HEURISTICS::lookaheadBothPolarities(int atom, int polarity, HEURISTIC_COUNTERS* literal,
                                                   HEURISTIC_COUNTERS* complement) {
    // Lookaheads can append to chosenAtoms; the length noted here lets the end of the method drop
    // those entries again.
    size_t chosenLength = mg.chosenAtoms.size();
    bool failed = false;
    if (literal) {
        counts.lookaheadsPerformed++;
        failed = lookahead(atom, polarity == 0 ? TV_CHOSEN_TRUE : TV_FALSE);
        if (failed)
            counts.inconsistentLookaheads++;
        else
            *literal = propagationRecord;
    }
    // After a failed first side the second is not tried: the failure already decides the atom, and
    // the caller forces it.
    if (complement && !failed) {
        counts.lookaheadsPerformed++;
        failed = lookahead(atom, polarity == 0 ? TV_FALSE : TV_MUST_BE_TRUE);
        if (failed)
            counts.inconsistentLookaheads++;
        else
            *complement = propagationRecord;
    }
    mg.trials.forgetChosenSince(chosenLength);
    return !failed;
}

// Forces the opposite of every failed assumption and propagates the lot once. False means a
// conflict: a literal to be forced already has the contrary value, or the propagation fails.
bool LOOKAHEAD_HEURISTICS::applyFailedLookaheads() {
    noteStateChanged();
    for (const auto& [kind, atom] : failedLookaheads) {
        int v = mg.value(atom);
        // Forcing one literal may already decide a later atom in the list, so the present value is
        // tested each time: if it agrees there is nothing to do, if it contradicts the branch is
        // inconsistent.
        if (kind == TV_FALSE) {
            if (v == TV_UNDEFINED)
                mg.trials.forceLiteral(atom, TV_FALSE);
            else if (v != TV_FALSE) {
                // The list is emptied on every way out, so that failures found here are not forced
                // again in another branch.
                failedLookaheads.clear();
                return false;
            }
        } else {
            if (v == TV_UNDEFINED)
                mg.trials.forceLiteral(atom, TV_MUST_BE_TRUE);
            else if (v == TV_FALSE) {
                failedLookaheads.clear();
                return false;
            }
        }
    }
    failedLookaheads.clear();
    if (!mg.trials.propagateTrial()) return false;
    // The later turns of a recording or incremental pass read the
    // interpretation as it is now. Taken in at once, what these literals
    // changed is listed for the later turns of an incremental pass and for
    // the next pass, even when undoing takes them back before any sync sees
    // them.
    if (passMode != PASS_PLAIN) lookaheadCache.sync(mg.program, mg.assignment.trail());
    return true;
}

// Looks ahead at one literal and inserts it as a candidate, or forces the consequence of its
// failure. True means the pass goes on, even if the literal failed; false means a conflict.
bool LOOKAHEAD_HEURISTICS::lookaheadCandidate(PT_CANDIDATE_LIST& list, int atom, int polarity, int& consistent,
                                              int& failed) {
    markDone(atom, polarity);
    bool complpt = mg.settings.complementaryLookahead;
    if (!lookaheadBothPolarities(atom, polarity, &positiveRecord, complpt ? &negativeRecord : nullptr)) {
        failed++;
        if (incrementalPassGivesUp()) {  // the whole pass is run instead
            // Returns true although nothing was settled: passAborted tells the difference, and the
            // failures are dropped because the whole pass finds them again.
            passAborted = true;
            failedLookaheads.clear();
            return true;
        }
        return applyFailedLookaheads();
    }
    consistent++;
    {
        passPosition = polarity == 0 ? 0 : 2;
        PT_CANDIDATE c;
        c.atom = atom;
        c.polarity = polarity;
        c.positive = positiveRecord;
        c.hasNegative = complpt;
        if (complpt) c.negative = negativeRecord;
        insertCandidate(list, std::move(c));
    }
    // The rest looks for a second candidate that comes almost free. It needs the complementary
    // record and an atom whose support counter is 1.
    if (!complpt || polarity != 0 || mg.support[ATOM_ID(atom)] != 1) return true;

    // The only rule that can still support the atom: when it has exactly one
    // other open head atom, making the atom false makes that one true.
    int found = -1;
    for (const int32_t* p = mg.program.headOcc.begin(atom); p != mg.program.headOcc.end(atom); ++p)
        if (mg.program.ruleCounters.canSupport(*p, atom)) {
            found = *p;
            break;
        }
    if (found < 0) return true;
    const RULE_COUNTERS::COUNTS& s = mg.program.ruleCounters.counts(found);
    // With the body complete and just two head atoms open, making this atom false leaves the other
    // as the only one that can satisfy the rule.
    if (s.openHead != 2 || !s.bodyComplete()) return true;
    int other = -1;
    for (int32_t h : mg.program.ruleCounters.heads(found))
        if (h != atom && mg.value(h) == TV_UNDEFINED) {
            other = h;
            break;
        }
    // Nothing is gained if the other atom already had its positive lookahead.
    if (other < 0 || doneTrueAtTurn(other)) return true;
    markClaim(other);
    // If the other atom has a support counter of 1 too, the case is symmetric: making it false
    // makes this atom true, which positiveRecord already describes. Otherwise its falsity needs a
    // lookahead of its own.
    HEURISTIC_COUNTERS otherNegative = positiveRecord;
    if (mg.support[ATOM_ID(other)] != 1) {
        counts.lookaheadsPerformed++;
        if (lookahead(other, TV_FALSE)) {
            counts.inconsistentLookaheads++;
            failed++;
            if (incrementalPassGivesUp()) {
                passAborted = true;
                failedLookaheads.clear();
                return true;
            }
            return applyFailedLookaheads();
        }
        consistent++;
        otherNegative = propagationRecord;
    }
    PT_CANDIDATE c;
    // Position 1 places this candidate between the positive and the negative one of the same turn.
    passPosition = 1;
    c.atom = other;
    c.polarity = 0;
    // Making the other atom true is what the falsity of this one led to, so negativeRecord is
    // reused and at most one further lookahead is spent on this candidate.
    c.positive = negativeRecord;
    c.hasNegative = true;
    c.negative = otherNegative;
    insertCandidate(list, std::move(c));
    return true;
}

// Adds to ps the rules and constraints with two open literals that the atom's truth would reduce
// to one, and to ns those its falsity would. The counts are added to what ps and ns hold, so the
// caller zeroes them first.
void LOOKAHEAD_HEURISTICS::scoreAtom(int32_t a, bool pos, bool neg, int32_t& ps, int32_t& ns) const {
    auto twoOpenRule = [&](int32_t rule) {
        const RULE_COUNTERS::COUNTS& s = mg.program.ruleCounters.counts(rule);
        return s.open() && s.undecided() == 2;
    };
    // The atom is UNDEFINED: its constraints are counted from its own
    // entries, which name the other literal of a binary one.
    const CONSTRAINT_COUNTERS& cc = mg.program.constraintCounters;
    if (pos) {
        for (const int32_t* p = mg.program.posOcc.begin(a); p != mg.program.posOcc.end(a); ++p) ps += twoOpenRule(*p);
        ps += cc.twoOpenOfUndefined(a, false, mg.assignment);
    }
    if (neg) {
        // Falsity bears on rules with the atom in the head or negated in the body, so both lists
        // count towards ns.
        for (const int32_t* p = mg.program.headOcc.begin(a); p != mg.program.headOcc.end(a); ++p) ns += twoOpenRule(*p);
        for (const int32_t* p = mg.program.negOcc.begin(a); p != mg.program.negOcc.end(a); ++p) ns += twoOpenRule(*p);
        ns += cc.twoOpenOfUndefined(a, true, mg.assignment);
    }
#ifdef ORVEX_LOOKAHEAD_CHECK
    // Checking build: the same counts, constraint by constraint.
    int32_t byConstraint[2] = {0, 0};
    for (const int32_t* p = mg.program.conPosOcc.begin(a); p != mg.program.conPosOcc.end(a); ++p)
        byConstraint[0] += cc.twoOpen(*p, mg.assignment);
    for (const int32_t* p = mg.program.conNegOcc.begin(a); p != mg.program.conNegOcc.end(a); ++p)
        byConstraint[1] += cc.twoOpen(*p, mg.assignment);
    if (mg.value(a) != TV_UNDEFINED || byConstraint[0] != cc.twoOpenOfUndefined(a, false, mg.assignment) ||
        byConstraint[1] != cc.twoOpenOfUndefined(a, true, mg.assignment)) {
        std::cerr << "two-open constraint count differs: atom " << a << std::endl;
        std::abort();
    }
#endif
}

// Gives one atom its turn: the positive literal first, then the negative one. Returns false only
// for a conflict; an atom that is skipped returns true.
bool LOOKAHEAD_HEURISTICS::passTurn(PT_CANDIDATE_LIST& list, int32_t a, long score, long threshold,
                                    bool& counted, int& consistent, int& failed) {
    // The value is tested again because a failed lookahead earlier in the pass may have decided
    // the atom. With a threshold of 2, an atom scoring 1 is passed over.
    if (mg.value(a) != TV_UNDEFINED || score < threshold) return true;
    const bool recording = passMode != PASS_PLAIN;
    const long before = counts.lookaheadsPerformed;
    // insertCandidate derives the sequence numbers from this atom, so it must be set before the
    // first lookahead of the turn.
    if (recording) passTurnAtom = a;
    bool ok = true;
    bool looked = false;
    // Counted before the lookahead: a pass whose first lookahead ends in a
    // conflict still made the choice point.
    auto look = [&]() {
        looked = true;
        if (!counted) {
            counts.choicePoints++;
            counted = true;
        }
    };
    if (!doneTrueAtTurn(a) && isPositivePT(a)) {
        look();
        ok = lookaheadCandidate(list, a, 0, consistent, failed);
    }
    // After a failed lookahead the atom may be decided.
    bool negativeOpen = passMode == PASS_INCREMENTAL || !doneFalse[ATOM_ID(a)];
    // Whether the negative literal still qualifies is asked only now, since the positive lookahead
    // may have forced something. An incremental pass does not consult doneFalse here.
    if (ok && !passAborted && negativeOpen && isNegativePT(a)) {
        look();
        ok = lookaheadCandidate(list, a, 1, consistent, failed);
    }
    if (recording && looked) {
        // The difference also includes complementary lookaheads and the one made for another head
        // atom, so the number kept is that of the whole turn.
        keptPass.noteLooked(ATOM_ID(a), static_cast<int32_t>(counts.lookaheadsPerformed - before));
    }
    return ok;
}

// The counts start anew for each call and are handed over even when the pass ends in a conflict,
// so the work done there is counted.
bool LOOKAHEAD_HEURISTICS::computePossiblyTrueLiterals(PT_CANDIDATE_LIST& list) {
    counts = {};
    const bool consistent = possiblyTrueLiterals(list);
    mg.trials.countPass(counts);
    return consistent;
}

bool LOOKAHEAD_HEURISTICS::possiblyTrueLiterals(PT_CANDIDATE_LIST& list) {
    noteStateChanged();
    const bool regime = incrementalRegime();
    // The incremental pass builds on a kept pass, so without a valid one the whole pass is run,
    // which records one.
    if (regime && keptPass.valid()) {
        // Saved so that the counts of an incremental pass that gives up can be taken back before
        // the whole pass counts the same work again.
        const PASS_COUNTS before = counts;
        switch (incrementalPass(list)) {
        case INCREMENTAL_DONE:
#ifdef ORVEX_LOOKAHEAD_CHECK
            // After a failed lookahead the pass's turns read two
            // interpretations, and a whole pass over the one now would not
            // give its list: its kept outcomes are still checked one by one.
            if (passFailures == 0) checkIncrementalPass(list);
#endif
            return true;
        case INCREMENTAL_CONFLICT:
            return false;
        // The last argument says whether this call has already counted its choice point, so that
        // the whole pass does not count it twice.
        case INCREMENTAL_AGAIN:
            // Counted as the first round of the whole pass's loop, which
            // the whole pass now goes on with (the list is empty).
            return wholePass(list, regime, keptPass.turnsLooked() > 0);
        case INCREMENTAL_GAVE_UP:
            break;
        }
        // Nothing of it counts: the whole pass below does its work again.
        counts = before;
        list.items.clear();
    }
    return wholePass(list, regime);
}

// Scores the possibly-true literals, looks ahead at those that reach the threshold and keeps the
// best in the list. It starts over when failed lookaheads forced literals and left no candidate.
// False means a conflict.
bool LOOKAHEAD_HEURISTICS::wholePass(PT_CANDIDATE_LIST& list, bool record, bool counted) {
    passMode = record ? PASS_RECORD : PASS_PLAIN;
    // The destructor sets the mode back on every return, including the one after a conflict, so
    // that later insertions are not recorded by mistake.
    struct RESET {
        LOOKAHEAD_HEURISTICS& h;
        ~RESET() { h.passMode = PASS_PLAIN; }
    } reset{*this};
    for (;;) {
        // Only atoms that are UNDEFINED now and can be possibly true take
        // part, in number order; the done bits set since the last start and
        // the scores of those atoms are reset, the rest are zero already or
        // never read.
        for (int32_t a : doneTouched) {
            // Only atoms listed as touched have done bits set, so clearing those avoids walking
            // all atoms in each round.
            doneTrue[ATOM_ID(a)] = 0;
            doneFalse[ATOM_ID(a)] = 0;
        }
        doneTouched.clear();
        if (record) {
            // What is kept describes the interpretation as it is now: the
            // changes that led here are taken in first.
            keptPass.clear();
            // Changes made before the pass must be absorbed before collecting starts, or they
            // would be listed as changes since the pass.
            lookaheadCache.sync(mg.program, mg.assignment.trail());
            lookaheadCache.collectChanges(true);
        }
        mg.assignment.sortedUndefinedAtoms(ptAtoms, ptPotential.data());
        for (int32_t a : ptAtoms) {
            // scoreAtom adds to these values, so scores left from an earlier round have to go
            // first.
            positiveScore[ATOM_ID(a)] = 0;
            negativeScore[ATOM_ID(a)] = 0;
        }

        long ptCount = 0;
        long sum = 0;
        for (int32_t a : ptAtoms) {
            bool pos = !doneTrue[ATOM_ID(a)] && isPositivePT(a);
            bool neg = !doneFalse[ATOM_ID(a)] && isNegativePT(a);
            if (!pos && !neg) continue;
            int32_t& ps = positiveScore[ATOM_ID(a)];
            int32_t& ns = negativeScore[ATOM_ID(a)];
            scoreAtom(a, pos, neg, ps, ns);
            // An atom possible both ways counts as two literals, and its score enters the sum
            // twice, which keeps the threshold an average per literal. With ps = 3 and ns = 1 it
            // adds 2 to ptCount and 8 to sum.
            int n = (pos ? 1 : 0) + (neg ? 1 : 0);
            ptCount += n;
            sum += n * (static_cast<long>(ps) + ns);
            if (record) keptPass.setScores(ATOM_ID(a), ps, ns, n);
        }
        // The threshold is fixed before the first lookahead and is not adapted when forced
        // literals change the scores during the round.
        long threshold = passThreshold(ptCount, sum);

        int consistent = 0, failed = 0;
        for (int32_t a : ptAtoms) {
            long score = static_cast<long>(positiveScore[ATOM_ID(a)]) + negativeScore[ATOM_ID(a)];
            if (!passTurn(list, a, score, threshold, counted, consistent, failed)) {
                // A pass cut short by a conflict lacks the turns of the remaining atoms, so
                // nothing may be built on it.
                keptPass.invalidate();
                return false;
            }
        }
        if (record) {
            // A failed lookahead changed the interpretation in the middle of
            // the pass: kept all the same where no costs were read (see
            // kept_pass.h).
            keptPass.recordPass((failed == 0 || mg.levels == 0) && lookaheadCache.enabled(), threshold, ptCount, sum);
        }
        // Every lookahead failed, yet the forced literals gave no conflict: the interpretation has
        // changed, and other literals may be possible now. Nothing was inserted, so the next round
        // starts with an empty list, and each such round decides at least one atom, which ends the
        // loop.
        if (consistent == 0 && failed > 0) continue;
        dropUnchoosable(list);
        // Literals forced by failed lookaheads can leave every kept
        // candidate decided while other literals are still open: look again
        // rather than take the level for a leaf.
        if (list.items.empty() && failed > 0) continue;
        break;
    }
#ifdef ORVEX_LOOKAHEAD_CHECK
    if (record && keptPass.valid()) checkKeptOrder(list);
#endif
    // A true result with an empty list means that no literal is left to choose, as opposed to the
    // conflict that false reports.
    list.empty = list.items.empty();
    return true;
}
