// MODEL_GENERATOR: the search for the answer sets of a ground program.
//
// Propagation runs over a five-valued interpretation (UNDEFINED, FALSE,
// MUST_BE_TRUE, TRUE, CHOSEN_TRUE) with counters per rule and constraint and
// a support counter per atom; every change of a counter is trailed and
// undone level by level. Everything is indexed by dense integers: rules,
// constraints and atoms are numbers, occurrence lists are flat arrays.
//
// Whoever starts a search says what it is for in GENERATOR_SETTINGS; the
// stability check comes with them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <ostream>
#include <vector>

#include "program/ground.h"
#include "program/rule.h"
#include "program/timer.h"
#include "generator/assignment.h"
#include "generator/choice_cursor.h"
#include "generator/constraints.h"
#include "generator/kept_pass.h"
#include "generator/lookahead.h"
#include "generator/rules.h"
#include "generator/settings.h"
#include "generator/statistics.h"
#include "generator/unfounded.h"
#include "generator/weak_costs.h"

// The run's flags, from the settings.
constexpr int MG_HEAD_CYCLE_FREE = 0x1;
constexpr int MG_MODEL_CHECKING = 0x2;
constexpr int MG_UNFOUNDED_SET_CHECKING = 0x4;

// Stop state.
constexpr int MG_CONTINUE = 0;
constexpr int MG_STOP = 1;
constexpr int MG_REJECT = 2;

// What propagation did, counted for the lookahead heuristics.
enum HEURISTIC_FIELD {
    HC_RESOLVED = 0,           // R: a MUST_BE_TRUE atom became TRUE
    HC_RESOLVED2,              // R2: ... with support counter 2
    HC_RESOLVED3,              // R3: ... with support counter 3
    HC_INTRODUCED,             // I: an atom became MUST_BE_TRUE
    HC_INTRODUCED2,            // I2
    HC_INTRODUCED3,            // I3
    HC_SATISFIED,              // S: a rule or constraint became satisfied
    HC_SATISFIED_FORCING,      // F
    HC_COMPLETED_BODIES,       // B
    HC_ASSIGNED,               // A: atoms assigned
    HC_CYCLE_RULES_COMPLETED,  // C
    HC_CYCLE_ATOMS_TRUE,       // D
    HC_FIELD_COUNT
};

// The counters of one lookahead and, with weak-constraint levels, its two
// costs: the running cost after it (LC) and the weights of the weak
// constraints it satisfied (WS), per level. The costs live in the
// generator's pool, so that copying a record allocates nothing.
struct HEURISTIC_COUNTERS {
    int32_t v[HC_FIELD_COUNT] = {};
    RECORD_COSTS costs;

    HEURISTIC_COUNTERS() = default;  // without costs
    explicit HEURISTIC_COUNTERS(RECORD_COST_POOL& pool) : costs(pool) {}
    bool hasCosts() const { return costs.present(); }
    void zero();
    void add(const HEURISTIC_COUNTERS& o);
    void multiply(const HEURISTIC_COUNTERS& o);
    void addScalar(int32_t k);
    void multiplyScalar(int32_t k);
    void setLookaheadCost(const COST& running);
    void addSatisfiedWeight(int level, uint64_t weight) {
        if (hasCosts()) costs.satisfied()[static_cast<size_t>(level - 1)] += weight;
    }
    // Lookahead cost (LC) or satisfied weak cost (WS) of two records; 0
    // when either has no costs.
    static int compareCosts(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y, bool lookaheadCost);
};

// Records the comparison of complementary candidates combines into, kept
// so that their costs need no new storage from one comparison to the next.
struct COMPARISON_SCRATCH {
    HEURISTIC_COUNTERS x, y, sum;
};

// Criteria that order candidates by one value each are compared through
// those values, worked out once per candidate (at most this many criteria).
constexpr size_t CANDIDATE_KEY_LIMIT = 16;

struct PT_CANDIDATE {
    int atom = 0;
    int polarity = 0;  // 0: make the atom true; 1: make it false
    HEURISTIC_COUNTERS positive;
    bool hasNegative = false;
    HEURISTIC_COUNTERS negative;
    int64_t key[CANDIDATE_KEY_LIMIT];  // per criterion, larger is better; set when the list is keyed
};

struct PT_CANDIDATE_LIST {
    std::vector<PT_CANDIDATE> items;  // best first
    int maxLength = 5;
    bool empty = false;
};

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

// A trail of (address of a counter, old value) with level markers only for
// levels at which something was recorded. Used for the partial values of
// aggregates, which live in many small records.
struct UNDO_TRAIL {
    struct ENTRY {
        int32_t* address;
        int32_t value;
    };
    std::vector<ENTRY> entries;
    int level = -1;

    void push(int32_t* address, int searchLevel) {
        while (level < searchLevel) entries.push_back({nullptr, ++level});
        entries.push_back({address, *address});
    }
    void undoTo(int target);
    void clear() {
        entries.clear();
        level = -1;
    }
};

// The occurrence lists of every atom in one block: per atom, the rules
// with it in the head, in the positive body, in the negative body, then
// the constraints with it positive, negative, and the weak constraints
// with it positive, negative, one after the other, so that an event reads
// one contiguous stretch. The three rule lists carry a split: the entries
// before it are the rules placed at the front.
enum OCC_KIND : uint32_t {
    OCC_HEAD = 0,
    OCC_POSITIVE_BODY,
    OCC_NEGATIVE_BODY,
    OCC_CONSTRAINT_POSITIVE,
    OCC_CONSTRAINT_NEGATIVE,
    OCC_WEAK_POSITIVE,
    OCC_WEAK_NEGATIVE,
    OCC_KINDS
};
constexpr uint32_t OCC_RULE_KINDS = 3;

// The lists of one atom, read once by an event handler.
struct ATOM_OCCURRENCES {
    const int32_t* items;
    const uint32_t* start;  // the atom's OCC_KINDS starts and the end
    std::span<const int32_t> operator[](OCC_KIND kind) const {
        return {items + start[kind], items + start[kind + 1]};
    }
};

// Storage for arrays read in fixed-size blocks: aligned to the block, so
// that no block spans two cache lines.
template <typename T, size_t ALIGNMENT>
struct BLOCK_ALIGNED {
    using value_type = T;
    BLOCK_ALIGNED() = default;
    template <typename U>
    BLOCK_ALIGNED(const BLOCK_ALIGNED<U, ALIGNMENT>&) {}
    template <typename U>
    struct rebind {
        using other = BLOCK_ALIGNED<U, ALIGNMENT>;
    };
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(ALIGNMENT))); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(ALIGNMENT)); }
    bool operator==(const BLOCK_ALIGNED&) const { return true; }
};

// Per atom, its OCC_KINDS starts and the end of its last list: 32 bytes,
// read whole by an event.
constexpr uint32_t OCC_STRIDE = OCC_KINDS + 1;

struct OCC_BLOCK {
    std::vector<uint32_t, BLOCK_ALIGNED<uint32_t, OCC_STRIDE * sizeof(uint32_t)>> start;  // OCC_STRIDE per atom
    std::vector<uint32_t> split;  // OCC_RULE_KINDS per atom: absolute positions
    std::vector<int32_t> items;
    size_t at(ATOM_ID atom, uint32_t kind) const { return atom.index() * OCC_STRIDE + kind; }
    ATOM_OCCURRENCES of(ATOM_ID atom) const { return {items.data(), start.data() + at(atom, 0)}; }
    ATOM_OCCURRENCES of(int atom) const { return of(ATOM_ID(atom)); }
};

// One kind of list of the block, read as a list per atom.
class OCC_LIST {
public:
    OCC_LIST(const OCC_BLOCK& lists, OCC_KIND listKind) : block(lists), kind(listKind) {}
    const int32_t* begin(ATOM_ID a) const { return block.items.data() + block.start[block.at(a, kind)]; }
    const int32_t* end(ATOM_ID a) const { return block.items.data() + block.start[block.at(a, kind) + 1]; }
    const int32_t* frontEnd(ATOM_ID a) const {
        return block.items.data() + block.split[a.index() * OCC_RULE_KINDS + kind];
    }
    uint32_t count(ATOM_ID a) const {
        size_t i = block.at(a, kind);
        return block.start[i + 1] - block.start[i];
    }
    const int32_t* begin(int a) const { return begin(ATOM_ID(a)); }
    const int32_t* end(int a) const { return end(ATOM_ID(a)); }
    const int32_t* frontEnd(int a) const { return frontEnd(ATOM_ID(a)); }
    uint32_t count(int a) const { return count(ATOM_ID(a)); }

private:
    const OCC_BLOCK& block;
    OCC_KIND kind;
};

struct OCC_BUILDER;
struct GENERATOR_AGGREGATES;

class MODEL_GENERATOR {
public:
    MODEL_GENERATOR(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints,
                    const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints, const GENERATOR_SETTINGS& settings);
    ~MODEL_GENERATOR();
    MODEL_GENERATOR(const MODEL_GENERATOR&) = delete;
    MODEL_GENERATOR& operator=(const MODEL_GENERATOR&) = delete;

    // One depth-first search; answer sets leave through the callback. May be
    // called again after the caller changed optimumKnown and callerCost.
    void computeAnswerSets();
    // "-det" (wellFounded false) and "-wf" (true): deterministic
    // consequences only, printed on standard output.
    void printDeterministicConsequences(bool wellFounded);
    void printTimings(std::ostream& os);
    void printSearchStatistics(std::ostream& os);

    // ---- inputs ----
    const std::vector<GROUND_RULE>& rules;
    const std::vector<GROUND_CONSTRAINT>& constraints;
    const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints;
    const CONJUNCTION* query;
    const ATOMSET* edb;
    const ATOMSET* facts;
    const GENERATOR_SETTINGS settings;
    int answerSetsAsked = 0;  // 0 = all; read by the callbacks
    int flags = 0;
    MODEL_CALLBACK callback = nullptr;
    MODEL_FILTER_CALLBACK filter = nullptr;
    bool aggregatesPresent = false;
    int aggregateCount = 0;

    // ---- optimisation ----
    bool optimising = false;
    bool weakConstraintsInInput = false;
    bool wctrace = false;
    bool costboundGiven = false;
    bool optimumKnown = false;
    bool costChanged = false;
    int levels = 0;
    COST costBound;
    COST callerCost;
    COST bestCost;
    std::unique_ptr<INTERPRETATION> savedModel;  // the last accepted answer set

    // ---- search state (read and set by the callbacks) ----
    int stopState = MG_CONTINUE;
    int level = 0;
    bool inconsistent = false;
    bool wellFounded = false;
    bool searchRan = false;

    // ---- statistics ----
    SEARCH_STATISTICS stats;
    long answerSetsComputed = 0;
    long answerSetsPrinted = 0;  // raised by the callbacks

    // ---- timers ----
    TIMER totalTimer;
    TIMER firstAnswerTimer;
    TIMER initTimer;          // never started
    TIMER wellFoundedTimer;   // never started
    TIMER depgraphTimer;
    TIMER totalCheckTimer;
    TIMER partialCheckTimer;
    TIMER quickCheckTimer;    // never started
    TIMER ptTimer;
    TIMER callbackTimer;

    // ---- the ground dependency graph (owned) ----
    std::unique_ptr<DEPGRAPH> graph;
    int hcfCache = -1;
    bool isHeadCycleFree();

    // ---- heuristics ----
    std::vector<unsigned> criteria;
    std::vector<unsigned> combination;
    RECORD_COST_POOL recordCostPool;  // the costs of every record below
    HEURISTIC_COUNTERS propagationRecord;
    HEURISTIC_COUNTERS positiveRecord;
    HEURISTIC_COUNTERS negativeRecord;
    COMPARISON_SCRATCH comparisonScratch;

    // ---- per-run structures ----
    int atomCount = 0;
    ASSIGNMENT assignment;
    INTERPRETATION* interp = nullptr;  // the assignment's, while a run lasts
    bool trailing() const { return assignment.trailing(); }

    // The rules: literals and counts.
    RULE_COUNTERS ruleCounters;
    CONSTRAINT_COUNTERS constraintCounters;
    // The weak constraints: literals, states, and their bounding by bestCost.
    GENERATOR_WEAK_CONSTRAINTS weak{*this};

    OCC_BLOCK occurrences;
    const OCC_LIST headOcc{occurrences, OCC_HEAD}, posOcc{occurrences, OCC_POSITIVE_BODY},
        negOcc{occurrences, OCC_NEGATIVE_BODY}, conPosOcc{occurrences, OCC_CONSTRAINT_POSITIVE},
        conNegOcc{occurrences, OCC_CONSTRAINT_NEGATIVE}, weakPosOcc{occurrences, OCC_WEAK_POSITIVE},
        weakNegOcc{occurrences, OCC_WEAK_NEGATIVE};
    ID_VECTOR<ATOM_ID, int32_t> support;
    ID_VECTOR<ATOM_ID, uint8_t> isAggregateAtom;
    // The generator's own copies of the aggregate functions and their
    // elements; empty when the program has no aggregate atom.
    std::unique_ptr<GENERATOR_AGGREGATES> aggregates;
    ID_VECTOR<ATOM_ID, int32_t> atomComponent;  // -1 outside the graph
    ID_VECTOR<COMPONENT_ID, uint8_t> componentCyclicNonDisjunctive;
    ID_VECTOR<COMPONENT_ID, uint8_t> componentCyclicDisjunctive;
    // Per atom: not an aggregate atom, and in a cyclic disjunctive
    // component (one read where propagation counts such atoms made true).
    ID_VECTOR<ATOM_ID, uint8_t> inDisjunctiveCycle;

    // The counter trails: rule and constraint counters (16-bit fields in
    // the record layout they come from), support counters.
    COUNTER_TRAIL trail16, trail32;
    UNDO_TRAIL aggregateTrail;
    // The arrays of the two counter trails.
    enum : uint32_t { T16_RULES = 0, T16_CONSTRAINTS, T16_WEAK };
    enum : uint32_t { T32_SUPPORT = 0, T32_WEAK_LIST };
    void setTrailArrays();

    // Queues.
    std::vector<std::pair<int32_t, int32_t>> events;  // (kind, atom)
    size_t eventHead = 0;
    std::vector<std::pair<int32_t, int32_t>> failedLookaheads;
    bool unfoundedChecking = false;
    UNFOUNDED_SET_CHECK unfounded;         // with its queue of components to check
    std::vector<int32_t> unfoundedAtoms;   // what one check found unfounded

    // Chosen-true atoms.
    ID_VECTOR<ATOM_ID, uint8_t> chosenTrue;
    std::vector<int32_t> chosenAtoms;

    // Search bookkeeping.
    int lastCheckLevel = 0;
    int lastLeafLevel = 0;

    // Heuristic tables. Only the entries of the atoms a computation looks at
    // are reset, so that a choice costs what it touches, not the atom count.
    std::vector<uint8_t> doneTrue, doneFalse;
    std::vector<int32_t> doneTouched;  // atoms whose done bits may be set
    std::vector<int32_t> positiveScore, negativeScore;
    std::vector<int32_t> ptAtoms;      // the atoms examined by one pass, in number order
    // Atoms that can ever be possibly true: in some head or negative body,
    // or aggregate atoms.
    std::vector<uint8_t> ptPotential;

    // The UNDEFINED atoms in number order (for ptOnly, only the potential
    // ones), into `out`.
    void sortedUndefinedAtoms(std::vector<int32_t>& out, bool ptOnly) const {
        assignment.sortedUndefinedAtoms(out, ptOnly ? ptPotential.data() : nullptr);
    }
    std::vector<int32_t> leafAtoms;

    // No aggregate atom at all: element updates have nothing to do.
    bool anyAggregateAtom = false;

    // ---- set-up ----
    void initDataStructures();
    void initRules(std::vector<OCC_BUILDER>& kinds);
    void initConstraints(std::vector<OCC_BUILDER>& kinds);
    void initWeakConstraints(std::vector<OCC_BUILDER>& kinds);
    void initAggregates();
    void releaseDataStructures();
    void undoTrailsTo(int target);
    void openLevel();
    void undoLevel(size_t chosenLength);

    // ---- propagation ----
    bool propagate();
    bool computeDeterministicConsequences();
    void enqueueEvent(int kind, int atom) { events.emplace_back(kind, atom); }
    void assign(int atom, int value) { assignment.assign(atom, value); }
    void setFalse(int atom);
    void setMustBeTrue(int atom);
    void setTrue(int atom);
    void setChosenTrue(int atom);
    void forceHead(int atom);
    bool propagateFalse(int atom);
    bool propagateMustBeTrue(int atom);
    bool propagateTrue(int atom);
    bool propagateChosenTrue(int atom);
    bool bodyBecomesFalse(int rule);
    bool headBecomesTrue(int rule, int atom);
    bool releaseSupportedHead(int rule);
    bool releaseRuleSupport(int rule, int trueHead);
    bool inferFromRule(int rule);
    bool inferSupportedHead(int rule);
    bool forceSingleSupport(int atom);
    bool constraintsLiteralTrue(int atom, bool negative);
    void constraintsSatisfied(int atom, bool negative);
    void forceConstraintLiteral(int32_t literal);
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
    void note(HEURISTIC_FIELD field, int32_t by = 1) { propagationRecord.v[field] += by; }

    // Aggregates: seams for the aggregate propagation (aggregate atoms are
    // atoms like others, decided from their elements).
    bool propagateAggregateElement(int atom, bool becameTrue);
    void propagateAggregateTrue(int atom);
    void propagateAggregateFalse(int atom);

    // ---- unfounded sets ----
    bool checkUnfoundedComponent(int component);

    // ---- search ----
    std::vector<SEARCH_FRAME> frames;  // the levels of the search, reused
    void search();
    void completeModel();
    void acceptModel();
    bool runModelCheck();
    bool nextChoiceWithoutHeuristics(int& rule, int& atom, bool& negativeLiteral, bool fromStart);
    CHOICE_CURSOR choiceCursor;  // where that scan starts

    // ---- heuristics ----
    bool computePossiblyTrueLiterals(PT_CANDIDATE_LIST& list);
    bool lookahead(int atom, int value);
    bool runLookahead(int atom, int value, bool keep);
    bool lookaheadResultsReusable() const;
    LOOKAHEAD_CACHE lookaheadCache;          // lookahead outcomes whose reads did not change
    std::vector<int32_t> lookaheadAssigned;  // the atoms one lookahead assigned
    bool lookaheadBothPolarities(int atom, int polarity, HEURISTIC_COUNTERS* literal,
                                 HEURISTIC_COUNTERS* complement);
    bool applyFailedLookaheads();
    bool lookaheadCandidate(PT_CANDIDATE_LIST& list, int atom, int polarity, int& consistent, int& failed);
    // One atom's turn of the pass; false when the interpretation became
    // inconsistent.
    bool passTurn(PT_CANDIDATE_LIST& list, int32_t atom, long score, long threshold, bool& counted, int& consistent,
                  int& failed);
    bool wholePass(PT_CANDIDATE_LIST& list, bool record);

    // The pass redone only where its inputs changed (kept_pass.h): while
    // recording, each turn's contribution is kept; an incremental pass
    // redoes the changed turns and takes the list from the kept order.
    enum PASS_MODE { PASS_PLAIN, PASS_RECORD, PASS_INCREMENTAL };
    PASS_MODE passMode = PASS_PLAIN;
    int32_t passTurnAtom = -1;  // the turn running, while recording
    uint32_t passPosition = 0;  // the candidate's position within the turn
    bool passAborted = false;   // an incremental turn met a failed lookahead
    KEPT_PASS keptPass;
    std::vector<int32_t> passDirty, passDone, passBest;
    bool incrementalRegime();
    bool incrementalPass(PT_CANDIDATE_LIST& list);
    bool doneTrueAtTurn(int32_t atom) const;
    void markDone(int32_t atom, int polarity);
    void markClaim(int32_t other);
    void markLaterTurn(int32_t atom);
    void markClaimersAfter(int32_t atom, int32_t turn);
    void keptToList(PT_CANDIDATE_LIST& list);
    void checkIncrementalPass(const PT_CANDIDATE_LIST& list);
    void checkKeptOrder(const PT_CANDIDATE_LIST& list);
    // An atom's scores for the polarities it is possibly true in: the rules
    // and constraints that come down to two open literals with it.
    void scoreAtom(int32_t atom, bool positive, bool negative, int32_t& ps, int32_t& ns) const;
    long passThreshold(long ptCount, long sum) const {
        return level > 1 && ptCount > 0 && sum > 0 ? (sum < ptCount ? 1 : sum / ptCount) : 0;
    }
    bool isPositivePT(int atom) const;
    bool isNegativePT(int atom) const;
    void insertCandidate(PT_CANDIDATE_LIST& list, PT_CANDIDATE&& c);
    void dropUnchoosable(PT_CANDIDATE_LIST& list);
    int compareCandidates(const PT_CANDIDATE& x, const PT_CANDIDATE& y);
    int candidateKeyed = -1;  // -1 not known yet; 1 when every criterion orders by one value
    bool candidatesKeyed();
    void setCandidateKey(PT_CANDIDATE& c);
    int compareRecords(const HEURISTIC_COUNTERS& x, const HEURISTIC_COUNTERS& y);
    bool positiveFirst(const PT_CANDIDATE& c);

    // ---- output ----
    void printConsequenceAtoms(std::ostream& os, bool undefinedPart, bool printedBefore);
};

// Criteria of the lookahead heuristics; an invalid index ends the run.
int compareByCriterion(const std::vector<unsigned>& criteria, unsigned criterion, const HEURISTIC_COUNTERS& x,
                       const HEURISTIC_COUNTERS& y);
int compareComplementaryByCriterion(const std::vector<unsigned>& criteria, unsigned criterion, unsigned combination,
                                    const PT_CANDIDATE& x, const PT_CANDIDATE& y, COMPARISON_SCRATCH& scratch);
int32_t combineValues(unsigned combination, int32_t a, int32_t b);
