/*
 * Defines the planning options with their defaults and puts the planning front end back to that
 * state before another problem is read. The defaults stand both in the definitions and in
 * resetPlanning, so the two must be changed together. The reset also empties the name tables,
 * rules, goal, atom lists and counters that an earlier problem filled.
 */
#include "frontends/planning/planning.h"

namespace {
constexpr unsigned DEFAULT_PLAN_CACHE_SIZE = 10000;
}  // namespace

// The settings start as if no planning option was given.
bool PLANNING_LANGUAGE_C = false;
int PLANNING_MODE = 0;
// -1 means no length was given; addTimeFrame then uses the goal's length, or zero.
int PLAN_LENGTH = -1;
unsigned PLAN_CACHE_SIZE = DEFAULT_PLAN_CACHE_SIZE;
int SECURE_CHECK_METHOD = 0;
int SOUND_CHECK_METHOD = -1;
int COMPLETE_CHECK_METHOD = -1;
unsigned MIN_ACTIONS_PER_TIME = 0;
// Zero means no bound, as limitActions reads it.
unsigned MAX_ACTIONS_PER_TIME = 0;

void resetPlanning() {
    FLUENT_TABLE = PLAN_NAME_TABLE();
    ACTION_TABLE = PLAN_NAME_TABLE();
    PLAN_RULE_LIST.clear();
    PLAN_DECLARATION_LIST.clear();
    MAX_ACTION_ARITY = 0;
    DECLARING_FLUENTS = IN_INITIAL_SECTION = TIME_TERM_ALLOWED = 0;
    PLANNING_GOAL_SET = false;
    PLANNING_GOAL.clear();
    GOAL_PLAN_LENGTH = -1;
    COSTS_DECLARED = COST_LEVELS_USED = false;
    EXEC_CYCLIC = false;

    PLANNING_LANGUAGE_C = false;
    PLANNING_MODE = 0;
    PLAN_LENGTH = -1;
    PLAN_CACHE_SIZE = DEFAULT_PLAN_CACHE_SIZE;
    SECURE_CHECK_METHOD = 0;
    SOUND_CHECK_METHOD = -1;
    COMPLETE_CHECK_METHOD = -1;
    MIN_ACTIONS_PER_TIME = 0;
    MAX_ACTIONS_PER_TIME = 0;

    FLUENT_ATOMS.clear();
    ACTION_ATOMS.clear();
    COST_ATOMS.clear();
    SECURE_CHECK_COUNT = 0;
    PLAN_CACHE_HITS = 0;
    resetSecureCheck();
    clearPrintedPlans();
}
