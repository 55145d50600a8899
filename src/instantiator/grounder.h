// The instantiator's state and the pieces of one body's grounding: body
// ordering, the argument statistics, literal matchers and the backjumping
// join. Internal to the instantiator library (and its unit tests).
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "instantiator/instantiator.h"
#include "instantiator/workset.h"
#include "program/rule.h"
#include "program/term.h"

class DEPGRAPH;

namespace grounding {

// Where a literal reads its atoms: 0 I, 1 Delta, 2 both.
enum READ_MODE { READ_I = 0, READ_DELTA = 1, READ_BOTH = 2 };
// The part a candidate comes from.
enum MATCH_PART { PART_EDB = 0, PART_I_TRUE = 1, PART_I_UNDEFINED = 2, PART_DELTA_TRUE = 3, PART_DELTA_UNDEFINED = 4 };

// Instantiator status values.
enum { STATUS_OK = 0, STATUS_VIOLATED = 1, STATUS_ASSIGNMENT = 2, STATUS_CYCLIC_BUILTINS = 3 };

constexpr int STAT_POSITIONS = 60;

using VARSET = uint64_t;  // one bit per variable (at most MAX_VARIABLES = 60)
static_assert(MAX_VARIABLES <= 64, "variable sets are 64-bit masks");

VARSET termVariables(const TERM& t);
VARSET atomVariables(const ATOM& a);

struct INSTANTIATOR;

// Distinct values per predicate and argument position.
struct ARGUMENT_STATISTICS {
    static constexpr uint32_t NO_ROW = UINT32_MAX;
    std::vector<uint8_t> filled;
    // Rows (STAT_POSITIONS values each) are given to a predicate when it is
    // first asked for, so that programs of many predicates stay small.
    std::vector<uint32_t> rowOf;
    std::vector<double> rows;
    // Every predicate filled since it was last taken off (each once), so
    // that the end of an iteration does not walk every predicate. Those
    // found complete move to keptList: a complete predicate stays so until
    // the pass ends, so later iterations need not look at them again.
    std::vector<int> filledList;
    std::vector<int> keptList;
    std::vector<uint8_t> listed;
    // Distinct values of the base set (EDB, or both parts of I) per
    // position, kept up to date once a predicate was asked for.
    std::vector<uint8_t> tracked;
    std::vector<std::vector<VALUE_SET>> base;

    void init(int predicates);
    double get(INSTANTIATOR& in, const ATOM& a, bool incomplete, int position);
    void compute(INSTANTIATOR& in, const ATOM& a, bool incomplete);
    void clearRow(int p) {
        if (static_cast<size_t>(p) < filled.size()) filled[static_cast<size_t>(p)] = 0;
    }
    // clearRow for every predicate that is not complete.
    void clearIncomplete(const std::vector<uint8_t>& complete);
    // The complete flags were reset: the kept rows are looked at again.
    void reopenKept();
    void clearAll();
    void track(INSTANTIATOR& in, int p);
    void noteAtom(int p, uint32_t h);  // an atom entered I (or EDB)
};

// What the join does with a body literal.
enum LITERAL_KIND : uint8_t {
    LITERAL_POSITIVE,  // an ordinary literal matched against atoms
    LITERAL_NEGATIVE,  // an ordinary literal whose instance must not be true
    LITERAL_BUILTIN,
    LITERAL_AGGREGATE,
    LITERAL_KEYED,  // a positive literal read by a keyed scan
};

// How the literal at one matching position is matched, fixed when the
// order of a body version is set: which arguments the literal binds, the
// variables it binds, and the argument position looked up in its index.
struct MATCH_PLAN {
    const LITERAL* literal = nullptr;
    LITERAL_KIND kind = LITERAL_POSITIVE;
    int predicateKind = 0;
    bool needsMatcher = false;
    bool allBound = true;
    bool resumable = false;
    int readMode = 0;
    int indexPosition = -1;
    bool flatArguments = true;  // no functional term among the arguments
    VARSET freeVariables = 0;
    VARSET bindsHere = 0;      // the variables bound once the literal holds
    uint32_t boundBitsAt = 0;  // into ORDERED_BODY::planBits, one per argument
    // A scanned literal whose first argument the built-in right after it
    // fixes: keyedBy is that built-in's position, keyArgument the place of
    // the literal's first variable among the built-in's arguments. The scan
    // then reads only the stretch of each part with that first argument;
    // -1 when the literal is scanned whole.
    int keyedBy = -1;
    int keyArgument = -1;
    const LITERAL* keyBuiltin = nullptr;

    const ATOM& atom() const { return literal->atom; }
};

struct ORDERED_BODY {
    INSTANTIATOR* in = nullptr;
    const CONJUNCTION* body = nullptr;
    int size = 0;
    int positiveCount = 0;
    std::vector<int> order;     // matching position -> body index
    std::vector<int> position;  // body index -> matching position
    std::vector<uint8_t> recursive;
    std::vector<int> readMode;
    std::vector<uint32_t> placedEstimate;
    bool exitRule = false;
    int deltaLiteral = -1;
    int lastRecursive = -1;
    int highestVariable = -1;
    uint32_t deltaEstimate = 0;
    int isolatedCount = 0;
    bool hasDeltaCounts = true;
    bool emptyLiteral = false;
    bool noVersionCanMatch = false;
    int aggregateStatus = 0;
    int builtinStatus = 0;
    std::vector<int> binderPositions;  // per variable
    std::vector<VARSET> aggregateVariables;
    std::vector<VARSET> literalVars;  // per body index
    int occurrences[MAX_VARIABLES] = {};
    // The match plan per matching position (INSTANTIATOR::createIndices).
    std::vector<MATCH_PLAN> plan;
    std::vector<uint8_t> planBits;
    // Scratch of build, kept for the next body.
    std::vector<int> prefix;
    std::vector<int> isolated;

    void build(INSTANTIATOR& instantiator, const CONJUNCTION& b, bool exit, int iteration, bool deltaCounts);
    const LITERAL& at(int pos) const { return (*body)[static_cast<size_t>(order[static_cast<size_t>(pos)])]; }
    int bodyIndex(int pos) const { return order[static_cast<size_t>(pos)]; }
    uint32_t estimate(int bodyIdx) const;
    int literalClass(const LITERAL& l, VARSET bound) const;
    void reorder();
    void delayUnreadyAggregates();
    void nextDeltaLiteral();
    bool hasFurtherDelta() const;
    bool isolatedMovedForward(int limit) const;
    void computeBinderPositions();
    void collectAggregateVariables();
    void printOrder(std::ostream& os) const;
    void moveTowardsFront(int pos, uint32_t e);
    void moveTowardsBack(int pos, uint32_t e, int limit);
    void setPosition(int pos, int idx) {
        order[static_cast<size_t>(pos)] = idx;
        position[static_cast<size_t>(idx)] = pos;
    }
    const uint8_t* boundBits(const MATCH_PLAN& m) const { return planBits.data() + m.boundBitsAt; }
};

// Where the matcher of one literal stands; what it matches is its plan.
struct MATCHER {
    const MATCH_PLAN* plan = nullptr;  // null: no matcher at this position
    bool answered = false;
    int part = 0;
    // Scanning a part.
    const uint32_t* cursor = nullptr;
    const uint32_t* end = nullptr;
    // Reading an index range.
    const INDEX_TABLE* table = nullptr;
    uint32_t entry = INDEX_TABLE::NONE;
    uint8_t memberFlag = 0;
    int intCounter = 0;
    // A keyed scan (MATCH_PLAN::keyedBy): what the built-in fixes the first
    // argument to, and whether the whole scan would have passed atoms
    // outside the stretches since the matcher last answered.
    uint8_t keyState = 0;
    bool skipped = false;
    bool tailSkipped = false;  // atoms follow the stretch in this part
    TERM key;
    // The atom of the last match, NO_ATOM when it is not known to be the
    // literal's instance: the ground body then takes it without a lookup.
    static constexpr uint32_t NO_ATOM = UINT32_MAX;
    uint32_t matched = NO_ATOM;
};

struct BACKJUMP_STATE {
    int count = 0;
    int8_t binder[MAX_VARIABLES];
    std::vector<int> closest;
    std::vector<int> previousOutput;
    std::vector<uint8_t> outputBinder;
    std::vector<VARSET> vars;       // per position: the literal's variables
    std::vector<VARSET> boundHere;  // per position: variables it binds
    std::vector<uint8_t> resumable;
    VARSET outputVariables = 0;
    VARSET headVariables = 0;
    VARSET relevant = 0;
    int lastOutput = -1;
    int pendingOutput = -1;
    bool done = false;

    void prepare(INSTANTIATOR& in, const ORDERED_BODY& ob, int bodyKind);
    void markRelevant(int pos) { relevant |= vars[static_cast<size_t>(pos)]; }
    void releaseBoundBy(int pos) { relevant &= ~boundHere[static_cast<size_t>(pos)]; }
    int greatestRelevantBinder(int pos) const;
    int jumpAfterFailure(int pos, bool entered);
    int jumpAfterMatch();
};

enum BODY_KIND { BODY_RULE = 0, BODY_CONSTRAINT = 1, BODY_WEAK = 2 };

// A rule, constraint or weak constraint whose body is grounded.
struct BODY_OWNER {
    BODY_KIND kind;
    const RULE* rule = nullptr;
    const CONSTRAINT* constraint = nullptr;  // also a weak constraint's body
    const WEAK_CONSTRAINT* weak = nullptr;

    BODY_OWNER(const RULE& r) : kind(BODY_RULE), rule(&r) {}
    BODY_OWNER(const CONSTRAINT& k) : kind(BODY_CONSTRAINT), constraint(&k) {}
    BODY_OWNER(const WEAK_CONSTRAINT& w) : kind(BODY_WEAK), constraint(&w), weak(&w) {}
    const CONJUNCTION* body() const { return rule ? (rule->body ? &*rule->body : nullptr) : constraint; }
};
std::ostream& operator<<(std::ostream& os, const BODY_OWNER& x);

struct INSTANTIATOR {
    SUBSTITUTION substitution;
    std::vector<uint8_t> noUndefinedAtoms;
    std::vector<uint8_t> complete;
    std::vector<int32_t> atomCount;
    WORKSET I;
    WORKSET sets[2];
    int deltaSet = 0;  // Delta is sets[deltaSet], NewDelta the other one
    std::vector<int32_t> counts[2];
    std::vector<PREDICATE_INDEX*> indices;
    // Predicates whose index holds Delta entries (position state 3) since the
    // end of the last iteration, each once: only these need clearing then.
    std::vector<int> deltaIndexed;
    std::vector<uint8_t> isDeltaIndexed;
    const DEPGRAPH* depgraph = nullptr;
    bool printViolatedConstraint = false;
    int status = STATUS_OK;
    uint32_t producedInPass = 0;
    uint32_t producedTotal = 0;
    int pass = 0;
    uint32_t passLimit = 0;
    int defaultKernel = 0;
    ARGUMENT_STATISTICS statistics;
    std::vector<std::vector<uint32_t>> sortedEdb;
    std::vector<uint8_t> sortedEdbReady;
    bool newAtom = false;
    int currentComponent = -1;
    // How many integers of INTEGER_TABLE are known to be non-negative, and
    // whether a negative one was seen (integersOrdered).
    int integersChecked = 0;
    bool negativeInteger = false;
    // Scratch for instances.
    std::vector<TERM> scratch;
    // Scratch of the join, kept across rules and iterations.
    ORDERED_BODY orderedBody;
    BACKJUMP_STATE backjump;
    std::vector<MATCHER> matchers;
    std::vector<uint32_t> headHandles;
    std::vector<int> ruleHead;  // the atom numbers of the head being emitted
    std::vector<ATOM_POOL::PROBE> headProbes;
    // Drops repeated literals of the ground body being built.
    UNIQUE_BODY_BUILDER uniqueBody;
    // The body being joined, whose matchers know the atoms of its positive
    // literals while an instance is emitted; null outside the join.
    const ORDERED_BODY* joinBody = nullptr;

    WORKSET& delta() { return sets[deltaSet]; }
    WORKSET& newDelta() { return sets[1 - deltaSet]; }
    std::vector<int32_t>& deltaCount() { return counts[deltaSet]; }
    std::vector<int32_t>& newDeltaCount() { return counts[1 - deltaSet]; }

    void initialize();
    bool instantiate(bool* userError);
    void resetPredicateFlags();
    void cleanUp();
    bool checkAggregateRecursion(const RULE& r, int component);
    bool isConstraintSkippable(const CONSTRAINT& k);
    void mergeDelta();
    void simplifyGroundRules();
    bool checkStatus(bool* userError, const BODY_OWNER& what);
    int componentOfPredicate(int p) const;

    void instantiateRule(const RULE& r, bool exit, int iteration, int component);
    void instantiateConstraint(const CONSTRAINT& k, int iteration);
    void instantiateWeakConstraint(const WEAK_CONSTRAINT& w, int iteration);
    // Rules, constraints and weak constraints go one way: order the body,
    // join it, emit each instance.
    void instantiateOwner(const BODY_OWNER& x, bool exit, int iteration, int component);
    // A body whose literals the ordering found it cannot all evaluate sets
    // the status that ends grounding; true then.
    bool orderFailed(const ORDERED_BODY& ob);
    void instantiateBody(ORDERED_BODY& ob, const BODY_OWNER& x, bool exit, int component, VARSET headVariables);
    void emitInstance(const BODY_OWNER& x, int component);
    void addGroundRule(const RULE& r, int component);
    void addGroundConstraint(const CONSTRAINT& k);
    void addGroundWeakConstraint(const WEAK_CONSTRAINT& w);
    void simplifyGroundBody(GROUND_BODY& out, const CONJUNCTION& body, bool withDelta);

    // Matching.
    void createMatcher(MATCHER& m, const MATCH_PLAN& plan);
    void openFirst(MATCHER& m);
    bool openPart(MATCHER& m);
    void advance(MATCHER& m);
    bool exhausted(const MATCHER& m) const;
    uint32_t currentCandidate(const MATCHER& m) const;
    bool matchGroundAtom(MATCHER& m, const uint8_t* boundBits);
    bool matchKeyedAtom(MATCHER& m);
    void deriveKey(MATCHER& m);
    bool integersOrdered();
    bool matchFunctionTerm(const TERM& pattern, const TERM& ground);
    bool matchDeepFunctionTerm(const TERM& pattern, const TERM& ground);
    bool matchFlatArgument(const TERM& x, const TERM& y);
    bool isGroundLiteralTrue(const LITERAL& l, int readMode, uint32_t* handle);
    void unbind(VARSET v) {
        for (; v; v &= v - 1) substitution[__builtin_ctzll(v)] = TERM();
    }

    // Instances.
    TERM valueOf(const TERM& t);
    const TERM* instanceArgs(const ATOM& a);
    int64_t findInstance(const ATOM& a);
    uint32_t internInstance(const ATOM& a);
    ATOM_POOL::PROBE probeInstance(const ATOM& a);
    uint32_t internProbed(const ATOM& a, ATOM_POOL::PROBE& p);
    // The instance of a positive body literal, from its matcher when known.
    uint32_t positiveBodyAtom(const CONJUNCTION& body, size_t index);

    // Indices.
    void getIndex(const ATOM& a, int position, bool notComplete);
    void noteDeltaIndex(int p);
    void clearDeltaIndices();
    void deleteIndices();
    int chooseIndexPosition(const ATOM& a, int litPos, const std::vector<int>& binders, bool notComplete);
    void planKeyedScan(ORDERED_BODY& ob, int pos, VARSET bound);
    // Builds the indices the body reads and fixes the match plan of every
    // position (once per body version).
    void createIndices(ORDERED_BODY& ob);
    void addAtomsToIndex(PREDICATE_INDEX& ix, int position, const std::vector<uint32_t>& atoms, int part);
    const std::vector<uint32_t>& edbAtoms(int p);
};

bool isResumptionPoint(const LITERAL& l);

}  // namespace grounding
