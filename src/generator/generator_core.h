// GENERATOR_CORE: the machinery behind MODEL_GENERATOR (model_generator.h),
// for the generator's own parts and its unit tests.
//
// Propagation runs over a five-valued interpretation (UNDEFINED, FALSE,
// MUST_BE_TRUE, TRUE, CHOSEN_TRUE) with counters per rule and constraint and
// a support counter per atom; every change of a counter is trailed and
// undone level by level. Everything is indexed by dense integers: rules,
// constraints and atoms are numbers, occurrence lists are flat arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <ostream>
#include <vector>

#include "program/ground.h"
#include "program/rule.h"
#include "program/timer.h"
#include "generator/aggregate_propagation.h"
#include "generator/aggregates.h"
#include "generator/assignment.h"
#include "generator/choice_cursor.h"
#include "generator/constraints.h"
#include "generator/heuristics.h"
#include "generator/leaf_dependents.h"
#include "generator/lookahead_trials.h"
#include "generator/model_generator.h"
#include "generator/occurrences.h"
#include "generator/rules.h"
#include "generator/settings.h"
#include "generator/shared_forcing.h"
#include "generator/statistics.h"
#include "generator/unfounded.h"
#include "generator/weak_costs.h"

// The run's flags, from the settings.
constexpr int MG_HEAD_CYCLE_FREE = 0x1;
constexpr int MG_MODEL_CHECKING = 0x2;
constexpr int MG_UNFOUNDED_SET_CHECKING = 0x4;

// One level of the search: its choice and what is left to try there.
struct SEARCH_FRAME {
    PT_CANDIDATE_LIST list;      // with heuristics: the candidates, best first
    int rule = 0;                // without heuristics: where the choice was found
    int atom = -1;
    bool negativeLiteral = false;
    bool fromList = false;       // the choice is the front of the list
    bool firstBranch = false;    // a branch of this level propagated
    bool complemented = false;   // the branch took the complement first
    size_t chosenLength = 0;     // chosen atoms before the branch
};

// The aggregate propagation hands what it decides to the core through
// AGGREGATE_FORCING (aggregate_propagation.h), which the core implements.
class GENERATOR_CORE final : public LOOKAHEAD_TRIALS, public AGGREGATE_FORCING {
public:
    GENERATOR_CORE(MODEL_GENERATOR& face, const std::vector<GROUND_RULE>& rules,
                   const std::vector<GROUND_CONSTRAINT>& constraints,
                   const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints, const GENERATOR_SETTINGS& settings);
    ~GENERATOR_CORE();
    GENERATOR_CORE(const GENERATOR_CORE&) = delete;
    GENERATOR_CORE& operator=(const GENERATOR_CORE&) = delete;

    // What MODEL_GENERATOR offers, carried out here.
    void computeAnswerSets();
    void printDeterministicConsequences(bool wellFounded);
    void printTimings(std::ostream& os);
    void printSearchStatistics(std::ostream& os);

    // ---- what the callbacks and the driver see, held by the face ----
    MODEL_GENERATOR& face;  // handed to the callbacks
    int& stopState;
    long& answerSetsComputed;
    long& answerSetsPrinted;
    bool& optimumKnown;
    COST& callerCost;
    std::unique_ptr<INTERPRETATION>& savedModel;
    TIMER& totalTimer;
    TIMER& firstAnswerTimer;
    TIMER& callbackTimer;

private:
    // An atom decided: assigned, and its event queued.
    void setFalse(int atom);
    void setMustBeTrue(int atom);
    void setTrue(int atom);
    void setChosenTrue(int atom);
    friend class AGGREGATE_FORCING;

    // The generator's own parts are handed what they read and write (the
    // unfounded-set check its PROGRAM, the weak constraints their VIEW, the
    // aggregate propagation its VIEW and the core as AGGREGATE_FORCING, the lookahead
    // its LOOKAHEAD_VIEW). The unit tests drive propagation level by level
    // through a probe of their own.
    friend class GENERATOR_PROBE;

    // ---- inputs ----
    const std::vector<GROUND_RULE>& rules;
    const std::vector<GROUND_CONSTRAINT>& constraints;
    const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints;
    const CONJUNCTION* query;
    const ATOMSET* edb;
    const ATOMSET* facts;
    const GENERATOR_SETTINGS settings;
    int flags = 0;
    MODEL_CALLBACK callback = nullptr;
    MODEL_FILTER_CALLBACK filter = nullptr;

    // ---- optimisation ----
    bool costChanged = false;
    int levels = 0;
    COST costBound;
    COST bestCost;

    // ---- search state ----
    int level = 0;
    bool inconsistent = false;
    bool wellFounded = false;

    // ---- statistics ----
    SEARCH_STATISTICS stats;

    // ---- timers ----
    TIMER initTimer;          // never started
    TIMER wellFoundedTimer;   // never started
    TIMER depgraphTimer;
    TIMER totalCheckTimer;
    TIMER partialCheckTimer;
    TIMER quickCheckTimer;    // never started
    TIMER ptTimer;

    // ---- the ground dependency graph (owned) ----
    std::unique_ptr<DEPGRAPH> graph;
    int hcfCache = -1;
    bool isHeadCycleFree();

    // ---- per-run structures ----
    int atomCount = 0;
    ASSIGNMENT assignment;
    INTERPRETATION* interp = nullptr;  // the assignment's, while a run lasts
    bool trailing() const { return assignment.trailing(); }

    // The rules: literals and counts.
    RULE_COUNTERS ruleCounters;
    CONSTRAINT_COUNTERS constraintCounters;
    // The weak constraints: literals, states, and their bounding by bestCost.
    // (The trails are named before they are built: only their addresses
    // are taken.)
    GENERATOR_WEAK_CONSTRAINTS weak{
        {assignment, trail16, trail32, level, bestCost, optimumKnown, wellFounded, costChanged}};

    OCC_BLOCK occurrences;
    const OCC_LIST headOcc{occurrences, OCC_HEAD}, posOcc{occurrences, OCC_POSITIVE_BODY},
        negOcc{occurrences, OCC_NEGATIVE_BODY}, conPosOcc{occurrences, OCC_CONSTRAINT_POSITIVE},
        conNegOcc{occurrences, OCC_CONSTRAINT_NEGATIVE}, weakPosOcc{occurrences, OCC_WEAK_POSITIVE},
        weakNegOcc{occurrences, OCC_WEAK_NEGATIVE};
    ID_VECTOR<ATOM_ID, int32_t> support;
    ID_VECTOR<ATOM_ID, uint8_t> isAggregateAtom;
    // The aggregate propagation, with the generator's own copies of the
    // aggregate functions and their elements (none when the program has
    // no aggregate atom) and their trail.
    // While a lookahead may share the forcing of a whole aggregate with the
    // others of its pass (shared_forcing.h), its watch is on: the forcings
    // are reported, and one the shared forcing takes over leaves its
    // elements UNDEFINED and queues a single event in their place, which
    // moves the bound by all of them.
    SHARED_FORCING forcing;
    AGGREGATE_PROPAGATION aggregation{{assignment, level, wellFounded, forcing, *this}};
    ID_VECTOR<ATOM_ID, int32_t> atomComponent;  // -1 outside the graph
    ID_VECTOR<COMPONENT_ID, uint8_t> componentCyclicNonDisjunctive;
    ID_VECTOR<COMPONENT_ID, uint8_t> componentCyclicDisjunctive;
    // Per atom: not an aggregate atom, and in a cyclic disjunctive
    // component (one read where propagation counts such atoms made true).
    ID_VECTOR<ATOM_ID, uint8_t> inDisjunctiveCycle;

    // The counter trails: rule and constraint counters (16-bit fields in
    // the record layout they come from), support counters.
    COUNTER_TRAIL trail16, trail32;
    void setTrailArrays();

    // Queues.
    // (kind, atom); propagate() drains it and leaves it empty.
    STACK<std::pair<int32_t, int32_t>> events;
    bool unfoundedChecking = false;
    UNFOUNDED_SET_CHECK unfounded;         // with its queue of components to check
    std::vector<int32_t> unfoundedAtoms;   // what one check found unfounded

    // Chosen-true atoms.
    ID_VECTOR<ATOM_ID, uint8_t> chosenTrue;
    std::vector<int32_t> chosenAtoms;

    // Search bookkeeping.
    int lastCheckLevel = 0;
    int lastLeafLevel = 0;

    std::vector<int32_t> leafAtoms;
    LEAF_DEPENDENTS leafDependents;

    // No aggregate atom at all: element updates and the leaf's second pass
    // have nothing to do.
    bool anyAggregateAtom = false;
    // No weak constraint at all: the handlers skip their weak lists.
    bool anyWeakConstraint = false;

    // ---- set-up ----
    void initDataStructures();
    void initRules();
    void initWeakConstraints();
    void releaseDataStructures();
    void undoTrailsTo(int target);
    void openLevel();
    void undoLevel(size_t chosenLength);

    // ---- propagation ----
    bool propagate();
    bool computeDeterministicConsequences();
    // The atom's line is fetched as the event is queued: its handler reads
    // it first, after the events before it.
    void enqueueEvent(int kind, int atom) {
        __builtin_prefetch(occurrences.start.data() + occurrences.at(ATOM_ID(atom), 0));
        events.emplace_back(kind, atom);
    }
    void assign(int atom, int value) { assignment.assign(atom, value); }
    void forceHead(int atom);
    // The occurrence lists of the atom of the next event, whose line was
    // fetched when it was queued, and the state of the first aggregate it
    // is an element of.
    void prefetchOccurrences(int atom) const {
        const ATOM_OCCURRENCES occ = occurrences.of(atom);
        __builtin_prefetch(occ.items + occ.start[0]);
        aggregation.prefetchElement(occ, atom);
    }
    bool propagateFalse(int atom);
    bool propagateMustBeTrue(int atom);
    bool propagateTrue(int atom);
    bool propagateChosenTrue(int atom);
    template <int EVENT>
    bool propagateEvent(int atom);
    bool bodyBecomesFalse(int rule);
    bool headBecomesTrue(int rule, int atom);
    bool releaseSupportedHead(int rule);
    bool releaseRuleSupport(int rule, int trueHead);
    bool inferFromRule(int rule);
    bool inferSupportedHead(int rule);
    bool forceSingleSupport(int atom);
    bool constraintsLiteralTrue(const ATOM_OCCURRENCES& occ, bool negative);
    void constraintsSatisfied(const ATOM_OCCURRENCES& occ, bool negative);
    // The literal (atom << 1 | negated) made false, for a constraint or a
    // weak constraint.
    void forceConstraintLiteral(int32_t literal);
    bool weakLiteralTrue(int w, bool negative);
    // The open literals of the weak constraints listed (kept out of
    // propagate's loop, like the listing).
    [[gnu::noinline]] void forceWeakLiterals(std::span<const int32_t> listed);
    void queueComponentOf(int atom);
    void clearComponentQueue();
    void setSupport(int atom, int32_t value) {
        int32_t& s = support[ATOM_ID(atom)];
        if (trailing()) trail32.push(T32_SUPPORT, &s, level);
        s = value;
    }
    bool literalFalse(int atom, bool negative) const;
    int value(int atom) const { return assignment.value(atom); }
    // What propagation did, for the lookahead heuristics.
    void note(HEURISTIC_FIELD field, int32_t by = 1) { heuristics.note(field, by); }

    // The aggregate tables as the lookahead reaches them.
    const AGGREGATE_TABLES aggregates{aggregation};

    // ---- heuristics ----
    // Built after everything its view names.
    LOOKAHEAD_HEURISTICS heuristics{lookaheadView(), *this, forcing, levels};

    // ---- unfounded sets ----
    bool checkUnfoundedComponent(int component);

    // ---- search ----
    std::vector<SEARCH_FRAME> frames;  // the levels of the search, reused
    // Where a step leaves its level.
    enum class LEVEL_OUTCOME : uint8_t {
        CHOICE,    // a choice to branch on
        DONE,      // nothing left to try: the parent goes on
        // Done, and a check failed (the leaf's, the forwards partial check
        // on entering, or the one on backing up): the parent checks again.
        REJECTED,
        STOP,      // a callback ended the search
    };
    // What the choose step found: a choice in the frame, none (a leaf), or
    // a level the lookahead found inconsistent.
    enum class CHOICE : uint8_t { FOUND, NONE, CONFLICT };
    // The loop over the steps below; each works on one frame.
    void search();
    LEVEL_OUTCOME enterLevel(size_t index);
    LEVEL_OUTCOME chooseOrComplete(SEARCH_FRAME& frame, bool first);
    CHOICE choose(SEARCH_FRAME& frame, bool first);
    bool chooseWaitingNegated(SEARCH_FRAME& frame);
    bool branch(SEARCH_FRAME& frame);
    LEVEL_OUTCOME backUp(SEARCH_FRAME& frame, bool rejectedBelow);
    bool costReachedBelow() const;
    // A leaf, step by step: counted once; its UNDEFINED atoms listed (false
    // when an atom that must be true ends it); those that no UNDEFINED
    // aggregate atom may support made false first, which can give a rule a
    // choice again (REOPENED); then the remaining atoms made false
    // (completeLeafAtom: false on a conflict or an atom that must be true),
    // and the leaf checked and accepted.
    enum class LEAF_START : uint8_t { COMPLETE, REOPENED, CONFLICT };
    void countLeaf();
    bool listLeafAtoms();
    LEAF_START completeBeforeDependents();
    bool completeLeafAtom(int32_t atom);
    LEVEL_OUTCOME completeLeaf();
    LEVEL_OUTCOME acceptLeaf();
    void acceptModel();
    bool runModelCheck();
    bool nextChoiceWithoutHeuristics(int& rule, int& atom, bool& negativeLiteral, bool fromStart);
    CHOICE_CURSOR choiceCursor;  // where that scan starts

public:
    // ---- the lookahead's trials (lookahead_trials.h) ----
    TRIAL openTrial() {
        openLevel();
        if (unfoundedChecking) unfounded.openTrial();
        assignment.pauseUndefinedSet();
        return {assignment.trail().size(), chosenAtoms.size()};
    }
    void assumeTrial(int atom, int value) {
        if (value == TV_FALSE || value == TV_MUST_BE_TRUE) {
            forceLiteral(atom, value);
        } else {
            setChosenTrue(atom);
            chosenTrue[ATOM_ID(atom)] = 1;
            chosenAtoms.push_back(atom);
        }
    }
    bool propagateTrial() { return propagate(); }
    bool propagateElementAlone(int element, bool mustBeTrue) {
        aggregation.mute(element);
        mustBeTrue ? setMustBeTrue(element) : setFalse(element);
        const bool ok = propagate();
        aggregation.mute(-1);
        return ok;
    }
    void closeTrial(const TRIAL& trial) {
        undoLevel(trial.chosenLength);
        if (unfoundedChecking) unfounded.closeTrial();
        assignment.resumeUndefinedSet();
    }
    void forceLiteral(int atom, int value) { value == TV_FALSE ? setFalse(atom) : setMustBeTrue(atom); }
    void countPass(const PASS_COUNTS& counts) {
        stats.choicePoints += counts.choicePoints;
        stats.lookaheadsPerformed += counts.lookaheadsPerformed;
        stats.inconsistentLookaheads += counts.inconsistentLookaheads;
    }
    void forgetChosenSince(size_t length) {
        while (chosenAtoms.size() > length) {
            chosenTrue[ATOM_ID(chosenAtoms.back())] = 0;
            chosenAtoms.pop_back();
        }
    }

private:
    // What the lookahead reads.
    LOOKAHEAD_VIEW lookaheadView() {
        return {{occurrences, headOcc, posOcc, negOcc, conPosOcc, conNegOcc, ruleCounters, constraintCounters},
                assignment,
                support,
                isAggregateAtom,
                atomComponent,
                settings,
                atomCount,
                levels,
                level,
                settings.aggregatesPresent,
                anyWeakConstraint,
                unfoundedChecking,
                wellFounded,
                aggregates,
                unfounded,
                weak,
                weakPosOcc,
                weakNegOcc,
                interp,
                bestCost,
                optimumKnown,
                chosenAtoms};
    }

    // ---- output ----
    void printConsequenceAtoms(std::ostream& os, bool undefinedPart, bool printedBefore);
};
