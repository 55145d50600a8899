// The reader of the input language: entry points for files, standard input
// and generated program text, the parse-state globals and the one routine
// through which every parser of the system reports errors and notices.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Longest number that any parser of the system accepts, in digits: longer
// ones do not fit the integer range.
constexpr size_t MAX_NUMBER_DIGITS = 9;

// Errors counted by every parser of the input (notices are not counted).
extern int PARSE_ERROR_COUNT;
// The line being read; the driver sets it (0 before opening, 1 once open).
extern int CURRENT_LINE;
// The input being read as named on the command line; empty for stdin.
extern std::string CURRENT_INPUT_NAME;
// Set while the parsers read text the system generated itself (then
// messages carry no position and "$" names are accepted).
extern bool INTERNAL_PARSE;

// One line on standard error, prefixed with the position being read and
// ended with "."; the caller counts it when it is an error. Returns 0.
int reportParseError(const char* message);
int reportParseError(const std::string& message);
// Named inputs that could not be opened; the driver ends the run after the
// last input when there is one, so a missing file never passes for an empty
// one.
extern int UNOPENED_INPUT_COUNT;
// Reports CURRENT_INPUT_NAME as "can't open input" at line 0 and counts it.
void reportUnopenedInput();

// Reads one input to its end into the program containers; errors are
// counted in PARSE_ERROR_COUNT, the run is never stopped here (except for
// a predicate used with two arities). parseFile answers false when the
// file cannot be opened (nothing is reported then: the caller reports it
// through reportUnopenedInput). The caller sets CURRENT_INPUT_NAME; both
// entry points set CURRENT_LINE to 1 once the input is open.
bool parseFile(const char* fileName);
// The whole file into text; false when it cannot be opened. A read error
// ends the run with status 2 ("Error while reading input <name>.").
bool readInputFile(const char* fileName, std::string& text);
void parseStdin();
// Parses generated text; answers whether no new error was counted.
bool parseProgramText(const std::string& text);
// Parses text as a user input (positions reported, "$" refused); for
// callers that already hold a file's bytes, and for tests.
void parseProgramBuffer(const std::string& text);

// Statements "#import" and "#export(QueryResult)", kept but not executed.
struct IMPORT_EXPORT_STATEMENT {
    std::string source;
    std::string user;
    std::string password;
    // "#import": select string, predicate, type list; the exports: the two
    // further arguments in the order written by the parser, delete condition.
    std::string third;
    std::string fourth;
    std::string fifth;
};
extern std::vector<IMPORT_EXPORT_STATEMENT> IMPORT_STATEMENTS;
extern std::vector<IMPORT_EXPORT_STATEMENT> EXPORT_STATEMENTS;
// Inserted before the first statement of the same data source, if any.
void addImportStatement(const std::string& source, const std::string& user, const std::string& password,
                        const std::string& select, const std::string& predicate, const std::string& types);

// Index in OBJECT_LIST of the object whose statements are being read.
extern int CURRENT_OBJECT;
// The weight format fixed by the first weak constraint (0: none yet).
extern int WEIGHT_FORMAT;

// The parse state as at start-up: counters, positions, the import and
// export statements, the objects' storage and the scanner. Used with
// resetProgram, which empties OBJECT_LIST.
void resetParser();
