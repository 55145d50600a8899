// The comparisons of the aggregate propagation: the guards of an aggregate
// atom against the bounds of its aggregate, and the tests of the loops
// over the weights of "#sum" and "#times". Shared by the files of the
// kinds; each comparison made while a lookahead's reads are recorded is
// noted in its read.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "generator/aggregates.h"
#include "program/aggregate.h"

namespace aggregate_bounds {

// The weight of an element (the first value of a tuple).
inline int keyValue(const TERM& t) {
    TERM w = elementWeight(t);
    return w.isInteger() ? w.intValue() : 0;
}

// L' and U' of an aggregate atom.
inline int64_t effectiveLower(const AGGREGATE_ATOM_INFO& g) {
    return static_cast<int64_t>(g.lower) + (g.lowerInclusive ? 0 : 1);
}
inline int64_t effectiveUpper(const AGGREGATE_ATOM_INFO& g) {
    return static_cast<int64_t>(g.upper) - (g.upperInclusive ? 0 : 1);
}

// The bounds of one aggregate as propagation compares them. While a
// lookahead's reads are recorded, each comparison narrows the range of
// start bounds for which it comes out the same.
struct BOUNDS {
    const AGGREGATE_STATE& f;
    AGGREGATE_READS::READ* read;
    // The function's upper bound is past 32 bits (the record's copy is
    // INT_MAX then, as guards compare with it); never for "#count", which
    // need not look.
    bool upperPast;

    bool test(bool lowerBound, int op, int64_t c) const {
        int64_t now = lowerBound ? f.lower : f.upper;
        bool r = op == 0 ? now < c : (op == 1 ? now <= c : now == c);
        if (read && !read->values) {
            if (lowerBound)
                read->lower.narrow(read->startLower, now, op, c, r);
            else
                read->upper.narrow(read->startUpper, now, op, c, r);
        }
        return r;
    }
    bool lowerBelow(int64_t c) const { return test(true, 0, c); }
    bool lowerAtMost(int64_t c) const { return test(true, 1, c); }
    bool lowerIs(int64_t c) const { return test(true, 2, c); }
    bool upperBelow(int64_t c) const { return test(false, 0, c); }
    bool upperAtMost(int64_t c) const { return test(false, 1, c); }
    bool upperIs(int64_t c) const { return test(false, 2, c); }
    // The outcome depends on element values beyond the bounds.
    void readsValues() const {
        if (read) read->values = true;
    }
    // A bound past 32 bits (a lower one only with the upper one) is no
    // longer followed by its shifts: the start bounds are those that keep
    // both within them.
    void keepInRange() const {
        if (!read || read->values) return;
        if (upperPast) {
            readsValues();
            return;
        }
        auto within = [](AGGREGATE_READS::RANGE& range, int64_t start, int64_t now) {
            int64_t d = now - start;
            range.low = std::max<int64_t>(range.low, static_cast<int64_t>(INT_MIN) - d);
            range.high = std::min<int64_t>(range.high, static_cast<int64_t>(INT_MAX) - std::max<int64_t>(d, 0));
        };
        within(read->lower, read->startLower, f.lower);
        within(read->upper, read->startUpper, f.upper);
    }
};

// What the handlers of a decided aggregate atom of the kinds other than
// "#count" read: its guards, its aggregate's state, function and set, the
// read of the lookahead being recorded (null when none is) and the bounds
// as they compare them, and the guard values.
struct DECIDED_ATOM {
    const AGGREGATE_ATOM_INFO& g;
    const AGGREGATE_STATE& state;
    const AGGREGATEFUNCTION& f;
    const GROUND_SET* set;
    AGGREGATE_READS::READ* read;
    BOUNDS bounds;
    int64_t L, U;
};

// The same of the aggregate atom with these guards; its aggregate's read
// is taken already. A "#sum" whose weights are not in its set's order has
// its values read.
inline DECIDED_ATOM decidedAtom(const AGGREGATE_DATA& st, const AGGREGATE_ATOM_INFO& g, AGGREGATE_READS::READ* read) {
    const AGGREGATE_STATE& state = st.state[g.aggregate];
    const AGGREGATEFUNCTION& f = *st.functions[g.aggregate];
    DECIDED_ATOM atom{g, state, f, st.sets[g.aggregate], read, {state, read, f.upperPast != 0}, g.lower, g.upper};
    if (f.kind == AGG_SUM && !st.keysOrdered[g.aggregate]) atom.bounds.readsValues();
    return atom;
}

// The upper bound of "#sum" or "#times" once the element of weight key
// (above 0 for "#times") is false.
inline int64_t upperWithout(const AGGREGATEFUNCTION& f, int64_t key) {
    if (!f.upperPast) return f.kind == AGG_TIMES ? f.upper / key : f.upper - key;
    return f.upperWithout(static_cast<int>(key));
}

// The tests of the loops over the weights of a "#sum", from the largest
// key down: each comes out the same for a smaller key once it came out
// false (sumExceeds) or true (the others), so that a loop stops at the
// same place whichever elements below its first stop are decided. Through
// the bounds, so that a lookahead's read follows them; a bound past 32
// bits, or a sum saturated, leaves them to the values read.
//
// U < the lower bound with the element of weight key true.
inline bool sumExceeds(const BOUNDS& b, const AGGREGATEFUNCTION& f, int64_t key, int64_t U) {
    const int64_t with = static_cast<int64_t>(f.lower) + key;
    if (with > INT_MAX || with < INT_MIN) {
        b.readsValues();
        return U < AGGREGATEFUNCTION::saturated(with);
    }
    return !b.lowerAtMost(U - key);
}

// The upper bound with the element of weight key false is still at least L.
inline bool sumKeepsWithout(const BOUNDS& b, const AGGREGATEFUNCTION& f, int64_t key, int64_t L) {
    if (f.upperPast) return upperWithout(f, key) >= L;
    return !b.upperBelow(L + key);
}

// The upper bound with the element of weight key false is at most U.
inline bool sumFitsWithout(const BOUNDS& b, const AGGREGATEFUNCTION& f, int64_t key, int64_t U) {
    if (f.upperPast) return upperWithout(f, key) <= U;
    return b.upperAtMost(U + key);
}

// A loop over the weights of a "#sum" stopped `place` elements from the top.
inline void noteScanned(AGGREGATE_READS::READ* read, std::ptrdiff_t place) {
    if (read && !read->values) read->scanned = std::max(read->scanned, static_cast<int32_t>(place));
}

inline bool guardMet(const AGGREGATE_ATOM_INFO& g, const BOUNDS& b) {
    bool lowerOk = g.lowerInclusive ? !b.lowerBelow(g.lower) : !b.lowerAtMost(g.lower);
    if (!lowerOk) return false;
    return g.upperInclusive ? b.upperAtMost(g.upper) : b.upperBelow(g.upper);
}

inline bool guardPossible(const AGGREGATE_ATOM_INFO& g, const BOUNDS& b) {
    int64_t L = effectiveLower(g), U = effectiveUpper(g);
    return L <= U && !b.upperBelow(L) && b.lowerAtMost(U);
}

}  // namespace aggregate_bounds
