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
    slots.assign(3 * n, -1);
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
        slots[3 * i] = slots[3 * i + 1] = slots[3 * i + 2] = -1;
    }
    touched.clear();
    order.clear();
    pool.clear();
    keys.clear();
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

bool KEPT_PASS::ORDER::operator()(int32_t x, int32_t y) const {
    const int64_t* kx = kept->key(x);
    const int64_t* ky = kept->key(y);
    for (size_t i = 0; i < kept->keyCount; ++i)
        if (kx[i] != ky[i]) return kx[i] > ky[i];
    return kept->pool[static_cast<size_t>(x)].sequence > kept->pool[static_cast<size_t>(y)].sequence;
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
        keys.resize(keys.size() + keyCount);
    }
    std::copy(key, key + keyCount, keys.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(index) * keyCount));
    int32_t turn = static_cast<int32_t>(c.sequence / 3);
    touch(turn);
    slots[c.sequence] = index;
    order.insert(index);
}

void KEPT_PASS::removeCandidatesOf(int32_t turn) {
    for (size_t k = 3 * static_cast<size_t>(turn); k < 3 * static_cast<size_t>(turn) + 3; ++k) {
        int32_t index = slots[k];
        if (index < 0) continue;
        order.erase(index);
        freeEntries.push_back(index);
        slots[k] = -1;
    }
}

void KEPT_PASS::best(size_t count, std::vector<int32_t>& out) const {
    out.clear();
    for (auto it = order.begin(); it != order.end() && out.size() < count; ++it) out.push_back(*it);
}
