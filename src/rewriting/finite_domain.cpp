// Conservative test that grounding ends: function terms must not nest
// ever deeper through recursion, and recursive arithmetic that can grow
// its values must take its inputs from lower components (or "#maxint"
// must cap the integers).
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <vector>

#include "program/builtin.h"
#include "program/options.h"
#include "program/print.h"
#include "rewriting/depgraph.h"
#include "rewriting/rewriting.h"

namespace {

// Means that no occurrence has set a bound; as the largest value it loses to each real bound in a
// minimum.
constexpr int64_t UNBOUNDED = INT64_MAX;

// Every variable occurrence inside a function term of a literal's arguments.
// Depth first, left to right, with a stack of its own: terms may be nested
// as deep as the input allows.
void collectNesting(const FUNCTIONAL_TERM& root, int predicate, int argument, int level,
                    std::vector<NESTING_RECORD>& out) {
    struct OPEN_TERM {
        const TERM* next;
        const TERM* end;
    };
    // The root counts as open, so a variable directly in it is at `level`. For f(X,g(Y)) at level
    // 1, X is recorded at 1 and Y at 2.
    std::vector<OPEN_TERM> open{{root.arguments.data(), root.arguments.data() + root.arguments.size()}};
    while (!open.empty()) {
        OPEN_TERM& o = open.back();
        if (o.next == o.end) {
            open.pop_back();
            continue;
        }
        // The step forward comes before the push below: growing the stack may move its elements
        // and leave o dangling, while t points into the term itself.
        const TERM& t = *o.next++;
        int at = level + static_cast<int>(open.size()) - 1;
        if (t.isVariable()) {
            out.push_back({t.value, {predicate, argument, at}});
        } else if (t.isFunctional()) {
            const FUNCTIONAL_TERM& g = functionalTermOf(t);
            open.push_back({g.arguments.data(), g.arguments.data() + g.arguments.size()});
        }
    }
}

// Depth of the deepest function term among an atom's arguments.
int deepestFunctionTerm(const ATOM& a) {
    int deepest = 0;
    for (const TERM& t : a.arguments)
        if (t.isFunctional()) {
            int d = static_cast<int>(functionalTermOf(t).nestingDepth());
            if (d > deepest) deepest = d;
        }
    return deepest;
}

// Position bounds of one component: a predicate or position never written
// reads as 0.
struct POSITION_BOUNDS {
    std::map<int, std::vector<int64_t>> bounds;

    int64_t get(int predicate, int position) const {
        auto it = bounds.find(predicate);
        if (it == bounds.end() || position >= static_cast<int>(it->second.size())) return 0;
        return it->second[static_cast<size_t>(position)];
    }
    void set(int predicate, int position, int64_t value) {
        std::vector<int64_t>& b = bounds[predicate];
        if (static_cast<int>(b.size()) <= position) b.resize(static_cast<size_t>(position) + 1, 0);
        b[static_cast<size_t>(position)] = value;
    }
};

void reportNonTermination(const RULE& rule, const char* advice) {
    // Flushing first keeps the report behind the output already written.
    std::cout.flush();
    std::cerr << "Termination is not guaranteed because of rule:\n" << rule << '\n' << advice << std::endl;
}

// B(t): how deep the values of variable t can be, judging by the body.
int64_t bodyValue(int t, const RULE& rule, const std::vector<NESTING_RECORD>& bodyRecords,
                  const POSITION_BOUNDS& bounds) {
    // The value must fit each occurrence, so the least bound wins. Where the variable lies inside
    // a function term, the levels above it use up part of the position's bound: with bound 3 at p,
    // X in p(f(X)) can be 2 deep.
    int64_t least = UNBOUNDED;
    bool nested = false;
    for (const NESTING_RECORD& r : bodyRecords) {
        if (r.variable != t) continue;
        nested = true;
        int64_t v = bounds.get(r.record.p_index, r.record.arg_index) - r.record.nest_level;
        if (v < least) least = v;
    }
    // Stored bounds are never negative, so a plain occurrence could not lower this any further.
    if (nested && least < 1) return least;
    if (!rule.body) return least;
    for (const LITERAL& l : *rule.body) {
        if (l.negative || l.atom.isAggregate() || l.atom.isBuiltin()) continue;
        for (size_t j = 0; j < l.atom.arguments.size(); ++j) {
            const TERM& a = l.atom.arguments[j];
            if (!a.isVariable() || a.value != t) continue;
            // Bounds are written only for heads of the component's recursive rules, so a predicate
            // that heads none of them reads 0 and holds the variable at 0.
            int64_t v = bounds.get(l.atom.predicate, static_cast<int>(j));
            if (v < least) least = v;
        }
    }
    return least;
}

// Value of a head function term at (predicate, position): its deepest
// possible nesting, through the variables that the rule's head function
// terms hold at that place.
int64_t headTermValue(const TERM& term, int predicate, int position, const RULE& rule, const RULE_NESTING& n,
                      const POSITION_BOUNDS& bounds) {
    std::vector<int> own;
    functionalTermOf(term).collectVariables(own);
    if (own.empty()) return 0;
    // Keeps the greatest level per variable, such as 2 for X in f(X,g(X)). Head atoms of one
    // predicate share their records, so in a disjunctive head the other atoms' terms at this
    // position count as well.
    std::map<int, int> deepestLevel;
    for (const NESTING_RECORD& r : n.head)
        if (r.record.p_index == predicate && r.record.arg_index == position) {
            auto [it, fresh] = deepestLevel.try_emplace(r.variable, r.record.nest_level);
            if (!fresh && r.record.nest_level > it->second) it->second = r.record.nest_level;
        }
    int64_t value = 0;
    for (auto [t, level] : deepestLevel) {
        int64_t b = bodyValue(t, rule, n.body, bounds);
        // Adding a level to UNBOUNDED would overflow.
        if (b != UNBOUNDED) value = std::max(value, b + level);
    }
    return value;
}

// Phase 1 over one cyclic component; false after reporting the rule.
bool checkNesting(const DEPGRAPH& graph, int component) {
    const std::vector<RULE>& rules = *graph.programRules();
    COMPONENT_RULES cr = graph.componentRules(component);
    std::vector<RULE_NESTING> nesting;
    int64_t deepest = 0;
    for (uint32_t i = cr.split; i < cr.size(); ++i) {
        const RULE& rule = rules[static_cast<size_t>(cr[i])];
        // Records depend on the rule alone, so they are taken once, stored at index i - cr.split,
        // and reread in each round.
        nesting.push_back(nestingRecords(rule));
        for (const ATOM& h : rule.head) deepest = std::max<int64_t>(deepest, deepestFunctionTerm(h));
        if (rule.body)
            for (const LITERAL& l : *rule.body)
                if (!l.atom.isAggregate()) deepest = std::max<int64_t>(deepest, deepestFunctionTerm(l.atom));
    }
    int64_t aritySum = 0;
    for (int p : graph.components(component)) aritySum += PREDICATE_TABLE.arity(p);
    // Deepest function term times the number of argument places: depth 2 with p of arity 2 and q
    // of arity 1 gives 2 * 3 = 6. At 0 there is no function term or no argument place, so nothing
    // can nest.
    const int64_t limit = deepest * aritySum;
    if (limit == 0) return true;

    POSITION_BOUNDS bounds;
    // Bounds only rise and none is stored above the limit, so the rounds end. With limit 1,
    // p(f(X)) :- p(X) gets 0 + 1 = 1 in round one and 1 + 1 = 2 in round two, which is reported;
    // p(X) :- p(f(X)) gets 0 - 1, raised to 0, and settles.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = cr.split; i < cr.size(); ++i) {
            const RULE& rule = rules[static_cast<size_t>(cr[i])];
            const RULE_NESTING& n = nesting[i - cr.split];
            for (const ATOM& h : rule.head) {
                for (size_t k = 0; k < h.arguments.size(); ++k) {
                    const TERM& a = h.arguments[k];
                    int64_t value;
                    if (a.isVariable()) {
                        value = bodyValue(a.value, rule, n.body, bounds);
                    } else if (a.isFunctional()) {
                        value = headTermValue(a, h.predicate, static_cast<int>(k), rule, n, bounds);
                    } else {
                        continue;
                    }
                    if (value < 1) value = 0;
                    if (value > limit) {
                        reportNonTermination(rule, "Use option -nofinitecheck in order to evaluate this program anyway.");
                        return false;
                    }
                    if (value > bounds.get(h.predicate, static_cast<int>(k))) {
                        bounds.set(h.predicate, static_cast<int>(k), value);
                        changed = true;
                    }
                }
            }
        }
    }
    return true;
}

// Whether variable v is an argument of a positive body literal that does
// not depend on the rule's own component.
bool boundFromBelow(const DEPGRAPH& graph, const RULE& rule, const TERM& v) {
    // The body must exist, which checkArithmetic makes sure of before calling. One qualifying
    // literal is enough, even when v also occurs in a recursive one.
    for (const LITERAL& l : *rule.body) {
        if (l.negative || l.atom.isAggregate()) continue;
        if (l.atom.isBuiltin()) {
            const BUILTIN_TYPE* b = builtinOf(l.atom.predicate);
            if (!b || b->getNumberOfInputs() != 0) continue;
        }
        bool argument = false;
        for (const TERM& a : l.atom.arguments)
            if (a == v) argument = true;
        if (!argument) continue;
        int c = graph.componentOf(l.atom.predicate);
        bool own = false;
        // A predicate outside the graph has component -1 and counts as lower. With several head
        // atoms, sharing a component with one of them is enough to rule the literal out.
        if (c >= 0)
            for (const ATOM& h : rule.head)
                if (graph.componentOf(h.predicate) == c) own = true;
        if (!own) return true;
    }
    return false;
}

// Phase 2 over one recursive rule; false after reporting it.
bool checkArithmetic(const DEPGRAPH& graph, const RULE& rule) {
    if (!rule.body) return true;
    for (const LITERAL& l : *rule.body) {
        if (l.negative || !l.atom.isBuiltin()) continue;
        const BUILTIN_TYPE* b = builtinOf(l.atom.predicate);
        if (!b || b->getNumberOfOutputs() == 0 || !b->mayExceedInputs() || OPTIONS.maxint != -1) continue;
        int inputs = b->getNumberOfInputs();
        // A negative count is relative to the arity: -1 with three arguments gives 2 inputs.
        if (inputs < 0) inputs += l.atom.arity();
        const TERMS& args = l.atom.arguments;
        for (const TERM& v : args) {
            if (!v.isVariable()) continue;
            // The first occurrence decides, so a variable that is both input and output is treated
            // as an input. The search needs no end test because v is itself one of args. With 2
            // inputs and arguments (X,1,Y), X is checked and Y skipped.
            int first = 0;
            while (args[static_cast<size_t>(first)] != v) ++first;
            if (first >= inputs) continue;
            if (!boundFromBelow(graph, rule, v)) {
                reportNonTermination(rule, "You need to set #maxint in order to evaluate this program.");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Levels start at 1 for variables directly inside a function term; plain variables leave no
// record. p(X,f(Y)) :- q(g(f(Y))) gives Y in the head at argument 1, level 1, and in the body at
// argument 0, level 2.
RULE_NESTING nestingRecords(const RULE& rule) {
    RULE_NESTING n;
    for (const ATOM& h : rule.head)
        for (size_t j = 0; j < h.arguments.size(); ++j)
            if (h.arguments[j].isFunctional())
                collectNesting(functionalTermOf(h.arguments[j]), h.predicate, static_cast<int>(j), 1, n.head);
    if (rule.body)
        for (const LITERAL& l : *rule.body) {
            if (l.atom.isAggregate()) continue;
            for (size_t j = 0; j < l.atom.arguments.size(); ++j)
                if (l.atom.arguments[j].isFunctional())
                    collectNesting(functionalTermOf(l.atom.arguments[j]), l.atom.predicate, static_cast<int>(j), 1,
                                   n.body);
        }
    return n;
}

bool DEPGRAPH::checkFiniteDomain() const {
    if (!programRules_) return true;
    // Nesting can grow without end only through recursion, so acyclic components are skipped; a
    // maxfuncnesting other than 0 turns this test off.
    if (OPTIONS.maxfuncnesting == 0)
        for (int c = 0; c < componentCount(); ++c)
            if (isComponentCyclic(c) && !checkNesting(*this, c)) return false;
    // Runs once the nesting test has passed for all components, so a nesting report takes
    // precedence over an arithmetic one.
    for (int c = 0; c < componentCount(); ++c) {
        COMPONENT_RULES cr = componentRules(c);
        for (uint32_t i = cr.split; i < cr.size(); ++i)
            if (!checkArithmetic(*this, (*programRules_)[static_cast<size_t>(cr[i])])) return false;
    }
    return true;
}
