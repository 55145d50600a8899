/*
 * Defines the global settings and flags with the values they hold until something sets them.
 */
#include "program/options.h"

OPTIONS_T OPTIONS;
int MODEL_CHECK_MODE = 0;

bool ALL_RULES_GROUND = true;
bool ALL_CONSTRAINTS_GROUND = true;
bool ALL_WEAK_CONSTRAINTS_GROUND = true;
bool QUERY_IS_GROUND = true;
uint64_t EXISTENTIAL_QUERY_POSITIONS = 0;

std::string PROGRAM_NAME;
