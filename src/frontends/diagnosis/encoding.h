// Pieces shared by the diagnosis rewriting and the minimality encoding.
#pragma once

#include <string>

#include "frontends/diagnosis/diagnosis.h"

inline const char* const SOLUTION_PREDICATE = "_sol";
inline const char* const NON_SOLUTION_PREDICATE = "_notsol";

// The message and a line end on standard error; the run ends with status 1.
[[noreturn]] void refuseDiagnosis(const std::string& message);
// _sol(k).
ATOM solutionAtom(unsigned k);
// Restrictions of the minimality encoding beyond those of the rewriting:
// theory statements with aggregates, and statements whose variables leave
// no number for the copy's hypothesis variable. Ends the run when one is
// not met.
void checkMinimalityPrerequisites(const std::vector<RULE>& rules, size_t theoryRules,
                                  const std::vector<CONSTRAINT>& constraints, size_t theoryConstraints);
