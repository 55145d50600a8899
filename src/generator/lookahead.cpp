// Lookahead results kept from one PT computation to the next.
#include "generator/lookahead.h"

#include <algorithm>

#include "generator/model_generator.h"

namespace {
// The index is compacted when its entries outnumber the live ones and the
// atoms together this many times over (and there are at least
// COMPACT_MINIMUM entries).
constexpr size_t COMPACT_FACTOR = 3;
constexpr size_t COMPACT_MINIMUM = size_t{1} << 16;
}  // namespace

void LOOKAHEAD_CACHE::start(int atomCount, bool enabled) {
    on = enabled;
    used = 0;
    kept = 0;
    size_t n = atomCount > 0 ? static_cast<size_t>(atomCount) : 0;
    results.assign(on ? 3 * n : 0, RESULT{});
    readersHead.assign(on ? n : 0, -1);
    stamp.assign(on ? n : 0, 0);
    currentStamp = 0;
    pool.clear();
    spare.clear();
    liveEntries = 0;
    shadow.clear();
    lowWater = 0;
    readSet.clear();
    collecting = false;
    // Past one change per atom (and a floor for tiny programs), redoing
    // the changed turns costs as much as the whole pass.
    changeLimit = std::max<size_t>(n, 1024);
    clearChanges();
}

void LOOKAHEAD_CACHE::collectChanges(bool on_) {
    collecting = on_ && on;
    clearChanges();
}

size_t LOOKAHEAD_CACHE::slot(int atom, int value) {
    size_t k = value == TV_CHOSEN_TRUE ? 0 : (value == TV_FALSE ? 1 : 2);
    return 3 * static_cast<size_t>(atom) + k;
}

bool LOOKAHEAD_CACHE::find(int atom, int value, bool& failed, RECORD& record) {
    if (!on) return false;
    const RESULT& r = results[slot(atom, value)];
    if (!r.valid) return false;
    used++;
    failed = r.failed;
    record = r.record;
    return true;
}

void LOOKAHEAD_CACHE::invalidateReaders(int32_t atom) {
    int32_t e = readersHead[static_cast<size_t>(atom)];
    while (e >= 0) {
        const INDEX_ENTRY& entry = pool[static_cast<size_t>(e)];
        RESULT& r = results[static_cast<size_t>(entry.result)];
        if (r.valid && r.version == entry.version) {
            if (collecting && !overflow) {
                if (dropped.size() >= changeLimit)
                    overflow = true;
                else
                    dropped.push_back(entry.result / 3);
            }
            r.valid = false;
            r.version++;
            liveEntries -= r.reads;
            r.reads = 0;
        }
        e = entry.next;
    }
    // Every entry of the list is stale now.
    readersHead[static_cast<size_t>(atom)] = -1;
}

void LOOKAHEAD_CACHE::sync(const MODEL_GENERATOR&, const TRAIL& trail) {
    if (!on) return;
    size_t from = std::min(lowWater, shadow.size());
    from = std::min(from, trail.size());
    // Unassigned since: the atoms of the old trail past the point undoing
    // reached; assigned since: those of the trail now.
    for (size_t i = from; i < shadow.size(); ++i)
        if (shadow[i] >= 0) {
            noteChanged(shadow[i]);
            invalidateReaders(shadow[i]);
        }
    shadow.resize(from);
    for (size_t i = from; i < trail.size(); ++i) {
        int32_t a = trail[i].first;
        shadow.push_back(a);
        if (a >= 0) {
            noteChanged(a);
            invalidateReaders(a);
        }
    }
    lowWater = trail.size();
}

void LOOKAHEAD_CACHE::collect(int32_t atom) {
    uint32_t& s = stamp[static_cast<size_t>(atom)];
    if (s == currentStamp) return;
    s = currentStamp;
    readSet.push_back(atom);
}

void LOOKAHEAD_CACHE::keep(const MODEL_GENERATOR& mg, int atom, int value, bool failed, const RECORD& record,
                           const std::vector<int32_t>& assigned) {
    if (!on) return;
    // Results kept before any was used (the first pass keeps one per
    // lookahead, and none can be used yet) do not count in the trial.
    if (used > 0 && ++kept >= KEEP_TRIAL && used < 2 * kept) {
        start(0, false);
        return;
    }
    if (++currentStamp == 0) {
        std::fill(stamp.begin(), stamp.end(), 0);
        currentStamp = 1;
    }
    readSet.clear();
    auto ruleAtoms = [&](int32_t rule) {
        for (int32_t a : mg.ruleCounters.atomsOf(rule)) collect(a);
    };
    // A rule the propagation visited, with the support of its head atoms:
    // every rule that can support one of them.
    auto visitedRule = [&](int32_t rule) {
        ruleAtoms(rule);
        for (int32_t h : mg.ruleCounters.heads(rule)) {
            for (const int32_t* p = mg.headOcc.begin(h); p != mg.headOcc.end(h); ++p) ruleAtoms(*p);
        }
    };
    auto constraintAtoms = [&](int32_t c) {
        for (int32_t a : mg.constraintCounters.atomsOf(c)) collect(a);
    };
    collect(atom);
    for (int32_t z : assigned) {
        collect(z);
        for (const int32_t* p = mg.headOcc.begin(z); p != mg.headOcc.end(z); ++p) visitedRule(*p);
        for (const int32_t* p = mg.posOcc.begin(z); p != mg.posOcc.end(z); ++p) visitedRule(*p);
        for (const int32_t* p = mg.negOcc.begin(z); p != mg.negOcc.end(z); ++p) visitedRule(*p);
        for (const int32_t* p = mg.conPosOcc.begin(z); p != mg.conPosOcc.end(z); ++p) constraintAtoms(*p);
        for (const int32_t* p = mg.conNegOcc.begin(z); p != mg.conNegOcc.end(z); ++p) constraintAtoms(*p);
    }

    size_t id = slot(atom, value);
    RESULT& r = results[id];
    if (r.valid) {  // replaced: its entries go stale
        liveEntries -= r.reads;
        r.version++;
    }
    r.valid = true;
    r.failed = failed;
    r.record = record;
    r.reads = static_cast<uint32_t>(readSet.size());
    liveEntries += readSet.size();
    for (int32_t z : readSet) {
        int32_t& head = readersHead[static_cast<size_t>(z)];
        pool.push_back({static_cast<int32_t>(id), r.version, head});
        head = static_cast<int32_t>(pool.size() - 1);
    }
    // Compacting walks every atom's list: it waits until the stale entries
    // pay for that walk too.
    if (pool.size() > COMPACT_MINIMUM && pool.size() > COMPACT_FACTOR * (liveEntries + readersHead.size())) compact();
}

void LOOKAHEAD_CACHE::compact() {
    std::vector<INDEX_ENTRY>& live = spare;
    live.clear();
    for (size_t a = 0; a < readersHead.size(); ++a) {
        int32_t e = readersHead[a];
        int32_t newHead = -1;
        // Order within a list does not matter: every live entry is visited.
        while (e >= 0) {
            const INDEX_ENTRY& entry = pool[static_cast<size_t>(e)];
            const RESULT& r = results[static_cast<size_t>(entry.result)];
            if (r.valid && r.version == entry.version) {
                live.push_back({entry.result, entry.version, newHead});
                newHead = static_cast<int32_t>(live.size() - 1);
            }
            e = entry.next;
        }
        readersHead[a] = newHead;
    }
    pool.swap(live);
}
