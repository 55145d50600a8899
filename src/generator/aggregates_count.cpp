// "#count": its bounds live in the aggregate's state alone. A decided
// aggregate atom forces every UNDEFINED element one way once its bounds
// leave no other, and a lookahead may share that forcing with the others
// of its pass.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "generator/aggregate_bounds.h"
#include "generator/aggregate_propagation.h"
#include "generator/shared_forcing.h"

using namespace aggregate_bounds;

void AGGREGATE_PROPAGATION::countAtomTrue(const AGGREGATE_ATOM_INFO& g, AGGREGATE_READS::READ* read) {
    const AGGREGATE_STATE& state = own().state[g.aggregate];
    int64_t L = g.lower, U = g.upper;
    const BOUNDS bounds{state, read, false};
    auto forceAll = [&](bool mustBeTrue) {
        bounds.readsValues();
        forceUndefinedElements(g.aggregate.value(), mustBeTrue);
    };
    if (bounds.lowerIs(U))
        forceAll(false);
    else if (bounds.upperIs(L))
        forceAll(true);
}

void AGGREGATE_PROPAGATION::countAtomFalse(const AGGREGATE_ATOM_INFO& g, AGGREGATE_READS::READ* read) {
    const AGGREGATE_STATE& state = own().state[g.aggregate];
    int64_t L = g.lower, U = g.upper;
    const BOUNDS bounds{state, read, false};
    if (!bounds.lowerBelow(L) && bounds.upperIs(U + 1)) {
        bounds.readsValues();
        forceUndefinedElements(g.aggregate.value(), true);
    } else if (bounds.upperAtMost(U) && bounds.lowerIs(L - 1)) {
        bounds.readsValues();
        forceUndefinedElements(g.aggregate.value(), false);
    }
}

// None is left UNDEFINED afterwards until the level is undone, so that the
// passes that follow, one per element decided, need not walk the set again.
void AGGREGATE_PROPAGATION::forceUndefinedElements(int aggregate, bool mustBeTrue) {
    AGGREGATE_DATA& st = own();
    AGGREGATE_STATE& state = st.state[AGGREGATE_ID(aggregate)];
    int32_t& decided = state.allDecided;
    if (decided) return;
    if (generator.forcing.watching() && shareForcing(aggregate, mustBeTrue)) {
        if (trailing()) save(&decided);
        decided = 1;
        return;
    }
    int32_t forced = 0;
    for (uint32_t i = state.setBegin; i < state.setEnd; ++i) {
        int32_t e = st.setAtoms[i];
        if (value(e) == TV_UNDEFINED) {
            mustBeTrue ? setMustBeTrue(e) : setFalse(e);
            ++forced;
        }
    }
    if (trailing()) save(&decided);
    decided = 1;
    if (generator.forcing.watching()) generator.forcing.note(aggregate, mustBeTrue, forced);
}

// The element updates of the `count` elements of a "#count" forced at
// once, in a row: each moves the bound by one and decides the aggregate
// atoms as entryDecided does. The guards' tests change their outcome only
// at a few bound values, and between those a repeated update decides
// nothing new (an aggregate atom is decided once; the handlers of the
// aggregate atoms force nothing once every element is decided): only the
// first update and those at such values are run.
bool AGGREGATE_PROPAGATION::bulkCountDecided(int32_t aggregate, int32_t count, bool up) {
    AGGREGATE_DATA& st = own();
    AGGREGATE_STATE& state = st.state[AGGREGATE_ID(aggregate)];
    const int64_t m = count;
    int32_t& bound = up ? state.lower : state.upper;
    if (m == 0) return true;
    if (trailing()) save(&bound);
    const int64_t start = bound;
    int64_t steps[1 + 4 * 8];
    size_t n = 0;
    steps[n++] = 1;
    for (uint32_t j = state.guardsBegin; j < state.guardsEnd && n + 2 <= std::size(steps); ++j) {
        const AGGREGATE_ATOM_INFO& g = st.guards[j].info;
        int64_t L = effectiveLower(g), U = effectiveUpper(g);
        if (up) {
            steps[n++] = L - start;
            steps[n++] = U + 1 - start;
        } else {
            steps[n++] = start - U;
            steps[n++] = start - L + 1;
        }
    }
    // More guards than room: every update is run.
    const bool all = state.guardsEnd - state.guardsBegin > (std::size(steps) - 1) / 2;
    std::sort(steps, steps + n);
    auto at = [&](int64_t i) {
        bound = static_cast<int32_t>(up ? start + i : start - i);
        return decideAggregateAtoms(state, nullptr, false);
    };
    if (all) {
        for (int64_t i = 1; i <= m; ++i)
            if (!at(i)) return false;
    } else {
        int64_t last = 0;
        for (size_t k = 0; k < n; ++k) {
            int64_t i = steps[k];
            if (i <= last || i > m) continue;
            if (!at(i)) return false;
            last = i;
        }
    }
    bound = static_cast<int32_t>(up ? start + m : start - m);
    return true;
}
