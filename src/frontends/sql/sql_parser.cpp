/*
 * Parses SQL statements by recursive descent with one token of lookahead and has them translated
 * into rules while it reads. Select items and conditions are built as trees and handed over once a
 * whole block is read; set operations work on the range of RULES that their operands added and on
 * the stack of result names. The input must be attached before parsing starts, which two of the
 * entry functions at the end do themselves. The first error is reported and ends the parse, as
 * each method passes false up to its caller.
 */
#include "frontends/sql/sql_parser.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontends/sql/sql_scanner.h"
#include "frontends/sql/sql_translation.h"
#include "parser/parser.h"
#include "program/rule.h"

// Grows by at most one per parse, for a syntax error or an exceeded limit.
int SQL_SYNTAX_ERROR_COUNT = 0;

namespace {

// The parse stack of the grammar is bounded: lists whose elements stay
// pending (select items, FROM items, relations of a schema, UNION chains,
// UNLESS conditions) and nested queries count against this limit.
constexpr int MAX_PARSE_STACK = 10000;
// Nested queries are parsed recursively; this keeps the recursion well
// inside the process stack.
constexpr int MAX_QUERY_NESTING = 1000;

// Symbols a pending element of a right-recursive list keeps on the stack.
constexpr int PENDING_ITEM = 2;        // item ","
constexpr int PENDING_RELATION = 5;    // identifier "(" names ")" ","
constexpr int NESTED_QUERY = 8;        // the symbols of the enclosing block before "("

// The unary plus turns the enumerators into integers, so that values of different enumerations can
// be compared. The comparison method relies on this equality when it uses a token's code directly
// as the kind of a tree node.
static_assert(+SQL_NOT_EQUAL == +SSC_NOT_EQUAL && +SQL_LESS == +SSC_LESS && +SQL_GREATER == +SSC_GREATER &&
                  +SQL_LESS_OR_EQUAL == +SSC_LESS_OR_EQUAL && +SQL_GREATER_OR_EQUAL == +SSC_GREATER_OR_EQUAL &&
                  +SQL_EQUAL == +SSC_EQUAL,
              "a comparison token's code is its node kind");

using TREE = std::unique_ptr<SSC_Tree>;

TREE leaf(std::unique_ptr<SSC_Node> node) {
    TREE t = std::make_unique<SSC_Tree>();
    t->node = std::move(node);
    return t;
}

// Takes ownership of both subtrees. The right one is null for the unary minus.
TREE combine(int kind, TREE left, TREE right) {
    TREE t = leaf(std::make_unique<SSC_Operator>(kind));
    t->left = std::move(left);
    t->right = std::move(right);
    return t;
}

// Each grammar method consumes its construct and returns true, or returns false after an error has
// been recorded in result_. There is no backtracking: a choice is made on the next token alone.
// depth_ and nesting_ model the stack use that the two limits bound.
class SQL_PARSER {
public:
    int parseFile();

private:
    // Meaningful only while haveLook_ is true.
    SQL_TOKEN look_;
    bool haveLook_ = false;
    int result_ = SQL_PARSE_OK;
    int depth_ = 0;
    int nesting_ = 0;

    // Reads a token only when one is asked for. The reference is to look_, which the first peek
    // after a shift overwrites, so text that is needed later must be copied before shift.
    const SQL_TOKEN& peek() {
        if (!haveLook_) {
            look_ = nextSqlToken();
            haveLook_ = true;
        }
        return look_;
    }
    bool at(int kind) { return peek().kind == kind; }
    void shift() { haveLook_ = false; }
    // Returns false so that a caller can report and fail in one statement. Only the first error is
    // printed and counted; later calls while the parse unwinds leave result_ alone.
    bool syntaxError() {
        if (result_ == SQL_PARSE_OK) {
            reportParseError("syntax error");
            ++SQL_SYNTAX_ERROR_COUNT;
            result_ = SQL_PARSE_SYNTAX_ERROR;
        }
        return false;
    }
    bool expect(int kind) {
        if (!at(kind)) return syntaxError();
        shift();
        return true;
    }
    bool identifier(std::string& out) {
        if (!at(SQL_IDENTIFIER)) return syntaxError();
        out = peek().text;
        shift();
        return true;
    }
    bool memoryExhausted() {
        if (result_ == SQL_PARSE_OK) {
            reportParseError("memory exhausted");
            ++SQL_SYNTAX_ERROR_COUNT;
            result_ = SQL_PARSE_MEMORY_EXHAUSTED;
        }
        return false;
    }
    // The depth is raised even when the limit is exceeded, so a caller pops the same amount on
    // success and on failure.
    bool push(int n) {
        depth_ += n;
        return depth_ <= MAX_PARSE_STACK || memoryExhausted();
    }
    void pop(int n) { depth_ -= n; }
    // On failure the counters stay raised. That does no harm, since the callers then return false
    // and the parse ends.
    bool enterNested() {
        ++nesting_;
        if (nesting_ > MAX_QUERY_NESTING) return memoryExhausted();
        return push(NESTED_QUERY);
    }
    void leaveNested() {
        --nesting_;
        pop(NESTED_QUERY);
    }

    bool statement();
    bool schema();
    bool names(std::vector<std::string>& out);
    bool query();
    bool withQuery();
    bool withElement();
    bool unlessPart();
    bool setQuery();
    bool simpleQuery();
    bool combinedOperand(size_t start, bool except);
    bool primary();
    bool nestedQuery();
    bool selectBlock();
    bool item(TREE& out);
    bool expression(TREE& out);
    bool term(TREE& out);
    bool factor(TREE& out);
    bool value(TREE& out);
    bool column(TREE& out);
    bool fromItem();
    bool alias(std::string& out, std::vector<std::string>& columns);
    bool condition(TREE& out);
    bool conjunction(TREE& out);
    bool comparison(TREE& out);
    bool operand(TREE& out);
};

// Each statement must end with a semicolon, and the end of input is accepted only after one, so an
// empty input is a syntax error. The translation is closed on failure as well.
int SQL_PARSER::parseFile() {
    beginSqlTranslation();
    push(1);
    for (;;) {
        if (!statement()) break;
        if (!expect(SQL_SEMICOLON)) break;
        if (at(SQL_END)) break;
    }
    endSqlTranslation();
    return result_;
}

bool SQL_PARSER::statement() {
    if (at(SQL_DATALOG_SCHEMA)) return schema();
    if (!query()) return false;
    // Only queries move on to the next result; a schema declaration produces none.
    startNextSqlQuery();
    return true;
}

// Relations are declared one by one as they are read, so those before an error remain declared.
// The stack use grows with the list: three relations leave 1 + 5 + 5 = 11 symbols pending, which
// are released together at the end.
bool SQL_PARSER::schema() {
    shift();
    int pending = 1;
    bool ok = push(1);
    while (ok) {
        std::string relation;
        std::vector<std::string> attributes;
        ok = identifier(relation) && expect(SQL_LEFT_PARENTHESIS) && names(attributes) &&
             expect(SQL_RIGHT_PARENTHESIS);
        if (!ok) break;
        declareSqlRelation(relation, attributes);
        if (!at(SQL_COMMA)) break;
        shift();
        pending += PENDING_RELATION;
        ok = push(PENDING_RELATION);
    }
    pop(pending);
    return ok;
}

bool SQL_PARSER::names(std::vector<std::string>& out) {
    std::string name;
    if (!identifier(name)) return false;
    out.push_back(name);
    while (at(SQL_COMMA)) {
        shift();
        if (!identifier(name)) return false;
        out.push_back(name);
    }
    return true;
}

bool SQL_PARSER::query() { return at(SQL_WITH) ? withQuery() : setQuery(); }

bool SQL_PARSER::withQuery() {
    shift();
    int pending = 2;  // WITH, with-elements
    // RECURSIVE only adds to the pending count; the elements are handled alike with and without
    // it.
    if (at(SQL_RECURSIVE)) {
        shift();
        ++pending;
    }
    bool ok = push(pending);
    beginSqlWithQuery();
    while (ok) {
        ok = withElement();
        if (!ok || !at(SQL_COMMA)) break;
        shift();
    }
    ok = ok && unlessPart();
    if (ok) {
        // A WITH body may itself be a WITH query; each level stays pending.
        if (at(SQL_WITH)) {
            ok = enterNested();
            if (ok) {
                ok = withQuery();
                leaveNested();
            }
        } else {
            ok = setQuery();
        }
    }
    // Reached on failure too, so that every beginSqlWithQuery has its counterpart.
    endSqlWithQuery();
    pop(pending);
    return ok;
}

// Reads a name, optional column names and a parenthesised query. The element is entered before its
// query is parsed, so the rules made inside belong to it, and it is left only when the closing
// parenthesis has been found.
bool SQL_PARSER::withElement() {
    std::string name;
    std::vector<std::string> columns;
    if (!identifier(name)) return false;
    if (at(SQL_LEFT_PARENTHESIS)) {
        shift();
        if (!names(columns) || !expect(SQL_RIGHT_PARENTHESIS)) return false;
    }
    if (!expect(SQL_AS) || !expect(SQL_LEFT_PARENTHESIS)) return false;
    enterSqlWithElement(name, columns);
    if (!enterNested()) return false;
    bool ok = query() && expect(SQL_RIGHT_PARENTHESIS);
    leaveNested();
    if (ok) leaveSqlWithElement();
    return ok;
}

bool SQL_PARSER::unlessPart() {
    if (!at(SQL_UNLESS)) return true;
    // Its EXISTS blocks would only add their own rows to the result.
    refuseSqlQuery("UNLESS is");
}

// Handles UNION and EXCEPT from left to right; INTERSECT binds tighter, as simpleQuery deals with
// it inside each operand. A UNION operand adds its rules to the current result, while EXCEPT
// applies to everything derived since start. In "A UNION B EXCEPT C", C is therefore taken away
// from A and B together.
bool SQL_PARSER::setQuery() {
    int pending = 0;
    size_t start = RULES.size();
    bool ok = simpleQuery();
    while (ok && (at(SQL_UNION) || at(SQL_EXCEPT))) {
        bool except = at(SQL_EXCEPT);
        shift();
        int n = PENDING_ITEM;
        if (at(SQL_ALL)) {
            // Row counts decide EXCEPT ALL; the result relations are sets.
            if (except) refuseSqlQuery("EXCEPT ALL is");
            shift();
            ++n;
        }
        pending += n;
        if (except) {
            ok = push(n) && combinedOperand(start, true);
        } else {
            openSqlUnionOperand(currentSqlResult());
            ok = push(n) && simpleQuery();
            closeSqlUnionOperand();
        }
    }
    pop(pending);
    return ok;
}

bool SQL_PARSER::simpleQuery() {
    // Taken anew for each operand of a set query, so in "A UNION B INTERSECT C" only the rules of
    // B are intersected with C.
    size_t start = RULES.size();
    bool ok = primary();
    while (ok && at(SQL_INTERSECT)) {
        shift();
        // ALL can be dropped here: INTERSECT ALL keeps a row as often as the side with fewer
        // copies has it, so as a set the result is the same.
        if (at(SQL_ALL)) shift();
        ok = push(PENDING_ITEM) && combinedOperand(start, false);
        pop(PENDING_ITEM);
    }
    return ok;
}

// The right side of EXCEPT (a simple query) or INTERSECT (a primary),
// translated into a result of its own and joined with everything derived
// for the current result since start.
bool SQL_PARSER::combinedOperand(size_t start, bool except) {
    // Must be read before the push below, which makes the right side's name the current result.
    std::string target = currentSqlResult();
    std::string right = newSqlResultName();
    // Divides the new rules: those from start up to here belong to the left side, those from here
    // on to the right.
    size_t rightStart = RULES.size();
    SQL_RESULT_NAMES.push_back(right);
    bool ok = except ? simpleQuery() : primary();
    SQL_RESULT_NAMES.pop_back();
    if (ok) combineSqlResults(target, start, rightStart, right, except);
    return ok;
}

bool SQL_PARSER::primary() {
    switch (peek().kind) {
        case SQL_SELECT:
            return selectBlock();
        case SQL_VALUES: {
            // One row of constants, translated like a SELECT block of
            // constant items without FROM.
            shift();
            // Each operand is parsed straight into the last element, so an empty tree is added
            // before each call.
            std::vector<TREE> row(1);
            if (!operand(row.back())) return false;
            while (at(SQL_COMMA)) {
                shift();
                row.emplace_back();
                if (!operand(row.back())) return false;
            }
            translateSelectBlock(row, nullptr);
            return true;
        }
        case SQL_TABLE: {
            shift();
            std::string name;
            if (!identifier(name)) return false;
            translateTableQuery(name);
            return true;
        }
        case SQL_LEFT_PARENTHESIS:
            shift();
            return nestedQuery();
        default:
            return syntaxError();
    }
}

// The set query after an opening parenthesis, and the closing one.
bool SQL_PARSER::nestedQuery() {
    // Calls setQuery and not query, so a WITH directly after the parenthesis is a syntax error
    // here. The body of a WITH element does accept one.
    if (!enterNested()) return false;
    bool ok = setQuery() && expect(SQL_RIGHT_PARENTHESIS);
    leaveNested();
    return ok;
}

// Parses the select list, the required FROM list and an optional WHERE. Select items come before
// the relations they refer to, so their trees hold names only, and translateSelectBlock is called
// at the very end, when fromItem has registered every correlation.
bool SQL_PARSER::selectBlock() {
    shift();
    int pending = 1;
    if (at(SQL_ALL)) {
        std::cerr << "Warning: ALL: Datalog doesn't support duplicates";
        shift();
        ++pending;
    } else if (at(SQL_DISTINCT)) {
        shift();
        ++pending;
    }
    bool ok = push(pending);
    std::vector<TREE> items;
    if (ok && at(SQL_STAR)) {
        shift();
        // The star is stored as a relation named "*" with an empty column, a form that column does
        // not produce from identifiers.
        items.push_back(leaf(std::make_unique<SSC_RelSpec>("*", "")));
    } else {
        int pendingItems = 0;
        while (ok) {
            TREE t;
            ok = item(t);
            if (!ok) break;
            items.push_back(std::move(t));
            if (!at(SQL_COMMA)) break;
            shift();
            pendingItems += PENDING_ITEM;
            ok = push(PENDING_ITEM);
        }
        // Completed items leave the stack before FROM is read, so the lengths of the two lists do
        // not add up against the limit.
        pop(pendingItems);
    }
    // select-list FROM
    ok = ok && expect(SQL_FROM) && push(2);
    if (ok) pending += 2;
    int pendingItems = 0;
    while (ok) {
        ok = fromItem();
        if (!ok || !at(SQL_COMMA)) break;
        shift();
        pendingItems += PENDING_ITEM;
        ok = push(PENDING_ITEM);
    }
    pop(pendingItems);
    TREE where;
    if (ok && at(SQL_WHERE)) {
        shift();
        ok = condition(where);
    }
    // Without a WHERE the tree is empty and a null pointer is passed. The trees remain owned by
    // this method.
    if (ok) translateSelectBlock(items, where.get());
    pop(pending);
    return ok;
}

// An output name, with or without AS, is accepted and dropped.
bool SQL_PARSER::item(TREE& out) {
    if (!expression(out)) return false;
    std::string ignored;
    if (at(SQL_AS)) {
        shift();
        return identifier(ignored);
    }
    if (at(SQL_IDENTIFIER)) shift();
    return true;
}

// Builds the tree to the left, so that 10 - 4 - 3 is read as (10 - 4) - 3, which is 3, and not as
// 10 - (4 - 3), which is 9.
bool SQL_PARSER::expression(TREE& out) {
    if (!term(out)) return false;
    while (at(SQL_PLUS) || at(SQL_MINUS)) {
        int kind = at(SQL_PLUS) ? SSC_PLUS : SSC_MINUS;
        shift();
        TREE right;
        if (!term(right)) return false;
        out = combine(kind, std::move(out), std::move(right));
    }
    return true;
}

// Called for each operand of expression, which is why "*" and "/" bind tighter than "+" and "-".
// It groups to the left in the same way.
bool SQL_PARSER::term(TREE& out) {
    if (!factor(out)) return false;
    while (at(SQL_STAR) || at(SQL_SLASH)) {
        int kind = at(SQL_STAR) ? SSC_TIMES : SSC_DIVIDE;
        shift();
        TREE right;
        if (!factor(right)) return false;
        out = combine(kind, std::move(out), std::move(right));
    }
    return true;
}

// Accepts one sign at most. A plus leaves no trace in the tree; a minus becomes a negation node
// with only a left child.
bool SQL_PARSER::factor(TREE& out) {
    if (at(SQL_PLUS)) {
        shift();
        return value(out);
    }
    if (at(SQL_MINUS)) {
        shift();
        TREE v;
        if (!value(v)) return false;
        out = combine(SSC_NEGATE, std::move(v), nullptr);
        return true;
    }
    return value(out);
}

// A number or a column; an arithmetic expression in parentheses is not part of this grammar.
bool SQL_PARSER::value(TREE& out) {
    if (at(SQL_EXACT_NUMBER) || at(SQL_APPROXIMATE_NUMBER)) {
        out = leaf(std::make_unique<SSC_Constant>(peek().text));
        shift();
        return true;
    }
    return column(out);
}

bool SQL_PARSER::column(TREE& out) {
    std::string first;
    if (!identifier(first)) return false;
    if (!at(SQL_DOT)) {
        // A plain column has an empty relation name: "a" gives ("", "a"), while "r.a" gives ("r",
        // "a").
        out = leaf(std::make_unique<SSC_RelSpec>("", first));
        return true;
    }
    shift();
    std::string second;
    if (!identifier(second)) return false;
    out = leaf(std::make_unique<SSC_RelSpec>(first, second));
    return true;
}

bool SQL_PARSER::fromItem() {
    if (at(SQL_IDENTIFIER)) {
        std::string relation = peek().text;
        shift();
        std::string name;
        std::vector<std::string> columns;
        if (!alias(name, columns)) return false;
        // Without an alias the relation is known under its own name.
        registerCorrelation(name.empty() ? relation : name, relation);
        // Here the name is not empty, because alias reads columns only after a name.
        if (!columns.empty()) renameCorrelationColumns(name, columns);
        return true;
    }
    if (!at(SQL_TABLE) && !at(SQL_LEFT_PARENTHESIS)) return syntaxError();
    // The rows of a derived table would have to become a relation of their
    // own, with the columns its select list names.
    refuseSqlQuery("Subqueries in FROM are");
}

// The whole alias is optional, and without one the method returns true and leaves both results
// empty. After AS, however, a name must follow.
bool SQL_PARSER::alias(std::string& out, std::vector<std::string>& columns) {
    if (at(SQL_AS)) {
        shift();
        if (!at(SQL_IDENTIFIER)) return syntaxError();
    }
    if (!at(SQL_IDENTIFIER)) return true;
    out = peek().text;
    shift();
    if (!at(SQL_LEFT_PARENTHESIS)) return true;
    shift();
    return names(columns) && expect(SQL_RIGHT_PARENTHESIS);
}

// OR is handled here and AND one level below, so AND binds tighter: "a = 1 OR b = 2 AND c = 3"
// becomes an OR whose right child is the AND. The grammar has neither NOT nor parentheses in
// conditions.
bool SQL_PARSER::condition(TREE& out) {
    if (!conjunction(out)) return false;
    while (at(SQL_OR)) {
        shift();
        TREE right;
        if (!conjunction(right)) return false;
        out = combine(SSC_OR, std::move(out), std::move(right));
    }
    return true;
}

bool SQL_PARSER::conjunction(TREE& out) {
    if (!comparison(out)) return false;
    while (at(SQL_AND)) {
        shift();
        TREE right;
        if (!comparison(right)) return false;
        out = combine(SSC_AND, std::move(out), std::move(right));
    }
    return true;
}

// Each side is an operand, a column or a number with an optional sign, so arithmetic is possible
// in the select list but not in a condition.
bool SQL_PARSER::comparison(TREE& out) {
    TREE left;
    if (!operand(left)) return false;
    if (!at(SQL_COMPARISON)) return syntaxError();
    // Copied before the shift, after which the token may be replaced.
    int code = peek().comparison;
    shift();
    TREE right;
    if (!operand(right)) return false;
    // The comparison codes are the node kinds.
    out = combine(code, std::move(left), std::move(right));
    return true;
}

// Also reads the constants of VALUES. A minus sign becomes part of the constant, so "-5" is one
// leaf with the text "-5", whereas factor builds a negation node. A sign before a column is a
// syntax error.
bool SQL_PARSER::operand(TREE& out) {
    std::string sign;
    if (at(SQL_PLUS) || at(SQL_MINUS)) {
        if (at(SQL_MINUS)) sign = "-";
        shift();
        if (!at(SQL_EXACT_NUMBER) && !at(SQL_APPROXIMATE_NUMBER)) return syntaxError();
    }
    if (at(SQL_EXACT_NUMBER) || at(SQL_APPROXIMATE_NUMBER)) {
        out = leaf(std::make_unique<SSC_Constant>(sign + peek().text));
        shift();
        return true;
    }
    return column(out);
}

}  // namespace

// Expects the input to be attached already. A new parser on each call starts with no lookahead
// token and zero depth.
int parseSqlFile() {
    SQL_PARSER parser;
    return parser.parseFile();
}

// Returns the parse result and leaves PARSE_ERROR_COUNT unchanged, unlike parseSqlInputFile.
int parseSqlText(const std::string& text) {
    attachSqlInput(text);
    CURRENT_LINE = 1;
    return parseSqlFile();
}

// The return value only tells whether the file could be read. Errors in its SQL still give true
// and show up in PARSE_ERROR_COUNT, which grows by one per file.
bool parseSqlInputFile(const char* fileName) {
    std::string text;
    if (!readInputFile(fileName, text)) {
        reportUnopenedInput();
        return false;
    }
    attachSqlInput(std::move(text));
    if (parseSqlFile() != SQL_PARSE_OK) ++PARSE_ERROR_COUNT;
    return true;
}
