// Parser of SQL3 files: DATALOG SCHEMA declarations and queries, each
// statement ended by ";". Every SELECT block becomes one rule of the
// program (sql_translation.h).
#pragma once

#include <string>

// Syntax errors of SQL3 files (the driver adds them to PARSE_ERROR_COUNT).
extern int SQL_SYNTAX_ERROR_COUNT;

enum SQL_PARSE_RESULT {
    SQL_PARSE_OK = 0,
    SQL_PARSE_SYNTAX_ERROR = 1,
    SQL_PARSE_MEMORY_EXHAUSTED = 2,
};

// Parses the text attached to the SQL scanner (attachSqlInput). Errors of
// the translation end the process from inside.
int parseSqlFile();
// Reads the named file and parses it; false when it cannot be read
// ("can't open input" is reported and counted then).
bool parseSqlInputFile(const char* fileName);
// Parses SQL3 text given directly, as one file.
int parseSqlText(const std::string& text);
