/*
 * Runs SQL text through the scanner, the translation to Datalog rules and the printing of results.
 * A schema statement declares relations and their attributes, and the queries after it add rules
 * to RULES, which the tests compare in printed form, variable numbers and body order included.
 * Faulty syntax comes back as a result code with a message, while a query that cannot be
 * translated ends the process, so those cases run as gtest death tests. The stages share global
 * state, which SetUp clears before each test.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/sql/sql_parser.h"
#include "frontends/sql/sql_results.h"
#include "frontends/sql/sql_scanner.h"
#include "frontends/sql/sql_translation.h"
#include "parser/parser.h"
#include "program/ground.h"
#include "program/options.h"
#include "program/print.h"
#include "program/reset.h"

namespace {

const char* const SCHEMA = "DATALOG SCHEMA emp(name, dept), dept(id, boss), mgr(name);\n";

class SqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgram();
        resetParser();
        resetSql();
        INTERNAL_PARSE = false;
        OPTIONS.verbose = false;
        CURRENT_INPUT_NAME = "q.sql";
    }
    static std::string rules() {
        std::ostringstream s;
        for (const RULE& r : RULES) s << r << "\n";
        return s.str();
    }
    // Parses text with both streams captured.
    int parseCaptured(const std::string& text, std::string* out = nullptr, std::string* err = nullptr) {
        std::ostringstream o, e;
        std::streambuf* oldOut = std::cout.rdbuf(o.rdbuf());
        std::streambuf* oldErr = std::cerr.rdbuf(e.rdbuf());
        // A translation error ends the process here, before the streams are put back; tests for
        // such errors call parseSqlText directly inside EXPECT_EXIT.
        int result = parseSqlText(text);
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
        if (out) *out = o.str();
        if (err) *err = e.str();
        return result;
    }
};

// Drains the scanner up to SQL_END, which is left out of the list, and keeps the kinds alone,
// without token text or comparison codes.
std::vector<int> tokensOf(const std::string& text) {
    attachSqlInput(text);
    std::vector<int> kinds;
    for (SQL_TOKEN t = nextSqlToken(); t.kind != SQL_END; t = nextSqlToken()) kinds.push_back(t.kind);
    return kinds;
}

TEST_F(SqlTest, ScannerKeywordsNeedOneCaseAndSchemaHasThreeSpellings) {
    struct CASE {
        const char* text;
        std::vector<int> kinds;
    };
    // The two words of the schema keyword may be joined by one blank, a hyphen or nothing; two
    // blanks or a change of case between them give two identifiers. In numbers, 1e has no exponent
    // digits, so it splits into the number 1 and the identifier e. Quoted strings and comments
    // give no token.
    const CASE cases[] = {
        {"SELECT", {SQL_SELECT}},
        {"select", {SQL_SELECT}},
        {"Select", {SQL_IDENTIFIER}},
        {"SELECTX", {SQL_IDENTIFIER}},
        {"NOT", {SQL_IDENTIFIER}},
        {"DATALOG SCHEMA", {SQL_DATALOG_SCHEMA}},
        {"DATALOG-SCHEMA", {SQL_DATALOG_SCHEMA}},
        {"DATALOGSCHEMA", {SQL_DATALOG_SCHEMA}},
        {"datalog schema", {SQL_DATALOG_SCHEMA}},
        {"datalogschema", {SQL_DATALOG_SCHEMA}},
        {"DATALOGSCHEMAS", {SQL_IDENTIFIER}},
        {"DATALOG  SCHEMA", {SQL_IDENTIFIER, SQL_IDENTIFIER}},
        {"DATALOG schema", {SQL_IDENTIFIER, SQL_IDENTIFIER}},
        {"a_1.b2", {SQL_IDENTIFIER, SQL_DOT, SQL_IDENTIFIER}},
        {"12 1.5 3. .5", {SQL_EXACT_NUMBER, SQL_EXACT_NUMBER, SQL_EXACT_NUMBER, SQL_EXACT_NUMBER}},
        {"1e5 2.5E-3 1e", {SQL_APPROXIMATE_NUMBER, SQL_APPROXIMATE_NUMBER, SQL_EXACT_NUMBER, SQL_IDENTIFIER}},
        {"x 'quoted' y -- comment\nz", {SQL_IDENTIFIER, SQL_IDENTIFIER, SQL_IDENTIFIER}},
        {"(*+,-./:;)", {SQL_LEFT_PARENTHESIS, SQL_STAR, SQL_PLUS, SQL_COMMA, SQL_MINUS, SQL_DOT, SQL_SLASH,
                        SQL_COLON, SQL_SEMICOLON, SQL_RIGHT_PARENTHESIS}},
    };
    for (const CASE& c : cases) EXPECT_EQ(tokensOf(c.text), c.kinds) << c.text;
}

TEST_F(SqlTest, ScannerComparisonCodes) {
    attachSqlInput("= <> < > <= >= !=");
    // Relies on the comparison codes being consecutive and in the order of the text, from = to >=;
    // a code inserted or moved among them breaks this loop.
    for (int code = SQL_EQUAL; code <= SQL_GREATER_OR_EQUAL; ++code) {
        SQL_TOKEN t = nextSqlToken();
        EXPECT_EQ(t.kind, SQL_COMPARISON);
        EXPECT_EQ(t.comparison, code);
    }
    SQL_TOKEN t = nextSqlToken();
    EXPECT_EQ(t.kind, SQL_COMPARISON);
    EXPECT_EQ(t.comparison, SQL_NOT_EQUAL);
    EXPECT_EQ(nextSqlToken().kind, SQL_END);
}

TEST_F(SqlTest, ScannerMakesStrayBytesTokensAndReportsUnterminatedStrings) {
    std::ostringstream o, e;
    std::streambuf* oldOut = std::cout.rdbuf(o.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(e.rdbuf());
    CURRENT_LINE = 1;
    // An identifier ends at a byte outside ASCII; no byte reaches the output.
    std::vector<int> kinds = tokensOf(std::string("a != b\n'open\nc #_!\x01\0a\xc3\xa9\n", 24));
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    // The text holds a zero byte, so its length of 24 is passed explicitly. The open string gives
    // no token, while #, _, !, the bytes 1 and 0 and the two bytes above ASCII give one stray
    // token each, seven in all.
    EXPECT_EQ(kinds, (std::vector<int>{SQL_IDENTIFIER, SQL_COMPARISON, SQL_IDENTIFIER, SQL_IDENTIFIER, SQL_STRAY,
                                       SQL_STRAY, SQL_STRAY, SQL_STRAY, SQL_STRAY, SQL_IDENTIFIER, SQL_STRAY,
                                       SQL_STRAY}));
    EXPECT_EQ(o.str(), "");
    EXPECT_EQ(e.str(), "q.sql: line 2: Unterminated string.\n");
    EXPECT_EQ(CURRENT_LINE, 4);
}

TEST_F(SqlTest, JoinBecomesOneRuleWithSharedVariables) {
    EXPECT_EQ(parseCaptured(std::string(SCHEMA) +
                            "SELECT e.name, d.boss FROM emp e, dept d WHERE e.dept = d.id;\n"
                            "SELECT emp.name FROM emp, mgr WHERE emp.name = mgr.name;\n"),
              SQL_PARSE_OK);
    // Variables are numbered as columns are met: e.name 0, d.boss 1, e.dept 2, d.id 3. The
    // equality replaces the left variable by the right one, so both columns hold _3 and _2 is
    // gone. The body goes by correlation name here, d before e, not by the FROM list.
    EXPECT_EQ(rules(),
              "sql2dl__intern0(_0,_1) :- dept(_3,_1), emp(_0,_3).\n"
              "sql2dl__intern1(_1) :- emp(_1,_2), mgr(_1).\n");
    // The first query of the text supplies the result predicate; the second does not take its
    // place.
    EXPECT_EQ(SQL_RESULT_PREDICATE, "sql2dl__intern0");
}

TEST_F(SqlTest, ChainedEqualitiesEveryCorrelationAndUnion) {
    // e.name, e.dept and m.name start as _0, _1 and _2. The first equality turns _0 into _1 and
    // the second _1 into _2, which must also reach the column merged before, so _2 stands in all
    // three places. UNION needs no helper predicate: both sides derive the same head.
    parseCaptured(std::string(SCHEMA) +
                  "SELECT e.name FROM emp e, dept d, mgr m WHERE e.name = e.dept AND e.dept = m.name;\n"
                  "SELECT name FROM emp UNION SELECT id FROM dept;\n");
    // d has no column in the query, yet an empty dept empties the result.
    EXPECT_EQ(rules(),
              "sql2dl__intern0(_2) :- dept(_3,_4), emp(_2,_2), mgr(_2).\n"
              "sql2dl__intern1(_0) :- emp(_0,_1).\n"
              "sql2dl__intern1(_0) :- dept(_0,_1).\n");
}

TEST_F(SqlTest, RecursiveWithElementDerivesItsOwnRelation) {
    parseCaptured(
        "DATALOG SCHEMA edge(src, dst);\n"
        "WITH RECURSIVE path(a, b) AS (SELECT src, dst FROM edge UNION\n"
        "  SELECT p.a, e.dst FROM path p, edge e WHERE p.b = e.src) SELECT a, b FROM path;\n");
    // Inside its own definition path already stands for sql2dl__with$0, which makes the second
    // side of the UNION a recursive rule. p.b and e.src share _3, joining the end of a known path
    // to the start of an edge.
    EXPECT_EQ(rules(),
              "sql2dl__with$0(_0,_1) :- edge(_0,_1).\n"
              "sql2dl__with$0(_0,_1) :- edge(_3,_1), sql2dl__with$0(_0,_3).\n"
              "sql2dl__intern0(_0,_1) :- sql2dl__with$0(_0,_1).\n");
}

TEST_F(SqlTest, AliasColumnsRenameTheAttributesInOrder) {
    // The alias list goes by position, so x.dept is emp's first column, declared as name, and it
    // is this column that shares _3 with dept's id.
    EXPECT_EQ(parseCaptured(std::string(SCHEMA) +
                            "SELECT x.name, boss FROM emp AS x(dept, name), dept WHERE x.dept = id;\n"
                            "SELECT dept FROM emp x(a, dept), mgr;\n"),
              SQL_PARSE_OK);
    // x.name is emp's second attribute; the unqualified dept can only be x's.
    EXPECT_EQ(rules(),
              "sql2dl__intern0(_0,_1) :- dept(_3,_1), emp(_3,_0).\n"
              "sql2dl__intern1(_0) :- mgr(_1), emp(_2,_0).\n");
}

TEST_F(SqlTest, WithElementIsARelationOfItsQueryAlone) {
    // w reads the declared r, because the element r comes after it, while the final SELECT d reads
    // the element. The numbering runs on across statements, so the second w gets $2 and its tuples
    // cannot mix with those of the first.
    EXPECT_EQ(parseCaptured("DATALOG SCHEMA r(a), s(b);\n"
                            "WITH w(c) AS (SELECT a FROM r), r(d) AS (SELECT c FROM w) SELECT d FROM r;\n"
                            "SELECT a FROM r;\n"
                            "WITH w(e) AS (SELECT b FROM s) SELECT e FROM w;\n"),
              SQL_PARSE_OK);
    // Every element derives a predicate of its own, also one of a name used
    // before; r is the declared relation again after the first statement.
    EXPECT_EQ(rules(),
              "sql2dl__with$0(_0) :- r(_0).\n"
              "sql2dl__with$1(_0) :- sql2dl__with$0(_0).\n"
              "sql2dl__intern0(_0) :- sql2dl__with$1(_0).\n"
              "sql2dl__intern1(_0) :- r(_0).\n"
              "sql2dl__with$2(_0) :- s(_0).\n"
              "sql2dl__intern2(_0) :- sql2dl__with$2(_0).\n");
    // After its query an element is no relation of the file.
    EXPECT_EXIT(parseSqlText("DATALOG SCHEMA r(a);\nWITH w(c) AS (SELECT a FROM r) SELECT c FROM w;\n"
                             "SELECT c FROM w;\n"),
                ::testing::ExitedWithCode(1), "undefined attribute 'c'");
}

TEST_F(SqlTest, NumbersAreIntegerConstantsAndComparisonsBuiltins) {
    std::string err;
    // The comparison follows the later equality of its column; a repeated
    // comparison is kept once.
    parseCaptured(std::string(SCHEMA) +
                      "SELECT ALL name, 7 FROM emp WHERE name < dept AND dept = 12 AND name < dept;\n"
                      "SELECT e.name FROM emp e, mgr m WHERE e.name <> m.name AND e.dept != 3 AND 1 <= e.dept\n"
                      "  AND m.name > e.dept AND e.name >= m.name;\n",
                  nullptr, &err);
    // Operands keep their sides: 1 <= e.dept becomes <=(1,_2) and is not turned round. Comparisons
    // stand behind the relation atoms that give their variables values, and the selected 7 goes
    // straight into the head.
    EXPECT_EQ(rules(),
              "sql2dl__intern0(_0,7) :- emp(_0,12), <(_0,12).\n"
              "sql2dl__intern1(_0) :- emp(_0,_2), mgr(_1), !=(_0,_1), !=(_2,3), <=(1,_2), >(_1,_2), >=(_0,_1).\n");
    EXPECT_EQ(err, "Warning: ALL: Datalog doesn't support duplicates");
}

TEST_F(SqlTest, ExceptAndIntersectJoinResultsOfTheirOwn) {
    parseCaptured(std::string(SCHEMA) +
                  "SELECT name FROM emp EXCEPT SELECT name FROM mgr UNION SELECT boss FROM dept;\n"
                  "SELECT name FROM emp INTERSECT TABLE mgr;\n");
    // The result takes number 0, the right side of EXCEPT 1 and the left side 2, though the left
    // side's rule is written first. The operators group from the left, so boss is added to the
    // difference by a second rule for intern0 and is not subtracted. INTERSECT has the same shape
    // with both atoms positive.
    EXPECT_EQ(rules(),
              "sql2dl__intern2(_0) :- emp(_0,_1).\n"
              "sql2dl__intern1(_0) :- mgr(_0).\n"
              "sql2dl__intern0(_0) :- sql2dl__intern2(_0), not sql2dl__intern1(_0).\n"
              "sql2dl__intern0(_0) :- dept(_1,_0).\n"
              "sql2dl__intern5(_0) :- emp(_0,_1).\n"
              "sql2dl__intern4(_0) :- mgr(_0).\n"
              "sql2dl__intern3(_0) :- sql2dl__intern5(_0), sql2dl__intern4(_0).\n");
}

// A chain of 100,001 equal conditions must shrink to one merged variable, and a sum of that length
// must reach its regular refusal with status 4; walking such trees by recursion could use up the
// call stack.
TEST_F(SqlTest, DeepConditionsAreTranslatedWithoutRecursion) {
    std::string condition = "name = dept";
    for (int i = 0; i < 100000; ++i) condition += " AND name = dept";
    std::string sum = "name";
    for (int i = 0; i < 100000; ++i) sum += " + name";
    EXPECT_EQ(parseCaptured(std::string(SCHEMA) + "SELECT name FROM emp WHERE " + condition + ";\n"), SQL_PARSE_OK);
    EXPECT_EQ(rules(), "sql2dl__intern0(_1) :- emp(_1,_1).\n");
    EXPECT_EXIT(parseSqlText(std::string(SCHEMA) + "SELECT " + sum + " FROM emp;\n"), ::testing::ExitedWithCode(4),
                "Complex select lists not supported yet");
}

TEST_F(SqlTest, SyntaxErrorsStopTheFileAndCountOnTheirOwn) {
    const char* const cases[] = {
        "SELECT name FROM emp",                       // no final ";"
        "SELECT name FROM emp WHERE (name = dept);",  // parenthesised condition
        "SELECT name FROM emp WHERE name = 'x';",     // a string yields no token
        "Select name FROM emp;",
        "SELECT name FROM emp WHERE name ! dept;",  // "!" only in "!="
        "SELECT name FROM emp WHERE name # dept;",
        "SELECT nam\xc3\xa9 FROM emp;",  // identifiers are ASCII
        "SELECT name FROM emp\x7f;",
    };
    for (const char* text : cases) {
        // gtest runs SetUp once for the whole test, so it is repeated for each text; errors
        // counted for one text must not show in the check for the next.
        SetUp();
        std::string out, err;
        EXPECT_EQ(parseCaptured(std::string(SCHEMA) + text, &out, &err), SQL_PARSE_SYNTAX_ERROR) << text;
        EXPECT_EQ(out, "") << text;
        EXPECT_EQ(err, "q.sql: line 2: syntax error.\n") << text;
        EXPECT_EQ(SQL_SYNTAX_ERROR_COUNT, 1);
        EXPECT_EQ(PARSE_ERROR_COUNT, 0);
    }
}

// Open parentheses pile up on the parser's limited stack, and 5000 levels are past its limit,
// while the far longer chains of AND and + above get through. The failure has a result code of its
// own and leaves no rule behind.
TEST_F(SqlTest, DeepNestingExhaustsTheParseStack) {
    std::string text = std::string(SCHEMA) + std::string(5000, '(') + "SELECT name FROM emp" +
                       std::string(5000, ')') + ";\n";
    std::string err;
    EXPECT_EQ(parseCaptured(text, nullptr, &err), SQL_PARSE_MEMORY_EXHAUSTED);
    EXPECT_EQ(err, "q.sql: line 2: memory exhausted.\n");
    EXPECT_TRUE(RULES.empty());
}

struct EXIT_CASE {
    const char* query;
    int status;
    // This is the whole of standard error, not a part of it: the cases are matched with Eq, so a
    // missing or extra newline at the end fails.
    const char* message;
};

TEST_F(SqlTest, TranslationErrorsEndTheProcess) {
    const EXIT_CASE cases[] = {
        {"SELECT name FROM emp,\nemp;", 8,
         "At Selectlist on line 3:\nError: Correlation emp already exists.\n"
         "       You probably have the same relation twice in your selectlist,\n"
         "       without defining aliases\n"},
        {"SELECT name FROM emp, dept emp;", 8,
         "At Selectlist on line 2:\nError: Correlation emp already exists.\n"
         "       You've used this correlation as an unaliased relation before.\n"},
        {"SELECT name FROM dept emp, emp;", 8,
         "At Selectlist on line 2:\nError: Correlation emp already exists.\n"
         "       You've used this unaliased relation as a correlation before.\n"},
        {"SELECT name FROM emp, mgr;", 2,
         "In statement ending at line 2:\nError: Attribute 'name' is ambiguous.\n"
         "       You'd better qualifiy it.\n       Candidate relations/correlations are:\n"
         "       Relation:\n         emp\n       Correlation(s):\n         emp\n"
         "       Relation:\n         mgr\n       Correlation(s):\n         mgr\n"},
        {"SELECT name FROM emp a, emp b;", 1,
         "In statement ending at line 2:\nError: Attribute 'name' is ambiguous.\n"
         "       There are several Correlation names for a matching relation\n"
         "       You'll have to qualify the attribute.\n"
         "       Relation:\n         emp\n       Correlations:\n         a\n         b\n"},
        {"SELECT boss FROM emp;", 2, "At line 2:\nError: Attribute 'boss' doesn't occur in any active relation\n"},
        {"SELECT foo FROM emp;", 1, "Error: reference to undefined attribute 'foo'\n"},
        {"SELECT * FROM emp;", 9, "At line 2:\nError: Correlation * doesn't exist in the current context.\n"},
        {"SELECT x.name FROM emp;", 9, "At line 2:\nError: Correlation x doesn't exist in the current context.\n"},
        {"SELECT name FROM emp WHERE name = dept OR dept = name;", 4,
         "In statement ending at line 2:\nError: Operators other than = and ANDare not supported yet."},
        {"SELECT -name FROM emp;", 4, "In statement ending at line 2:\nError: Complex select lists not supported yet.\n"},
        {"SELECT name FROM emp WHERE 1 = 2;", 3,
         "In statement ending at line 2:\nError: One condition will always be false.\n"
         "         The query will always be empty.\nError: Cannot handle this yet.\n"},
        {"SELECT e.boss FROM emp e;", 1,
         "In statement ending at line 2:\nError: Attribute 'boss' doesn't occur in relation emp\n"},
        {"SELECT name FROM emp WHERE dept = 1.5;", 4,
         "In statement ending at line 2:\nError: Only integer numbers are supported as values, not 1.5.\n"},
        {"SELECT name FROM emp WHERE dept < 1.5;", 4,
         "In statement ending at line 2:\nError: Only integer numbers are supported as values, not 1.5.\n"},
        {"SELECT name FROM emp, (SELECT id FROM dept) d;", 4,
         "In statement ending at line 2:\nError: Subqueries in FROM are not supported yet.\n"},
        {"SELECT name FROM TABLE (SELECT id FROM dept) d;", 4,
         "In statement ending at line 2:\nError: Subqueries in FROM are not supported yet.\n"},
        {"WITH t(a) AS (SELECT name FROM emp) UNLESS (EXISTS SELECT id FROM dept) SELECT a FROM t;", 4,
         "In statement ending at line 2:\nError: UNLESS is not supported yet.\n"},
        {"SELECT name FROM emp EXCEPT ALL SELECT name FROM mgr;", 4,
         "In statement ending at line 2:\nError: EXCEPT ALL is not supported yet.\n"},
        {"SELECT name, dept FROM emp EXCEPT SELECT name FROM mgr;", 4,
         "In statement ending at line 2:\nError: The two sides of EXCEPT have 2 and 1 columns.\n"},
        {"SELECT x.name FROM emp AS x(a, b);", 1,
         "In statement ending at line 2:\nError: Attribute 'name' doesn't occur in correlation x\n"},
        {"SELECT x.a FROM emp AS x(a);", 1, "At line 2:\nError: Correlation x names 1 columns, relation emp has 2.\n"},
        {"SELECT x.a FROM emp AS x(a, a);", 1, "At line 2:\nError: Correlation x names the column a twice.\n"},
        {"SELECT name FROM emp x(id, name), mgr;", 2,
         "In statement ending at line 2:\nError: Attribute 'name' is ambiguous.\n"
         "       You'd better qualifiy it.\n       Candidate relations/correlations are:\n"
         "       Relation:\n         mgr\n       Correlation(s):\n         mgr\n"
         "       Relation:\n         emp\n       Correlation(s):\n         x\n"},
        {"SELECT name FROM emp UNION SELECT id, boss FROM dept;", 4,
         "In statement ending at line 2:\nError: The two sides of UNION have 1 and 2 columns.\n"},
        {"WITH RECURSIVE t(a) AS (SELECT name FROM emp UNION SELECT t.a, d.boss FROM t, dept d) SELECT a FROM t;", 4,
         "In statement ending at line 2:\nError: The two sides of UNION have 1 and 2 columns.\n"},
        {"WITH emp(a, b) AS (SELECT name FROM mgr) SELECT a FROM emp;", 1,
         "emp, first used with arity 1, now seen with arity 2.\n"},
        {"SELECT name FROM emp UNION VALUES name;", 2,
         "At line 2:\nError: Attribute 'name' doesn't occur in any active relation\n"},
        {"WITH RECURSIVE t(a) AS (SELECT name FROM emp EXCEPT SELECT a FROM t) SELECT a FROM t;", 4,
         "In statement ending at line 2:\nError: EXCEPT in a recursive query is not supported yet.\n"},
        {"TABLE boss;", 1, "In statement ending at line 2:\nError: Relation boss has no declared attributes.\n"},
        {"SELECT name FROM emp, boss;", 1,
         "In statement ending at line 2:\nError: Relation boss has no declared attributes.\n"},
        {"WITH t AS (SELECT name FROM emp) SELECT name FROM emp, t;", 1,
         "In statement ending at line 2:\nError: Relation t has no declared attributes.\n"},
    };
    // In this style gtest starts the test program afresh for each case and repeats the test up to
    // that one EXPECT_EXIT. The parent process never runs parseSqlText itself, so no reset is
    // needed between the cases.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const EXIT_CASE& c : cases)
        EXPECT_EXIT(parseSqlText(std::string(SCHEMA) + c.query), ::testing::ExitedWithCode(c.status),
                    ::testing::Eq(std::string(c.message)))
            << c.query;
}

TEST_F(SqlTest, TooManyVariablesAreRenumberedOrRefused) {
    std::string attributes, select, equal;
    for (int i = 1; i <= 40; ++i) {
        attributes += (i > 1 ? "," : "") + std::string("a") + std::to_string(i);
        select += (i > 1 ? "," : "") + std::string("x.a") + std::to_string(i);
        if (i <= 30) equal += (i > 1 ? " AND " : "") + std::string("x.a") + std::to_string(i) + " = y.a" + std::to_string(i);
    }
    std::string schema = "DATALOG SCHEMA r(" + attributes + ");\n";
    parseCaptured(schema + "SELECT " + select + " FROM r x, r y WHERE " + equal + ";\n");
    ASSERT_EQ(RULES.size(), 1u);
    int highest = -1;
    for (const LITERAL& l : *RULES[0].body)
        for (const TERM& t : l.atom.arguments)
            if (t.isVariable()) highest = std::max(highest, static_cast<int>(t.value));
    // All 40 columns of x are selected and the first 30 of y are set equal to them. The 40
    // variables plus the 10 unmatched ones of y make 50, numbered 0 to 49 once the gaps left by
    // merging are closed.
    EXPECT_EQ(highest, 49);
    // With a single equality 40 + 39 = 79 variables remain, so closing gaps cannot bring them
    // under the limit.
    EXPECT_EXIT(parseSqlText(schema + "SELECT " + select + " FROM r x, r y WHERE x.a1 = y.a1;\n"),
                ::testing::ExitedWithCode(4), "more than 60 variables");
}

TEST_F(SqlTest, ResultTuplesUseTabsByValueLength) {
    // The parse is needed because it makes SQL_RESULT_PREDICATE name the first query; the fact
    // added below for sql2dl__intern1 must therefore stay out of the output.
    parseCaptured(std::string(SCHEMA) + "SELECT name, dept FROM emp;\nSELECT id, boss FROM dept;\n");
    ATOMSET facts;
    TERMS a{TERM::symbol("bob"), TERM::symbol("accounting")};
    TERMS b{TERM::symbol("charlotte"), TERM::integer(12345678)};
    TERMS other{TERM::symbol("x"), TERM::symbol("y")};
    facts.add(ATOM("sql2dl__intern0", &a, PRED_IDB));
    facts.add(ATOM("sql2dl__intern0", &b, PRED_IDB));
    facts.add(ATOM("sql2dl__intern1", &other, PRED_IDB));
    std::ostringstream s;
    printSqlResult(s, facts);
    // Tabs follow every value, the last of a line too. bob with 3 characters and 12345678 with 8
    // take two, charlotte with 9 and accounting with 10 take one, so the change lies between 8 and
    // 9.
    EXPECT_EQ(s.str(), "bob\t\taccounting\t\ncharlotte\t12345678\t\t\n");
    std::ostringstream none;
    printSqlResult(none, ATOMSET());
    EXPECT_EQ(none.str(), "");
}

}  // namespace
