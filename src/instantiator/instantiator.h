// Grounding: the instantiator over the dependency graph of the program and
// the grounder for input that is already ground, plus the "-instantiate"
// listing of the ground program.
#pragma once

#include <ostream>
#include <vector>

#include "program/ground.h"
#include "program/rule.h"

class DEPGRAPH;

// How a grounding run ended.
enum GROUNDING_RESULT {
    GROUNDING_OK = 0,
    // A constraint is violated in every answer set: no search, status 0
    // ("no answer set" is a result).
    GROUNDING_FAILED_STATUS_0 = 1,
    // "Error occurs in " and the rule was printed, or an aggregate ranges
    // over predicates recursive with the rule's head: the program is
    // refused, no search, status 1.
    GROUNDING_FAILED_STATUS_1 = 2,
};

// The exit status that a failed grounding leaves (0 after success too).
inline int groundingExitStatus(GROUNDING_RESULT r) { return r == GROUNDING_FAILED_STATUS_1 ? 1 : 0; }

// Grounds RULES, CONSTRAINTS and WEAK_CONSTRAINTS component by component
// over `graph` (built over RULES without constraints) into GROUND_RULES,
// GROUND_CONSTRAINTS, GROUND_WEAK_CONSTRAINTS, VIOLATED_WEAK_CONSTRAINTS
// and GROUND_INTERPRETATION. `printViolatedConstraint` is the "-instantiate"
// setting. `defaultKernel` is the query kernel of the existential-rule
// analysis (read only under "-exists"). Bad weights, levels and guards end
// the run at once with status 1 (exitProgram). With `keepPacked` the
// ground rules and constraints stay in GROUND_RULE_BUFFER and
// GROUND_CONSTRAINT_BUFFER (for a listing that only prints them); otherwise
// they end up in GROUND_RULES and GROUND_CONSTRAINTS.
GROUNDING_RESULT instantiateProgram(const DEPGRAPH& graph, bool printViolatedConstraint, int defaultKernel = 0,
                                    bool keepPacked = false);

// The grounder for ground input without built-ins: false when a constraint
// is violated in every answer set.
bool instantiatePropositionalProgram(const std::vector<RULE>& rules, const std::vector<CONSTRAINT>& constraints,
                                     const std::vector<WEAK_CONSTRAINT>& weakConstraints, const ATOMSET& edb,
                                     std::vector<GROUND_RULE>& groundRules,
                                     std::vector<GROUND_CONSTRAINT>& groundConstraints,
                                     std::vector<GROUND_WEAK_CONSTRAINT>& groundWeakConstraints,
                                     std::vector<GROUND_WEAK_CONSTRAINT>& violatedWeakConstraints,
                                     bool printViolatedConstraint);

// Whether every rule, constraint and weak constraint is variable-free and
// no built-in predicate occurs (the query is the driver's concern).
bool programIsPropositional();

// The "-instantiate" listing: EDB facts (when OPTIONS.facts), the facts
// derived true, the residual ground program and, with "-satlike", the atom
// numbers. The banner is the driver's.
void printInstantiation(std::ostream& os);

