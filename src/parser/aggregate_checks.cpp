/*
 * Checks the aggregate literals of one body and replaces the conjunction inside an aggregate by a
 * single atom of a generated predicate. The rule for that predicate holds the original literals
 * plus the outer literals that bind their inputs. checkAggregates collects this in one
 * AGGREGATE_STATE per aggregate: findBinder fills it from the outer body and rewriteAggregate
 * turns it into the rule. Aggregates that need the value of an assignment aggregate wait for a
 * second phase, since they copy the assignment in its rewritten form. The body keeps its length
 * and order throughout, so positions in it stay valid as identifiers.
 */
#include "parser/aggregate_checks.h"

#include <algorithm>

#include "parser/parser.h"

namespace {

const char* const NOT_FREE = "Terms to be aggregated over must be free variables";
const char* const OTHER_AGGREGATE = "Variables to be aggregated over can not be used in a different aggregate atom";

// Variables of a term in order of appearance (inside functional terms too;
// the walk over them needs no call stack).
void termVariables(const TERM& t, std::vector<int>& out) {
    // Keeps the first appearance only, so the order of the result is stable. The argument order of
    // the auxiliary predicates follows from it.
    auto add = [&](int v) {
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    };
    if (t.isVariable()) {
        add(t.value);
    } else if (t.isFunctional()) {
        // Nested variables pass through the same add: f(X,Y) after a plain X contributes just Y.
        std::vector<int> all;
        functionalTermOf(t).collectVariables(all);
        for (int v : all) add(v);
    }
}

bool termHasVariable(const TERM& t, int v) {
    if (t.isVariable()) return t.value == v;
    if (!t.isFunctional()) return false;
    std::vector<int> all;
    functionalTermOf(t).collectVariables(all);
    return std::find(all.begin(), all.end(), v) != all.end();
}

bool isAggregateLiteral(const LITERAL& l) { return l.atom.aggregate != nullptr; }
bool isBuiltinLiteral(const LITERAL& l) {
    // The aggregate test comes first so that the predicate of an aggregate atom is not looked up
    // as a built-in.
    return !l.atom.aggregate && PREDICATE_TABLE.kind(l.atom.predicate) == PRED_BUILTIN;
}
bool isIntLiteral(const LITERAL& l) { return isBuiltinLiteral(l) && PREDICATE_TABLE.name(l.atom.predicate) == "#int"; }
// Positive ordinary atoms bind their variables; a positive "#int" too.
bool isBindingLiteral(const LITERAL& l) {
    return !l.negative && !isAggregateLiteral(l) && (!isBuiltinLiteral(l) || isIntLiteral(l));
}

bool atomHasVariable(const ATOM& a, int v) {
    for (const TERM& t : a.arguments)
        if (termHasVariable(t, v)) return true;
    return false;
}

// Only a guard that is the variable itself counts; a variable inside a functional guard does not.
bool guardIs(const AGGREGATE_ATOM& g, int v) {
    return (g.lowerGuard.isVariable() && g.lowerGuard.value == v) ||
           (g.upperGuard.isVariable() && g.upperGuard.value == v);
}

bool isAssignmentOf(const LITERAL& l, int v) {
    if (!isAggregateLiteral(l)) return false;
    const AGGREGATE_ATOM& g = *l.atom.aggregate;
    // The lower guard is enough to look at, since the parser gives "X = aggregate" the same term
    // as lower and upper guard.
    return g.assignment && g.lowerGuard.isVariable() && g.lowerGuard.value == v;
}

// The literal must be an aggregate, because the pointer is followed unchecked. The result can be
// null, which checkAggregates filters out before anything else uses it.
const AGGREGATEFUNCTION* functionOf(const LITERAL& l) { return l.atom.aggregate->function.get(); }

bool conjunctionHasVariable(const CONJUNCTION& c, int v) {
    for (const LITERAL& l : c) {
        if (isAggregateLiteral(l)) {
            // Of a nested aggregate only the guards are visible from outside; its own conjunction
            // is not searched.
            if (guardIs(*l.atom.aggregate, v)) return true;
            continue;
        }
        if (atomHasVariable(l.atom, v)) return true;
    }
    return false;
}

// A built-in with an output argument that is the variable.
bool isFunctionalBuiltinWithOutput(const LITERAL& l, int v) {
    if (!isBuiltinLiteral(l) || isIntLiteral(l)) return false;
    if (builtinNumberOfInputs(l.atom.predicate) == 0) return false;
    return l.atom.isOutputArgument(TERM::variable(v));
}

// The variables that a literal of an aggregate conjunction needs bound.
std::vector<int> inputVariables(const LITERAL& l) {
    std::vector<int> vars;
    if (isAggregateLiteral(l)) {
        const AGGREGATE_ATOM& g = *l.atom.aggregate;
        // The guard of an assignment is what the aggregate produces, so it asks for no binding.
        if (g.assignment) return vars;
        termVariables(g.lowerGuard, vars);
        termVariables(g.upperGuard, vars);
        return vars;
    }
    if (isBuiltinLiteral(l)) {
        if (isIntLiteral(l) && !l.negative) return vars;
        int n = builtinNumberOfInputs(l.atom.predicate);
        int arity = l.atom.arity();
        // A positive n counts the leading inputs, a negative one the trailing outputs, and 0 makes
        // every argument an input. With arity 3, n = -1 gives 3 - 1 = 2 inputs.
        int inputs = n == 0 ? arity : (n < 0 ? arity + n : n);
        for (int i = 0; i < inputs && i < arity; ++i) termVariables(l.atom.arguments[static_cast<size_t>(i)], vars);
        return vars;
    }
    // A negated ordinary literal needs all its variables bound; a positive one needs none and
    // returns an empty list.
    if (l.negative)
        for (const TERM& t : l.atom.arguments) termVariables(t, vars);
    return vars;
}

void addOrdered(CONJUNCTION& c, const LITERAL& l) {
    // find() returns the size when the literal is absent. Dropping duplicates matters beyond
    // space: the auxiliary name is spelled from this list, so a repeated literal would give a
    // different name.
    if (c.find(l) == c.size()) c.add(l);
}

// What the first pass learns about one aggregate and the second phase still needs. An aggregate
// ends as skipped (refused with an error) or done (rewritten, or simple enough to stay); while it
// is neither, aggregates that depend on it wait.
struct AGGREGATE_STATE {
    size_t position;                // in the body
    CONJUNCTION binding;            // own literals and binders
    // Kept apart from binding so that a dependent aggregate can take over just these, without the
    // literals of the conjunction.
    CONJUNCTION binders;            // the outer literals among them
    std::vector<size_t> dependsOn;  // body positions of assignment aggregates
    bool skipped = false;
    bool done = false;
};

void addBinder(AGGREGATE_STATE& st, const LITERAL& l) {
    addOrdered(st.binding, l);
    addOrdered(st.binders, l);
}

// Binder search for v of the aggregate at `self` over the outer body.
bool findBinder(const CONJUNCTION& body, size_t self, int v, AGGREGATE_STATE& st, std::vector<int>& visiting) {
    // Sources are tried from simplest to most involved: a binding literal, then an assignment
    // aggregate, then a built-in that computes v. The first kind that fits ends the search.
    for (size_t i = 0; i < body.size(); ++i) {
        if (i == self) continue;
        const LITERAL& l = body[i];
        if (isBindingLiteral(l) && atomHasVariable(l.atom, v)) {
            addBinder(st, l);
            return true;
        }
    }
    for (size_t i = body.size(); i-- > 0;) {
        if (i == self || !isAssignmentOf(body[i], v)) continue;
        // Only the position is noted here. The literal itself is copied in the second phase, after
        // the assignment has been rewritten.
        if (std::find(st.dependsOn.begin(), st.dependsOn.end(), i) == st.dependsOn.end()) st.dependsOn.push_back(i);
        return true;
    }
    // A cycle of built-ins binds nothing.
    if (std::find(visiting.begin(), visiting.end(), v) != visiting.end()) return false;
    for (size_t i = 0; i < body.size(); ++i) {
        if (i == self) continue;
        const LITERAL& l = body[i];
        if (!isFunctionalBuiltinWithOutput(l, v)) continue;
        // v counts as being searched while its inputs are. If A is computed from B and B from A,
        // the search goes A, B, A, finds A in the list and fails.
        visiting.push_back(v);
        bool all = true;
        for (int w : inputVariables(LITERAL(l.atom, false))) {
            if (w != v && !findBinder(body, self, w, st, visiting)) all = false;
        }
        visiting.pop_back();
        // The binders of the inputs were added by the recursive calls, so they stand before this
        // literal in the binding.
        if (all) addBinder(st, l);
        return all;
    }
    return false;
}

void rewriteAggregate(CONJUNCTION& body, size_t position, const CONJUNCTION& binding) {
    // The function is changed through this pointer, so the literal stays at its place in the body.
    // The binding comes as a separate conjunction because the one in f is overwritten at the end.
    AGGREGATEFUNCTION* f = body[position].atom.aggregate->function.get();
    // Arguments: the variables of the conjunction shared with the outer
    // non-aggregate literals (or assignment guards), then the aggregation
    // terms.
    std::vector<int> innerVars;
    for (const LITERAL& l : f->conjunction) {
        if (isAggregateLiteral(l)) {
            termVariables(l.atom.aggregate->lowerGuard, innerVars);
            termVariables(l.atom.aggregate->upperGuard, innerVars);
            continue;
        }
        for (const TERM& t : l.atom.arguments) termVariables(t, innerVars);
    }
    TERMS arguments;
    for (int v : innerVars) {
        // Aggregation variables are left out here and appended below, which keeps them last and in
        // their written order.
        if (containsTerm(f->variables, TERM::variable(v))) continue;
        bool outer = false;
        for (size_t i = 0; i < body.size() && !outer; ++i) {
            if (i == position) continue;
            const LITERAL& l = body[i];
            outer = isAggregateLiteral(l) ? isAssignmentOf(l, v) : atomHasVariable(l.atom, v);
        }
        // With q(X) outside and an aggregate over Y with the conjunction p(X,Y,Z), X is shared, Y
        // is appended later and Z is dropped, so the head gets the arguments X, Y.
        if (outer) arguments.push_back(TERM::variable(v));
    }
    for (const TERM& t : f->variables) arguments.push_back(t);

    // The name encodes the structure, so equal aggregates share one rule.
    std::string name = "aux#";
    // One numbering serves the arguments and the literals, so the name shows which places share a
    // variable. For arguments X, Y and p(X,Y,Z) with p as predicate 7 the name is
    // "aux#_0_1~7_0_1_2|2".
    std::unordered_map<int, int> keys;
    for (const TERM& t : arguments) termKeyText(t, name, keys);
    for (const LITERAL& l : binding) {
        if (l.negative) name += '!';
        name += '~';
        name += std::to_string(l.atom.predicate);
        if (!isAggregateLiteral(l))
            for (const TERM& t : l.atom.arguments) termKeyText(t, name, keys);
    }
    name += '|';
    name += std::to_string(arguments.size());

    // Asked before the head is built from the same name, so the answer reflects earlier aggregates
    // only. A known name already has its rule, and a second copy is not added.
    bool known = PREDICATE_TABLE.lookup(name) >= 0;
    ATOM head(name, &arguments, PRED_UNDEFINED);
    if (!known) addRule(RULE(DISJUNCTION{head}, binding));
    f->conjunction = CONJUNCTION();
    f->conjunction.add(LITERAL(std::move(head), false));
}

}  // namespace

void termKeyText(const TERM& t, std::string& out, std::unordered_map<int, int>& keys) {
    switch (t.kind) {
        case TERM_VARIABLE: {
            // The size is read before the insertion, so a new variable gets the next free number
            // and a known one keeps its own: X, Y, X gives _0_1_0.
            auto it = keys.try_emplace(t.value, static_cast<int>(keys.size())).first;
            out += '_';
            out += std::to_string(it->second);
            break;
        }
        case TERM_SYMBOLIC:
            out += '$';
            out += std::to_string(t.value);
            break;
        case TERM_INTEGER:
            // The leading sign keeps the kinds apart: the symbol with index 5 is "$5", the integer
            // 5 is "#5".
            out += '#';
            out += std::to_string(t.intValue());
            break;
        case TERM_FUNCTIONAL:
            // A functional term goes by its index alone, so the variables inside it do not take
            // part in the numbering.
            out += '&';
            out += std::to_string(t.value);
            break;
        default:
            break;
    }
}

void checkAggregates(CONJUNCTION& body) {
    std::vector<size_t> aggregates;
    for (size_t i = 0; i < body.size(); ++i)
        if (isAggregateLiteral(body[i]) && functionOf(body[i])) aggregates.push_back(i);
    // Leaves before the variable table is copied, which spares that cost for bodies without
    // aggregates.
    if (aggregates.empty()) return;

    // An aggregation term belongs to one aggregate list, once.
    {
        TERMS seen;
        for (size_t i : aggregates)
            for (const TERM& t : functionOf(body[i])->variables) {
                if (containsTerm(seen, t))
                    parseError(OTHER_AGGREGATE);
                else
                    seen.push_back(t);
            }
    }

    // The auxiliary rules clear the variable table: keep it.
    VARIABLE_TABLE_T savedVariables = VARIABLE_TABLE;

    std::vector<AGGREGATE_STATE> states;
    // All states exist before the first is processed; the vector does not grow afterwards, so
    // pointers into it stay valid.
    for (size_t i : aggregates) states.push_back({i, {}, {}, {}, false, false});

    for (AGGREGATE_STATE& st : states) {
        size_t pos = st.position;
        const AGGREGATEFUNCTION* f = functionOf(body[pos]);
        // Aggregation terms are variables of the conjunction and nothing else.
        bool free = true;
        for (const TERM& t : f->variables) {
            if (!t.isVariable() || !conjunctionHasVariable(f->conjunction, t.value)) {
                free = false;
                break;
            }
            // The aggregate itself is not left out of this loop, so its own guards may not be an
            // aggregation variable either.
            for (size_t i = 0; i < body.size() && free; ++i) {
                const LITERAL& l = body[i];
                free = isAggregateLiteral(l) ? !guardIs(*l.atom.aggregate, t.value) : !atomHasVariable(l.atom, t.value);
            }
            if (!free) break;
        }
        if (!free) {
            parseError(NOT_FREE);
            st.skipped = true;
            continue;
        }
        // Reads only the variable lists of the others. Rewriting leaves those alone, so it does
        // not matter that earlier aggregates may already have a new conjunction.
        for (const AGGREGATE_STATE& other : states) {
            if (other.position == pos) continue;
            for (const TERM& t : functionOf(body[other.position])->variables)
                if (t.isVariable() && conjunctionHasVariable(f->conjunction, t.value)) parseError(OTHER_AGGREGATE);
        }
        // The binding conjunction: the aggregate's literals and what binds
        // the inputs they need from the outer body.
        for (const LITERAL& l : f->conjunction) addOrdered(st.binding, l);
        bool unbound = false;
        for (const LITERAL& l : f->conjunction) {
            for (int v : inputVariables(l)) {
                bool local = false;
                // An input bound inside the conjunction itself needs nothing from the outer body.
                for (const LITERAL& m : f->conjunction)
                    if (isBindingLiteral(m) && atomHasVariable(m.atom, v)) {
                        local = true;
                        break;
                    }
                if (local) continue;
                std::vector<int> visiting;
                if (!findBinder(body, pos, v, st, visiting)) unbound = true;
            }
        }
        // A failed binder search alone is no error; the collected binding is refused only if the
        // general safety test rejects it too.
        if (unbound && !conjunctionIsSafe(st.binding)) {
            parseError("Aggregate conjunction is not safe");
            st.binding = CONJUNCTION();
            st.skipped = true;
            continue;
        }
        if (!st.dependsOn.empty()) continue;
        // One literal over the aggregation variables only needs no rule.
        bool trivial = false;
        // p(Y) aggregated over Y can stay as it is. p(X,Y) over Y needs a rule because of X, and
        // so does a single nested aggregate.
        if (st.binding.size() == 1 && !isAggregateLiteral(st.binding[0])) {
            trivial = true;
            std::vector<int> vars;
            for (const TERM& t : st.binding[0].atom.arguments) termVariables(t, vars);
            for (int v : vars)
                if (!containsTerm(f->variables, TERM::variable(v))) trivial = false;
        }
        if (!trivial) rewriteAggregate(body, pos, st.binding);
        st.done = true;
    }

    // Aggregates that depend on assignments, once those are rewritten.
    auto stateAt = [&](size_t position) -> AGGREGATE_STATE* {
        for (AGGREGATE_STATE& s : states)
            if (s.position == position) return &s;
        return nullptr;
    };
    // Each round rewrites the aggregates whose assignments are finished, which can make further
    // ones ready for the same or the next round.
    for (;;) {
        bool pending = false, progress = false;
        for (AGGREGATE_STATE& st : states) {
            if (st.skipped || st.done || st.dependsOn.empty()) continue;
            pending = true;
            bool ready = true;
            for (size_t d : st.dependsOn) {
                AGGREGATE_STATE* ds = stateAt(d);
                // A skipped assignment counts as finished; waiting for it would end in a false
                // report of a cycle.
                if (ds && !ds->skipped && !ds->done) ready = false;
            }
            if (!ready) continue;
            for (size_t d : st.dependsOn) {
                addBinder(st, body[d]);
                // The assignment is only usable in the new rule if its own inputs are bound there,
                // so its outer binders come along.
                if (AGGREGATE_STATE* ds = stateAt(d))
                    for (const LITERAL& l : ds->binders) addBinder(st, l);
            }
            rewriteAggregate(body, st.position, st.binding);
            st.done = true;
            progress = true;
        }
        if (!pending) break;
        // Something waits but nothing could be rewritten: the assignments need each other, as when
        // X is assigned from an aggregate over Y and Y from one over X.
        if (!progress) {
            parseError("Cyclic dependency among aggregates");
            break;
        }
    }

    // The callers go on with the variables of the statement, for example to test their number
    // against the limit.
    VARIABLE_TABLE = savedVariables;
}
