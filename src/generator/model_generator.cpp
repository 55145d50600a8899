// Construction of the model generator and the per-run data structures:
// flat rule and constraint records, occurrence lists, support counters and
// the undo trails.
#include "generator/model_generator.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/aggregates.h"
#include "program/errors.h"
#include "program/predicate.h"
#include "rewriting/depgraph.h"

void UNDO_TRAIL::undoTo(int target) {
    if (level <= target) return;
    while (!entries.empty()) {
        ENTRY e = entries.back();
        entries.pop_back();
        if (e.address) {
            *e.address = e.value;
        } else if (e.value == target + 1) {
            break;
        }
    }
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
    : rules(rules_),
      constraints(constraints_),
      weakConstraints(weakConstraints_),
      query(settings_.query),
      edb(settings_.edb),
      facts(settings_.facts),
      settings(settings_),
      answerSetsAsked(settings_.answerSetsAsked),
      flags(flagsOf(settings_)),
      callback(settings_.callback),
      filter(settings_.filter),
      aggregatesPresent(settings_.aggregatesPresent),
      aggregateCount(settings_.aggregateCount),
      optimising(settings_.optimising),
      weakConstraintsInInput(settings_.weakConstraintsInInput),
      wctrace(settings_.wctrace),
      costboundGiven(settings_.costboundGiven),
      levels(settings_.levels > 0 ? settings_.levels : 0),
      costBound(settings_.costBound),
      callerCost(settings_.callerCost) {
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
    for (int a = 0; a < numbered; ++a) {
        bool aggregate = PREDICATE_TABLE.kind(GROUND_ATOM_TABLE.predicate(a)) == PRED_AGGREGATE;
        isAggregateAtom[static_cast<size_t>(a)] = aggregate;
        anyAggregateAtom = anyAggregateAtom || aggregate;
    }

    depgraphTimer.start();
    static const std::vector<GROUND_CONSTRAINT> NO_CONSTRAINTS;
    graph = std::make_unique<DEPGRAPH>(rules, NO_CONSTRAINTS, 0);
    depgraphTimer.stop();

    atomComponent.assign(static_cast<size_t>(atomCount), -1);
    for (int a = 0; a < atomCount; ++a) atomComponent[static_cast<size_t>(a)] = graph->componentOf(a);
    int components = graph->componentCount();
    if (!graph->componentFlagsComputed()) graph->computeComponentFlags();
    componentCyclicNonDisjunctive.assign(static_cast<size_t>(components), 0);
    componentCyclicDisjunctive.assign(static_cast<size_t>(components), 0);
    bool anyCyclicNonDisjunctive = false;
    for (int c = 0; c < components; ++c) {
        bool cyclic = graph->isComponentCyclic(c);
        bool disjunctive = graph->disjunctive[static_cast<size_t>(c)] != 0;
        componentCyclicNonDisjunctive[static_cast<size_t>(c)] = cyclic && !disjunctive;
        componentCyclicDisjunctive[static_cast<size_t>(c)] = cyclic && disjunctive;
        anyCyclicNonDisjunctive = anyCyclicNonDisjunctive || (cyclic && !disjunctive);
    }
    unfoundedChecking = (flags & MG_UNFOUNDED_SET_CHECKING) && graph->isCyclic() && anyCyclicNonDisjunctive;
    inDisjunctiveCycle.assign(static_cast<size_t>(atomCount), 0);
    for (size_t a = 0; a < inDisjunctiveCycle.size(); ++a) {
        int c = atomComponent[a];
        inDisjunctiveCycle[a] = !isAggregateAtom[a] && c >= 0 && componentCyclicDisjunctive[static_cast<size_t>(c)];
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
    std::vector<uint32_t> front, back;
    std::vector<std::pair<int32_t, int32_t>> entries;  // (atom, item), ~atom marks front
    explicit OCC_BUILDER(int atoms) : front(static_cast<size_t>(atoms), 0), back(static_cast<size_t>(atoms), 0) {}
    void add(int atom, int item, bool atFront) {
        (atFront ? front : back)[static_cast<size_t>(atom)]++;
        entries.emplace_back(atFront ? ~atom : atom, item);
    }
};

namespace {
void assembleOccurrences(OCC_BLOCK& occ, const std::vector<OCC_BUILDER>& kinds, int atoms) {
    size_t n = static_cast<size_t>(atoms);
    occ.start.assign(n * OCC_STRIDE, 0);
    occ.split.assign(n * OCC_RULE_KINDS, 0);
    uint32_t position = 0;
    for (size_t a = 0; a < n; ++a)
        for (uint32_t k = 0; k < OCC_KINDS; ++k) {
            const OCC_BUILDER& b = kinds[k];
            occ.start[occ.at(static_cast<int>(a), k)] = position;
            if (k < OCC_RULE_KINDS) occ.split[a * OCC_RULE_KINDS + k] = position + b.front[a];
            position += b.front[a] + b.back[a];
            if (k + 1 == OCC_KINDS) occ.start[occ.at(static_cast<int>(a), OCC_KINDS)] = position;
        }
    occ.items.assign(position, 0);
    std::vector<uint32_t> frontCursor(n), backCursor(n);
    for (uint32_t k = 0; k < OCC_KINDS; ++k) {
        const OCC_BUILDER& b = kinds[k];
        for (size_t a = 0; a < n; ++a) frontCursor[a] = backCursor[a] = occ.start[occ.at(static_cast<int>(a), k)] + b.front[a];
        for (const auto& [tagged, item] : b.entries) {
            if (tagged < 0)
                occ.items[--frontCursor[static_cast<size_t>(~tagged)]] = item;
            else
                occ.items[backCursor[static_cast<size_t>(tagged)]++] = item;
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
    eventHead = 0;
    std::vector<OCC_BUILDER> kinds(OCC_KINDS, OCC_BUILDER(atomCount));
    initRules(kinds);
    initConstraints(kinds);
    initWeakConstraints(kinds);
    assembleOccurrences(occurrences, kinds, atomCount);
    kinds.clear();
    // Every cyclic, non-disjunctive component is checked first thing.
    if (unfoundedChecking) unfounded.start(*this);
    setTrailArrays();
    initAggregates();
    heuristics.start(n);
}

// The counter arrays the trails name by slot; their words must fit a slot.
void MODEL_GENERATOR::setTrailArrays() {
    if (ruleCounters.counterWordCount() > COUNTER_TRAIL::WORD_LIMIT ||
        constraintCounters.counterWordCount() > COUNTER_TRAIL::WORD_LIMIT ||
        weak.stateWordCount() > COUNTER_TRAIL::WORD_LIMIT ||
        support.size() > COUNTER_TRAIL::WORD_LIMIT) {
        std::cerr << "The ground program is too large for the model generator." << std::endl;
        exitProgram(1);
    }
    ruleCounters.attach(trail16, T16_RULES);
    constraintCounters.attach(trail16, T16_CONSTRAINTS);
    trail16.setArray(T16_WEAK, weak.stateWords());
    trail32.setArray(T32_SUPPORT, support.data());
    trail32.setArray(T32_WEAK_LIST, weak.oneOpenLengthWord());
}

bool MODEL_GENERATOR::initRules(std::vector<OCC_BUILDER>& kinds) {
    ruleCounters.build(rules);
    OCC_BUILDER& head = kinds[OCC_HEAD];
    OCC_BUILDER& pos = kinds[OCC_POSITIVE_BODY];
    OCC_BUILDER& neg = kinds[OCC_NEGATIVE_BODY];
    bool ok = true;
    for (size_t r = 0; r < rules.size(); ++r) {
        const GROUND_RULE& rule = rules[r];
        int rr = static_cast<int>(r);
        const auto& lits = rule.body.literals;

        // Occurrences; with unfounded-set checking, rules that can carry
        // support inside a component go to the front.
        for (int a : rule.head) {
            bool front = false;
            if (unfoundedChecking) {
                int c = atomComponent[static_cast<size_t>(a)];
                for (int b : rule.head)
                    if (b != a && c >= 0 && atomComponent[static_cast<size_t>(b)] == c) front = true;
            }
            head.add(a, rr, front);
        }
        for (const GROUND_LITERAL& l : lits) {
            if (l.negative) continue;
            bool front = false;
            if (unfoundedChecking) {
                int c = atomComponent[static_cast<size_t>(l.atom)];
                for (int b : rule.head)
                    if (b != l.atom && c >= 0 && atomComponent[static_cast<size_t>(b)] == c) front = true;
            }
            pos.add(l.atom, rr, front);
        }
        for (const GROUND_LITERAL& l : lits)
            if (l.negative) neg.add(l.atom, rr, false);

        for (int a : rule.head) support[static_cast<size_t>(a)]++;
        if (rule.head.empty() && lits.empty()) ok = false;
    }
    return ok;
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
        start[i] = static_cast<uint32_t>(atoms.size());
        for (const GROUND_LITERAL& l : body.literals)
            if (!l.negative) {
                atoms.push_back(l.atom);
                p.add(l.atom, static_cast<int>(i), false);
            }
        negStart[i] = static_cast<uint32_t>(atoms.size());
        for (const GROUND_LITERAL& l : body.literals)
            if (l.negative) {
                atoms.push_back(l.atom);
                n.add(l.atom, static_cast<int>(i), false);
            }
        state[i].openPositive = static_cast<int32_t>(negStart[i] - start[i]);
        state[i].openNegative = static_cast<int32_t>(atoms.size() - negStart[i]);
    }
    start[count] = static_cast<uint32_t>(atoms.size());
}

bool MODEL_GENERATOR::initConstraints(std::vector<OCC_BUILDER>& kinds) {
    bool ok = true;
    for (size_t c = 0; c < constraints.size(); ++c) {
        const auto& lits = constraints[c].body.literals;
        for (const GROUND_LITERAL& l : lits)
            if (!l.negative) kinds[OCC_CONSTRAINT_POSITIVE].add(l.atom, static_cast<int>(c), false);
        for (const GROUND_LITERAL& l : lits)
            if (l.negative) kinds[OCC_CONSTRAINT_NEGATIVE].add(l.atom, static_cast<int>(c), false);
        if (lits.empty()) ok = false;
    }
    constraintCounters.build(constraints, atomCount);
    return ok;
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
    eventHead = 0;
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
    undoTrailsTo(level);
    while (chosenAtoms.size() > chosenLength) {
        chosenTrue[static_cast<size_t>(chosenAtoms.back())] = 0;
        chosenAtoms.pop_back();
    }
}
