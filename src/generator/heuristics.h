// LOOKAHEAD_HEURISTICS: the choice of the search's next literal.
//
// At a choice point every possibly-true literal whose score reaches the
// pass's threshold is looked ahead: assumed, propagated and undone again,
// while propagation counts what it did (note()). The records of those
// lookaheads, compared by the run's criteria, order the candidates; the
// best few make the level's list. A failed lookahead forces the complement
// of its literal. Where nothing a turn read has changed, the pass reuses
// its kept outcome (kept_pass.h, lookahead.h).
//
// The heuristics see the generator through a LOOKAHEAD_VIEW
// (lookahead_view.h): they read its program, interpretation and counters
// there, and drive it only through its LOOKAHEAD_TRIALS
// (lookahead_trials.h): open a trial, assume a literal, propagate, close
// the trial; force the complements of failed lookaheads at the level and
// propagate them; hand what a computation counted (PASS_COUNTS) to the
// generator, which adds it to its statistics. A lookahead that may share
// a forcing runs through the generator's SHARED_FORCING
// (shared_forcing.h) with its watch on;
// propagation reports its forcings there, and the generator queues the
// event of one taken over. Propagation also counts what it does into the
// running lookahead's record (note()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "generator/ids.h"
#include "generator/kept_pass.h"
#include "generator/heuristic_records.h"
#include "generator/lookahead.h"
#include "generator/lookahead_trials.h"
#include "generator/lookahead_view.h"
#include "generator/weak_costs.h"

class SHARED_FORCING;


class LOOKAHEAD_HEURISTICS {
public:
    // The criteria and their combination come from the generator's
    // settings; `levels` is the run's number of weak-constraint levels.
    // `trials` and `forcing` are the generator's, and only addresses are
    // taken here.
    LOOKAHEAD_HEURISTICS(const LOOKAHEAD_VIEW& generatorView, LOOKAHEAD_TRIALS& trials, SHARED_FORCING& forcing,
                         int levels);
    LOOKAHEAD_HEURISTICS(const LOOKAHEAD_HEURISTICS&) = delete;
    LOOKAHEAD_HEURISTICS& operator=(const LOOKAHEAD_HEURISTICS&) = delete;

    // ---- per run ----
    // The per-atom tables, once the generator's occurrence lists are built.
    void start(size_t atomCount);
    // The kept lookahead outcomes and pass, when the search begins; the
    // lookahead cache records the reads of the weak constraints and of the
    // unfounded-set check (null when the run has none).
    void startSearch(int atomCount, GENERATOR_WEAK_CONSTRAINTS* weak, UNFOUNDED_SET_CHECK* unfounded);
    void release();

    // ---- choice points ----
    // The level's candidates, best first (list.empty when there are none);
    // false when the interpretation became inconsistent. What it counted
    // goes to the generator's statistics.
    bool computePossiblyTrueLiterals(PT_CANDIDATE_LIST& list);
    // Drops the front candidates that can no longer be chosen.
    void dropUnchoosable(PT_CANDIDATE_LIST& list);
    // Whether the candidate's own literal goes before its complement.
    bool positiveFirst(const PT_CANDIDATE& c);

    // ---- hooks of propagation ----
    void note(HEURISTIC_FIELD field, int32_t by = 1) { propagationRecord.v[field] += by; }
    void noteSatisfiedWeight(int level, uint64_t weight) { propagationRecord.addSatisfiedWeight(level, weight); }
    // The value trail was undone to `length` entries.
    void noteUndo(size_t length) { lookaheadCache.noteUndo(length); }

    // ---- the order of candidates ----
    // Whether every criterion orders by one value per candidate.
    bool candidatesKeyed();
    void setCandidateKey(PT_CANDIDATE& c);
    // > 0 when x is the better candidate, 0 when neither is.
    int compareCandidates(const PT_CANDIDATE& x, const PT_CANDIDATE& y);
    // The two ways compareCandidates can take: by the keys setCandidateKey
    // worked out, and by the criteria pair by pair.
    int compareKeys(const PT_CANDIDATE& x, const PT_CANDIDATE& y) const;
    int compareByCriteria(const PT_CANDIDATE& x, const PT_CANDIDATE& y);
    // Bounded insertion into the list: later candidates first among equals.
    void insertCandidate(PT_CANDIDATE_LIST& list, PT_CANDIDATE&& c);

private:
    const LOOKAHEAD_VIEW view;  // the generator, as the lookahead sees it
    LOOKAHEAD_TRIALS& trials;   // and how it changes it
    SHARED_FORCING& forcing;
    const std::vector<unsigned> criteria;
    const std::vector<unsigned> combination;
    RECORD_COST_POOL recordCostPool;  // the costs of every record below
    HEURISTIC_COUNTERS propagationRecord;
    HEURISTIC_COUNTERS positiveRecord;
    HEURISTIC_COUNTERS negativeRecord;
    COMPARISON_SCRATCH comparisonScratch;
    int candidateKeyed = -1;  // -1 not known yet; 1 when every criterion orders by one value
    // When keyed: each criterion split once into its base, its sign and
    // the combination of its complementary records; a cost criterion takes
    // one key per level.
    struct KEY_CRITERION {
        unsigned base;
        bool negate;
        unsigned combination;
        bool costs;
    };
    std::vector<KEY_CRITERION> keyCriteria;
    size_t keyCount = 0;
    bool costKeysExact() const;
    bool keyableCosts(unsigned base, unsigned combination) const;
    // The running cost of the current epoch (see PT_CANDIDATE::costEpoch).
    uint32_t costEpoch = 0;
    std::vector<uint64_t> epochCost;
    uint32_t currentCostEpoch();
    // Scratch of setCandidateKey: the candidate with its running cost left out.
    PT_CANDIDATE costFree;
    HEURISTIC_COUNTERS costFreeCombined;
    // A kept candidate's costs: its two records' as the cache keeps them.
    std::vector<uint64_t> candidateCosts;
    const uint64_t* keptCosts(const PT_CANDIDATE& c);

    // Per atom. Only the entries of the atoms a computation looks at are
    // reset, so that a choice costs what it touches, not the atom count.
    ID_VECTOR<ATOM_ID, uint8_t> doneTrue, doneFalse;
    std::vector<int32_t> doneTouched;  // atoms whose done bits may be set
    ID_VECTOR<ATOM_ID, int32_t> positiveScore, negativeScore;
    std::vector<int32_t> ptAtoms;  // the atoms examined by one pass, in number order
    // Atoms that can ever be possibly true: in some head or negative body,
    // or aggregate atoms.
    ID_VECTOR<ATOM_ID, uint8_t> ptPotential;

    // The lookaheads.
    LOOKAHEAD_CACHE lookaheadCache;          // lookahead outcomes whose reads did not change
    // A record's costs as the cache keeps them (what the lookahead added to
    // `running`, then the weights it satisfied), in costWords; null without
    // levels. And back, at the running cost now.
    std::vector<uint64_t> costWords, runningBefore;
    const uint64_t* recordCosts(const HEURISTIC_COUNTERS& r, const std::vector<uint64_t>& running);
    void setRecordCosts(HEURISTIC_COUNTERS& r, const uint64_t* costs) const;
#ifdef ORVEX_LOOKAHEAD_CHECK
    HEURISTIC_COUNTERS keptCheck;
#endif
    std::vector<int32_t> lookaheadAssigned;  // the atoms one lookahead assigned
    std::vector<std::pair<int32_t, int32_t>> failedLookaheads;  // (value, atom) they force
    bool lookaheadResultsReusable() const;
    bool lookahead(int atom, int value);
    bool runLookahead(int atom, int value, bool keep);
    // Failed lookaheads found from the weak constraints alone: only where
    // the propagation they save leaves nothing behind once undone, without
    // aggregates (whose lookaheads share forcings) and without the
    // unfounded-set check (whose undo gives sources back).
    bool costShortcut = false;
    bool failsAtWeakConstraints(int atom, int value, bool keep);
    bool fullLookahead(int atom, int value, bool keep);

    // The forcing of a whole aggregate shared by the lookaheads of a pass
    // (shared_forcing.h), run by the generator's part of that name.
    void noteStateChanged();
#ifdef ORVEX_LOOKAHEAD_CHECK
    void checkSharedLookahead(int atom, int value, bool failed);
#endif
    bool lookaheadBothPolarities(int atom, int polarity, HEURISTIC_COUNTERS* literal, HEURISTIC_COUNTERS* complement);
    bool applyFailedLookaheads();
    bool lookaheadCandidate(PT_CANDIDATE_LIST& list, int atom, int polarity, int& consistent, int& failed);

    // The pass.
    // What the passes of the computation running counted; the whole pass,
    // the incremental pass and the kept turns they take add to it.
    PASS_COUNTS counts;
    bool possiblyTrueLiterals(PT_CANDIDATE_LIST& list);
    // One atom's turn of the pass; false when the interpretation became
    // inconsistent.
    bool passTurn(PT_CANDIDATE_LIST& list, int32_t atom, long score, long threshold, bool& counted, int& consistent,
                  int& failed);
    // `counted`: the choice point was counted already (by a first round
    // that an incremental pass did).
    bool wholePass(PT_CANDIDATE_LIST& list, bool record, bool counted = false);
    // An atom's scores for the polarities it is possibly true in: the rules
    // and constraints that come down to two open literals with it.
    void scoreAtom(int32_t atom, bool positive, bool negative, int32_t& ps, int32_t& ns) const;
    long passThreshold(long ptCount, long sum) const;
    bool isPositivePT(int atom) const;
    bool isNegativePT(int atom) const;
    int compareRecords(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y);

    // The pass redone only where its inputs changed (kept_pass.h): while
    // recording, each turn's contribution is kept; an incremental pass
    // redoes the changed turns and takes the list from the kept order.
    enum PASS_MODE { PASS_PLAIN, PASS_RECORD, PASS_INCREMENTAL };
    PASS_MODE passMode = PASS_PLAIN;
    int32_t passTurnAtom = -1;  // the turn running, while recording
    uint32_t passPosition = 0;  // the candidate's position within the turn
    bool passAborted = false;   // an incremental turn met a failed lookahead it cannot go on from
    int passFailures = 0;       // failed lookaheads of the last incremental pass
    KEPT_PASS keptPass;
    std::vector<int32_t> passDirty, passDone;
    std::vector<KEPT_PASS::ENTRY_ID> passBest;
    bool incrementalRegime();
    // An incremental pass either gives the whole pass's list, or met the
    // conflict the whole pass meets, or ended as the whole pass's first
    // round does when its loop goes round again; or it gave up, having
    // changed nothing, and the whole pass is run instead.
    enum INCREMENTAL_OUTCOME { INCREMENTAL_DONE, INCREMENTAL_CONFLICT, INCREMENTAL_AGAIN, INCREMENTAL_GAVE_UP };
    INCREMENTAL_OUTCOME incrementalPass(PT_CANDIDATE_LIST& list);
    // Its steps: the turns that what changed reaches marked dirty (false past
    // the limit), their scores and the threshold (false past the limit),
    // the dirty turns redone; a conflict at a turn.
    inline bool markChangedTurns();
    inline bool rescoreChangedTurns();
    inline INCREMENTAL_OUTCOME redoChangedTurns(PT_CANDIDATE_LIST& list, const PASS_COUNTS& before);
    INCREMENTAL_OUTCOME conflictAtTurn(PT_CANDIDATE_LIST& list, ATOM_ID turn, int failed, const PASS_COUNTS& before);
    inline void markChangedReads(int32_t atom, bool oldSelf, int32_t oldClaim);
    size_t dirtyLimit() const;
    inline void markTurn(int32_t atom);
    void unmarkTurns();
    // An incremental pass that meets a failed lookahead gives up with
    // weak-constraint levels (such a pass is not kept, kept_pass.h) and
    // under the unfounded-set check.
    bool incrementalPassGivesUp() const;
    // After a failed lookahead at `turn` in an incremental pass: the later
    // turns that what it forced reaches are redone too.
    void markReachedAfterFailure(int32_t turn, size_t changedFrom);
    bool doneTrueAtTurn(int32_t atom) const;
    void markDone(int32_t atom, int polarity);
    void markClaim(int32_t other);
    void markLaterTurn(int32_t atom);
    void markClaimersAfter(int32_t atom, int32_t turn);
    void keptToList(PT_CANDIDATE_LIST& list);
    void checkIncrementalPass(const PT_CANDIDATE_LIST& list);
    void checkKeptOrder(const PT_CANDIDATE_LIST& list);
};
