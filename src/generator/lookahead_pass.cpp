// The pass over the possibly-true literals: their scores, the threshold,
// each atom's turn, and the rounds until the level has candidates or is
// inconsistent (the incremental pass is in incremental_pass.cpp).
#include <cstdlib>
#include <iostream>

#include "generator/aggregate_propagation.h"
#include "generator/constraints.h"
#include "generator/heuristics.h"
#include "generator/occurrences.h"
#include "generator/rules.h"
#include "generator/settings.h"

// ------------------------------------------------------------- per run

LOOKAHEAD_HEURISTICS::LOOKAHEAD_HEURISTICS(const LOOKAHEAD_VIEW& generatorView, LOOKAHEAD_TRIALS& generatorTrials,
                                           SHARED_FORCING& sharedForcing, int levels)
    : view(generatorView),
      trials(generatorTrials),
      forcing(sharedForcing),
      criteria(generatorView.settings.criteria),
      combination(generatorView.settings.combination),
      recordCostPool(levels),
      propagationRecord(recordCostPool),
      positiveRecord(recordCostPool),
      negativeRecord(recordCostPool)
#ifdef ORVEX_LOOKAHEAD_CHECK
      ,
      keptCheck(recordCostPool)
#endif
{
}

void LOOKAHEAD_HEURISTICS::start(size_t n) {
    doneTrue.assign(n, 0);
    doneFalse.assign(n, 0);
    positiveScore.assign(n, 0);
    negativeScore.assign(n, 0);
    ptPotential.assign(n, 0);
    for (ATOM_ID a : ptPotential.ids())
        ptPotential[a] = view.program.headOcc.count(a) > 0 || view.program.negOcc.count(a) > 0 ||
                         view.isAggregateAtom[a];
    doneTouched.clear();
}

void LOOKAHEAD_HEURISTICS::startSearch(int atomCount, GENERATOR_WEAK_CONSTRAINTS* weak,
                                       UNFOUNDED_SET_CHECK* unfounded) {
    // Whether the costs can be keyed depends on the running cost the search
    // starts from.
    candidateKeyed = -1;
    costShortcut = view.anyWeakConstraint && !view.aggregates.get() && !view.unfoundedChecking;
    costEpoch = 0;
    epochCost.clear();
    LOOKAHEAD_COST_VIEW costs;
    if (view.levels > 0) {
        costs.weak = weak;
        costs.weakPositive = &view.weakPosOcc;
        costs.weakNegative = &view.weakNegOcc;
        costs.running = &view.interp->cost;
        costs.best = &view.bestCost;
        costs.optimumKnown = &view.optimumKnown;
    }
    lookaheadCache.start(atomCount, lookaheadResultsReusable(), view.aggregates.get(), costs,
                         view.unfoundedChecking ? unfounded : nullptr);
    lookaheadCache.coverAtoms(view.program);
    candidatesKeyed();
    keptPass.start(lookaheadCache.enabled() ? atomCount : 0, keyCount,
                   4 * static_cast<size_t>(recordCostPool.levels()));
}

void LOOKAHEAD_HEURISTICS::release() {
    positiveScore.clear();
    negativeScore.clear();
    doneTrue.clear();
    doneFalse.clear();
    doneTouched.clear();
    ptAtoms.clear();
    ptPotential.clear();
    failedLookaheads.clear();
}
// ------------------------------------------------- possibly-true literals

long LOOKAHEAD_HEURISTICS::passThreshold(long ptCount, long sum) const {
    return view.level > 1 && ptCount > 0 && sum > 0 ? (sum < ptCount ? 1 : sum / ptCount) : 0;
}

bool LOOKAHEAD_HEURISTICS::isPositivePT(int a) const {
    if (view.value(a) != TV_UNDEFINED) return false;
    if (view.settings.negativeCandidates && view.aggregatesPresent && view.isAggregateAtom[ATOM_ID(a)]) {
        int c = view.atomComponent[ATOM_ID(a)];
        for (const int32_t* p = view.program.posOcc.begin(a); p != view.program.posOcc.end(a); ++p) {
            for (int32_t h : view.program.ruleCounters.heads(*p))
                if (h != a && c >= 0 && view.atomComponent[ATOM_ID(h)] == c) return true;
        }
        return false;
    }
    for (const int32_t* p = view.program.headOcc.begin(a); p != view.program.headOcc.end(a); ++p) {
        const RULE_COUNTERS::COUNTS& s = view.program.ruleCounters.counts(*p);
        if (!s.open() || s.openPositive != 0) continue;
        if (!view.settings.negativeCandidates || s.openNegative == 0) return true;
    }
    return false;
}

bool LOOKAHEAD_HEURISTICS::isNegativePT(int a) const {
    if (!view.settings.negativeCandidates || view.value(a) != TV_UNDEFINED) return false;
    for (const int32_t* p = view.program.negOcc.begin(a); p != view.program.negOcc.end(a); ++p) {
        const RULE_COUNTERS::COUNTS& s = view.program.ruleCounters.counts(*p);
        if (s.open() && s.openPositive == 0) return true;
    }
    return false;
}

void LOOKAHEAD_HEURISTICS::dropUnchoosable(PT_CANDIDATE_LIST& list) {
    size_t k = 0;
    while (k < list.items.size()) {
        const PT_CANDIDATE& c = list.items[k];
        bool choosable;
        if (!view.settings.negativeCandidates)
            choosable = isPositivePT(c.atom);
        else
            choosable = c.polarity == 0 ? isPositivePT(c.atom) : isNegativePT(c.atom);
        if (choosable) break;
        ++k;
    }
    if (k > 0) list.items.erase(list.items.begin(), list.items.begin() + static_cast<std::ptrdiff_t>(k));
}

// ------------------------------------------------------------- the pass

void LOOKAHEAD_HEURISTICS::scoreAtom(int32_t a, bool pos, bool neg, int32_t& ps, int32_t& ns) const {
    auto twoOpenRule = [&](int32_t rule) {
        const RULE_COUNTERS::COUNTS& s = view.program.ruleCounters.counts(rule);
        return s.open() && s.undecided() == 2;
    };
    // The atom is UNDEFINED: its constraints are counted from its own
    // entries, which name the other literal of a binary one.
    const CONSTRAINT_COUNTERS& cc = view.program.constraintCounters;
    if (pos) {
        for (const int32_t* p = view.program.posOcc.begin(a); p != view.program.posOcc.end(a); ++p)
            ps += twoOpenRule(*p);
        ps += cc.twoOpenOfUndefined(a, false, view.assignment);
    }
    if (neg) {
        for (const int32_t* p = view.program.headOcc.begin(a); p != view.program.headOcc.end(a); ++p)
            ns += twoOpenRule(*p);
        for (const int32_t* p = view.program.negOcc.begin(a); p != view.program.negOcc.end(a); ++p)
            ns += twoOpenRule(*p);
        ns += cc.twoOpenOfUndefined(a, true, view.assignment);
    }
#ifdef ORVEX_LOOKAHEAD_CHECK
    // Checking build: the same counts, constraint by constraint.
    int32_t byConstraint[2] = {0, 0};
    for (const int32_t* p = view.program.conPosOcc.begin(a); p != view.program.conPosOcc.end(a); ++p)
        byConstraint[0] += cc.twoOpen(*p, view.assignment);
    for (const int32_t* p = view.program.conNegOcc.begin(a); p != view.program.conNegOcc.end(a); ++p)
        byConstraint[1] += cc.twoOpen(*p, view.assignment);
    if (view.value(a) != TV_UNDEFINED || byConstraint[0] != cc.twoOpenOfUndefined(a, false, view.assignment) ||
        byConstraint[1] != cc.twoOpenOfUndefined(a, true, view.assignment)) {
        std::cerr << "two-open constraint count differs: atom " << a << std::endl;
        std::abort();
    }
#endif
}

bool LOOKAHEAD_HEURISTICS::passTurn(PT_CANDIDATE_LIST& list, int32_t a, long score, long threshold,
                                    bool& counted, int& consistent, int& failed) {
    if (view.value(a) != TV_UNDEFINED || score < threshold) return true;
    const bool recording = passMode != PASS_PLAIN;
    const long before = counts.lookaheadsPerformed;
    if (recording) passTurnAtom = a;
    bool ok = true;
    bool looked = false;
    // Counted before the lookahead: a pass whose first lookahead ends in a
    // conflict still made the choice point.
    auto look = [&]() {
        looked = true;
        if (!counted) {
            counts.choicePoints++;
            counted = true;
        }
    };
    if (!doneTrueAtTurn(a) && isPositivePT(a)) {
        look();
        ok = lookaheadCandidate(list, a, 0, consistent, failed);
    }
    // After a failed lookahead the atom may be decided.
    bool negativeOpen = passMode == PASS_INCREMENTAL || !doneFalse[ATOM_ID(a)];
    if (ok && !passAborted && negativeOpen && isNegativePT(a)) {
        look();
        ok = lookaheadCandidate(list, a, 1, consistent, failed);
    }
    if (recording && looked) {
        keptPass.noteLooked(ATOM_ID(a), static_cast<int32_t>(counts.lookaheadsPerformed - before));
    }
    return ok;
}

bool LOOKAHEAD_HEURISTICS::computePossiblyTrueLiterals(PT_CANDIDATE_LIST& list) {
    counts = {};
    const bool consistent = possiblyTrueLiterals(list);
    trials.countPass(counts);
    return consistent;
}

bool LOOKAHEAD_HEURISTICS::possiblyTrueLiterals(PT_CANDIDATE_LIST& list) {
    noteStateChanged();
    const bool regime = incrementalRegime();
    if (regime && keptPass.valid()) {
        const PASS_COUNTS before = counts;
        switch (incrementalPass(list)) {
        case INCREMENTAL_DONE:
#ifdef ORVEX_LOOKAHEAD_CHECK
            // After a failed lookahead the pass's turns read two
            // interpretations, and a whole pass over the one now would not
            // give its list: its kept outcomes are still checked one by one.
            if (passFailures == 0) checkIncrementalPass(list);
#endif
            return true;
        case INCREMENTAL_CONFLICT:
            return false;
        case INCREMENTAL_AGAIN:
            // Counted as the first round of the whole pass's loop, which
            // the whole pass now goes on with (the list is empty).
            return wholePass(list, regime, keptPass.turnsLooked() > 0);
        case INCREMENTAL_GAVE_UP:
            break;
        }
        // Nothing of it counts: the whole pass below does its work again.
        counts = before;
        list.items.clear();
    }
    return wholePass(list, regime);
}

bool LOOKAHEAD_HEURISTICS::wholePass(PT_CANDIDATE_LIST& list, bool record, bool counted) {
    passMode = record ? PASS_RECORD : PASS_PLAIN;
    struct RESET {
        LOOKAHEAD_HEURISTICS& h;
        ~RESET() { h.passMode = PASS_PLAIN; }
    } reset{*this};
    for (;;) {
        // Only atoms that are UNDEFINED now and can be possibly true take
        // part, in number order; the done bits set since the last start and
        // the scores of those atoms are reset, the rest are zero already or
        // never read.
        for (int32_t a : doneTouched) {
            doneTrue[ATOM_ID(a)] = 0;
            doneFalse[ATOM_ID(a)] = 0;
        }
        doneTouched.clear();
        if (record) {
            // What is kept describes the interpretation as it is now: the
            // changes that led here are taken in first.
            keptPass.clear();
            lookaheadCache.sync(view.program, view.assignment.trail());
            lookaheadCache.collectChanges(true);
        }
        view.assignment.sortedUndefinedAtoms(ptAtoms, ptPotential.data());
        for (int32_t a : ptAtoms) {
            positiveScore[ATOM_ID(a)] = 0;
            negativeScore[ATOM_ID(a)] = 0;
        }

        long ptCount = 0;
        long sum = 0;
        for (int32_t a : ptAtoms) {
            bool pos = !doneTrue[ATOM_ID(a)] && isPositivePT(a);
            bool neg = !doneFalse[ATOM_ID(a)] && isNegativePT(a);
            if (!pos && !neg) continue;
            int32_t& ps = positiveScore[ATOM_ID(a)];
            int32_t& ns = negativeScore[ATOM_ID(a)];
            scoreAtom(a, pos, neg, ps, ns);
            int n = (pos ? 1 : 0) + (neg ? 1 : 0);
            ptCount += n;
            sum += n * (static_cast<long>(ps) + ns);
            if (record) keptPass.setScores(ATOM_ID(a), ps, ns, n);
        }
        long threshold = passThreshold(ptCount, sum);

        int consistent = 0, failed = 0;
        for (int32_t a : ptAtoms) {
            long score = static_cast<long>(positiveScore[ATOM_ID(a)]) + negativeScore[ATOM_ID(a)];
            if (!passTurn(list, a, score, threshold, counted, consistent, failed)) {
                keptPass.invalidate();
                return false;
            }
        }
        if (record) {
            // A failed lookahead changed the interpretation in the middle of
            // the pass: kept all the same where no costs were read (see
            // kept_pass.h).
            keptPass.recordPass((failed == 0 || view.levels == 0) && lookaheadCache.enabled(), threshold, ptCount, sum);
        }
        if (consistent == 0 && failed > 0) continue;
        dropUnchoosable(list);
        // Literals forced by failed lookaheads can leave every kept
        // candidate decided while other literals are still open: look again
        // rather than take the level for a leaf.
        if (list.items.empty() && failed > 0) continue;
        break;
    }
#ifdef ORVEX_LOOKAHEAD_CHECK
    if (record && keptPass.valid()) checkKeptOrder(list);
#endif
    list.empty = list.items.empty();
    return true;
}
