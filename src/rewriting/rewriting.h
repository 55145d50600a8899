// Rewritings of the parsed program before grounding: basic rewriting by
// what the predicate table already tells, and projection rewriting with the
// renaming of its hidden predicates.
#pragma once

#include <cstddef>
#include <vector>

#include "program/rule.h"

enum BASIC_REWRITING_RESULT {
    BASIC_REWRITING_DONE = 0,
    // A constraint's body became empty: the program has no answer set; the
    // caller ends the run through exitProgram(0) at once.
    BASIC_REWRITING_NO_ANSWER_SET = 1,
};

// Drops rules with a positive literal of an undefined predicate (ORb and
// ORdr), negated literals of undefined predicates (ORb), bodies that became
// empty and head atoms that recur negated in the body (ORb, not under
// wellFounded). The three flags are set false first and then true when the
// program uses built-ins, aggregates or negation. May set
// QUERY_RULE_DROPPED. Returns a BASIC_REWRITING_RESULT.
int basicRewriting(std::vector<RULE>& rules, std::vector<CONSTRAINT>& constraints,
                   const std::vector<WEAK_CONSTRAINT>& weakConstraints, bool& hasBuiltins, bool& hasAggregates,
                   bool& hasNegation, bool wellFounded);
// The same over RULES, CONSTRAINTS, WEAK_CONSTRAINTS and OPTIONS.wellFounded.
int basicRewriting(bool& hasBuiltins, bool& hasAggregates, bool& hasNegation);

// Projection of variables that occur in one positive body literal only.
void projectRules();
void projectConstraints();
void projectRule(size_t index, bool isRule);
// Every hidden predicate other than "#query" and the aggregate names gets
// the display name "pred<n>", n counting up from 0 past names already taken.
void renameHiddenPredicates();
// projectRules unless ALL_RULES_GROUND, projectConstraints unless
// ALL_CONSTRAINTS_GROUND, then renameHiddenPredicates.
void projectionRewriting();
void projectionRewriting(bool allRulesGround, bool allConstraintsGround);
