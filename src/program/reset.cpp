/*
 * Puts the global state of a run back by giving the interning tables fresh objects and clearing
 * the containers and flags beside them. Terms store indices into those tables, so the tables and
 * the program that uses them are emptied together; a TERM kept across the call would index an
 * emptied table.
 */
#include "program/reset.h"

#include "program/aggregate.h"
#include "program/builtin.h"
#include "program/ground.h"
#include "program/options.h"
#include "program/predicate.h"
#include "program/rule.h"
#include "program/term.h"
#include "program/timer.h"

void resetProgram() {
    SYMBOLIC_CONSTANT_TABLE = INTERN_TABLE<std::string, NameHash>();
    INTEGER_TABLE = INTEGER_INTERN_TABLE();
    FUNCTIONAL_TERM_TABLE = INTERN_TABLE<FUNCTIONAL_TERM, FunctionalTermHash>();
    FUNCTOR_TABLE = INTERN_TABLE<std::string, NameHash>();
    INPUT_FUNCTIONAL_TERMS.clear();
    NAMED_CONSTANTS.clear();
    VARIABLE_TABLE.clear();
    PREDICATE_TABLE = PREDICATE_TABLE_T();
    TRUE_NEGATED_PREDICATES.clear();
    clearBuiltins();

    RULES.clear();
    CONSTRAINTS.clear();
    WEAK_CONSTRAINTS.clear();
    QUERY.reset();
    OBJECT_LIST.clear();
    OBJECTS_PRESENT = false;
    STRICT_RULES_PRESENT = false;
    EXISTENTIAL_QUERY_VARIABLES.clear();
    LARGEST_INPUT_INTEGER = 0;
    QUERY_RULE_DROPPED = false;
    // With no rules, constraints or query left, nothing is non-ground, so these flags start as
    // true.
    ALL_RULES_GROUND = ALL_CONSTRAINTS_GROUND = ALL_WEAK_CONSTRAINTS_GROUND = true;
    QUERY_IS_GROUND = true;
    EXISTENTIAL_QUERY_POSITIONS = 0;

    ATOM_POOL_INSTANCE = ATOM_POOL();
    GROUND_ATOM_TABLE = GROUND_ATOM_TABLE_T();
    GROUND_ATOM_COUNT = 0;
    GROUND_ATOM_LIMIT = 0;
    EDB.clear();
    GROUND_INTERPRETATION.trueAtoms.clear();
    GROUND_INTERPRETATION.undefinedAtoms.clear();
    GROUND_RULES.clear();
    GROUND_RULE_BUFFER.clear();
    GROUND_CONSTRAINTS.clear();
    GROUND_CONSTRAINT_BUFFER.clear();
    GROUND_WEAK_CONSTRAINTS.clear();
    VIOLATED_WEAK_CONSTRAINTS.clear();
    HIGHEST_WEAK_LEVEL = 0;
    clearAggregateTables();

    // Taken by reference, so that the timers themselves and not copies are reset.
    for (TIMER& t : TIMERS) t.reset();
}
