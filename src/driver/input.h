// Reading the inputs named on the command line, and the rule and fact files
// of brave and cautious reasoning.
#pragma once

#include <vector>

// Predicates on which the query depends, in order of discovery.
extern std::vector<int> RELEVANT_PREDICATES;

// Moves every rule with one head atom and no body to the front of RULES,
// by the swapping partition whose order the rest of the run sees; returns
// their number.
int partitionFactsFirst();
// Reads the ".rul" arguments; answers whether one was read. Ends the run,
// before any fact file is read, as checkParsedInput does.
bool readRulFiles(int argc, char** argv);
void computeRelevantPredicates();
// Whether a file argument is named after a relevant predicate.
bool isRelevantDataFile(const char* name);
// The input loop over the file arguments, then standard input with "--".
void readInputs(int argc, char** argv, bool relevanceMode);
// After the last input: an input that could not be opened (status 2), parse
// errors and strict rules without objects end the run.
void checkParsedInput();
