// What one PT pass found, kept for the next one.
#include "generator/kept_pass.h"

#include <algorithm>

// Holds what each atom's turn contributed to a PT pass and ranks the candidates of all turns in a
// tournament tree. start() sizes the storage for a search, then add() and setLeaf() place
// candidates at leaves given by their sequence. The first best() builds the inner nodes, and later
// changes repair one path each. To redo a turn, forgetTurn() takes its candidates, counts and
// claim out before new ones are recorded.
void KEPT_PASS::start(int atomCount, size_t keys_, size_t costs_) {
    size_t n = atomCount > 0 ? static_cast<size_t>(atomCount) : 0;
    keyCount = keys_;
    turns.assign(n, TURN{});
    places = std::max<size_t>(3 * n, 1);
    tree.assign(2 * places, ENTRY_ID(-1));
    rowWidth = keyCount + 1;
    costWidth = costs_;
    // A pass holds at most one candidate per place: reserved once, the
    // records are not copied again as the first pass fills them.
    pool.clear();
    rows.clear();
    costRows.clear();
    pool.raw().reserve(n > 0 ? places : 0);
    rows.reserve(n > 0 ? places * rowWidth : 0);
    // Emptied before clear(), which would otherwise index the newly sized turns with atoms of the
    // previous search.
    touched.clear();
    clear();
}

void KEPT_PASS::clear() {
    for (ATOM_ID a : touched) turns[a] = TURN{};
    touched.clear();
    std::fill(tree.begin(), tree.end(), ENTRY_ID(-1));
    stale = true;
    pool.clear();
    rows.clear();
    costRows.clear();
    freeEntries.clear();
    isValid = false;
    threshold = ptCount = scoreSum = lookaheads = looked = 0;
}

void KEPT_PASS::rescore(ATOM_ID a, int32_t positive, int32_t negative, int polarities) {
    TURN& t = turns[a];
    long n = t.polarity;
    ptCount -= n;
    // The old share goes out before the fields are overwritten, since score() reads them. Scores 3
    // and 4 in two polarities leave with 14; rescored as 5 and 4 in one, they return with 9.
    scoreSum -= n * score(a);
    t.positiveScore = positive;
    t.negativeScore = negative;
    t.polarity = static_cast<uint8_t>(polarities);
    ptCount += polarities;
    scoreSum += polarities * (static_cast<long>(positive) + negative);
}

void KEPT_PASS::forgetTurn(ATOM_ID turn) {
    removeCandidatesOf(turn);
    TURN& t = turns[turn];
    lookaheads -= t.lookaheads;
    looked -= t.looked;
    t.lookaheads = 0;
    t.looked = 0;
    t.selfPositive = 0;
    ATOM_ID other = t.claimed;
    if (other.valid()) {
        t.claimed = ATOM_ID(-1);
        // A later noteClaim() may have named another turn as claimer, and that entry must stay.
        if (turns[other].claimer == turn) turns[other].claimer = ATOM_ID(-1);
    }
}

void KEPT_PASS::forgetTurnsAfter(ATOM_ID turn) {
    // The list is in order of first touch, not of atom number, so all of it is scanned.
    for (size_t i = 0; i < touched.size(); ++i)
        if (touched[i] > turn) forgetTurn(touched[i]);
}

long KEPT_PASS::lookaheadsThrough(ATOM_ID turn, bool& anyLooked) const {
    long total = 0;
    anyLooked = false;
    for (ATOM_ID a : touched) {
        if (a > turn) continue;
        total += turns[a].lookaheads;
        if (turns[a].looked) anyLooked = true;
    }
    return total;
}

bool KEPT_PASS::before(ENTRY_ID x, ENTRY_ID y) const {
    // Larger keys first; among equal keys the later insertion (the larger
    // sequence, the row's last field) first.
    const int64_t* kx = key(x);
    const int64_t* ky = key(y);
    for (size_t i = 0; i < rowWidth; ++i)
        if (kx[i] != ky[i]) return kx[i] > ky[i];
    return false;
}

void KEPT_PASS::setLeaf(uint32_t sequence, ENTRY_ID e) {
    size_t node = places + sequence;
    tree[node] = e;
    if (stale) return;
    for (node >>= 1; node >= 1; node >>= 1) {
        ENTRY_ID winner = first(tree[2 * node], tree[2 * node + 1]);
        // Above an unchanged node nothing changes.
        if (tree[node] == winner) break;
        tree[node] = winner;
    }
}

// The turn's old candidates must be removed first: an entry still at this leaf would be
// overwritten without reaching freeEntries.
void KEPT_PASS::add(const CANDIDATE& c, const int64_t* key, const uint64_t* costs) {
    ENTRY_ID e;
    if (!freeEntries.empty()) {
        e = freeEntries.back();
        freeEntries.pop_back();
        pool[e] = c;
    } else {
        e = pool.nextId();
        pool.push_back(c);
        rows.resize(rows.size() + rowWidth);
        costRows.resize(costRows.size() + costWidth);
    }
    if (costWidth > 0) std::copy_n(costs, costWidth, costRows.begin() + static_cast<std::ptrdiff_t>(e.index() * costWidth));
    int64_t* row = rows.data() + e.index() * rowWidth;
    std::copy(key, key + keyCount, row);
    row[keyCount] = c.sequence;
    touch(ATOM_ID(static_cast<int32_t>(c.sequence / 3)));
    // Last, because the comparisons on the way up read the row just written.
    setLeaf(c.sequence, e);
}

void KEPT_PASS::removeCandidatesOf(ATOM_ID turn) {
    // Turn 4 owns sequences 12, 13 and 14.
    const uint32_t first = 3 * static_cast<uint32_t>(turn.value());
    for (uint32_t k = first; k < first + 3; ++k) {
        ENTRY_ID e = tree[places + k];
        if (!e.valid()) continue;
        freeEntries.push_back(e);
        setLeaf(k, ENTRY_ID(-1));
    }
}

void KEPT_PASS::best(size_t count, std::vector<ENTRY_ID>& out) {
    out.clear();
    if (stale) {
        // Counting down, children are settled before their parent. With one place the loop does
        // nothing: node 1 is itself the leaf.
        for (size_t node = places; node-- > 1;) tree[node] = first(tree[2 * node], tree[2 * node + 1]);
        stale = false;
    }
    // The next in order is the first of the subtrees left: taking a
    // subtree's first leaves the subtrees hanging off the path down to it.
    frontier.clear();
    if (tree[1].valid()) frontier.push_back(1);
    while (out.size() < count && !frontier.empty()) {
        size_t pick = 0;
        for (size_t k = 1; k < frontier.size(); ++k)
            if (before(tree[frontier[k]], tree[frontier[pick]])) pick = k;
        size_t node = frontier[pick];
        // The frontier needs no order, as each pick scans it whole.
        frontier[pick] = frontier.back();
        frontier.pop_back();
        ENTRY_ID winner = tree[node];
        out.push_back(winner);
        // With six places and the winner at leaf 9, the path is 1, 2, 4, 9, and the non-empty ones
        // among nodes 3, 5 and 8 join the frontier.
        while (node < places) {
            size_t left = 2 * node, right = left + 1;
            size_t other = tree[left] == winner ? right : left;
            if (tree[other].valid()) frontier.push_back(other);
            node = other == right ? left : right;
        }
    }
}
