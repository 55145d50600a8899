// The run of main: options, inputs, preparation, rewriting, grounding and
// the search or the single answer set.
#pragma once

int runMain(int argc, char** argv);

// Runs body(argc, argv): a failed allocation ends the run as memory
// exhaustion (status 2), any other exception as an internal error
// (status 99).
int runReportingFaults(int (*body)(int, char**), int argc, char** argv);

// Everything a run leaves behind, back to its start-up state: the settings
// of the command line, the driver's own state and that of every subsystem.
// For tests, which run many cases in one process.
void resetRun();

// Pieces of the run that tests call on their own.
// Adds ":- p(X0,...), -p(X0,...)." for every truly negated predicate;
// false after a predicate seen with two arities (reported).
bool addTrueNegationConstraints();
// Turns QUERY into constraints and/or the "#query" rule; returns the number
// of constraints made, or -1 after a message that ends the run.
int prepareQuery();
