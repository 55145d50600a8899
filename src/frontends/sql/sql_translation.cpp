#include "frontends/sql/sql_translation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <set>
#include <tuple>

#include "frontends/sql/sql_parser.h"
#include "parser/parser.h"
#include "program/atom.h"
#include "program/builtin.h"
#include "program/errors.h"
#include "program/ground.h"
#include "program/options.h"
#include "program/rule.h"

NAME_GENERATOR SQL_PREDICATE_NAMES{"sql2dl__intern", 0};
NAME_GENERATOR SQL_VARIABLE_NAMES{"X", 0};
NAME_GENERATOR SQL_WITH_NAMES{"sql2dl__with$", 0};
std::map<std::string, std::vector<std::string>> SQL_SCHEMA;
std::multimap<std::string, std::string> SQL_ATTRIBUTE_INDEX;
std::vector<std::string> SQL_RESULT_NAMES;
std::string SQL_RESULT_PREDICATE;
std::map<std::string, std::string> SQL_CORRELATIONS;
std::multimap<std::string, std::string> SQL_RELATION_CORRELATIONS;
std::map<std::string, std::map<std::string, SQL_BINDING>> SQL_BINDINGS;
std::vector<SQL_SELECT_ITEM> SQL_SELECT_LIST;
std::vector<SQL_BUILTIN_COMPARISON> SQL_COMPARISONS;
std::vector<std::pair<std::string, std::vector<std::string>>> SQL_CORRELATION_COLUMNS;

static_assert(+SSC_NOT_EQUAL == +BUILTIN_INEQUALITY && +SSC_LESS == +BUILTIN_LESS && +SSC_GREATER == +BUILTIN_GREATER &&
                  +SSC_LESS_OR_EQUAL == +BUILTIN_LESS_OR_EQ && +SSC_GREATER_OR_EQUAL == +BUILTIN_GREATER_OR_EQ,
              "a comparison node's kind is the id of its built-in");

SSC_Tree::~SSC_Tree() {
    std::vector<std::unique_ptr<SSC_Tree>> pending;
    if (left) pending.push_back(std::move(left));
    if (right) pending.push_back(std::move(right));
    while (!pending.empty()) {
        std::unique_ptr<SSC_Tree> t = std::move(pending.back());
        pending.pop_back();
        if (t->left) pending.push_back(std::move(t->left));
        if (t->right) pending.push_back(std::move(t->right));
    }
}

namespace {

const char* const INDENT = "       ";
const char* const LIST_INDENT = "         ";
constexpr int64_t LARGEST_CONSTANT = INT32_MAX;

[[noreturn]] void endSqlRun(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::exit(status);
}

void clearBlockTables() {
    SQL_CORRELATIONS.clear();
    SQL_RELATION_CORRELATIONS.clear();
    SQL_BINDINGS.clear();
    SQL_SELECT_LIST.clear();
    SQL_COMPARISONS.clear();
    SQL_CORRELATION_COLUMNS.clear();
    SQL_VARIABLE_NAMES.counter = 0;
}

// The column names of a correlation given after its alias, or none.
const std::vector<std::string>* renamedColumnsOf(const std::string& correlation) {
    for (const auto& [c, columns] : SQL_CORRELATION_COLUMNS)
        if (c == correlation) return &columns;
    return nullptr;
}

// The correlations of relation that read it under its declared attribute
// names: those whose alias names no columns.
std::vector<std::string> correlationsOf(const std::string& relation) {
    std::vector<std::string> result;
    auto [first, last] = SQL_RELATION_CORRELATIONS.equal_range(relation);
    for (auto it = first; it != last; ++it)
        if (!renamedColumnsOf(it->second)) result.push_back(it->second);
    return result;
}

// The names under which a correlation reads its relation's attributes, in
// their order; none when the relation has no declared attributes.
const std::vector<std::string>& columnsOf(const std::string& correlation) {
    static const std::vector<std::string> NONE;
    if (const std::vector<std::string>* renamed = renamedColumnsOf(correlation)) return *renamed;
    auto it = SQL_SCHEMA.find(SQL_CORRELATIONS[correlation]);
    return it == SQL_SCHEMA.end() ? NONE : it->second;
}

// A number literal as a constant binding: only integers of the program's
// range can equal a value of a relation.
SQL_BINDING constantBinding(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    bool valid = i < text.size();
    for (; i < text.size() && valid; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            valid = false;
            break;
        }
        value = value * 10 + (text[i] - '0');
        if (value > LARGEST_CONSTANT) valid = false;
    }
    if (!valid) {
        reportStatementLocation();
        std::cerr << "Error: Only integer numbers are supported as values, not " << text << "." << std::endl;
        endSqlRun(SQL_EXIT_UNSUPPORTED);
    }
    SQL_BINDING b;
    b.isVariable = false;
    b.constant = std::to_string(negative ? -value : value);
    return b;
}

// A column's attribute must be one of its relation's declared attributes,
// or the rule would have a head variable that no body atom binds.
void checkAttributeOfRelation(const std::string& correlation, const std::string& attribute) {
    for (const std::string& a : columnsOf(correlation))
        if (a == attribute) return;
    reportStatementLocation();
    if (renamedColumnsOf(correlation))
        std::cerr << "Error: Attribute '" << attribute << "' doesn't occur in correlation " << correlation << std::endl;
    else
        std::cerr << "Error: Attribute '" << attribute << "' doesn't occur in relation " << SQL_CORRELATIONS[correlation]
                  << std::endl;
    endSqlRun(SQL_EXIT_ATTRIBUTE);
}

// The correlation of a column, resolved and checked.
std::string columnCorrelation(const SSC_RelSpec& column) {
    std::string c = column.correlation.empty() ? resolveAttribute(column.attribute) : column.correlation;
    if (!SQL_CORRELATIONS.count(c)) {
        std::cerr << "At line " << CURRENT_LINE << ":\n"
                  << "Error: Correlation " << c << " doesn't exist in the current context." << std::endl;
        endSqlRun(SQL_EXIT_NO_CORRELATION);
    }
    checkAttributeOfRelation(c, column.attribute);
    return c;
}

// The binding of a column, a new variable when it has none yet.
const SQL_BINDING& columnBinding(const std::string& correlation, const std::string& attribute) {
    const SQL_BINDING* b = findBinding(correlation, attribute);
    if (!b) {
        SQL_BINDING v;
        v.variable = SQL_VARIABLE_NAMES.counter;
        SQL_VARIABLE_NAMES.next();
        bindColumn(correlation, attribute, v);
        b = findBinding(correlation, attribute);
        if (!b) {
            reportStatementLocation();
            std::cerr << "Internal Error: A Binding just registered for a scalar value wasn't found again."
                      << std::endl;
            endSqlRun(SQL_EXIT_INTERNAL);
        }
    }
    return *b;
}

void replaceVariable(int variable, const SQL_BINDING& value) {
    for (auto& [correlation, attributes] : SQL_BINDINGS)
        for (auto& [attribute, b] : attributes)
            if (b.isVariable && b.variable == variable) b = value;
}

const SQL_BINDING& valueOf(const SQL_SELECT_ITEM& item) { return item.binding ? *item.binding : item.constant; }

TERM termOf(const SQL_BINDING& b) {
    if (b.isVariable) return TERM::variable(b.variable);
    // Constants are kept as decimal integers (constantBinding).
    char* end = nullptr;
    long value = std::strtol(b.constant.c_str(), &end, 10);
    if (end && *end == '\0' && !b.constant.empty()) return TERM::integer(static_cast<int32_t>(value));
    return TERM::symbol(b.constant);
}

// Variables numbered densely in order of first occurrence, for a rule whose
// numbers (with the gaps that unification leaves) exceed a substitution.
int renumberVariables(TERMS& head, std::vector<TERMS>& body) {
    std::map<int, int> numbers;
    auto renumber = [&numbers](TERMS& terms) {
        for (TERM& t : terms)
            if (t.isVariable()) {
                auto [it, inserted] = numbers.try_emplace(t.value, static_cast<int>(numbers.size()));
                t = TERM::variable(it->second);
            }
    };
    renumber(head);
    for (TERMS& args : body) renumber(args);
    return static_cast<int>(numbers.size());
}

// The result predicate becomes IDB; facts given for it in the input become
// rules without body, as for any predicate that a rule defines.
void makeIntensional(int predicate) {
    int kind = PREDICATE_TABLE.kind(predicate);
    if (kind == PRED_IDB) return;
    PREDICATE_TABLE.setKind(predicate, PRED_IDB);
    if (kind != PRED_EDB) return;
    for (uint32_t h : EDB.sortedAtomsOf(predicate)) {
        RULES.emplace_back(DISJUNCTION{ATOM_POOL_INSTANCE.atom(h)}, std::nullopt);
        EDB.remove(h);
    }
}

// Which rules of the current file derive (as their one head) and read each
// predicate, brought up to date with the rules appended since the last set
// operation. A chain of set operations then looks at each rule once, not
// once per operation after it.
struct RULE_INDEX {
    size_t first = 0;    // the file's first rule: a set operation starts no earlier
    size_t scanned = 0;  // rules before this one are indexed
    std::vector<std::vector<uint32_t>> derivers;  // per predicate, ascending
    std::vector<int64_t> lastReader;              // per predicate, -1 when none

    void restart() {
        first = scanned = RULES.size();
        derivers.clear();
        lastReader.clear();
    }
    std::vector<uint32_t>& deriversOf(int predicate) {
        size_t p = static_cast<size_t>(predicate);
        if (p >= derivers.size()) derivers.resize(p + 1);
        return derivers[p];
    }
    void update() {
        if (scanned < first || scanned > RULES.size()) internalError("SQL rules changed behind the translation");
        for (; scanned < RULES.size(); ++scanned) {
            const RULE& r = RULES[scanned];
            if (r.head.size() == 1 && r.head[0].predicate >= 0)
                deriversOf(r.head[0].predicate).push_back(static_cast<uint32_t>(scanned));
            if (!r.body) continue;
            for (const LITERAL& l : *r.body) {
                if (l.atom.predicate < 0) continue;
                size_t p = static_cast<size_t>(l.atom.predicate);
                if (p >= lastReader.size()) lastReader.resize(p + 1, -1);
                lastReader[p] = static_cast<int64_t>(scanned);
            }
        }
    }
    // The rules in [from, to) that derive predicate.
    std::pair<std::vector<uint32_t>::iterator, std::vector<uint32_t>::iterator> deriving(int predicate, size_t from,
                                                                                        size_t to) {
        std::vector<uint32_t>& d = deriversOf(predicate);
        auto lo = std::lower_bound(d.begin(), d.end(), from);
        return {lo, std::lower_bound(lo, d.end(), to)};
    }
    // The arity of the heads of the rules in [from, to) that derive
    // predicate (one arity per predicate), or -1 when there are none.
    int arity(int predicate, size_t from, size_t to) {
        auto [lo, hi] = deriving(predicate, from, to);
        return lo == hi ? -1 : RULES[*lo].head[0].arity();
    }
    bool readSince(int predicate, size_t from) const {
        size_t p = static_cast<size_t>(predicate);
        return p < lastReader.size() && lastReader[p] >= static_cast<int64_t>(from);
    }
};

RULE_INDEX SQL_RULE_INDEX;

// The results whose UNION operand is being read, innermost last.
std::vector<std::string> SQL_OPEN_UNIONS;

// The WITH elements in scope: name and own predicate, innermost last.
std::vector<std::pair<std::string, std::string>> SQL_WITH_ELEMENTS;

// One WITH query being read. The schema is saved at its first element and
// restored at its end: its elements are relations of that query alone.
struct SQL_WITH_SCOPE {
    size_t elements = 0;  // SQL_WITH_ELEMENTS before the query
    bool saved = false;
    std::map<std::string, std::vector<std::string>> schema;
    std::multimap<std::string, std::string> attributeIndex;
};
std::vector<SQL_WITH_SCOPE> SQL_WITH_SCOPES;

// The name a user gave a WITH element's predicate, or none.
const std::string* withElementOf(const std::string& predicate) {
    for (auto it = SQL_WITH_ELEMENTS.rbegin(); it != SQL_WITH_ELEMENTS.rend(); ++it)
        if (it->second == predicate) return &it->first;
    return nullptr;
}

// A WITH element's predicate used with another arity (its columns and its
// select list differ) is told by the element's name, as for any relation:
// the atoms of a rule, head first, each against the predicate's arity so
// far.
void checkWithElementArities(const std::vector<std::pair<std::string, size_t>>& atoms) {
    for (size_t i = 0; i < atoms.size(); ++i) {
        const auto& [predicate, arity] = atoms[i];
        const std::string* name = withElementOf(predicate);
        if (!name) continue;
        int p = PREDICATE_TABLE.lookup(predicate);
        size_t first = p >= 0 ? static_cast<size_t>(PREDICATE_TABLE.arity(p)) : arity;
        for (size_t j = 0; p < 0 && j < i; ++j)
            if (atoms[j].first == predicate) {
                first = atoms[j].second;
                break;
            }
        if (first != arity) endOnArityClash(*name, static_cast<int>(first), static_cast<int>(arity));
    }
}

// The files of the run, counted from 1, and the current one's name.
int SQL_FILE_NUMBER = 0;
std::string SQL_FILE_NAME;

// The first file whose first query gave the result its width: the first
// queries of all files print their rows as one result, of one width.
struct SQL_RESULT_WIDTH {
    int file = 0;  // none yet
    std::string fileName;
    size_t columns = 0;
};
SQL_RESULT_WIDTH SQL_RESULT_WIDTH_SET;

void checkResultWidth(const std::string& result, size_t columns) {
    if (result != SQL_RESULT_PREDICATE) return;
    SQL_RESULT_WIDTH& width = SQL_RESULT_WIDTH_SET;
    if (width.file == 0) {
        width = {SQL_FILE_NUMBER, SQL_FILE_NAME, columns};
        return;
    }
    if (width.file == SQL_FILE_NUMBER || width.columns == columns) return;
    reportStatementLocation();
    std::cerr << "Error: The first queries of " << width.fileName << " and " << SQL_FILE_NAME << " have "
              << width.columns << " and " << columns << " columns; their rows are printed as one result."
              << std::endl;
    endSqlRun(SQL_EXIT_UNSUPPORTED);
}

// The two sides of a set operation give rows of different widths.
[[noreturn]] void endOnWidthClash(const char* operation, size_t left, size_t right) {
    reportStatementLocation();
    std::cerr << "Error: The two sides of " << operation << " have " << left << " and " << right << " columns."
              << std::endl;
    endSqlRun(SQL_EXIT_UNSUPPORTED);
}

// A rule of a UNION operand has the columns of the result's earlier rules,
// which fixed the predicate's arity; otherwise the two sides do not match.
void checkUnionWidth(const std::string& result, size_t columns) {
    if (std::find(SQL_OPEN_UNIONS.begin(), SQL_OPEN_UNIONS.end(), result) == SQL_OPEN_UNIONS.end()) return;
    int predicate = PREDICATE_TABLE.lookup(result);
    if (predicate < 0 || static_cast<size_t>(PREDICATE_TABLE.arity(predicate)) == columns) return;
    endOnWidthClash("UNION", static_cast<size_t>(PREDICATE_TABLE.arity(predicate)), columns);
}

}  // namespace

void beginSqlTranslation() {
    ++SQL_FILE_NUMBER;
    SQL_FILE_NAME = CURRENT_INPUT_NAME;
    SQL_RULE_INDEX.restart();
    SQL_SCHEMA.clear();
    SQL_ATTRIBUTE_INDEX.clear();
    clearBlockTables();
    SQL_VARIABLE_NAMES = NAME_GENERATOR{"X", 0};
    // Every file's first query derives the result predicate, whose tuples
    // are printed for all the files together. The file's other predicates
    // are numbered on from the files before it (past the result's 0), so
    // that the intermediate results of two files never meet in one
    // predicate.
    SQL_RESULT_NAMES.assign(1, SQL_PREDICATE_NAMES.prefix + "0");
    SQL_RESULT_PREDICATE = SQL_RESULT_NAMES[0];
    SQL_PREDICATE_NAMES.counter = std::max(SQL_PREDICATE_NAMES.counter, 1);
}

void endSqlTranslation() {
    SQL_OPEN_UNIONS.clear();
    SQL_WITH_ELEMENTS.clear();
    SQL_WITH_SCOPES.clear();
    SQL_SCHEMA.clear();
    SQL_ATTRIBUTE_INDEX.clear();
    SQL_RESULT_NAMES.clear();
    clearBlockTables();
}

void resetSql() {
    endSqlTranslation();
    SQL_PREDICATE_NAMES = NAME_GENERATOR{"sql2dl__intern", 0};
    SQL_VARIABLE_NAMES = NAME_GENERATOR{"X", 0};
    SQL_WITH_NAMES = NAME_GENERATOR{"sql2dl__with$", 0};
    SQL_RESULT_PREDICATE.clear();
    SQL_FILE_NUMBER = 0;
    SQL_FILE_NAME.clear();
    SQL_RESULT_WIDTH_SET = SQL_RESULT_WIDTH();
    SQL_SYNTAX_ERROR_COUNT = 0;
}

void startNextSqlQuery() { SQL_RESULT_NAMES.push_back(SQL_PREDICATE_NAMES.next()); }

const std::string& currentSqlResult() {
    return SQL_RESULT_NAMES.empty() ? SQL_RESULT_PREDICATE : SQL_RESULT_NAMES.back();
}

void openSqlUnionOperand(const std::string& result) { SQL_OPEN_UNIONS.push_back(result); }

void closeSqlUnionOperand() {
    if (!SQL_OPEN_UNIONS.empty()) SQL_OPEN_UNIONS.pop_back();
}

void declareSqlRelation(const std::string& relation, const std::vector<std::string>& attributes) {
    // A relation declared again has only its new attributes.
    for (auto it = SQL_ATTRIBUTE_INDEX.begin(); it != SQL_ATTRIBUTE_INDEX.end();)
        it = it->second == relation ? SQL_ATTRIBUTE_INDEX.erase(it) : std::next(it);
    SQL_SCHEMA[relation] = attributes;
    for (const std::string& a : attributes) {
        bool present = false;
        auto [first, last] = SQL_ATTRIBUTE_INDEX.equal_range(a);
        for (auto it = first; it != last; ++it) present = present || it->second == relation;
        if (!present) SQL_ATTRIBUTE_INDEX.emplace(a, relation);
    }
}

void beginSqlWithQuery() {
    SQL_WITH_SCOPES.emplace_back();
    SQL_WITH_SCOPES.back().elements = SQL_WITH_ELEMENTS.size();
}

void endSqlWithQuery() {
    if (SQL_WITH_SCOPES.empty()) return;
    SQL_WITH_SCOPE& scope = SQL_WITH_SCOPES.back();
    SQL_WITH_ELEMENTS.resize(scope.elements);
    if (scope.saved) {
        SQL_SCHEMA = std::move(scope.schema);
        SQL_ATTRIBUTE_INDEX = std::move(scope.attributeIndex);
    }
    SQL_WITH_SCOPES.pop_back();
}

void enterSqlWithElement(const std::string& name, const std::vector<std::string>& columns) {
    if (SQL_WITH_SCOPES.empty()) beginSqlWithQuery();
    SQL_WITH_SCOPE& scope = SQL_WITH_SCOPES.back();
    if (!scope.saved) {
        scope.saved = true;
        scope.schema = SQL_SCHEMA;
        scope.attributeIndex = SQL_ATTRIBUTE_INDEX;
    }
    // A name that no input can write, numbered over the whole run: neither
    // facts of the element's name nor an element of another query or file
    // reach its rows.
    SQL_WITH_ELEMENTS.emplace_back(name, SQL_WITH_NAMES.next());
    SQL_RESULT_NAMES.push_back(SQL_WITH_ELEMENTS.back().second);
    declareSqlRelation(name, columns);
}

std::string sqlRelationPredicate(const std::string& relation) {
    for (auto it = SQL_WITH_ELEMENTS.rbegin(); it != SQL_WITH_ELEMENTS.rend(); ++it)
        if (it->first == relation) return it->second;
    return relation;
}

void leaveSqlWithElement() {
    if (!SQL_RESULT_NAMES.empty()) SQL_RESULT_NAMES.pop_back();
}

void reportStatementLocation() { std::cerr << "In statement ending at line " << CURRENT_LINE << ":\n"; }

void registerCorrelation(const std::string& correlation, const std::string& relation) {
    auto it = SQL_CORRELATIONS.find(correlation);
    if (it != SQL_CORRELATIONS.end()) {
        bool earlierUnaliased = it->second == correlation;
        std::cerr << "At Selectlist on line " << CURRENT_LINE << ":\n"
                  << "Error: Correlation " << correlation << " already exists.\n";
        if (correlation == relation) {
            if (earlierUnaliased)
                std::cerr << INDENT << "You probably have the same relation twice in your selectlist,\n"
                          << INDENT << "without defining aliases\n";
            else
                std::cerr << INDENT << "You've used this unaliased relation as a correlation before.\n";
        } else if (earlierUnaliased) {
            std::cerr << INDENT << "You've used this correlation as an unaliased relation before.\n";
        }
        endSqlRun(SQL_EXIT_CORRELATION_TWICE);
    }
    SQL_CORRELATIONS.emplace(correlation, relation);
    SQL_RELATION_CORRELATIONS.emplace(relation, correlation);
}

void renameCorrelationColumns(const std::string& correlation, const std::vector<std::string>& columns) {
    const std::string& relation = SQL_CORRELATIONS[correlation];
    // A relation without attributes is refused where its atom is built.
    auto schema = SQL_SCHEMA.find(relation);
    size_t attributes = schema == SQL_SCHEMA.end() ? 0 : schema->second.size();
    auto refuse = [&correlation](const std::string& fault) {
        std::cerr << "At line " << CURRENT_LINE << ":\n"
                  << "Error: Correlation " << correlation << " names " << fault << "." << std::endl;
        endSqlRun(SQL_EXIT_ATTRIBUTE);
    };
    if (attributes > 0 && columns.size() != attributes)
        refuse(std::to_string(columns.size()) + " columns, relation " + relation + " has " +
               std::to_string(attributes));
    for (size_t i = 0; i < columns.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (columns[i] == columns[j]) refuse("the column " + columns[i] + " twice");
    SQL_CORRELATION_COLUMNS.emplace_back(correlation, columns);
}

std::string resolveAttribute(const std::string& attribute) {
    // The relations that declare the attribute, in order, with the block's
    // correlations that read them under the declared names; then each
    // correlation whose alias names such a column, as a relation of its own.
    struct CANDIDATE {
        std::string relation;
        std::vector<std::string> correlations;
    };
    std::vector<CANDIDATE> candidates;
    auto [first, last] = SQL_ATTRIBUTE_INDEX.equal_range(attribute);
    for (auto it = first; it != last; ++it) candidates.push_back({it->second, correlationsOf(it->second)});
    for (const auto& [correlation, columns] : SQL_CORRELATION_COLUMNS)
        if (std::find(columns.begin(), columns.end(), attribute) != columns.end())
            candidates.push_back({SQL_CORRELATIONS[correlation], {correlation}});
    if (candidates.empty()) {
        std::cerr << "Error: reference to undefined attribute '" << attribute << "'" << std::endl;
        endSqlRun(SQL_EXIT_ATTRIBUTE);
    }
    size_t r = 0;
    while (r < candidates.size() && candidates[r].correlations.empty()) ++r;
    if (r == candidates.size()) {
        std::cerr << "At line " << CURRENT_LINE << ":\n"
                  << "Error: Attribute '" << attribute << "' doesn't occur in any active relation" << std::endl;
        endSqlRun(SQL_EXIT_AMBIGUOUS);
    }
    const std::string& relation = candidates[r].relation;
    const std::vector<std::string>& correlations = candidates[r].correlations;
    bool severalCorrelations = correlations.size() > 1;
    if (severalCorrelations) {
        reportStatementLocation();
        std::cerr << "Error: Attribute '" << attribute << "' is ambiguous.\n"
                  << INDENT << "There are several Correlation names for a matching relation\n"
                  << INDENT << "You'll have to qualify the attribute.\n"
                  << INDENT << "Relation:\n"
                  << LIST_INDENT << relation << "\n"
                  << INDENT << "Correlations:\n";
        for (const std::string& c : correlations) std::cerr << LIST_INDENT << c << "\n";
    }
    bool otherRelations = false;
    for (size_t s = r + 1; s < candidates.size(); ++s) {
        if (candidates[s].correlations.empty()) continue;
        if (!otherRelations) {
            if (severalCorrelations) {
                std::cerr << INDENT << "There are even other relations having the same attribute:\n";
            } else {
                reportStatementLocation();
                std::cerr << "Error: Attribute '" << attribute << "' is ambiguous.\n"
                          << INDENT << "You'd better qualifiy it.\n"
                          << INDENT << "Candidate relations/correlations are:\n";
            }
            std::cerr << INDENT << "Relation:\n"
                      << LIST_INDENT << relation << "\n"
                      << INDENT << "Correlation(s):\n"
                      << LIST_INDENT << correlations[0] << "\n";
            otherRelations = true;
        }
        std::cerr << INDENT << "Relation:\n"
                  << LIST_INDENT << candidates[s].relation << "\n"
                  << INDENT << "Correlation(s):\n";
        for (const std::string& c : candidates[s].correlations) std::cerr << LIST_INDENT << c << "\n";
    }
    if (severalCorrelations) endSqlRun(SQL_EXIT_ATTRIBUTE);
    if (otherRelations) endSqlRun(SQL_EXIT_AMBIGUOUS);
    return correlations[0];
}

void SSC_Operator::resolveSelectItem() {
    reportStatementLocation();
    std::cerr << "Error: Complex select lists not supported yet." << std::endl;
    endSqlRun(SQL_EXIT_UNSUPPORTED);
}

void SSC_RelSpec::resolveSelectItem() {
    std::string c = columnCorrelation(*this);
    SQL_SELECT_ITEM item;
    item.binding = &columnBinding(c, attribute);
    SQL_SELECT_LIST.push_back(std::move(item));
}

void SSC_Constant::resolveSelectItem() {
    SQL_SELECT_ITEM item;
    item.constant = constantBinding(text);
    SQL_SELECT_LIST.push_back(std::move(item));
}

void applySelectItems(const std::vector<std::unique_ptr<SSC_Tree>>& selectList) {
    for (const auto& item : selectList)
        if (item && item->node) item->node->resolveSelectItem();
}

void translateWhereClause(const SSC_Tree* condition) {
    if (!condition || !condition->node) return;
    translateCondition(*condition);
}

void translateCondition(const SSC_Tree& tree) {
    // Conditions in preorder, left before right, without recursion: an AND
    // chain is a tree as deep as the chain is long.
    std::vector<const SSC_Tree*> pending{&tree};
    while (!pending.empty()) {
        const SSC_Tree& t = *pending.back();
        pending.pop_back();
        const auto* op = dynamic_cast<const SSC_Operator*>(t.node.get());
        if (op && op->operatorKind == SSC_AND) {
            if (t.right && t.right->node) pending.push_back(t.right.get());
            if (t.left && t.left->node) pending.push_back(t.left.get());
            continue;
        }
        if (op && op->operatorKind == SSC_EQUAL && t.left && t.right) {
            SQL_BINDING b1 = translateScalar(*t.left);
            SQL_BINDING b2 = translateScalar(*t.right);
            unifyBindings(b1, b2);
            continue;
        }
        if (op && op->operatorKind >= SSC_NOT_EQUAL && op->operatorKind <= SSC_GREATER_OR_EQUAL && t.left && t.right) {
            SQL_BUILTIN_COMPARISON c;
            c.kind = op->operatorKind;
            c.left = operandItem(*t.left);
            c.right = operandItem(*t.right);
            SQL_COMPARISONS.push_back(std::move(c));
            continue;
        }
        reportStatementLocation();
        std::cerr << "Error: Operators other than = and ANDare not supported yet.";
        endSqlRun(SQL_EXIT_UNSUPPORTED);
    }
}

SQL_BINDING translateScalar(const SSC_Tree& tree) {
    if (const auto* column = dynamic_cast<const SSC_RelSpec*>(tree.node.get())) {
        std::string c = columnCorrelation(*column);
        return columnBinding(c, column->attribute);
    }
    if (const auto* number = dynamic_cast<const SSC_Constant*>(tree.node.get())) return constantBinding(number->text);
    internalError("SQL operand without a value");
}

SQL_SELECT_ITEM operandItem(const SSC_Tree& tree) {
    SQL_SELECT_ITEM item;
    if (const auto* column = dynamic_cast<const SSC_RelSpec*>(tree.node.get())) {
        std::string c = columnCorrelation(*column);
        item.binding = &columnBinding(c, column->attribute);
    } else {
        item.constant = translateScalar(tree);
    }
    return item;
}

const SQL_BINDING* findBinding(const std::string& correlation, const std::string& attribute) {
    auto c = SQL_BINDINGS.find(correlation);
    if (c == SQL_BINDINGS.end()) return nullptr;
    auto a = c->second.find(attribute);
    return a == c->second.end() ? nullptr : &a->second;
}

void bindColumn(const std::string& correlation, const std::string& attribute, const SQL_BINDING& binding) {
    const SQL_BINDING* existing = findBinding(correlation, attribute);
    if (existing)
        unifyBindings(*existing, binding);
    else
        SQL_BINDINGS[correlation].emplace(attribute, binding);
}

void unifyBindings(SQL_BINDING x, SQL_BINDING y) {
    if (x == y) return;
    if (x.isVariable) {
        replaceVariable(x.variable, y);
    } else if (y.isVariable) {
        replaceVariable(y.variable, x);
    } else {
        reportStatementLocation();
        std::cerr << "Error: One condition will always be false.\n"
                  << "         The query will always be empty.\n"
                  << "Error: Cannot handle this yet." << std::endl;
        endSqlRun(SQL_EXIT_ALWAYS_FALSE);
    }
}

void emitQueryRule(const std::string& resultName) {
    TERMS head;
    for (const SQL_SELECT_ITEM& item : SQL_SELECT_LIST) head.push_back(termOf(valueOf(item)));
    // Every correlation restricts the rows, also one whose columns are
    // never named: an empty relation empties the cross product.
    std::vector<std::string> relations;
    std::vector<TERMS> bodyArguments;
    for (const auto& [correlation, relation] : SQL_CORRELATIONS) {
        auto schema = SQL_SCHEMA.find(relation);
        if (schema == SQL_SCHEMA.end() || schema->second.empty()) {
            reportStatementLocation();
            std::cerr << "Error: Relation " << relation << " has no declared attributes." << std::endl;
            endSqlRun(SQL_EXIT_ATTRIBUTE);
        }
        auto bound = SQL_BINDINGS.find(correlation);
        TERMS args;
        for (const std::string& a : columnsOf(correlation)) {
            const SQL_BINDING* b = nullptr;
            if (bound != SQL_BINDINGS.end()) {
                auto it = bound->second.find(a);
                if (it != bound->second.end()) b = &it->second;
            }
            if (b) {
                args.push_back(termOf(*b));
            } else {
                args.push_back(TERM::variable(SQL_VARIABLE_NAMES.counter));
                SQL_VARIABLE_NAMES.next();
            }
        }
        relations.push_back(sqlRelationPredicate(relation));
        bodyArguments.push_back(std::move(args));
    }
    // The comparisons, each once, after the relation atoms that bind their
    // variables.
    std::vector<int> comparisons;  // built-in ids, after the relations in bodyArguments
    std::set<std::tuple<int, int32_t, int32_t, int32_t, int32_t>> seen;
    for (const SQL_BUILTIN_COMPARISON& c : SQL_COMPARISONS) {
        TERMS args{termOf(valueOf(c.left)), termOf(valueOf(c.right))};
        if (!seen.emplace(c.kind, args[0].kind, args[0].value, args[1].kind, args[1].value).second) continue;
        comparisons.push_back(c.kind);
        bodyArguments.push_back(std::move(args));
    }
    if (SQL_VARIABLE_NAMES.counter > MAX_VARIABLES &&
        renumberVariables(head, bodyArguments) > MAX_VARIABLES) {
        reportStatementLocation();
        std::cerr << "Error: Queries needing more than " << MAX_VARIABLES << " variables are not supported yet."
                  << std::endl;
        endSqlRun(SQL_EXIT_UNSUPPORTED);
    }

    checkUnionWidth(resultName, head.size());
    checkResultWidth(resultName, head.size());
    if (!SQL_WITH_ELEMENTS.empty()) {
        std::vector<std::pair<std::string, size_t>> atoms{{resultName, head.size()}};
        for (size_t i = 0; i < relations.size(); ++i) atoms.emplace_back(relations[i], bodyArguments[i].size());
        checkWithElementArities(atoms);
    }

    bool ground = true;
    for (const TERM& t : head) ground = ground && !t.isVariable();
    DISJUNCTION disjunction;
    disjunction.emplace_back(resultName, &head, PRED_UNDEFINED);
    makeIntensional(disjunction[0].predicate);
    std::optional<CONJUNCTION> body;
    for (size_t i = 0; i < bodyArguments.size(); ++i) {
        if (!body) body.emplace();
        for (const TERM& t : bodyArguments[i]) ground = ground && !t.isVariable();
        if (i < relations.size())
            body->add(LITERAL(ATOM(relations[i], &bodyArguments[i], PRED_UNDEFINED), false));
        else
            body->add(LITERAL(makeBuiltinAtom(createBuiltin(comparisons[i - relations.size()]),
                                              std::move(bodyArguments[i])),
                              false));
    }
    if (!ground) ALL_RULES_GROUND = false;
    RULES.emplace_back(std::move(disjunction), std::move(body));
}

void translateSelectBlock(const std::vector<std::unique_ptr<SSC_Tree>>& selectList, const SSC_Tree* condition) {
    applySelectItems(selectList);
    translateWhereClause(condition);
    emitQueryRule(currentSqlResult());
    clearBlockTables();
}

void translateTableQuery(const std::string& relation) {
    auto schema = SQL_SCHEMA.find(relation);
    if (schema == SQL_SCHEMA.end() || schema->second.empty()) {
        reportStatementLocation();
        std::cerr << "Error: Relation " << relation << " has no declared attributes." << std::endl;
        endSqlRun(SQL_EXIT_ATTRIBUTE);
    }
    registerCorrelation(relation, relation);
    std::vector<std::unique_ptr<SSC_Tree>> items;
    for (const std::string& a : schema->second) {
        items.push_back(std::make_unique<SSC_Tree>());
        items.back()->node = std::make_unique<SSC_RelSpec>(relation, a);
    }
    translateSelectBlock(items, nullptr);
}

std::string newSqlResultName() { return SQL_PREDICATE_NAMES.next(); }

void combineSqlResults(const std::string& target, size_t start, size_t rightStart, const std::string& right,
                       bool negate) {
    const char* what = negate ? "EXCEPT" : "INTERSECT";
    int targetPredicate = PREDICATE_TABLE.lookup(target);
    int rightPredicate = PREDICATE_TABLE.lookup(right);
    RULE_INDEX& index = SQL_RULE_INDEX;
    if (start < index.first) internalError("SQL set operation before the file's rules");
    index.update();
    int leftArity = targetPredicate >= 0 ? index.arity(targetPredicate, start, rightStart) : -1;
    int rightArity = rightPredicate >= 0 ? index.arity(rightPredicate, rightStart, RULES.size()) : -1;
    // Every primary query leaves at least one rule.
    if (leftArity < 0 || rightArity < 0) internalError("SQL set operation without a result");
    if (leftArity != rightArity)
        endOnWidthClash(what, static_cast<size_t>(leftArity), static_cast<size_t>(rightArity));
    // A side that reads the result it is part of would make the result
    // depend on its own negation.
    if (index.readSince(targetPredicate, start)) {
        reportStatementLocation();
        std::cerr << "Error: " << what << " in a recursive query is not supported yet." << std::endl;
        endSqlRun(SQL_EXIT_UNSUPPORTED);
    }
    std::string leftName = newSqlResultName();
    TERMS args;
    for (int i = 0; i < leftArity; ++i) args.push_back(TERM::variable(i));
    // The left side's rules now derive leftName; they are the last rules
    // indexed for it (a fresh name), ahead of any appended from here on.
    auto [lo, hi] = index.deriving(targetPredicate, start, rightStart);
    std::vector<uint32_t> renamed(lo, hi);
    index.deriversOf(targetPredicate).erase(lo, hi);
    for (uint32_t i : renamed) {
        ATOM& head = RULES[i].head[0];
        head = ATOM(leftName, &head.arguments, PRED_UNDEFINED);
        std::vector<uint32_t>& d = index.deriversOf(head.predicate);
        d.insert(std::upper_bound(d.begin(), d.end(), i), i);
        makeIntensional(head.predicate);
    }
    DISJUNCTION disjunction;
    disjunction.emplace_back(target, &args, PRED_UNDEFINED);
    CONJUNCTION body;
    body.add(LITERAL(ATOM(leftName, &args, PRED_UNDEFINED), false));
    body.add(LITERAL(ATOM(right, &args, PRED_UNDEFINED), negate));
    if (leftArity > 0) ALL_RULES_GROUND = false;
    RULES.emplace_back(std::move(disjunction), std::move(body));
}

void refuseSqlQuery(const char* what) {
    reportStatementLocation();
    std::cerr << "Error: " << what << " not supported yet." << std::endl;
    endSqlRun(SQL_EXIT_UNSUPPORTED);
}
