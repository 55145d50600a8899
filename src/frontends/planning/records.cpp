/*
 * Keeps the planning records that the parser fills: declared names, rules and declarations, and
 * prints them back in the planning language. A declaration enters its name in one of two tables,
 * and later rules are checked against these, so a fluent must be declared before a rule causes it.
 * Errors are counted but stop nothing here: the record is still stored. Rules and declarations
 * share one record type, and its flags decide which keywords are printed.
 */
#include <cctype>
#include <ostream>

#include "frontends/planning/planning.h"
#include "parser/parser.h"

PLAN_NAME_TABLE FLUENT_TABLE;
PLAN_NAME_TABLE ACTION_TABLE;
std::vector<PLAN_RULE> PLAN_RULE_LIST;
std::vector<PLAN_RULE> PLAN_DECLARATION_LIST;
int MAX_ACTION_ARITY = 0;

int DECLARING_FLUENTS = 0;
int IN_INITIAL_SECTION = 0;
int TIME_TERM_ALLOWED = 0;
bool PLANNING_GOAL_SET = false;
PLAN_BODY PLANNING_GOAL;
int GOAL_PLAN_LENGTH = -1;
bool COSTS_DECLARED = false;
bool COST_LEVELS_USED = false;
bool EXEC_CYCLIC = false;

// The result is a position in names and arities, or -1 for an unknown name.
int PLAN_NAME_TABLE::lookup(const std::string& name) const {
    auto i = index.find(name);
    return i == index.end() ? -1 : i->second;
}

void PLAN_NAME_TABLE::insert(const std::string& name, int arity) {
    // The position is the size before the push, so index, names and arities stay in step. A
    // repeated name changes nothing: its first arity stays.
    if (!index.emplace(name, static_cast<int>(names.size())).second) return;
    names.push_back(name);
    arities.push_back(arity);
}

namespace {
void countedError(const char* message) {
    reportParseError(message);
    ++PARSE_ERROR_COUNT;
}
}  // namespace

void addPlanRule(const PLAN_LITERAL* head, const PLAN_BODY* ifPart, const PLAN_BODY* afterPart,
                 bool executableOrTotal) {
    bool hasIf = ifPart && !ifPart->empty();
    bool hasAfter = afterPart && !afterPart->empty();
    if (!head && !hasIf && !hasAfter) countedError("Empty rules not allowed");
    if (IN_INITIAL_SECTION && hasAfter) countedError("No dynamic rules allowed in initial section");
    // Executable and total rules skip this test, since the head of an executable rule is an
    // action.
    if (head && !executableOrTotal && !FLUENT_TABLE.contains(head->name)) countedError("Only fluents can be caused");
    PLAN_RULE r;
    r.initial = IN_INITIAL_SECTION != 0;
    r.executableOrTotal = executableOrTotal;
    if (head) {
        r.hasHead = true;
        // Without a head the record keeps hasHead false, which prints as "caused false".
        r.head = *head;
    }
    if (hasIf) r.ifPart = *ifPart;
    if (hasAfter) r.afterPart = *afterPart;
    PLAN_RULE_LIST.push_back(std::move(r));
}

void addPlanDeclaration(const PLAN_LITERAL& literal, const PLAN_BODY* requiresPart, const std::string* costs,
                        const PLAN_BODY* wherePart) {
    if (costs && DECLARING_FLUENTS) countedError("Costs not allowed for fluents");
    for (const std::string& a : literal.arguments)
        if (a.empty() || !std::isupper(static_cast<unsigned char>(a[0])))
            countedError("Only variables allowed in action/fluent declaration");
    // Must run before the insertion below, or every name would find itself.
    if (FLUENT_TABLE.contains(literal.name) || ACTION_TABLE.contains(literal.name))
        countedError("Action/Fluent name already in use");
    int n = static_cast<int>(literal.arguments.size());
    if (DECLARING_FLUENTS) {
        // One more for the time: move(B,L) is entered with arity 3, while MAX_ACTION_ARITY counts
        // only the 2 declared arguments.
        FLUENT_TABLE.insert(literal.name, n + 1);
    } else {
        ACTION_TABLE.insert(literal.name, n + 1);
        if (n > MAX_ACTION_ARITY) MAX_ACTION_ARITY = n;
    }
    PLAN_RULE r;
    r.executableOrTotal = true;
    r.isDeclaration = true;
    if (costs) r.costs = *costs;
    r.hasHead = true;
    r.head = literal;
    // A declaration keeps "requires" in the if part and "where" in the after part.
    if (requiresPart) r.ifPart = *requiresPart;
    if (wherePart) r.afterPart = *wherePart;
    PLAN_DECLARATION_LIST.push_back(std::move(r));
}

std::ostream& printPlanLiteral(std::ostream& os, const PLAN_LITERAL& l) {
    if (l.trueNegated) os << '-';
    os << l.name;
    // An empty argument list prints without parentheses, so p() comes out as p.
    if (l.hasArguments && !l.arguments.empty()) {
        os << '(';
        for (size_t i = 0; i < l.arguments.size(); ++i) os << (i ? "," : "") << l.arguments[i];
        os << ')';
    }
    return os;
}

std::ostream& printPlanBodyLiterals(std::ostream& os, const PLAN_BODY& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) os << ',';
        if (list[i].negative) os << "not ";
        printPlanLiteral(os, list[i].literal);
    }
    return os;
}

std::ostream& printPlanRule(std::ostream& os, const PLAN_RULE& r) {
    if (r.hasHead) {
        bool fluent = FLUENT_TABLE.contains(r.head.name);
        if (r.isDeclaration)
            os << (fluent ? "fluents: " : "actions: ");
        else if (r.executableOrTotal)
            os << (fluent ? "total " : "executable ");
        else
            os << "caused ";
        printPlanLiteral(os, r.head);
    } else {
        os << "caused false";
    }
    if (!r.ifPart.empty()) {
        os << (r.isDeclaration ? " requires " : " if ");
        printPlanBodyLiterals(os, r.ifPart);
    }
    if (r.isDeclaration && !r.costs.empty()) {
        os << " costs ";
        // Without levels in use only the weight is shown: "3:1" prints as 3. Text without a colon
        // is printed whole, as find then gives npos.
        if (COST_LEVELS_USED)
            os << r.costs;
        else
            os << r.costs.substr(0, r.costs.find(':'));
    }
    if (!r.afterPart.empty()) {
        os << (r.isDeclaration ? " where " : " after ");
        printPlanBodyLiterals(os, r.afterPart);
    }
    return os << '.';
}
