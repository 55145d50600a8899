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
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "generator/lookahead.h"

class KEPT_PASS {
public:
    struct CANDIDATE {
        int32_t atom = 0;
        int32_t polarity = 0;
        uint32_t sequence = 0;  // 3 * turn + position within the turn
        bool hasNegative = false;
        LOOKAHEAD_CACHE::RECORD positive{};
        LOOKAHEAD_CACHE::RECORD negative{};
    };

    KEPT_PASS() = default;
    // A new search over atomCount atoms, candidates with keyCount keys.
    void start(int atomCount, size_t keyCount);
    // Forgets every turn (nothing kept is valid until a pass records again).
    void clear();

    bool valid = false;
    long threshold = 0;
    long ptCount = 0;
    long scoreSum = 0;
    long lookaheads = 0;  // over all turns
    long looked = 0;      // turns that looked at a candidate

    // Per atom.
    std::vector<int32_t> positiveScore, negativeScore;
    std::vector<uint8_t> polarities;    // PT polarities counted in ptCount
    std::vector<uint8_t> selfPositive;  // its turn took its positive lookahead
    std::vector<uint8_t> turnLooked;
    std::vector<int32_t> turnLookaheads;
    std::vector<int32_t> claimed;  // the co-head atom its turn claimed, -1 none
    std::vector<int32_t> claimer;  // the turn that claimed it, -1 none
    std::vector<uint8_t> dirty;    // 1: its turn is to be redone
    std::vector<int32_t> touched;  // atoms whose entries may be set
    std::vector<uint8_t> listed;   // in `touched`

    void touch(int32_t a);
    void add(const CANDIDATE& c, const int64_t* key);
    void removeCandidatesOf(int32_t turn);
    // The best `count` candidates, best first, into `out` (indices).
    void best(size_t count, std::vector<int32_t>& out);
    const CANDIDATE& candidate(int32_t index) const { return pool[static_cast<size_t>(index)]; }
    const int64_t* key(int32_t index) const { return rows.data() + static_cast<size_t>(index) * rowWidth; }

private:
    size_t keyCount = 0;
    size_t rowWidth = 1;  // the keys and then the sequence, compared in one sweep
    std::vector<CANDIDATE> pool;
    std::vector<int64_t> rows;  // rowWidth per pool entry
    std::vector<int32_t> freeEntries;
    // Nodes 1 .. 2 * places - 1 of a complete binary tree; the leaf of
    // sequence s is node places + s and holds its pool entry. Every node
    // holds the first entry below it, -1 none.
    size_t places = 0;
    std::vector<int32_t> tree;
    // While stale (from a clear on, through the whole recording pass) only
    // the leaves are kept up to date; the next query rebuilds the rest.
    bool stale = true;
    std::vector<int32_t> frontier;  // of best(): subtrees not yet taken

    bool before(int32_t x, int32_t y) const;
    int32_t first(int32_t x, int32_t y) const { return (y < 0 || (x >= 0 && before(x, y))) ? x : y; }
    void setLeaf(uint32_t sequence, int32_t index);
};
