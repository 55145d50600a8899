// Rewriting of a diagnosis problem (theory, hypotheses, observations) into
// a disjunctive program whose answer sets are the diagnoses: the atom
// _sol(k) says that hypothesis k is part of the diagnosis.
#include <iostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontends/diagnosis/diagnosis.h"
#include "frontends/diagnosis/encoding.h"
#include "program/errors.h"

namespace {

const char* const ABNORMALITY = "ab";
// True negation is part of the predicate's name, so "-ab" is a predicate of its own and
// isAbnormality does not match it.
const char* const NEGATED_ABNORMALITY = "-ab";
// Weak-constraint weights are kept in thousandths.
constexpr int WEIGHT_SCALE = 1000;
constexpr int PENALTY_LEVEL = 1;

bool isAbnormality(const ATOM& a) { return !a.isAggregate() && a.name() == ABNORMALITY; }

// The predicates whose atoms may change with the abnormalities assumed:
// "ab" and the heads of every theory rule with such a predicate in its body.
std::unordered_set<int> dependOnAbnormalities(const std::vector<RULE>& rules, size_t theoryRules) {
    std::unordered_set<int> found;
    const int abnormality = PREDICATE_TABLE.lookup(ABNORMALITY);
    if (abnormality < 0) return found;
    // The sign of the body literal is ignored: a head varies with "ab" whether the rule uses it
    // plainly or under default negation.
    std::unordered_map<int, std::vector<int>> heads;  // body predicate -> head predicates
    for (size_t i = 0; i < theoryRules; ++i)
        if (rules[i].body)
            for (const LITERAL& l : *rules[i].body)
                for (const ATOM& a : rules[i].head) heads[l.atom.predicate].push_back(a.predicate);
    // Worklist closure over the edges. A predicate is queued only when its insertion into found
    // succeeds, so recursive rules cannot loop forever. With "p :- not ab(x)." and "q :- p." the
    // list takes ab, then p, then q, and all three are returned.
    std::vector<int> pending{abnormality};
    found.insert(abnormality);
    while (!pending.empty()) {
        const int p = pending.back();
        pending.pop_back();
        if (auto it = heads.find(p); it != heads.end())
            for (int h : it->second)
                if (found.insert(h).second) pending.push_back(h);
    }
    return found;
}

// Dropping a single hypothesis finds every smaller diagnosis only while
// assuming more abnormalities breaks no more than the constraints that
// forbid abnormalities outright. A constraint with a positive "ab" literal
// and a literal that changes with the assumptions, and a true negation of
// "ab" derived from them (which clashes with "ab" itself), can exclude a
// diagnosis and not all of its subsets.
void checkMonotoneAbnormalities(const std::vector<RULE>& rules, size_t theoryRules,
                                const std::vector<CONSTRAINT>& constraints, size_t theoryConstraints) {
    const std::unordered_set<int> varying = dependOnAbnormalities(rules, theoryRules);
    const int negatedAbnormality = PREDICATE_TABLE.lookup(NEGATED_ABNORMALITY);
    if (negatedAbnormality >= 0 && varying.count(negatedAbnormality))
        refuseDiagnosis("\"-ab\" may not depend on \"ab\" for Reiter subset minimal diagnostic reasoning "
                        "(-FRmin).");
    for (size_t i = 0; i < theoryConstraints; ++i) {
        bool abnormality = false, changing = false;
        for (const LITERAL& l : constraints[i]) {
            // A default-negated "ab" falls through to the second test and counts as changing,
            // because "ab" is itself in varying. So ":- ab(x), ab(y)." passes with only the first
            // flag set, while ":- ab(x), not ab(y)." sets both and is refused.
            if (!l.negative && isAbnormality(l.atom))
                abnormality = true;
            else if (!l.atom.isAggregate() && varying.count(l.atom.predicate))
                changing = true;
        }
        if (abnormality && changing)
            refuseDiagnosis("\"ab\" may not be used in the positive body of a constraint with literals that depend "
                            "on \"ab\" for Reiter subset minimal diagnostic reasoning (-FRmin).");
    }
}

void checkReiterTheory(const std::vector<RULE>& rules, size_t theoryRules, const std::vector<CONSTRAINT>& constraints,
                       size_t theoryConstraints, const std::vector<HYPOTHESIS>& hypotheses) {
    for (const HYPOTHESIS& h : hypotheses)
        if (!isAbnormality(h.atom))
            refuseDiagnosis(
                "Cannot perform Reiter diagnostic reasoning for hypotheses with predicate different from \"ab\".");
    const bool minimal = DIAGNOSIS_VARIANT == DIAGNOSIS_SUBSET_MINIMAL;
    for (size_t i = 0; i < theoryRules; ++i) {
        const RULE& r = rules[i];
        if (minimal) {
            if (r.head.size() > 1)
                refuseDiagnosis("Cannot perform Reiter subset minimal diagnostic reasoning on disjunctive theories.");
            for (const ATOM& a : r.head)
                if (isAbnormality(a))
                    refuseDiagnosis(
                        "\"ab\" may not be used as a head literal for Reiter subset minimal diagnostic reasoning.");
            if (r.body)
                for (const LITERAL& l : *r.body)
                    if (!l.negative && isAbnormality(l.atom))
                        refuseDiagnosis("\"ab\" may not be used in the positive body for Reiter subset minimal "
                                        "diagnostic reasoning.");
        }
        // This holds for every Reiter variant. isAbnormality is false for aggregates, so a
        // default-negated aggregate is refused here as well.
        if (r.body)
            for (const LITERAL& l : *r.body)
                if (l.negative && !isAbnormality(l.atom))
                    refuseDiagnosis("Cannot perform Reiter diagnostic reasoning for theories with negative body "
                                    "literals different from \"ab\".");
    }
    for (size_t i = 0; i < theoryConstraints; ++i)
        for (const LITERAL& l : constraints[i])
            if (l.negative && !isAbnormality(l.atom))
                refuseDiagnosis("Cannot perform Reiter diagnostic reasoning for theories with constraints with "
                                "negative body literals different from \"ab\".");
    if (!minimal) return;
    checkMinimalityPrerequisites(rules, theoryRules, constraints, theoryConstraints);
    checkMonotoneAbnormalities(rules, theoryRules, constraints, theoryConstraints);
}

void rewriteReiter(std::vector<RULE>& rules, std::vector<CONSTRAINT>& constraints, size_t theoryRules,
                   size_t theoryConstraints, const std::vector<HYPOTHESIS>& hypotheses,
                   const std::vector<LITERAL>& observations) {
    checkReiterTheory(rules, theoryRules, constraints, theoryConstraints, hypotheses);
    for (const LITERAL& o : observations) {
        // Observations are added to the theory rather than explained by it: "p" becomes the fact
        // "p.", and "not p" becomes the constraint ":- p.".
        if (!o.negative) {
            rules.emplace_back(DISJUNCTION{o.atom}, std::nullopt);
        } else {
            CONJUNCTION body;
            body.add(LITERAL(o.atom, false));
            constraints.emplace_back(std::move(body), true);
        }
    }
    addHypothesisRules(rules, hypotheses);
    // An abnormality may only hold when it is assumed.
    for (size_t k = 1; k <= hypotheses.size(); ++k) {
        // For hypothesis 2 with atom ab(c) this is ":- ab(c), not _sol(2).". Together with the
        // rule from addHypothesisRules it ties the two atoms both ways, so observing ab(c) as true
        // leaves only diagnoses that contain hypothesis 2.
        CONJUNCTION body;
        body.add(LITERAL(hypotheses[k - 1].atom, false));
        body.add(LITERAL(solutionAtom(static_cast<unsigned>(k)), true));
        constraints.emplace_back(std::move(body), true);
    }
    if (DIAGNOSIS_VARIANT == DIAGNOSIS_SINGLE_ERROR) {
        addSingleErrorGuess(rules, hypotheses);
        return;
    }
    addSolutionGuess(rules, hypotheses);
    // Passing the sizes taken before the rewriting makes the encoding copy the theory only. The
    // observations are handed over separately because it builds its own copies of them.
    if (DIAGNOSIS_VARIANT == DIAGNOSIS_SUBSET_MINIMAL)
        addSubsetMinimalityEncoding(rules, theoryRules, hypotheses, observations, constraints, theoryConstraints);
}

void rewriteAbductive(std::vector<RULE>& rules, std::vector<CONSTRAINT>& constraints,
                      std::vector<WEAK_CONSTRAINT>& weakConstraints, size_t theoryRules, size_t theoryConstraints,
                      const std::vector<HYPOTHESIS>& hypotheses, const std::vector<LITERAL>& observations) {
    addHypothesisRules(rules, hypotheses);
    for (const LITERAL& o : observations) {
        CONJUNCTION body;
        // The sign is flipped so that an observation has to be derived: "p" gives ":- not p." and
        // "not p" gives ":- p.". Unlike in rewriteReiter, no fact is added, so a true observation
        // needs support from the theory or the assumed hypotheses.
        body.add(LITERAL(o.atom, !o.negative));
        constraints.emplace_back(std::move(body), true);
    }
    if (DIAGNOSIS_VARIANT == DIAGNOSIS_SINGLE_ERROR) {
        addSingleErrorGuess(rules, hypotheses);
        return;
    }
    addSolutionGuess(rules, hypotheses);
    if (DIAGNOSIS_VARIANT == DIAGNOSIS_WITH_PENALTIES) {
        for (const HYPOTHESIS& h : hypotheses) {
            WEAK_CONSTRAINT w;
            w.add(LITERAL(h.atom, false));
            // A weight of 3 becomes 3000. The parser's limit of MAX_WEIGHT_THOUSANDTHS / 1000
            // keeps this product within MAX_WEIGHT_THOUSANDTHS.
            w.weight = TERM::integer(h.weight * WEIGHT_SCALE);
            w.level = TERM::integer(PENALTY_LEVEL);
            weakConstraints.push_back(std::move(w));
        }
    }
    if (DIAGNOSIS_VARIANT != DIAGNOSIS_SUBSET_MINIMAL) return;
    // The bound matters: addSolutionGuess has already appended rules with two head atoms, and
    // scanning past theoryRules would refuse every problem that has a hypothesis.
    for (size_t i = 0; i < theoryRules; ++i)
        if (rules[i].head.size() > 1)
            refuseDiagnosis("Cannot perform minimal diagnostic reasoning for disjunctive theories -- that task is "
                            "$Sigma^P_3$ hard!");
    bool negation = false;
    // Positive literals stand before default-negated ones in a body, so firstNegative equals the
    // size when there is no negation.
    for (size_t i = 0; i < theoryRules; ++i)
        if (rules[i].body && rules[i].body->firstNegative < rules[i].body->size()) negation = true;
    // Without default negation, dropping a hypothesis never makes a copy
    // violate a constraint, so the copies need not test them; with it, a
    // candidate can need every single hypothesis and still not be minimal.
    for (size_t i = 0; i < theoryConstraints; ++i)
        if (constraints[i].firstNegative < constraints[i].size()) negation = true;
    // addAbductiveObservationCopies treats each observation as one that must be derived and does
    // not look at its sign, so a negative one must not get that far.
    for (const LITERAL& o : observations)
        if (o.negative) negation = true;
    if (negation)
        refuseDiagnosis("Minimal diagnostic reasoning not yet implemented for theories with negation or negative "
                        "observations.");
    checkMinimalityPrerequisites(rules, theoryRules, constraints, theoryConstraints);
    addSubsetMinimalityEncoding(rules, theoryRules, hypotheses, observations, constraints, theoryConstraints);
}

}  // namespace

void refuseDiagnosis(const std::string& message) {
    // Flushing first keeps output already written ahead of the message when both streams go to the
    // same place.
    std::cout.flush();
    std::cerr << message << std::endl;
    exitProgram(1);
}

// The number is a symbolic constant, so 3 is the symbol "3" and not an integer term;
// printDiagnosis checks for this and turns the digits back into the list position.
TERM hypothesisNumber(unsigned k) { return TERM::symbol(std::to_string(k)); }

ATOM solutionAtom(unsigned k) {
    TERMS arguments{hypothesisNumber(k)};
    return ATOM(SOLUTION_PREDICATE, &arguments, PRED_IDB);
}

// Each rule has the form "atom :- _sol(k).": assuming hypothesis 2 with atom ab(c) makes ab(c)
// true through "ab(c) :- _sol(2).".
void addHypothesisRules(std::vector<RULE>& rules, const std::vector<HYPOTHESIS>& hypotheses) {
    for (size_t k = 1; k <= hypotheses.size(); ++k) {
        CONJUNCTION body;
        body.add(LITERAL(solutionAtom(static_cast<unsigned>(k)), false));
        rules.emplace_back(DISJUNCTION{hypotheses[k - 1].atom}, std::move(body));
    }
}

// Adds the disjunctive fact "_sol(k) v _notsol(k)." for each hypothesis. Answer sets are minimal,
// so each takes just one of the two, and the guesses are independent: 3 hypotheses give 2*2*2 = 8
// candidates, the empty one included. With no hypotheses nothing is added.
void addSolutionGuess(std::vector<RULE>& rules, const std::vector<HYPOTHESIS>& hypotheses) {
    for (size_t k = 1; k <= hypotheses.size(); ++k) {
        TERMS arguments{hypothesisNumber(static_cast<unsigned>(k))};
        DISJUNCTION head{solutionAtom(static_cast<unsigned>(k)), ATOM(NON_SOLUTION_PREDICATE, &arguments, PRED_IDB)};
        rules.emplace_back(std::move(head), std::nullopt);
    }
}

void addSingleErrorGuess(std::vector<RULE>& rules, const std::vector<HYPOTHESIS>& hypotheses) {
    // With no hypotheses the disjunction below would have an empty head, which offers nothing to
    // choose.
    if (hypotheses.empty()) refuseDiagnosis("Cannot perform single error diagnostic reasoning without hypotheses.");
    DISJUNCTION head;
    // One disjunction over the _sol atoms, for three hypotheses "_sol(1) v _sol(2) v _sol(3).".
    // Minimality of answer sets makes exactly one of them true, so the empty diagnosis is not a
    // candidate here.
    for (size_t k = 1; k <= hypotheses.size(); ++k) head.push_back(solutionAtom(static_cast<unsigned>(k)));
    rules.emplace_back(std::move(head), std::nullopt);
}

void rewriteDiagnosisProblem(std::vector<RULE>& rules, std::vector<CONSTRAINT>& constraints,
                             std::vector<WEAK_CONSTRAINT>& weakConstraints,
                             const std::vector<HYPOTHESIS>& hypotheses, const std::vector<LITERAL>& observations) {
    // Both sizes must be taken before anything is appended: later steps use them to tell the
    // theory's own statements from generated ones.
    const size_t theoryRules = rules.size();
    const size_t theoryConstraints = constraints.size();
    if (QUERY) refuseDiagnosis("Cannot perform diagnostic reasoning in the presence of a query.");
    if (REITER_DIAGNOSIS)
        rewriteReiter(rules, constraints, theoryRules, theoryConstraints, hypotheses, observations);
    else
        rewriteAbductive(rules, constraints, weakConstraints, theoryRules, theoryConstraints, hypotheses,
                         observations);
}
