// What one PT pass found, kept for the next one.
#include "generator/kept_pass.h"

#include <algorithm>

void KEPT_PASS::start(int atomCount, size_t keys_) {
    size_t n = atomCount > 0 ? static_cast<size_t>(atomCount) : 0;
    keyCount = keys_;
    positiveScore.assign(n, 0);
    negativeScore.assign(n, 0);
    polarities.assign(n, 0);
    selfPositive.assign(n, 0);
    turnLooked.assign(n, 0);
    turnLookaheads.assign(n, 0);
    claimed.assign(n, -1);
    claimer.assign(n, -1);
    dirty.assign(n, 0);
    listed.assign(n, 0);
    places = std::max<size_t>(3 * n, 1);
    tree.assign(2 * places, -1);
    rowWidth = keyCount + 1;
    // A pass holds at most one candidate per place: reserved once, the
    // records are not copied again as the first pass fills them.
    pool.clear();
    rows.clear();
    pool.reserve(n > 0 ? places : 0);
    rows.reserve(n > 0 ? places * rowWidth : 0);
    touched.clear();
    clear();
}

void KEPT_PASS::clear() {
    for (int32_t a : touched) {
        size_t i = static_cast<size_t>(a);
        positiveScore[i] = negativeScore[i] = 0;
        polarities[i] = selfPositive[i] = turnLooked[i] = dirty[i] = listed[i] = 0;
        turnLookaheads[i] = 0;
        claimed[i] = claimer[i] = -1;
    }
    touched.clear();
    std::fill(tree.begin(), tree.end(), -1);
    stale = true;
    pool.clear();
    rows.clear();
    freeEntries.clear();
    valid = false;
    threshold = ptCount = scoreSum = lookaheads = looked = 0;
}

void KEPT_PASS::touch(int32_t a) {
    uint8_t& l = listed[static_cast<size_t>(a)];
    if (l) return;
    l = 1;
    touched.push_back(a);
}

bool KEPT_PASS::before(int32_t x, int32_t y) const {
    // Larger keys first; among equal keys the later insertion (the larger
    // sequence, the row's last field) first.
    const int64_t* kx = key(x);
    const int64_t* ky = key(y);
    for (size_t i = 0; i < rowWidth; ++i)
        if (kx[i] != ky[i]) return kx[i] > ky[i];
    return false;
}

void KEPT_PASS::setLeaf(uint32_t sequence, int32_t index) {
    size_t node = places + sequence;
    tree[node] = index;
    if (stale) return;
    for (node >>= 1; node >= 1; node >>= 1) {
        int32_t winner = first(tree[2 * node], tree[2 * node + 1]);
        // Above an unchanged node nothing changes.
        if (tree[node] == winner) break;
        tree[node] = winner;
    }
}

void KEPT_PASS::add(const CANDIDATE& c, const int64_t* key) {
    int32_t index;
    if (!freeEntries.empty()) {
        index = freeEntries.back();
        freeEntries.pop_back();
        pool[static_cast<size_t>(index)] = c;
    } else {
        index = static_cast<int32_t>(pool.size());
        pool.push_back(c);
        rows.resize(rows.size() + rowWidth);
    }
    int64_t* row = rows.data() + static_cast<size_t>(index) * rowWidth;
    std::copy(key, key + keyCount, row);
    row[keyCount] = c.sequence;
    touch(static_cast<int32_t>(c.sequence / 3));
    setLeaf(c.sequence, index);
}

void KEPT_PASS::removeCandidatesOf(int32_t turn) {
    for (uint32_t k = 3 * static_cast<uint32_t>(turn); k < 3 * static_cast<uint32_t>(turn) + 3; ++k) {
        int32_t index = tree[places + k];
        if (index < 0) continue;
        freeEntries.push_back(index);
        setLeaf(k, -1);
    }
}

void KEPT_PASS::best(size_t count, std::vector<int32_t>& out) {
    out.clear();
    if (stale) {
        for (size_t node = places; node-- > 1;) tree[node] = first(tree[2 * node], tree[2 * node + 1]);
        stale = false;
    }
    // The next in order is the first of the subtrees left: taking a
    // subtree's first leaves the subtrees hanging off the path down to it.
    frontier.clear();
    if (tree[1] >= 0) frontier.push_back(1);
    while (out.size() < count && !frontier.empty()) {
        size_t pick = 0;
        for (size_t k = 1; k < frontier.size(); ++k)
            if (before(tree[static_cast<size_t>(frontier[k])], tree[static_cast<size_t>(frontier[pick])])) pick = k;
        size_t node = static_cast<size_t>(frontier[pick]);
        frontier[pick] = frontier.back();
        frontier.pop_back();
        int32_t winner = tree[node];
        out.push_back(winner);
        while (node < places) {
            size_t left = 2 * node, right = left + 1;
            size_t other = tree[left] == winner ? right : left;
            if (tree[other] >= 0) frontier.push_back(static_cast<int32_t>(other));
            node = other == right ? left : right;
        }
    }
}
