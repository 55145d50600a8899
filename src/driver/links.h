// The driver's calls into the front-end parsers and the rewriting phases:
// one small function each, so that the run sequence reads as a list of
// phases and keeps the subsystems' own interfaces out of it.
#pragma once

class DEPGRAPH;

// The front-end parsers of one input file each.
void parseDiagnosisInput(const char* name, bool observations);
void parseSqlInput(const char* name);
void parsePlanningInput(const char* name);

// Existential rules (phase after parsing, under "-exists"): the shy test
// and the query kernel. Ends the run when the program is not shy.
void analyseExistentialProgram(int factCount);
// The inheritance rewriting of objects.
void rewriteObjects();
// Subsumption checking over RULES ("-OS").
void removeSubsumedRulesPhase();
// Magic Sets; the caller holds the timer and prints the warnings.
void applyMagicSetsPhase(bool hasAggregates, int queryConstraintCount);
// The finite-domain check ("-finitecheck"); false fails the run.
bool checkFiniteDomainPhase(DEPGRAPH& graph);
// The query kernel of the existential-rule analysis, for the instantiator.
int defaultKernel();
