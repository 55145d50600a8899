// Aggregate atoms take part in the search like other atoms; their truth
// follows from the bounds of their aggregate over the element atoms. When
// an element is decided the bounds move (trailed, so that backtracking
// restores them), aggregate atoms whose guards are now certainly met or
// certainly missed are decided, and the elements of a decided aggregate
// atom are forced where only one way remains.
//
// Each generator works on its own copies of the interned aggregate
// functions, so that repeated and nested searches start from the bounds
// that grounding left.
#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <memory>
#include <unordered_map>

#include "generator/aggregates.h"
#include "generator/model_generator.h"
#include "program/aggregate.h"

namespace {

// The weight of an element (the first value of a tuple).
int keyValue(const TERM& t) {
    TERM w = elementWeight(t);
    return w.isInteger() ? w.intValue() : 0;
}

}  // namespace

void MODEL_GENERATOR::initAggregates() {
    auto& slot = aggregates;
    slot.reset();
    size_t n = static_cast<size_t>(atomCount);
    ID_SPAN<ATOM_ID, const uint8_t> aggregateAtom(std::span<const uint8_t>(isAggregateAtom.data(), n));
    bool any = false;
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(n))
        if (aggregateAtom[a]) {
            any = true;
            break;
        }
    if (!any) return;
    slot = std::make_unique<GENERATOR_AGGREGATES>();
    GENERATOR_AGGREGATES& st = *slot;
    st.infoOf.assign(n, AGGREGATE_INFO_ID(-1));
    std::unordered_map<int, AGGREGATE_ID> localOf;  // function table index -> local index
    ID_VECTOR<ATOM_ID, uint32_t> counts(n, 0);
    // Element atoms outside the generator's atoms are not looked at.
    auto element = [n](int e) { return e >= 0 && static_cast<size_t>(e) < n; };
    for (ATOM_ID id : ID_RANGE<ATOM_ID>(n)) {
        if (!aggregateAtom[id]) continue;
        int a = id.value();
        uint32_t h = GROUND_ATOM_TABLE.handle(a);
        if (!ATOM_POOL_INSTANCE.isAggregate(h)) continue;
        const AGGREGATE_ATOM& g = *ATOM_POOL_INSTANCE.aggregateAtom(h).aggregate;
        const AGGREGATEFUNCTION* f = g.functionObject();
        if (!f || f->kind < AGG_COUNT || !g.lowerGuard.isInteger() || !g.upperGuard.isInteger()) continue;
        int key = g.function ? -1 - a : g.functionIndex;
        auto [it, inserted] = localOf.try_emplace(key, st.functions.nextId());
        if (inserted) {
            st.functions.push_back(f->clone());
            st.sets.push_back(f->set());
            if (const GROUND_SET* s = f->set())
                for (const auto& [t, e] : *s)
                    if (element(e)) ++counts[ATOM_ID(e)];
        }
        AGGREGATE_ATOM_INFO info;
        info.aggregate = it->second;
        info.lower = g.lowerGuard.intValue();
        info.upper = g.upperGuard.intValue();
        info.lowerInclusive = g.lowerInclusive;
        info.upperInclusive = g.upperInclusive;
        st.infoOf[id] = st.infos.nextId();
        st.infos.push_back(info);
    }
    ID_VECTOR<ATOM_ID, uint32_t> elementStart(n + 1, 0);
    for (ATOM_ID a : counts.ids()) elementStart[a.next()] = elementStart[a] + counts[a];
    std::vector<ELEMENT_ENTRY> elements(elementStart[ATOM_ID::at(n)]);
    st.reads.reads.reserve(st.count());
    st.decidedFromTop.assign(st.count(), 0);
    // The flat lists: each aggregate's atoms with their guards (in the
    // order of the atoms) and its set's element atoms.
    ID_VECTOR<AGGREGATE_ID, uint32_t> guardCount(st.count(), 0);
    for (const AGGREGATE_ATOM_INFO& info : st.infos) ++guardCount[info.aggregate];
    st.state.assign(st.count(), AGGREGATE_STATE{});
    uint32_t guardAt = 0, setAt = 0;
    for (AGGREGATE_ID k : st.functions.ids()) {
        AGGREGATE_STATE& s = st.state[k];
        const AGGREGATEFUNCTION& f = *st.functions[k];
        s.lower = f.lower;
        s.upper = f.upper;
        s.kind = static_cast<int16_t>(f.kind);
        s.hasSet = st.sets[k] != nullptr;
        s.guardsBegin = s.guardsEnd = guardAt;
        guardAt += guardCount[k];
        s.setBegin = setAt;
        if (const GROUND_SET* set = st.sets[k])
            for (const auto& [t, e] : *set) st.setAtoms.push_back(e);
        setAt = s.setEnd = static_cast<uint32_t>(st.setAtoms.size());
    }
    st.guards.resize(guardAt);
    for (ATOM_ID id : ID_RANGE<ATOM_ID>(n))
        if (const AGGREGATE_ATOM_INFO* info = st.guardsOf(id))
            st.guards[st.state[info->aggregate].guardsEnd++] = {id.value(), *info};
    for (AGGREGATE_STATE& s : st.state)
        if (s.guardsBegin != s.guardsEnd) s.firstGuard = st.guards[s.guardsBegin];
    // The counts are spent: their table holds each atom's next place.
    ID_VECTOR<ATOM_ID, uint32_t>& cursor = counts;
    for (ATOM_ID a : counts.ids()) cursor[a] = elementStart[a];
    std::vector<int32_t> fromTop(elements.size());
    st.keysOrdered.assign(st.count(), 0);
    for (AGGREGATE_ID k : st.functions.ids()) {
        const GROUND_SET* s = st.sets[k];
        if (!s) continue;
        const int32_t size = static_cast<int32_t>(s->size());
        int32_t place = 0;
        bool ordered = st.functions[k]->kind == AGG_SUM;
        int64_t last = std::numeric_limits<int64_t>::min();
        for (const auto& [t, e] : *s) {
            const TERM w = elementWeight(t);
            if (!w.isInteger() || w.intValue() < last) ordered = false;
            if (w.isInteger()) last = w.intValue();
            if (element(e)) {
                fromTop[cursor[ATOM_ID(e)]] = size - 1 - place;
                elements[cursor[ATOM_ID(e)]++] = {k, t};
            }
            ++place;
        }
        st.keysOrdered[k] = ordered ? 1 : 0;
    }
    st.elementHeads.assign(n + 1, GENERATOR_AGGREGATES::ELEMENT_HEAD{});
    st.firstFromTop.assign(n, 0);
    for (ATOM_ID a : counts.ids()) {
        GENERATOR_AGGREGATES::ELEMENT_HEAD& head = st.elementHeads[a];
        head.more = static_cast<uint32_t>(st.moreElements.size());
        if (elementStart[a] == elementStart[a.next()]) continue;
        head.first = elements[elementStart[a]];
        st.firstFromTop[a] = fromTop[elementStart[a]];
        for (uint32_t i = elementStart[a] + 1; i < elementStart[a.next()]; ++i) {
            st.moreElements.push_back(elements[i]);
            st.moreFromTop.push_back(fromTop[i]);
        }
        // The same in the atom's line.
        occurrences.setFlag(a, OF_ELEMENT);
        if (st.state[head.first.aggregate].kind == AGG_COUNT) occurrences.setFlag(a, OF_COUNT_ELEMENT);
        uint32_t* line = occurrences.start.data() + occurrences.at(a, OCC_ELEMENTS);
        line[0] = static_cast<uint32_t>(head.first.aggregate.value());
        line[1] = head.more;
        line[2] = static_cast<uint32_t>(st.moreElements.size());
    }
    st.elementHeads[ATOM_ID::at(n)].more = static_cast<uint32_t>(st.moreElements.size());
    // An element without any rule is false from the start; its aggregates
    // must hear of it like of any other decision.
    ID_SPAN<ATOM_ID, const int32_t> supportOf(std::span<const int32_t>(support.data(), n));
    for (ATOM_ID a : counts.ids())
        if (elementStart[a.next()] != elementStart[a] && supportOf[a] == 0 && value(a.value()) == TV_UNDEFINED &&
            !aggregateAtom[a])
            setFalse(a.value());
}

namespace {

// L' and U' of an aggregate atom.
int64_t effectiveLower(const AGGREGATE_ATOM_INFO& g) { return static_cast<int64_t>(g.lower) + (g.lowerInclusive ? 0 : 1); }
int64_t effectiveUpper(const AGGREGATE_ATOM_INFO& g) { return static_cast<int64_t>(g.upper) - (g.upperInclusive ? 0 : 1); }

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

// The upper bound of "#sum" or "#times" once the element of weight key
// (above 0 for "#times") is false.
int64_t upperWithout(const AGGREGATEFUNCTION& f, int64_t key) {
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
bool sumExceeds(const BOUNDS& b, const AGGREGATEFUNCTION& f, int64_t key, int64_t U) {
    const int64_t with = static_cast<int64_t>(f.lower) + key;
    if (with > INT_MAX || with < INT_MIN) {
        b.readsValues();
        return U < AGGREGATEFUNCTION::saturated(with);
    }
    return !b.lowerAtMost(U - key);
}

// The upper bound with the element of weight key false is still at least L.
bool sumKeepsWithout(const BOUNDS& b, const AGGREGATEFUNCTION& f, int64_t key, int64_t L) {
    if (f.upperPast) return upperWithout(f, key) >= L;
    return !b.upperBelow(L + key);
}

// The upper bound with the element of weight key false is at most U.
bool sumFitsWithout(const BOUNDS& b, const AGGREGATEFUNCTION& f, int64_t key, int64_t U) {
    if (f.upperPast) return upperWithout(f, key) <= U;
    return b.upperAtMost(U + key);
}

// A loop over the weights of a "#sum" stopped `place` elements from the top.
void noteScanned(AGGREGATE_READS::READ* read, std::ptrdiff_t place) {
    if (read && !read->values) read->scanned = std::max(read->scanned, static_cast<int32_t>(place));
}

bool guardMet(const AGGREGATE_ATOM_INFO& g, const BOUNDS& b) {
    bool lowerOk = g.lowerInclusive ? !b.lowerBelow(g.lower) : !b.lowerAtMost(g.lower);
    if (!lowerOk) return false;
    return g.upperInclusive ? b.upperAtMost(g.upper) : b.upperBelow(g.upper);
}

bool guardPossible(const AGGREGATE_ATOM_INFO& g, const BOUNDS& b) {
    int64_t L = effectiveLower(g), U = effectiveUpper(g);
    return L <= U && !b.upperBelow(L) && b.lowerAtMost(U);
}

}  // namespace

void MODEL_GENERATOR::trailPastUpper(AGGREGATEFUNCTION& f) {
    aggregateTrail.push(&f.upperPast, level);
    for (int32_t& w : f.pastFields()) aggregateTrail.push(&w, level);
}

// The atom is an element of some aggregate (aggregateElementDecided looked
// at its line, which names its aggregates).
bool MODEL_GENERATOR::propagateAggregateElement(const ATOM_OCCURRENCES& occ, int atom, bool becameTrue) {
    if (wellFounded || atom == mutedElement) return true;
    GENERATOR_AGGREGATES& st = *aggregates;
    const uint32_t* elements = occ.start + OCC_ELEMENTS;
    AGGREGATE_ID first(static_cast<int32_t>(elements[0]));
    // A "#count" needs no more than the aggregate: its element entry is not read.
    bool ok = occ.flag(OF_COUNT_ELEMENT) ? countElementDecided(first, becameTrue)
                                          : elementDecided(st.elementHeads[ATOM_ID(atom)].first, becameTrue);
    if (!ok) return false;
    for (uint32_t i = elements[1]; i < elements[2]; ++i)
        if (!elementDecided(st.moreElements[i], becameTrue)) return false;
    return true;
}

bool MODEL_GENERATOR::countElementDecided(AGGREGATE_ID aggregate, bool becameTrue) {
    GENERATOR_AGGREGATES& st = *aggregates;
    AGGREGATE_STATE& state = st.state[aggregate];
    AGGREGATE_READS::READ* read = st.readOf(aggregate);
    // The state holds the only copy of a "#count"'s bounds.
    int32_t& bound = becameTrue ? state.lower : state.upper;
    if (trailing()) aggregateTrail.push(&bound, level);
    becameTrue ? ++bound : --bound;
    const BOUNDS bounds{state, read, false};
    bounds.keepInRange();
    return decideAggregateAtoms(state, read, false);
}

// One aggregate hears of its element decided: its bounds move and its
// aggregate atoms are decided where the bounds say so.
bool MODEL_GENERATOR::elementDecided(const ELEMENT_ENTRY& entry, bool becameTrue) {
    GENERATOR_AGGREGATES& st = *aggregates;
    AGGREGATE_STATE& state = st.state[entry.aggregate];
    // Taken before the decision: its start bounds are those before.
    AGGREGATE_READS::READ* read = st.readOf(entry.aggregate);
    bool upperPast = false;
    if (state.kind == AGG_COUNT) {
        // The state holds the only copy of a "#count"'s bounds.
        int32_t& bound = becameTrue ? state.lower : state.upper;
        if (trailing()) aggregateTrail.push(&bound, level);
        becameTrue ? ++bound : --bound;
    } else {
        upperPast = decideInFunction(entry, becameTrue);
    }
    const BOUNDS bounds{state, read, upperPast};
    bounds.keepInRange();
    return decideAggregateAtoms(state, read, upperPast);
}

// Decide the aggregate atoms of an aggregate whose bounds moved.
bool MODEL_GENERATOR::decideAggregateAtoms(const AGGREGATE_STATE& state, AGGREGATE_READS::READ* read, bool upperPast) {
    GENERATOR_AGGREGATES& st = *aggregates;
    const BOUNDS bounds{state, read, upperPast};
    for (uint32_t j = state.guardsBegin; j < state.guardsEnd; ++j) {
        const AGGREGATE_GUARD& guard = j == state.guardsBegin ? state.firstGuard : st.guards[j];
        const int32_t g = guard.atom;
        const AGGREGATE_ATOM_INFO& info = guard.info;
        int v = value(g);
        if (guardPossible(info, bounds)) {
            if (guardMet(info, bounds)) {
                if (v == TV_FALSE) return false;
                if (v == TV_MUST_BE_TRUE)
                    setTrue(g);
                else if (v == TV_UNDEFINED)
                    setChosenTrue(g);
            }
            v = value(g);
            if (v == TV_MUST_BE_TRUE)
                aggregateAtomTrue(info);
            else if (v == TV_FALSE)
                aggregateAtomFalse(info);
        } else {
            if (v >= TV_MUST_BE_TRUE) return false;
            if (v == TV_UNDEFINED) setFalse(g);
            aggregateAtomFalse(info);
        }
    }
    return true;
}

// The kinds other than "#count" decide an element in their function (which
// keeps more than the bounds); the state gets a copy of its bounds.
bool MODEL_GENERATOR::decideInFunction(const ELEMENT_ENTRY& entry, bool becameTrue) {
    GENERATOR_AGGREGATES& st = *aggregates;
    AGGREGATEFUNCTION& f = *st.functions[entry.aggregate];
    AGGREGATE_STATE& state = st.state[entry.aggregate];
    const GROUND_SET* set = st.sets[entry.aggregate];
    // 1. What the decision may change, for backtracking.
    if (trailing()) {
        switch (f.kind) {
            case AGG_SUM:
                aggregateTrail.push(becameTrue ? &f.lower : &f.upper, level);
                // Only a "#sum" bound already past moves within or out
                // of it.
                if (f.upperPast && !becameTrue) trailPastUpper(f);
                break;
            case AGG_TIMES:
                aggregateTrail.push(&f.lower, level);
                aggregateTrail.push(&f.upper, level);
                aggregateTrail.push(f.extraField(), level);
                trailPastUpper(f);
                break;
            case AGG_MAX: {
                auto& m = static_cast<MAXFUNCTION&>(f);
                aggregateTrail.push(&f.lower, level);
                aggregateTrail.push(&f.upper, level);
                aggregateTrail.push(&m.maxPossible, level);
                aggregateTrail.push(&m.maxTrue, level);
                break;
            }
            case AGG_MIN: {
                auto& m = static_cast<MINFUNCTION&>(f);
                aggregateTrail.push(&f.lower, level);
                aggregateTrail.push(&f.upper, level);
                aggregateTrail.push(&m.minPossible, level);
                aggregateTrail.push(&m.minTrue, level);
                break;
            }
            default:
                break;
        }
        aggregateTrail.push(&state.lower, level);
        aggregateTrail.push(&state.upper, level);
    }
    // 2. The extremes of "#max" and "#min" when the decided element
    // was the possible extreme.
    if (set && f.kind == AGG_MAX && keyValue(entry.key) == f.getMaxPossible()) {
        f.setMaxPossible(INT_MIN);
        bool possibleFound = false, trueFound = false;
        for (auto it = set->rbegin(); it != set->rend() && !(possibleFound && trueFound); ++it) {
            int v = value(it->second);
            int k = keyValue(it->first);
            if (!possibleFound && v == TV_UNDEFINED) {
                f.setMaxPossible(k);
                possibleFound = true;
            } else if (!trueFound && v >= TV_MUST_BE_TRUE) {
                if (k > f.getMaxTrue()) f.setMaxTrue(k);
                trueFound = true;
            }
        }
    } else if (set && f.kind == AGG_MIN && keyValue(entry.key) == f.getMinPossible()) {
        f.setMinPossible(INT_MAX);
        bool possibleFound = false, trueFound = false;
        for (auto it = set->begin(); it != set->end() && !(possibleFound && trueFound); ++it) {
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
    // 3.
    f.decide(entry.key, becameTrue);
    state.lower = f.lower;
    state.upper = f.upper;
    return f.upperPast != 0;
}

// None is left UNDEFINED afterwards until the level is undone, so that the
// passes that follow, one per element decided, need not walk the set again.
void MODEL_GENERATOR::forceUndefinedElements(int aggregate, bool mustBeTrue) {
    GENERATOR_AGGREGATES& st = *aggregates;
    AGGREGATE_STATE& state = st.state[AGGREGATE_ID(aggregate)];
    int32_t& decided = state.allDecided;
    if (decided) return;
    if (forcingWatch && shareForcing(aggregate, mustBeTrue)) {
        if (trailing()) aggregateTrail.push(&decided, level);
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
    if (trailing()) aggregateTrail.push(&decided, level);
    decided = 1;
    if (forcingWatch) noteForcing(aggregate, mustBeTrue, forced);
}

// The element updates of the bulkCount elements of a "#count" forced at
// once, in a row: each moves the bound by one and decides the aggregate
// atoms as elementDecided does. The guards' tests change their outcome only
// at a few bound values, and between those a repeated update decides
// nothing new (an aggregate atom is decided once; the handlers of the
// aggregate atoms force nothing once every element is decided): only the
// first update and those at such values are run.
bool MODEL_GENERATOR::bulkElementsDecided() {
    GENERATOR_AGGREGATES& st = *aggregates;
    AGGREGATE_STATE& state = st.state[AGGREGATE_ID(bulkAggregate)];
    if (state.kind == AGG_SUM) return bulkSumDecided();
    const bool up = bulkTrue;
    const int64_t m = bulkCount;
    int32_t& bound = up ? state.lower : state.upper;
    if (m == 0) return true;
    if (trailing()) aggregateTrail.push(&bound, level);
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

// A "#sum" loop that forced every UNDEFINED element false leaves the
// loops that follow, one per element decided, nothing to look at (until
// the level is undone). One that forced those of weight `threshold` and
// more, those from the top of the set down to the last of them: where the
// heuristics take the forcing over, they stay UNDEFINED, and the loops are
// told to start below them.
bool MODEL_GENERATOR::shareSumForcing(int aggregate, int64_t threshold, bool all) {
    GENERATOR_AGGREGATES& st = *aggregates;
    const AGGREGATE_ID k(aggregate);
    if (!shareForcing(aggregate, false, threshold)) return false;
    if (all) {
        int32_t& decided = st.state[k].allDecided;
        if (trailing()) aggregateTrail.push(&decided, level);
        decided = 1;
    } else {
        const std::vector<int32_t>& elements = forcing.elements();
        const int32_t last = elements[elements.size() - forcing.sum.prefix];
        const int32_t below = st.firstFromTop[ATOM_ID(last)] + 1;
        int32_t& known = st.decidedFromTop[k];
        if (below > known) {
            if (trailing()) aggregateTrail.push(&known, level);
            known = below;
        }
    }
    return true;
}

void MODEL_GENERATOR::noteSumForcing(int aggregate, int32_t forced, bool all) {
    if (all) {
        int32_t& decided = aggregates->state[AGGREGATE_ID(aggregate)].allDecided;
        if (trailing()) aggregateTrail.push(&decided, level);
        decided = 1;
    }
    noteForcing(aggregate, false, forced);
}

// The element updates of a "#sum" whose UNDEFINED elements were forced
// false at once, as bulkElementsDecided does for "#count": each lowers the
// upper bound by its weight (none negative, none past 32 bits) in the order
// the loop forced them, and the guards' tests change their outcome only
// where the sum of the weights so far reaches a value of theirs: only the
// first update and those are run. The bound after the first i elements
// forced leaves out those the lookahead decided itself.
bool MODEL_GENERATOR::bulkSumDecided() {
    GENERATOR_AGGREGATES& st = *aggregates;
    const AGGREGATE_ID k(bulkAggregate);
    AGGREGATE_STATE& state = st.state[k];
    AGGREGATEFUNCTION& f = *st.functions[k];
    const bool up = bulkTrue;
    if (bulkCount == 0) return true;
    if (trailing()) {
        aggregateTrail.push(up ? &f.lower : &f.upper, level);
        aggregateTrail.push(&state.lower, level);
        aggregateTrail.push(&state.upper, level);
    }
    const std::vector<int64_t>& before = forcing.sum.before;
    const std::vector<uint32_t>& skipped = forcing.sum.skipped;
    const size_t all = forcing.sum.prefix;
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
    std::vector<int64_t>& steps = forcing.sum.steps;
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

// The loops over the weights of "#sum" and "#times" below walk the set
// from the largest key down and pass an UNDEFINED element only by deciding
// it: the decided elements at the top, decided until the level is undone,
// are skipped once, not at every element decided after them.
int32_t MODEL_GENERATOR::skipDecidedFromTop(int aggregate) {
    GENERATOR_AGGREGATES& st = *aggregates;
    const AGGREGATE_ID k(aggregate);
    const GROUND_SET& set = *st.sets[k];
    int32_t& known = st.decidedFromTop[k];
    const int32_t size = static_cast<int32_t>(set.size());
    int32_t n = known;
    while (n < size && value(set.end()[-1 - n].second) != TV_UNDEFINED) ++n;
    if (n != known) {
        if (trailing()) aggregateTrail.push(&known, level);
        known = n;
    }
    return n;
}

void MODEL_GENERATOR::propagateAggregateTrue(int atom) {
    if (wellFounded || value(atom) != TV_MUST_BE_TRUE) return;
    if (!aggregates) return;
    GENERATOR_AGGREGATES& st = *aggregates;
    const AGGREGATE_ATOM_INFO* guards = st.guardsOf(ATOM_ID(atom));
    if (!guards) return;
    aggregateAtomTrue(*guards);
}

void MODEL_GENERATOR::aggregateAtomTrue(const AGGREGATE_ATOM_INFO& g) {
    GENERATOR_AGGREGATES& st = *aggregates;
    const AGGREGATE_STATE& state = st.state[g.aggregate];
    // A "#count" whose elements were all forced has nothing left to force:
    // each element forced runs into here again, and only a lookahead whose
    // reads are recorded still needs the comparisons below.
    if (state.kind == AGG_COUNT && state.allDecided && !st.reads.active) return;
    if (!state.hasSet) return;
    AGGREGATE_READS::READ* read = st.readOf(g.aggregate);
    int64_t L = g.lower, U = g.upper;
    if (state.kind == AGG_COUNT) {
        const BOUNDS bounds{state, read, false};
        auto forceAll = [&](bool mustBeTrue) {
            bounds.readsValues();
            forceUndefinedElements(g.aggregate.value(), mustBeTrue);
        };
        if (bounds.lowerIs(U))
            forceAll(false);
        else if (bounds.upperIs(L))
            forceAll(true);
        return;
    }
    const AGGREGATEFUNCTION& f = *st.functions[g.aggregate];
    const BOUNDS bounds{state, read, f.upperPast != 0};
    const GROUND_SET* set = st.sets[g.aggregate];
    if (f.kind == AGG_SUM && !st.keysOrdered[g.aggregate]) bounds.readsValues();
    switch (f.kind) {
        case AGG_MAX:
            for (auto it = set->rbegin() + skipDecidedFromTop(g.aggregate.value()); it != set->rend(); ++it) {
                if (value(it->second) != TV_UNDEFINED) continue;
                int64_t key = keyValue(it->first);
                if (key > U) {
                    setFalse(it->second);
                } else if (key >= L) {
                    // Elements true from grounding are folded into the
                    // bounds, not kept in the set: one of them in range
                    // counts as a candidate too.
                    int candidates = f.getMaxTrue() >= L ? 1 : 0;
                    for (const auto& [k2, e2] : *set) {
                        int64_t x = keyValue(k2);
                        int v = value(e2);
                        if (x >= L && x <= U && (v == TV_UNDEFINED || v >= TV_MUST_BE_TRUE) && ++candidates > 1) break;
                    }
                    if (candidates == 1) setMustBeTrue(it->second);
                }
            }
            break;
        case AGG_SUM: {
            // Every element was forced false: none is left to look at.
            if (state.allDecided) {
                noteScanned(read, static_cast<std::ptrdiff_t>(set->size()));
                break;
            }
            // Even the smallest weight exceeds U: every element is forced.
            if (forcingWatch && !f.upperPast && st.keysOrdered[g.aggregate] &&
                U < static_cast<int64_t>(f.lower) + keyValue(set->begin()->first) &&
                static_cast<int64_t>(f.lower) + keyValue(set->begin()->first) <= INT_MAX &&
                shareSumForcing(g.aggregate.value(), U - f.lower + 1, true))
                break;
            // The comparisons go through the bounds, which follow them
            // while the values of the elements are not read as a whole.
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
            if (forcingWatch && onlyFalse && it == set->rend()) noteSumForcing(g.aggregate.value(), forced, true);
            break;
        }
        case AGG_TIMES:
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
            break;
        default:
            break;
    }
}

void MODEL_GENERATOR::propagateAggregateFalse(int atom) {
    if (wellFounded) return;
    if (!aggregates) return;
    GENERATOR_AGGREGATES& st = *aggregates;
    const AGGREGATE_ATOM_INFO* guards = st.guardsOf(ATOM_ID(atom));
    if (!guards) return;
    aggregateAtomFalse(*guards);
}

void MODEL_GENERATOR::aggregateAtomFalse(const AGGREGATE_ATOM_INFO& g) {
    GENERATOR_AGGREGATES& st = *aggregates;
    const AGGREGATE_STATE& state = st.state[g.aggregate];
    if (!state.hasSet) return;
    AGGREGATE_READS::READ* read = st.readOf(g.aggregate);
    int64_t L = g.lower, U = g.upper;
    if (state.kind == AGG_COUNT) {
        const BOUNDS bounds{state, read, false};
        if (!bounds.lowerBelow(L) && bounds.upperIs(U + 1)) {
            bounds.readsValues();
            forceUndefinedElements(g.aggregate.value(), true);
        } else if (bounds.upperAtMost(U) && bounds.lowerIs(L - 1)) {
            bounds.readsValues();
            forceUndefinedElements(g.aggregate.value(), false);
        }
        return;
    }
    const AGGREGATEFUNCTION& f = *st.functions[g.aggregate];
    const BOUNDS bounds{state, read, f.upperPast != 0};
    const GROUND_SET* set = st.sets[g.aggregate];
    if (f.kind == AGG_SUM && !st.keysOrdered[g.aggregate]) bounds.readsValues();
    auto someTrue = [&] {
        for (const auto& [k, e] : *set)
            if (value(e) > 3) return true;
        return false;
    };
    switch (f.kind) {
        case AGG_MAX: {
            if (!someTrue()) break;
            bool forced = false;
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
            if (!forced && f.upper <= U)
                for (const auto& [k, e] : *set) {
                    int64_t x = keyValue(k);
                    if (x >= L && x <= U && value(e) == TV_UNDEFINED) setFalse(e);
                }
            break;
        }
        case AGG_MIN: {
            const AGGREGATE_ATOM_INFO& info = g;
            int64_t Le = effectiveLower(info), Ue = effectiveUpper(info);
            if (guardMet(info, bounds) || Le > Ue || f.upper < Le || Ue < f.lower || !someTrue()) break;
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
            if (f.lower >= L)
                for (const auto& [k, e] : *set) {
                    int64_t x = keyValue(k);
                    if (x >= L && x <= U && value(e) == TV_UNDEFINED) setFalse(e);
                }
            break;
        }
        case AGG_SUM: {
            if (state.allDecided) {
                noteScanned(read, static_cast<std::ptrdiff_t>(set->size()));
                break;
            }
            // Every element whose weight reaches L from the lower bound is
            // forced false: all of them where even the smallest weight does;
            // else the loop stops at the first other one (the lower bound
            // is below L), which it does again at every element decided
            // after them where the aggregate has no other atom.
            if (forcingWatch && !f.upperPast && st.keysOrdered[g.aggregate] && f.upper <= U) {
                const bool all = static_cast<int64_t>(f.lower) + keyValue(set->begin()->first) >= L;
                if ((all || (f.lower < L && state.guardsEnd - state.guardsBegin == 1)) &&
                    shareSumForcing(g.aggregate.value(), L - f.lower, all))
                    break;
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
            if (forcingWatch && onlyFalse &&
                (it == set->rend() || (f.lower < L && state.guardsEnd - state.guardsBegin == 1)))
                noteSumForcing(g.aggregate.value(), forced, it == set->rend());
            break;
        }
        case AGG_TIMES:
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
            break;
        default:
            break;
    }
}
