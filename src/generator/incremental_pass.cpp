// The PT pass redone only for the turns whose inputs changed since the pass
// was kept; every other turn contributes what it contributed then.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "generator/heuristics.h"
#include "generator/neighbourhood.h"
#include "generator/occurrences.h"
#include "generator/rules.h"

bool LOOKAHEAD_HEURISTICS::incrementalRegime() {
    // Kept outcomes say when a turn's lookaheads may differ; keyed
    // candidates make the list the first few of one total order.
    return lookaheadCache.enabled() && candidatesKeyed();
}

bool LOOKAHEAD_HEURISTICS::doneTrueAtTurn(int32_t x) const {
    if (passMode != PASS_INCREMENTAL) return doneTrue[ATOM_ID(x)] != 0;
    // Set by x's own positive lookahead or by a claim, in an earlier turn.
    ATOM_ID by = keptPass.claimerOf(ATOM_ID(x));
    return (x < passTurnAtom && keptPass.tookPositive(ATOM_ID(x))) || (by.valid() && by.value() < passTurnAtom);
}

void LOOKAHEAD_HEURISTICS::markDone(int32_t atom, int polarity) {
    if (passMode != PASS_INCREMENTAL) {
        (polarity == 0 ? doneTrue : doneFalse)[ATOM_ID(atom)] = 1;
        doneTouched.push_back(atom);
    }
    if (passMode != PASS_PLAIN && polarity == 0 && atom == passTurnAtom) keptPass.notePositive(ATOM_ID(atom));
}

void LOOKAHEAD_HEURISTICS::markClaim(int32_t other) {
    if (passMode != PASS_INCREMENTAL) {
        doneTrue[ATOM_ID(other)] = 1;
        doneTouched.push_back(other);
    }
    if (passMode != PASS_PLAIN) keptPass.noteClaim(ATOM_ID(passTurnAtom), ATOM_ID(other));
}

void LOOKAHEAD_HEURISTICS::markLaterTurn(int32_t x) {
    if (!keptPass.markDirty(ATOM_ID(x))) return;
    passDirty.push_back(x);
    std::push_heap(passDirty.begin(), passDirty.end(), std::greater<int32_t>());
}

void LOOKAHEAD_HEURISTICS::markClaimersAfter(int32_t x, int32_t turn) {
    // A claimer of x has x as the other open head of its only support.
    for (const int32_t* p = view.program.headOcc.begin(x); p != view.program.headOcc.end(x); ++p) {
        for (int32_t y : view.program.ruleCounters.heads(*p)) {
            if (y > turn && y != x) markLaterTurn(y);
        }
    }
}

void LOOKAHEAD_HEURISTICS::keptToList(PT_CANDIDATE_LIST& list) {
    size_t maxLength = list.maxLength > 0 ? static_cast<size_t>(list.maxLength) : 0;
    keptPass.best(maxLength, passBest);
    list.items.clear();
    // One allocation per level's list, not one per growth step.
    list.items.reserve(passBest.size());
    const size_t width = 2 * static_cast<size_t>(recordCostPool.levels());
    const uint32_t epoch = currentCostEpoch();
    for (KEPT_PASS::ENTRY_ID entry : passBest) {
        const KEPT_PASS::CANDIDATE& k = keptPass.candidate(entry);
        PT_CANDIDATE c;
        c.atom = k.atom;
        c.polarity = k.polarity;
        // The costs as the lookaheads give them at the running cost now.
        if (width > 0) c.positive = HEURISTIC_COUNTERS(recordCostPool);
        std::copy(k.positive.begin(), k.positive.end(), c.positive.v);
        setRecordCosts(c.positive, keptPass.costs(entry));
        c.hasNegative = k.hasNegative;
        if (k.hasNegative) {
            if (width > 0) c.negative = HEURISTIC_COUNTERS(recordCostPool);
            std::copy(k.negative.begin(), k.negative.end(), c.negative.v);
            setRecordCosts(c.negative, keptPass.costs(entry) + width);
        }
        c.costEpoch = epoch;
        std::copy(keptPass.key(entry), keptPass.key(entry) + keyCount, c.key);
        list.items.push_back(std::move(c));
    }
}

bool LOOKAHEAD_HEURISTICS::incrementalPassGivesUp() const {
    // Under the unfounded-set check the lookaheads' checks drop many kept
    // outcomes in a pass, and redoing every later turn that lost one costs
    // more than the whole pass.
    return passMode == PASS_INCREMENTAL && (view.levels != 0 || view.unfoundedChecking);
}

void LOOKAHEAD_HEURISTICS::markReachedAfterFailure(int32_t turn, size_t changedFrom) {
    KEPT_PASS& kept = keptPass;
    if (!lookaheadCache.enabled() || lookaheadCache.changesOverflowed()) {
        // What changed is not all listed: every later turn is redone, as
        // the whole pass does it.
        for (int32_t x = turn + 1; x < view.atomCount; ++x)
            if (ptPotential[ATOM_ID(x)]) markLaterTurn(x);
        return;
    }
    // The earlier turns (and this one) saw the interpretation before the
    // forced literals, as in the whole pass; the changes stay listed, so
    // that the next pass redoes them.
    auto reached = [&](int32_t x) {
        if (x > turn) markLaterTurn(x);
        // A claim reads the claimed atom's support and kept outcome.
        ATOM_ID by = kept.claimerOf(ATOM_ID(x));
        if (by.valid() && by.value() > turn) markLaterTurn(by.value());
    };
    const std::vector<int32_t>& changed = lookaheadCache.changedAtoms();
    for (size_t i = changedFrom; i < changed.size(); ++i)
        forNeighbourhoodAtoms<false>(view.program, changed[i], reached);
    // Every outcome dropped during this pass, not only by these literals: a
    // result dropped before them (its sources changed in a lookahead, or it
    // was not kept) is no longer indexed, so nothing says whether the
    // literals reach it.
    for (int32_t x : lookaheadCache.droppedAtoms()) reached(x);
}

// Changed reads reach the turns marked dirty; those turns are rescored, the
// threshold moved, and the dirty turns redone in atom order; the list is
// taken from the kept order. Past the limit of dirty turns, or where a turn
// cannot go on, the whole pass is run instead.
LOOKAHEAD_HEURISTICS::INCREMENTAL_OUTCOME LOOKAHEAD_HEURISTICS::incrementalPass(PT_CANDIDATE_LIST& list) {
    const PASS_COUNTS before = counts;
    passFailures = 0;
    lookaheadCache.sync(view.program, view.assignment.trail());
    if (!lookaheadCache.enabled() || lookaheadCache.changesOverflowed()) return INCREMENTAL_GAVE_UP;
    if (!markChangedTurns() || !rescoreChangedTurns()) return INCREMENTAL_GAVE_UP;
    return redoChangedTurns(list, before);
}

void LOOKAHEAD_HEURISTICS::markTurn(int32_t x) {
    if (keptPass.markDirty(ATOM_ID(x))) passDirty.push_back(x);
}

void LOOKAHEAD_HEURISTICS::unmarkTurns() {
    for (int32_t x : passDirty) keptPass.unmarkDirty(ATOM_ID(x));
    for (int32_t x : passDone) keptPass.unmarkDirty(ATOM_ID(x));
    passDirty.clear();
    passDone.clear();
}

// Past this many, redoing the turns one by one costs more than the pass.
size_t LOOKAHEAD_HEURISTICS::dirtyLimit() const { return static_cast<size_t>(view.atomCount) / 2 + 64; }

bool LOOKAHEAD_HEURISTICS::markChangedTurns() {
    passDirty.clear();
    passDone.clear();
    // A change reaches the turns of the atoms whose rules and constraints
    // it occurs in.
    auto mark = [&](int32_t x) { markTurn(x); };
    for (int32_t x : lookaheadCache.changedAtoms()) {
        forNeighbourhoodAtoms<false>(view.program, x, mark);
        if (passDirty.size() > dirtyLimit()) break;
    }
    for (int32_t x : lookaheadCache.droppedAtoms()) markTurn(x);
    // A claim reads the claimed atom's support and kept outcome.
    for (size_t i = 0, n = passDirty.size(); i < n; ++i) {
        ATOM_ID by = keptPass.claimerOf(ATOM_ID(passDirty[i]));
        if (by.valid()) markTurn(by.value());
    }
    lookaheadCache.clearChanges();
    if (passDirty.size() <= dirtyLimit()) return true;
    unmarkTurns();
    return false;
}

bool LOOKAHEAD_HEURISTICS::rescoreChangedTurns() {
    KEPT_PASS& kept = keptPass;
    // Scores first: the threshold is read by every turn.
    for (int32_t a : passDirty) {
        int32_t ps = 0, ns = 0;
        bool pos = false, neg = false;
        if (ptPotential[ATOM_ID(a)] && view.value(a) == TV_UNDEFINED) {
            pos = isPositivePT(a);
            neg = isNegativePT(a);
            scoreAtom(a, pos, neg, ps, ns);
        }
        if (!pos && !neg) ps = ns = 0;
        kept.rescore(ATOM_ID(a), ps, ns, (pos ? 1 : 0) + (neg ? 1 : 0));
    }
    const long threshold = passThreshold(kept.possiblyTrueCount(), kept.scoreTotal());
    if (threshold == kept.keptThreshold()) return true;
    // A turn reads the threshold only to compare its atom's score with it:
    // the turns whose score lies between the two thresholds come out
    // otherwise now, every other turn as before. (What a redone turn then
    // changes for later turns, they learn as the turns are redone.)
    kept.forScoresIn(std::min(threshold, kept.keptThreshold()), std::max(threshold, kept.keptThreshold()),
                     [&](ATOM_ID a) { markTurn(a.value()); });
    if (passDirty.size() > dirtyLimit()) {
        unmarkTurns();
        kept.invalidate();
        return false;
    }
    kept.moveThreshold(threshold);
    return true;
}

// The turns, in atom order; redoing one can change what later turns read
// (whether it took its positive lookahead, what it claimed).
LOOKAHEAD_HEURISTICS::INCREMENTAL_OUTCOME LOOKAHEAD_HEURISTICS::redoChangedTurns(PT_CANDIDATE_LIST& list,
                                                                                 const PASS_COUNTS& before) {
    KEPT_PASS& kept = keptPass;
    passMode = PASS_INCREMENTAL;
    passAborted = false;
    std::make_heap(passDirty.begin(), passDirty.end(), std::greater<int32_t>());
    bool counted = false;
    int consistent = 0, failed = 0;
    while (!passDirty.empty()) {
        std::pop_heap(passDirty.begin(), passDirty.end(), std::greater<int32_t>());
        int32_t a = passDirty.back();
        passDirty.pop_back();
        passDone.push_back(a);
        const ATOM_ID turn(a);
        const bool oldSelf = kept.tookPositive(turn);
        const int32_t oldClaim = kept.claimOf(turn).value();
        kept.forgetTurn(turn);
        const int failedBefore = failed;
        const size_t changedFrom = lookaheadCache.changedAtoms().size();
        bool ok = true;
        if (ptPotential[turn]) ok = passTurn(list, a, kept.score(turn), kept.keptThreshold(), counted, consistent, failed);
        if (passAborted) {
            passMode = PASS_PLAIN;
            passAborted = false;
            unmarkTurns();
            kept.invalidate();
            return INCREMENTAL_GAVE_UP;
        }
        if (!ok) return conflictAtTurn(list, turn, failed, before);
        markChangedReads(a, oldSelf, oldClaim);
        if (failed != failedBefore) markReachedAfterFailure(a, changedFrom);
    }
    passMode = PASS_PLAIN;
    unmarkTurns();
    passFailures = failed;
    // The counters as the whole pass counts them. The turns not redone used
    // their kept outcomes as surely as lookups.
    lookaheadCache.noteUsed(kept.lookaheadTotal() - (counts.lookaheadsPerformed - before.lookaheadsPerformed));
    counts.choicePoints = before.choicePoints + (kept.turnsLooked() > 0 ? 1 : 0);
    counts.lookaheadsPerformed = before.lookaheadsPerformed + kept.lookaheadTotal();
    keptToList(list);
    dropUnchoosable(list);
    // Literals forced by failed lookaheads can leave every kept candidate
    // decided while other literals are still open: the whole pass looks
    // again rather than take the level for a leaf (a round with no
    // consistent lookahead has no candidate at all).
    if (list.items.empty() && failed > 0) return INCREMENTAL_AGAIN;
    list.empty = list.items.empty();
    return INCREMENTAL_DONE;
}

// What a redone turn changed that later turns read: whether it took its
// positive lookahead (read by its claimers), and what it claimed.
void LOOKAHEAD_HEURISTICS::markChangedReads(int32_t a, bool oldSelf, int32_t oldClaim) {
    const ATOM_ID turn(a);
    if (keptPass.tookPositive(turn) != oldSelf) markClaimersAfter(a, a);
    int32_t newClaim = keptPass.claimOf(turn).value();
    if (newClaim == oldClaim) return;
    for (int32_t x : {oldClaim, newClaim}) {
        if (x < 0) continue;
        if (x > a) markLaterTurn(x);
        markClaimersAfter(x, a);
    }
}

// The conflict the whole pass meets at this turn, counted as it counts it:
// the lookaheads of the turns up to this one.
LOOKAHEAD_HEURISTICS::INCREMENTAL_OUTCOME LOOKAHEAD_HEURISTICS::conflictAtTurn(PT_CANDIDATE_LIST& list, ATOM_ID turn,
                                                                               int failed, const PASS_COUNTS& before) {
    KEPT_PASS& kept = keptPass;
    passMode = PASS_PLAIN;
    unmarkTurns();
    bool looked = false;
    const long through = kept.lookaheadsThrough(turn, looked);
    lookaheadCache.noteUsed(through - (counts.lookaheadsPerformed - before.lookaheadsPerformed));
    counts.choicePoints = before.choicePoints + (looked ? 1 : 0);
    counts.lookaheadsPerformed = before.lookaheadsPerformed + through;
    // The list as the whole pass leaves it: the candidates of those turns
    // (the search reads no list of a level that failed).
    kept.forgetTurnsAfter(turn);
    keptToList(list);
    kept.invalidate();
    passFailures = failed;
    return INCREMENTAL_CONFLICT;
}

#ifdef ORVEX_LOOKAHEAD_CHECK
namespace {
[[noreturn]] void passDiffers(const char* what) {
    std::cerr << "incremental pass differs: " << what << std::endl;
    std::abort();
}

void compareLists(const PT_CANDIDATE_LIST& x, const PT_CANDIDATE_LIST& y, size_t keys) {
    if (x.items.size() != y.items.size() || x.empty != y.empty) passDiffers("list length");
    for (size_t k = 0; k < x.items.size(); ++k) {
        const PT_CANDIDATE& a = x.items[k];
        const PT_CANDIDATE& b = y.items[k];
        if (a.atom != b.atom || a.polarity != b.polarity || a.hasNegative != b.hasNegative) passDiffers("candidate");
        if (!std::equal(a.positive.v, a.positive.v + HC_FIELD_COUNT, b.positive.v)) passDiffers("record");
        if (a.hasNegative && !std::equal(a.negative.v, a.negative.v + HC_FIELD_COUNT, b.negative.v))
            passDiffers("complement record");
        if (!std::equal(a.key, a.key + keys, b.key)) passDiffers("key");
        for (bool lookaheadCost : {true, false}) {
            if (a.positive.hasCosts() != b.positive.hasCosts() ||
                HEURISTIC_COUNTERS::compareCosts(a.positive, b.positive, lookaheadCost) != 0)
                passDiffers("record costs");
            if (a.hasNegative && (a.negative.hasCosts() != b.negative.hasCosts() ||
                                  HEURISTIC_COUNTERS::compareCosts(a.negative, b.negative, lookaheadCost) != 0))
                passDiffers("complement record costs");
        }
    }
}
}  // namespace

void LOOKAHEAD_HEURISTICS::checkIncrementalPass(const PT_CANDIDATE_LIST& list) {
    const PASS_COUNTS before = counts;
    // The whole pass over the same interpretation, counted apart.
    counts = {};
    PT_CANDIDATE_LIST whole;
    whole.maxLength = list.maxLength;
    if (!wholePass(whole, false)) passDiffers("inconsistent");
    const PASS_COUNTS wholeCounts = counts;
    counts = before;
    if (wholeCounts.inconsistentLookaheads != 0) passDiffers("failed lookahead");
    compareLists(list, whole, keyCount);
    long looked = 0, lookaheads = 0;
    for (ATOM_ID a : doneTrue.ids()) {
        bool done = keptPass.tookPositive(a) || keptPass.claimerOf(a).valid();
        if (done != (doneTrue[a] != 0)) passDiffers("done bit");
        looked += keptPass.hasLooked(a);
        lookaheads += keptPass.lookaheadsOf(a);
        if (keptPass.isDirty(a)) passDiffers("dirty mark left");
    }
    if (looked != keptPass.turnsLooked() || lookaheads != keptPass.lookaheadTotal()) passDiffers("totals");
    if ((wholeCounts.choicePoints > 0) != (looked > 0) || wholeCounts.lookaheadsPerformed != lookaheads)
        passDiffers("counters");
}

void LOOKAHEAD_HEURISTICS::checkKeptOrder(const PT_CANDIDATE_LIST& list) {
    PT_CANDIDATE_LIST kept;
    kept.maxLength = list.maxLength;
    keptToList(kept);
    dropUnchoosable(kept);
    kept.empty = list.empty;
    compareLists(list, kept, keyCount);
}
#endif
