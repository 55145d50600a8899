// Construction of the model generator and the per-run data structures:
// flat rule and constraint records, occurrence lists, support counters and
// the undo trails.
#include "generator/generator_core.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/aggregates.h"
#include "generator/offsets.h"
#include "program/errors.h"
#include "program/predicate.h"
#include "rewriting/depgraph.h"

// Prepares the state of one search over a ground program and takes it back level by level. The
// core's constructor fits the cost vectors to the number of levels, finds the range of atom ids
// and sorts the dependency graph's components into cyclic disjunctive and cyclic non-disjunctive
// ones. initDataStructures builds on these results: it fills the counters, lays out the occurrence
// lists and hands both to the unfounded-set check, the trails, the aggregates and the heuristics.
// openLevel and undoLevel then work as a pair, the second restoring assignment, counters and
// chosen atoms together. releaseDataStructures empties what initDataStructures filled, but keeps
// the constructor's results.
static int flagsOf(const GENERATOR_SETTINGS& s) {
    return (s.headCycleFree ? MG_HEAD_CYCLE_FREE : 0) | (s.modelChecking ? MG_MODEL_CHECKING : 0) |
           (s.unfoundedSetChecking ? MG_UNFOUNDED_SET_CHECKING : 0);
}

// Only search options are copied here. What the run is for (the callback, the filter, the query,
// the levels, the cost bound, the number of answer sets asked for) keeps its initial value in the
// result, so a caller that needs it must set it afterwards.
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

// The core is built from *this while this constructor still runs, and its own constructor already
// writes optimumKnown and callerCost. Those fields must therefore be initialised before `core`.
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
      core(std::make_unique<GENERATOR_CORE>(*this, rules_, constraints_, weakConstraints_, settings_)) {}

// Defined here because the header only declares GENERATOR_CORE, and the unique_ptr needs the
// complete type to delete it.
MODEL_GENERATOR::~MODEL_GENERATOR() = default;

void MODEL_GENERATOR::computeAnswerSets() { core->computeAnswerSets(); }
void MODEL_GENERATOR::printDeterministicConsequences(bool wellFounded) {
    core->printDeterministicConsequences(wellFounded);
}
void MODEL_GENERATOR::printTimings(std::ostream& os) { core->printTimings(os); }
void MODEL_GENERATOR::printSearchStatistics(std::ostream& os) { core->printSearchStatistics(os); }

// Settles what depends on the program and the settings alone: cost sizes, atom range, components.
// Counters, occurrence lists and trails are left to initDataStructures, which reads these results.
GENERATOR_CORE::GENERATOR_CORE(MODEL_GENERATOR& face_, const std::vector<GROUND_RULE>& rules_,
                               const std::vector<GROUND_CONSTRAINT>& constraints_,
                               const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints_,
                               const GENERATOR_SETTINGS& settings_)
    : face(face_),
      stopState(face_.stopState),
      answerSetsComputed(face_.answerSetsComputed),
      answerSetsPrinted(face_.answerSetsPrinted),
      optimumKnown(face_.optimumKnown),
      callerCost(face_.callerCost),
      savedModel(face_.savedModel),
      totalTimer(face_.totalTimer),
      firstAnswerTimer(face_.firstAnswerTimer),
      callbackTimer(face_.callbackTimer),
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
      levels(settings_.levels > 0 ? settings_.levels : 0),
      costBound(settings_.costBound) {
    // Without levels all costs are equal, so whatever is found first is already optimal. With
    // levels > 0 the flag starts false.
    optimumKnown = levels == 0;
    // Every cost of the run has the same number of levels.
    if (costBound.levels() != levels) costBound.sums.resize(static_cast<size_t>(levels), UINT64_MAX);
    // Resizing keeps the sums already given and pads the rest. With three levels, a callerCost of
    // {5} becomes {5, 0, 0}, while a costBound of {5} gets UINT64_MAX in the two new places, so
    // that these levels set no practical limit.
    if (callerCost.levels() != levels) callerCost.sums.resize(static_cast<size_t>(levels), 0);
    bestCost = COST(levels);

    // The atoms this search handles: every numbered atom and every atom the
    // program mentions (nested programs may be built without numbering).
    int maxAtom = GROUND_ATOM_COUNT - 1;
    // Heads and bodies are both scanned, since an atom may occur in only one of them. With ten
    // numbered atoms and a rule mentioning atom 12, maxAtom becomes 12 and atomCount 13; an id
    // left out here would index past the end of the per-atom arrays.
    for (const GROUND_RULE& r : rules) {
        for (int a : r.head) maxAtom = std::max(maxAtom, a);
        for (const GROUND_LITERAL& l : r.body.literals) maxAtom = std::max(maxAtom, l.atom);
    }
    for (const GROUND_CONSTRAINT& c : constraints)
        for (const GROUND_LITERAL& l : c.body.literals) maxAtom = std::max(maxAtom, l.atom);
    for (const GROUND_WEAK_CONSTRAINT& c : weakConstraints)
        for (const GROUND_LITERAL& l : c.body.literals) maxAtom = std::max(maxAtom, l.atom);
    // Ids start at 0, hence the one more. With no numbered atom and none mentioned, maxAtom stays
    // -1 and the count is 0.
    atomCount = maxAtom + 1;

    isAggregateAtom.assign(static_cast<size_t>(atomCount), 0);
    // Atoms past the end of the atom table have no predicate to look up, so they keep the flag 0.
    // With 13 atoms and a table of 10, only ids 0 to 9 are asked about.
    int numbered = std::min(atomCount, GROUND_ATOM_TABLE.size());
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(static_cast<size_t>(numbered))) {
        bool aggregate = PREDICATE_TABLE.kind(GROUND_ATOM_TABLE.predicate(a.value())) == PRED_AGGREGATE;
        isAggregateAtom[a] = aggregate;
        anyAggregateAtom = anyAggregateAtom || aggregate;
    }

    depgraphTimer.start();
    // The graph is built from the rules with an empty constraint list. The list is static so that
    // a reference to it stays valid after this constructor returns.
    static const std::vector<GROUND_CONSTRAINT> NO_CONSTRAINTS;
    graph = std::make_unique<DEPGRAPH>(rules, NO_CONSTRAINTS, 0);
    depgraphTimer.stop();

    atomComponent.assign(static_cast<size_t>(atomCount), -1);
    for (ATOM_ID a : atomComponent.ids()) atomComponent[a] = graph->componentOf(a.value());
    int components = graph->componentCount();
    // The loop below reads the cyclic and disjunctive flags of each component, so they must have
    // been computed by then.
    if (!graph->componentFlagsComputed()) graph->computeComponentFlags();
    componentCyclicNonDisjunctive.assign(static_cast<size_t>(components), 0);
    componentCyclicDisjunctive.assign(static_cast<size_t>(components), 0);
    bool anyCyclicNonDisjunctive = false;
    for (COMPONENT_ID c : componentCyclicDisjunctive.ids()) {
        bool cyclic = graph->isComponentCyclic(c.value());
        bool disjunctive = graph->disjunctive[c.index()] != 0;
        // A cyclic component gets exactly one of the two flags, an acyclic one neither.
        componentCyclicNonDisjunctive[c] = cyclic && !disjunctive;
        componentCyclicDisjunctive[c] = cyclic && disjunctive;
        anyCyclicNonDisjunctive = anyCyclicNonDisjunctive || (cyclic && !disjunctive);
    }
    // The setting alone does not switch the check on: there must also be a cyclic component
    // without disjunction. If all cycles are disjunctive this stays false, and the occurrence
    // lists are then built without front parts.
    unfoundedChecking = (flags & MG_UNFOUNDED_SET_CHECKING) && graph->isCyclic() && anyCyclicNonDisjunctive;
    inDisjunctiveCycle.assign(static_cast<size_t>(atomCount), 0);
    for (ATOM_ID a : inDisjunctiveCycle.ids()) {
        COMPONENT_ID c(atomComponent[a]);
        // An atom outside the graph has component -1, so c.valid() has to be tested before the
        // component is used as an index.
        inDisjunctiveCycle[a] = !isAggregateAtom[a] && c.valid() && componentCyclicDisjunctive[c];
    }
}

GENERATOR_CORE::~GENERATOR_CORE() = default;

bool GENERATOR_CORE::isHeadCycleFree() {
    // A negative cache means not asked yet. The conditional covers the whole disjunction, so the
    // result is 1 when either the flag is set or the graph says so; with the flag set the graph is
    // not asked.
    if (hcfCache < 0) hcfCache = (flags & MG_HEAD_CYCLE_FREE) || graph->isHCF() ? 1 : 0;
    return hcfCache == 1;
}

namespace {
// Where the occurrence lists come from: visit(kind, f) calls f(atom, item,
// front) for every entry of one kind in the order the lists keep them. With
// unfounded-set checking, a rule goes to the front of the head and positive
// lists of an atom when another of its head atoms is in that atom's
// component (the rule can carry support inside it).
struct OCC_SOURCES {
    // The struct only refers to the program, so it must not outlive it. initDataStructures fills
    // it with a braced list, which ties the order of these fields to the order there.
    const std::vector<GROUND_RULE>& rules;
    const std::vector<GROUND_CONSTRAINT>& constraints;
    const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints;
    const ID_VECTOR<ATOM_ID, int32_t>& atomComponent;
    bool unfoundedChecking;

    // Only head atoms other than `atom` itself count. For the rule a :- b with a and b in one
    // component, the rule goes to the front of b's positive list, but not of a's head list, as it
    // has no second head atom.
    bool front(const GROUND_RULE& rule, int atom) const {
        if (!unfoundedChecking) return false;
        int c = atomComponent[ATOM_ID(atom)];
        // All atoms outside the graph share the value -1; without this test two of them would pass
        // for members of one component.
        if (c < 0) return false;
        for (int b : rule.head)
            if (b != atom && atomComponent[ATOM_ID(b)] == c) return true;
        return false;
    }
    // Entries come in ascending order of the bodies, and are never front ones. An atom that occurs
    // twice in a body with the same sign is reported twice.
    template <typename BODIES, typename F>
    static void bodyLiterals(const BODIES& bodies, bool negative, F& f) {
        for (size_t i = 0; i < bodies.size(); ++i)
            for (const GROUND_LITERAL& l : bodies[i].body.literals)
                if (l.negative == negative) f(l.atom, static_cast<int32_t>(i), false);
    }
    // assembleOccurrences walks each kind twice, to count and to fill, and both walks must report
    // the same entries with the same `front`, or the filling would run over into a neighbouring
    // list.
    template <typename F>
    void visit(uint32_t kind, F f) const {
        switch (kind) {
            case OCC_HEAD:
                for (size_t r = 0; r < rules.size(); ++r)
                    for (int a : rules[r].head) f(a, static_cast<int32_t>(r), front(rules[r], a));
                break;
            case OCC_POSITIVE_BODY:
                for (size_t r = 0; r < rules.size(); ++r)
                    for (const GROUND_LITERAL& l : rules[r].body.literals)
                        if (!l.negative) f(l.atom, static_cast<int32_t>(r), front(rules[r], l.atom));
                break;
            case OCC_NEGATIVE_BODY: bodyLiterals(rules, true, f); break;
            case OCC_CONSTRAINT_POSITIVE: bodyLiterals(constraints, false, f); break;
            case OCC_CONSTRAINT_NEGATIVE: bodyLiterals(constraints, true, f); break;
            case OCC_WEAK_POSITIVE: bodyLiterals(weakConstraints, false, f); break;
            default: bodyLiterals(weakConstraints, true, f); break;
        }
    }
};

// Lays the lists out in place: the sources are walked once to count each
// list (and its front part), and once per kind to fill them, so that no
// entry is held anywhere but in the block. Front items come before the
// split, the latest first (they are inserted at the front); the others
// after it in insertion order. Without unfounded-set checking nothing is
// in front and no split is kept.
void assembleOccurrences(OCC_BLOCK& occ, const OCC_SOURCES& sources, int atoms) {
    ID_RANGE<ATOM_ID> all(static_cast<size_t>(atoms));
    const bool splits = sources.unfoundedChecking;
    // Each atom owns a line of OCC_STRIDE words. Only the list offsets are filled in this
    // function; initDataStructures writes the constraint entries and the flags into the same line
    // later.
    occ.start.assign(static_cast<size_t>(atoms) * OCC_STRIDE, 0);
    occ.split.assign(splits ? static_cast<size_t>(atoms) * OCC_RULE_KINDS : 0, 0);
    auto splitAt = [&](ATOM_ID a, uint32_t kind) -> uint32_t& { return occ.split[a.index() * OCC_RULE_KINDS + kind]; };
    for (uint32_t k = 0; k < OCC_KINDS; ++k)
        sources.visit(k, [&](int atom, int32_t, bool front) {
            ATOM_ID a(atom);
            occ.start[occ.at(a, k)]++;
            // Without unfounded-set checking `split` is empty, but front() then returns false, so
            // this is never reached.
            if (front) splitAt(a, k)++;
        });
    size_t position = 0;
    for (ATOM_ID a : all)
        for (uint32_t k = 0; k < OCC_KINDS; ++k) {
            // The word holds the list's count until it is replaced by its offset, so the count is
            // read first. Counts 2, 0 and 3 from position 10 become the offsets 10, 12 and 12, and
            // the next list starts at 15. A list thus ends where the following one begins.
            uint32_t& s = occ.start[occ.at(a, k)];
            uint32_t count = s;
            s = checkedOffset(position);
            // splitAt holds the number of front entries up to here and becomes the place where
            // they end: a list from position 10 with two front entries gets the split 12.
            if (splits && k < OCC_RULE_KINDS) splitAt(a, k) = checkedOffset(position + splitAt(a, k));
            position += count;
            // The last kind has no following list in the line, so its end is stored in an extra
            // word.
            if (k + 1 == OCC_KINDS) occ.start[occ.at(a, OCC_KINDS)] = checkedOffset(position);
        }
    occ.items.assign(position, 0);
    ID_VECTOR<ATOM_ID, uint32_t> frontCursor(static_cast<size_t>(atoms), 0), backCursor = frontCursor;
    // Both cursors start at the split; front items are written downwards from it, the others
    // upwards. With start 10 and split 12, rules 3 (front), 4, 7 (front), 8 and 9 end up as 7, 3,
    // 4, 8, 9. Lists without a split fill upwards from their start.
    for (uint32_t k = 0; k < OCC_KINDS; ++k) {
        for (ATOM_ID a : all)
            frontCursor[a] = backCursor[a] = splits && k < OCC_RULE_KINDS ? splitAt(a, k) : occ.start[occ.at(a, k)];
        sources.visit(k, [&](int atom, int32_t item, bool front) {
            ATOM_ID a(atom);
            if (front)
                occ.items[--frontCursor[a]] = item;
            else
                occ.items[backCursor[a]++] = item;
        });
    }
}
}  // namespace

// The order of the steps matters: the counters are built before the atom lines copy their offsets,
// the lines are complete before the unfounded-set check and the aggregates receive them, and the
// trails are attached once the arrays they name have their final size.
void GENERATOR_CORE::initDataStructures() {
    size_t n = static_cast<size_t>(atomCount);
    // initRules only increments these counters, so they must be zero beforehand.
    support.assign(n, 0);
    trail16.clear();
    trail32.clear();
    aggregation.clearTrail();
    events.clear();
    // A rule or constraint without any literal (the grounder reports such a
    // program instead of passing it on) needs no check here: its counts
    // make computeDeterministicConsequences fail.
    initRules();
    constraintCounters.build(constraints, atomCount);
    initWeakConstraints();
    anyWeakConstraint = !weakConstraints.empty();
    assembleOccurrences(occurrences, {rules, constraints, weakConstraints, atomComponent, unfoundedChecking},
                        atomCount);
    // The rest of each atom's line (the element flag comes with the
    // aggregates).
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(n)) {
        uint32_t* line = occurrences.start.data() + occurrences.at(a, 0);
        int atom = a.value();
        // Three adjacent words delimit two ranges: the positive entries run from the first to the
        // second, the negated ones from the second to the third.
        line[OCC_CONSTRAINT_ENTRIES] = constraintCounters.entriesBegin(atom, false);
        line[OCC_CONSTRAINT_ENTRIES + 1] = constraintCounters.entriesBegin(atom, true);
        line[OCC_CONSTRAINT_ENTRIES + 2] = constraintCounters.entriesEnd(atom);
        uint32_t f = 0;
        if (isAggregateAtom[a]) f |= OF_AGGREGATE_ATOM;
        if (inDisjunctiveCycle[a]) f |= OF_DISJUNCTIVE_CYCLE;
        if (constraintCounters.hasLongEntry(atom, false)) f |= OF_LONG_CONSTRAINT;
        if (constraintCounters.hasLongEntry(atom, true)) f |= OF_LONG_NEGATED_CONSTRAINT;
        // This assigns the whole word, so it has to come before the aggregates add their element
        // flag, which it would wipe out.
        line[OCC_FLAGS] = f;
    }
    // Every cyclic, non-disjunctive component is checked first thing.
    if (unfoundedChecking)
        unfounded.start({occurrences, ruleCounters, *graph, assignment, atomComponent, componentCyclicNonDisjunctive,
                         isAggregateAtom});
    setTrailArrays();
    // The spans are views of isAggregateAtom and support and own nothing; neither vector may be
    // resized while the aggregates use them.
    aggregation.setUp(ID_SPAN<ATOM_ID, const uint8_t>(std::span<const uint8_t>(isAggregateAtom.data(), n)), occurrences,
                      ID_SPAN<ATOM_ID, const int32_t>(std::span<const int32_t>(support.data(), n)));
    heuristics.start(n);
}

// The counter arrays the trails name by slot; their words must fit a slot.
void GENERATOR_CORE::setTrailArrays() {
    // Checked before anything is attached: a word index beyond the limit could not be named in an
    // undo record, so the run ends instead of restoring the wrong counter.
    if (ruleCounters.counterWordCount() > COUNTER_TRAIL::WORD_LIMIT ||
        constraintCounters.counterWordCount() > COUNTER_TRAIL::WORD_LIMIT ||
        weak.stateWordCount() > COUNTER_TRAIL::WORD_LIMIT || weak.listWordCount() > COUNTER_TRAIL::WORD_LIMIT ||
        support.size() > COUNTER_TRAIL::WORD_LIMIT) {
        std::cerr << "The ground program is too large for the model generator." << std::endl;
        exitProgram(1);
    }
    ruleCounters.attach(trail16, T16_RULES);
    constraintCounters.attach(trail16, T16_CONSTRAINTS);
    // The trail gets the address of support's storage, so this must be repeated whenever support
    // has been reassigned, as initDataStructures does.
    trail32.setArray(T32_SUPPORT, support.data());
    weak.attachTrails();
}

// An atom's support starts as the number of its occurrences in rule heads. The rules "a v b" and
// "a :- c" give a the support 2, b 1 and c 0.
void GENERATOR_CORE::initRules() {
    ruleCounters.build(rules);
    for (const GROUND_RULE& rule : rules)
        for (int a : rule.head) support[ATOM_ID(a)]++;
}

// Stores all bodies in one atom array, in each body the positive atoms before the negated ones.
// The bodies {1, not 2, 3} and {not 4} give the atoms 1, 3, 2, 4, with start 0, 3, 4 and negStart
// 2, 3. The additional last start lets body i always end at start[i + 1], and an empty body simply
// has equal bounds.
template <typename STATE>
static void flattenConstraints(const std::vector<const GROUND_BODY*>& bodies, std::vector<uint32_t>& start, std::vector<uint32_t>& negStart,
                               std::vector<int32_t>& atoms, std::vector<STATE>& state) {
    size_t count = bodies.size();
    start.assign(count + 1, 0);
    negStart.assign(count, 0);
    atoms.clear();
    state.assign(count, STATE());
    for (size_t i = 0; i < count; ++i) {
        const GROUND_BODY& body = *bodies[i];
        start[i] = checkedOffset(atoms.size());
        for (const GROUND_LITERAL& l : body.literals)
            if (!l.negative) atoms.push_back(l.atom);
        negStart[i] = checkedOffset(atoms.size());
        for (const GROUND_LITERAL& l : body.literals)
            if (l.negative) atoms.push_back(l.atom);
        // At this point every literal counts as open, repeated ones once per occurrence. The first
        // body of the example above starts with 2 open positive and 1 open negative literal.
        state[i].openPositive = static_cast<int32_t>(negStart[i] - start[i]);
        state[i].openNegative = static_cast<int32_t>(atoms.size() - negStart[i]);
    }
    start[count] = checkedOffset(atoms.size());
}

// The pointers in `bodies` refer into weakConstraints and are needed only while flattening; the
// arrays built from them are moved into `weak`, which keeps them.
void GENERATOR_CORE::initWeakConstraints() {
    std::vector<const GROUND_BODY*> bodies;
    bodies.reserve(weakConstraints.size());
    for (const GROUND_WEAK_CONSTRAINT& w : weakConstraints) bodies.push_back(&w.body);
    std::vector<uint32_t> starts, negatedStarts;
    std::vector<int32_t> atoms;
    std::vector<MG_WEAK_STATE> states;
    flattenConstraints(bodies, starts, negatedStarts, atoms, states);
    weak.setUp(weakConstraints, levels, std::move(starts), std::move(negatedStarts), std::move(atoms),
               std::move(states));
}

// The graph, the components and the per-atom flags from the constructor stay, so
// initDataStructures can build everything again. Until it has done so, no propagation or undo may
// run.
void GENERATOR_CORE::releaseDataStructures() {
    occurrences = OCC_BLOCK();
    support.clear();
    chosenTrue.clear();
    chosenAtoms.clear();
    trail16.clear();
    trail32.clear();
    aggregation.clearTrail();
    leafAtoms.clear();
    leafDependents.release();
    weak.clear();
    events.clear();
    heuristics.release();
    unfounded.finish();
    ruleCounters.clear();
    constraintCounters.clear();
}

// All four trails are taken back to the same level number. Leaving one out would keep its counters
// at values that belong to literals no longer assigned.
void GENERATOR_CORE::undoTrailsTo(int target) {
    trail16.undoTo(target);
    trail32.undoTo(target);
    aggregation.undoTo(target);
    constraintCounters.undoTo(target);
}

// `level` and the assignment's own levels must move together, as undoLevel takes one step back in
// both.
void GENERATOR_CORE::openLevel() {
    assignment.openLevel();
    ++level;
}

// `chosenLength` is the number of chosen atoms before the level was opened. `level` is lowered
// first because the trails are undone to the level that remains: leaving level 3 calls
// undoTrailsTo(2).
void GENERATOR_CORE::undoLevel(size_t chosenLength) {
    --level;
    assignment.undoLevel();
    // Both notes pass the length of the value trail after the undo, so the assignment has to be
    // taken back before them.
    heuristics.noteUndo(assignment.trail().size());
    if (unfoundedChecking) unfounded.noteUndo(assignment.trail().size());
    undoTrailsTo(level);
    forgetChosenSince(chosenLength);
}
