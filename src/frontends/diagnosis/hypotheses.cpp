// Scanner and parser of hypothesis and observation files.
//
// Entries are literals ended by ".", hypotheses optionally followed by a
// weight "[n]". The parser is a hand-written equivalent of an LALR(1)
// parser with default reductions: an entry is stored as soon as the token
// after its "." shows that no weight follows, even when that token then
// turns out to be an error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>

#include "frontends/diagnosis/diagnosis.h"
#include "parser/parser.h"
#include "program/errors.h"

std::vector<HYPOTHESIS> HYPOTHESIS_LIST;
std::vector<LITERAL> OBSERVATION_LIST;
bool PARSING_OBSERVATIONS = false;
int DIAGNOSIS_PARSE_ERROR_COUNT = 0;

namespace {

// Messages are formatted into a buffer of this size (longer ones are cut).
constexpr size_t MESSAGE_BUFFER_SIZE = 1024;
// Weights become weak-constraint weights in thousandths.
constexpr int MAX_HYPOTHESIS_WEIGHT = static_cast<int>(MAX_WEIGHT_THOUSANDTHS / 1000);

// The hypotheses read so far, so that a repeated one is kept once: the
// minimality test drops one hypothesis number at a time, which is sound
// only when no two numbers name the same atom.
std::set<ATOM> HYPOTHESIS_ATOMS;

struct DIAGNOSIS_SCANNER {
    std::string text;
    size_t position = 0;
    std::string tokenText;
};
DIAGNOSIS_SCANNER SCANNER;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void reportFormatted(const char* format, const char* argument) {
    char buffer[MESSAGE_BUFFER_SIZE];
    std::snprintf(buffer, sizeof buffer, format, argument);
    reportParseError(buffer);
}

bool isNegationWord(const std::string& s, size_t from, size_t length) {
    if (length != 3) return false;
    char a = lower(s[from]), b = lower(s[from + 1]), c = lower(s[from + 2]);
    return a == 'n' && b == 'o' && (c == 't' || c == 'n');
}

// Decimal value of a digit string of at most MAX_NUMBER_DIGITS digits.
int digitValue(const std::string& digits) {
    int v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

void setDiagnosisInput(std::string text) {
    SCANNER.text = std::move(text);
    SCANNER.position = 0;
    SCANNER.tokenText.clear();
}

bool openDiagnosisInput(const char* fileName) {
    std::string text;
    if (!readInputFile(fileName, text)) return false;
    setDiagnosisInput(std::move(text));
    return true;
}

const std::string& diagnosisTokenText() { return SCANNER.tokenText; }

int endOfDiagnosisInput() { return 1; }

int nextDiagnosisToken() {
    const std::string& s = SCANNER.text;
    size_t& i = SCANNER.position;
    const size_t n = s.size();
    for (;;) {
        if (i >= n) {
            if (endOfDiagnosisInput()) return DT_END;
            continue;
        }
        char c = s[i];
        if (c == '\n') {
            ++CURRENT_LINE;
            ++i;
            continue;
        }
        if (c == '\r' && i + 1 < n && s[i + 1] == '\n') {
            ++CURRENT_LINE;
            i += 2;
            continue;
        }
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        switch (c) {
        case ',': ++i; return DT_COMMA;
        case '.': ++i; return DT_DOT;
        case '(': ++i; return DT_OPEN;
        case ')': ++i; return DT_CLOSE;
        case '[': ++i; return DT_OPEN_BRACKET;
        case ']': ++i; return DT_CLOSE_BRACKET;
        default: break;
        }
        if (isLetter(c)) {
            size_t j = i + 1;
            while (j < n && (isLetter(s[j]) || isDigit(s[j]) || s[j] == '_')) ++j;
            size_t from = i;
            i = j;
            if (isNegationWord(s, from, j - from)) return DT_NOT;
            SCANNER.tokenText.assign(s, from, j - from);
            return DT_NAME;
        }
        if (c == '"') {
            // One or more characters between the quotes; line ends inside
            // are part of the name and not counted.
            size_t close = s.find('"', i + 1);
            if (close != std::string::npos && close > i + 1) {
                SCANNER.tokenText.assign(s, i, close + 1 - i);
                i = close + 1;
                return DT_NAME;
            }
        }
        if (isDigit(c)) {
            size_t j = i;
            while (j < n && isDigit(s[j])) ++j;
            if (j + 1 < n && s[j] == '_' && isDigit(s[j + 1])) {
                size_t k = j + 1;
                while (k < n && isDigit(s[k])) ++k;
                SCANNER.tokenText.assign(s, i, k - i);
                i = k;
                return DT_NAME;
            }
            SCANNER.tokenText.assign(s, i, j - i);
            i = j;
            if (SCANNER.tokenText.size() <= MAX_NUMBER_DIGITS) return DT_NUMBER;
            reportFormatted("numeric constant %s is too long", SCANNER.tokenText.c_str());
            ++PARSE_ERROR_COUNT;
            return DT_NUMBER_TOO_LONG;
        }
        char single[2] = {c, '\0'};
        ++i;
        reportFormatted("syntax error (%s)", single);
        ++PARSE_ERROR_COUNT;
    }
}

void reportDiagnosisSyntaxError(const char* message) { reportParseError(message); }

void makePredicateIDB(const ATOM& atom) {
    int p = atom.predicate;
    int kind = PREDICATE_TABLE.kind(p);
    if (kind == PRED_IDB) return;
    PREDICATE_TABLE.setKind(p, PRED_IDB);
    if (kind == PRED_UNDEFINED) return;
    for (uint32_t h : EDB.sortedAtomsOf(p)) {
        RULES.emplace_back(DISJUNCTION{ATOM_POOL_INSTANCE.atom(h)}, std::nullopt);
        EDB.remove(h);
    }
}

namespace {

int syntaxError() {
    reportDiagnosisSyntaxError("syntax error");
    ++DIAGNOSIS_PARSE_ERROR_COUNT;
    return 1;
}

ATOM makeDiagnosisAtom(const std::string& name, const TERMS* arguments) {
    ATOM a(name, arguments, PRED_UNDEFINED);
    makePredicateIDB(a);
    return a;
}

// Appends the hypothesis unless its atom was read before; the first
// occurrence keeps its number and its weight.
void storeHypothesis(ATOM atom, int weight) {
    if (!HYPOTHESIS_ATOMS.insert(atom).second) return;
    HYPOTHESIS h;
    h.atom = std::move(atom);
    h.weight = weight;
    HYPOTHESIS_LIST.push_back(std::move(h));
}

// An entry without weight.
void storeEntry(ATOM atom, bool negative) {
    if (PARSING_OBSERVATIONS) {
        OBSERVATION_LIST.emplace_back(std::move(atom), negative);
        return;
    }
    if (DIAGNOSIS_VARIANT == DIAGNOSIS_WITH_PENALTIES) {
        reportParseError("-FDmincost selected but unweighted hypothesis encountered.");
        exitProgram(1);
    }
    storeHypothesis(std::move(atom), 0);
}

// An entry with the weight "[n]".
void storeWeightedEntry(ATOM atom, int weight) {
    if (PARSING_OBSERVATIONS) {
        reportParseError("Weights are not allowed in observations");
        ++PARSE_ERROR_COUNT;
        return;
    }
    if (DIAGNOSIS_VARIANT != DIAGNOSIS_WITH_PENALTIES) {
        reportParseError("-FD selected but weighted hypothesis encountered. ");
        exitProgram(1);
    }
    if (weight > MAX_HYPOTHESIS_WEIGHT) {
        reportParseError("Weight is too large (at most " + std::to_string(MAX_HYPOTHESIS_WEIGHT) + ")");
        ++PARSE_ERROR_COUNT;
        return;
    }
    storeHypothesis(std::move(atom), weight);
}

}  // namespace

int parseDiagnosisFile() {
    DIAGNOSIS_PARSE_ERROR_COUNT = 0;
    // Every rule of the grammar is left-recursive, so the parse needs a
    // bounded stack and the "memory exhausted" end (result 2) cannot occur.
    int t = nextDiagnosisToken();
    for (;;) {
        if (t == DT_END) return 0;
        bool negative = false;
        if (t == DT_NOT) {
            negative = true;
            t = nextDiagnosisToken();
        }
        if (t != DT_NAME) return syntaxError();
        std::string name = SCANNER.tokenText;
        t = nextDiagnosisToken();
        ATOM atom;
        if (t == DT_OPEN) {
            TERMS arguments;
            for (;;) {
                t = nextDiagnosisToken();
                if (t == DT_NAME) {
                    arguments.push_back(TERM::symbol(SCANNER.tokenText));
                } else if (t == DT_NUMBER) {
                    int v = digitValue(SCANNER.tokenText);
                    if (v > LARGEST_INPUT_INTEGER) LARGEST_INPUT_INTEGER = v;
                    arguments.push_back(TERM::integer(v));
                } else {
                    return syntaxError();
                }
                t = nextDiagnosisToken();
                if (t == DT_COMMA) continue;
                if (t == DT_CLOSE) break;
                return syntaxError();
            }
            // The atom is complete at ")", before the next token is read.
            atom = makeDiagnosisAtom(name, &arguments);
            t = nextDiagnosisToken();
        } else {
            atom = makeDiagnosisAtom(name, nullptr);
        }
        if (t != DT_DOT) return syntaxError();
        t = nextDiagnosisToken();
        if (t != DT_OPEN_BRACKET) {
            storeEntry(std::move(atom), negative);
            continue;
        }
        t = nextDiagnosisToken();
        if (t != DT_NUMBER) return syntaxError();
        int weight = digitValue(SCANNER.tokenText);
        t = nextDiagnosisToken();
        if (t != DT_CLOSE_BRACKET) return syntaxError();
        storeWeightedEntry(std::move(atom), weight);
        t = nextDiagnosisToken();
    }
}

void resetDiagnosis() {
    HYPOTHESIS_LIST.clear();
    HYPOTHESIS_ATOMS.clear();
    OBSERVATION_LIST.clear();
    PARSING_OBSERVATIONS = false;
    DIAGNOSIS_PARSE_ERROR_COUNT = 0;
    SCANNER = DIAGNOSIS_SCANNER();
    REITER_DIAGNOSIS = false;
    DIAGNOSIS_VARIANT = DIAGNOSIS_PLAIN;
}
