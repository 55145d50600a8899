// Scanner of SQL3 files: keywords in all capitals or all small letters,
// identifiers, numbers, comparison operators and punctuation. Quoted
// strings and "--" comments yield no token; any other character is a stray
// token that no statement accepts.
#pragma once

#include <string>

enum SQL_TOKEN_KIND {
    SQL_END = 0,
    SQL_WITH,
    SQL_RECURSIVE,
    SQL_AS,
    SQL_UNION,
    SQL_EXCEPT,
    SQL_ALL,
    SQL_INTERSECT,
    SQL_SELECT,
    SQL_DISTINCT,
    SQL_FROM,
    SQL_TABLE,
    SQL_WHERE,
    SQL_BETWEEN,
    SQL_VALUES,
    SQL_IN,
    SQL_UNLESS,
    SQL_SUCH,
    SQL_THAT,
    SQL_EXISTS,
    SQL_AND,
    SQL_OR,
    SQL_DATALOG_SCHEMA,
    SQL_COMPARISON,     // comparison code in SQL_TOKEN::comparison
    SQL_IDENTIFIER,     // text in SQL_TOKEN::text
    SQL_EXACT_NUMBER,   // text in SQL_TOKEN::text
    SQL_APPROXIMATE_NUMBER,
    SQL_LEFT_PARENTHESIS,
    SQL_RIGHT_PARENTHESIS,
    SQL_STAR,
    SQL_PLUS,
    SQL_COMMA,
    SQL_MINUS,
    SQL_DOT,
    SQL_SLASH,
    SQL_COLON,
    SQL_SEMICOLON,
    SQL_STRAY,  // a lone "!" or a byte of no token: accepted by no production
};

// Codes of the comparison operators "=", "<>" (also "!="), "<", ">", "<=",
// ">=".
enum SQL_COMPARISON_CODE {
    SQL_EQUAL = 0,
    SQL_NOT_EQUAL = 1,
    SQL_LESS = 2,
    SQL_GREATER = 3,
    SQL_LESS_OR_EQUAL = 4,
    SQL_GREATER_OR_EQUAL = 5,
};

struct SQL_TOKEN {
    int kind = SQL_END;
    int comparison = 0;
    std::string text;
};

// Attaches the text of one SQL3 file to the scanner (from its start).
void attachSqlInput(std::string text);
// The next token; CURRENT_LINE counts the line feeds read so far.
SQL_TOKEN nextSqlToken();
// A file ends where its text ends.
int endOfSqlInput();
// Passes a scanner message to reportParseError, without counting it.
void reportSqlSyntaxError(const char* message);
