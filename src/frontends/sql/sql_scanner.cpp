/*
 * Cuts the text of one SQL3 file into tokens for a parser that asks for them one at a time. The
 * text and the read position are kept here between calls, so attachSqlInput has to run before the
 * first nextSqlToken, and only one text is scanned at a time. Each call skips blanks, comments and
 * quoted strings, then decides by the first remaining character whether a word, a number or an
 * operator follows. Words are compared with the keyword table after the two-word DATALOG SCHEMA
 * has been tried. Line feeds advance CURRENT_LINE, the line number shared with the error messages.
 */
#include "frontends/sql/sql_scanner.h"

#include <cstring>
#include <string_view>

#include "parser/parser.h"

namespace {

std::string SQL_TEXT;
// Index of the first unread byte; it never passes SQL_TEXT.size().
size_t SQL_POSITION = 0;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSmall(char c) { return c >= 'a' && c <= 'z'; }

// Gives NUL past the end, so that looking ahead by a character or two needs no bounds check.
char at(size_t i) { return i < SQL_TEXT.size() ? SQL_TEXT[i] : '\0'; }

struct KEYWORD {
    const char* capitals;
    int kind;
};

// Entries must be capital letters only, because spells computes the small form by shifting each
// letter from 'A' to 'a'.
const KEYWORD KEYWORDS[] = {
    {"WITH", SQL_WITH},         {"RECURSIVE", SQL_RECURSIVE}, {"AS", SQL_AS},         {"UNION", SQL_UNION},
    {"EXCEPT", SQL_EXCEPT},     {"ALL", SQL_ALL},             {"INTERSECT", SQL_INTERSECT},
    {"SELECT", SQL_SELECT},     {"DISTINCT", SQL_DISTINCT},   {"FROM", SQL_FROM},     {"TABLE", SQL_TABLE},
    {"WHERE", SQL_WHERE},       {"BETWEEN", SQL_BETWEEN},     {"VALUES", SQL_VALUES}, {"IN", SQL_IN},
    {"UNLESS", SQL_UNLESS},     {"SUCH", SQL_SUCH},           {"THAT", SQL_THAT},     {"EXISTS", SQL_EXISTS},
    {"AND", SQL_AND},           {"OR", SQL_OR},
};

// Whether word is the keyword written in capitals, or wholly in small
// letters.
bool spells(std::string_view word, const char* capitals) {
    size_t n = std::strlen(capitals);
    if (word.size() != n) return false;
    // The first letter fixes the case of the whole word: "Select" expects capitals and fails at
    // "e", so it ends up an identifier. The length test above guarantees that word[0] exists.
    bool small = isSmall(word[0]);
    for (size_t i = 0; i < n; ++i) {
        char expected = small ? static_cast<char>(capitals[i] - 'A' + 'a') : capitals[i];
        if (word[i] != expected) return false;
    }
    return true;
}

// Length of "DATALOG SCHEMA" in one of its spellings at position p (one
// blank, "-" or nothing between the words, both words in the same case),
// or 0.
size_t datalogSchemaLength(size_t p) {
    for (bool small : {false, true}) {
        std::string_view first = small ? "datalog" : "DATALOG";
        std::string_view second = small ? "schema" : "SCHEMA";
        if (std::string_view(SQL_TEXT).substr(p, first.size()) != first) continue;
        size_t q = p + first.size();
        if (at(q) == ' ' || at(q) == '-') ++q;
        // Here q is at most the text's size, so substr gives an empty view at the end instead of
        // throwing. "DATALOG SCHEMA" yields 7 + 1 + 6 = 14, "datalogschema" 13.
        if (std::string_view(SQL_TEXT).substr(q, second.size()) == second) return q + second.size() - p;
    }
    return 0;
}

}  // namespace

void attachSqlInput(std::string text) {
    SQL_TEXT = std::move(text);
    // CURRENT_LINE is not reset here; line numbers go on from its present value.
    SQL_POSITION = 0;
}

int endOfSqlInput() { return 1; }

void reportSqlSyntaxError(const char* message) { reportParseError(message); }

SQL_TOKEN nextSqlToken() {
    SQL_TOKEN token;
    for (;;) {
        size_t p = SQL_POSITION;
        if (p >= SQL_TEXT.size()) {
            // The position stays put, so further calls at the end return SQL_END again.
            token.kind = SQL_END;
            return token;
        }
        char c = SQL_TEXT[p];
        if (c == '\n') {
            ++CURRENT_LINE;
            ++SQL_POSITION;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++SQL_POSITION;
            continue;
        }
        // Tested before the operators, or "--" would come out as two SQL_MINUS tokens.
        if (c == '-' && at(p + 1) == '-') {
            // The line feed ends the comment and is counted as usual.
            size_t end = SQL_TEXT.find('\n', p);
            SQL_POSITION = end == std::string::npos ? SQL_TEXT.size() : end;
            continue;
        }
        if (c == '\'') {
            size_t q = p + 1;
            while (q < SQL_TEXT.size() && SQL_TEXT[q] != '\'' && SQL_TEXT[q] != '\n') ++q;
            if (q < SQL_TEXT.size() && SQL_TEXT[q] == '\'') {
                SQL_POSITION = q + 1;
            } else {
                reportSqlSyntaxError("Unterminated string");
                // Stops on the line feed, not after it, so that the next round still counts the
                // line.
                SQL_POSITION = q;
            }
            continue;
        }
        if (isLetter(c)) {
            size_t q = p + 1;
            while (q < SQL_TEXT.size() && (isLetter(SQL_TEXT[q]) || isDigit(SQL_TEXT[q]) || SQL_TEXT[q] == '_')) ++q;
            size_t identifierLength = q - p;
            // Longest match: "DATALOG SCHEMA" beats the identifier DATALOG,
            // and wins a tie with the identifier DATALOGSCHEMA.
            size_t schemaLength = datalogSchemaLength(p);
            // Without a match schemaLength is 0 and identifierLength at least 1, so this fails.
            // DATALOGSCHEMA1 is an identifier too: 13 against 14.
            if (schemaLength >= identifierLength) {
                SQL_POSITION = p + schemaLength;
                token.kind = SQL_DATALOG_SCHEMA;
                return token;
            }
            SQL_POSITION = q;
            std::string_view word(SQL_TEXT.data() + p, identifierLength);
            for (const KEYWORD& k : KEYWORDS)
                if (spells(word, k.capitals)) {
                    token.kind = k.kind;
                    return token;
                }
            token.kind = SQL_IDENTIFIER;
            // Copied, since word only points into SQL_TEXT, which the next attachSqlInput
            // replaces.
            token.text = std::string(word);
            return token;
        }
        // Takes "12", "1.", "1.5" and ".5". A sign is not part of the number: "-5" gives
        // SQL_MINUS, then "5".
        if (isDigit(c) || (c == '.' && isDigit(at(p + 1)))) {
            size_t q = p;
            while (isDigit(at(q))) ++q;
            if (at(q) == '.') {
                ++q;
                while (isDigit(at(q))) ++q;
            }
            token.kind = SQL_EXACT_NUMBER;
            if (at(q) == 'E' || at(q) == 'e') {
                size_t e = q + 1;
                if (at(e) == '+' || at(e) == '-') ++e;
                // An exponent counts only if it has a digit. In "12e+" q stays behind the 2,
                // giving the number "12", then the identifier "e" and SQL_PLUS.
                if (isDigit(at(e))) {
                    while (isDigit(at(e))) ++e;
                    q = e;
                    token.kind = SQL_APPROXIMATE_NUMBER;
                }
            }
            token.text = SQL_TEXT.substr(p, q - p);
            SQL_POSITION = q;
            return token;
        }
        // One byte is consumed by default, which also moves the scanner past a stray byte;
        // two-character operators set p + 2 themselves.
        SQL_POSITION = p + 1;
        switch (c) {
            case '=':
                token.kind = SQL_COMPARISON;
                token.comparison = SQL_EQUAL;
                return token;
            case '<':
                token.kind = SQL_COMPARISON;
                token.comparison = SQL_LESS;
                if (at(p + 1) == '>') token.comparison = SQL_NOT_EQUAL;
                if (at(p + 1) == '=') token.comparison = SQL_LESS_OR_EQUAL;
                // "<=" and "<>" must be written without a blank: "< =" gives SQL_LESS and then
                // SQL_EQUAL.
                if (token.comparison != SQL_LESS) SQL_POSITION = p + 2;
                return token;
            case '>':
                token.kind = SQL_COMPARISON;
                token.comparison = SQL_GREATER;
                if (at(p + 1) == '=') {
                    token.comparison = SQL_GREATER_OR_EQUAL;
                    SQL_POSITION = p + 2;
                }
                return token;
            case '!':
                // "!=" is the other spelling of "<>"; a lone "!" is no token
                // any statement accepts.
                token.kind = SQL_COMPARISON;
                token.comparison = SQL_NOT_EQUAL;
                if (at(p + 1) == '=')
                    SQL_POSITION = p + 2;
                else
                    token.kind = SQL_STRAY;
                return token;
            case '(': token.kind = SQL_LEFT_PARENTHESIS; return token;
            case ')': token.kind = SQL_RIGHT_PARENTHESIS; return token;
            case '*': token.kind = SQL_STAR; return token;
            case '+': token.kind = SQL_PLUS; return token;
            case ',': token.kind = SQL_COMMA; return token;
            case '-': token.kind = SQL_MINUS; return token;
            // Reached only when no digit follows, as in "r.a"; ".5" was taken as a number above.
            case '.': token.kind = SQL_DOT; return token;
            case '/': token.kind = SQL_SLASH; return token;
            case ':': token.kind = SQL_COLON; return token;
            case ';': token.kind = SQL_SEMICOLON; return token;
            default:
                // Any other byte (a control character, NUL, a byte outside
                // ASCII, which no identifier takes) is a token of its own
                // that no statement accepts, so that the parser reports it
                // on its line; it is never passed on to the output.
                token.kind = SQL_STRAY;
                return token;
        }
    }
}
