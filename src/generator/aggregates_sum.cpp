// "#sum" and "#times": their functions keep the bounds (and past 32 bits
// what the bounds cannot hold). A decided aggregate atom forces elements
// from the largest weight down until the first that may go either way. A
// lookahead may share the forcing of every UNDEFINED element of a "#sum"
// false with the others of its pass.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "generator/aggregate_bounds.h"
#include "generator/aggregate_propagation.h"
#include "generator/shared_forcing.h"

using namespace aggregate_bounds;

void AGGREGATE_PROPAGATION::sumAtomTrue(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* recorded) {
    [[maybe_unused]] const auto& [g, state, f, set, read, bounds, L, U] = decidedAtom(own(), guards, recorded);
    // Every element was forced false: none is left to look at.
    if (state.allDecided) {
        noteScanned(read, static_cast<std::ptrdiff_t>(set->size()));
        return;
    }
    // Even the smallest weight exceeds U: every element is forced.
    if (generator.forcing.watching() && !f.upperPast && own().keysOrdered[g.aggregate] &&
        U < static_cast<int64_t>(f.lower) + keyValue(set->begin()->first) &&
        static_cast<int64_t>(f.lower) + keyValue(set->begin()->first) <= INT_MAX &&
        shareSumForcing(g.aggregate.value(), U - f.lower + 1, true))
        return;
    // The comparisons go through the bounds, which follow them while the
    // values of the elements are not read as a whole.
    int32_t forced = 0;
    bool onlyFalse = true;
    auto it = set->rbegin() + skipDecidedFromTop(g.aggregate.value());
    for (; it != set->rend(); ++it) {
        if (value(it->second) != TV_UNDEFINED) continue;
        int64_t key = keyValue(it->first);
        if (sumExceeds(bounds, f, key, U)) {
            setFalse(it->second);
            ++forced;
        } else if (sumKeepsWithout(bounds, f, key, L)) {
            break;
        } else {
            setMustBeTrue(it->second);
            onlyFalse = false;
        }
    }
    noteScanned(read, it - set->rbegin());
    if (generator.forcing.watching() && onlyFalse && it == set->rend())
        noteSumForcing(g.aggregate.value(), forced, true);
}

void AGGREGATE_PROPAGATION::sumAtomFalse(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* recorded) {
    [[maybe_unused]] const auto& [g, state, f, set, read, bounds, L, U] = decidedAtom(own(), guards, recorded);
    if (state.allDecided) {
        noteScanned(read, static_cast<std::ptrdiff_t>(set->size()));
        return;
    }
    // Every element whose weight reaches L from the lower bound is forced
    // false: all of them where even the smallest weight does; else the loop
    // stops at the first other one (the lower bound is below L), which it
    // does again at every element decided after them where the aggregate
    // has no other atom.
    if (generator.forcing.watching() && !f.upperPast && own().keysOrdered[g.aggregate] && f.upper <= U) {
        const bool all = static_cast<int64_t>(f.lower) + keyValue(set->begin()->first) >= L;
        if ((all || (f.lower < L && state.guardsEnd - state.guardsBegin == 1)) &&
            shareSumForcing(g.aggregate.value(), L - f.lower, all))
            return;
    }
    int32_t forced = 0;
    bool onlyFalse = true;
    auto it = set->rbegin() + skipDecidedFromTop(g.aggregate.value());
    for (; it != set->rend(); ++it) {
        if (value(it->second) != TV_UNDEFINED) continue;
        int64_t key = keyValue(it->first);
        if (bounds.upperAtMost(U) && !bounds.lowerBelow(L - key)) {
            setFalse(it->second);
            ++forced;
            continue;
        }
        if (bounds.lowerBelow(L) || !sumFitsWithout(bounds, f, key, U)) break;
        setMustBeTrue(it->second);
        onlyFalse = false;
    }
    noteScanned(read, it - set->rbegin());
    // Forced false from the top down to a stop, or all of them.
    if (generator.forcing.watching() && onlyFalse &&
        (it == set->rend() || (f.lower < L && state.guardsEnd - state.guardsBegin == 1)))
        noteSumForcing(g.aggregate.value(), forced, it == set->rend());
}

void AGGREGATE_PROPAGATION::timesAtomTrue(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* recorded) {
    [[maybe_unused]] const auto& [g, state, f, set, read, bounds, L, U] = decidedAtom(own(), guards, recorded);
    for (auto it = set->rbegin() + skipDecidedFromTop(g.aggregate.value()); it != set->rend(); ++it) {
        if (value(it->second) != TV_UNDEFINED) continue;
        int64_t key = keyValue(it->first);
        if (U < AGGREGATEFUNCTION::saturated(static_cast<int64_t>(f.lower) * key))
            setFalse(it->second);
        else if (key <= 0 || upperWithout(f, key) >= L)
            break;
        else
            setMustBeTrue(it->second);
    }
}

void AGGREGATE_PROPAGATION::timesAtomFalse(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* recorded) {
    [[maybe_unused]] const auto& [g, state, f, set, read, bounds, L, U] = decidedAtom(own(), guards, recorded);
    for (auto it = set->rbegin() + skipDecidedFromTop(g.aggregate.value()); it != set->rend(); ++it) {
        if (value(it->second) != TV_UNDEFINED) continue;
        int64_t key = keyValue(it->first);
        if (f.upper <= U && static_cast<int64_t>(f.lower) * key >= L) {
            setFalse(it->second);
            continue;
        }
        if (key <= 0 || f.lower < L || U < upperWithout(f, key)) break;
        setMustBeTrue(it->second);
    }
}

// A "#sum" loop that forced every UNDEFINED element false leaves the
// loops that follow, one per element decided, nothing to look at (until
// the level is undone). One that forced those of weight `threshold` and
// more, those from the top of the set down to the last of them: where the
// shared forcing takes it over, they stay UNDEFINED, and the loops are
// told to start below them.
bool AGGREGATE_PROPAGATION::shareSumForcing(int aggregate, int64_t threshold, bool all) {
    AGGREGATE_DATA& st = own();
    const AGGREGATE_ID k(aggregate);
    if (!shareForcing(aggregate, false, threshold)) return false;
    if (all) {
        int32_t& decided = st.state[k].allDecided;
        if (trailing()) save(&decided);
        decided = 1;
    } else {
        const std::vector<int32_t>& elements = generator.forcing.elements();
        const int32_t last = elements[elements.size() - generator.forcing.sumForcing().prefix];
        const int32_t below = st.firstFromTop[ATOM_ID(last)] + 1;
        int32_t& known = st.decidedFromTop[k];
        if (below > known) {
            if (trailing()) save(&known);
            known = below;
        }
    }
    return true;
}

void AGGREGATE_PROPAGATION::noteSumForcing(int aggregate, int32_t forced, bool all) {
    if (all) {
        int32_t& decided = own().state[AGGREGATE_ID(aggregate)].allDecided;
        if (trailing()) save(&decided);
        decided = 1;
    }
    generator.forcing.note(aggregate, false, forced);
}

// The element updates of a "#sum" whose UNDEFINED elements were forced
// false at once, as bulkCountDecided does for "#count": each lowers the
// upper bound by its weight (none negative, none past 32 bits) in the order
// the loop forced them, and the guards' tests change their outcome only
// where the sum of the weights so far reaches a value of theirs: only the
// first update and those are run. The bound after the first i elements
// forced leaves out those the lookahead decided itself.
bool AGGREGATE_PROPAGATION::bulkSumDecided(int32_t aggregate, int32_t count, bool up,
                                           const SHARED_SUM_FORCING& shared) {
    AGGREGATE_DATA& st = own();
    const AGGREGATE_ID k(aggregate);
    AGGREGATE_STATE& state = st.state[k];
    AGGREGATEFUNCTION& f = *st.functions[k];
    if (count == 0) return true;
    if (trailing()) {
        save(up ? &f.lower : &f.upper);
        save(&state.lower);
        save(&state.upper);
    }
    const std::vector<int64_t>& before = shared.before;
    const std::vector<uint32_t>& skipped = shared.skipped;
    const size_t all = shared.prefix;
    auto forcedUpTo = [&](size_t i) {
        int64_t sum = before[i];
        for (uint32_t x : skipped) {
            if (x >= i) break;
            sum -= before[x + 1] - before[x];
        }
        return sum;
    };
    const int64_t total = forcedUpTo(all);
    size_t first = 0;
    for (uint32_t x : skipped)
        if (x == first) ++first;
    const int64_t firstStep = before[first + 1] - before[first];
    // The sum of the weights after the first update that reaches d.
    auto reaching = [&](int64_t d) {
        if (d <= firstStep) return firstStep;
        size_t lo = first + 1, hi = all;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (forcedUpTo(mid) >= d)
                hi = mid;
            else
                lo = mid + 1;
        }
        return forcedUpTo(lo);
    };
    int32_t& bound = up ? f.lower : f.upper;
    const int64_t start = bound;
    std::vector<int64_t>& steps = bulkSteps;
    steps.clear();
    steps.push_back(firstStep);
    for (uint32_t j = state.guardsBegin; j < state.guardsEnd; ++j) {
        const AGGREGATE_ATOM_INFO& g = st.guards[j].info;
        const int64_t L = effectiveLower(g), U = effectiveUpper(g);
        for (int64_t d : up ? std::array<int64_t, 2>{L - start, U + 1 - start}
                            : std::array<int64_t, 2>{start - U, start - L + 1})
            if (d <= total) steps.push_back(reaching(d));
    }
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    auto at = [&](int64_t sum) {
        bound = static_cast<int32_t>(up ? start + sum : start - sum);
        state.lower = f.lower;
        state.upper = f.upper;
    };
    for (int64_t sum : steps) {
        at(sum);
        if (!decideAggregateAtoms(state, nullptr, false)) return false;
    }
    at(total);
    return true;
}
