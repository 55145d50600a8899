// "#max" and "#min": their functions keep, besides the bounds, the
// largest (smallest) weight of an element that may still be true and of
// one that is true. A decided aggregate atom forces the one element left
// that can meet its guards, or makes false those that would.
#include <climits>
#include <cstdint>

#include "generator/aggregate_bounds.h"
#include "generator/aggregate_propagation.h"
#include "program/ground.h"

using namespace aggregate_bounds;

namespace {

// Some element of the set is true.
template <typename VALUE>
bool someTrue(const GROUND_SET& set, VALUE value) {
    for (const auto& [k, e] : set)
        if (isTrueValue(value(e))) return true;
    return false;
}

}  // namespace

// Walks from the largest key down and stops once it has the first UNDEFINED element and the first
// true one, which are the largest of their kind because the set is in key order. With no UNDEFINED
// element the largest possible weight stays INT_MIN.
void AGGREGATE_PROPAGATION::maxExtremesBefore(AGGREGATEFUNCTION& f, const GROUND_SET& set) {
    f.setMaxPossible(INT_MIN);
    bool possibleFound = false, trueFound = false;
    for (auto it = set.rbegin(); it != set.rend() && !(possibleFound && trueFound); ++it) {
        int v = value(it->second);
        int k = keyValue(it->first);
        if (!possibleFound && v == TV_UNDEFINED) {
            f.setMaxPossible(k);
            possibleFound = true;
        } else if (!trueFound && v >= TV_MUST_BE_TRUE) {
            // Only ever raised: the function may already hold a larger true weight that no element
            // of the set accounts for.
            if (k > f.getMaxTrue()) f.setMaxTrue(k);
            trueFound = true;
        }
    }
}

// The mirror of maxExtremesBefore: walking up from the smallest key, the first hit of each kind is
// the smallest, and INT_MAX stands for no UNDEFINED element.
void AGGREGATE_PROPAGATION::minExtremesBefore(AGGREGATEFUNCTION& f, const GROUND_SET& set) {
    f.setMinPossible(INT_MAX);
    bool possibleFound = false, trueFound = false;
    for (auto it = set.begin(); it != set.end() && !(possibleFound && trueFound); ++it) {
        int v = value(it->second);
        int k = keyValue(it->first);
        if (!possibleFound && v == TV_UNDEFINED) {
            f.setMinPossible(k);
            possibleFound = true;
        } else if (!trueFound && v >= TV_MUST_BE_TRUE) {
            if (k < f.getMinTrue()) f.setMinTrue(k);
            trueFound = true;
        }
    }
}

// Both ends are inclusive. Elements already decided are left as they are, so a true one in the
// range stays true.
void AGGREGATE_PROPAGATION::falseInRange(const GROUND_SET& set, int64_t L, int64_t U) {
    for (const auto& [k, e] : set) {
        int64_t x = keyValue(k);
        if (x >= L && x <= U && value(e) == TV_UNDEFINED) setFalse(e);
    }
}

// The maximum must end up in L..U, so weights above U become false, and an element inside becomes
// true only when nothing else can supply the maximum. With guards 3..5 and UNDEFINED weights 7 and
// 4, 7 is made false and 4 must be true; a further UNDEFINED 3 would leave 4 open.
void AGGREGATE_PROPAGATION::maxAtomTrue(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* recorded) {
    [[maybe_unused]] const auto& [g, state, f, set, read, bounds, L, U] = decidedAtom(own(), guards, recorded);
    for (auto it = set->rbegin() + skipDecidedFromTop(g.aggregate.value()); it != set->rend(); ++it) {
        if (value(it->second) != TV_UNDEFINED) continue;
        int64_t key = keyValue(it->first);
        if (key > U) {
            setFalse(it->second);
        } else if (key >= L) {
            // Elements true from grounding are folded into the bounds, not
            // kept in the set: one of them in range counts as a candidate
            // too.
            int candidates = f.getMaxTrue() >= L ? 1 : 0;
            // The count includes the element being tested, so 1 means it stands alone; a second
            // candidate settles the question and ends the scan.
            for (const auto& [k2, e2] : *set) {
                int64_t x = keyValue(k2);
                int v = value(e2);
                if (x >= L && x <= U && (v == TV_UNDEFINED || v >= TV_MUST_BE_TRUE) && ++candidates > 1) break;
            }
            if (candidates == 1) setMustBeTrue(it->second);
        }
    }
}

// The maximum must stay out of L..U. Nothing is forced before some element of the set is true.
void AGGREGATE_PROPAGATION::maxAtomFalse(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* recorded) {
    [[maybe_unused]] const auto& [g, state, f, set, read, bounds, L, U] = decidedAtom(own(), guards, recorded);
    if (!someTrue(*set, [this](int e) { return value(e); })) return;
    bool forced = false;
    // The maximum can no longer fall below L, so it has to pass U. With guards 3..5, a true 4 and
    // a single UNDEFINED 7 above, 7 must be true; two UNDEFINED weights above U would leave the
    // choice open.
    if (f.lower >= L) {
        bool trueAbove = false;
        int undefinedAbove = 0;
        int candidate = -1;
        for (auto it = set->rbegin(); it != set->rend() && keyValue(it->first) > U; ++it) {
            int v = value(it->second);
            if (v >= TV_MUST_BE_TRUE) trueAbove = true;
            if (v == TV_UNDEFINED) {
                ++undefinedAbove;
                candidate = it->second;
            }
        }
        if (!trueAbove && undefinedAbove == 1 && f.getMaxTrue() <= U) {
            setMustBeTrue(candidate);
            forced = true;
        }
    }
    // No weight can lift the maximum past U any more, so it must stay below L and the UNDEFINED
    // weights in the range go.
    if (!forced && f.upper <= U) falseInRange(*set, L, U);
}

void AGGREGATE_PROPAGATION::minAtomFalse(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* recorded) {
    [[maybe_unused]] const auto& [g, state, f, set, read, bounds, L, U] = decidedAtom(own(), guards, recorded);
    int64_t Le = effectiveLower(g), Ue = effectiveUpper(g);
    // An empty guard range, or bounds wholly to one side of it, already keeps the minimum out, so
    // no element needs forcing.
    if (guardMet(g, bounds) || Le > Ue || f.upper < Le || Ue < f.lower ||
        !someTrue(*set, [this](int e) { return value(e); }))
        return;
    // The minimum cannot exceed U, so it must drop below L. With guards 3..5, a true 4 and a lone
    // UNDEFINED 2, 2 must be true.
    if (f.lower < L && U >= f.upper) {
        bool trueBelow = false;
        int undefinedBelow = 0;
        int candidate = -1;
        for (auto it = set->begin(); it != set->end() && keyValue(it->first) < L; ++it) {
            int v = value(it->second);
            if (v >= TV_MUST_BE_TRUE) trueBelow = true;
            if (v == TV_UNDEFINED) {
                ++undefinedBelow;
                candidate = it->second;
            }
        }
        if (!trueBelow && undefinedBelow == 1 && f.getMinTrue() >= L) setMustBeTrue(candidate);
    }
    // The minimum cannot get below L, so it has to end above U, which rules out the weights in
    // between.
    if (f.lower >= L) falseInRange(*set, L, U);
}
