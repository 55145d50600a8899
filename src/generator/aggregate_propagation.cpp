// The aggregate propagation's set-up and what every kind shares: an
// element decided moves the bounds of its aggregates and decides their
// aggregate atoms; a decided aggregate atom goes to its kind's file.
//
// Each generator works on its own copies of the interned aggregate
// functions, so that repeated and nested searches start from the bounds
// that grounding left.
#include "generator/aggregate_propagation.h"

#include <limits>
#include <memory>
#include <unordered_map>

#include "generator/aggregate_bounds.h"
#include "generator/aggregates.h"
#include "generator/shared_forcing.h"
#include "program/aggregate.h"

using namespace aggregate_bounds;

void UNDO_TRAIL::undoTo(int target) {
    if (level <= target) return;
    const ENTRY* begin = entries.data();
    const ENTRY* p = begin + entries.size();
    while (p != begin) {
        ENTRY e = *--p;
        if (e.address) {
            *e.address = e.value;
        } else if (e.value == target + 1) {
            break;
        }
    }
    entries.resize(static_cast<size_t>(p - begin));
    level = target;
}

// ---------------------------------------------------------------- set-up

// What the steps of the set-up hand on: per atom, how many element entries
// it has and where they start in `elements` (with their places from the
// top of their sets in `fromTop`).
struct AGGREGATE_PROPAGATION::BUILD {
    size_t n = 0;
    ID_VECTOR<ATOM_ID, uint32_t> counts;
    ID_VECTOR<ATOM_ID, uint32_t> elementStart;
    std::vector<ELEMENT_ENTRY> elements;
    std::vector<int32_t> fromTop;
    // Element atoms outside the generator's atoms are not looked at.
    bool element(int e) const { return e >= 0 && static_cast<size_t>(e) < n; }
};

void AGGREGATE_PROPAGATION::setUp(ID_SPAN<ATOM_ID, const uint8_t> aggregateAtom, OCC_BLOCK& occurrences,
                                  ID_SPAN<ATOM_ID, const int32_t> support) {
    data.reset();
    bulk = BULK{};
    mutedElement = -1;
    BUILD b;
    b.n = aggregateAtom.size();
    bool any = false;
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(b.n))
        if (aggregateAtom[a]) {
            any = true;
            break;
        }
    if (!any) return;
    data = std::make_unique<GENERATOR_AGGREGATES>();
    collectFunctions(b, aggregateAtom);
    layOutAggregates(b);
    listElements(b);
    markElements(b, aggregateAtom, occurrences, support);
}

// The functions of the aggregate atoms (one copy per function, however
// many atoms share it) and each atom's guards; the element entries counted
// per atom.
void AGGREGATE_PROPAGATION::collectFunctions(BUILD& b, ID_SPAN<ATOM_ID, const uint8_t> aggregateAtom) {
    AGGREGATE_DATA& st = own();
    st.infoOf.assign(b.n, AGGREGATE_INFO_ID(-1));
    std::unordered_map<int, AGGREGATE_ID> localOf;  // function table index -> local index
    b.counts.assign(b.n, 0);
    for (ATOM_ID id : ID_RANGE<ATOM_ID>(b.n)) {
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
                    if (b.element(e)) ++b.counts[ATOM_ID(e)];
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
}

// The flat lists: each aggregate's atoms with their guards (in the order
// of the atoms) and its set's element atoms, and the state of each
// aggregate from its function.
void AGGREGATE_PROPAGATION::layOutAggregates(BUILD& b) {
    AGGREGATE_DATA& st = own();
    const size_t n = b.n;
    b.elementStart.assign(n + 1, 0);
    for (ATOM_ID a : b.counts.ids()) b.elementStart[a.next()] = b.elementStart[a] + b.counts[a];
    b.elements.resize(b.elementStart[ATOM_ID::at(n)]);
    st.reads.reads.reserve(st.count());
    st.decidedFromTop.assign(st.count(), 0);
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
}

// The element entries of each atom, with their places from the top of
// their sets, and whether each "#sum" has its weights in the set's order.
void AGGREGATE_PROPAGATION::listElements(BUILD& b) {
    AGGREGATE_DATA& st = own();
    const size_t n = b.n;
    // The counts are spent: their table holds each atom's next place.
    ID_VECTOR<ATOM_ID, uint32_t>& cursor = b.counts;
    for (ATOM_ID a : b.counts.ids()) cursor[a] = b.elementStart[a];
    b.fromTop.assign(b.elements.size(), 0);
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
            if (b.element(e)) {
                b.fromTop[cursor[ATOM_ID(e)]] = size - 1 - place;
                b.elements[cursor[ATOM_ID(e)]++] = {k, t};
            }
            ++place;
        }
        st.keysOrdered[k] = ordered ? 1 : 0;
    }
    st.elementHeads.assign(n + 1, GENERATOR_AGGREGATES::ELEMENT_HEAD{});
    st.firstFromTop.assign(n, 0);
    for (ATOM_ID a : b.counts.ids()) {
        GENERATOR_AGGREGATES::ELEMENT_HEAD& head = st.elementHeads[a];
        head.more = static_cast<uint32_t>(st.moreElements.size());
        if (b.elementStart[a] == b.elementStart[a.next()]) continue;
        head.first = b.elements[b.elementStart[a]];
        st.firstFromTop[a] = b.fromTop[b.elementStart[a]];
        for (uint32_t i = b.elementStart[a] + 1; i < b.elementStart[a.next()]; ++i) {
            st.moreElements.push_back(b.elements[i]);
            st.moreFromTop.push_back(b.fromTop[i]);
        }
    }
    st.elementHeads[ATOM_ID::at(n)].more = static_cast<uint32_t>(st.moreElements.size());
}

// Each element's line names its aggregates. An element without any rule
// is false from the start; its aggregates must hear of it like of any
// other decision.
void AGGREGATE_PROPAGATION::markElements(const BUILD& b, ID_SPAN<ATOM_ID, const uint8_t> aggregateAtom,
                                         OCC_BLOCK& occurrences, ID_SPAN<ATOM_ID, const int32_t> support) {
    const AGGREGATE_DATA& st = own();
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(b.n)) {
        const GENERATOR_AGGREGATES::ELEMENT_HEAD& head = st.elementHeads[a];
        if (!head.first.aggregate.valid()) continue;
        occurrences.setFlag(a, OF_ELEMENT);
        if (st.state[head.first.aggregate].kind == AGG_COUNT) occurrences.setFlag(a, OF_COUNT_ELEMENT);
        uint32_t* line = occurrences.start.data() + occurrences.at(a, OCC_ELEMENTS);
        line[0] = static_cast<uint32_t>(head.first.aggregate.value());
        line[1] = head.more;
        line[2] = st.elementHeads[a.next()].more;
    }
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(b.n))
        if (st.elementHeads[a].first.aggregate.valid() && support[a] == 0 && value(a.value()) == TV_UNDEFINED &&
            !aggregateAtom[a])
            setFalse(a.value());
}

// ---------------------------------------------------------------- events

void AGGREGATE_PROPAGATION::trailPastUpper(AGGREGATEFUNCTION& f) {
    save(&f.upperPast);
    for (int32_t& w : f.pastFields()) save(&w);
}

// Run for every element decided (atomDecided looked at its line, which
// names its aggregates).
bool AGGREGATE_PROPAGATION::elementDecided(const ATOM_OCCURRENCES& occ, int atom, bool becameTrue) {
    if (generator.wellFounded || atom == mutedElement) return true;
    AGGREGATE_DATA& st = own();
    const uint32_t* line = occ.start + OCC_ELEMENTS;
    // A "#count" needs no more than the aggregate: its element entry is not read.
    bool ok = occ.flag(OF_COUNT_ELEMENT) ? countDecided(AGGREGATE_ID(static_cast<int32_t>(line[0])), becameTrue)
                                         : entryDecided(st.elementHeads[ATOM_ID(atom)].first, becameTrue);
    if (!ok) return false;
    for (uint32_t i = line[1]; i < line[2]; ++i)
        if (!entryDecided(st.moreElements[i], becameTrue)) return false;
    return true;
}

bool AGGREGATE_PROPAGATION::countDecided(AGGREGATE_ID aggregate, bool becameTrue) {
    AGGREGATE_DATA& st = own();
    AGGREGATE_STATE& state = st.state[aggregate];
    AGGREGATE_READS::READ* read = st.readOf(aggregate);
    // The state holds the only copy of a "#count"'s bounds.
    int32_t& bound = becameTrue ? state.lower : state.upper;
    if (trailing()) save(&bound);
    becameTrue ? ++bound : --bound;
    const BOUNDS bounds{state, read, false};
    bounds.keepInRange();
    return decideAggregateAtoms(state, read, false);
}

// One aggregate hears of its element decided: its bounds move and its
// aggregate atoms are decided where the bounds say so.
bool AGGREGATE_PROPAGATION::entryDecided(const ELEMENT_ENTRY& entry, bool becameTrue) {
    AGGREGATE_DATA& st = own();
    AGGREGATE_STATE& state = st.state[entry.aggregate];
    if (state.kind == AGG_COUNT) return countDecided(entry.aggregate, becameTrue);
    // Taken before the decision: its start bounds are those before.
    AGGREGATE_READS::READ* read = st.readOf(entry.aggregate);
    const bool upperPast = decideInFunction(entry, becameTrue);
    const BOUNDS bounds{state, read, upperPast};
    bounds.keepInRange();
    return decideAggregateAtoms(state, read, upperPast);
}

// Decide the aggregate atoms of an aggregate whose bounds moved.
bool AGGREGATE_PROPAGATION::decideAggregateAtoms(const AGGREGATE_STATE& state, AGGREGATE_READS::READ* read,
                                                 bool upperPast) {
    AGGREGATE_DATA& st = own();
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
bool AGGREGATE_PROPAGATION::decideInFunction(const ELEMENT_ENTRY& entry, bool becameTrue) {
    AGGREGATE_DATA& st = own();
    AGGREGATEFUNCTION& f = *st.functions[entry.aggregate];
    AGGREGATE_STATE& state = st.state[entry.aggregate];
    const GROUND_SET* set = st.sets[entry.aggregate];
    // 1. What the decision may change, for backtracking.
    if (trailing()) {
        switch (f.kind) {
            case AGG_SUM:
                save(becameTrue ? &f.lower : &f.upper);
                // Only a "#sum" bound already past moves within or out
                // of it.
                if (f.upperPast && !becameTrue) trailPastUpper(f);
                break;
            case AGG_TIMES: {
                auto& t = static_cast<TIMESFUNCTION&>(f);
                save(&f.lower);
                save(&f.upper);
                save(&t.product);
                // Only an element 0 decided false changes the count, and
                // only while it is above 0.
                if (!becameTrue && t.openZeros > 0) save(&t.openZeros);
                trailPastUpper(f);
                break;
            }
            case AGG_MAX: {
                auto& m = static_cast<MAXFUNCTION&>(f);
                save(&f.lower);
                save(&f.upper);
                save(&m.maxPossible);
                save(&m.maxTrue);
                break;
            }
            case AGG_MIN: {
                auto& m = static_cast<MINFUNCTION&>(f);
                save(&f.lower);
                save(&f.upper);
                save(&m.minPossible);
                save(&m.minTrue);
                break;
            }
            default:
                break;
        }
        save(&state.lower);
        save(&state.upper);
    }
    // 2. The extremes of "#max" and "#min" when the decided element
    // was the possible extreme.
    if (set && f.kind == AGG_MAX) {
        if (keyValue(entry.key) == f.getMaxPossible()) maxExtremesBefore(f, *set);
    } else if (set && f.kind == AGG_MIN) {
        if (keyValue(entry.key) == f.getMinPossible()) minExtremesBefore(f, *set);
    }
    // 3.
    f.decide(entry.key, becameTrue);
    state.lower = f.lower;
    state.upper = f.upper;
    return f.upperPast != 0;
}

// The loops over the weights of "#sum" and "#times" (and of "#max" when an
// aggregate atom is true) walk the set from the largest key down and pass
// an UNDEFINED element only by deciding it: the decided elements at the
// top, decided until the level is undone, are skipped once, not at every
// element decided after them.
int32_t AGGREGATE_PROPAGATION::skipDecidedFromTop(int aggregate) {
    AGGREGATE_DATA& st = own();
    const AGGREGATE_ID k(aggregate);
    const GROUND_SET& set = *st.sets[k];
    int32_t& known = st.decidedFromTop[k];
    const int32_t size = static_cast<int32_t>(set.size());
    int32_t n = known;
    while (n < size && value(set.end()[-1 - n].second) != TV_UNDEFINED) ++n;
    if (n != known) {
        if (trailing()) save(&known);
        known = n;
    }
    return n;
}

void AGGREGATE_PROPAGATION::atomTrue(int atom) {
    if (generator.wellFounded) return;
    if (value(atom) != TV_MUST_BE_TRUE) return;
    if (!data) return;
    const AGGREGATE_ATOM_INFO* guards = own().guardsOf(ATOM_ID(atom));
    if (!guards) return;
    aggregateAtomTrue(*guards);
}

void AGGREGATE_PROPAGATION::aggregateAtomTrue(const AGGREGATE_ATOM_INFO& g) {
    AGGREGATE_DATA& st = own();
    const AGGREGATE_STATE& state = st.state[g.aggregate];
    // A "#count" whose elements were all forced has nothing left to force:
    // each element forced runs into here again, and only a lookahead whose
    // reads are recorded still needs the comparisons below.
    if (state.kind == AGG_COUNT && state.allDecided && !st.reads.active) return;
    if (!state.hasSet) return;
    AGGREGATE_READS::READ* read = st.readOf(g.aggregate);
    switch (state.kind) {
        case AGG_COUNT:
            countAtomTrue(g, read);
            break;
        case AGG_SUM:
            sumAtomTrue(g, read);
            break;
        case AGG_TIMES:
            timesAtomTrue(g, read);
            break;
        case AGG_MAX:
            maxAtomTrue(g, read);
            break;
        default:
            // A true "#min" atom forces nothing its bounds do not.
            break;
    }
}

void AGGREGATE_PROPAGATION::atomFalse(int atom) {
    if (generator.wellFounded) return;
    if (!data) return;
    const AGGREGATE_ATOM_INFO* guards = own().guardsOf(ATOM_ID(atom));
    if (!guards) return;
    aggregateAtomFalse(*guards);
}

void AGGREGATE_PROPAGATION::aggregateAtomFalse(const AGGREGATE_ATOM_INFO& g) {
    AGGREGATE_DATA& st = own();
    const AGGREGATE_STATE& state = st.state[g.aggregate];
    if (!state.hasSet) return;
    AGGREGATE_READS::READ* read = st.readOf(g.aggregate);
    switch (state.kind) {
        case AGG_COUNT:
            countAtomFalse(g, read);
            break;
        case AGG_SUM:
            sumAtomFalse(g, read);
            break;
        case AGG_TIMES:
            timesAtomFalse(g, read);
            break;
        case AGG_MAX:
            maxAtomFalse(g, read);
            break;
        case AGG_MIN:
            minAtomFalse(g, read);
            break;
        default:
            break;
    }
}

// ------------------------------------------------------ the shared forcing

bool AGGREGATE_PROPAGATION::shareForcing(int aggregate, bool mustBeTrue, int64_t sumThreshold) {
    const int32_t forced = generator.forcing.share(aggregate, mustBeTrue, sumThreshold, generator.assignment, *data);
    if (forced < 0) return false;
    bulk = {aggregate, forced, mustBeTrue};
    generator.force.queueElementsEvent(generator.forcing.elements().front());
    return true;
}

bool AGGREGATE_PROPAGATION::elementsDecided() {
    if (own().state[AGGREGATE_ID(bulk.aggregate)].kind == AGG_SUM)
        return bulkSumDecided(bulk.aggregate, bulk.count, bulk.mustBeTrue, generator.forcing.sumForcing());
    return bulkCountDecided(bulk.aggregate, bulk.count, bulk.mustBeTrue);
}

