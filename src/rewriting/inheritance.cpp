// Inheritance between objects: folds every object's facts and rules into
// EDB and RULES, giving the atoms of predicates used with and without true
// negation their object as a first argument, so that a descendant's
// contrary knowledge overrides what it inherits.
#include <algorithm>
#include <iostream>
#include <string>

#include "program/aggregate.h"
#include "program/errors.h"
#include "program/ground.h"
#include "program/print.h"
#include "rewriting/existential.h"
#include "rewriting/rewriting.h"

// Numbers the guard predicates of overridden rules (__ovr0, __ovr1, ...). It runs on across all
// objects, because two rules sharing a guard name would block each other.
int OVERRIDE_RULE_COUNTER = 0;

void resetRewriting() {
    OVERRIDE_RULE_COUNTER = 0;
    DEFAULT_KERNEL = 0;
    forgetProjectionOrigins();
}

namespace {

const char* const PRECEDENCE_NAME = "__prec";
const char* const OVERRIDE_PREFIX = "__ovr";
const char* const PROJECTION_PREFIX = "__proj";

// One test decides for facts, heads and bodies alike whether an atom carries an object argument; a
// differing test in one place would leave atoms of one predicate with different argument counts.
bool objectDependent(const ATOM& a) { return !a.isAggregate() && hasComplementaryPredicate(a); }

void raiseArity(int predicate, int arity) {
    if (PREDICATE_TABLE.arity(predicate) < arity) PREDICATE_TABLE.setArity(predicate, arity);
}

// The predicate of a generated name with the given arity and kind; the
// arity is adjusted to the one asked for when the name exists already.
int generatedPredicate(const std::string& name, int arity, int kind) {
    // The kind takes effect only for a new name; an existing predicate keeps the kind it has.
    int p = PREDICATE_TABLE.lookup(name);
    if (p < 0) return PREDICATE_TABLE.insert(name, arity, kind).index;
    raiseArity(p, arity);
    return p;
}

// Returns -1 when the term has no variable, so that the callers' "+ 1" starts fresh variables at
// 0; for f(V0, V3) the result is 3.
int highestVariable(const TERM& t) {
    if (t.isVariable()) return t.value;
    int m = -1;
    if (t.isFunctional()) {
        std::vector<int> vars;
        functionalTermOf(t).collectVariables(vars);
        for (int v : vars) m = std::max(m, v);
    }
    return m;
}

int highestVariable(const CONJUNCTION& c) {
    int m = -1;
    for (const LITERAL& l : c) {
        for (const TERM& t : l.atom.arguments) m = std::max(m, highestVariable(t));
        // Variables in an aggregate's guards, variable list and nested conjunction count too;
        // otherwise a fresh object variable could coincide with one of them and join what should
        // stay separate.
        if (l.atom.isAggregate()) {
            const AGGREGATE_ATOM& a = *l.atom.aggregate;
            m = std::max({m, highestVariable(a.lowerGuard), highestVariable(a.upperGuard)});
            if (const AGGREGATEFUNCTION* f = a.functionObject()) {
                for (const TERM& t : f->variables) m = std::max(m, highestVariable(t));
                m = std::max(m, highestVariable(f->conjunction));
            }
        }
    }
    return m;
}

// Rewritten rules get fresh variables; a rule must stay within the
// substitution size the grounder works with.
void checkVariableNumber(int v) {
    if (v < MAX_VARIABLES) return;
    std::cout.flush();
    std::cerr << "Error: a rule has too many variables after the inheritance rewriting." << std::endl;
    exitProgram(1);
}

void addFactToProgram(const ATOM& fact) {
    // Another object may define the predicate by rules; its facts then
    // become rules without body like those of the input.
    if (PREDICATE_TABLE.kind(fact.predicate) == PRED_IDB)
        RULES.emplace_back(DISJUNCTION{fact}, std::nullopt);
    else
        EDB.add(fact);
}

// One fact per ancestor, in depth-first order through the parent lists. A
// hierarchy can be as deep as the input is long, so the walk keeps its own
// stack; an ancestor reached again through another parent adds only facts
// already there, so it is not walked twice.
void addPrecedenceFacts(const TERM& name, const std::vector<int>& parents, const std::vector<OBJECT>& objects) {
    struct LEVEL {
        const std::vector<int>* parents;
        size_t next;
    };
    std::vector<LEVEL> stack{{&parents, 0}};
    std::vector<char> walked(objects.size(), 0);
    while (!stack.empty()) {
        // This reference is last used before the push_back below, which may move the stack's
        // elements. The index is advanced first, so the walk resumes at the next parent once the
        // pushed level is done.
        LEVEL& level = stack.back();
        if (level.next == level.parents->size()) {
            stack.pop_back();
            continue;
        }
        const size_t r = static_cast<size_t>((*level.parents)[level.next++]);
        const OBJECT& parent = objects[r];
        // With c below b and b below a, c gets __prec(c, b) and __prec(c, a): the relation is
        // stored already transitive, descendant first.
        EDB.add(ATOM(generatedPredicate(PRECEDENCE_NAME, 2, PRED_EDB), TERMS{name, parent.name}));
        if (walked[r]) continue;
        walked[r] = 1;
        stack.push_back(LEVEL{&parent.parents, 0});
    }
}

// Puts the object in front of the other arguments. The table's arity grows just when it still
// equals the old argument count: a(X) of arity 1 becomes a(o, X) with arity 2, and the next a(Y)
// leaves the 2 alone.
void appendObjectArgument(ATOM& atom, const TERM& object) {
    const int before = static_cast<int>(atom.arguments.size());
    atom.arguments.insert(atom.arguments.begin(), object);
    if (PREDICATE_TABLE.arity(atom.predicate) == before) PREDICATE_TABLE.setArity(atom.predicate, before + 1);
}

void addObjectArguments(CONJUNCTION& body, int v) {
    for (LITERAL& l : body) {
        // Knowledge of any object may satisfy a positive literal, so each gets its own fresh
        // variable from v upwards; a shared one would force all of them to hold in the same
        // object.
        if (l.negative || !objectDependent(l.atom)) continue;
        checkVariableNumber(v);
        appendObjectArgument(l.atom, TERM::variable(v++));
    }
    // A fresh variable in a negated literal would occur nowhere else and make the rule unsafe, so
    // the object is projected away: not b(X, Y) becomes not __projb(X, Y), with the rule
    // __projb(V0, V1) :- b(V2, V0, V1).
    for (LITERAL& l : body) {
        if (!l.negative || !objectDependent(l.atom)) continue;
        const int p = l.atom.predicate;
        const int n = static_cast<int>(l.atom.arguments.size());
        const std::string projName = PROJECTION_PREFIX + PREDICATE_TABLE.name(p);
        int proj = PREDICATE_TABLE.lookup(projName);
        if (proj < 0) {
            if (PREDICATE_TABLE.arity(p) == n) PREDICATE_TABLE.setArity(p, n + 1);
            checkVariableNumber(n);
            TERMS head;
            for (int i = 0; i < n; ++i) head.push_back(TERM::variable(i));
            TERMS inner{TERM::variable(n)};
            inner.insert(inner.end(), head.begin(), head.end());
            proj = PREDICATE_TABLE.insert(projName, n, PRED_IDB).index;
            CONJUNCTION c;
            c.add(LITERAL(ATOM(p, std::move(inner)), false));
            // This may reallocate RULES, so the body being rewritten must not belong to a rule
            // still stored there.
            RULES.emplace_back(DISJUNCTION{ATOM(proj, std::move(head))}, std::move(c));
        }
        l.atom.predicate = proj;
    }
}

// Derives when a descendant contradicts an atom of o. For o = bird and an overridden fly(X),
// __ovrfly(bird, V0) holds if the complement of fly holds for (V1, V0) and __prec(V1, bird) does.
// The atom's own arguments are replaced by variables, so the rule covers all instances of the
// predicate.
void addOverrideRules(const OBJECT& o) {
    for (const ATOM& a : o.overriddenAtoms) {
        const int n = static_cast<int>(a.arguments.size());
        checkVariableNumber(n);
        TERMS head{o.name};
        for (int i = 0; i < n; ++i) head.push_back(TERM::variable(i));
        const int complement = generatedPredicate(complementaryName(a.name()), n + 1, PRED_UNDEFINED);
        TERMS inner{TERM::variable(n)};
        for (int i = 0; i < n; ++i) inner.push_back(TERM::variable(i));
        const int ovr = generatedPredicate(OVERRIDE_PREFIX + a.name(), n + 1, PRED_IDB);
        CONJUNCTION body;
        body.add(LITERAL(ATOM(complement, std::move(inner)), false));
        body.add(LITERAL(ATOM(generatedPredicate(PRECEDENCE_NAME, 2, PRED_EDB), TERMS{TERM::variable(n), o.name}),
                         false));
        RULES.emplace_back(DISJUNCTION{ATOM(ovr, std::move(head))}, std::move(body));
    }
}

void rewriteFacts(OBJECT& o) {
    const bool isEdb = o.facts == &EDB;
    // Handles are gathered first, because the loop below removes from and adds to EDB, which may
    // be the very store being read.
    std::vector<uint32_t> handles;
    for (int p = 0; p < o.facts->predicateLimit(); ++p)
        for (uint32_t h : o.facts->sortedAtomsOf(p)) handles.push_back(h);
    for (uint32_t h : handles) {
        ATOM f = ATOM_POOL_INSTANCE.atom(h);
        if (o.overriddenAtoms.count(f)) {
            std::cout.flush();
            std::cerr << "An EDB fact (" << f
                      << ") would have to be rewritten. Currently, we do not handle this automatically. Please "
                         "rewrite your program, such that "
                      << f << " belongs to the IDB." << std::endl;
            if (isEdb) EDB.remove(h);
            continue;
        }
        if (objectDependent(f)) {
            appendObjectArgument(f, o.name);
            if (isEdb) EDB.remove(h);
            addFactToProgram(f);
        } else if (!isEdb) {
            addFactToProgram(f);
        }
    }
}

void rewriteRule(RULE& r, const OBJECT& o) {
    bool allOverridden = !o.overriddenAtoms.empty();
    for (const ATOM& h : r.head)
        if (!o.overriddenAtoms.count(h)) allOverridden = false;
    // Built before the heads change: the guard takes the object name once, followed by the
    // original arguments of all head atoms. The lookups in overriddenAtoms above likewise need the
    // atoms without an object argument.
    TERMS guardArguments{o.name};
    for (const ATOM& h : r.head) guardArguments.insert(guardArguments.end(), h.arguments.begin(), h.arguments.end());
    for (ATOM& h : r.head)
        if (objectDependent(h)) appendObjectArgument(h, o.name);
    if (r.body) addObjectArguments(*r.body, highestVariable(*r.body) + 1);
    if (!allOverridden) return;
    // For a(X) v b(Y) in o, both overridden, the rule gains not __ovr0(o, X, Y), and __ovr0(o, X,
    // Y) requires __ovra(o, X) and __ovrb(o, Y). One head atom that is not contradicted thus keeps
    // the whole rule active.
    const std::string guardName = OVERRIDE_PREFIX + std::to_string(OVERRIDE_RULE_COUNTER++);
    const int guard = generatedPredicate(guardName, static_cast<int>(guardArguments.size()), PRED_IDB);
    if (!r.body) r.body.emplace();
    r.body->add(LITERAL(ATOM(guard, guardArguments), true));
    CONJUNCTION guardBody;
    for (const ATOM& h : r.head) {
        const int ovr = generatedPredicate(OVERRIDE_PREFIX + h.name(), static_cast<int>(h.arguments.size()), PRED_IDB);
        guardBody.add(LITERAL(ATOM(ovr, h.arguments), false));
    }
    RULES.emplace_back(DISJUNCTION{ATOM(guard, std::move(guardArguments))}, std::move(guardBody));
}

void rewriteRules(OBJECT& o) {
    rewriteFacts(o);
    const bool isRules = o.rules == &RULES;
    // Guard and projection rules appended during the loop lie past this count; they already have
    // their object arguments and must not be rewritten again.
    const size_t count = o.rules->size();
    for (size_t i = 0; i < count; ++i) {
        if (isRules) {
            // RULES grows while its own rules are rewritten.
            RULE r = std::move(RULES[i]);
            rewriteRule(r, o);
            RULES[i] = std::move(r);
        } else {
            RULE r = std::move((*o.rules)[i]);
            rewriteRule(r, o);
            RULES.push_back(std::move(r));
        }
    }
    if (!isRules) o.rules->clear();
}

}  // namespace

void rewriteInheritance(std::vector<OBJECT>& objects) {
    for (OBJECT& o : objects) {
        addPrecedenceFacts(o.name, o.parents, objects);
        addOverrideRules(o);
        rewriteRules(o);
    }
    // Constraints have no head, so only body literals change. They can be rewritten in place
    // because the helper appends to RULES, not to CONSTRAINTS.
    for (CONSTRAINT& c : CONSTRAINTS) addObjectArguments(c, highestVariable(c) + 1);
}
