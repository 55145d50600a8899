// The subset-minimality test of diagnoses. For every hypothesis H a copy
// of the theory (primed predicates "=p" with H as extra last argument)
// assumes the hypotheses of the candidate other than H; _notobs(H) holds
// when that copy no longer accounts for the observations. A chain _isntsol
// along _succ from 0 to n passes every hypothesis that is either not in
// the candidate or needed, and a constraint demands that it reaches n.
#include <algorithm>

#include "frontends/diagnosis/encoding.h"

namespace {

const char* const SOLUTION_WITHOUT = "_sol1";
const char* const EQUAL = "_eq";
const char* const FACT = "_fact";
const char* const NOT_SOLUTION_YET = "_isntsol";
const char* const SUCCESSOR = "_succ";
const char* const NOT_OBSERVED = "_notobs";
const char* const HYPOTHESIS_INDEX = "_hyp";
const char* const PRIME = "=";

// The hypothesis number of a copy; a statement whose own variables reach
// this number gets the next free one instead.
constexpr int COPY_VARIABLE = 27;
const TERM V26 = TERM::variable(26);
const TERM V27 = TERM::variable(COPY_VARIABLE);
const TERM V28 = TERM::variable(28);
const TERM V29 = TERM::variable(29);

ATOM generated(const char* name, TERMS arguments) { return ATOM(name, &arguments, PRED_IDB); }

LITERAL positive(ATOM a) { return LITERAL(std::move(a), false); }
LITERAL negative(ATOM a) { return LITERAL(std::move(a), true); }

ATOM primed(const ATOM& a, const TERM& copy) {
    TERMS arguments = a.arguments;
    arguments.push_back(copy);
    return ATOM(PRIME + a.name(), &arguments, PRED_IDB);
}

// EDB and built-in literals are shared by all copies.
bool isShared(const LITERAL& l) {
    int kind = PREDICATE_TABLE.kind(l.atom.predicate);
    return kind == PRED_EDB || kind == PRED_BUILTIN;
}

void addPrimedBody(CONJUNCTION& out, const CONJUNCTION& body, const TERM& copy) {
    for (const LITERAL& l : body) out.add(isShared(l) ? l : LITERAL(primed(l.atom, copy), l.negative));
}

int highestVariable(const TERM& t) {
    if (t.isVariable()) return t.value;
    if (!t.isFunctional()) return -1;
    std::vector<int> variables;
    functionalTermOf(t).collectVariables(variables);
    int m = -1;
    for (int v : variables) m = std::max(m, v);
    return m;
}

int highestVariable(const ATOM& a) {
    int m = -1;
    for (const TERM& t : a.arguments) m = std::max(m, highestVariable(t));
    return m;
}

int highestVariable(const CONJUNCTION& c) {
    int m = -1;
    for (const LITERAL& l : c) m = std::max(m, highestVariable(l.atom));
    return m;
}

int highestVariable(const RULE& r) {
    int m = r.body ? highestVariable(*r.body) : -1;
    for (const ATOM& a : r.head) m = std::max(m, highestVariable(a));
    return m;
}

TERM copyVariableFor(int highest) { return TERM::variable(highest < COPY_VARIABLE ? COPY_VARIABLE : highest + 1); }

bool hasAggregate(const CONJUNCTION& c) {
    for (const LITERAL& l : c)
        if (l.atom.isAggregate()) return true;
    return false;
}

void addPrimedRuleCopies(std::vector<RULE>& rules, size_t theoryRules) {
    for (size_t i = 0; i < theoryRules; ++i) {
        // rules grows below; copy what is read first.
        const RULE r = rules[i];
        const TERM copy = copyVariableFor(highestVariable(r));
        DISJUNCTION head;
        for (const ATOM& a : r.head) head.push_back(primed(a, copy));
        CONJUNCTION body;
        if (r.body) addPrimedBody(body, *r.body, copy);
        body.add(positive(generated(HYPOTHESIS_INDEX, {copy})));
        rules.emplace_back(std::move(head), std::move(body));
    }
}

void addFixedRules(std::vector<RULE>& rules) {
    CONJUNCTION b1;
    b1.add(positive(generated(SOLUTION_PREDICATE, {V28})));
    b1.add(positive(generated(HYPOTHESIS_INDEX, {V27})));
    b1.add(negative(generated(EQUAL, {V28, V27})));
    rules.emplace_back(DISJUNCTION{generated(SOLUTION_WITHOUT, {V28, V27})}, std::move(b1));

    CONJUNCTION b2;
    b2.add(positive(generated(HYPOTHESIS_INDEX, {V29})));
    rules.emplace_back(DISJUNCTION{generated(EQUAL, {V29, V29})}, std::move(b2));

    rules.emplace_back(DISJUNCTION{generated(FACT, {hypothesisNumber(0)})}, std::nullopt);

    CONJUNCTION b4;
    b4.add(positive(generated(FACT, {V26})));
    rules.emplace_back(DISJUNCTION{generated(NOT_SOLUTION_YET, {V26})}, std::move(b4));

    CONJUNCTION b5;
    b5.add(positive(generated(NOT_SOLUTION_YET, {V28})));
    b5.add(positive(generated(SUCCESSOR, {V28, V27})));
    b5.add(positive(generated(NOT_OBSERVED, {V27})));
    rules.emplace_back(DISJUNCTION{generated(NOT_SOLUTION_YET, {V27})}, std::move(b5));

    CONJUNCTION b6;
    b6.add(positive(generated(NOT_SOLUTION_YET, {V28})));
    b6.add(positive(generated(SUCCESSOR, {V28, V27})));
    b6.add(negative(generated(SOLUTION_PREDICATE, {V27})));
    rules.emplace_back(DISJUNCTION{generated(NOT_SOLUTION_YET, {V27})}, std::move(b6));
}

void addReiterObservationCopies(std::vector<RULE>& rules, const std::vector<LITERAL>& observations) {
    for (const LITERAL& o : observations) {
        CONJUNCTION body;
        body.add(positive(generated(HYPOTHESIS_INDEX, {V27})));
        if (!o.negative) {
            rules.emplace_back(DISJUNCTION{primed(o.atom, V27)}, std::move(body));
        } else {
            body.add(positive(primed(o.atom, V27)));
            rules.emplace_back(DISJUNCTION{generated(NOT_OBSERVED, {V27})}, std::move(body));
        }
    }
}

void addConstraintViolationRules(std::vector<RULE>& rules, const std::vector<CONSTRAINT>& constraints,
                                 size_t theoryConstraints) {
    for (size_t i = 0; i < theoryConstraints; ++i) {
        const TERM copy = copyVariableFor(highestVariable(constraints[i]));
        CONJUNCTION body;
        addPrimedBody(body, constraints[i], copy);
        body.add(positive(generated(HYPOTHESIS_INDEX, {copy})));
        rules.emplace_back(DISJUNCTION{generated(NOT_OBSERVED, {copy})}, std::move(body));
    }
}

bool observedTrue(const ATOM& a, const std::vector<LITERAL>& observations) {
    for (const LITERAL& o : observations)
        if (!o.negative && o.atom == a) return true;
    return false;
}

// A copy derives an abnormality only from the hypotheses it assumes or from
// an observation ("ab" heads are refused), so only an abnormality observed
// true can hold unassumed. The rule for any other hypothesis never fires,
// and its n ground instances per hypothesis cost the search exponential
// time.
void addUnassumedAbnormalityRules(std::vector<RULE>& rules, const std::vector<HYPOTHESIS>& hypotheses,
                                  const std::vector<LITERAL>& observations) {
    for (size_t k = 1; k <= hypotheses.size(); ++k) {
        if (!observedTrue(hypotheses[k - 1].atom, observations)) continue;
        CONJUNCTION body;
        body.add(positive(primed(hypotheses[k - 1].atom, V27)));
        body.add(positive(generated(HYPOTHESIS_INDEX, {V27})));
        body.add(negative(generated(SOLUTION_WITHOUT, {hypothesisNumber(static_cast<unsigned>(k)), V27})));
        rules.emplace_back(DISJUNCTION{generated(NOT_OBSERVED, {V27})}, std::move(body));
    }
}

// The constraints that true negation adds to the program come after the
// rewriting; each copy needs its own: an atom and its true negation in one
// copy make it inconsistent.
void addTrueNegationClashRules(std::vector<RULE>& rules) {
    for (int negated : TRUE_NEGATED_PREDICATES) {
        const std::string& negatedName = PREDICATE_TABLE.name(negated);
        if (negatedName.empty() || negatedName[0] != '-') continue;
        const int plain = PREDICATE_TABLE.lookup(negatedName.substr(1));
        // A clash of arities is reported with the program's own constraints.
        if (plain < 0 || PREDICATE_TABLE.kind(plain) == PRED_UNDEFINED ||
            PREDICATE_TABLE.kind(negated) == PRED_UNDEFINED ||
            PREDICATE_TABLE.arity(plain) != PREDICATE_TABLE.arity(negated))
            continue;
        TERMS arguments;
        for (int v = 0; v < PREDICATE_TABLE.arity(plain); ++v) arguments.push_back(TERM::variable(v));
        const TERM copy = copyVariableFor(PREDICATE_TABLE.arity(plain) - 1);
        CONJUNCTION clash;
        clash.add(positive(ATOM(plain, arguments)));
        clash.add(positive(ATOM(negated, arguments)));
        CONJUNCTION body;
        addPrimedBody(body, clash, copy);
        body.add(positive(generated(HYPOTHESIS_INDEX, {copy})));
        rules.emplace_back(DISJUNCTION{generated(NOT_OBSERVED, {copy})}, std::move(body));
    }
}

void addAbductiveObservationCopies(std::vector<RULE>& rules, const std::vector<LITERAL>& observations) {
    for (const LITERAL& o : observations) {
        CONJUNCTION body;
        body.add(positive(generated(HYPOTHESIS_INDEX, {V27})));
        body.add(negative(primed(o.atom, V27)));
        rules.emplace_back(DISJUNCTION{generated(NOT_OBSERVED, {V27})}, std::move(body));
    }
}

void addHypothesisChain(std::vector<RULE>& rules, const std::vector<HYPOTHESIS>& hypotheses) {
    for (unsigned k = 1; k <= hypotheses.size(); ++k) {
        rules.emplace_back(DISJUNCTION{generated(HYPOTHESIS_INDEX, {hypothesisNumber(k)})}, std::nullopt);
        rules.emplace_back(DISJUNCTION{generated(SUCCESSOR, {hypothesisNumber(k - 1), hypothesisNumber(k)})},
                           std::nullopt);
    }
}

void addAssumedHypothesisCopies(std::vector<RULE>& rules, const std::vector<HYPOTHESIS>& hypotheses) {
    for (unsigned k = 1; k <= hypotheses.size(); ++k) {
        CONJUNCTION body;
        body.add(positive(generated(SOLUTION_WITHOUT, {hypothesisNumber(k), V27})));
        rules.emplace_back(DISJUNCTION{primed(hypotheses[k - 1].atom, V27)}, std::move(body));
    }
}

}  // namespace

void checkMinimalityPrerequisites(const std::vector<RULE>& rules, size_t theoryRules,
                                  const std::vector<CONSTRAINT>& constraints, size_t theoryConstraints) {
    bool aggregates = false;
    int highest = -1;
    for (size_t i = 0; i < theoryRules; ++i) {
        if (rules[i].body && hasAggregate(*rules[i].body)) aggregates = true;
        highest = std::max(highest, highestVariable(rules[i]));
    }
    for (size_t i = 0; i < theoryConstraints; ++i) {
        if (hasAggregate(constraints[i])) aggregates = true;
        highest = std::max(highest, highestVariable(constraints[i]));
    }
    // The copies have no primed form of an aggregate (its set would have to
    // be copied per hypothesis).
    if (aggregates) refuseDiagnosis("Cannot perform subset minimal diagnostic reasoning on theories with aggregates.");
    if (copyVariableFor(highest).value >= MAX_VARIABLES)
        refuseDiagnosis("Cannot perform subset minimal diagnostic reasoning on rules with " +
                        std::to_string(MAX_VARIABLES) + " variables.");
}

void addSubsetMinimalityEncoding(std::vector<RULE>& rules, size_t theoryRules,
                                 const std::vector<HYPOTHESIS>& hypotheses,
                                 const std::vector<LITERAL>& observations, std::vector<CONSTRAINT>& constraints,
                                 size_t theoryConstraints) {
    addPrimedRuleCopies(rules, theoryRules);
    addFixedRules(rules);
    CONJUNCTION reached;
    reached.add(negative(generated(NOT_SOLUTION_YET, {hypothesisNumber(static_cast<unsigned>(hypotheses.size()))})));
    constraints.emplace_back(std::move(reached), true);
    if (REITER_DIAGNOSIS) {
        addReiterObservationCopies(rules, observations);
        addConstraintViolationRules(rules, constraints, theoryConstraints);
        addTrueNegationClashRules(rules);
        addUnassumedAbnormalityRules(rules, hypotheses, observations);
    } else {
        addAbductiveObservationCopies(rules, observations);
    }
    addHypothesisChain(rules, hypotheses);
    addAssumedHypothesisCopies(rules, hypotheses);
}
