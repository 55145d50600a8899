// Weak constraints in the model generator: the costs the lookahead records
// carry, and the weak constraints' literals, states and the bounding of
// the running cost by the best cost found so far.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "program/ground.h"
#include "generator/ids.h"

// Lexicographic from the highest level down; a missing level counts as 0.
inline int compareCostSums(std::span<const uint64_t> a, std::span<const uint64_t> b) {
    for (size_t i = std::max(a.size(), b.size()); i-- > 0;) {
        uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Storage for the two costs of the lookahead records of one generator:
// slots of 2 * levels sums, handed back to a free list when a record goes,
// so that copying records during the search allocates nothing once as many
// slots exist as records were ever alive at the same time. Slots are made
// in chunks: the search's levels keep their candidates' records, so slots
// are made all the way down, one allocation per slot would cost more than
// the records' use.
class RECORD_COST_POOL {
public:
    explicit RECORD_COST_POOL(int levels) : levelCount(levels > 0 ? levels : 0) {}
    RECORD_COST_POOL(const RECORD_COST_POOL&) = delete;
    RECORD_COST_POOL& operator=(const RECORD_COST_POOL&) = delete;

    int levels() const { return levelCount; }
    size_t width() const { return 2 * static_cast<size_t>(levelCount); }
    uint64_t* acquire() {
        if (!freeSlots.empty()) {
            uint64_t* s = freeSlots.back();
            freeSlots.pop_back();
            return s;
        }
        if (chunks.empty() || chunkUsed == CHUNK_SLOTS) {
            chunks.push_back(std::make_unique<uint64_t[]>(CHUNK_SLOTS * width()));
            chunkUsed = 0;
        }
        made++;
        return chunks.back().get() + width() * chunkUsed++;
    }
    void release(uint64_t* slot) { freeSlots.push_back(slot); }
    // Slots made so far (they are never freed before the pool).
    size_t slotsMade() const { return made; }

private:
    static constexpr size_t CHUNK_SLOTS = 256;
    int levelCount;
    std::vector<std::unique_ptr<uint64_t[]>> chunks;
    size_t chunkUsed = 0;
    size_t made = 0;
    std::vector<uint64_t*> freeSlots;
};

// The lookahead cost and the satisfied weak cost of one record, in one slot
// of a pool (none when the record has no costs). Copies are deep.
class RECORD_COSTS {
public:
    RECORD_COSTS() = default;
    explicit RECORD_COSTS(RECORD_COST_POOL& from) {
        if (from.levels() == 0) return;
        pool = &from;
        slot = pool->acquire();
        zero();
    }
    RECORD_COSTS(const RECORD_COSTS& o) { *this = o; }
    RECORD_COSTS(RECORD_COSTS&& o) noexcept : pool(o.pool), slot(o.slot) {
        o.pool = nullptr;
        o.slot = nullptr;
    }
    RECORD_COSTS& operator=(const RECORD_COSTS& o) {
        // Records without costs (no weak constraints) are copied in the
        // lookahead's inner loops: that case stays inline.
        if (slot || o.slot) copyFrom(o);
        return *this;
    }
    RECORD_COSTS& operator=(RECORD_COSTS&& o) noexcept {
        if (this == &o) return *this;
        release();
        pool = o.pool;
        slot = o.slot;
        o.pool = nullptr;
        o.slot = nullptr;
        return *this;
    }
    ~RECORD_COSTS() { release(); }

    bool present() const { return slot != nullptr; }
    size_t levels() const { return slot ? static_cast<size_t>(pool->levels()) : 0; }
    // Level l (1-based) at index l - 1.
    std::span<uint64_t> lookahead() { return {slot, levels()}; }
    std::span<uint64_t> satisfied() { return {slot ? slot + levels() : nullptr, levels()}; }
    std::span<const uint64_t> lookahead() const { return {slot, levels()}; }
    std::span<const uint64_t> satisfied() const { return {slot ? slot + levels() : nullptr, levels()}; }
    void zero() {
        if (slot) std::fill_n(slot, pool->width(), 0);
    }

private:
    [[gnu::noinline]] void copyFrom(const RECORD_COSTS& o) {
        if (this == &o) return;
        if (!o.slot) {
            release();
            return;
        }
        if (pool != o.pool) {
            release();
            pool = o.pool;
        }
        if (!slot) slot = pool->acquire();
        std::copy_n(o.slot, pool->width(), slot);
    }
    void release() {
        if (slot) pool->release(slot);
        slot = nullptr;
        pool = nullptr;
    }
    RECORD_COST_POOL* pool = nullptr;
    uint64_t* slot = nullptr;
};

// Per-run state of one weak constraint (32-bit words: the counter trail
// restores them by word).
struct MG_WEAK_STATE {
    int32_t satisfied = 0;
    int32_t openPositive = 0;
    int32_t openNegative = 0;
};

class ASSIGNMENT;
class COUNTER_TRAIL;

// What the propagation of one lookahead read of the weak constraints, while
// it is recorded: the weak constraints whose states it read (each once),
// and whether it compared a cost with the best cost.
struct WEAK_READS {
    bool active = false;
    bool costs = false;
    std::vector<int32_t> touched;
    std::vector<uint32_t> stamp;  // per weak constraint
    uint32_t current = 1;

    void begin() {
        active = true;
        costs = false;
        touched.clear();
        if (++current == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            current = 1;
        }
    }
    void note(int32_t w) {
        if (!active) return;
        uint32_t& s = stamp[static_cast<size_t>(w)];
        if (s == current) return;
        s = current;
        touched.push_back(w);
    }
};

// The weak constraints of one generator: their literals (the positive
// atoms of w from start[w], the negated ones from neg[w]), weights, levels
// and states, and the bounding of the running cost by the best cost: a
// weak constraint whose violation would reach the best cost has its last
// open literal forced, and a violation that reaches it is a conflict. The
// generator does the forcing: what is to be forced comes back to it.
class GENERATOR_WEAK_CONSTRAINTS {
public:
    // What the weak constraints read and write of their generator: the
    // assignment (values, whether changes are trailed, the running cost),
    // the counter trails of the states (array T16_WEAK) and of the one-open
    // lists (T32_WEAK_LIST), the search level, the best cost and whether it
    // is known to be the optimum, whether the run is the well-founded one,
    // and the flag that says the running cost grew. Taken once; what it
    // names outlives the object.
    struct VIEW {
        ASSIGNMENT& assignment;
        COUNTER_TRAIL& stateTrail;
        COUNTER_TRAIL& listTrail;
        const int& level;
        const COST& bestCost;
        const bool& optimumKnown;
        const bool& wellFounded;
        bool& costChanged;
    };
    explicit GENERATOR_WEAK_CONSTRAINTS(const VIEW& view) : generator(view) {}
    GENERATOR_WEAK_CONSTRAINTS(const GENERATOR_WEAK_CONSTRAINTS&) = delete;
    GENERATOR_WEAK_CONSTRAINTS& operator=(const GENERATOR_WEAK_CONSTRAINTS&) = delete;

    // Takes the flattened literals with their open counts; a weak
    // constraint without literals is violated from the start and its weight
    // goes to the running cost at once. A level outside 1..levels cannot be
    // counted; such a weak constraint is ignored (the driver sizes the
    // levels by the highest one).
    void setUp(const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints, int levels, std::vector<uint32_t> starts,
               std::vector<uint32_t> negatedStarts, std::vector<int32_t> literalAtoms,
               std::vector<MG_WEAK_STATE> states);
    void clear();
    size_t count() const { return state.size(); }
    // The words the counter trails restore: the states, and the lengths and
    // live counts of the one-open lists. attachTrails names them to the
    // trails; each count must fit a trail's array.
    size_t stateWordCount() const { return state.size() * sizeof(MG_WEAK_STATE) / sizeof(int32_t); }
    size_t listWordCount() const { return listWord.size(); }
    void attachTrails();

    // What a literal that became true leaves to do (as for the constraints):
    enum LITERAL_OUTCOME : int32_t {
        LO_NOTHING = -1,   // nothing
        LO_CONFLICT = -2,  // the violation reaches the best cost
        // otherwise the literal (atom << 1 | negated) to force false
    };
    // Events: a literal of w became false (w is satisfied), or true. The
    // weight that satisfying w took off its level comes back, for the
    // lookahead's record (level 0: none).
    struct SATISFIED_WEIGHT {
        int level;
        uint64_t weight;
    };
    SATISFIED_WEIGHT satisfied(int w) { return satisfied(WEAK_ID(w)); }
    int32_t literalTrue(int w, bool negative) { return literalTrue(WEAK_ID(w), negative); }
    SATISFIED_WEIGHT satisfied(WEAK_ID w);
    int32_t literalTrue(WEAK_ID w, bool negative);
    // The weak constraints whose violation would reach the best cost, in
    // constraint order, for the generator to force their open literals:
    // all of them before the search (reachingBound), and, once the search
    // runs, those of the one-open lists whose weight now reaches the bound
    // after the running cost grew (prune). Valid until the next call.
    std::span<const int32_t> reachingBound();
    std::span<const int32_t> prune();
    // The open literal of w to force false (its first UNDEFINED one,
    // positive ones first), or LO_NOTHING. Asked as each is forced: forcing
    // one may have decided another's.
    int32_t openLiteral(int w) const { return openLiteral(WEAK_ID(w)); }
    int32_t openLiteral(WEAK_ID w) const;
    // While the search runs, the weak constraints that came down to one
    // open literal are listed, one list per level and weight, each in the
    // order they did; undoing a level drops what it added.
    void startOneOpenList();
    void stopOneOpenList() { listActive = false; }

    bool wouldExceedBestCost(int w) const { return wouldExceedBestCost(WEAK_ID(w)); }
    bool wouldExceedBestCost(WEAK_ID w) const;
    // Whether a literal that becomes true, listed in these weak
    // constraints, completes enough of them to take the running cost to
    // where literalTrue reports a conflict. The literal's atom is
    // UNDEFINED: its propagation then fails whatever else it derives, since
    // the other literals of those constraints are true and the running cost
    // only grows. False where it cannot tell (nothing completed, or a sum
    // past the counters' range). Asked only where boundSet() holds.
    bool completionReachesBound(std::span<const int32_t> items) const;
    // Whether there is a bound for it to reach: a best cost found or given.
    bool boundSet() const {
        return generator.optimumKnown || generator.bestCost.sums.empty() ||
               generator.bestCost.sums.back() != UINT64_MAX;
    }
    // The listed weak constraints, list by list (levels up, heavier first).
    std::vector<int32_t> oneOpenListed() const;

    // Recorded while a lookahead that is kept runs.
    mutable WEAK_READS reads;
    // Per level (level l at l - 1), the weights of all its counted weak
    // constraints, saturating at UINT64_MAX.
    const std::vector<uint64_t>& levelWeights() const { return levelWeight; }

private:
    void setCounter(int32_t& field, int32_t value);
    void setListWord(int32_t& word, int32_t value);
    void noteOneOpen(WEAK_ID w);
    void leaveOneOpen(WEAK_ID w);
    // Whether violating a weak constraint of weight `wt` at level `lv` would
    // reach the best cost: growing with the weight.
    bool exceeds(int lv, uint64_t wt) const;
    bool unsatisfied(WEAK_ID w) const { return !state[w].satisfied; }
    int32_t openCount(WEAK_ID w) const { return state[w].openPositive + state[w].openNegative; }

    const VIEW generator;
    int levelCount = 0;
    ID_VECTOR<WEAK_ID, uint32_t> start, neg;  // start has one more at the end
    std::vector<int32_t> atoms;
    ID_VECTOR<WEAK_ID, MG_WEAK_STATE> state;
    ID_VECTOR<WEAK_ID, uint64_t> weight;
    ID_VECTOR<WEAK_ID, int32_t> level;  // 0: not counted
    // The one-open lists: one per level and weight, those of level l from
    // levelList[l - 1] on, heavier first. List k holds its weak
    // constraints in slots from listStart[k] (room for every weak
    // constraint of its weight); listWord[2k] is its length and
    // listWord[2k + 1] how many of them are still unsatisfied with one open
    // literal, so that a list with none is passed over.
    ID_VECTOR<WEAK_ID, int32_t> listOf;  // -1: not counted
    std::vector<int32_t> levelList;      // levels + 1 entries
    std::vector<uint64_t> listWeight;
    std::vector<uint32_t> listStart;
    std::vector<int32_t> listSlots;
    std::vector<int32_t> listWord;
    bool listActive = false;
    std::vector<int32_t> forced;  // what reachingBound and prune answer
    // completionReachesBound's scratch: weights per level, zero between calls.
    mutable std::vector<uint64_t> added;
    std::vector<uint64_t> levelWeight;
};
