// The generator's own view of the aggregates of its program: copies of the
// aggregate functions (so that repeated and nested searches start from the
// bounds grounding left), their element atoms and the guards of each
// aggregate atom.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "program/aggregate.h"
#include "program/ground.h"
#include "generator/ids.h"

// One of the generator's aggregate functions, and one aggregate atom's
// guards.
using AGGREGATE_ID = TYPED_ID<struct GENERATOR_AGGREGATE_TAG>;
using AGGREGATE_INFO_ID = TYPED_ID<struct AGGREGATE_INFO_TAG>;

struct ELEMENT_ENTRY {
    AGGREGATE_ID aggregate;
    TERM key;
};

struct AGGREGATE_ATOM_INFO {
    AGGREGATE_ID aggregate{-1};
    int32_t lower = 0, upper = 0;  // guard values
    bool lowerInclusive = true, upperInclusive = true;
};

// What the propagation of one lookahead read of each aggregate it touched,
// for keeping its outcome: the values of the aggregate atoms always; the
// element values only where it scanned the set (or the kind keeps more
// than its two bounds); else, of the bounds it started from, the ranges in
// which every comparison it made comes out the same.
struct AGGREGATE_READS {
    static constexpr int64_t UNBOUNDED = std::numeric_limits<int64_t>::max();
    struct RANGE {
        int64_t low = -UNBOUNDED, high = UNBOUNDED;
        // The bound started at `start` and is `now`: the comparison now op c
        // came out `result`. op: 0 less, 1 at most, 2 equal.
        void narrow(int64_t start, int64_t now, int op, int64_t c, bool result) {
            int64_t t = c - (now - start);  // the start value op t
            switch (op) {
                case 0: result ? high = std::min(high, t - 1) : low = std::max(low, t); break;
                case 1: result ? high = std::min(high, t) : low = std::max(low, t + 1); break;
                default:
                    if (result)
                        low = high = t;
                    else if (start < t)
                        high = std::min(high, t - 1);
                    else
                        low = std::max(low, t + 1);
                    break;
            }
        }
    };
    struct READ {
        int32_t startLower = 0, startUpper = 0;
        RANGE lower, upper;
        bool values = false;
        // "#sum" over weights in the set's order: the loops over its weights
        // read the values of this many elements from the top of the set
        // (the one each stopped at is not counted: every element below it
        // would stop them as well).
        int32_t scanned = 0;
    };
    bool active = false;
    std::vector<int32_t> touched;  // aggregate ids, each once
    std::vector<READ> reads;       // reads[i]: that of touched[i] (room for every aggregate)
    uint32_t current = 1;
};

// An aggregate atom with its guards, listed by aggregate.
struct AGGREGATE_GUARD {
    int32_t atom = -1;
    AGGREGATE_ATOM_INFO info;
};

// What propagation reads and writes of an aggregate at every element
// decided, in one cache line: its bounds (for "#count" the only copy;
// other kinds keep theirs in the function too), whether a pass forced
// every undefined element, where its aggregate atoms' guards and its
// element atoms lie in the flat lists (with a copy of the first guard,
// most aggregates having one aggregate atom), and the slot of its read by
// the lookahead being recorded.
struct alignas(64) AGGREGATE_STATE {
    int32_t lower = 0, upper = 0;  // trailed
    int32_t allDecided = 0;        // 1 once a pass forced every undefined element (trailed)
    int16_t kind = AGG_COUNT;
    bool hasSet = false;  // a function without a set decides nothing
    uint32_t guardsBegin = 0, guardsEnd = 0;  // in GENERATOR_AGGREGATES::guards
    uint32_t setBegin = 0, setEnd = 0;        // in GENERATOR_AGGREGATES::setAtoms
    uint32_t readStamp = 0, readSlot = 0;
    AGGREGATE_GUARD firstGuard;  // guards[guardsBegin], where there is one
};

// The build's setting (CMakeLists.txt), for GENERATOR_AGGREGATES::SMALL_SET.
#ifndef ORVEX_SMALL_AGGREGATE_SET
#define ORVEX_SMALL_AGGREGATE_SET 8
#endif

// The aggregate tables and the state of the aggregates, which the
// aggregate propagation (aggregate_propagation.h) alone writes.
struct AGGREGATE_DATA {
    // A lookahead's read of a set of at most this many elements is a read
    // of its values, not of ranges of its bounds.
    static constexpr uint32_t SMALL_SET = ORVEX_SMALL_AGGREGATE_SET;
    ID_VECTOR<AGGREGATE_ID, std::unique_ptr<AGGREGATEFUNCTION>> functions;
    ID_VECTOR<AGGREGATE_ID, const GROUND_SET*> sets;
    ID_VECTOR<AGGREGATE_ID, AGGREGATE_STATE> state;
    std::vector<AGGREGATE_GUARD> guards;
    std::vector<int32_t> setAtoms;  // each set's element atoms, in the set's order
    // The elements atom a is in: elementHeads[a].first (none where its
    // aggregate is not valid), then moreElements[elementHeads[a].more ..
    // elementHeads[a + 1].more). The first is found with the atom alone.
    struct ELEMENT_HEAD {
        ELEMENT_ENTRY first{AGGREGATE_ID(-1), TERM()};
        uint32_t more = 0;
    };
    ID_VECTOR<ATOM_ID, ELEMENT_HEAD> elementHeads;  // one per atom and one past them
    std::vector<ELEMENT_ENTRY> moreElements;
    ID_VECTOR<ATOM_ID, AGGREGATE_INFO_ID> infoOf;  // -1 for other atoms
    ID_VECTOR<AGGREGATE_INFO_ID, AGGREGATE_ATOM_INFO> infos;
    AGGREGATE_READS reads;
    // Per aggregate: how many elements from its largest key down are
    // decided (trailed; a lower bound where deciding went on since).
    ID_VECTOR<AGGREGATE_ID, int32_t> decidedFromTop;
    // Per aggregate: a "#sum" whose weights are integers in the order of
    // its set, so that its loops read only the elements above where they
    // stop.
    ID_VECTOR<AGGREGATE_ID, uint8_t> keysOrdered;
    // Per element entry (as elementHeads and moreElements): its place in
    // its set counted from the top (the largest key is 0).
    ID_VECTOR<ATOM_ID, int32_t> firstFromTop;
    std::vector<int32_t> moreFromTop;

    // The guards of an aggregate atom the generator decides from its
    // elements, null for any other atom.
    const AGGREGATE_ATOM_INFO* guardsOf(ATOM_ID atom) const {
        AGGREGATE_INFO_ID i = infoOf[atom];
        return i.valid() ? &infos[i] : nullptr;
    }
    size_t count() const { return functions.size(); }
    // The aggregates an atom is an element of (an aggregate may come more
    // than once), then the aggregate of an aggregate atom.
    template <typename F>
    void forEachAggregateOf(int32_t atom, F f) const {
        ATOM_ID a(atom);
        if (a.next().index() >= elementHeads.size()) return;
        const ELEMENT_HEAD& head = elementHeads[a];
        if (head.first.aggregate.valid()) {
            f(head.first.aggregate, false);
            for (uint32_t i = head.more; i < elementHeads[a.next()].more; ++i) f(moreElements[i].aggregate, false);
        }
        if (const AGGREGATE_ATOM_INFO* g = guardsOf(a)) f(g->aggregate, true);
    }
    // The aggregates an atom is an element of, with the element's place
    // from the top of the set.
    template <typename F>
    void forEachElementFromTop(int32_t atom, F f) const {
        ATOM_ID a(atom);
        if (a.next().index() >= elementHeads.size()) return;
        const ELEMENT_HEAD& head = elementHeads[a];
        if (!head.first.aggregate.valid()) return;
        f(head.first.aggregate, firstFromTop[a]);
        for (uint32_t i = head.more; i < elementHeads[a.next()].more; ++i) f(moreElements[i].aggregate, moreFromTop[i]);
    }
    // The lookahead about to run has its reads recorded.
    void beginReads() {
        reads.active = true;
        reads.touched.clear();
        reads.reads.clear();
        if (++reads.current == 0) {
            for (AGGREGATE_STATE& s : state) s.readStamp = 0;
            reads.current = 1;
        }
    }
    // The read of aggregate k by the lookahead being recorded, null when
    // none is. The slots have room for every aggregate, so that the one
    // returned stays put while others are added.
    AGGREGATE_READS::READ* readOf(AGGREGATE_ID k) {
        if (!reads.active) return nullptr;
        AGGREGATE_STATE& s = state[k];
        if (s.readStamp != reads.current) {
            s.readStamp = reads.current;
            s.readSlot = static_cast<uint32_t>(reads.touched.size());
            reads.touched.push_back(k.value());
            AGGREGATE_READS::READ& r = reads.reads.emplace_back();
            r.startLower = s.lower;
            r.startUpper = s.upper;
            // Only the two bounds of "#count" and "#sum" are followed, and
            // an upper bound only within 32 bits ("#count" never past). Nor
            // are those of a small set: its few elements change its bounds
            // only a few times, and following them costs heap entries per
            // result read, where reading its values costs one index entry.
            r.values = s.setEnd - s.setBegin <= SMALL_SET ||
                       (s.kind != AGG_COUNT && (s.kind != AGG_SUM || functions[k]->upperPast));
            return &r;
        }
        return &reads.reads[s.readSlot];
    }
};

// The aggregate tables as the rest of the generator sees them: read only,
// but for the reads a lookahead records (it turns the recording on and
// off).
struct GENERATOR_AGGREGATES : private AGGREGATE_DATA {
private:
    friend class AGGREGATE_PROPAGATION;

public:
    GENERATOR_AGGREGATES() = default;
    GENERATOR_AGGREGATES(const GENERATOR_AGGREGATES&) = delete;
    GENERATOR_AGGREGATES& operator=(const GENERATOR_AGGREGATES&) = delete;

    using AGGREGATE_DATA::ELEMENT_HEAD;
    using AGGREGATE_DATA::SMALL_SET;
    const ID_VECTOR<AGGREGATE_ID, std::unique_ptr<AGGREGATEFUNCTION>>& functions = AGGREGATE_DATA::functions;
    const ID_VECTOR<AGGREGATE_ID, const GROUND_SET*>& sets = AGGREGATE_DATA::sets;
    const ID_VECTOR<AGGREGATE_ID, AGGREGATE_STATE>& state = AGGREGATE_DATA::state;
    const std::vector<int32_t>& setAtoms = AGGREGATE_DATA::setAtoms;
    const ID_VECTOR<ATOM_ID, ELEMENT_HEAD>& elementHeads = AGGREGATE_DATA::elementHeads;
    const ID_VECTOR<AGGREGATE_ID, uint8_t>& keysOrdered = AGGREGATE_DATA::keysOrdered;
    using AGGREGATE_DATA::beginReads;
    using AGGREGATE_DATA::count;
    using AGGREGATE_DATA::forEachAggregateOf;
    using AGGREGATE_DATA::forEachElementFromTop;
    using AGGREGATE_DATA::guardsOf;
    // The lookahead done has its reads no longer recorded.
    void endReads() { AGGREGATE_DATA::reads.active = false; }
    // What the lookahead recorded last read.
    const AGGREGATE_READS& recordedReads() const { return AGGREGATE_DATA::reads; }
};
