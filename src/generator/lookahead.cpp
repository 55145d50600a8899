// Lookahead results kept from one PT computation to the next.
#include "generator/lookahead.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

#include "generator/aggregates.h"
#include "generator/lookahead_view.h"
#include "generator/neighbourhood.h"
#include "generator/occurrences.h"
#include "generator/rules.h"
#include "generator/weak_costs.h"

namespace {
// A list is swept when it has grown to twice what it held after its last
// sweep (and to at least SWEEP_MINIMUM entries): each sweep pays for itself
// with the entries added since.
constexpr uint32_t SWEEP_MINIMUM = 56;
// Results of lookaheads that assigned more atoms than the larger of these
// (the second a share of all atoms) are not kept. A checking build may
// lower the floor, so that small programs meet results too large to keep
// as well.
#ifdef ORVEX_READ_SET_FLOOR
constexpr size_t READ_SET_FLOOR = ORVEX_READ_SET_FLOOR;
#else
constexpr size_t READ_SET_FLOOR = 1024;
#endif
constexpr size_t READ_SET_SHARE = 8;
}  // namespace

void LOOKAHEAD_CACHE::start(int atomCount, bool enabled, GENERATOR_AGGREGATES* aggregates_,
                            const LOOKAHEAD_COST_VIEW& costs, UNFOUNDED_SET_CHECK* unfounded_) {
    // The last search's aggregates are gone when a run searches again (for
    // the answer sets of the optimum): only this search's recorders are
    // switched off, at the end. The weak constraints are the generator's own.
    if (weighted) costView.weak->reads.active = false;
    aggregates = nullptr;
    weighted = false;
    on = enabled;
    startChecks(on ? unfounded_ : nullptr);
    used = 0;
    kept = 0;
    droppedUnused = 0;
    size_t n = atomCount > 0 ? static_cast<size_t>(atomCount) : 0;
    aggregates = on ? aggregates_ : nullptr;
    atoms = n;
    size_t aggregateCount = aggregates ? aggregates->count() : 0;
    boundHeaps.assign(aggregateCount, AGGREGATE_HEAPS{});
    // Room for a first run per heap (up to 256 MB set aside, not touched).
    heapStore.reset(on ? std::min<size_t>(4 * aggregateCount, size_t{1} << 18) * 64 : 0);
    boundsMoved.assign(aggregateCount, 0);
    scanHeaps.assign(aggregateCount, {});
    scanChanged.assign(aggregateCount, INT32_MAX);
    anyScans = false;
    movedAggregates.clear();
    costView = on ? costs : LOOKAHEAD_COST_VIEW{};
    weighted = costView.weak != nullptr && costView.running != nullptr && costView.running->levels() > 0;
    costWords = weighted ? 2 * static_cast<size_t>(costView.running->levels()) : 0;
    resultCosts.assign(on ? 3 * n * costWords : 0, 0);
    // The first blocks and stamps of the aggregates' nodes follow the atoms',
    // then those of the weak constraints and the cost node.
    weakNodes = n + 2 * aggregateCount;
    costNode = weakNodes + (weighted ? costView.weak->count() : 0);
    size_t nodes = weighted ? costNode + 1 : weakNodes;
    if (weighted) {
        // The running cost only grows from where the search starts by the
        // weights of weak constraints.
        const std::vector<uint64_t>& weights = costView.weak->levelWeights();
        size_t top = costView.running->sums.size() - 1;
        uint64_t from = costView.running->sums[top];
        uint64_t all = top < weights.size() ? weights[top] : 0;
        topLevelSafe = all < UINT64_MAX - from;
        pruneFree = costsCannotPrune();
        optimumSeen = *costView.optimumKnown;
        bestSeen = costView.best->sums;
        runningSeen = costView.running->sums;
    }
    results.assign(on ? 3 * n : 0, RESULT{});
    versions.assign(on ? 3 * n : 0, 0);
    BLOCK first{};
    first.next = -1;
    first.sweepAt = SWEEP_MINIMUM;
    // Room for a few overflow blocks per atom, so that the first pass
    // does not copy the blocks again and again as it fills them (reserved
    // first: the first blocks are then written once, and the rest is only
    // touched as it is used).
    blocks.clear();
    blocks.reserve(on ? 4 * nodes : 0);
    blocks.assign(on ? nodes : 0, first);
    marks.assign(on ? nodes : 0, MARK{});
    ruleStamp.clear();
    constraintStamp.clear();
    currentStamp = 0;
    freeBlocks = -1;
    indexed = 0;
    shadow.clear();
    lowWater = 0;
    readSet.clear();
    anyCover = false;
    collecting = false;
    // Past one change per atom (and a floor for tiny programs), redoing
    // the changed turns costs as much as the whole pass.
    changeLimit = std::max<size_t>(n, 1024);
    clearChanges();
    endReads();
}

void LOOKAHEAD_CACHE::coverAtoms(const LOOKAHEAD_PROGRAM& program) {
    anyCover = false;
    if (!on) return;
    for (size_t i = 0; i < atoms; ++i) {
        const int32_t a = static_cast<int32_t>(i);
        if (program.conPosOcc.count(a) + program.conNegOcc.count(a) != 0) continue;
        if (program.headOcc.count(a) + program.posOcc.count(a) + program.negOcc.count(a) != 1) continue;
        const OCC_LIST& list = program.headOcc.count(a)  ? program.headOcc
                               : program.posOcc.count(a) ? program.posOcc
                                                         : program.negOcc;
        std::span<const int32_t> ruleAtoms = program.ruleCounters.atomsOf(*list.begin(a));
        const int32_t least = *std::min_element(ruleAtoms.begin(), ruleAtoms.end());
        if (least == a) continue;
        marks[i].cover = least;
        anyCover = true;
    }
}

size_t LOOKAHEAD_CACHE::readSetLimit() const { return std::max(READ_SET_FLOOR, marks.size() / READ_SET_SHARE); }

void LOOKAHEAD_CACHE::beginReads() {
    if (aggregates) aggregates->beginReads();
    if (unfounded) beginCheckReads();
    if (weighted) costView.weak->reads.begin();
}

void LOOKAHEAD_CACHE::endReads() {
    if (aggregates) aggregates->endReads();
    if (unfounded) endCheckReads();
    if (weighted) costView.weak->reads.active = false;
}

void LOOKAHEAD_CACHE::noteDropped(int32_t atom) {
    if (!collecting || overflow) return;
    if (dropped.size() >= changeLimit)
        overflow = true;
    else
        dropped.push_back(atom);
}

// No best cost yet and none can be met: every comparison of a running cost
// with the best one comes out "below" at the top level, whatever the
// running cost.
bool LOOKAHEAD_CACHE::costsCannotPrune() const {
    if (*costView.optimumKnown || !topLevelSafe) return false;
    for (uint64_t b : costView.best->sums)
        if (b != UINT64_MAX) return false;
    return true;
}

void LOOKAHEAD_CACHE::syncCosts() {
    const bool free = costsCannotPrune();
    const std::vector<uint64_t>& running = costView.running->sums;
    bool drop = free != pruneFree || optimumSeen != *costView.optimumKnown || bestSeen != costView.best->sums;
    if (drop) {
        pruneFree = free;
        optimumSeen = *costView.optimumKnown;
        bestSeen = costView.best->sums;
    }
    if (!free && runningSeen != running) drop = true;
    runningSeen = running;
    if (drop) invalidateReaders(static_cast<int32_t>(costNode));
}

bool LOOKAHEAD_CACHE::trialEnds() {
    // Results kept before the first use (the first pass keeps one per
    // lookahead, and none can be used yet) do not count in the ratio.
    if (used > 0) return ++kept >= KEEP_TRIAL && used < 2 * kept;
    return droppedUnused >= std::max(KEEP_TRIAL, static_cast<long>(results.size()));
}

void LOOKAHEAD_CACHE::drop(int32_t result) {
    if (used == 0) droppedUnused++;
    noteDropped(result / 3);
    results[static_cast<size_t>(result)].valid = false;
    versions[static_cast<size_t>(result)]++;
}

void LOOKAHEAD_CACHE::HEAP_STORE::release() {
    if (table) HUGE_PAGE_ALLOCATOR<BOUND_ENTRY>().deallocate(table, length);
    table = nullptr;
    used = length = 0;
    freeRuns.fill(NONE);
}

void LOOKAHEAD_CACHE::HEAP_STORE::reset(size_t expected) {
    release();
    reserved = expected;
}

uint32_t LOOKAHEAD_CACHE::HEAP_STORE::take(uint32_t runLength) {
    uint32_t& free = freeRuns[static_cast<size_t>(std::countr_zero(runLength))];
    if (free != NONE) {
        const uint32_t at = free;
        free = table[at].version;
        return at;
    }
    if (used + runLength > length) {
        // Places are named by 32-bit numbers; past that the run is out of
        // memory in all but name.
        if (used + runLength > NONE) throw std::bad_alloc();
        size_t grown = std::max({2 * length, used + runLength, reserved, HUGE_PAGE_ALLOCATOR<BOUND_ENTRY>::LARGE / sizeof(BOUND_ENTRY)});
        grown = std::min<size_t>(grown, NONE);
        HUGE_PAGE_ALLOCATOR<BOUND_ENTRY> allocator;
        BOUND_ENTRY* moved = allocator.allocate(grown);
        if (used > 0) std::copy_n(table, used, moved);
        if (table) allocator.deallocate(table, length);
        table = moved;
        length = grown;
    }
    const uint32_t at = static_cast<uint32_t>(used);
    used += runLength;
    return at;
}

void LOOKAHEAD_CACHE::HEAP_STORE::grow(BOUND_HEAP& h) {
    const uint32_t runLength = h.capacity > 0 ? 2 * h.capacity : FIRST_RUN;
    const uint32_t at = take(runLength);
    std::copy_n(table + h.at, h.size, table + at);
    if (h.capacity > 0) {
        uint32_t& free = freeRuns[static_cast<size_t>(std::countr_zero(h.capacity))];
        table[h.at].version = free;
        free = h.at;
    }
    h.at = at;
    h.capacity = runLength;
}

void LOOKAHEAD_CACHE::pushEntry(BOUND_HEAP& heap, int64_t key, int32_t result, uint32_t version) {
    if (heap.size >= heap.sweepAt) {
        // Stale entries of results dropped or replaced go, as in the lists.
        BOUND_ENTRY* h = heapStore.entries(heap);
        BOUND_ENTRY* end = std::remove_if(
            h, h + heap.size, [&](const BOUND_ENTRY& e) { return versions[static_cast<size_t>(e.result)] != e.version; });
        heap.size = static_cast<uint32_t>(end - h);
        std::make_heap(h, end, LATER_BOUND{});
        heap.sweepAt = std::max<uint32_t>(2 * heap.size, 64);
    }
    if (heap.size == heap.capacity) heapStore.grow(heap);
    BOUND_ENTRY* h = heapStore.entries(heap);
    h[heap.size++] = {key, result, version};
    std::push_heap(h, h + heap.size, LATER_BOUND{});
}

void LOOKAHEAD_CACHE::dropBelow(BOUND_HEAP& heap, int64_t key) {
    BOUND_ENTRY* h = heapStore.entries(heap);
    while (heap.size > 0 && (key > h[0].key || versions[static_cast<size_t>(h[0].result)] != h[0].version)) {
        const BOUND_ENTRY e = h[0];
        std::pop_heap(h, h + heap.size, LATER_BOUND{});
        heap.size--;
        if (versions[static_cast<size_t>(e.result)] == e.version) drop(e.result);
    }
}

void LOOKAHEAD_CACHE::pushBound(size_t heap, int64_t key, int32_t result, uint32_t version) {
    pushEntry(boundHeap(heap), key, result, version);
}

void LOOKAHEAD_CACHE::checkBounds(int32_t k) {
    const AGGREGATE_STATE& f = aggregates->state[AGGREGATE_ID(k)];
    // Only "#sum" and "#times" keep an upper bound past 32 bits, in their
    // function (the record's copy is INT_MAX then).
    const int64_t upper = f.kind == AGG_SUM || f.kind == AGG_TIMES
                              ? aggregates->functions[AGGREGATE_ID(k)]->upperBound()
                              : f.upper;
    for (size_t j = 0; j < 4; ++j) {
        int64_t now = j < 2 ? f.lower : upper;
        dropBelow(boundHeaps[static_cast<size_t>(k)].ends[j], j % 2 == 0 ? now : -now);
    }
}

void LOOKAHEAD_CACHE::checkScans(int32_t k) {
    int32_t& c = scanChanged[static_cast<size_t>(k)];
    if (c == INT32_MAX) return;
    // Dropped: the results whose reads reach down to place c.
    dropBelow(scanHeaps[static_cast<size_t>(k)], -static_cast<int64_t>(c));
    c = INT32_MAX;
}

void LOOKAHEAD_CACHE::collectChanges(bool on_) {
    collecting = on_ && on;
    clearChanges();
}

size_t LOOKAHEAD_CACHE::slot(int atom, int value) {
    size_t k = value == TV_CHOSEN_TRUE ? 0 : (value == TV_FALSE ? 1 : 2);
    return 3 * static_cast<size_t>(atom) + k;
}

bool LOOKAHEAD_CACHE::find(int atom, int value, bool& failed, RECORD& record, const uint64_t*& costs) {
    if (!on) return false;
    size_t id = slot(atom, value);
    const RESULT& r = results[id];
    if (!r.valid) return false;
    used++;
    failed = r.failed;
    record = r.record;
    costs = resultCosts.data() + id * costWords;
    return true;
}

int32_t LOOKAHEAD_CACHE::newBlock() {
    int32_t b = freeBlocks;
    if (b >= 0) {
        freeBlocks = blocks[static_cast<size_t>(b)].next;
    } else {
        // Blocks are named by 32-bit numbers; past that the run is out of
        // memory in all but name.
        constexpr size_t BLOCK_LIMIT = static_cast<size_t>(INT32_MAX);
        if (blocks.size() >= BLOCK_LIMIT) throw std::bad_alloc();
        b = static_cast<int32_t>(blocks.size());
        blocks.emplace_back();
    }
    return b;
}

void LOOKAHEAD_CACHE::freeChain(int32_t b) {
    if (b < 0) return;
    int32_t last = b;
    while (blocks[static_cast<size_t>(last)].next >= 0) last = blocks[static_cast<size_t>(last)].next;
    blocks[static_cast<size_t>(last)].next = freeBlocks;
    freeBlocks = b;
}

void LOOKAHEAD_CACHE::invalidateReaders(int32_t atom) {
    BLOCK& first = blocks[static_cast<size_t>(atom)];
    if (first.length == 0) return;
    int32_t last = -1;
    for (int32_t b = atom; b >= 0; b = blocks[static_cast<size_t>(b)].next) {
        const BLOCK& block = blocks[static_cast<size_t>(b)];
        for (uint32_t i = block.count; i-- > 0;) {
            const READER& entry = block.entries[i];
            if (versions[static_cast<size_t>(entry.result)] != entry.version) continue;
            drop(entry.result);
        }
        last = b;
    }
    // Every entry of the list is stale now: its overflow blocks go back whole.
    if (last != atom) {
        blocks[static_cast<size_t>(last)].next = freeBlocks;
        freeBlocks = first.next;
    }
    first.next = -1;
    first.count = 0;
    indexed -= first.length;
    first.length = 0;
}

void LOOKAHEAD_CACHE::addReader(int32_t atom, READER entry) {
    size_t a = static_cast<size_t>(atom);
    if (blocks[a].count == BLOCK_ENTRIES) {
        size_t b = static_cast<size_t>(newBlock());  // may move the blocks
        BLOCK& first = blocks[a];
        BLOCK& spill = blocks[b];
        std::copy(first.entries, first.entries + BLOCK_ENTRIES, spill.entries);
        spill.count = BLOCK_ENTRIES;
        spill.next = first.next;
        first.next = static_cast<int32_t>(b);
        first.count = 0;
    }
    BLOCK& first = blocks[a];
    first.entries[first.count++] = entry;
    indexed++;
    if (++first.length >= first.sweepAt) sweep(atom);
}

void LOOKAHEAD_CACHE::sweep(int32_t atom) {
    // The live entries are packed, in place, into the first blocks of the
    // chain; the writing position never passes the reading one.
    int32_t write = atom;
    uint32_t at = 0, live = 0;
    for (int32_t b = atom; b >= 0; b = blocks[static_cast<size_t>(b)].next) {
        const BLOCK& block = blocks[static_cast<size_t>(b)];
        for (uint32_t i = 0; i < block.count; ++i) {
            READER entry = block.entries[i];
            if (versions[static_cast<size_t>(entry.result)] != entry.version) continue;
            if (at == BLOCK_ENTRIES) {
                blocks[static_cast<size_t>(write)].count = BLOCK_ENTRIES;
                write = blocks[static_cast<size_t>(write)].next;
                at = 0;
            }
            blocks[static_cast<size_t>(write)].entries[at++] = entry;
            live++;
        }
    }
    BLOCK& last = blocks[static_cast<size_t>(write)];
    last.count = at;
    freeChain(last.next);
    last.next = -1;
    BLOCK& first = blocks[static_cast<size_t>(atom)];
    indexed -= first.length - live;
    first.length = live;
    first.sweepAt = std::max(2 * live, SWEEP_MINIMUM);
}

void LOOKAHEAD_CACHE::sync(const LOOKAHEAD_PROGRAM& program, const TRAIL& trail) {
    if (!on) return;
    if (unfounded) dropChangedSources();
    if (weighted) syncCosts();
    size_t from = std::min(lowWater, shadow.size());
    from = std::min(from, trail.size());
    lowWater = trail.size();
    if (from == shadow.size() && from == trail.size()) return;
    // Unassigned since: the atoms of the old trail past the point undoing
    // reached; assigned since: those of the trail now. The results that read
    // one are those indexed from its neighbourhood; the neighbourhoods of
    // all of them are collected first, so that a shared one is walked once.
    newStamp();
    readSet.clear();
    auto changedAtom = [&](int32_t a) {
        noteChanged(a);
        if (indexed == 0) return;
        collectNeighbourhood(program, a);
        if (weighted) {
            bool any = false;
            for (const OCC_LIST* list : {costView.weakPositive, costView.weakNegative})
                for (const int32_t* p = list->begin(a); p != list->end(a); ++p) {
                    collect(static_cast<int32_t>(weakNodes + static_cast<size_t>(*p)));
                    any = true;
                }
            // Pruning read the states of all weak constraints.
            if (any && !pruneFree) collect(static_cast<int32_t>(costNode));
        }
        if (aggregates)
            aggregates->forEachAggregateOf(a, [&](AGGREGATE_ID k, bool aggregateAtom) {
                collect(static_cast<int32_t>(valuesNode(k.value())));
                if (aggregateAtom) {
                    collect(static_cast<int32_t>(atomsNode(k.value())));
                } else if (!boundsMoved[k.index()]) {
                    boundsMoved[k.index()] = 1;
                    movedAggregates.push_back(k.value());
                }
            });
        // Its place in the sets whose loops read only from the top (it
        // moved their bounds too: they are checked with them).
        if (anyScans)
            aggregates->forEachElementFromTop(a, [&](AGGREGATE_ID k, int32_t place) {
                int32_t& c = scanChanged[k.index()];
                c = std::min(c, place);
            });
    };
    for (size_t i = from; i < shadow.size(); ++i)
        if (shadow[i] >= 0) changedAtom(shadow[i]);
    shadow.resize(from);
    for (size_t i = from; i < trail.size(); ++i) {
        int32_t a = trail[i].atom.value();  // below 0 for a level marker
        shadow.push_back(a);
        if (a >= 0) changedAtom(a);
    }
    for (int32_t z : readSet) invalidateReaders(z);
    // The bounds are those of the interpretation now.
    for (int32_t k : movedAggregates) {
        boundsMoved[static_cast<size_t>(k)] = 0;
        checkBounds(k);
        checkScans(k);
    }
    movedAggregates.clear();
}

void LOOKAHEAD_CACHE::newStamp() {
    if (++currentStamp == 0) {
        for (MARK& m : marks) m.stamp = 0;
        std::fill(ruleStamp.begin(), ruleStamp.end(), RULE_STAMP{});
        std::fill(constraintStamp.begin(), constraintStamp.end(), 0);
        currentStamp = 1;
    }
}

void LOOKAHEAD_CACHE::collect(int32_t atom) {
    uint32_t& s = marks[static_cast<size_t>(atom)].stamp;
    if (s == currentStamp) return;
    s = currentStamp;
    readSet.push_back(atom);
}

// A rule's atoms, a visited rule's supports or a constraint's atoms, taken
// in again, would add nothing: each is walked once per stamp.
bool LOOKAHEAD_CACHE::firstTime(int32_t rule, bool visit) {
    size_t r = static_cast<size_t>(rule);
    if (r >= ruleStamp.size()) ruleStamp.resize(r + 1);
    uint32_t& s = visit ? ruleStamp[r].visited : ruleStamp[r].atoms;
    if (s == currentStamp) return false;
    s = currentStamp;
    return true;
}

void LOOKAHEAD_CACHE::collectNeighbourhood(const LOOKAHEAD_PROGRAM& program, int32_t z) {
    struct COLLECT {
        LOOKAHEAD_CACHE& cache;
        void atom(int32_t a) { cache.collect(a); }
        bool rule(int32_t r) { return cache.firstTime(r, false); }
        bool supports(int32_t r) { return cache.firstTime(r, true); }
        bool constraint(int32_t c) {
            std::vector<uint32_t>& stamps = cache.constraintStamp;
            size_t k = static_cast<size_t>(c);
            if (k >= stamps.size()) stamps.resize(k + 1, 0);
            if (stamps[k] == cache.currentStamp) return false;
            stamps[k] = cache.currentStamp;
            return true;
        }
    } visit{*this};
    forNeighbourhood<true>(program, z, visit);
}

// What the lookahead read is collected, the result stored in its slot, and
// indexed from what it read, unless it read too much.
void LOOKAHEAD_CACHE::keep(int atom, int value, bool failed, const RECORD& record, const std::vector<int32_t>& assigned,
                           const uint64_t* costs) {
    endReads();
    if (!on) return;
    // Sources changed by this lookahead's checks drop the results resting on
    // them, not this one: it read them as they are now.
    if (unfounded) dropChangedSources();
    if (trialEnds()) {
        start(0, false);
        return;
    }
    const size_t covered = collectReads(atom, assigned);
    if (!keepable(atom, value, covered)) return;
    indexResult(storeResult(atom, value, failed, record, costs));
}

const AGGREGATE_READS* LOOKAHEAD_CACHE::aggregateReads() const {
    return aggregates ? &aggregates->recordedReads() : nullptr;
}

size_t LOOKAHEAD_CACHE::collectReads(int atom, const std::vector<int32_t>& assigned) {
    // Indexed from the atoms assigned (an atom can come twice on the trail)
    // and from the atom itself: it is the first assigned, and were it not,
    // its whole neighbourhood would invalidate the result, which is more
    // than it reads and so still sound.
    newStamp();
    readSet.clear();
    collect(atom);
    for (int32_t z : assigned) collect(z);
    // An atom whose least rule atom is indexed too needs no entry. It still
    // counts towards the size of what the result read.
    size_t covered = 0;
    if (anyCover) {
        size_t w = 0;
        for (int32_t z : readSet) {
            const int32_t c = marks[static_cast<size_t>(z)].cover;
            if (c >= 0 && marks[static_cast<size_t>(c)].stamp == currentStamp) continue;
            readSet[w++] = z;
        }
        covered = readSet.size() - w;
        readSet.resize(w);
    }
    // What its propagation read of aggregates.
    if (const AGGREGATE_READS* reads = aggregateReads())
        for (size_t i = 0; i < reads->touched.size(); ++i) {
            int32_t k = reads->touched[i];
            collect(static_cast<int32_t>(reads->reads[i].values ? valuesNode(k) : atomsNode(k)));
        }
    if (weighted) {
        const WEAK_READS& weakReads = costView.weak->reads;
        for (int32_t w : weakReads.touched) collect(static_cast<int32_t>(weakNodes + static_cast<size_t>(w)));
        if (weakReads.costs || !weakReads.touched.empty()) collect(static_cast<int32_t>(costNode));
    }
    return covered;
}

bool LOOKAHEAD_CACHE::keepable(int atom, int value, size_t covered) {
    // A lookahead that assigned a good part of the program is dropped by
    // almost any change, and keeping it would cost an index entry per atom
    // assigned, the square of the program over a pass. (The atoms left out
    // count: readLimit is what is left of the limit for the entries.)
    const size_t fullLimit = readSetLimit();
    const size_t readLimit = fullLimit - std::min(covered, fullLimit);
    // With aggregates such lookaheads are mostly forcings of a whole
    // aggregate, met again in every pass, which whole passes share between
    // their lookaheads and kept passes cannot (the sharing needs the
    // lookahead run, not kept): the cache turns itself off.
    if (!unfounded && aggregates && readSet.size() > readLimit) {
        start(0, false);
        return false;
    }
    // Elsewhere (a chain that one choice sets going, or under the
    // unfounded-set check a lookahead that makes a whole component
    // unfounded) the others stay small: only that result is not kept, and
    // a pass that kept its turns does its turn again. So is one whose
    // checks read much.
    if (readSet.size() > readLimit || (unfounded && !collectCheckReads(readLimit))) {
        notKept(atom, value);
        return false;
    }
    return true;
}

LOOKAHEAD_CACHE::READER LOOKAHEAD_CACHE::storeResult(int atom, int value, bool failed, const RECORD& record,
                                                     const uint64_t* costs) {
    size_t id = slot(atom, value);
    RESULT& r = results[id];
    if (r.valid) versions[id]++;  // replaced: its entries go stale
    r.valid = true;
    r.failed = failed;
    r.record = record;
    if (costWords > 0) std::copy_n(costs, costWords, resultCosts.begin() + static_cast<std::ptrdiff_t>(id * costWords));
    return READER{static_cast<int32_t>(id), versions[id]};
}

void LOOKAHEAD_CACHE::indexResult(READER entry) {
    const AGGREGATE_READS* reads = aggregateReads();
    // The first blocks of the atoms are fetched together before the entries
    // go in.
    for (int32_t z : readSet) __builtin_prefetch(&blocks[static_cast<size_t>(z)], 1);
    // So are the bound heaps' headers, and their ends (where the entries go
    // and the first parent each is compared with) once the readers are in.
    auto forEachBoundHeap = [&](auto f) {
        if (!reads) return;
        for (size_t i = 0; i < reads->touched.size(); ++i)
            if (!reads->reads[i].values) f(4 * static_cast<size_t>(reads->touched[i]));
    };
    forEachBoundHeap([&](size_t first) { __builtin_prefetch(&boundHeaps[first / 4]); });
    for (int32_t z : readSet) addReader(z, entry);
    forEachBoundHeap([&](size_t first) {
        for (const BOUND_HEAP& h : boundHeaps[first / 4].ends) {
            if (h.size == 0) continue;
            const BOUND_ENTRY* e = heapStore.entries(h);
            __builtin_prefetch(e + h.size, 1);
            __builtin_prefetch(e + (h.size - 1) / 2);
        }
    });
    if (reads) pushAggregateBounds(*reads, entry);
    for (const auto& [component, rank] : readRanks) pushRank(component, rank, entry.result, entry.version);
}

void LOOKAHEAD_CACHE::pushAggregateBounds(const AGGREGATE_READS& reads, READER entry) {
    for (size_t i = 0; i < reads.touched.size(); ++i) {
        int32_t k = reads.touched[i];
        const AGGREGATE_READS::READ& read = reads.reads[i];
        if (read.values) continue;
        if (read.scanned > 0) {
            pushEntry(scanHeaps[static_cast<size_t>(k)], -static_cast<int64_t>(read.scanned), entry.result,
                      entry.version);
            anyScans = true;
        }
        const int64_t ends[4] = {read.lower.high, -read.lower.low, read.upper.high, -read.upper.low};
        // An end that no bound can pass drops nothing and is not pushed:
        // most ranges are open on one side, bounded there only by the
        // bound's type. Both bounds are ints, except the upper one of
        // "#sum" and "#times", which stands at INT_MAX + 1 while past.
        const int16_t kind = aggregates->state[AGGREGATE_ID(k)].kind;
        const int64_t upperMost =
            kind == AGG_SUM || kind == AGG_TIMES ? AGGREGATEFUNCTION::PAST_INT_MAX : int64_t{INT32_MAX};
        const int64_t passable[4] = {INT32_MAX, -int64_t{INT32_MIN}, upperMost, -int64_t{INT32_MIN}};
        for (size_t j = 0; j < 4; ++j)
            if (ends[j] < passable[j]) pushBound(4 * static_cast<size_t>(k) + j, ends[j], entry.result, entry.version);
    }
}

// A pass that kept its turns does this one's again, as if its result had
// been dropped.
void LOOKAHEAD_CACHE::notKept(int atom, int value) {
    size_t id = slot(atom, value);
    if (results[id].valid)
        drop(static_cast<int32_t>(id));
    else
        noteDropped(atom);
}
