// The "--depgraph" listing: the four dependency graphs of the program.
#pragma once

#include <ostream>

// Builds the graphs over RULES/CONSTRAINTS (flags 0x11, then 0x10001) and
// over GROUND_RULES/GROUND_CONSTRAINTS (0x10, then 0) and prints them with
// their headers. The caller then ends the process with status 0.
void printDepgraphs(std::ostream& os);
