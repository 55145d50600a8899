// Rewritings of the parsed program before grounding: basic rewriting by
// what the predicate table already tells, and projection rewriting with the
// renaming of its hidden predicates.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "program/rule.h"

// The rewritings' state of one run (the query kernel, the numbering of
// inheritance rules) back to its start.
void resetRewriting();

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
// What a predicate made by projection rewriting stands for: the literal it
// replaced, so that a reader that classifies literals (the secure check of
// planning) can see through the rewriting.
struct PROJECTION_ORIGIN {
    int predicate = -1;  // of the replaced literal
    TERMS arguments;     // the replaced literal's arguments as written
    // Per argument: the position in the new atom that carries it, or -1 for
    // a constant (kept in the name) or a projected variable.
    std::vector<int> keptAt;
};
// The origin of a projection predicate, or null for any other predicate.
const PROJECTION_ORIGIN* projectionOrigin(int predicate);
// Part of resetRewriting.
void forgetProjectionOrigins();
// Every hidden predicate other than "#query" and the aggregate names gets
// the display name "pred<n>", n counting up from 0 past names already taken.
void renameHiddenPredicates();
// projectRules unless ALL_RULES_GROUND, projectConstraints unless
// ALL_CONSTRAINTS_GROUND, then renameHiddenPredicates.
void projectionRewriting();
void projectionRewriting(bool allRulesGround, bool allConstraintsGround);

// --- Finite-domain check (DEPGRAPH::checkFiniteDomain) ---

// One occurrence of a variable inside a function term of an atom.
struct ARG_AND_NEST_LEVEL {
    int p_index = 0;    // predicate of the atom
    int arg_index = 0;  // argument position (from 0) holding the term
    int nest_level = 0; // 1 for an argument of the top-level term, 2 one further in, ...
};
struct NESTING_RECORD {
    int variable = 0;
    ARG_AND_NEST_LEVEL record;
};
// The occurrences of a rule, in order, for its head atoms and for its body
// literals (aggregate literals left out).
struct RULE_NESTING {
    std::vector<NESTING_RECORD> head;
    std::vector<NESTING_RECORD> body;
};
RULE_NESTING nestingRecords(const RULE& rule);

// --- Subsumption ---

// Pairs (variable of the subsuming rule, TERM it stands for in the other),
// in order of insertion; one variable is never paired twice.
using VARIABLE_MAPPING = std::vector<std::pair<TERM, TERM>>;

// Erases from rules[from..] every rule that another one subsumes (of two
// rules subsuming each other, the one at the lower position goes; the last
// rule of the vector takes its place). Always true.
bool removeSubsumedRules(std::vector<RULE>& rules, size_t from = 0);
// True when some rule of [first, last) subsumes `rule`; erases from that
// range (keeping the order) the rules that `rule` subsumes. `rule` must not
// lie in the range.
bool checkSubsumption(const RULE& rule, std::vector<RULE>& rules, size_t first, size_t last);
// Whether one mapping of a's variables sends a's head into b's head and
// a's body into b's body. Greedy: may miss a subsumption, never invents one.
bool subsumes(const RULE& a, const RULE& b);
int matchLiteral(const LITERAL& x, const LITERAL& y, VARIABLE_MAPPING& mapping);
int countBodyCandidates(const LITERAL& x, const CONJUNCTION& body, const VARIABLE_MAPPING& mapping,
                        const LITERAL*& match);
int chooseHeadAtom(const DISJUNCTION& headOfA, const DISJUNCTION& headOfB, const VARIABLE_MAPPING& mapping,
                   const ATOM*& atom, const ATOM*& match);
// The same over the head atoms of a that are still to be matched; `chosen`
// receives the position of the chosen one in that list.
int chooseHeadAtom(const std::vector<const ATOM*>& headOfA, const DISJUNCTION& headOfB,
                   const VARIABLE_MAPPING& mapping, size_t& chosen, const ATOM*& atom, const ATOM*& match);
bool prefersLiteral(const LITERAL& x, const LITERAL& y, const VARIABLE_MAPPING& mapping);

// --- Magic Sets ---

// Specialises RULES to the query when the program qualifies (no
// constraints besides the queryConstraintCount made from a ground query, no
// weak constraints, no aggregates, brave or cautious reasoning
// (queryReasoning) or an explicit request); otherwise leaves it unchanged,
// with a warning only when Magic Sets was requested. May set
// QUERY_RULE_DROPPED.
void applyMagicSets(bool hasAggregates, unsigned queryConstraintCount, bool queryReasoning);

// Whether the rules have an answer set whatever facts are added to them
// (sufficient test over the predicate graph), so that rules the query does
// not reach cannot take away every answer set.
bool rulesAreSuperCoherent(const std::vector<RULE>& rules);

// --- Inheritance ---

// Folds the objects of the list into EDB and RULES: object arguments for
// predicates used with and without true negation, "__prec" facts for the
// precedence between objects and guards for overridable rules.
void rewriteInheritance(std::vector<OBJECT>& objects);
