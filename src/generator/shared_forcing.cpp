// The forcing of a whole "#count" shared by the lookaheads of one pass
// (heuristics.h, SHARED_FORCING).
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/aggregates.h"
#include "generator/heuristics.h"
#include "generator/model_generator.h"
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

bool LOOKAHEAD_HEURISTICS::sharedForcingPossible() const {
    return mg.aggregates && !mg.unfoundedChecking && !mg.anyWeakConstraint && mg.levels == 0 && !mg.wellFounded;
}

void LOOKAHEAD_HEURISTICS::noteForcing(int aggregate, bool mustBeTrue, int32_t forced) {
    if (static_cast<size_t>(forced) < FORCING_FLOOR) return;
    SHARED_FORCING& sf = shared;
    if (sf.seenEpoch != sf.epoch) {
        sf.seen.clear();
        sf.seenEpoch = sf.epoch;
    }
    const int32_t key = 2 * aggregate + (mustBeTrue ? 1 : 0);
    for (auto& [k, count] : sf.seen)
        if (k == key) {
            ++count;
            return;
        }
    sf.seen.emplace_back(key, 1);
}

bool LOOKAHEAD_HEURISTICS::templateFits() const {
    const SHARED_FORCING& sf = shared;
    return sf.built && sf.valid && sf.builtEpoch == sf.epoch && sf.trailSize == mg.assignment.trail().size() &&
           sf.level == mg.level;
}

void LOOKAHEAD_HEURISTICS::buildForcingTemplate(int32_t aggregate, bool mustBeTrue) {
    SHARED_FORCING& sf = shared;
    sf.built = true;
    sf.valid = false;
    sf.builtEpoch = sf.epoch;
    sf.trailSize = mg.assignment.trail().size();
    sf.level = mg.level;
    sf.aggregate = aggregate;
    sf.mustBeTrue = mustBeTrue;
    sf.elements.clear();
    sf.records.clear();
    sf.total.fill(0);
    const GENERATOR_AGGREGATES& st = *mg.aggregates;
    const AGGREGATE_ID k(aggregate);
    const AGGREGATE_STATE& state = st.state[k];
    if (state.allDecided || !state.hasSet) return;
    const bool sum = state.kind == AGG_SUM;
    if (state.kind != AGG_COUNT && !(sum && sumForcingShareable(aggregate, mustBeTrue))) return;
    // Every element to force is an element of this aggregate alone, once.
    for (uint32_t i = state.setBegin; i < state.setEnd; ++i) {
        const int32_t e = st.setAtoms[i];
        if (mg.value(e) != TV_UNDEFINED) continue;
        const ATOM_ID a(e);
        const GENERATOR_AGGREGATES::ELEMENT_HEAD& head = st.elementHeads[a];
        if (head.first.aggregate != k || head.more != st.elementHeads[a.next()].more || mg.isAggregateAtom[a]) return;
        sf.elements.push_back(e);
    }
    if (sf.elements.size() < FORCING_FLOOR) return;
    const size_t n = static_cast<size_t>(mg.atomCount);
    if (sf.owner.size() != n) {
        sf.owner.assign(n, -1);
        sf.slotOf.assign(n, -1);
        sf.ownerStamp.assign(n, 0);
        sf.slotStamp.assign(n, 0);
        sf.atomSeen.assign(n, 0);
        sf.stamp = 0;
        sf.seenStamp = 0;
    }
    if (++sf.stamp == 0) {
        std::fill(sf.ownerStamp.begin(), sf.ownerStamp.end(), 0);
        std::fill(sf.slotStamp.begin(), sf.slotStamp.end(), 0);
        sf.stamp = 1;
    }
    // Work beyond a few steps per element means propagations that reach
    // far, which are seldom independent: no template then.
    const size_t budget = 64 * sf.elements.size() + 4096;
    std::vector<int32_t>& chain = sf.chain;  // the atoms each propagation assigned, slot after slot
    std::vector<size_t> chainStart;
    chain.clear();
    chainStart.reserve(sf.elements.size() + 1);
    const VALUE_TRAIL& trail = mg.assignment.trail();
    for (size_t s = 0; s < sf.elements.size(); ++s) {
        const int32_t e = sf.elements[s];
        sf.slotStamp[static_cast<size_t>(e)] = sf.stamp;
        sf.slotOf[static_cast<size_t>(e)] = static_cast<int32_t>(s);
        chainStart.push_back(chain.size());
        const MODEL_GENERATOR::TRIAL trial = mg.openTrial();
        propagationRecord.zero();
        mg.mutedElement = e;
        mustBeTrue ? mg.setMustBeTrue(e) : mg.setFalse(e);
        bool ok = mg.propagate();
        mg.mutedElement = -1;
        LOOKAHEAD_CACHE::RECORD r;
        std::copy(propagationRecord.v, propagationRecord.v + HC_FIELD_COUNT, r.begin());
        for (size_t i = trial.trailMark; ok && i < trail.size(); ++i) {
            const int32_t z = trail[i].atom.value();
            if (z < 0) continue;
            // Its other atoms touch no aggregate: what the lookahead reads
            // of aggregates is its own.
            if (z != e && (mg.isAggregateAtom[ATOM_ID(z)] || st.elementHeads[ATOM_ID(z)].first.aggregate.valid()))
                ok = false;
            chain.push_back(z);
        }
        mg.closeTrial(trial);
        if (!ok || chain.size() > budget) return;
        sf.records.push_back(r);
        for (int f = 0; f < HC_FIELD_COUNT; ++f) sf.total[static_cast<size_t>(f)] += r[static_cast<size_t>(f)];
    }
    chainStart.push_back(chain.size());
    // Who reads what: the neighbourhoods of each propagation's atoms.
    size_t work = 0;
    for (size_t s = 0; s < sf.elements.size(); ++s) {
        if (++sf.seenStamp == 0) {
            std::fill(sf.atomSeen.begin(), sf.atomSeen.end(), 0);
            sf.seenStamp = 1;
        }
        sf.neighbours.clear();
        auto add = [&](int32_t x) {
            uint32_t& seen = sf.atomSeen[static_cast<size_t>(x)];
            if (seen == sf.seenStamp) return;
            seen = sf.seenStamp;
            sf.neighbours.push_back(x);
        };
        for (size_t i = chainStart[s]; i < chainStart[s + 1]; ++i) forNeighbourhoodAtoms<true>(program, chain[i], add);
        work += sf.neighbours.size();
        if (work > budget) return;
        for (int32_t x : sf.neighbours) {
            const size_t xi = static_cast<size_t>(x);
            if (sf.ownerStamp[xi] != sf.stamp) {
                sf.ownerStamp[xi] = sf.stamp;
                sf.owner[xi] = static_cast<int32_t>(s);
            } else if (sf.owner[xi] != static_cast<int32_t>(s)) {
                sf.owner[xi] = SHARED_FORCING::MULTIPLE;
            }
        }
    }
    // Independent: no propagation assigns an atom another one reads.
    for (size_t s = 0; s < sf.elements.size(); ++s)
        for (size_t i = chainStart[s]; i < chainStart[s + 1]; ++i)
            if (sf.owner[static_cast<size_t>(chain[i])] != static_cast<int32_t>(s)) return;
    if (sum) sumForcingOrder();
    sf.decidedStamp.assign(sf.elements.size(), 0);
    sf.lookaheadStamp = 0;
    sf.valid = true;
}

// A "#sum" forced false in full (its loops force from the largest key
// down) whose bound updates add up in order: weights that are integers in
// the set's order, none negative, and an upper bound within 32 bits.
bool LOOKAHEAD_HEURISTICS::sumForcingShareable(int32_t aggregate, bool mustBeTrue) const {
    const GENERATOR_AGGREGATES& st = *mg.aggregates;
    const AGGREGATE_ID k(aggregate);
    const GROUND_SET* set = st.sets[k];
    if (mustBeTrue || !st.keysOrdered[k] || st.functions[k]->upperPast || !set || set->empty()) return false;
    return elementWeight(set->begin()->first).intValue() >= 0;
}

// The template's elements (in the set's order) as the loops force them,
// from the largest key down: the sums of their weights so far.
void LOOKAHEAD_HEURISTICS::sumForcingOrder() {
    GENERATOR_AGGREGATES& st = *mg.aggregates;
    const std::vector<int32_t>& elements = shared.elements;
    std::vector<int64_t>& before = st.sharedSumBefore;
    before.assign(elements.size() + 1, 0);
    std::vector<int64_t>& records = st.sharedSumRecords;
    records.assign((elements.size() + 1) * HC_FIELD_COUNT, 0);
    for (size_t i = 0; i < elements.size(); ++i) {
        const size_t slot = elements.size() - 1 - i;
        const TERM& key = st.elementHeads[ATOM_ID(elements[slot])].first.key;
        before[i + 1] = before[i] + elementWeight(key).intValue();
        for (size_t f = 0; f < HC_FIELD_COUNT; ++f)
            records[(i + 1) * HC_FIELD_COUNT + f] = records[i * HC_FIELD_COUNT + f] + shared.records[slot][f];
    }
}

int LOOKAHEAD_HEURISTICS::sharedLookahead(int atom, int value) {
    if (!sharedForcingPossible()) return -1;
    SHARED_FORCING& sf = shared;
    if (sf.seenEpoch == sf.epoch && !(sf.built && sf.builtEpoch == sf.epoch)) {
        for (const auto& [key, count] : sf.seen)
            if (count >= FORCINGS_SEEN) {
                buildForcingTemplate(key / 2, key % 2 != 0);
                break;
            }
    }
    if (!templateFits()) return -1;
    const MODEL_GENERATOR::TRIAL trial = mg.openTrial();
    propagationRecord.zero();
    sf.active = true;
    sf.used = false;
    sf.trailMark = trial.trailMark;
    mg.forcingWatch = true;
    mg.assumeTrial(atom, value);
    const bool failed = !mg.propagate();
    mg.forcingWatch = false;
    sf.active = false;
    propagationRecord.setLookaheadCost(mg.interp->cost);
    bool exact = true;
    if (sf.used) {
        // Nothing it assigned lies where a forced element's propagation reads.
        const VALUE_TRAIL& trail = mg.assignment.trail();
        for (size_t i = trial.trailMark; i < trail.size(); ++i) {
            const int32_t z = trail[i].atom.value();
            if (z < 0 || sf.ownerStamp[static_cast<size_t>(z)] != sf.stamp) continue;
            const int32_t o = sf.owner[static_cast<size_t>(z)];
            if (o == SHARED_FORCING::MULTIPLE || sf.decidedStamp[static_cast<size_t>(o)] != sf.lookaheadStamp) {
                exact = false;
                break;
            }
        }
    }
    mg.closeTrial(trial);
    if (!exact) return -1;
    return failed ? 1 : 0;
}

bool LOOKAHEAD_HEURISTICS::shareForcing(int aggregate, bool mustBeTrue) {
    SHARED_FORCING& sf = shared;
    if (!sf.active || sf.used || aggregate != sf.aggregate || mustBeTrue != sf.mustBeTrue) return false;
    GENERATOR_AGGREGATES& st = *mg.aggregates;
    const bool isSum = st.state[AGGREGATE_ID(aggregate)].kind == AGG_SUM;
    // Of a "#sum", the elements of the largest weights, down to the
    // threshold, in the order of its forcing; the others stay UNDEFINED.
    size_t prefix = sf.elements.size();
    if (isSum) {
        const std::vector<int64_t>& before = st.sharedSumBefore;
        size_t lo = 0, hi = sf.elements.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (before[mid + 1] - before[mid] >= st.sharedSumThreshold)
                lo = mid + 1;
            else
                hi = mid;
        }
        prefix = lo;
        if (prefix == 0) return false;
        st.sharedSumPrefix = prefix;
    }
    if (++sf.lookaheadStamp == 0) {
        std::fill(sf.decidedStamp.begin(), sf.decidedStamp.end(), 0);
        sf.lookaheadStamp = 1;
    }
    // The elements this lookahead decided itself are not forced.
    std::array<int64_t, HC_FIELD_COUNT> sum = sf.total;
    if (isSum && prefix < sf.elements.size())
        for (size_t f = 0; f < HC_FIELD_COUNT; ++f) sum[f] = st.sharedSumRecords[prefix * HC_FIELD_COUNT + f];
    size_t decided = 0;
    const VALUE_TRAIL& trail = mg.assignment.trail();
    // Of a "#sum", their places in the order of its forcing as well.
    std::vector<uint32_t>& skipped = st.sharedSumSkipped;
    skipped.clear();
    for (size_t i = sf.trailMark; i < trail.size(); ++i) {
        const int32_t z = trail[i].atom.value();
        if (z < 0 || sf.slotStamp[static_cast<size_t>(z)] != sf.stamp) continue;
        const size_t s = static_cast<size_t>(sf.slotOf[static_cast<size_t>(z)]);
        if (sf.decidedStamp[s] == sf.lookaheadStamp) continue;
        sf.decidedStamp[s] = sf.lookaheadStamp;
        const size_t place = sf.elements.size() - 1 - s;
        if (place >= prefix) continue;
        ++decided;
        skipped.push_back(static_cast<uint32_t>(place));
        for (size_t f = 0; f < sum.size(); ++f) sum[f] -= sf.records[s][f];
    }
    std::sort(skipped.begin(), skipped.end());
    const int32_t forced = static_cast<int32_t>(prefix - decided);
#ifdef ORVEX_LOOKAHEAD_CHECK
    // Checking build: exactly the template's elements left are UNDEFINED.
    {
        const AGGREGATE_STATE& state = st.state[AGGREGATE_ID(aggregate)];
        const GROUND_SET& set = *st.sets[AGGREGATE_ID(aggregate)];
        int32_t undefined = 0;
        size_t i = state.setBegin;
        for (const auto& [key, e] : set) {
            if (!isSum || elementWeight(key).intValue() >= st.sharedSumThreshold)
                undefined += mg.value(st.setAtoms[i]) == TV_UNDEFINED;
            ++i;
        }
        if (undefined != forced) {
            std::cerr << "shared forcing count differs: " << undefined << " not " << forced << std::endl;
            std::abort();
        }
    }
#endif
    for (size_t f = 0; f < sum.size(); ++f)
        propagationRecord.v[f] = wrapped(static_cast<int64_t>(propagationRecord.v[f]) + sum[f]);
    sf.used = true;
    mg.bulkAggregate = aggregate;
    mg.bulkCount = forced;
    mg.bulkTrue = mustBeTrue;
    // In the place of the forced elements' events; its atom is only read
    // ahead of time.
    mg.events.emplace_back(MODEL_GENERATOR::EVENT_ELEMENTS, sf.elements.front());
    return true;
}

#ifdef ORVEX_LOOKAHEAD_CHECK
void LOOKAHEAD_HEURISTICS::checkSharedLookahead(int atom, int value, bool failed) {
    // Checking build: the lookahead in full gives the same outcome.
    LOOKAHEAD_CACHE::RECORD derived;
    std::copy(propagationRecord.v, propagationRecord.v + HC_FIELD_COUNT, derived.begin());
    const bool full = fullLookahead(atom, value, false);
    // A failed lookahead's record is never read.
    if (full != failed || (!failed && !std::equal(derived.begin(), derived.end(), propagationRecord.v))) {
        std::cerr << "shared forcing differs: atom " << atom << " value " << value << std::endl;
        std::abort();
    }
}
#endif
