/*
 * Cuts program text into tokens, one per call of nextProgramToken, reading from the single global
 * state S. setScannerInput must supply the text first, and the text must outlive the tokens, whose
 * views point into it. Two flags carry context between calls: atLineStart lets directive keywords
 * match, and directiveMode turns the next line end into a token of its own. Lexical errors are
 * counted at once and returned as TOK_SCAN_ERROR after the offending text is consumed, so the
 * caller can go on reading.
 */
#include "parser/scanner.h"

#include <cstdio>

#include "parser/parser.h"

namespace {

// Messages are formatted into a buffer of this size; longer text is cut.
constexpr size_t MESSAGE_BUFFER_SIZE = 1024;

struct SCANNER {
    const char* p = nullptr;
    const char* end = nullptr;
    bool directiveMode = false;
    bool atLineStart = true;
};
SCANNER S;

struct KEYWORD {
    std::string_view text;
    int kind;
    bool directive;  // only at the start of a line
};

// The order does not matter, since the longest match wins: #maxint begins with #max, and
// #exportQueryResult with #export.
const KEYWORD HASH_KEYWORDS[] = {
    {"#int", TOK_INT, false},
    {"#prec", TOK_PREC, false},
    {"#succ", TOK_SUCC, false},
    {"#mod", TOK_MOD, false},
    {"#absdiff", TOK_ABSDIFF, false},
    {"#any", TOK_ANY, false},
    {"#avg", TOK_AVG, false},
    {"#count", TOK_COUNT, false},
    {"#max", TOK_MAX, false},
    {"#min", TOK_MIN, false},
    {"#sum", TOK_SUM, false},
    {"#times", TOK_TIMES_AGGREGATE, false},
    {"#exists", TOK_EXISTS, false},
    {"#maxint", TOK_MAXINT, false},
    {"#const", TOK_CONST, false},
    {"#import", TOK_IMPORT, true},
    {"#export", TOK_EXPORT, true},
    {"#exportQueryResult", TOK_EXPORT_QUERY_RESULT, true},
};

// Explicit ASCII ranges keep the result independent of the locale and of whether char is signed.
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

void countedError(const char* message) {
    reportParseError(message);
    ++PARSE_ERROR_COUNT;
}

void characterError(char c) {
    char message[MESSAGE_BUFFER_SIZE];
    char text[2] = {c, '\0'};
    std::snprintf(message, sizeof message, "syntax error (%s)", text);
    countedError(message);
}

// The end pointer is exclusive. Tokens built without this helper have to maintain atLineStart
// themselves.
TOKEN make(int kind, const char* from, const char* to) {
    S.atLineStart = false;
    return TOKEN{kind, std::string_view(from, static_cast<size_t>(to - from))};
}

}  // namespace

// Neither this nor resetScanner touches CURRENT_LINE. directiveMode is kept here, while
// resetScanner clears it.
void setScannerInput(const char* begin, const char* end) {
    S.p = begin;
    S.end = end;
    S.atLineStart = true;
}

void resetScanner() {
    S = SCANNER();
}

TOKEN nextProgramToken() {
    for (;;) {
        // The position is not advanced, so further calls return TOK_END again until new input is
        // set.
        if (!S.p || S.p >= S.end) return TOKEN{TOK_END, {}};
        const char* start = S.p;
        const char c = *S.p;
        const char next = S.p + 1 < S.end ? S.p[1] : '\0';
        const bool hasNext = S.p + 1 < S.end;

        // Line ends.
        if (c == '\n' || (c == '\r' && hasNext && next == '\n')) {
            // A carriage return with a newline counts as one line end. A carriage return alone is
            // not matched here and ends as a character error below.
            S.p += c == '\n' ? 1 : 2;
            ++CURRENT_LINE;
            S.atLineStart = true;
            if (S.directiveMode) {
                S.directiveMode = false;
                return TOKEN{TOK_END_OF_DIRECTIVE, std::string_view(start, static_cast<size_t>(S.p - start))};
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            while (S.p < S.end && (*S.p == ' ' || *S.p == '\t')) ++S.p;
            // A blank before a directive keyword hides it: an indented #import finds no keyword
            // and gives an error for its '#'.
            S.atLineStart = false;
            continue;
        }
        // Stops before the newline, so that the branch above counts the line and closes an open
        // directive.
        if (c == '%') {
            while (S.p < S.end && *S.p != '\n') ++S.p;
            S.atLineStart = false;
            continue;
        }
        if (isLetter(c)) {
            const char* q = S.p + 1;
            // Generated text names variables such as "T$1".
            while (q < S.end && (isWordChar(*q) || (*q == '$' && INTERNAL_PARSE))) ++q;
            std::string_view w(start, static_cast<size_t>(q - start));
            S.p = q;
            int kind = TOK_SYMBOL;
            // The whole word is compared, so v alone gives TOK_V while v1 stays a symbol.
            if (w == "v")
                kind = TOK_V;
            else if (w == "not" || w == "non")
                kind = TOK_NOT;
            return make(kind, start, q);
        }
        if (isDigit(c)) {
            const char* q = S.p + 1;
            while (q < S.end && isDigit(*q)) ++q;
            S.p = q;
            size_t n = static_cast<size_t>(q - start);
            // The whole run of digits is consumed even when it is too long, so its tail is not
            // read as a second number. The message needs an explicit precision because no null
            // character ends the digits.
            if (n > MAX_NUMBER_DIGITS) {
                char message[MESSAGE_BUFFER_SIZE];
                std::snprintf(message, sizeof message, "numeric constant %.*s is too long",
                              static_cast<int>(n > MESSAGE_BUFFER_SIZE ? MESSAGE_BUFFER_SIZE : n), start);
                countedError(message);
                return make(TOK_SCAN_ERROR, start, q);
            }
            return make(TOK_NUMBER, start, q);
        }
        if (c == '"') {
            const char* q = S.p + 1;
            while (q < S.end && *q != '"') ++q;
            if (q < S.end) {
                S.p = q + 1;
                return make(TOK_SYMBOL, start, S.p);
            }
            // With no closing quote just the quote itself is consumed, and scanning resumes with
            // the character after it.
            ++S.p;
            S.atLineStart = false;
            characterError(c);
            return TOKEN{TOK_SCAN_ERROR, std::string_view(start, 1)};
        }
        if (c == '$') {
            const char* q = S.p + 1;
            while (q < S.end && (isWordChar(*q) || *q == '$')) ++q;
            S.p = q;
            // The identifier is consumed as one piece in both modes, but accepted as a symbol only
            // while INTERNAL_PARSE is set.
            if (INTERNAL_PARSE) return make(TOK_SYMBOL, start, q);
            countedError("identifier starts with '$'");
            return make(TOK_SCAN_ERROR, start, q);
        }
        if (c == '#') {
            const KEYWORD* best = nullptr;
            size_t rest = static_cast<size_t>(S.end - S.p);
            std::string_view here(S.p, rest);
            for (const KEYWORD& k : HASH_KEYWORDS) {
                if (k.directive && !S.atLineStart) continue;
                if (here.substr(0, k.text.size()) == k.text && (!best || k.text.size() > best->text.size()))
                    best = &k;
            }
            // Without a match the '#' falls through to the switch, where no case accepts it.
            if (best) {
                S.p += best->text.size();
                if (best->directive) S.directiveMode = true;
                return make(best->kind, start, S.p);
            }
        }
        if (c == '_') {
            ++S.p;
            return make(TOK_ANONYMOUS, start, S.p);
        }

        // Punctuation, longest match first.
        int kind = 0;
        // kind stays 0 for an unknown character, so the TOK_ values used below must not be 0.
        size_t len = 1;
        switch (c) {
            case ',': kind = TOK_COMMA; break;
            case '.': kind = TOK_DOT; break;
            case ';': kind = TOK_SEMICOLON; break;
            case '+': kind = TOK_PLUS; break;
            case '*': kind = TOK_TIMES; break;
            case '/': kind = TOK_DIVIDE; break;
            case '-': kind = TOK_MINUS; break;
            case '|': kind = TOK_BAR; break;
            case '(': kind = TOK_LPAREN; break;
            case ')': kind = TOK_RPAREN; break;
            case '[': kind = TOK_LBRACKET; break;
            case ']': kind = TOK_RBRACKET; break;
            case '{': kind = TOK_LBRACE; break;
            case '}': kind = TOK_RBRACE; break;
            case '~': kind = TOK_TILDE; break;
            case '?': kind = TOK_QUERY; break;
            case ':':
                if (next == '-' && hasNext) kind = TOK_ARROW, len = 2;
                else if (next == '~' && hasNext) kind = TOK_WEAK_ARROW, len = 2;
                else kind = TOK_COLON;
                break;
            case '!':
                if (next == '=' && hasNext) kind = TOK_NE, len = 2;
                else kind = TOK_STRICT;
                break;
            case '=':
                if (next == '=' && hasNext) kind = TOK_EQ, len = 2;
                else kind = TOK_EQUALS;
                break;
            case '<':
                // Longest match splits X<-1 into X, TOK_ARROW and 1, not into a comparison with a
                // negative number; with a blank, X< -1 gives TOK_LT and TOK_MINUS.
                if (hasNext && next == '-') kind = TOK_ARROW, len = 2;
                else if (hasNext && next == '>') kind = TOK_NE, len = 2;
                else if (hasNext && next == '=') kind = TOK_LE, len = 2;
                else kind = TOK_LT;
                break;
            case '>':
                if (hasNext && next == '=') kind = TOK_GE, len = 2;
                else kind = TOK_GT;
                break;
            default:
                break;
        }
        // Advances before the error case, so an unknown character is not read twice.
        S.p += len;
        if (kind) return make(kind, start, S.p);
        S.atLineStart = false;
        characterError(c);
        return TOKEN{TOK_SCAN_ERROR, std::string_view(start, 1)};
    }
}
