// The order of the pass's candidates: the keys that stand for the criteria
// where every criterion orders by one value, the comparison otherwise, and
// the bounded list of the best.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/heuristics.h"
#include "generator/settings.h"
#include "generator/weak_costs.h"
#include "program/ground.h"

namespace {
// A cost as a key: the order of uint64_t values as that of int64_t ones.
inline int64_t costKey(uint64_t u) { return static_cast<int64_t>(u ^ (uint64_t{1} << 63)); }
}  // namespace

// ------------------------------------------------------ candidate list

// The lookahead cost a candidate's records combine into is, level by
// level, the running cost times a factor the same for every candidate plus
// what the combination makes of what its lookaheads added, except where
// the combination multiplies lookahead costs (1, 3, and 2 above 1024
// levels, where multiplyScalar leaves levels uncleared).
bool LOOKAHEAD_HEURISTICS::keyableCosts(unsigned base, unsigned t) const {
    if (base != 7 || !view.settings.complementaryLookahead) return true;
    return t != 1 && t != 3 && (t != 2 || view.levels <= 1024);
}

// Running costs and what is added to them compare as what is added only
// while no sum wraps: every sum of the comparisons, up to three running
// costs of a combination, stays below 2^63 if no level's running cost can
// pass 2^60.
bool LOOKAHEAD_HEURISTICS::costKeysExact() const {
    const std::vector<uint64_t>& weights = view.weak.levelWeights();
    const std::vector<uint64_t>& running = view.interp->cost.sums;
    constexpr uint64_t LIMIT = uint64_t{1} << 60;
    for (size_t l = 0; l < running.size(); ++l) {
        uint64_t w = l < weights.size() ? weights[l] : 0;
        if (running[l] > LIMIT || w > LIMIT - running[l]) return false;
    }
    return true;
}

bool LOOKAHEAD_HEURISTICS::candidatesKeyed() {
    if (candidateKeyed < 0) {
        const size_t levels = view.levels > 0 ? static_cast<size_t>(view.levels) : 0;
        bool ok = true;
        keyCriteria.clear();
        keyCount = 0;
        for (size_t i = 0; i < criteria.size() && ok; ++i) {
            KEY_CRITERION k;
            ok = keyable(criteria[i]);
            if (!ok) break;
            k.base = baseCriterion(criteria[i], k.negate);
            k.combination = i < combination.size() ? combination[i] : 0;
            k.costs = levels > 0 && (k.base == 7 || k.base == 8);
            ok = !k.costs || keyableCosts(k.base, k.combination);
            keyCount += k.costs ? levels : 1;
            keyCriteria.push_back(k);
        }
        ok = ok && keyCount <= CANDIDATE_KEY_LIMIT && (levels == 0 || costKeysExact());
        candidateKeyed = ok ? 1 : 0;
        if (!ok) {
            keyCriteria.clear();
            keyCount = criteria.size();
        }
    }
    return candidateKeyed == 1;
}

uint32_t LOOKAHEAD_HEURISTICS::currentCostEpoch() {
    if (view.levels == 0) return 0;
    const std::vector<uint64_t>& running = view.interp->cost.sums;
    if (running != epochCost) {
        epochCost = running;
        ++costEpoch;
    }
    return costEpoch;
}

const uint64_t* LOOKAHEAD_HEURISTICS::keptCosts(const PT_CANDIDATE& c) {
    const size_t width = 2 * static_cast<size_t>(recordCostPool.levels());
    if (width == 0) return nullptr;
    candidateCosts.assign(2 * width, 0);
    const std::vector<uint64_t>& running = view.interp->cost.sums;
    if (const uint64_t* p = recordCosts(c.positive, running)) std::copy_n(p, width, candidateCosts.begin());
    if (c.hasNegative)
        if (const uint64_t* n = recordCosts(c.negative, running))
            std::copy_n(n, width, candidateCosts.begin() + static_cast<std::ptrdiff_t>(width));
    return candidateCosts.data();
}

void LOOKAHEAD_HEURISTICS::setCandidateKey(PT_CANDIDATE& c) {
    const HEURISTIC_COUNTERS& p = c.positive;
    const HEURISTIC_COUNTERS& n = c.hasNegative ? c.negative : NO_NEGATIVE;
    // The combination whose record comparisonScratch.x holds: criteria
    // with the same one read the same record.
    long combinedFor = -1;
    const bool complementary = view.settings.complementaryLookahead;
    // The records with the running cost left out of their lookahead costs,
    // combined once per combination.
    long costFreeFor = -1;
    size_t slot = 0;
    if (view.levels > 0) {
        c.costEpoch = currentCostEpoch();
        const std::vector<uint64_t>& running = view.interp->cost.sums;
        auto leaveOut = [&](HEURISTIC_COUNTERS& to, const HEURISTIC_COUNTERS& from) {
            to = from;
            if (!to.hasCosts()) return;
            std::span<uint64_t> la = to.costs.lookahead();
            for (size_t l = 0; l < la.size() && l < running.size(); ++l) la[l] -= running[l];
        };
        leaveOut(costFree.positive, p);
        costFree.hasNegative = c.hasNegative;
        if (c.hasNegative) leaveOut(costFree.negative, c.negative);
    }
    for (size_t i = 0; i < keyCriteria.size(); ++i) {
        const unsigned base = keyCriteria[i].base;
        if (keyCriteria[i].costs) {
            const HEURISTIC_COUNTERS* r = &costFree.positive;
            if (complementary) {
                const unsigned t = keyCriteria[i].combination;
                if (costFreeFor != t) {
                    combineRecords(costFreeCombined, comparisonScratch.sum, criteria, t, costFree);
                    costFreeFor = t;
                }
                r = &costFreeCombined;
            }
            // From the highest level down; a smaller lookahead cost, a
            // larger satisfied weight is better.
            std::span<const uint64_t> costs = base == 7 ? r->costs.lookahead() : r->costs.satisfied();
            for (size_t l = static_cast<size_t>(view.levels); l-- > 0;) {
                uint64_t u = l < costs.size() ? costs[l] : 0;
                int64_t k = base == 7 ? ~costKey(u) : costKey(u);
                c.key[slot++] = keyCriteria[i].negate ? ~k : k;
            }
            continue;
        }
        int64_t v;
        if (!complementary) {
            v = singleValue(base, p);
        } else {
            const unsigned t = keyCriteria[i].combination;
            auto combined = [&](int64_t a, int64_t b, int64_t d) -> int64_t {
                int64_t r = combineValues(t, wrap(weighted(p, 1, 0, 0)), wrap(weighted(n, 1, 0, 0)));
                int64_t r2 = combineValues(t, wrap(weighted(p, 0, 1, 0)), wrap(weighted(n, 0, 1, 0)));
                int64_t r3 = combineValues(t, wrap(weighted(p, 0, 0, 1)), wrap(weighted(n, 0, 0, 1)));
                return a * r + b * r2 + d * r3;
            };
            auto fb = [](const HEURISTIC_COUNTERS& r) {
                return wrap(static_cast<int64_t>(r.v[HC_SATISFIED_FORCING]) - r.v[HC_COMPLETED_BODIES]);
            };
            switch (base) {
                case 0: v = combined(1, 0, 0); break;
                case 2: v = combined(0, 1, 0); break;
                case 4: v = combined(0, 0, 1); break;
                case 14: v = combined(1, 2, 1); break;
                case 29: v = combined(1, 24, 4); break;
                case 30: v = combined(1, 8, 2); break;
                case 31: v = combined(1, 3, 1); break;
                case 33: v = combined(4, 5, 2); break;
                case 34: v = combined(9, 7, 3); break;
                case 16: v = combineValues(t, fb(p), fb(n)); break;
                case 37: v = combineValues(t, wrap(cycleRatio(p)), wrap(cycleRatio(n))); break;
                default:
                    if (combinedFor != t) {
                        combineRecords(comparisonScratch.x, comparisonScratch.sum, criteria, t, c);
                        combinedFor = t;
                    }
                    v = singleValue(base, comparisonScratch.x);
                    break;
            }
        }
        c.key[slot++] = keyCriteria[i].negate ? -v : v;
    }
}

int LOOKAHEAD_HEURISTICS::compareCandidates(const PT_CANDIDATE& x, const PT_CANDIDATE& y) {
    if (candidateKeyed == 1 && x.costEpoch == y.costEpoch) {
        int keyed = compareKeys(x, y);
#ifdef ORVEX_LOOKAHEAD_CHECK
        int direct = compareByCriteria(x, y);
        if (direct != keyed) {
            std::cerr << "keyed comparison differs: " << keyed << " " << direct << std::endl;
            std::abort();
        }
#endif
        return keyed;
    }
    return compareByCriteria(x, y);
}

int LOOKAHEAD_HEURISTICS::compareKeys(const PT_CANDIDATE& x, const PT_CANDIDATE& y) const {
    for (size_t i = 0; i < keyCount; ++i)
        if (x.key[i] != y.key[i]) return x.key[i] > y.key[i] ? 1 : -1;
    return 0;
}

int LOOKAHEAD_HEURISTICS::compareByCriteria(const PT_CANDIDATE& x, const PT_CANDIDATE& y) {
    for (size_t i = 0; i < criteria.size(); ++i) {
        int r;
        if (view.settings.complementaryLookahead) {
            unsigned t = i < combination.size() ? combination[i] : 0;
            r = compareComplementaryByCriterion(criteria, criteria[i], t, x, y, comparisonScratch);
        } else {
            r = compareByCriterion(criteria, criteria[i], x.positive, y.positive);
        }
        if (r != 0) return r;
    }
    return 0;
}

int LOOKAHEAD_HEURISTICS::compareRecords(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y) {
    return compareByList(criteria, x, y);
}

bool LOOKAHEAD_HEURISTICS::positiveFirst(const PT_CANDIDATE& c) { return compareRecords(c.positive, c.negative) >= 0; }

void LOOKAHEAD_HEURISTICS::insertCandidate(PT_CANDIDATE_LIST& list, PT_CANDIDATE&& c) {
    std::vector<PT_CANDIDATE>& items = list.items;
    if (candidatesKeyed()) setCandidateKey(c);
    if (passMode != PASS_PLAIN) {
        KEPT_PASS::CANDIDATE k;
        k.atom = c.atom;
        k.polarity = c.polarity;
        k.sequence = 3 * static_cast<uint32_t>(passTurnAtom) + passPosition;
        k.hasNegative = c.hasNegative;
        std::copy(c.positive.v, c.positive.v + HC_FIELD_COUNT, k.positive.begin());
        if (c.hasNegative) std::copy(c.negative.v, c.negative.v + HC_FIELD_COUNT, k.negative.begin());
        keptPass.add(k, c.key, keptCosts(c));
        // The list is taken from the kept order at the end.
        if (passMode == PASS_INCREMENTAL) return;
    }
    size_t maxLength = list.maxLength > 0 ? static_cast<size_t>(list.maxLength) : 0;
    if (items.empty()) {
        if (maxLength > 0) items.push_back(std::move(c));
        return;
    }
    if (compareCandidates(c, items.back()) < 0) {
        if (items.size() < maxLength) items.push_back(std::move(c));
        return;
    }
    bool full = items.size() >= maxLength;
    size_t pos = 0;
    while (pos < items.size() && compareCandidates(items[pos], c) > 0) ++pos;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), std::move(c));
    if (full) items.pop_back();
}
