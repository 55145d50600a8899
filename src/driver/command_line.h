// Reading the command line into OPTIONS and the front-end selection.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

// Sets *target from the rest of the argument after `name` when it is an
// integer in [min, max]; otherwise warns and leaves *target. False only when
// the argument does not begin with `name`.
bool parseIntOption(const char* name, const char* argument, int* target, int min, int max);
bool parseUnsignedOption(const char* name, const char* argument, unsigned* target, unsigned min, unsigned max);
// Every piece between commas, also an empty one; a final comma adds nothing.
void splitFilterList(const char* list, std::set<std::string>& names);
bool hasSuffix(const char* name, const char* suffix);
// Appends the numbers of a comma-separated list read from text + offset;
// returns the number of entries appended.
int parseHeuristicList(const char* text, int offset, std::vector<unsigned>& list);
// "-costbound=" value; sets costbound and costboundGiven.
void parseCostbound(const char* text);
// A decimal integer as atoi reads it, saturated at the int range.
int readDecimal(const char* text);

enum COMMAND_LINE_OUTCOME {
    CL_RUN = 0,       // go on with the run
    CL_LICENSE = 1,   // "-license"
    CL_HELP = 2,      // "-h", "-help"
    CL_UNKNOWN = 3,   // an unmatched option
};

struct COMMAND_LINE {
    COMMAND_LINE_OUTCOME outcome = CL_RUN;
    int inputCount = 0;          // arguments that are not options
    std::string unknownOption;   // for CL_UNKNOWN
};

// Reads argv[1..argc-1] into the settings, stopping at the informational
// options and at the first unknown one. Prints only the warnings of bad
// option values.
COMMAND_LINE readCommandLine(int argc, char** argv);

// Acts on the result as far as the run cannot go on: prints the banner and
// the texts of the informational options. Returns -1 when the run goes on,
// else the exit status.
int finishCommandLine(const COMMAND_LINE& cl);
