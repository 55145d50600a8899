// Turning what the parser read into stored program parts: terms from
// names, equality propagation, safety, the rule store with its placement
// of facts, weights, named constants, objects, true negation, ranges,
// existential heads and the construction of aggregate atoms.
#pragma once

#include <string_view>
#include <vector>

#include "program/rule.h"

// Most variables one statement may have.
constexpr int MAX_STATEMENT_VARIABLES = MAX_VARIABLES;

// Counts one error and reports it.
void parseError(const char* message);
void parseError(const std::string& message);

// Upper-case initial: a variable of VARIABLE_TABLE; otherwise a symbolic
// constant (quoted strings included).
TERM makeTermFromName(std::string_view text);

// For every positive equality of a variable with a constant, the variable
// is replaced by the constant throughout the head, the body (negative
// literals and functional terms included) and the weight and level, so
// that the statement stays exactly as safe as written.
void propagateEqualities(DISJUNCTION* head, CONJUNCTION& body, TERM* weight = nullptr, TERM* level = nullptr);

bool isBoundInBody(const CONJUNCTION& body, const TERM& term);
bool conjunctionIsSafe(const CONJUNCTION& body);
bool ruleIsSafe(const RULE& rule);
bool weightsBoundInBody(const TERM& weight, const TERM& level, const CONJUNCTION& body);

// Checks and stores one rule (EDB, RULES or the current object); clears
// VARIABLE_TABLE.
void addRule(RULE rule);

bool checkWeightFormat(int format);
void checkConstantName(std::string_view name);
void reportConstantRedefinition(std::string_view name);
void addParentObject(std::vector<int>& parents, std::string_view name);
void markOverriddenAtoms(const ATOM& atom, const std::vector<int>& parents);
// A new declared object (the default object is entered first if the
// driver has not done so); returns its index.
int addObject(const TERM& name, std::vector<int> parents);
// Frees the facts and rules of every declared object.
void clearObjectStorage();

// "-" + name unless it already starts with "-"; enters the predicate into
// TRUE_NEGATED_PREDICATES.
ATOM makeTrueNegatedAtom(std::string_view name, const TERMS* arguments);
std::vector<RULE> makeRangeFacts(bool negated, std::string_view name, const TERM& low, const TERM& high);
void makeExistentialHead(DISJUNCTION& head, const TERMS& quantified);

// Aggregates as read by the parser.
struct AGGREGATE_GUARD {
    TERM term;
    bool inclusive = true;
};
AGGREGATE_GUARD makeAggregateGuard(const TERM& term, bool inclusive, bool isLower);
ATOM makeAggregateAtom(const AGGREGATE_GUARD& lower, const AGGREGATE_GUARD& upper, int kind, const TERMS& variables,
                       const CONJUNCTION& conjunction);
// The checks and the rewriting of the aggregate literals of a body into
// single auxiliary atoms, run before the statement's own checks.
void checkAggregates(CONJUNCTION& body);
