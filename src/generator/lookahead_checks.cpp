// Kept lookahead results under the unfounded-set check: what the checks of
// a lookahead read, and the results dropped when sources change (see
// lookahead.h).
#include <algorithm>
#include <cstdint>

#include "generator/lookahead.h"
#include "generator/unfounded.h"

void LOOKAHEAD_CACHE::startChecks(UNFOUNDED_SET_CHECK* check) {
    if (unfounded) {
        unfounded->reads.active = false;
        unfounded->trackChanges(false);
    }
    unfounded = check;
    rankHeaps.clear();
    readRanks.clear();
    if (unfounded) unfounded->trackChanges(true);
}

void LOOKAHEAD_CACHE::beginCheckReads() { unfounded->beginReads(readSetLimit()); }

void LOOKAHEAD_CACHE::endCheckReads() { unfounded->reads.active = false; }

// A source changed at some rank: every result that read an atom of that
// rank or above in the component may rest on it.
void LOOKAHEAD_CACHE::dropChangedSources() {
    unfounded->takeChanges([&](int component, int32_t lowest) {
        size_t c = static_cast<size_t>(component);
        // Keys are negated ranks: a rank at least `lowest` is a key up to -lowest.
        if (c < rankHeaps.size()) dropBelow(rankHeaps[c], 1 - static_cast<int64_t>(lowest));
    });
}

bool LOOKAHEAD_CACHE::collectCheckReads(size_t limit) {
    readRanks.clear();
    // Checks that read more than the limit stopped reading.
    if (unfounded->reads.overflow) return false;
    // Most lookaheads check one component: the last one met is tried first.
    size_t last = 0;
    for (int32_t a : unfounded->reads.atoms) {
        int component = unfounded->checkedComponentOf(a);
        if (component < 0) continue;
        collect(a);
        if (readSet.size() > limit) return false;
        int32_t rank = unfounded->rankOf(a);
        if (last < readRanks.size() && readRanks[last].first == component) {
            readRanks[last].second = std::max(readRanks[last].second, rank);
            continue;
        }
        auto at = std::find_if(readRanks.begin(), readRanks.end(),
                               [&](const std::pair<int32_t, int32_t>& p) { return p.first == component; });
        if (at == readRanks.end()) {
            readRanks.emplace_back(component, rank);
            at = readRanks.end() - 1;
        } else {
            at->second = std::max(at->second, rank);
        }
        last = static_cast<size_t>(at - readRanks.begin());
    }
    return true;
}

void LOOKAHEAD_CACHE::pushRank(int32_t component, int32_t rank, int32_t result, uint32_t version) {
    size_t c = static_cast<size_t>(component);
    if (c >= rankHeaps.size()) rankHeaps.resize(c + 1);
    pushEntry(rankHeaps[c], -static_cast<int64_t>(rank), result, version);
}
