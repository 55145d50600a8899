// One lookahead: a literal assumed, propagated and undone, or its kept
// outcome; the complements of failed ones forced; a candidate's lookaheads.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/heuristics.h"
#include "generator/occurrences.h"
#include "generator/rules.h"
#include "generator/settings.h"
#include "generator/shared_forcing.h"
#include "generator/unfounded.h"
#include "generator/weak_costs.h"
#include "program/ground.h"

// ------------------------------------------------------------ lookahead

static_assert(std::tuple_size<LOOKAHEAD_CACHE::RECORD>::value == HC_FIELD_COUNT, "a kept record holds every field");

// Decided when a search starts, since startSearch passes the answer to the cache. With the
// unfounded-set check on, results are kept only as long as multiHeadSources() is false.
bool LOOKAHEAD_HEURISTICS::lookaheadResultsReusable() const {
    return view.settings.heuristics && !(view.unfoundedChecking && view.unfounded.multiHeadSources());
}

// Returns true when assuming the value fails. On success the heuristic record is left in
// propagationRecord, where callers must copy it before the next lookahead overwrites it. Failure
// also puts the complement in failedLookaheads, whether the result was kept or computed, so
// applyFailedLookaheads need not know which it was.
bool LOOKAHEAD_HEURISTICS::lookahead(int atom, int value) {
    const bool reuse = lookaheadCache.enabled();
    if (reuse) {
        // Must come before find: the trail's changes have to reach the cache first, or a result
        // resting on an older interpretation could be returned.
        lookaheadCache.sync(view.program, view.assignment.trail());
        bool keptFailed = false;
        LOOKAHEAD_CACHE::RECORD kept;
        const uint64_t* keptCosts = nullptr;
        if (lookaheadCache.find(atom, value, keptFailed, kept, keptCosts)) {
#ifndef ORVEX_LOOKAHEAD_CHECK
            std::copy(kept.begin(), kept.end(), propagationRecord.v);
            setRecordCosts(propagationRecord, keptCosts);
            if (keptFailed) failedLookaheads.emplace_back(value == TV_FALSE ? TV_MUST_BE_TRUE : TV_FALSE, atom);
            return keptFailed;
#else
            // Checking build: run it anyway and compare.
            HEURISTIC_COUNTERS& rebuilt = keptCheck;
            setRecordCosts(rebuilt, keptCosts);
            // Run with keep false, so the comparison does not store a new result over the one
            // being compared. runLookahead lists a failure itself, which is why this branch adds
            // nothing to failedLookaheads.
            bool failed = runLookahead(atom, value, false);
            bool same = failed == keptFailed && std::equal(kept.begin(), kept.end(), propagationRecord.v);
            // A failed lookahead's costs are never read.
            if (!failed && HEURISTIC_COUNTERS::compareCosts(rebuilt, propagationRecord, true) != 0) same = false;
            if (!failed && HEURISTIC_COUNTERS::compareCosts(rebuilt, propagationRecord, false) != 0) same = false;
            if (!same) {
                std::cerr << "kept lookahead differs: atom " << atom << " value " << value << std::endl;
                std::abort();
            }
            return failed;
#endif
        }
    }
    return runLookahead(atom, value, reuse);
}

// Packs the costs as 2n words: for each level first the lookahead cost less the running cost, then
// the satisfied sums unchanged. Storing the difference lets a result be used again under another
// running cost: running 7 and lookahead 10 keep 3, which setRecordCosts turns into 15 once the
// running cost is 12. The pointer leads into costWords and holds only until the next call; it is
// null when the record has no costs.
const uint64_t* LOOKAHEAD_HEURISTICS::recordCosts(const HEURISTIC_COUNTERS& r, const std::vector<uint64_t>& running) {
    if (!r.hasCosts()) return nullptr;
    const size_t n = r.costs.levels();
    costWords.resize(2 * n);
    for (size_t l = 0; l < n; ++l) {
        costWords[l] = r.costs.lookahead()[l] - (l < running.size() ? running[l] : 0);
        costWords[n + l] = r.costs.satisfied()[l];
    }
    return costWords.data();
}

// The inverse of recordCosts, adding the running cost as it is now. Levels beyond the end of the
// running sums count as 0 in both, and unsigned wrap-around in the difference cancels in the
// addition. Without kept costs the record's own are left as they were.
void LOOKAHEAD_HEURISTICS::setRecordCosts(HEURISTIC_COUNTERS& r, const uint64_t* costs) const {
    if (!r.hasCosts() || !costs) return;
    const std::vector<uint64_t>& running = view.interp->cost.sums;
    const size_t n = r.costs.levels();
    for (size_t l = 0; l < n; ++l) {
        r.costs.lookahead()[l] = (l < running.size() ? running[l] : 0) + costs[l];
        r.costs.satisfied()[l] = costs[n + l];
    }
}

// Tries the cheapest way first: the bound on weak constraints, then an outcome derived by the
// shared forcing, then full propagation. Only the last can store a result in the cache.
bool LOOKAHEAD_HEURISTICS::runLookahead(int atom, int value, bool keep) {
    bool failed;
    if (costShortcut && view.weak.boundSet() && failsAtWeakConstraints(atom, value, keep)) [[unlikely]] {
        failed = true;
    } else {
        // A negative answer means nothing was derived, 0 a consistent lookahead, anything else a
        // failed one. A lookahead to be kept skips this, because the cache needs the reads and
        // assigned atoms that only fullLookahead collects.
        const int derived = keep ? -1 : forcing.lookahead(view, trials, atom, value, propagationRecord);
        if (derived >= 0) {
            failed = derived != 0;
#ifdef ORVEX_LOOKAHEAD_CHECK
            checkSharedLookahead(atom, value, failed);
#endif
        } else {
            forcing.watch(forcing.possible(view));
            failed = fullLookahead(atom, value, keep);
            forcing.watch(false);
        }
    }
    // The complement of what was assumed: a failed TV_FALSE asks for TV_MUST_BE_TRUE, a failed
    // true value for TV_FALSE.
    if (failed) failedLookaheads.emplace_back(value == TV_FALSE ? TV_MUST_BE_TRUE : TV_FALSE, atom);
    return failed;
}

#ifdef ORVEX_LOOKAHEAD_CHECK
void LOOKAHEAD_HEURISTICS::checkSharedLookahead(int atom, int value, bool failed) {
    // Checking build: the lookahead in full gives the same outcome.
    LOOKAHEAD_CACHE::RECORD derived;
    // Copied first because fullLookahead zeroes and refills propagationRecord.
    std::copy(propagationRecord.v, propagationRecord.v + HC_FIELD_COUNT, derived.begin());
    const bool full = fullLookahead(atom, value, false);
    // A failed lookahead's record is never read.
    if (full != failed || (!failed && !std::equal(derived.begin(), derived.end(), propagationRecord.v))) {
        std::cerr << "shared forcing differs: atom " << atom << " value " << value << std::endl;
        std::abort();
    }
}
#endif

// Whether a lookahead fails at its own weak constraints, with no need to
// propagate (runLookahead lists it as failed). Out of line: most searches
// never take it.
[[gnu::noinline]] bool LOOKAHEAD_HEURISTICS::failsAtWeakConstraints(int atom, int value, bool keep) {
    const OCC_LIST& weak = value == TV_FALSE ? view.weakNegOcc : view.weakPosOcc;
    if (!view.weak.completionReachesBound({weak.begin(atom), weak.end(atom)})) return false;
#ifdef ORVEX_LOOKAHEAD_CHECK
    if (!fullLookahead(atom, value, false)) {
        std::cerr << "cost bound differs: atom " << atom << " value " << value << std::endl;
        std::abort();
    }
#endif
    // Nothing read is recorded: a pass that kept its turns does this one
    // again.
    if (keep) lookaheadCache.leaveOut(atom, value);
    return true;
}

bool LOOKAHEAD_HEURISTICS::fullLookahead(int atom, int value, bool keep) {
    const LOOKAHEAD_TRIALS::TRIAL trial = trials.openTrial();
    propagationRecord.zero();
    // Taken before the assumption, since propagation may move the running cost and the kept costs
    // are relative to the one the trial started from.
    if (keep && propagationRecord.hasCosts()) runningBefore = view.interp->cost.sums;
    if (keep) lookaheadCache.beginReads();
    trials.assumeTrial(atom, value);
    bool failed = !trials.propagateTrial();
    // The cost and the trail below must be read before closeTrial, which undoes the trial.
    propagationRecord.setLookaheadCost(view.interp->cost);
    if (keep) {
        std::vector<int32_t>& assigned = lookaheadAssigned;
        assigned.clear();
        const LOOKAHEAD_CACHE::TRAIL& trail = view.assignment.trail();
        // Entries from trailMark on are those this trial added, the assumed literal among them.
        for (size_t i = trial.trailMark; i < trail.size(); ++i) assigned.push_back(trail[i].atom.value());
        LOOKAHEAD_CACHE::RECORD record;
        std::copy(propagationRecord.v, propagationRecord.v + HC_FIELD_COUNT, record.begin());
        lookaheadCache.keep(atom, value, failed, record, assigned, recordCosts(propagationRecord, runningBefore));
    }
    trials.closeTrial(trial);
    return failed;
}

void LOOKAHEAD_HEURISTICS::noteStateChanged() { forcing.stateChanged(); }

// Polarity 0 tries the atom chosen true and then false; polarity 1 tries false and then
// must-be-true. A null pointer skips its side, and a failed literal skips the complement. When
// this returns false, the complement's record is never written, though the literal's may have
// been.
bool LOOKAHEAD_HEURISTICS::lookaheadBothPolarities(int atom, int polarity, HEURISTIC_COUNTERS* literal,
                                                   HEURISTIC_COUNTERS* complement) {
    size_t chosenLength = view.chosenAtoms.size();
    bool failed = false;
    if (literal) {
        counts.lookaheadsPerformed++;
        failed = lookahead(atom, polarity == 0 ? TV_CHOSEN_TRUE : TV_FALSE);
        if (failed)
            counts.inconsistentLookaheads++;
        else
            *literal = propagationRecord;
    }
    if (complement && !failed) {
        counts.lookaheadsPerformed++;
        failed = lookahead(atom, polarity == 0 ? TV_FALSE : TV_MUST_BE_TRUE);
        if (failed)
            counts.inconsistentLookaheads++;
        else
            *complement = propagationRecord;
    }
    trials.forgetChosenSince(chosenLength);
    return !failed;
}

// Forces the listed complements and propagates them for good, outside any trial. False means a
// conflict: an atom already has the opposite value, or propagation fails. The list is emptied on
// every path, so no literal is applied twice.
bool LOOKAHEAD_HEURISTICS::applyFailedLookaheads() {
    noteStateChanged();
    for (const auto& [kind, atom] : failedLookaheads) {
        int v = view.value(atom);
        if (kind == TV_FALSE) {
            if (v == TV_UNDEFINED)
                trials.forceLiteral(atom, TV_FALSE);
            else if (v != TV_FALSE) {
                failedLookaheads.clear();
                return false;
            }
        } else {
            if (v == TV_UNDEFINED)
                trials.forceLiteral(atom, TV_MUST_BE_TRUE);
            else if (v == TV_FALSE) {
                failedLookaheads.clear();
                return false;
            }
        }
    }
    failedLookaheads.clear();
    if (!trials.propagateTrial()) return false;
    // The later turns of a recording or incremental pass read the
    // interpretation as it is now. Taken in at once, what these literals
    // changed is listed for the later turns of an incremental pass and for
    // the next pass, even when undoing takes them back before any sync sees
    // them.
    if (passMode != PASS_PLAIN) lookaheadCache.sync(view.program, view.assignment.trail());
    return true;
}

// Returns false only when forcing the failed literals ends in a conflict. True also covers an
// aborted incremental pass, so the caller has to look at passAborted as well.
bool LOOKAHEAD_HEURISTICS::lookaheadCandidate(PT_CANDIDATE_LIST& list, int atom, int polarity, int& consistent,
                                              int& failed) {
    markDone(atom, polarity);
    bool complpt = view.settings.complementaryLookahead;
    if (!lookaheadBothPolarities(atom, polarity, &positiveRecord, complpt ? &negativeRecord : nullptr)) {
        failed++;
        if (incrementalPassGivesUp()) {  // the whole pass is run instead
            passAborted = true;
            // The whole pass starts over from here, so complements left in the list would be
            // applied in a later turn that did not find them.
            failedLookaheads.clear();
            return true;
        }
        return applyFailedLookaheads();
    }
    consistent++;
    {
        // Candidates of one turn are numbered in the order they arise: 0 for the positive literal,
        // 1 for the other head atom below, 2 for the negative literal.
        passPosition = polarity == 0 ? 0 : 2;
        PT_CANDIDATE c;
        c.atom = atom;
        c.polarity = polarity;
        c.positive = positiveRecord;
        c.hasNegative = complpt;
        if (complpt) c.negative = negativeRecord;
        insertCandidate(list, std::move(c));
    }
    if (!complpt || polarity != 0 || view.support[ATOM_ID(atom)] != 1) return true;

    // The only rule that can still support the atom: when it has exactly one
    // other open head atom, making the atom false makes that one true.
    int found = -1;
    for (const int32_t* p = view.program.headOcc.begin(atom); p != view.program.headOcc.end(atom); ++p)
        if (view.program.ruleCounters.canSupport(*p, atom)) {
            found = *p;
            break;
        }
    if (found < 0) return true;
    const RULE_COUNTERS::COUNTS& s = view.program.ruleCounters.counts(found);
    // Two open head atoms are this atom and one other; with more, making this one false would not
    // settle which is true.
    if (s.openHead != 2 || !s.bodyComplete()) return true;
    int other = -1;
    for (int32_t h : view.program.ruleCounters.heads(found))
        if (h != atom && view.value(h) == TV_UNDEFINED) {
            other = h;
            break;
        }
    if (other < 0 || doneTrueAtTurn(other)) return true;
    markClaim(other);
    // If this rule is also the other atom's only support, making the other false leaves this atom
    // as the true one, so its positive record serves and no lookahead is run. Otherwise the record
    // is replaced below.
    HEURISTIC_COUNTERS otherNegative = positiveRecord;
    if (view.support[ATOM_ID(other)] != 1) {
        counts.lookaheadsPerformed++;
        if (lookahead(other, TV_FALSE)) {
            counts.inconsistentLookaheads++;
            failed++;
            if (incrementalPassGivesUp()) {
                passAborted = true;
                failedLookaheads.clear();
                return true;
            }
            return applyFailedLookaheads();
        }
        consistent++;
        otherNegative = propagationRecord;
    }
    PT_CANDIDATE c;
    passPosition = 1;
    c.atom = other;
    c.polarity = 0;
    // The roles swap: this atom false is the other atom true, so the negative record found above
    // is the other's positive one.
    c.positive = negativeRecord;
    c.hasNegative = true;
    c.negative = otherNegative;
    insertCandidate(list, std::move(c));
    return true;
}
