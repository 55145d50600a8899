// The driver's links to phases whose subsystems are not part of this build
// yet, or only partly: each is one small function so that wiring it is a
// local change.
#pragma once

class DEPGRAPH;

// Front-ends that this build does not contain: each ends the run with a
// message and status 1.
[[noreturn]] void frontendUnavailable(const char* which);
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
