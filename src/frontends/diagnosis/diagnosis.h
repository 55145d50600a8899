// The diagnosis front-end: hypothesis (".hyp") and observation (".obs")
// files, the rewriting of abductive and Reiter's diagnosis problems into
// disjunctive programs whose answer sets are the diagnoses, and the
// printing of those diagnoses.
#pragma once

#include <string>
#include <vector>

#include "program/aggregate.h"
#include "program/ground.h"
#include "program/rule.h"

class MODEL_GENERATOR;

// Values of DIAGNOSIS_VARIANT.
enum DIAGNOSIS_VARIANT_KIND {
    DIAGNOSIS_PLAIN = 0,
    DIAGNOSIS_SUBSET_MINIMAL = 1,
    DIAGNOSIS_SINGLE_ERROR = 2,
    DIAGNOSIS_WITH_PENALTIES = 3,
};

// The diagnosis settings, set by the driver from the command line: Reiter's
// diagnosis rather than abductive diagnosis, and the variant.
extern bool REITER_DIAGNOSIS;
extern int DIAGNOSIS_VARIANT;

struct HYPOTHESIS {
    ATOM atom;
    int weight = 0;  // 0 unless written with "[n]"
};

// In the order read over all files; the 1-based position of an entry is
// its hypothesis number. The hypotheses form a set: a repeated atom is
// kept once, where it first occurs, with the weight written there.
extern std::vector<HYPOTHESIS> HYPOTHESIS_LIST;
// Positive: observed true; default-negated: observed false.
extern std::vector<LITERAL> OBSERVATION_LIST;
// Set by the driver before each file: the file holds observations.
extern bool PARSING_OBSERVATIONS;
// Syntax errors of the last diagnosis file (the driver counts a file that
// failed to parse in PARSE_ERROR_COUNT).
extern int DIAGNOSIS_PARSE_ERROR_COUNT;
// The diagnosis front-end's state and settings back to their start.
void resetDiagnosis();

// Token codes of the diagnosis scanner (0 is the end of the input).
enum DIAGNOSIS_TOKEN {
    DT_END = 0,
    DT_NAME = 258,
    DT_NUMBER = 259,
    DT_NUMBER_TOO_LONG = 260,
    DT_COMMA = 261,
    DT_DOT = 262,
    DT_OPEN = 263,
    DT_CLOSE = 264,
    DT_NOT = 265,
    DT_OPEN_BRACKET = 266,
    DT_CLOSE_BRACKET = 267,
};

// The scanner's input: a whole file's text, read from its beginning.
void setDiagnosisInput(std::string text);
// Reads the file into the scanner; false when it cannot be opened. A read
// error ends the process with status 2, as for every scanner.
bool openDiagnosisInput(const char* fileName);
int nextDiagnosisToken();
// Text of the last NAME or NUMBER token.
const std::string& diagnosisTokenText();
int endOfDiagnosisInput();
// Parses the current input: 0 accepted, 1 stopped at a syntax error,
// 2 parser stack exhausted. May end the run when hypothesis weights do not
// fit the selected variant.
int parseDiagnosisFile();
void reportDiagnosisSyntaxError(const char* message);
// Makes the atom's predicate IDB; its facts so far move from EDB to RULES.
void makePredicateIDB(const ATOM& atom);

// Appends the diagnosis encoding to the three containers; ends the run
// with status 1 on a restriction the problem does not meet.
void rewriteDiagnosisProblem(std::vector<RULE>& rules, std::vector<CONSTRAINT>& constraints,
                             std::vector<WEAK_CONSTRAINT>& weakConstraints,
                             const std::vector<HYPOTHESIS>& hypotheses, const std::vector<LITERAL>& observations);
void addHypothesisRules(std::vector<RULE>& rules, const std::vector<HYPOTHESIS>& hypotheses);
void addSolutionGuess(std::vector<RULE>& rules, const std::vector<HYPOTHESIS>& hypotheses);
void addSingleErrorGuess(std::vector<RULE>& rules, const std::vector<HYPOTHESIS>& hypotheses);

// The subset-minimality test; theoryRules and theoryConstraints are the
// sizes of the containers before the rewriting began.
void addSubsetMinimalityEncoding(std::vector<RULE>& rules, size_t theoryRules,
                                 const std::vector<HYPOTHESIS>& hypotheses,
                                 const std::vector<LITERAL>& observations, std::vector<CONSTRAINT>& constraints,
                                 size_t theoryConstraints);

// The symbolic constant naming hypothesis k (and 0 for the chain's start).
TERM hypothesisNumber(unsigned k);

// MODEL_CALLBACK of both diagnosis front-ends: one line "Diagnosis:" with
// the hypotheses whose "_sol" atom is true. Always true.
bool printDiagnosis(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model);
