// Translation of SQL3 SELECT blocks into rules: the select list gives the
// head, every correlation of the FROM list gives one body atom over its
// relation's declared attributes, equalities become shared variables and
// the other comparisons built-in literals. EXCEPT and INTERSECT combine the
// results of their two sides in one more rule. Errors in a query, and
// queries whose answer the translation cannot give, end the process at
// once with a status of their own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Exit statuses of the translation errors.
enum SQL_EXIT_STATUS {
    SQL_EXIT_ATTRIBUTE = 1,         // undefined attribute; ambiguous within one relation
    SQL_EXIT_AMBIGUOUS = 2,         // attribute of several relations, or of none in the block
    SQL_EXIT_ALWAYS_FALSE = 3,      // two different constants made equal
    SQL_EXIT_UNSUPPORTED = 4,       // OR, complex select items, unusable numbers, too many variables,
                                    // set operations over different numbers of columns, also
                                    // the first queries of two files (printed as one result)
    SQL_EXIT_INTERNAL = 5,
    SQL_EXIT_CORRELATION_TWICE = 8,
    SQL_EXIT_NO_CORRELATION = 9,
};

enum SSC_NODE_TYPE { SSC_SCALAR = 0, SSC_BOOLEAN = 1 };

enum SSC_OPERATOR_KIND {
    SSC_EQUAL = 0,
    // The other comparisons share the codes of their scanner tokens and of
    // the comparison built-ins.
    SSC_NOT_EQUAL = 1,
    SSC_LESS = 2,
    SSC_GREATER = 3,
    SSC_LESS_OR_EQUAL = 4,
    SSC_GREATER_OR_EQUAL = 5,
    SSC_OR = 6,
    SSC_AND = 7,
    SSC_PLUS = 9,
    SSC_MINUS = 10,
    SSC_TIMES = 11,
    SSC_DIVIDE = 12,
    SSC_NEGATE = 13,
};

struct SSC_Node {
    int nodeType = SSC_SCALAR;
    // Appends the value of a select item to SQL_SELECT_LIST (or ends the run).
    virtual void resolveSelectItem() = 0;
    virtual ~SSC_Node() = default;
};

struct SSC_Operator : SSC_Node {
    int operatorKind = SSC_EQUAL;
    explicit SSC_Operator(int kind) : operatorKind(kind) { nodeType = SSC_BOOLEAN; }
    void resolveSelectItem() override;
};

struct SSC_RelSpec : SSC_Node {
    std::string correlation;  // empty when not qualified; "*" for a select list "*"
    std::string attribute;    // empty for "*"
    SSC_RelSpec(std::string c, std::string a) : correlation(std::move(c)), attribute(std::move(a)) {}
    void resolveSelectItem() override;
};

// A number literal, with its sign; as a value it is an integer constant.
struct SSC_Constant : SSC_Node {
    std::string text;
    explicit SSC_Constant(std::string t) : text(std::move(t)) {}
    void resolveSelectItem() override;
};

struct SSC_Tree {
    std::unique_ptr<SSC_Node> node;  // none for an empty condition
    std::unique_ptr<SSC_Tree> left;
    std::unique_ptr<SSC_Tree> right;

    SSC_Tree() = default;
    SSC_Tree(const SSC_Tree&) = delete;
    SSC_Tree& operator=(const SSC_Tree&) = delete;
    // Long AND chains and sums are as deep as they are long: the subtrees
    // are released without recursion.
    ~SSC_Tree();
};

struct SQL_BINDING {
    bool isVariable = true;
    int variable = 0;
    std::string constant;  // the decimal text of an integer constant
    friend bool operator==(const SQL_BINDING& a, const SQL_BINDING& b) {
        return a.isVariable == b.isVariable && (a.isVariable ? a.variable == b.variable : a.constant == b.constant);
    }
};

struct NAME_GENERATOR {
    std::string prefix;
    int counter = 0;
    std::string next() { return prefix + std::to_string(counter++); }
};

// One select item or comparison operand: a column's binding (held in
// SQL_BINDINGS, so that later unifications show here) or a constant of its
// own.
struct SQL_SELECT_ITEM {
    const SQL_BINDING* binding = nullptr;
    SQL_BINDING constant;
};

// A comparison other than "=" of the WHERE clause; kind is its
// SSC_OPERATOR_KIND.
struct SQL_BUILTIN_COMPARISON {
    int kind = SSC_NOT_EQUAL;
    SQL_SELECT_ITEM left;
    SQL_SELECT_ITEM right;
};

extern NAME_GENERATOR SQL_PREDICATE_NAMES;
extern NAME_GENERATOR SQL_VARIABLE_NAMES;
// The predicates of WITH elements, numbered over the run.
extern NAME_GENERATOR SQL_WITH_NAMES;
// Tables of one SQL3 file.
extern std::map<std::string, std::vector<std::string>> SQL_SCHEMA;
extern std::multimap<std::string, std::string> SQL_ATTRIBUTE_INDEX;  // attribute -> relation
extern std::vector<std::string> SQL_RESULT_NAMES;
// The head predicate of each file's first query; kept after the file for
// printing the result.
extern std::string SQL_RESULT_PREDICATE;
// Tables of the current SELECT block.
extern std::map<std::string, std::string> SQL_CORRELATIONS;                // correlation -> relation
extern std::multimap<std::string, std::string> SQL_RELATION_CORRELATIONS;  // relation -> correlation
extern std::map<std::string, std::map<std::string, SQL_BINDING>> SQL_BINDINGS;
extern std::vector<SQL_SELECT_ITEM> SQL_SELECT_LIST;
extern std::vector<SQL_BUILTIN_COMPARISON> SQL_COMPARISONS;
// The correlations whose alias names the columns, with those names in the
// order of the relation's attributes; in FROM order.
extern std::vector<std::pair<std::string, std::vector<std::string>>> SQL_CORRELATION_COLUMNS;

// File lifecycle: fresh tables and the first result name; release.
void beginSqlTranslation();
void endSqlTranslation();
// The SQL3 front-end's state back to its start: no tables, the names
// numbered from 0 again, no errors counted.
void resetSql();
// A query statement ended: the next statement derives a new result.
void startNextSqlQuery();
// The result predicate that the current SELECT block derives.
const std::string& currentSqlResult();
// The right operand of a UNION over result is being read: each of its rules
// for result must have the columns of the rules before it.
void openSqlUnionOperand(const std::string& result);
void closeSqlUnionOperand();
// A relation of a schema declaration or a WITH element.
void declareSqlRelation(const std::string& relation, const std::vector<std::string>& attributes);
// A WITH query: its elements are relations from their "AS (" on until the
// end of the query, each deriving a predicate of its own that nothing
// outside the query reaches. An element named like a relation already
// known (declared, or an element in scope) hides it meanwhile.
void beginSqlWithQuery();
void endSqlWithQuery();
// WITH element: its SELECT blocks derive the element's relation.
void enterSqlWithElement(const std::string& name, const std::vector<std::string>& columns);
void leaveSqlWithElement();
// The predicate that holds a relation's rows: that of the innermost WITH
// element hiding it, else the relation's own.
std::string sqlRelationPredicate(const std::string& relation);

void registerCorrelation(const std::string& correlation, const std::string& relation);
// The column names after an alias: the correlation reads its relation's
// attributes, in order, under these names only.
void renameCorrelationColumns(const std::string& correlation, const std::vector<std::string>& columns);
std::string resolveAttribute(const std::string& attribute);
void applySelectItems(const std::vector<std::unique_ptr<SSC_Tree>>& selectList);
void translateWhereClause(const SSC_Tree* condition);
void translateCondition(const SSC_Tree& tree);
SQL_BINDING translateScalar(const SSC_Tree& tree);
// An operand of a comparison, following later unifications of its column.
SQL_SELECT_ITEM operandItem(const SSC_Tree& tree);
const SQL_BINDING* findBinding(const std::string& correlation, const std::string& attribute);
void bindColumn(const std::string& correlation, const std::string& attribute, const SQL_BINDING& binding);
void unifyBindings(SQL_BINDING x, SQL_BINDING y);
void emitQueryRule(const std::string& resultName);
void reportStatementLocation();
// The whole translation of one SELECT block, then its tables emptied.
void translateSelectBlock(const std::vector<std::unique_ptr<SSC_Tree>>& selectList, const SSC_Tree* condition);
// "TABLE name": every row of a declared relation.
void translateTableQuery(const std::string& relation);
// A fresh result predicate for one side of EXCEPT or INTERSECT.
std::string newSqlResultName();
// EXCEPT (negate) or INTERSECT over the results of one set query: the rules
// from RULES[start] to RULES[rightStart] that derive target are moved to a
// fresh predicate L, the rules after it derive right, and one rule
// target(X) :- L(X), [not] right(X) joins the two.
void combineSqlResults(const std::string& target, size_t start, size_t rightStart, const std::string& right,
                       bool negate);
// A query form whose answer the translation cannot give: the statement is
// refused with "Error: ", what, " not supported yet." (status 4).
[[noreturn]] void refuseSqlQuery(const char* what);
