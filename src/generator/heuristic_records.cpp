// The records of lookaheads and the criteria that compare them.
#include <algorithm>
#include <iostream>

#include "generator/heuristic_records.h"
#include "program/errors.h"

// ------------------------------------------------------- HEURISTIC_COUNTERS

void HEURISTIC_COUNTERS::zero() {
    // Both halves are cleared: a record is reused from one lookahead to the next, and
    // addSatisfiedWeight adds to what is there.
    for (int32_t& x : v) x = 0;
    costs.zero();
}

// The costs of two records of one run have the same levels; the loops
// stop at the shorter all the same.
void HEURISTIC_COUNTERS::add(const HEURISTIC_COUNTERS& o) {
    // The sum is formed in 64 bits and cut to its low 32, so an overflowing counter wraps instead
    // of running into undefined signed arithmetic: 2147483647 + 1 becomes -2147483648.
    for (int i = 0; i < HC_FIELD_COUNT; ++i) v[i] = wrap(static_cast<int64_t>(v[i]) + o.v[i]);
    // When either side has no costs, as NO_NEGATIVE has none, the costs here stay as they are,
    // which for a sum is the same as adding 0.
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
    for (int i = 0; i < HC_FIELD_COUNT; ++i) v[i] = wrap(static_cast<int64_t>(v[i]) * o.v[i]);
    // Costs are multiplied only when both records have them. Multiplying by NO_NEGATIVE therefore
    // zeroes the counters above but keeps this record's costs.
    if (hasCosts() && o.hasCosts()) {
        std::span<uint64_t> la = costs.lookahead(), sw = costs.satisfied();
        std::span<const uint64_t> ola = o.costs.lookahead(), osw = o.costs.satisfied();
        for (size_t l = 0; l < la.size() && l < ola.size(); ++l) {
            la[l] *= ola[l];
            sw[l] *= osw[l];
        }
    }
}

// Shifts the counters and leaves the costs alone. Combination 3 needs it to form (p + 1) * (n +
// 1), where a zero on one side does not wipe out the other: 0 and 4 give 1 * 5 = 5.
void HEURISTIC_COUNTERS::addScalar(int32_t k) {
    for (int i = 0; i < HC_FIELD_COUNT; ++i) v[i] = wrap(static_cast<int64_t>(v[i]) + k);
}

// The costs have no scalar product: their lowest k levels are cleared.
void HEURISTIC_COUNTERS::multiplyScalar(int32_t k) {
    for (int i = 0; i < HC_FIELD_COUNT; ++i) v[i] = wrap(static_cast<int64_t>(v[i]) * k);
    // Leaving here for k of 0 or less also keeps a negative k from becoming a huge size_t in the
    // next line.
    if (k <= 0) return;
    // With 3 levels, k = 2 clears levels 0 and 1 and keeps level 2; k = 1024 clears every level of
    // a record that has at most 1024.
    size_t n = std::min(costs.levels(), static_cast<size_t>(k));
    std::fill_n(costs.lookahead().begin(), n, 0);
    std::fill_n(costs.satisfied().begin(), n, 0);
}

// The running cost has the run's levels; should it have fewer, the levels
// it lacks count as 0.
void HEURISTIC_COUNTERS::setLookaheadCost(const COST& running) {
    if (!hasCosts()) return;
    std::span<uint64_t> la = costs.lookahead();
    // Only the lookahead half is overwritten below; the satisfied weights already gathered in the
    // record stay.
    size_t n = std::min(la.size(), running.sums.size());
    std::copy_n(running.sums.begin(), n, la.begin());
    std::fill(la.begin() + static_cast<std::ptrdiff_t>(n), la.end(), 0);
}

int HEURISTIC_COUNTERS::compareCosts(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y, bool lookaheadCost) {
    // A record without costs ties with any other, so a list of criteria simply moves on to its
    // next entry.
    if (!x.hasCosts() || !y.hasCosts()) return 0;
    return lookaheadCost ? compareCostSums(x.costs.lookahead(), y.costs.lookahead())
                         : compareCostSums(x.costs.satisfied(), y.costs.satisfied());
}

// ------------------------------------------------------------- criteria

namespace {

// Prints the index as it was given, with its sign part still in it, and ends the run with status
// 1.
[[noreturn]] void invalidCriterion(unsigned criterion) {
    std::cerr << criterion << ": Invalid heuristic comparison index." << std::endl;
    exitProgram(1);
}

inline int sign(int64_t x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

// An index less its sign: 1000-1999 negate the criterion, 2000-2999 keep it.
unsigned unsignedBase(unsigned criterion, bool& negate) {
    // Index 1007 means base 7 negated, while 7 and 2007 both mean base 7 as it is. An index of
    // 3000 or more comes back whole and is then turned down by validBase.
    negate = criterion >= 1000 && criterion < 2000;
    if (criterion >= 2000 && criterion < 3000) return criterion - 2000;
    return negate ? criterion - 1000 : criterion;
}

bool validBase(unsigned base) {
    // Admits 0 to 16, 21, 29, 30, 31, 33, 34 and 37, the cases of singleCriterion's switch. A case
    // added there needs its number here too, or baseCriterion ends the run on it.
    return base <= 16 || base == 21 || (base >= 29 && base <= 34 && base != 32) || base == 37;
}

int singleCriterion(unsigned base, const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y);

int64_t diff(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y, int f) {
    // The first operand is widened before the subtraction, so 2147483647 less -1 gives 2147483648
    // rather than an int overflow.
    return static_cast<int64_t>(x.v[f]) - y.v[f];
}

int singleCriterion(unsigned base, const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y) {
    // True when exactly one of the records has an HC_RESOLVED of 0. Criteria 1, 3 and 5 then
    // report a tie: 0 against 3 ties, while 2 against 3 goes on to the weighted comparison.
    auto zeroTest = [&]() { return (x.v[HC_RESOLVED] == 0) != (y.v[HC_RESOLVED] == 0); };
    switch (base) {
        case 0: return sign(weighted(x, 1, 0, 0) - weighted(y, 1, 0, 0));
        case 1: return zeroTest() ? 0 : sign(weighted(x, 1, 0, 0) - weighted(y, 1, 0, 0));
        case 2: return sign(weighted(x, 0, 1, 0) - weighted(y, 0, 1, 0));
        case 3: return zeroTest() ? 0 : sign(weighted(x, 0, 1, 0) - weighted(y, 0, 1, 0));
        case 4: return sign(weighted(x, 0, 0, 1) - weighted(y, 0, 0, 1));
        case 5: return zeroTest() ? 0 : sign(weighted(x, 0, 0, 1) - weighted(y, 0, 0, 1));
        case 6: return sign(diff(x, y, HC_SATISFIED));
        // A lower lookahead cost is better, hence the minus sign; the satisfied weight of case 8
        // is better when higher.
        case 7: return -HEURISTIC_COUNTERS::compareCosts(x, y, true);
        case 8: return HEURISTIC_COUNTERS::compareCosts(x, y, false);
        case 9: return sign(diff(x, y, HC_RESOLVED));
        case 10: return sign(diff(x, y, HC_RESOLVED2));
        case 11: return sign(diff(x, y, HC_RESOLVED3));
        // Tries the listed criteria until one decides, then HC_RESOLVED3. A full tie still returns
        // 1, so the result is never 0 and criteria listed after 12 are not reached.
        case 12: {
            static const unsigned chain[] = {0, 2, 4, 15, 7, 8, 9, 10};
            for (unsigned c : chain) {
                int r = singleCriterion(c, x, y);
                if (r != 0) return r;
            }
            int r = sign(diff(x, y, HC_RESOLVED3));
            return r != 0 ? r : 1;
        }
        // The two truth values subtract to -1, 0 or 1: having resolved anything beats having
        // resolved nothing, whatever the amounts.
        case 13: return (x.v[HC_RESOLVED] != 0) - (y.v[HC_RESOLVED] != 0);
        // The operands are swapped, so the smaller weighted sum wins: 3 for x against 5 for y
        // gives 1.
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

}  // namespace

unsigned baseCriterion(unsigned criterion, bool& negate) {
    unsigned base = unsignedBase(criterion, negate);
    if (!validBase(base)) invalidCriterion(criterion);
    return base;
}

// The first criterion that tells the records apart decides, and later ones only break ties. With
// an empty list, two records tie.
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
    // p and n refer into the candidate and are read again after r has been written, so r and s
    // must not be the candidate's own records.
    const HEURISTIC_COUNTERS& p = c.positive;
    const HEURISTIC_COUNTERS& n = c.hasNegative ? c.negative : NO_NEGATIVE;
    r = p;
    // On a tie p counts as the worse one. The comparison reads p and n, not r, so it can still be
    // made after r has changed.
    auto worse = [&]() -> const HEURISTIC_COUNTERS& { return compareByList(criteria, p, n) > 0 ? n : p; };
    switch (t) {
        case 0: r.add(n); break;
        case 1: r.multiply(n); break;
        // The counters become 1024 * p * n + p + n: 2 and 3 give 6144 + 5 = 6149. Between the
        // steps multiplyScalar clears the lowest 1024 cost levels, so on those the costs end as
        // the plain sum.
        case 2:
            r.multiply(n);
            r.multiplyScalar(1024);
            r.add(p);
            r.add(n);
            break;
        case 3: {
            // n may be the shared constant NO_NEGATIVE, so the 1 is added to a copy.
            HEURISTIC_COUNTERS m = n;
            r.addScalar(1);
            m.addScalar(1);
            r.multiply(m);
            break;
        }
        case 4:
            r.multiplyScalar(2);
            r.add(n);
            break;
        // Takes one record whole, as chosen by the criteria list, instead of a minimum field by
        // field.
        case 5: r = worse(); break;
        case 6: r = compareByList(criteria, p, n) > 0 ? p : n; break;
        // Gives worse + 2 * (p + n): if a counter is 3 in the worse record and 5 in the other, it
        // becomes 3 + 16 = 19. s holds the doubled sum while r takes the worse record.
        case 7: {
            s = p;
            s.add(n);
            s.multiplyScalar(2);
            r = worse();
            r.add(s);
            break;
        }
        // Gives 3 * (p + n) + worse, so the same 3 and 5 make 24 + 3 = 27.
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
    switch (base) {
        case 0: return weighted(r, 1, 0, 0);
        case 2: return weighted(r, 0, 1, 0);
        case 4: return weighted(r, 0, 0, 1);
        case 6: return r.v[HC_SATISFIED];
        case 9: return r.v[HC_RESOLVED];
        case 10: return r.v[HC_RESOLVED2];
        case 11: return r.v[HC_RESOLVED3];
        case 13: return r.v[HC_RESOLVED] != 0;
        // The minus sign stands for the swapped operands of singleCriterion's case 14, so that
        // larger stays better.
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
    // An invalid index is answered with false here, whereas baseCriterion ends the run on it.
    bool negate;
    unsigned base = unsignedBase(criterion, negate);
    return validBase(base) && base != 1 && base != 3 && base != 5 && base != 12;
}

int compareByCriterion(const std::vector<unsigned>&, unsigned criterion, const HEURISTIC_COUNTERS& x,
                       const HEURISTIC_COUNTERS& y) {
    bool negate;
    unsigned base = baseCriterion(criterion, negate);
    int r = singleCriterion(base, x, y);
    return negate ? -r : r;
}

int compareComplementaryByCriterion(const std::vector<unsigned>& criteria, unsigned criterion, unsigned t,
                                    const PT_CANDIDATE& x, const PT_CANDIDATE& y, COMPARISON_SCRATCH& scratch) {
    bool negate;
    unsigned base = baseCriterion(criterion, negate);
    auto neg = [&](const PT_CANDIDATE& c) -> const HEURISTIC_COUNTERS& { return c.hasNegative ? c.negative : NO_NEGATIVE; };
    // Each of the three differences is combined over the two lookaheads first and weighted after
    // that. With combination 1, differences of 2 and 3 give 6, which the weight then multiplies.
    auto combined = [&](const PT_CANDIDATE& c, int64_t a, int64_t b, int64_t d) -> int64_t {
        const HEURISTIC_COUNTERS& p = c.positive;
        const HEURISTIC_COUNTERS& n = neg(c);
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
            // The zero test needs the combined HC_RESOLVED, so whole records are built here; the
            // values compared afterwards still come from combined().
            combineRecords(cx, scratch.sum, criteria, t, x);
            combineRecords(cy, scratch.sum, criteria, t, y);
            if ((cx.v[HC_RESOLVED] == 0) != (cy.v[HC_RESOLVED] == 0)) {
                result = 0;
            } else {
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
        // Reached by bases 6 to 13, 15 and 21, which are compared on the combined records.
        // scratch.sum is working space only, so the second call may overwrite it.
        default: {
            combineRecords(cx, scratch.sum, criteria, t, x);
            combineRecords(cy, scratch.sum, criteria, t, y);
            result = singleCriterion(base, cx, cy);
            break;
        }
    }
    return negate ? -result : result;
}
