// Lookahead results kept from one PT computation to the next.
//
// A lookahead assigns one atom in a temporary level, propagates and undoes.
// Its outcome (whether it fails, and what propagation counted) depends on
// the interpretation only through what that propagation read: the rules and
// constraints in which an atom it assigned occurs, the atoms of those, and
// the support of their head atoms (which depends on the rules with those
// atoms in their heads; neighbourhood.h walks it). That neighbourhood of an
// atom is symmetric: y lies in the neighbourhood of z exactly when z lies in
// that of y. So each result is indexed only from the atoms its propagation
// assigned (a few, where its reads are some twenty-five), and an atom
// assigned or unassigned at the search's level since then (its value trail,
// and how far undoing went back) invalidates the results indexed from its
// own neighbourhood: exactly those that read it. An assigned atom whose
// neighbourhood lies in that of another assigned atom adds nothing to the
// index and is left out (found for the atoms of a single rule, such as those
// that rewriting gives the elements of an aggregate). A PT computation then
// propagates only for the lookaheads whose reads changed; the others give
// the same outcome without being run again.
//
// An aggregate is read as a whole: propagation on one of its elements or
// aggregate atoms reads the values of its aggregate atoms, its bounds and,
// where it scans the set, the values of all its elements. A result is
// indexed from a node of the aggregate for the values it read (one node
// for all of them, one for the aggregate atoms only), which a change of
// any such atom invalidates; what it read of the bounds is a range of each
// bound in which every comparison comes out the same, kept in per-aggregate
// heaps ordered by the range ends, so that a change of the bounds drops
// only the results whose ranges it leaves. Of a set of a few elements the
// values are read instead (any change of its elements drops the result):
// its bounds move only a few times, and fewer lookaheads run again than
// the heaps' entries would cost.
//
// Under the unfounded-set check a result also reads what the checks in its
// propagation looked at: the atoms they withdrew or looked for sources of,
// the atoms whose sources they compared or built on, and those atoms'
// rules. These atoms index the result as well (their neighbourhoods hold
// the rules read). What a check built on is the source of an atom and,
// through it, every source below it in rank, which changes without any
// value changing (a later check, in a lookahead too, replaces or withdraws
// it): the result is kept in a heap of its component ordered by the
// highest rank among its atoms there, and a change of a source at a rank
// up to that drops it.
//
// Weak constraints are read like aggregates: a result is indexed from a
// node per weak constraint whose state its propagation read, which a change
// of any of its atoms invalidates. The record's lookahead cost is kept as
// what the lookahead added to the running cost (the cost now plus that is
// what running it again gives). Pruning compares running costs with the
// best cost: a result that touched a weak constraint is also indexed from
// one cost node, dropped whenever the best cost changes and, once there is
// a best cost to prune against, whenever the running cost or the state of
// any weak constraint changes. Before that (no best cost, and no running
// cost the weights can reach could meet it) nothing prunes.
//
// Kept only where the outcome depends on nothing else: no source of a
// checked component with head atoms outside it (it stops supporting
// unnoticed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "generator/huge_pages.h"
#include "generator/trails.h"

class UNFOUNDED_SET_CHECK;
class OCC_LIST;
class GENERATOR_WEAK_CONSTRAINTS;
struct COST;
struct GENERATOR_AGGREGATES;
struct AGGREGATE_READS;
struct LOOKAHEAD_PROGRAM;

// What the cache reads of the weak constraints and the costs; all null
// for a program without weak-constraint levels.
struct LOOKAHEAD_COST_VIEW {
    GENERATOR_WEAK_CONSTRAINTS* weak = nullptr;
    const OCC_LIST* weakPositive = nullptr;  // per atom, the weak constraints it occurs in
    const OCC_LIST* weakNegative = nullptr;
    const COST* running = nullptr;  // the interpretation's running cost
    const COST* best = nullptr;
    const bool* optimumKnown = nullptr;
};

class LOOKAHEAD_CACHE {
public:
    using RECORD = std::array<int32_t, 12>;  // the integer fields of a propagation record
    using TRAIL = VALUE_TRAIL;

    // A new search over atomCount atoms; `enabled` says whether results may
    // be kept at all. `aggregates` (null without any) is read for the
    // aggregate reads of lookaheads and their bounds, `costs` for those of
    // weak constraints and the costs, `unfounded` (null without the check)
    // for what its checks read and for source changes.
    void start(int atomCount, bool enabled, GENERATOR_AGGREGATES* aggregates = nullptr,
               const LOOKAHEAD_COST_VIEW& costs = {}, UNFOUNDED_SET_CHECK* unfounded = nullptr);
    // With weak-constraint levels, a record's costs: per level what the
    // lookahead added to the running cost, then the weights it satisfied.
    size_t costWidth() const { return costWords; }
    // The lookahead about to run will be kept: its aggregate, weak-constraint
    // and check reads are recorded until keep().
    void beginReads();
    bool enabled() const { return on; }

    // Finds the atoms a result need not be indexed from (see MARK); once
    // per search, after start().
    void coverAtoms(const LOOKAHEAD_PROGRAM& program);

    // Undoing the interpretation's value trail left it this long.
    void noteUndo(size_t length) {
        if (length < lowWater) lowWater = length;
    }

    // Brings the results up to date with the value trail: drops every
    // result that read an atom assigned or unassigned since the last call.
    void sync(const LOOKAHEAD_PROGRAM& program, const TRAIL& trail);

    // The kept outcome of assigning `value` (FALSE, MUST_BE_TRUE or
    // CHOSEN_TRUE) to the atom, when there is one; `costs` then points at
    // its costWidth() costs.
    bool find(int atom, int value, bool& failed, RECORD& record, const uint64_t*& costs);
    bool find(int atom, int value, bool& failed, RECORD& record) {
        const uint64_t* costs = nullptr;
        return find(atom, value, failed, record, costs);
    }

    // Kept outcomes used without a lookup (by a pass that kept them too).
    void noteUsed(long count) { used += count; }

    // Keeps the outcome of a lookahead that just ran; `assigned` lists the
    // atoms its propagation assigned, `costs` its costWidth() costs.
    void keep(int atom, int value, bool failed, const RECORD& record, const std::vector<int32_t>& assigned,
              const uint64_t* costs = nullptr);

    // An outcome found without running its lookahead keeps nothing: a pass
    // that kept its turns does this one's again.
    void leaveOut(int atom, int value) {
        if (!on) return;
        if (trialEnds()) {
            start(0, false);
            return;
        }
        notKept(atom, value);
    }

    // While collecting, sync lists the atoms it saw assigned or unassigned
    // and those whose kept outcomes it dropped (an atom may come more than
    // once). Past changeLimit entries it stops listing and says so.
    void collectChanges(bool on);
    bool changesOverflowed() const { return overflow; }
    const std::vector<int32_t>& changedAtoms() const { return changed; }
    const std::vector<int32_t>& droppedAtoms() const { return dropped; }
    void clearChanges() {
        changed.clear();
        dropped.clear();
        overflow = false;
    }

private:
    struct RESULT {
        bool valid = false;
        bool failed = false;
        RECORD record{};
    };
    // An atom's readers are kept in blocks of its own, so that dropping or
    // sweeping one atom's list touches only that list. An entry is stale
    // once its result's version moved on (the result was dropped or
    // replaced).
    struct READER {
        int32_t result;
        uint32_t version;
    };
    // Block `atom` is the atom's first block, where its new entries go (its
    // place follows from the atom: no lookup before the block is reached);
    // a full first block moves its entries to a block of the overflow chain.
    static constexpr uint32_t BLOCK_ENTRIES = 14;  // a block fills 128 bytes
    // The header comes first: a short list is read and written in the
    // block's first cache line alone.
    struct BLOCK {
        int32_t next;  // the next block of the chain (or of the free list), -1 none
        uint32_t count;
        // First blocks only: the entries of the whole list, and the length
        // at which its stale entries are swept out.
        uint32_t length;
        uint32_t sweepAt;
        READER entries[BLOCK_ENTRIES];
    };

    bool on = false;
    // Where the search backtracks much, most results are dropped before they
    // are used and keeping them costs more than the lookaheads: the cache
    // turns itself off for the run when, after KEEP_TRIAL results kept from
    // the first use on, fewer than two were used per result kept, or when
    // before any use as many results were dropped as the cache holds (at
    // least KEEP_TRIAL), since a search that drops every result unused
    // never begins the first trial. Waiting for a whole cache's worth keeps
    // it on a long chain whose first passes drop many results before the
    // later passes use the rest.
    static constexpr long KEEP_TRIAL = 4096;
    long used = 0;
    long kept = 0;           // since the first use
    long droppedUnused = 0;  // before the first use
    bool trialEnds();
    HUGE_VECTOR<RESULT> results;      // 3 per atom: chosen true, false, must be true
    HUGE_VECTOR<uint32_t> versions;   // per result: the version its live entries carry
    HUGE_VECTOR<BLOCK> blocks;        // one per atom, then the overflow blocks
    int32_t freeBlocks = -1;
    std::vector<int32_t> shadow;           // the atoms of the value trail at the last sync
    size_t lowWater = 0;
    // Per node (atoms first), its stamp, to collect a set of nodes once,
    // and for an atom its `cover`, side by side: keeping a result reads
    // both of every atom it assigned.
    struct MARK {
        uint32_t stamp = 0;
        int32_t cover = -1;
    };
    HUGE_VECTOR<MARK> marks;
    struct RULE_STAMP {
        uint32_t atoms = 0;    // its atoms collected
        uint32_t visited = 0;  // its head atoms' supports collected too
    };
    std::vector<RULE_STAMP> ruleStamp;     // per rule, grown as rules are met
    std::vector<uint32_t> constraintStamp;  // per constraint, likewise
    uint32_t currentStamp = 0;
    std::vector<int32_t> readSet;          // the atoms collected
    // An atom's cover: for an atom that occurs in one rule and in no
    // constraint, the least atom of that rule when it is another (-1
    // otherwise). The atom's neighbourhood is that rule's, which lies in the
    // neighbourhood of every atom of it: a result indexed from the least
    // atom needs no entry of this one. That atom never has a cover of its
    // own.
    bool anyCover = false;
    bool collecting = false;
    bool overflow = false;
    size_t changeLimit = 0;
    std::vector<int32_t> changed, dropped;
    void noteChanged(int32_t atom) {
        if (!collecting || overflow) return;
        if (changed.size() >= changeLimit) {
            overflow = true;
            return;
        }
        changed.push_back(atom);
    }

    size_t indexed = 0;  // entries in all lists, stale ones too

    // Aggregates: nodes atomCount + 2k (values of all its atoms) and
    // atomCount + 2k + 1 (values of its aggregate atoms); per aggregate four
    // heaps of range ends (lower bound's high and low end, upper bound's),
    // each a min-heap of a key that passes the current bound's (signed)
    // value once the result is out of its range.
    GENERATOR_AGGREGATES* aggregates = nullptr;
    size_t atoms = 0;

public:
    // The heaps' entries and their store (public for its tests).
    struct BOUND_ENTRY {
        int64_t key;
        int32_t result;
        uint32_t version;
    };
    // A heap: its run of places in the heap store, its size and the size
    // at which it is swept next, together (a push reads them all, and an
    // aggregate's four heaps fill one cache line).
    struct BOUND_HEAP {
        uint32_t at = 0;        // the run's first place
        uint32_t size = 0;
        uint32_t capacity = 0;  // the run's length; 0 before the first push
        uint32_t sweepAt = 64;
    };
    struct alignas(64) AGGREGATE_HEAPS {
        BOUND_HEAP ends[4];
    };
    // The entries of all heaps in one table: there are tens of thousands of
    // small heaps, read at random, and a table of their own puts them on
    // huge pages (where the system grants them) and side by side. A heap
    // holds a run a power of two long and moves to one twice as long when
    // it is full; the run it leaves goes to the free list of its length,
    // for the next heap that grows to that length.
    class HEAP_STORE {
    public:
        HEAP_STORE() { freeRuns.fill(NONE); }
        HEAP_STORE(const HEAP_STORE&) = delete;
        HEAP_STORE& operator=(const HEAP_STORE&) = delete;
        ~HEAP_STORE() { release(); }
        BOUND_ENTRY* entries(const BOUND_HEAP& h) const { return table + h.at; }
        // Room for one more entry of a full heap (the table may move).
        void grow(BOUND_HEAP& h);
        // The table given up; the next one has room for `expected` places
        // (set aside, not touched before they are used).
        void reset(size_t expected);
        void release();

    private:
        static constexpr uint32_t NONE = UINT32_MAX;
        // A heap is first swept at 64 entries: runs shorter than that
        // would be left behind by nearly every heap, and never taken again.
        static constexpr uint32_t FIRST_RUN = 64;
        BOUND_ENTRY* table = nullptr;
        size_t used = 0, length = 0, reserved = 0;
        // Per run length (its logarithm), the first free run; a free run's
        // first entry holds the next in its `version`.
        std::array<uint32_t, 33> freeRuns;
        uint32_t take(uint32_t runLength);
    };

private:
    HEAP_STORE heapStore;
    HUGE_VECTOR<AGGREGATE_HEAPS> boundHeaps;  // per aggregate
    BOUND_HEAP& boundHeap(size_t heap) { return boundHeaps[heap / 4].ends[heap % 4]; }
    // The "#sum" results that read the values of the elements only from the
    // top of the set down to some place: per aggregate a heap of them keyed
    // by how many elements they read (negated), and while syncing, the
    // place from the top of the highest element that changed (INT32_MAX
    // for none).
    std::vector<BOUND_HEAP> scanHeaps;
    std::vector<int32_t> scanChanged;
    bool anyScans = false;
    void checkScans(int32_t k);
    std::vector<uint8_t> boundsMoved;                  // per aggregate, while syncing
    std::vector<int32_t> movedAggregates;
    size_t valuesNode(int32_t k) const { return atoms + 2 * static_cast<size_t>(k); }
    size_t atomsNode(int32_t k) const { return valuesNode(k) + 1; }
    // Weak constraints: node weakNodes + w per weak constraint w, then the
    // cost node; the costs of result r from costWords * r.
    LOOKAHEAD_COST_VIEW costView;
    bool weighted = false;
    size_t costWords = 0;
    std::vector<uint64_t> resultCosts;
    size_t weakNodes = 0;
    size_t costNode = 0;
    bool topLevelSafe = false;  // no running cost reaches UINT64_MAX at the top level
    bool pruneFree = false;     // as of the last sync
    bool optimumSeen = false;
    std::vector<uint64_t> bestSeen, runningSeen;
    bool costsCannotPrune() const;
    void syncCosts();
    void endReads();
    // A result that read more atoms than this is not kept.
    size_t readSetLimit() const;
    void drop(int32_t result);
    void noteDropped(int32_t atom);
    void notKept(int atom, int value);
    // The steps of keep(): what the result read collected into readSet
    // (returned: the atoms left out as covered), whether it is kept, the
    // result stored, and indexed from its reads.
    inline size_t collectReads(int atom, const std::vector<int32_t>& assigned);
    inline bool keepable(int atom, int value, size_t covered);
    inline READER storeResult(int atom, int value, bool failed, const RECORD& record, const uint64_t* costs);
    inline void indexResult(READER entry);
    void pushAggregateBounds(const AGGREGATE_READS& reads, READER entry);
    // What the running lookahead read of aggregates; null without them.
    const AGGREGATE_READS* aggregateReads() const;
    // The bound heaps are min-heaps of their keys.
    struct LATER_BOUND {
        bool operator()(const BOUND_ENTRY& x, const BOUND_ENTRY& y) const { return x.key > y.key; }
    };
    // A heap of entries: one pushed (stale ones swept out first when it has
    // grown to its `sweepAt`), and every entry whose key lies below `key`
    // dropped.
    void pushEntry(BOUND_HEAP& heap, int64_t key, int32_t result, uint32_t version);
    void dropBelow(BOUND_HEAP& heap, int64_t key);
    void pushBound(size_t heap, int64_t key, int32_t result, uint32_t version);
    void checkBounds(int32_t k);

    // The unfounded-set check: per component a heap of the results that
    // read it, keyed by their highest rank there (negated: the heaps are
    // min-heaps, as the bound heaps).
    UNFOUNDED_SET_CHECK* unfounded = nullptr;
    std::vector<BOUND_HEAP> rankHeaps;
    std::vector<std::pair<int32_t, int32_t>> readRanks;  // (component, highest rank) of one result
    void startChecks(UNFOUNDED_SET_CHECK* check);
    void beginCheckReads();
    void endCheckReads();
    void dropChangedSources();
    bool collectCheckReads(size_t limit);
    void pushRank(int32_t component, int32_t rank, int32_t result, uint32_t version);

    static size_t slot(int atom, int value);
    void invalidateReaders(int32_t atom);
    void newStamp();
    void collect(int32_t atom);
    void collectNeighbourhood(const LOOKAHEAD_PROGRAM& program, int32_t atom);
    bool firstTime(int32_t rule, bool visit);
    void addReader(int32_t atom, READER entry);
    void sweep(int32_t atom);
    int32_t newBlock();
    void freeChain(int32_t block);
};
