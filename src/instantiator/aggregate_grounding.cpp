#include "instantiator/aggregate_grounding.h"

#include <cstdlib>
#include <iostream>
#include <unordered_map>

#include "program/aggregate.h"
#include "program/print.h"

namespace grounding {

namespace {

// The last evaluation of each aggregate literal of the body being joined;
// simplification reads it at a complete match, when the literal's
// variables still have the bindings it was evaluated under.
struct EVALUATION {
    std::unique_ptr<AGGREGATEFUNCTION> function;
    bool assigned = false;  // the evaluation bound the guard variable
};
std::unordered_map<const LITERAL*, EVALUATION> EVALUATIONS;

const ATOM* innerAtom(const ATOM& a) {
    const AGGREGATEFUNCTION* f = a.aggregate ? a.aggregate->functionObject() : nullptr;
    if (!f || f->conjunction.empty()) return nullptr;
    return &f->conjunction[0].atom;
}

VARSET aggregationVariables(const AGGREGATEFUNCTION& f) {
    VARSET v = 0;
    for (const TERM& t : f.variables)
        if (t.isVariable()) v |= VARSET(1) << t.value;
    return v;
}

bool guardUnbound(const TERM& g, const SUBSTITUTION& s) { return g.isVariable() && s[g.value].isNull(); }

[[noreturn]] void badGuard(const char* which, const LITERAL& l) {
    std::cout.flush();
    std::cerr << which << " guard must be an integer in " << l << std::endl;
    std::exit(1);
}

void requireIntegerGuard(const TERM& g, const SUBSTITUTION& s, const char* which, const LITERAL& l) {
    if (!g.isVariable()) {
        if (!g.isInteger()) badGuard(which, l);
        return;
    }
    if (!s[g.value].isInteger()) badGuard(which, l);
}

// Binds the free variables of the pattern to a ground atom's arguments;
// false (with partial bindings, undone by the caller) on a mismatch.
bool unify(INSTANTIATOR& in, const ATOM& pattern, POOLED_ARGUMENTS args, uint32_t n) {
    if (pattern.arguments.size() != n) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const TERM& x = pattern.arguments[i];
        TERM y = args[i];
        if (x.isVariable()) {
            TERM& b = in.substitution[x.value];
            if (b.isNull())
                b = y;
            else if (!(b.kind == y.kind && b.value == y.value))
                return false;
        } else if (x.isFunctional()) {
            if (functionalTermOf(x).ground) {
                if (!(x == y)) return false;
            } else if (!in.matchFunctionTerm(x, y)) {
                return false;
            }
        } else if (!(x.kind == y.kind && x.value == y.value)) {
            return false;
        }
    }
    return true;
}

// The element key of the current match: the values of all aggregation
// variables, so that matches differing in any of them are distinct
// elements.
bool elementKey(const INSTANTIATOR& in, const AGGREGATEFUNCTION& f, TERM& key) {
    TERM values[MAX_VARIABLES];
    size_t n = 0;
    for (const TERM& v : f.variables) {
        TERM t = v.isVariable() ? in.substitution[v.value] : v;
        if (t.isNull() || n == MAX_VARIABLES) return false;
        values[n++] = t;
    }
    if (n == 0) return false;
    key = makeElementKey(values, n);
    return true;
}

// Matches the inner atom against the ground atom h and, on a match, adds
// the element: decided true when the atom is true, else kept in the ground
// set under the atom's number.
void addMatch(INSTANTIATOR& in, AGGREGATEFUNCTION& f, const ATOM& q, uint32_t h, bool isTrue, VARSET freeVars) {
    TERM e;
    if (unify(in, q, ATOM_POOL_INSTANCE.args(h), ATOM_POOL_INSTANCE.arity(h)) && elementKey(in, f, e)) {
        if (isTrue) {
            f.decide(e, true);
        } else {
            if (!f.groundSet) f.groundSet = std::make_unique<GROUND_SET_BUILDER>();
            f.groundSet->insert(e, GROUND_ATOM_TABLE.getIdOfHandle(h));
        }
        f.addPossible(e);
    }
    in.unbind(freeVars);
}

// Feeds the matches of the inner atom over one list of handles.
void collect(INSTANTIATOR& in, AGGREGATEFUNCTION& f, const ATOM& q, const std::vector<uint32_t>& handles,
             bool allTrue, VARSET freeVars) {
    for (uint32_t h : handles) addMatch(in, f, q, h, allTrue || (memberFlags(h) & IN_I_TRUE), freeVars);
}

// The argument position of the inner atom whose value the substitution
// already fixes and that tells matches apart best; -1 when none is fixed.
int boundPosition(INSTANTIATOR& in, const ATOM& q, bool notComplete) {
    int best = -1;
    double bestCount = -1.0;
    for (size_t k = 0; k < q.arguments.size(); ++k) {
        const TERM& t = q.arguments[k];
        bool fixed = t.isVariable() ? !in.substitution[t.value].isNull()
                                    : !t.isFunctional() || functionalTermOf(t).ground;
        if (!fixed) continue;
        double c = in.statistics.get(in, q, notComplete, static_cast<int>(k));
        if (c > bestCount) {
            bestCount = c;
            best = static_cast<int>(k);
        }
    }
    return best;
}

// Feeds the matches of the inner atom that share the fixed value at one
// argument position, read from the instantiator's argument index of that
// position (built on first use) instead of the whole predicate.
void collectIndexed(INSTANTIATOR& in, AGGREGATEFUNCTION& f, const ATOM& q, int k, bool notComplete,
                    VARSET freeVars) {
    int p = q.predicate;
    in.getIndex(q, k, notComplete);
    PREDICATE_INDEX* ix = in.indices[static_cast<size_t>(p)];
    if (!ix) return;
    const TERM& t = q.arguments[static_cast<size_t>(k)];
    uint64_t key = termKey(t.isVariable() ? in.substitution[t.value] : t);
    bool edb = PREDICATE_TABLE.kind(p) == PRED_EDB;
    const int parts[2] = {edb ? PART_EDB : PART_I_TRUE, PART_I_UNDEFINED};
    for (int i = 0; i < (edb ? 1 : 2); ++i) {
        const INDEX_TABLE* table = ix->table(parts[i], k);
        if (!table) continue;
        uint8_t flag = edb ? 0 : (parts[i] == PART_I_TRUE ? IN_I_TRUE : IN_I_UNDEFINED);
        for (uint32_t e = table->first(key); e != INDEX_TABLE::NONE; e = table->entryNext[e]) {
            uint32_t h = table->entryAtom[e];
            // Entries of atoms that left the part since stay behind.
            if (flag && !(memberFlags(h) & flag)) continue;
            addMatch(in, f, q, h, edb || flag == IN_I_TRUE, freeVars);
        }
    }
}

}  // namespace

int innerPredicate(const ATOM& a) {
    const ATOM* q = innerAtom(a);
    if (!q) return -1;
    if (q->aggregate) {
        const ATOM* r = innerAtom(*q);
        return r ? r->predicate : q->predicate;
    }
    return q->predicate;
}

VARSET aggregateVariableSet(const LITERAL& l) {
    const AGGREGATE_ATOM* g = l.atom.aggregate.get();
    if (!g) return 0;
    VARSET v = 0;
    if (g->lowerGuard.isVariable()) v |= VARSET(1) << g->lowerGuard.value;
    if (g->upperGuard.isVariable() && !g->assignment) v |= VARSET(1) << g->upperGuard.value;
    const AGGREGATEFUNCTION* f = g->functionObject();
    if (const ATOM* q = innerAtom(l.atom)) v |= atomVariables(*q) & ~aggregationVariables(*f);
    return v;
}

VARSET aggregateOccurrenceVariables(const LITERAL& l) {
    const AGGREGATE_ATOM* g = l.atom.aggregate.get();
    if (!g) return 0;
    VARSET v = 0;
    if (g->lowerGuard.isVariable()) v |= VARSET(1) << g->lowerGuard.value;
    if (g->upperGuard.isVariable()) v |= VARSET(1) << g->upperGuard.value;
    if (const ATOM* q = innerAtom(l.atom)) v |= atomVariables(*q);
    return v;
}

int assignmentVariable(const LITERAL& l) {
    const AGGREGATE_ATOM* g = l.atom.aggregate.get();
    if (!g || !g->assignment || l.negative || !g->lowerGuard.isVariable()) return -1;
    return g->lowerGuard.value;
}

AGGREGATE_READINESS aggregateReadiness(const INSTANTIATOR& in, const LITERAL& l, VARSET bound) {
    VARSET open = aggregateVariableSet(l) & ~bound;
    if (open == 0) return AGGREGATE_READY;
    int v = assignmentVariable(l);
    if (v < 0 || open != (VARSET(1) << v)) return AGGREGATE_NOT_READY;
    const ATOM* q = innerAtom(l.atom);
    if (!q) return AGGREGATE_READY;
    if (atomVariables(*q) & open) return AGGREGATE_NOT_READY;
    // The value to assign is known only once every element is decided;
    // until then the guard has to come from another literal.
    size_t p = static_cast<size_t>(q->predicate);
    return in.complete[p] && in.noUndefinedAtoms[p] ? AGGREGATE_READY : AGGREGATE_AWAITS_GUARD;
}

bool evaluateAggregateLiteral(INSTANTIATOR& in, const LITERAL& l) {
    const AGGREGATE_ATOM& A = *l.atom.aggregate;
    const AGGREGATEFUNCTION* source = A.functionObject();
    EVALUATION& ev = EVALUATIONS[&l];
    ev.assigned = false;
    ev.function.reset();
    if (!source || source->conjunction.empty()) return false;
    auto f = source->clone();
    f->reset();
    f->groundSet.reset();
    f->groundSetIndex = 0;

    const ATOM& q = source->conjunction[0].atom;
    int p = q.predicate;
    bool assignment = A.assignment && !l.negative && guardUnbound(A.lowerGuard, in.substitution);
    if (in.atomCount[static_cast<size_t>(p)] == 0) {
        f->finalizeBounds();
    } else {
        if (!assignment) {
            requireIntegerGuard(A.lowerGuard, in.substitution, "Lower", l);
            requireIntegerGuard(A.upperGuard, in.substitution, "Upper", l);
        }
        VARSET freeVars = 0;
        for (VARSET v = atomVariables(q); v; v &= v - 1) {
            int x = __builtin_ctzll(v);
            if (in.substitution[x].isNull()) freeVars |= VARSET(1) << x;
        }
        bool notComplete = PREDICATE_TABLE.kind(p) != PRED_EDB && !in.complete[static_cast<size_t>(p)];
        int k = f->variables.empty() ? -1 : boundPosition(in, q, notComplete);
        if (k >= 0) {
            collectIndexed(in, *f, q, k, notComplete, freeVars);
        } else if (!f->variables.empty()) {
            if (PREDICATE_TABLE.kind(p) == PRED_EDB) {
                collect(in, *f, q, in.edbAtoms(p), true, freeVars);
            } else {
                collect(in, *f, q, in.I.sortedTrue(p), true, freeVars);
                collect(in, *f, q, in.I.sortedUndefined(p), false, freeVars);
            }
        }
        f->finalizeBounds();
    }

    // A "#min" or "#max" over no element: the positive literal is false,
    // its negation true.
    if (f->isUnset()) {
        ev.function = std::move(f);
        return l.negative;
    }
    if (assignment) {
        if (!in.noUndefinedAtoms[static_cast<size_t>(p)]) {
            std::cout.flush();
            std::cerr << "Aggregate function cannot be applied on disjunctive or unstratified predicates, if it is "
                         "used in an assignment with an unbounded variable."
                      << std::endl;
            in.status = STATUS_ASSIGNMENT;
            return false;
        }
        // Every element is true, so the upper bound is the value, exactly;
        // lower stands at INT_MAX for any value past it.
        in.substitution[A.lowerGuard.value] = TERM::integer(f->upperPast ? f->checkedValue(f->upperBound()) : f->lower);
        ev.assigned = true;
        ev.function = std::move(f);
        return true;
    }
    // Judge the guards against this evaluation's bounds.
    AGGREGATE_ATOM probe;
    probe.lowerGuard = A.lowerGuard;
    probe.upperGuard = A.upperGuard;
    probe.lowerInclusive = A.lowerInclusive;
    probe.upperInclusive = A.upperInclusive;
    probe.function = std::move(f);
    bool result = true;
    if (isAggregateViolated(probe, in.substitution.data()))
        result = l.negative;
    else if (isAggregateSatisfied(probe, in.substitution.data()))
        result = !l.negative;
    ev.function = std::move(probe.function);
    return result;
}

void addGroundAggregateLiteral(INSTANTIATOR& in, GROUND_BODY& out, const LITERAL& l) {
    auto it = EVALUATIONS.find(&l);
    if (it == EVALUATIONS.end() || !it->second.function || it->second.assigned) return;
    const AGGREGATE_ATOM& A = *l.atom.aggregate;
    AGGREGATEFUNCTION& f = *it->second.function;
    int p = innerPredicate(l.atom);
    if (p < 0 || in.noUndefinedAtoms[static_cast<size_t>(p)]) return;
    if (f.setEmpty()) return;  // the bounds are exact: the join decided it

    ATOM ground(l.atom.predicate, instantiateAggregateAtom(A, in.substitution.data(), in.pass));
    AGGREGATE_ATOM& g = *ground.aggregate;
    // The instance takes the evaluation's bounds but not its elements: the
    // set is interned once per evaluation, however many instances share it.
    std::unique_ptr<GROUND_SET_BUILDER> own = std::move(f.groundSet);
    g.function = f.clone();
    f.groundSet = std::move(own);
    g.function->conjunction = CONJUNCTION();
    g.functionIndex = -1;
    g.assignment = false;
    if (isAggregateSatisfied(g, nullptr)) return;
    if (l.negative && isAggregateViolated(g, nullptr)) return;
    if (f.groundSet) {
        f.groundSetIndex = internGroundSet(f.groundSet->view());
        f.groundSet.reset();
    }
    g.function->groundSetIndex = f.groundSetIndex;
    registerGroundAggregate(g);
    in.uniqueBody.add(out, groundLiteral(GROUND_ATOM_TABLE.getId(ground), l.negative));
}

void clearAggregateEvaluations() { EVALUATIONS.clear(); }

}  // namespace grounding
