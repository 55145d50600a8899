// The result tuples of an SQL3 file's first query.
#pragma once

#include <ostream>

class ATOMSET;

// Prints the atoms of the result predicate among the true atoms: one line
// per tuple, each argument followed by tabs.
void printSqlResult(const ATOMSET& trueAtoms);
void printSqlResult(std::ostream& os, const ATOMSET& trueAtoms);
