// The scanner of the input language. It works over one whole input held
// in memory; token texts are views into that buffer, so the common path
// allocates nothing.
#pragma once

#include <string_view>

enum TOKEN_KIND : int {
    TOK_END = 0,
    TOK_SYMBOL = 258,
    TOK_NUMBER = 259,
    TOK_SCAN_ERROR = 260,
    TOK_END_OF_DIRECTIVE = 261,
    TOK_COMMA = 262,
    TOK_DOT = 263,
    TOK_COLON = 264,
    TOK_SEMICOLON = 265,
    TOK_STRICT = 266,      // "!"
    TOK_PLUS = 267,
    TOK_TIMES = 268,       // "*"
    TOK_DIVIDE = 269,      // "/"
    TOK_MINUS = 270,
    TOK_EQUALS = 271,      // "="
    TOK_BAR = 272,         // "|"
    TOK_V = 273,           // the word "v"
    TOK_ARROW = 274,       // ":-" and "<-"
    TOK_WEAK_ARROW = 275,  // ":~"
    TOK_ANONYMOUS = 276,   // "_"
    TOK_LPAREN = 277,
    TOK_RPAREN = 278,
    TOK_LBRACKET = 279,
    TOK_RBRACKET = 280,
    TOK_LBRACE = 281,
    TOK_RBRACE = 282,
    TOK_EQ = 283,          // "=="
    TOK_NE = 284,          // "<>" and "!="
    TOK_LT = 285,
    TOK_GT = 286,
    TOK_LE = 287,
    TOK_GE = 288,
    TOK_INT = 289,
    TOK_PREC = 290,
    TOK_SUCC = 291,
    TOK_MOD = 292,
    TOK_ABSDIFF = 293,
    TOK_ANY = 294,
    TOK_AVG = 295,
    TOK_COUNT = 296,
    TOK_MAX = 297,
    TOK_MIN = 298,
    TOK_SUM = 299,
    TOK_TIMES_AGGREGATE = 300,
    TOK_EXISTS = 301,
    TOK_NOT = 302,         // "not" and "non"
    TOK_TILDE = 303,
    TOK_MAXINT = 304,
    TOK_CONST = 305,
    TOK_QUERY = 306,       // "?"
    TOK_IMPORT = 307,
    TOK_EXPORT = 308,
    TOK_EXPORT_QUERY_RESULT = 309,
};

struct TOKEN {
    int kind = TOK_END;
    std::string_view text;  // the matched text (SYMBOL, NUMBER and keywords)
};

// Starts a new input over [begin, end); the buffer must outlive the scan.
// The directive mode carries over from the previous input.
void setScannerInput(const char* begin, const char* end);
TOKEN nextProgramToken();
// Back to normal mode (a fresh run; used by tests).
void resetScanner();
