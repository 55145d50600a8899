// The "-stats" reports: program statistics after grounding and timing
// statistics at the end of a run, both on standard error.
#pragma once

#include <vector>

#include "program/rule.h"
#include "program/ground.h"

class MODEL_GENERATOR;

int herbrandBaseSize(int kind, int n);
int fullGroundingSizeOfRules(const std::vector<RULE>& rules, int n);
int fullGroundingSizeOfConstraints(const std::vector<CONSTRAINT>& constraints, int n);
int structuralSize(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints,
                   const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints);

void printProgramStatistics();
// With a null generator an empty one is built for the report.
void printTimingStatistics(MODEL_GENERATOR* mg);
