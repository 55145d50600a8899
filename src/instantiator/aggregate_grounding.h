// Grounding of aggregate literals: their evaluation during the join (the
// true matches of the inner atom fix the certain part of the value, the
// undefined ones form the ground set), assignments binding their guard
// variable, and the ground aggregate atom that simplification puts into a
// ground body, interned with its set and function.
#pragma once

#include "instantiator/grounder.h"

namespace grounding {

// The variables an aggregate literal needs bound before it can be
// evaluated: its variable guards (the upper one only when it is not an
// assignment) and the variables of its inner atom that are not
// aggregation variables.
VARSET aggregateVariableSet(const LITERAL& l);
// The variables an aggregate literal counts as occurrences in body
// ordering: its variable guards and every variable of its inner atom.
VARSET aggregateOccurrenceVariables(const LITERAL& l);
// The guard variable an assignment aggregate binds; -1 when none.
int assignmentVariable(const LITERAL& l);
// Ready: every variable of its set bound, or only the assigned guard left
// unbound (when that is not an argument of the inner atom and the inner
// predicate is complete without undefined atoms). An assignment that lacks
// only the last of these awaits its guard: it can be evaluated once another
// literal binds the guard, and is refused when none does.
enum AGGREGATE_READINESS { AGGREGATE_READY, AGGREGATE_AWAITS_GUARD, AGGREGATE_NOT_READY };
AGGREGATE_READINESS aggregateReadiness(const INSTANTIATOR& in, const LITERAL& l, VARSET bound);
// The predicate of the inner atom (through nested aggregates).
int innerPredicate(const ATOM& aggregate);

// During the join, under the instantiator's substitution: false when the
// literal is certainly false (the join backs up). An assignment binds its
// guard variable; over a predicate with undefined atoms it sets the
// instantiator's status to STATUS_ASSIGNMENT after printing the message.
// Bad guard values end the run with status 1.
bool evaluateAggregateLiteral(INSTANTIATOR& in, const LITERAL& l);

// In the simplification of a ground body: adds the ground aggregate atom
// of the literal's last evaluation when its truth is still open; leaves it
// out when the join decided it.
void addGroundAggregateLiteral(INSTANTIATOR& in, GROUND_BODY& out, const LITERAL& l);

// Forgets the evaluations (after a grounding run).
void clearAggregateEvaluations();

}  // namespace grounding
