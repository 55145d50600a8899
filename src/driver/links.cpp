#include "driver/links.h"

#include <cstdlib>
#include <iostream>

#include "program/errors.h"
#include "program/options.h"
#include "rewriting/depgraph.h"

void frontendUnavailable(const char* which) {
    std::cout.flush();
    std::cerr << "Error: the " << which << " frontend is not available in this build." << std::endl;
    exitProgram(1);
}

// Diagnosis, SQL3 and planning files need their front-ends' parsers.
void parseDiagnosisInput(const char*, bool) { frontendUnavailable("diagnosis"); }
void parseSqlInput(const char*) { frontendUnavailable("SQL"); }
void parsePlanningInput(const char*) { frontendUnavailable("planning"); }

// LINK: existential-rule analysis. The rewriting library does not offer
// the shy test yet; until it does, "-exists" programs are grounded without
// it and the kernel stays 0.
void analyseExistentialProgram(int) {}
int defaultKernel() { return 0; }

// LINK: inheritance rewriting of objects; nothing to do until objects are
// rewritten by the rewriting library.
void rewriteObjects() {}

// LINK: subsumption checking ("-OS"); without it the rules stay as they are.
void removeSubsumedRulesPhase() {}

// LINK: Magic Sets; without it the program is grounded unrestricted, which
// gives the same answers.
void applyMagicSetsPhase(bool, int) {}

// LINK: the finite-domain check; until the rewriting library offers it,
// every program passes.
bool checkFiniteDomainPhase(DEPGRAPH&) { return true; }
