// The forcing of a whole aggregate shared by the lookaheads of one pass.
#include "generator/shared_forcing.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/aggregate_propagation.h"
#include "generator/aggregates.h"
#include "generator/neighbourhood.h"
#include "program/aggregate.h"

namespace {
// Below this many elements the forcing is cheap and the template is not
// worth its set-up; a template is built once this many lookaheads of a
// pass forced the same aggregate in full. A checking build may lower both.
#ifdef ORVEX_SHARED_FORCING_FLOOR
constexpr size_t FORCING_FLOOR = ORVEX_SHARED_FORCING_FLOOR;
#else
constexpr size_t FORCING_FLOOR = 64;
#endif
#ifdef ORVEX_SHARED_FORCING_SEEN
constexpr int32_t FORCINGS_SEEN = ORVEX_SHARED_FORCING_SEEN;
#else
constexpr int32_t FORCINGS_SEEN = 2;
#endif

// Record fields add up modulo 2^32, as the counts themselves do.
inline int32_t wrapped(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }
}  // namespace

bool SHARED_FORCING::possible(const LOOKAHEAD_VIEW& g) const {
    return g.aggregates && !g.unfoundedChecking && !g.anyWeakConstraint && g.levels == 0 && !g.wellFounded;
}

void SHARED_FORCING::note(int k, bool up, int32_t forced) {
    if (static_cast<size_t>(forced) < FORCING_FLOOR) return;
    if (seenEpoch != epoch) {
        seen.clear();
        seenEpoch = epoch;
    }
    const int32_t key = 2 * k + (up ? 1 : 0);
    for (auto& [x, count] : seen)
        if (x == key) {
            ++count;
            return;
        }
    seen.emplace_back(key, 1);
}

bool SHARED_FORCING::templateFits(const LOOKAHEAD_VIEW& g) const {
    return built && valid && builtEpoch == epoch && trailSize == g.assignment.trail().size() && level == g.level;
}

void SHARED_FORCING::buildTemplate(const LOOKAHEAD_VIEW& g, LOOKAHEAD_TRIALS& trials, int32_t k, bool up,
                                   HEURISTIC_COUNTERS& scratch) {
    built = true;
    valid = false;
    builtEpoch = epoch;
    trailSize = g.assignment.trail().size();
    level = g.level;
    aggregate = k;
    mustBeTrue = up;
    elementsOf.clear();
    records.clear();
    total.fill(0);
    const GENERATOR_AGGREGATES& st = *g.aggregates;
    const AGGREGATE_ID id(k);
    const AGGREGATE_STATE& state = st.state[id];
    if (state.allDecided || !state.hasSet) return;
    const bool isSum = state.kind == AGG_SUM;
    if (state.kind != AGG_COUNT && !(isSum && sumShareable(st, k, up))) return;
    // Every element to force is an element of this aggregate alone, once.
    for (uint32_t i = state.setBegin; i < state.setEnd; ++i) {
        const int32_t e = st.setAtoms[i];
        if (g.value(e) != TV_UNDEFINED) continue;
        const ATOM_ID a(e);
        const GENERATOR_AGGREGATES::ELEMENT_HEAD& head = st.elementHeads[a];
        if (head.first.aggregate != id || head.more != st.elementHeads[a.next()].more || g.isAggregateAtom[a]) return;
        elementsOf.push_back(e);
    }
    if (elementsOf.size() < FORCING_FLOOR) return;
    const size_t n = static_cast<size_t>(g.atomCount);
    if (owner.size() != n) {
        owner.assign(n, -1);
        slotOf.assign(n, -1);
        ownerStamp.assign(n, 0);
        slotStamp.assign(n, 0);
        atomSeen.assign(n, 0);
        stamp = 0;
        seenStamp = 0;
    }
    if (++stamp == 0) {
        std::fill(ownerStamp.begin(), ownerStamp.end(), 0);
        std::fill(slotStamp.begin(), slotStamp.end(), 0);
        stamp = 1;
    }
    // Work beyond a few steps per element means propagations that reach
    // far, which are seldom independent: no template then.
    const size_t budget = 64 * elementsOf.size() + 4096;
    chain.clear();  // the atoms each propagation assigned, slot after slot
    std::vector<size_t> chainStart;
    chainStart.reserve(elementsOf.size() + 1);
    const VALUE_TRAIL& trail = g.assignment.trail();
    for (size_t s = 0; s < elementsOf.size(); ++s) {
        const int32_t e = elementsOf[s];
        slotStamp[static_cast<size_t>(e)] = stamp;
        slotOf[static_cast<size_t>(e)] = static_cast<int32_t>(s);
        chainStart.push_back(chain.size());
        const LOOKAHEAD_TRIALS::TRIAL trial = trials.openTrial();
        scratch.zero();
        bool ok = trials.propagateElementAlone(e, up);
        LOOKAHEAD_CACHE::RECORD r;
        std::copy(scratch.v, scratch.v + HC_FIELD_COUNT, r.begin());
        for (size_t i = trial.trailMark; ok && i < trail.size(); ++i) {
            const int32_t z = trail[i].atom.value();
            if (z < 0) continue;
            // Its other atoms touch no aggregate: what the lookahead reads
            // of aggregates is its own.
            if (z != e && (g.isAggregateAtom[ATOM_ID(z)] || st.elementHeads[ATOM_ID(z)].first.aggregate.valid()))
                ok = false;
            chain.push_back(z);
        }
        trials.closeTrial(trial);
        if (!ok || chain.size() > budget) return;
        records.push_back(r);
        for (int f = 0; f < HC_FIELD_COUNT; ++f) total[static_cast<size_t>(f)] += r[static_cast<size_t>(f)];
    }
    chainStart.push_back(chain.size());
    // Who reads what: the neighbourhoods of each propagation's atoms.
    size_t work = 0;
    auto add = [&](int32_t x) {
        uint32_t& seenAt = atomSeen[static_cast<size_t>(x)];
        if (seenAt == seenStamp) return;
        seenAt = seenStamp;
        neighbours.push_back(x);
    };
    for (size_t s = 0; s < elementsOf.size(); ++s) {
        if (++seenStamp == 0) {
            std::fill(atomSeen.begin(), atomSeen.end(), 0);
            seenStamp = 1;
        }
        neighbours.clear();
        for (size_t i = chainStart[s]; i < chainStart[s + 1]; ++i) forNeighbourhoodAtoms<true>(g.program, chain[i], add);
        work += neighbours.size();
        if (work > budget) return;
        for (int32_t x : neighbours) {
            const size_t xi = static_cast<size_t>(x);
            if (ownerStamp[xi] != stamp) {
                ownerStamp[xi] = stamp;
                owner[xi] = static_cast<int32_t>(s);
            } else if (owner[xi] != static_cast<int32_t>(s)) {
                owner[xi] = MULTIPLE;
            }
        }
    }
    // Independent: no propagation assigns an atom another one reads.
    for (size_t s = 0; s < elementsOf.size(); ++s)
        for (size_t i = chainStart[s]; i < chainStart[s + 1]; ++i)
            if (owner[static_cast<size_t>(chain[i])] != static_cast<int32_t>(s)) return;
    if (isSum) sumOrder(st);
    decidedStamp.assign(elementsOf.size(), 0);
    lookaheadStamp = 0;
    valid = true;
}

// A "#sum" forced false in full (its loops force from the largest key
// down) whose bound updates add up in order: weights that are integers in
// the set's order, none negative, and an upper bound within 32 bits.
bool SHARED_FORCING::sumShareable(const GENERATOR_AGGREGATES& st, int32_t k, bool up) const {
    const AGGREGATE_ID id(k);
    const GROUND_SET* set = st.sets[id];
    if (up || !st.keysOrdered[id] || st.functions[id]->upperPast || !set || set->empty()) return false;
    return elementWeight(set->begin()->first).intValue() >= 0;
}

// The template's elements (in the set's order) as the loops force them,
// from the largest key down: the sums of their weights so far.
void SHARED_FORCING::sumOrder(const GENERATOR_AGGREGATES& st) {
    std::vector<int64_t>& before = sum.before;
    before.assign(elementsOf.size() + 1, 0);
    sumRecords.assign((elementsOf.size() + 1) * HC_FIELD_COUNT, 0);
    for (size_t i = 0; i < elementsOf.size(); ++i) {
        const size_t slot = elementsOf.size() - 1 - i;
        const TERM& key = st.elementHeads[ATOM_ID(elementsOf[slot])].first.key;
        before[i + 1] = before[i] + elementWeight(key).intValue();
        for (size_t f = 0; f < HC_FIELD_COUNT; ++f)
            sumRecords[(i + 1) * HC_FIELD_COUNT + f] = sumRecords[i * HC_FIELD_COUNT + f] + records[slot][f];
    }
}

int SHARED_FORCING::lookahead(const LOOKAHEAD_VIEW& g, LOOKAHEAD_TRIALS& trials, int atom, int value,
                              HEURISTIC_COUNTERS& r) {
    if (!possible(g)) return -1;
    if (seenEpoch == epoch && !(built && builtEpoch == epoch)) {
        for (const auto& [key, count] : seen)
            if (count >= FORCINGS_SEEN) {
                buildTemplate(g, trials, key / 2, key % 2 != 0, r);
                break;
            }
    }
    if (!templateFits(g)) return -1;
    const LOOKAHEAD_TRIALS::TRIAL trial = trials.openTrial();
    r.zero();
    record = &r;
    active = true;
    used = false;
    trailMark = trial.trailMark;
    watchOn = true;
    trials.assumeTrial(atom, value);
    const bool failed = !trials.propagateTrial();
    watchOn = false;
    active = false;
    record = nullptr;
    r.setLookaheadCost(g.interp->cost);
    bool exact = true;
    if (used) {
        // Nothing it assigned lies where a forced element's propagation reads.
        const VALUE_TRAIL& trail = g.assignment.trail();
        for (size_t i = trial.trailMark; i < trail.size(); ++i) {
            const int32_t z = trail[i].atom.value();
            if (z < 0 || ownerStamp[static_cast<size_t>(z)] != stamp) continue;
            const int32_t o = owner[static_cast<size_t>(z)];
            if (o == MULTIPLE || decidedStamp[static_cast<size_t>(o)] != lookaheadStamp) {
                exact = false;
                break;
            }
        }
    }
    trials.closeTrial(trial);
    if (!exact) return -1;
    return failed ? 1 : 0;
}

int32_t SHARED_FORCING::share(int k, bool up, int64_t sumThreshold, const ASSIGNMENT& assignment,
                              const GENERATOR_AGGREGATES& st) {
    if (!active || used || k != aggregate || up != mustBeTrue) return -1;
    const bool isSum = st.state[AGGREGATE_ID(k)].kind == AGG_SUM;
    // Of a "#sum", the elements of the largest weights, down to the
    // threshold, in the order of its forcing; the others stay UNDEFINED.
    size_t prefix = elementsOf.size();
    if (isSum) {
        const std::vector<int64_t>& before = sum.before;
        size_t lo = 0, hi = elementsOf.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (before[mid + 1] - before[mid] >= sumThreshold)
                lo = mid + 1;
            else
                hi = mid;
        }
        prefix = lo;
        if (prefix == 0) return -1;
        sum.prefix = prefix;
    }
    if (++lookaheadStamp == 0) {
        std::fill(decidedStamp.begin(), decidedStamp.end(), 0);
        lookaheadStamp = 1;
    }
    // The elements this lookahead decided itself are not forced.
    std::array<int64_t, HC_FIELD_COUNT> added = total;
    if (isSum && prefix < elementsOf.size())
        for (size_t f = 0; f < HC_FIELD_COUNT; ++f) added[f] = sumRecords[prefix * HC_FIELD_COUNT + f];
    size_t decided = 0;
    const VALUE_TRAIL& trail = assignment.trail();
    // Of a "#sum", their places in the order of its forcing as well.
    std::vector<uint32_t>& skipped = sum.skipped;
    skipped.clear();
    for (size_t i = trailMark; i < trail.size(); ++i) {
        const int32_t z = trail[i].atom.value();
        if (z < 0 || slotStamp[static_cast<size_t>(z)] != stamp) continue;
        const size_t s = static_cast<size_t>(slotOf[static_cast<size_t>(z)]);
        if (decidedStamp[s] == lookaheadStamp) continue;
        decidedStamp[s] = lookaheadStamp;
        const size_t place = elementsOf.size() - 1 - s;
        if (place >= prefix) continue;
        ++decided;
        skipped.push_back(static_cast<uint32_t>(place));
        for (size_t f = 0; f < added.size(); ++f) added[f] -= records[s][f];
    }
    std::sort(skipped.begin(), skipped.end());
    const int32_t forced = static_cast<int32_t>(prefix - decided);
#ifdef ORVEX_LOOKAHEAD_CHECK
    // Checking build: exactly the template's elements left are UNDEFINED.
    {
        const AGGREGATE_STATE& state = st.state[AGGREGATE_ID(k)];
        const GROUND_SET& set = *st.sets[AGGREGATE_ID(k)];
        int32_t undefined = 0;
        size_t i = state.setBegin;
        for (const auto& [key, e] : set) {
            if (!isSum || elementWeight(key).intValue() >= sumThreshold)
                undefined += assignment.value(st.setAtoms[i]) == TV_UNDEFINED;
            ++i;
        }
        if (undefined != forced) {
            std::cerr << "shared forcing count differs: " << undefined << " not " << forced << std::endl;
            std::abort();
        }
    }
#endif
    for (size_t f = 0; f < added.size(); ++f)
        record->v[f] = wrapped(static_cast<int64_t>(record->v[f]) + added[f]);
    used = true;
    return forced;
}
