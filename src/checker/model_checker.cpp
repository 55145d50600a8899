/*
 * Decides whether a candidate interpretation is stable: its true atoms are collected in a
 * candidate set, those with outside support are struck out, and where that leaves the question
 * open a SAT solver looks for an unfounded set among the rest. modelCheck picks the route by
 * MODEL_CHECK_MODE; outside mode 9 the linear fixpoint runs before the solver is asked. A solution
 * of the inner problem is a counterexample, so satisfiable means not stable. The work sets,
 * fixpoint arrays and inner program are globals reused from call to call, so checks must not
 * overlap.
 */
#include "checker/model_checker.h"

#include <sys/time.h>

#include <algorithm>
#include <memory>

#include "generator/model_generator.h"
#include "program/errors.h"
#include "program/options.h"
#include "program/predicate.h"

// High-water marks: the checks below only raise them, through std::max. Inner time is part of the
// time of the check around it, so the two must not be added up.
unsigned MAX_INNER_MC_ATOMS = 0;
double WORST_INNER_MC_TIME = 0;
double WORST_MC_TIME = 0;

void resetModelChecker() {
    MAX_INNER_MC_ATOMS = 0;
    WORST_INNER_MC_TIME = 0;
    WORST_MC_TIME = 0;
}

namespace {

// Joins seconds and microseconds into one double: tv_sec 10 with tv_usec 250000 gives 10.25. A
// system clock set back during a check makes the difference negative, and the std::max of the
// callers then keeps the old worst value.
double wallClock() {
    timeval tv{};
    if (gettimeofday(&tv, nullptr) != 0)
        std::cerr << "Warning: gettimeofday failed, timing results will be wrong\n";
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0;
}

// The range test must precede the table lookups; numbers outside the table count as ordinary
// atoms. Aggregate atoms are kept out of the initial sets, so the fixpoint treats a true one in a
// body as outside support.
bool isAggregateAtom(int a) {
    if (a < 0 || a >= GROUND_ATOM_TABLE.size()) return false;
    return PREDICATE_TABLE.kind(GROUND_ATOM_TABLE.predicate(a)) == PRED_AGGREGATE;
}

// Work areas kept between calls: every check runs to its end before the
// next one starts, so one set of each suffices.
CANDIDATE_SET WORK_X;
CANDIDATE_SET WORK_INNER_X;
INNER_PROGRAM WORK_PROGRAM;

// Waiting lists linked through arrays: firstUse leads to the newest entry of an atom, nextUse to
// the older ones. Between calls every firstUse value is -1; removeSupportedAtoms relies on that
// and restores it.
struct FIXPOINT_WORK {
    std::vector<int32_t> pending;     // per rule of the range: body atoms still in x
    std::vector<int32_t> supported;   // per rule of the range: its one true head atom
    std::vector<int32_t> firstUse;    // per atom: first entry of its list, -1 none
    std::vector<int32_t> nextUse;     // per entry: next entry of the same atom
    std::vector<int32_t> useRule;     // per entry: rule of the range
    std::vector<int32_t> queue;       // atoms removed, still to be passed on
};
FIXPOINT_WORK FIXPOINT;

const std::vector<GROUND_CONSTRAINT> NO_CONSTRAINTS;

// A null graph costs a full temporary build at each call.
bool graphIsHCF(DEPGRAPH* graph, const std::vector<GROUND_RULE>& rules) {
    if (graph) return graph->isHCF();
    DEPGRAPH own(rules, NO_CONSTRAINTS, 0);
    return own.isHCF();
}

// The common inner check of checkProgram and innerCheckComponent.
bool innerCheck(const RULE_RANGE& rules, const MC_CANDIDATE& candidate, const CANDIDATE_SET& x, unsigned count,
                int innerMode) {
    MAX_INNER_MC_ATOMS = std::max(MAX_INNER_MC_ATOMS, count);
    double start = wallClock();
    bool pass;
    // An empty set has no non-empty subset that could be unfounded.
    if (count == 0) {
        pass = true;
    } else if (innerMode == INNER_MODE_SAT) {
        INNER_PROGRAM& program = WORK_PROGRAM;
        // No surviving rule means nothing limits the subsets of x, so x itself is unfounded.
        // Otherwise the solver gets the whole member array, which may be longer than this
        // candidate; the bytes beyond it are 0.
        if (buildInnerProgram(rules, candidate, x, program) == 0)
            pass = false;
        else
            pass = !satSolve(program, x.member.data(), x.member.size());
        program.clear();
    } else if (innerMode == INNER_MODE_NESTED) {
        pass = runNestedModelGenerator(rules, candidate, x);
    } else {
        internalError("model check");
    }
    WORST_INNER_MC_TIME = std::max(WORST_INNER_MC_TIME, wallClock() - start);
    return pass;
}

// Only a component that is both cyclic and disjunctive needs the solver. For the others the
// fixpoint is exact, so a single atom left over already refutes the candidate.
bool componentIsCyclicDisjunctive(DEPGRAPH& graph, int c) {
    if (!graph.componentFlagsComputed()) graph.computeComponentFlags();
    return graph.isComponentCyclic(c) && graph.disjunctive[static_cast<size_t>(c)] != 0;
}

// The fixpoint, then the components of a graph over the rules restricted
// to what is left, each decided on its own.
bool checkRestrictedComponents(const std::vector<GROUND_RULE>& rules, const MC_CANDIDATE& candidate) {
    CANDIDATE_SET& x = WORK_X;
    x.reset(candidate.atomCount);
    initialSet(x, candidate);
    removeSupportedAtoms(x, RULE_RANGE::all(rules), candidate);
    unsigned remaining = x.count;

    INNER_PROGRAM restricted;
    for (const GROUND_RULE& r : rules) restrictRuleToCandidates(r, candidate, x, false, restricted);
    // Without a restricted rule nothing can support what is left in x, so only an empty remainder
    // passes.
    if (restricted.ruleCount() == 0) return remaining == 0;

    std::vector<GROUND_RULE> innerRules;
    std::vector<GROUND_CONSTRAINT> unused;
    restricted.toGround(innerRules, unused);
    DEPGRAPH inner(innerRules, NO_CONSTRAINTS, 0);
    // Restricted rules have their true heads in x, so x is not empty here. Without head cycles the
    // fixpoint is exact and these leftovers are unfounded.
    if (inner.isHCF()) return false;

    // Counts the atoms the components cover: with 5 atoms remaining and only 4 in the graph, the
    // final comparison fails the candidate.
    unsigned total = 0;
    CANDIDATE_SET& part = WORK_INNER_X;
    for (int c = 0; c < inner.componentCount(); ++c) {
        DEPGRAPH_LIST atoms = inner.components(c);
        part.reset(candidate.atomCount);
        for (int a : atoms) part.insert(a);
        total += atoms.size();
        RULE_RANGE range = RULE_RANGE::of(innerRules, inner.componentRules(c));
        if (!componentIsCyclicDisjunctive(inner, c)) {
            // Repeated per component because atoms of other components now count as outside
            // support, which can free atoms that stayed in the larger set.
            removeSupportedAtoms(part, range, candidate);
            if (part.count != 0) return false;
        } else if (!innerCheckComponent(range, candidate, part, atoms.size(), INNER_MODE_SAT)) {
            return false;
        }
    }
    // An atom left over that no restricted rule mentions is unfounded.
    return total >= remaining;
}

}  // namespace

// Clears through list, which still names erased atoms; zeroing those again is harmless. A byte set
// without insert would survive the reset. The array never shrinks, so its size can exceed
// atomCount.
void CANDIDATE_SET::reset(size_t atomCount) {
    for (int32_t a : list)
        if (static_cast<size_t>(a) < member.size()) member[static_cast<size_t>(a)] = 0;
    list.clear();
    count = 0;
    if (member.size() < atomCount) member.resize(atomCount, 0);
}

void clearAtomFlags(std::vector<uint8_t>& flags) {
    std::fill(flags.begin(), flags.end(), 0);
}

// x must come in freshly reset: insert checks neither bounds nor duplicates, and an atom inserted
// twice would be counted twice.
void initialSet(CANDIDATE_SET& x, const MC_CANDIDATE& candidate) {
    for (size_t a = 0; a < candidate.atomCount; ++a) {
        int v = candidate.values[a];
        if (isTrueOrMustBeTrue(v) && !isAggregateAtom(static_cast<int>(a))) x.insert(static_cast<int>(a));
    }
}

void initialSet(CANDIDATE_SET& x, const MC_CANDIDATE& candidate, const DEPGRAPH_LIST& atoms) {
    for (int a : atoms)
        if (candidate.trueOrMustBeTrue(a) && !isAggregateAtom(a) && static_cast<size_t>(a) < x.member.size())
            x.insert(a);
}

// An atom leaves x once some rule has it as its only true (or must-be-true)
// head atom and a body that holds without any atom of x. Such removals only
// make further bodies hold, so the result does not depend on the order:
// each rule waits on a counter of its body atoms still in x, and every
// removal is passed on once, which keeps the whole fixpoint linear.
void removeSupportedAtoms(CANDIDATE_SET& x, const RULE_RANGE& rules, const MC_CANDIDATE& candidate) {
    if (x.count == 0) return;
    FIXPOINT_WORK& w = FIXPOINT;
    if (w.firstUse.size() < x.member.size()) w.firstUse.resize(x.member.size(), -1);
    if (w.pending.size() < rules.count) {
        w.pending.resize(rules.count);
        w.supported.resize(rules.count);
    }
    w.nextUse.clear();
    w.useRule.clear();
    w.queue.clear();
    // Several rules may support the same atom; the membership test lets it enter the queue, and
    // lower the count, only once.
    auto remove = [&](int a) {
        if (!x.contains(a)) return;
        x.erase(a);
        w.queue.push_back(a);
    };
    for (uint32_t i = 0; i < rules.count; ++i) {
        const GROUND_RULE& r = rules[i];
        int supported = -1;
        int trueHeads = 0;
        for (int h : r.head)
            if (candidate.trueOrMustBeTrue(h)) {
                ++trueHeads;
                supported = h;
            }
        // With two true heads either one could satisfy the rule, so neither is supported by it.
        if (trueHeads != 1 || !x.contains(supported)) continue;
        int32_t inX = 0;
        bool holds = true;
        for (const GROUND_LITERAL& l : r.body.literals) {
            // Undefined atoms block neither kind of literal, which matters for partial
            // interpretations.
            if (l.negative ? candidate.trueOrMustBeTrue(l.atom) : candidate.isFalse(l.atom)) {
                holds = false;
                break;
            }
            if (!l.negative && x.contains(l.atom)) ++inX;
        }
        if (!holds) continue;
        // Take b :- a, then the fact a, both true. The first rule waits with pending 1, the fact
        // removes a here, and the queue later brings the counter to 0 and removes b. In the
        // opposite order a is already gone when b :- a is counted, so b leaves at once.
        if (inX == 0) {
            remove(supported);
            continue;
        }
        w.pending[i] = inX;
        w.supported[i] = supported;
        // An atom repeated in the body gets one entry per occurrence, matching what it added to
        // the counter, so pending still ends at exactly 0.
        for (const GROUND_LITERAL& l : r.body.literals) {
            if (l.negative || !x.contains(l.atom)) continue;
            size_t a = static_cast<size_t>(l.atom);
            w.nextUse.push_back(w.firstUse[a]);
            w.useRule.push_back(static_cast<int32_t>(i));
            w.firstUse[a] = static_cast<int32_t>(w.nextUse.size() - 1);
        }
    }
    // remove appends to the queue during this loop, hence the index and the size read anew each
    // round.
    for (size_t q = 0; q < w.queue.size(); ++q) {
        int a = w.queue[q];
        for (int32_t e = w.firstUse[static_cast<size_t>(a)]; e >= 0; e = w.nextUse[static_cast<size_t>(e)]) {
            size_t i = static_cast<size_t>(w.useRule[static_cast<size_t>(e)]);
            if (--w.pending[i] == 0) remove(w.supported[i]);
        }
    }
    // The list still contains the removed atoms, so every list head set above is reset.
    for (int32_t a : x.list) w.firstUse[static_cast<size_t>(a)] = -1;
}

// Nothing is written to out before all tests have passed, so a rejected rule leaves no partial
// entry behind.
bool restrictRuleToCandidates(const GROUND_RULE& rule, const MC_CANDIDATE& candidate, const CANDIDATE_SET& x,
                              bool clauseForm, INNER_PROGRAM& out) {
    for (const GROUND_LITERAL& l : rule.body.literals) {
        if (l.negative) {
            if (candidate.trueOrMustBeTrue(l.atom)) return false;
        } else {
            if (candidate.isFalse(l.atom)) return false;
            if (std::find(rule.head.begin(), rule.head.end(), l.atom) != rule.head.end()) return false;
        }
    }
    bool anyTrueHead = false;
    for (int h : rule.head)
        if (candidate.trueOrMustBeTrue(h)) {
            // A true head atom outside x satisfies the rule whichever atoms of x are taken away.
            if (!x.contains(h)) return false;
            anyTrueHead = true;
        }
    if (!anyTrueHead) return false;

    bool bodyInX = false;
    for (const GROUND_LITERAL& l : rule.body.literals)
        if (!l.negative && x.contains(l.atom)) bodyInX = true;
    auto addTrueHeads = [&](bool asHead) {
        for (int h : rule.head)
            if (candidate.trueOrMustBeTrue(h)) asHead ? out.addHeadAtom(h) : out.addBodyAtom(h);
    };
    auto addBodyInX = [&](bool asHead) {
        for (const GROUND_LITERAL& l : rule.body.literals)
            if (!l.negative && x.contains(l.atom)) asHead ? out.addHeadAtom(l.atom) : out.addBodyAtom(l.atom);
    };
    if (!clauseForm) {
        addTrueHeads(true);
        out.beginBody();
        addBodyInX(false);
        out.endRule();
    } else if (bodyInX) {
        // Read as a clause on set membership: a | b :- c with all three in x becomes c or not a or
        // not b. An unfounded set holding a and b must then hold c too.
        addBodyInX(true);
        out.beginBody();
        addTrueHeads(false);
        out.endRule();
    } else {
        // The body holds without x, so the set may not contain all true heads: a | b yields not a
        // or not b.
        for (int h : rule.head)
            if (candidate.trueOrMustBeTrue(h)) out.addConstraintAtom(h);
        out.endConstraint();
    }
    return true;
}

int buildInnerProgram(const RULE_RANGE& rules, const MC_CANDIDATE& candidate, const CANDIDATE_SET& x,
                      INNER_PROGRAM& out) {
    out.clear();
    // Some atom of the unfounded set was chosen or must be true: a set of
    // derived atoms alone always has outside support.
    std::vector<int32_t> roots;
    for (int32_t a : x.list)
        if (x.contains(a) && (candidate.isChosen(a) || candidate.value(a) == TV_MUST_BE_TRUE)) roots.push_back(a);
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    for (int32_t a : roots) out.addHeadAtom(a);
    out.endRule();
    // The disjunction of roots is left out of this count, so 0 tells the callers that no rule
    // restricts x.
    int emitted = 0;
    for (uint32_t i = 0; i < rules.count; ++i)
        if (restrictRuleToCandidates(rules[i], candidate, x, true, out)) ++emitted;
    return emitted;
}

bool runNestedModelGenerator(const RULE_RANGE& rules, const MC_CANDIDATE& candidate, const CANDIDATE_SET& x) {
    INNER_PROGRAM program;
    if (buildInnerProgram(rules, candidate, x, program) == 0) return false;
    std::vector<GROUND_RULE> innerRules;
    std::vector<GROUND_CONSTRAINT> innerConstraints;
    program.toGround(innerRules, innerConstraints);
    static const std::vector<GROUND_WEAK_CONSTRAINT> noWeakConstraints;
    static const ATOMSET noAtoms;
    GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, OPTIONS.cheuristic, OPTIONS.combineheuristic);
    settings.edb = &noAtoms;
    settings.facts = &noAtoms;
    // One answer set of the inner program is one unfounded set, which is enough to refute the
    // candidate.
    settings.answerSetsAsked = 1;
    MODEL_GENERATOR generator(innerRules, innerConstraints, noWeakConstraints, settings);
    generator.computeAnswerSets();
    return generator.answerSetsComputed == 0;
}

bool innerCheckComponent(const RULE_RANGE& componentRules, const MC_CANDIDATE& candidate, CANDIDATE_SET& x,
                         unsigned count, int innerMode) {
    return innerCheck(componentRules, candidate, x, count, innerMode);
}

bool checkProgram(DEPGRAPH* graph, const std::vector<GROUND_RULE>& rules, const MC_CANDIDATE& candidate,
                  bool withPartialCheck, int innerMode) {
    CANDIDATE_SET& x = WORK_X;
    x.reset(candidate.atomCount);
    initialSet(x, candidate);
    if (withPartialCheck) {
        removeSupportedAtoms(x, RULE_RANGE::all(rules), candidate);
        if (x.count == 0) return true;
        // Atoms are left over, which settles a head-cycle-free program. The mode is tested first,
        // so INNER_MODE_NONE avoids asking for a graph.
        if (innerMode == INNER_MODE_NONE || graphIsHCF(graph, rules)) return false;
    }
    return innerCheck(RULE_RANGE::all(rules), candidate, x, x.count, innerMode);
}

// True atoms of other components lie outside x and count as support here; whether they are founded
// themselves is decided in their own component's turn.
bool checkComponent(DEPGRAPH& graph, const MC_CANDIDATE& candidate, int component, int innerMode) {
    const std::vector<GROUND_RULE>& rules = *graph.groundRules();
    CANDIDATE_SET& x = WORK_X;
    x.reset(candidate.atomCount);
    initialSet(x, candidate, graph.components(component));
    RULE_RANGE range = RULE_RANGE::of(rules, graph.componentRules(component));
    removeSupportedAtoms(x, range, candidate);
    if (x.count == 0) return true;
    if (!componentIsCyclicDisjunctive(graph, component)) return false;
    return innerCheckComponent(range, candidate, x, x.count, innerMode);
}

bool modelCheck(const INTERPRETATION& candidate, const std::vector<GROUND_RULE>& rules, bool headCycleFree,
                DEPGRAPH* graph, const uint8_t* chosen) {
    double start = wallClock();
    // Only points into the interpretation and the flags, so neither may be resized during the
    // check.
    MC_CANDIDATE c{candidate.values.data(), candidate.values.size(), chosen};
    bool pass = true;
    switch (MODEL_CHECK_MODE) {
    case 0:
        if (headCycleFree || graphIsHCF(graph, rules))
            pass = checkProgram(graph, rules, c, true, INNER_MODE_NONE);
        else
            pass = checkProgram(graph, rules, c, true, INNER_MODE_SAT);
        break;
    case 1: {
        // The model generator builds its graph over these same rules; a
        // caller without one gets a graph of its own.
        std::unique_ptr<DEPGRAPH> own;
        if (!graph) {
            own = std::make_unique<DEPGRAPH>(rules, NO_CONSTRAINTS, 0);
            graph = own.get();
        }
        // A true atom outside the graph has no rule at all, so no
        // component would look at it: it is unfounded by itself.
        for (size_t a = 0; a < c.atomCount && pass; ++a)
            if (c.trueOrMustBeTrue(static_cast<int>(a)) && graph->componentOf(static_cast<int>(a)) < 0 &&
                !isAggregateAtom(static_cast<int>(a)))
                pass = false;
        // Stops at the first component that fails. A graph built above is owned by own, which
        // lives until the end of this case.
        for (int k = 0; k < graph->componentCount() && pass; ++k)
            pass = checkComponent(*graph, c, k, INNER_MODE_SAT);
        break;
    }
    case 5:
        pass = checkRestrictedComponents(rules, c);
        break;
    case 9:
        // Without the fixpoint the solver sees every true atom that is not an aggregate.
        pass = checkProgram(graph, rules, c, false, INNER_MODE_SAT);
        break;
    default:
        internalError("model check");
    }
    WORST_MC_TIME = std::max(WORST_MC_TIME, wallClock() - start);
    return pass;
}

void printModelCheckStatistics(std::ostream& os) {
    os << "Worst single MC time      : " << WORST_MC_TIME << "s\n";
    os << "Worst single inner MC time: " << WORST_INNER_MC_TIME << "s\n";
    os << "Max. atoms for inner MC   : " << MAX_INNER_MC_ATOMS << "\n";
}

void firstModelHook(const ATOMSET*, const INTERPRETATION*) {}

namespace {
class MODEL_CHECKER_CHECK final : public STABILITY_CHECK {
public:
    bool isStable(const INTERPRETATION& candidate, const std::vector<GROUND_RULE>& rules, bool headCycleFree,
                  DEPGRAPH* graph, const uint8_t* chosen) override {
        return modelCheck(candidate, rules, headCycleFree, graph, chosen);
    }
    void printStatistics(std::ostream& os) override { printModelCheckStatistics(os); }
};
}  // namespace

// Created on the first call and shared by all callers, who must not delete it.
STABILITY_CHECK& modelChecker() {
    static MODEL_CHECKER_CHECK check;
    return check;
}
