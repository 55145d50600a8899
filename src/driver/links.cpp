#include "driver/links.h"

#include <cstdlib>
#include <iostream>

#include "driver/frontend.h"
#include "frontends/diagnosis/diagnosis.h"
#include "frontends/planning/planning.h"
#include "frontends/sql/sql_parser.h"
#include "parser/parser.h"
#include "program/errors.h"
#include "program/options.h"
#include "rewriting/depgraph.h"
#include "rewriting/existential.h"
#include "rewriting/rewriting.h"

// The diagnosis parser reads every ".hyp" and ".obs" file, whatever the
// front-end. A syntax error ends the parse of its file; it is counted as a
// parse error so that no diagnosis is computed from the part before it,
// while the remaining inputs are still read for their errors.
void parseDiagnosisInput(const char* name, bool observations) {
    PARSING_OBSERVATIONS = observations;
    if (!openDiagnosisInput(name)) {
        reportUnopenedInput();
        return;
    }
    if (parseDiagnosisFile() != 0) ++PARSE_ERROR_COUNT;
}

// The SQL3 parser reads every ".sql" file; its rules go straight into RULES.
// Its syntax errors end the run after the last input, as parse errors do.
void parseSqlInput(const char* name) {
    int before = SQL_SYNTAX_ERROR_COUNT;
    parseSqlInputFile(name);
    PARSE_ERROR_COUNT += SQL_SYNTAX_ERROR_COUNT - before;
}

// Planning files add up to one planning problem, translated after the
// last input is read.
void parsePlanningInput(const char* name) {
    if (!parsePlanningFile(name)) reportUnopenedInput();
}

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

// Inheritance rewriting of objects into EDB and RULES.
void rewriteObjects() { rewriteInheritance(OBJECT_LIST); }

// Subsumption checking ("-OS") over all of RULES.
void removeSubsumedRulesPhase() { removeSubsumedRules(RULES, 0); }

// Magic Sets: specialises the rules to the query.
void applyMagicSetsPhase(bool hasAggregates, int queryConstraintCount) {
    applyMagicSets(hasAggregates, static_cast<unsigned>(queryConstraintCount < 0 ? 0 : queryConstraintCount),
                   queryReasoning());
}

// The finite-domain check ("-finitecheck") over the grounding graph.
bool checkFiniteDomainPhase(DEPGRAPH& graph) { return graph.checkFiniteDomain(); }
