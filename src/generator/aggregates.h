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
    };
    bool active = false;
    std::vector<int32_t> touched;  // aggregate ids, each once
    std::vector<READ> reads;       // per aggregate id, valid while touched
    std::vector<uint32_t> stamp;   // per aggregate id
    uint32_t current = 1;

    void begin() {
        active = true;
        touched.clear();
        if (++current == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            current = 1;
        }
    }
};

struct GENERATOR_AGGREGATES {
    ID_VECTOR<AGGREGATE_ID, std::unique_ptr<AGGREGATEFUNCTION>> functions;
    ID_VECTOR<AGGREGATE_ID, const GROUND_SET*> sets;
    ID_VECTOR<AGGREGATE_ID, std::vector<int32_t>> atomsOf;  // its aggregate atoms
    // The elements atom a is in: elements[elementStart[a] .. elementStart[a + 1]).
    ID_VECTOR<ATOM_ID, uint32_t> elementStart;
    std::vector<ELEMENT_ENTRY> elements;
    ID_VECTOR<ATOM_ID, AGGREGATE_INFO_ID> infoOf;  // -1 for other atoms
    ID_VECTOR<AGGREGATE_INFO_ID, AGGREGATE_ATOM_INFO> infos;
    AGGREGATE_READS reads;
    // Per aggregate: 1 once a pass forced every undefined element (trailed).
    ID_VECTOR<AGGREGATE_ID, int32_t> allDecided;
    // Per aggregate: how many elements from its largest key down are
    // decided (trailed; a lower bound where deciding went on since).
    ID_VECTOR<AGGREGATE_ID, int32_t> decidedFromTop;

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
        if (a.next().index() >= elementStart.size()) return;
        for (uint32_t i = elementStart[a]; i < elementStart[a.next()]; ++i) f(elements[i].aggregate, false);
        if (const AGGREGATE_ATOM_INFO* g = guardsOf(a)) f(g->aggregate, true);
    }
    // The read of aggregate k by the lookahead being recorded, null when
    // none is.
    AGGREGATE_READS::READ* readOf(AGGREGATE_ID k) {
        if (!reads.active) return nullptr;
        uint32_t& s = reads.stamp[k.index()];
        AGGREGATE_READS::READ& r = reads.reads[k.index()];
        if (s != reads.current) {
            s = reads.current;
            reads.touched.push_back(k.value());
            const AGGREGATEFUNCTION& f = *functions[k];
            r = AGGREGATE_READS::READ{};
            r.startLower = f.lower;
            r.startUpper = f.upper;
            // Only the two bounds of "#count" and "#sum" are followed.
            r.values = f.kind != AGG_COUNT && f.kind != AGG_SUM;
        }
        return &r;
    }
};
