// Construction of the model generator and the per-run data structures:
// flat rule and constraint records, occurrence lists, support counters and
// the undo trails.
#include "generator/model_generator.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/aggregates.h"
#include "generator/offsets.h"
#include "program/errors.h"
#include "program/predicate.h"
#include "rewriting/depgraph.h"

void UNDO_TRAIL::undoTo(int target) {
    if (level <= target) return;
    const ENTRY* begin = entries.data();
    const ENTRY* p = begin + entries.size();
    while (p != begin) {
        ENTRY e = *--p;
        if (e.address) {
            *e.address = e.value;
        } else if (e.value == target + 1) {
            break;
        }
    }
    entries.resize(static_cast<size_t>(p - begin));
    level = target;
}

static int flagsOf(const GENERATOR_SETTINGS& s) {
    return (s.headCycleFree ? MG_HEAD_CYCLE_FREE : 0) | (s.modelChecking ? MG_MODEL_CHECKING : 0) |
           (s.unfoundedSetChecking ? MG_UNFOUNDED_SET_CHECKING : 0);
}

GENERATOR_SETTINGS settingsFromOptions(const OPTIONS_T& o, const std::vector<unsigned>& criteria,
                                       const std::vector<unsigned>& combination) {
    GENERATOR_SETTINGS s;
    s.heuristics = o.OH;
    s.negativeCandidates = o.negpts;
    s.complementaryLookahead = o.complpt;
    s.canChooseComplement = o.canchoosecomplpt;
    s.candidateCache = o.ptcache;
    s.partialChecksForwards = o.OPf;
    s.criteria = criteria;
    s.combination = combination;
    s.statsLevel = o.statsLevel;
    s.printFacts = o.facts;
    s.satlike = o.satlike;
    return s;
}

MODEL_GENERATOR::MODEL_GENERATOR(const std::vector<GROUND_RULE>& rules_,
                                 const std::vector<GROUND_CONSTRAINT>& constraints_,
                                 const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints_,
                                 const GENERATOR_SETTINGS& settings_)
    : answerSetsAsked(settings_.answerSetsAsked),
      optimising(settings_.optimising),
      weakConstraintsInInput(settings_.weakConstraintsInInput),
      wctrace(settings_.wctrace),
      costboundGiven(settings_.costboundGiven),
      callerCost(settings_.callerCost),
      rules(rules_),
      constraints(constraints_),
      weakConstraints(weakConstraints_),
      query(settings_.query),
      edb(settings_.edb),
      facts(settings_.facts),
      settings(settings_),
      flags(flagsOf(settings_)),
      callback(settings_.callback),
      filter(settings_.filter),
      aggregatesPresent(settings_.aggregatesPresent),
      aggregateCount(settings_.aggregateCount),
      levels(settings_.levels > 0 ? settings_.levels : 0),
      costBound(settings_.costBound) {
    optimumKnown = levels == 0;
    // Every cost of the run has the same number of levels.
    if (costBound.levels() != levels) costBound.sums.resize(static_cast<size_t>(levels), UINT64_MAX);
    if (callerCost.levels() != levels) callerCost.sums.resize(static_cast<size_t>(levels), 0);
    bestCost = COST(levels);

    // The atoms this search handles: every numbered atom and every atom the
    // program mentions (nested programs may be built without numbering).
    int maxAtom = GROUND_ATOM_COUNT - 1;
    for (const GROUND_RULE& r : rules) {
        for (int a : r.head) maxAtom = std::max(maxAtom, a);
        for (const GROUND_LITERAL& l : r.body.literals) maxAtom = std::max(maxAtom, l.atom);
    }
    for (const GROUND_CONSTRAINT& c : constraints)
        for (const GROUND_LITERAL& l : c.body.literals) maxAtom = std::max(maxAtom, l.atom);
    for (const GROUND_WEAK_CONSTRAINT& c : weakConstraints)
        for (const GROUND_LITERAL& l : c.body.literals) maxAtom = std::max(maxAtom, l.atom);
    atomCount = maxAtom + 1;

    isAggregateAtom.assign(static_cast<size_t>(atomCount), 0);
    int numbered = std::min(atomCount, GROUND_ATOM_TABLE.size());
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(static_cast<size_t>(numbered))) {
        bool aggregate = PREDICATE_TABLE.kind(GROUND_ATOM_TABLE.predicate(a.value())) == PRED_AGGREGATE;
        isAggregateAtom[a] = aggregate;
        anyAggregateAtom = anyAggregateAtom || aggregate;
    }

    depgraphTimer.start();
    static const std::vector<GROUND_CONSTRAINT> NO_CONSTRAINTS;
    graph = std::make_unique<DEPGRAPH>(rules, NO_CONSTRAINTS, 0);
    depgraphTimer.stop();

    atomComponent.assign(static_cast<size_t>(atomCount), -1);
    for (ATOM_ID a : atomComponent.ids()) atomComponent[a] = graph->componentOf(a.value());
    int components = graph->componentCount();
    if (!graph->componentFlagsComputed()) graph->computeComponentFlags();
    componentCyclicNonDisjunctive.assign(static_cast<size_t>(components), 0);
    componentCyclicDisjunctive.assign(static_cast<size_t>(components), 0);
    bool anyCyclicNonDisjunctive = false;
    for (COMPONENT_ID c : componentCyclicDisjunctive.ids()) {
        bool cyclic = graph->isComponentCyclic(c.value());
        bool disjunctive = graph->disjunctive[c.index()] != 0;
        componentCyclicNonDisjunctive[c] = cyclic && !disjunctive;
        componentCyclicDisjunctive[c] = cyclic && disjunctive;
        anyCyclicNonDisjunctive = anyCyclicNonDisjunctive || (cyclic && !disjunctive);
    }
    unfoundedChecking = (flags & MG_UNFOUNDED_SET_CHECKING) && graph->isCyclic() && anyCyclicNonDisjunctive;
    inDisjunctiveCycle.assign(static_cast<size_t>(atomCount), 0);
    for (ATOM_ID a : inDisjunctiveCycle.ids()) {
        COMPONENT_ID c(atomComponent[a]);
        inDisjunctiveCycle[a] = !isAggregateAtom[a] && c.valid() && componentCyclicDisjunctive[c];
    }
}

MODEL_GENERATOR::~MODEL_GENERATOR() = default;

bool MODEL_GENERATOR::isHeadCycleFree() {
    if (hcfCache < 0) hcfCache = (flags & MG_HEAD_CYCLE_FREE) || graph->isHCF() ? 1 : 0;
    return hcfCache == 1;
}

// Collects the entries of one kind of occurrence list as (atom, item,
// front) in insertion order; assembleOccurrences lays them out: front items
// before the split, the latest first (they are inserted at the front); the
// others after it in insertion order.
struct OCC_BUILDER {
    ID_VECTOR<ATOM_ID, uint32_t> front, back;
    std::vector<std::pair<int32_t, int32_t>> entries;  // (atom, item), ~atom marks front
    explicit OCC_BUILDER(int atoms) : front(static_cast<size_t>(atoms), 0), back(static_cast<size_t>(atoms), 0) {}
    void add(int atom, int item, bool atFront) {
        (atFront ? front : back)[ATOM_ID(atom)]++;
        entries.emplace_back(atFront ? ~atom : atom, item);
    }
};

namespace {
void assembleOccurrences(OCC_BLOCK& occ, const std::vector<OCC_BUILDER>& kinds, int atoms) {
    ID_RANGE<ATOM_ID> all(static_cast<size_t>(atoms));
    occ.start.assign(static_cast<size_t>(atoms) * OCC_STRIDE, 0);
    occ.split.assign(static_cast<size_t>(atoms) * OCC_RULE_KINDS, 0);
    size_t position = 0;
    for (ATOM_ID a : all)
        for (uint32_t k = 0; k < OCC_KINDS; ++k) {
            const OCC_BUILDER& b = kinds[k];
            occ.start[occ.at(a, k)] = checkedOffset(position);
            if (k < OCC_RULE_KINDS) occ.split[a.index() * OCC_RULE_KINDS + k] = checkedOffset(position + b.front[a]);
            position += size_t{b.front[a]} + b.back[a];
            if (k + 1 == OCC_KINDS) occ.start[occ.at(a, OCC_KINDS)] = checkedOffset(position);
        }
    occ.items.assign(position, 0);
    ID_VECTOR<ATOM_ID, uint32_t> frontCursor(static_cast<size_t>(atoms), 0), backCursor = frontCursor;
    for (uint32_t k = 0; k < OCC_KINDS; ++k) {
        const OCC_BUILDER& b = kinds[k];
        for (ATOM_ID a : all) frontCursor[a] = backCursor[a] = occ.start[occ.at(a, k)] + b.front[a];
        for (const auto& [tagged, item] : b.entries) {
            if (tagged < 0)
                occ.items[--frontCursor[ATOM_ID(~tagged)]] = item;
            else
                occ.items[backCursor[ATOM_ID(tagged)]++] = item;
        }
    }
}
}  // namespace

void MODEL_GENERATOR::initDataStructures() {
    size_t n = static_cast<size_t>(atomCount);
    support.assign(n, 0);
    trail16.clear();
    trail32.clear();
    aggregateTrail.clear();
    events.clear();
    std::vector<OCC_BUILDER> kinds(OCC_KINDS, OCC_BUILDER(atomCount));
    // A rule or constraint without any literal (the grounder reports such a
    // program instead of passing it on) needs no check here: its counts
    // make computeDeterministicConsequences fail.
    initRules(kinds);
    initConstraints(kinds);
    initWeakConstraints(kinds);
    anyWeakConstraint = !weakConstraints.empty();
    assembleOccurrences(occurrences, kinds, atomCount);
    kinds.clear();
    // Every cyclic, non-disjunctive component is checked first thing.
    if (unfoundedChecking)
        unfounded.start({occurrences, ruleCounters, *graph, assignment, atomComponent, componentCyclicNonDisjunctive,
                         isAggregateAtom});
    setTrailArrays();
    initAggregates();
    heuristics.start(n);
}

// The counter arrays the trails name by slot; their words must fit a slot.
void MODEL_GENERATOR::setTrailArrays() {
    if (ruleCounters.counterWordCount() > COUNTER_TRAIL::WORD_LIMIT ||
        constraintCounters.counterWordCount() > COUNTER_TRAIL::WORD_LIMIT ||
        weak.stateWordCount() > COUNTER_TRAIL::WORD_LIMIT || weak.listWordCount() > COUNTER_TRAIL::WORD_LIMIT ||
        support.size() > COUNTER_TRAIL::WORD_LIMIT) {
        std::cerr << "The ground program is too large for the model generator." << std::endl;
        exitProgram(1);
    }
    ruleCounters.attach(trail16, T16_RULES);
    constraintCounters.attach(trail16, T16_CONSTRAINTS);
    trail16.setArray(T16_WEAK, weak.stateWords());
    trail32.setArray(T32_SUPPORT, support.data());
    trail32.setArray(T32_WEAK_LIST, weak.listWords());
}

void MODEL_GENERATOR::initRules(std::vector<OCC_BUILDER>& kinds) {
    ruleCounters.build(rules);
    OCC_BUILDER& head = kinds[OCC_HEAD];
    OCC_BUILDER& pos = kinds[OCC_POSITIVE_BODY];
    OCC_BUILDER& neg = kinds[OCC_NEGATIVE_BODY];
    for (size_t r = 0; r < rules.size(); ++r) {
        const GROUND_RULE& rule = rules[r];
        int rr = static_cast<int>(r);
        const auto& lits = rule.body.literals;

        // Occurrences; with unfounded-set checking, rules that can carry
        // support inside a component go to the front.
        for (int a : rule.head) {
            bool front = false;
            if (unfoundedChecking) {
                int c = atomComponent[ATOM_ID(a)];
                for (int b : rule.head)
                    if (b != a && c >= 0 && atomComponent[ATOM_ID(b)] == c) front = true;
            }
            head.add(a, rr, front);
        }
        for (const GROUND_LITERAL& l : lits) {
            if (l.negative) continue;
            bool front = false;
            if (unfoundedChecking) {
                int c = atomComponent[ATOM_ID(l.atom)];
                for (int b : rule.head)
                    if (b != l.atom && c >= 0 && atomComponent[ATOM_ID(b)] == c) front = true;
            }
            pos.add(l.atom, rr, front);
        }
        for (const GROUND_LITERAL& l : lits)
            if (l.negative) neg.add(l.atom, rr, false);

        for (int a : rule.head) support[ATOM_ID(a)]++;
    }
}

template <typename STATE>
static void flattenConstraints(const std::vector<const GROUND_BODY*>& bodies, std::vector<uint32_t>& start, std::vector<uint32_t>& negStart,
                               std::vector<int32_t>& atoms, std::vector<STATE>& state,
                               OCC_BUILDER& p, OCC_BUILDER& n) {
    size_t count = bodies.size();
    start.assign(count + 1, 0);
    negStart.assign(count, 0);
    atoms.clear();
    state.assign(count, STATE());
    for (size_t i = 0; i < count; ++i) {
        const GROUND_BODY& body = *bodies[i];
        start[i] = checkedOffset(atoms.size());
        for (const GROUND_LITERAL& l : body.literals)
            if (!l.negative) {
                atoms.push_back(l.atom);
                p.add(l.atom, static_cast<int>(i), false);
            }
        negStart[i] = checkedOffset(atoms.size());
        for (const GROUND_LITERAL& l : body.literals)
            if (l.negative) {
                atoms.push_back(l.atom);
                n.add(l.atom, static_cast<int>(i), false);
            }
        state[i].openPositive = static_cast<int32_t>(negStart[i] - start[i]);
        state[i].openNegative = static_cast<int32_t>(atoms.size() - negStart[i]);
    }
    start[count] = checkedOffset(atoms.size());
}

void MODEL_GENERATOR::initConstraints(std::vector<OCC_BUILDER>& kinds) {
    for (size_t c = 0; c < constraints.size(); ++c) {
        const auto& lits = constraints[c].body.literals;
        for (const GROUND_LITERAL& l : lits)
            if (!l.negative) kinds[OCC_CONSTRAINT_POSITIVE].add(l.atom, static_cast<int>(c), false);
        for (const GROUND_LITERAL& l : lits)
            if (l.negative) kinds[OCC_CONSTRAINT_NEGATIVE].add(l.atom, static_cast<int>(c), false);
    }
    constraintCounters.build(constraints, atomCount);
}

void MODEL_GENERATOR::initWeakConstraints(std::vector<OCC_BUILDER>& kinds) {
    std::vector<const GROUND_BODY*> bodies;
    bodies.reserve(weakConstraints.size());
    for (const GROUND_WEAK_CONSTRAINT& w : weakConstraints) bodies.push_back(&w.body);
    std::vector<uint32_t> starts, negatedStarts;
    std::vector<int32_t> atoms;
    std::vector<MG_WEAK_STATE> states;
    flattenConstraints(bodies, starts, negatedStarts, atoms, states, kinds[OCC_WEAK_POSITIVE],
                       kinds[OCC_WEAK_NEGATIVE]);
    weak.setUp(weakConstraints, levels, std::move(starts), std::move(negatedStarts), std::move(atoms),
               std::move(states), assignment);
}

void MODEL_GENERATOR::releaseDataStructures() {
    occurrences = OCC_BLOCK();
    support.clear();
    chosenTrue.clear();
    chosenAtoms.clear();
    trail16.clear();
    trail32.clear();
    aggregateTrail.clear();
    leafAtoms.clear();
    weak.clear();
    events.clear();
    heuristics.release();
    unfounded.finish();
    ruleCounters.clear();
    constraintCounters.clear();
}

void MODEL_GENERATOR::undoTrailsTo(int target) {
    trail16.undoTo(target);
    trail32.undoTo(target);
    aggregateTrail.undoTo(target);
    constraintCounters.undoTo(target);
}

void MODEL_GENERATOR::openLevel() {
    assignment.openLevel();
    ++level;
}

void MODEL_GENERATOR::undoLevel(size_t chosenLength) {
    --level;
    assignment.undoLevel();
    heuristics.noteUndo(assignment.trail().size());
    if (unfoundedChecking) unfounded.noteUndo(assignment.trail().size());
    undoTrailsTo(level);
    forgetChosenSince(chosenLength);
}
