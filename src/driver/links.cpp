#include "driver/links.h"

#include <cstdlib>
#include <iostream>

#include "frontends/diagnosis/diagnosis.h"
#include "frontends/sql/sql_parser.h"
#include "parser/parser.h"
#include "program/errors.h"
#include "program/options.h"
#include "rewriting/depgraph.h"
#include "rewriting/existential.h"
#include "rewriting/rewriting.h"

void frontendUnavailable(const char* which) {
    std::cout.flush();
    std::cerr << "Error: the " << which << " frontend is not available in this build." << std::endl;
    exitProgram(1);
}

// The diagnosis parser reads every ".hyp" and ".obs" file, whatever the
// front-end; its syntax errors do not stop the run, so its result is not
// looked at.
void parseDiagnosisInput(const char* name, bool observations) {
    PARSING_OBSERVATIONS = observations;
    if (!openDiagnosisInput(name)) {
        CURRENT_LINE = 0;
        reportParseError("can't open input");
        return;
    }
    parseDiagnosisFile();
}

// The SQL3 parser reads every ".sql" file; its rules go straight into RULES.
void parseSqlInput(const char* name) { parseSqlInputFile(name); }

// Planning files need their front-end's parser.
void parsePlanningInput(const char*) { frontendUnavailable("planning"); }

// Existential rules: only shy programs are grounded; the query kernel
// bounds the instantiator's passes. The position sets live only here.
void analyseExistentialProgram(int factCount) {
    const size_t k = static_cast<size_t>(factCount);
    POSITION_SETS positionSets;
    analyseExistentialRules(positionSets, k);
    if (!isShy(positionSets, k)) {
        std::cout.flush();
        std::cerr << "Error: input program is not shy." << std::endl;
        exitProgram(1);
    }
    if (QUERY && QUERY->size() >= 2) DEFAULT_KERNEL = computeQueryKernel(positionSets, k);
}
int defaultKernel() { return DEFAULT_KERNEL; }

// LINK: inheritance rewriting of objects; nothing to do until objects are
// rewritten by the rewriting library.
void rewriteObjects() {}

// Subsumption checking ("-OS") over all of RULES.
void removeSubsumedRulesPhase() { removeSubsumedRules(RULES, 0); }

// LINK: Magic Sets; without it the program is grounded unrestricted, which
// gives the same answers.
void applyMagicSetsPhase(bool, int) {}

// The finite-domain check ("-finitecheck") over the grounding graph.
bool checkFiniteDomainPhase(DEPGRAPH& graph) { return graph.checkFiniteDomain(); }
