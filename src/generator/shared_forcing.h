// SHARED_FORCING: the forcing of a whole aggregate shared by the lookaheads
// of one PT pass.
//
// Where a lookahead makes a "#count" force all its UNDEFINED elements, most
// lookaheads of the pass force nearly the same elements, and each of those
// runs the same propagation again. Forced from the pass's interpretation
// one at a time (each with its aggregate left out), the elements'
// propagations are worked out once per pass. Propagations whose assigned
// atoms lie outside each other's neighbourhoods (neighbourhood.h) read
// nothing the others write: run together, in any interleaving, each does
// what it does alone, and the counts add up. So where every element's
// propagation is independent of the others' and succeeds, a lookahead that
// reaches the forcing leaves the elements UNDEFINED, takes the sum of the
// records of those it forces, moves the bound by their number at once (in
// the place of their events in the queue), and propagates the rest;
// afterwards, when no atom it assigned lies in the neighbourhood of a
// forced element's propagation, its outcome is exactly the full one (a
// failure too: the element propagations never fail). Otherwise it is run
// in full. Only for lookaheads not kept, without the unfounded-set check
// and weak constraints. A "#sum" forced false from its largest weight down
// is shared the same way.
//
// The lookahead heuristics run a lookahead through lookahead(), which
// drives the generator through its trials; aggregate propagation, while
// the watch is on, reports each forcing of a whole aggregate to share()
// first (the number of elements when it takes the forcing over, and the
// aggregate propagation then queues the one elements event that moves the
// bound by them; else -1) and, when done in full, to note().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "generator/heuristic_records.h"
#include "generator/lookahead.h"
#include "generator/lookahead_trials.h"
#include "generator/lookahead_view.h"

class ASSIGNMENT;
struct GENERATOR_AGGREGATES;

// What the elements event of a "#sum" taken over reads: the weights of
// the template's elements in the order the loops force them (from the
// largest key down) as sums, before[i] of the first i; the places in that
// order of the elements the running lookahead decided itself, ascending;
// of those in that order, the first `prefix` are forced.
struct SHARED_SUM_FORCING {
    std::vector<int64_t> before;
    std::vector<uint32_t> skipped;
    size_t prefix = 0;
};

class SHARED_FORCING {
public:
    // ---- the lookahead's side ----
    // Whether a lookahead of this run may share a forcing.
    bool possible(const LOOKAHEAD_VIEW& g) const;
    // The pass's interpretation may have changed.
    void stateChanged() { epoch++; }
    // The lookahead of `value` for the atom, into `record`, sharing a
    // forcing: -1 when it is to be run in full; else whether it failed.
    int lookahead(const LOOKAHEAD_VIEW& g, LOOKAHEAD_TRIALS& trials, int atom, int value, HEURISTIC_COUNTERS& record);
    // While on, aggregate propagation reports each forcing of a whole
    // aggregate (share(), note()): set around a lookahead in full that may
    // share one, and by lookahead() around its own.
    void watch(bool on) { watchOn = on; }
    bool watching() const { return watchOn; }

    // ---- the hook of aggregate propagation ----
    // A lookahead reached the forcing of every UNDEFINED element of the
    // aggregate (of a "#sum", false, those of weight `sumThreshold` and
    // more): the number of elements it takes over when the shared forcing
    // does (their records added to the lookahead's), else -1.
    int32_t share(int aggregate, bool mustBeTrue, int64_t sumThreshold, const ASSIGNMENT& assignment,
                  const GENERATOR_AGGREGATES& aggregates);
    // One forcing done in full, with the number of elements it forced.
    void note(int aggregate, bool mustBeTrue, int32_t forced);
    // The elements of the forcing template, in the set's order.
    const std::vector<int32_t>& elements() const { return elementsOf; }

    // What the elements event of a "#sum" taken over reads.
    const SHARED_SUM_FORCING& sumForcing() const { return sum; }

private:
    bool watchOn = false;
    SHARED_SUM_FORCING sum;
    uint64_t epoch = 1;  // moves whenever the pass's interpretation may change
    // Forcings done in full in this epoch, per aggregate and direction.
    uint64_t seenEpoch = 0;
    std::vector<std::pair<int32_t, int32_t>> seen;  // (2 * aggregate + mustBeTrue, forcings)
    // The template: the elements' propagations at one interpretation.
    bool built = false, valid = false;
    uint64_t builtEpoch = 0;
    size_t trailSize = 0;
    int level = 0;
    int32_t aggregate = -1;
    bool mustBeTrue = false;
    std::vector<int32_t> elementsOf;  // UNDEFINED there, in the set's order
    std::vector<LOOKAHEAD_CACHE::RECORD> records;
    std::array<int64_t, HC_FIELD_COUNT> total{};
    // Of a "#sum": the sums of its elements' records in the order of its
    // forcing (HC_FIELD_COUNT fields each, those of the first i from
    // HC_FIELD_COUNT * i).
    std::vector<int64_t> sumRecords;
    // Per atom: the element slot (in `elementsOf`) whose propagation's
    // neighbourhood holds it, MULTIPLE for more than one; valid where its
    // stamp is the template's.
    static constexpr int32_t MULTIPLE = -2;
    std::vector<int32_t> owner, slotOf;
    std::vector<uint32_t> ownerStamp, slotStamp;
    uint32_t stamp = 0;
    // The lookahead running in shared mode, and its record.
    bool active = false, used = false;
    HEURISTIC_COUNTERS* record = nullptr;
    size_t trailMark = 0;
    std::vector<uint32_t> decidedStamp;  // per slot: decided by the lookahead before the forcing
    uint32_t lookaheadStamp = 0;
    std::vector<int32_t> chain, neighbours;
    std::vector<uint32_t> atomSeen;
    uint32_t seenStamp = 0;

    bool templateFits(const LOOKAHEAD_VIEW& g) const;
    void buildTemplate(const LOOKAHEAD_VIEW& g, LOOKAHEAD_TRIALS& trials, int32_t aggregate, bool mustBeTrue,
                       HEURISTIC_COUNTERS& record);
    bool sumShareable(const GENERATOR_AGGREGATES& st, int32_t aggregate, bool mustBeTrue) const;
    void sumOrder(const GENERATOR_AGGREGATES& st);
};
