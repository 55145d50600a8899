// What one PT pass found, kept for the next one.
//
// Without a failed lookahead the pass is a function of the interpretation:
// each atom's turn (in number order) reads the states of its own rules and
// constraints, its kept lookahead outcomes, and the done bits set by earlier
// turns (its own claim by a co-head atom, and the claim it may make on
// one). Keeping per atom its scores and what its turn contributed (its
// candidates, its lookahead count, whether it took its positive lookahead,
// the atom it claimed) lets the next pass redo only the turns whose inputs
// changed. The candidates of all turns are kept in the list's order (keys,
// then the later insertion first), so the list is the first few of them:
// a tournament tree over the turns' candidate places holds, at each node,
// the first candidate below it, so that putting one in or taking one out
// redoes one path and the first few are found from the root.
//
// A failed lookahead forces literals in the middle of the pass: the later
// turns read the interpretation those literals lead to, the earlier ones
// (and the scores and the threshold) the one the pass began with. The
// lookahead cache takes the forced literals in at once, so that the next
// pass's changes hold both steps (undoing the literals too) and every turn
// that read an atom changed in either is redone. With weak-constraint
// levels the candidates before and after would carry costs at two running
// costs: such a pass is not kept.
//
// An incremental pass that meets a failed lookahead goes on as the whole
// pass does: the literals are propagated, and the later turns they reach
// are redone as well, with the scores and the threshold the pass began
// with. So is every later turn whose kept outcome was dropped in the pass
// so far: a dropped outcome is indexed no longer, and nothing tells whether
// the literals reach it. What they changed stays listed for the next pass,
// which redoes the earlier turns they reach. Under the unfounded-set check
// (where lookaheads drop many kept outcomes within a pass) and with
// weak-constraint levels the incremental pass gives up instead, and the
// whole pass runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "generator/ids.h"
#include "generator/lookahead.h"

class KEPT_PASS {
public:
    // A place in the pool of kept candidates.
    using ENTRY_ID = TYPED_ID<struct KEPT_ENTRY_TAG>;
    struct CANDIDATE {
        int32_t atom = 0;
        int32_t polarity = 0;
        uint32_t sequence = 0;  // 3 * turn + position within the turn
        bool hasNegative = false;
        LOOKAHEAD_CACHE::RECORD positive{};
        LOOKAHEAD_CACHE::RECORD negative{};
    };

    KEPT_PASS() = default;
    // A new search over atomCount atoms, candidates with keyCount keys and
    // costCount words of costs.
    void start(int atomCount, size_t keyCount, size_t costCount = 0);
    // Forgets every turn (nothing kept is valid until a pass records again).
    void clear();

    // ---- the pass as a whole ----
    // Whether what is kept describes the interpretation the last pass saw.
    bool valid() const { return isValid; }
    void invalidate() { isValid = false; }
    // A recording pass ends: its threshold and the sums it came from.
    void recordPass(bool passValid, long passThreshold, long passPtCount, long passScoreSum) {
        isValid = passValid;
        threshold = passThreshold;
        ptCount = passPtCount;
        scoreSum = passScoreSum;
    }
    long keptThreshold() const { return threshold; }
    // The pass's turns read the new threshold from now on.
    void moveThreshold(long passThreshold) { threshold = passThreshold; }
    long possiblyTrueCount() const { return ptCount; }
    long scoreTotal() const { return scoreSum; }
    long lookaheadTotal() const { return lookaheads; }  // over all turns
    long turnsLooked() const { return looked; }         // turns that looked at a candidate

    // ---- per atom: its scores ----
    // A recording pass scores the atom in `polarities` PT polarities.
    void setScores(ATOM_ID a, int32_t positive, int32_t negative, int polarities) {
        touch(a);
        TURN& t = turns[a];
        t.positiveScore = positive;
        t.negativeScore = negative;
        t.polarity = static_cast<uint8_t>(polarities);
    }
    // The atom scored again: the pass's sums follow.
    void rescore(ATOM_ID a, int32_t positive, int32_t negative, int polarities);
    long score(ATOM_ID a) const { return static_cast<long>(turns[a].positiveScore) + turns[a].negativeScore; }
    // Calls f for every atom scored in some polarity whose score lies in
    // [low, high).
    template <class F>
    void forScoresIn(long low, long high, F f) const {
        // By place: f may mark the atoms it is given (they are listed already).
        for (size_t i = 0, n = touched.size(); i < n; ++i) {
            const ATOM_ID a = touched[i];
            if (turns[a].polarity == 0) continue;
            const long s = score(a);
            if (s >= low && s < high) f(a);
        }
    }

    // ---- per atom: what its turn did ----
    // Its turn took its positive lookahead.
    bool tookPositive(ATOM_ID a) const { return turns[a].selfPositive != 0; }
    void notePositive(ATOM_ID turn) {
        touch(turn);
        turns[turn].selfPositive = 1;
    }
    // The co-head atom a turn claimed, and the turn that claimed an atom
    // (not valid() when none).
    ATOM_ID claimOf(ATOM_ID turn) const { return turns[turn].claimed; }
    ATOM_ID claimerOf(ATOM_ID a) const { return turns[a].claimer; }
    void noteClaim(ATOM_ID turn, ATOM_ID other) {
        touch(other);
        touch(turn);
        turns[turn].claimed = other;
        turns[other].claimer = turn;
    }
    // The turn looked at a candidate, with `count` lookaheads.
    void noteLooked(ATOM_ID turn, int32_t count) {
        touch(turn);
        turns[turn].looked = 1;
        looked++;
        turns[turn].lookaheads = count;
        lookaheads += count;
    }
    bool hasLooked(ATOM_ID turn) const { return turns[turn].looked != 0; }
    // The lookaheads of the turns up to and including `turn`, and whether
    // one of those looked at a candidate.
    long lookaheadsThrough(ATOM_ID turn, bool& anyLooked) const;
    int32_t lookaheadsOf(ATOM_ID turn) const { return turns[turn].lookaheads; }
    // Before a turn is redone: its candidates, lookaheads and claim go.
    void forgetTurn(ATOM_ID turn);
    // Every turn after `turn` forgotten so.
    void forgetTurnsAfter(ATOM_ID turn);

    // ---- per atom: the turns to redo ----
    // True when the turn was not marked yet.
    bool markDirty(ATOM_ID a) {
        uint8_t& d = turns[a].dirty;
        if (d) return false;
        d = 1;
        touch(a);
        return true;
    }
    void unmarkDirty(ATOM_ID a) { turns[a].dirty = 0; }
    bool isDirty(ATOM_ID a) const { return turns[a].dirty != 0; }

    // ---- the candidates ----
    void add(const CANDIDATE& c, const int64_t* key, const uint64_t* costs = nullptr);
    void removeCandidatesOf(ATOM_ID turn);
    // The best `count` candidates, best first, into `out`.
    void best(size_t count, std::vector<ENTRY_ID>& out);
    const CANDIDATE& candidate(ENTRY_ID e) const { return pool[e]; }
    const int64_t* key(ENTRY_ID e) const { return rows.data() + e.index() * rowWidth; }
    const uint64_t* costs(ENTRY_ID e) const { return costRows.data() + e.index() * costWidth; }

private:
    bool isValid = false;
    long threshold = 0;
    long ptCount = 0;
    long scoreSum = 0;
    long lookaheads = 0;
    long looked = 0;

    // Per atom, in one record (a redone turn reads and writes most of it).
    struct alignas(32) TURN {
        int32_t positiveScore = 0, negativeScore = 0;
        int32_t lookaheads = 0;
        ATOM_ID claimed{-1};  // the co-head atom its turn claimed, -1 none
        ATOM_ID claimer{-1};  // the turn that claimed it, -1 none
        uint8_t polarity = 0;      // PT polarities counted in ptCount
        uint8_t selfPositive = 0;  // its turn took its positive lookahead
        uint8_t looked = 0;
        uint8_t dirty = 0;   // 1: its turn is to be redone
        uint8_t listed = 0;  // in `touched`
    };
    static_assert(sizeof(TURN) == 32);
    ID_VECTOR<ATOM_ID, TURN> turns;
    std::vector<ATOM_ID> touched;  // atoms whose entries may be set
    void touch(ATOM_ID a) {
        uint8_t& l = turns[a].listed;
        if (l) return;
        l = 1;
        touched.push_back(a);
    }

    size_t keyCount = 0;
    size_t rowWidth = 1;  // the keys and then the sequence, compared in one sweep
    ID_VECTOR<ENTRY_ID, CANDIDATE> pool;
    HUGE_VECTOR<int64_t> rows;  // rowWidth per pool entry
    size_t costWidth = 0;
    std::vector<uint64_t> costRows;  // costWidth per pool entry
    std::vector<ENTRY_ID> freeEntries;
    // Nodes 1 .. 2 * places - 1 of a complete binary tree; the leaf of
    // sequence s is node places + s and holds its pool entry. Every node
    // holds the first entry below it, -1 none.
    size_t places = 0;
    HUGE_VECTOR<ENTRY_ID> tree;
    // While stale (from a clear on, through the whole recording pass) only
    // the leaves are kept up to date; the next query rebuilds the rest.
    bool stale = true;
    std::vector<size_t> frontier;  // of best(): subtrees not yet taken

    bool before(ENTRY_ID x, ENTRY_ID y) const;
    ENTRY_ID first(ENTRY_ID x, ENTRY_ID y) const { return (!y.valid() || (x.valid() && before(x, y))) ? x : y; }
    void setLeaf(uint32_t sequence, ENTRY_ID e);
};
