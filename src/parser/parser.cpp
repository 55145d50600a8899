// A hand-written parser of the input language. Each statement is read by
// recursive descent with one token of lookahead; a syntax error abandons
// the statement and resumes at the next token that can begin one.
#include "parser/parser.h"

#include "program/ground.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>

#include "parser/rules.h"
#include "parser/scanner.h"
#include "program/aggregate.h"
#include "program/builtin.h"
#include "program/options.h"
#include "program/print.h"

// Raised in recover() once per abandoned statement and once per skipped token, so it is not the
// number of messages printed. parseProgramText compares it before and after a run.
int PARSE_ERROR_COUNT = 0;
int UNOPENED_INPUT_COUNT = 0;
int CURRENT_LINE = 0;
std::string CURRENT_INPUT_NAME;
// While set, messages carry a fixed prefix instead of the input name and line.
bool INTERNAL_PARSE = true;
// Statements with the same source stand next to each other; addImportStatement keeps it so.
std::vector<IMPORT_EXPORT_STATEMENT> IMPORT_STATEMENTS;
std::vector<IMPORT_EXPORT_STATEMENT> EXPORT_STATEMENTS;
// The object that rules are being read for, 0 outside of objects. Strict rules set it to 0 for the
// moment they are added.
int CURRENT_OBJECT = 0;
int WEIGHT_FORMAT = 0;

// Only prints; no error is counted here, so it also serves for messages that leave the input
// valid. The return value is a constant 0.
int reportParseError(const char* message) {
    // Standard output is flushed first so that both streams appear in the order they were written.
    std::cout.flush();
    std::string line;
    if (INTERNAL_PARSE) {
        line = "Internal parser invocation: ";
    } else {
        if (OPTIONS.verbose) line += PROGRAM_NAME + " (";
        if (!CURRENT_INPUT_NAME.empty()) line += CURRENT_INPUT_NAME + ": ";
        line += "line " + std::to_string(CURRENT_LINE);
        if (OPTIONS.verbose) line += ")";
        line += ": ";
    }
    line += message;
    line += ".\n";
    std::cerr << line;
    std::cerr.flush();
    return 0;
}

int reportParseError(const std::string& message) { return reportParseError(message.c_str()); }

void reportUnopenedInput() {
    // Nothing has been read, so the line of an earlier input must not appear in the message. The
    // failure has its own counter.
    CURRENT_LINE = 0;
    reportParseError("can't open input");
    ++UNOPENED_INPUT_COUNT;
}

void addImportStatement(const std::string& source, const std::string& user, const std::string& password,
                        const std::string& select, const std::string& predicate, const std::string& types) {
    IMPORT_EXPORT_STATEMENT s{source, user, password, select, predicate, types};
    for (auto it = IMPORT_STATEMENTS.begin(); it != IMPORT_STATEMENTS.end(); ++it)
        if (it->source == source) {
            // The new statement goes in front of the first one with its source. Sources A, B and
            // again A give A2, A1, B, so a group is contiguous with its newest statement first.
            IMPORT_STATEMENTS.insert(it, std::move(s));
            return;
        }
    IMPORT_STATEMENTS.push_back(std::move(s));
}

namespace {

// Largest aggregate guard (an open upper end).
constexpr int32_t OPEN_UPPER_GUARD = INT32_MAX;

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

int32_t digitsValue(std::string_view digits) {
    int32_t v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v;
}

// What a body element or head atom looks like before it is known whether
// it is an atom or a term.
struct PRIMARY {
    // NAME leaves the decision open: name, arguments and negated are filled, and primaryToAtom or
    // primaryToTerm settles it once the next token is known. With TERM_ONLY just term counts.
    enum Kind { NAME, TERM_ONLY } kind = TERM_ONLY;
    bool negated = false;    // written with "-" or "~"
    bool hasArguments = false;
    // What may stand to the left of "=". A negated name and a name with arguments are not simple.
    bool simple = false;     // a name, a number or "_"
    // A view, not a copy. It is used after further tokens have been read, so the input text must
    // outlive the token.
    std::string_view name;
    TERMS arguments;
    TERM term;
    // A range p(a..b) read at the start of a statement.
    bool range = false;
    TERM low, high;
    // "-" followed by "(": subtraction written as a prefix operator.
    bool prefixSubtraction = false;
};

// The reading methods return false only when the statement must be abandoned; run() then calls
// recover(). Errors of meaning go through parseError while the method still returns true, so
// reading continues right behind the statement.
class PARSER {
public:
    void run();

private:
    // The lookahead is read only when a decision needs it, so that a
    // message about a finished statement carries the line of its last
    // token.
    TOKEN current;
    // False means that the token in current has been consumed and the next one is still unread.
    bool haveToken = false;
    int errorStatus = 0;  // tokens still to shift before errors are reported again
    // Allows one syntax error message per statement; recover() clears it.
    bool failed = false;
    bool stopped = false;  // nesting too deep: the rest of the input is not read
    int aggregateNesting = 0;

    // Repeated calls give the same token until advance() gives it up.
    const TOKEN& look() {
        if (!haveToken) {
            current = nextProgramToken();
            haveToken = true;
        }
        return current;
    }
    // Leaves errorStatus alone, so tokens thrown away during recovery do not count as successfully
    // read.
    void advance() {
        look();
        haveToken = false;
    }
    void shift() {
        if (errorStatus > 0) --errorStatus;
        advance();
    }
    // The result is always false, so a method can report and leave with one return. While
    // errorStatus is above 0 the statement still fails, but silently.
    bool syntaxError() {
        if (!failed && errorStatus == 0) reportParseError("syntax error");
        failed = true;
        return false;
    }
    bool expect(int kind) {
        if (look().kind != kind) return syntaxError();
        shift();
        return true;
    }
    bool at(int kind) { return look().kind == kind; }
    static bool canBeginStatement(int kind);
    void recover();
    bool withinTermNesting(size_t depth);
    bool tooDeep(const std::string& message);

    // Statements.
    bool statement();
    bool directive();
    bool constantDefinition();
    bool maxintStatementOrQuery();
    bool constraint();
    bool weakConstraint();
    bool objectDeclaration(std::string_view name);
    bool headOrBodyStatement(bool existential, TERMS quantified, bool inObject);
    bool finishRule(DISJUNCTION head, bool existential, const TERMS& quantified);
    bool finishQuery(CONJUNCTION body, bool existential, const TERMS& quantified);
    bool ruleStatementInObject();

    // Pieces.
    bool terms(TERMS& out);
    bool term(TERM& out);
    bool primary(PRIMARY& out, bool allowRange);
    TERM primaryToTerm(PRIMARY& p);
    bool primaryToAtom(PRIMARY& p, ATOM& out);
    TERM nameTerm(std::string_view name);
    TERM numberTerm(std::string_view digits);
    TERM maxintTerm();
    TERM functionalTerm(std::string_view functor, TERMS args);
    bool headAtom(ATOM& out);
    bool head(DISJUNCTION& out, ATOM first);
    bool body(CONJUNCTION& out);
    bool bodyFrom(CONJUNCTION& out, LITERAL first);
    bool literal(LITERAL& out);
    bool literalAfterPrimary(PRIMARY& p, bool negative, LITERAL& out);
    bool aggregate(int& kind, TERMS& vars, CONJUNCTION& conj);
    bool aggregateAfterGuard(const TERM& t, int op, bool negative, LITERAL& out);
    bool prefixBuiltin(LITERAL& out, bool negative);
    bool subtractionArguments(LITERAL& out, bool negative);
    bool weightPart(TERM& weight, TERM& level, bool& refused);
};

// Relies on the comparison tokens being adjacent in the token enumeration; the same holds for the
// aggregate keywords below.
bool isComparison(int k) { return k >= TOK_EQ && k <= TOK_GE; }
bool isArithmetic(int k) {
    return k == TOK_PLUS || k == TOK_MINUS || k == TOK_TIMES || k == TOK_DIVIDE || k == TOK_MOD || k == TOK_ABSDIFF;
}
bool isAggregateKeyword(int k) { return k >= TOK_ANY && k <= TOK_TIMES_AGGREGATE; }
// TOK_V is both a possible name and the separator of a disjunction. The position decides: behind a
// finished head atom head() takes it as a separator, elsewhere it is a name.
bool isName(int k) { return k == TOK_SYMBOL || k == TOK_V; }

int comparisonBuiltin(int k) {
    switch (k) {
        case TOK_EQ: return BUILTIN_EQUALITY;
        case TOK_NE: return BUILTIN_INEQUALITY;
        case TOK_LT: return BUILTIN_LESS;
        case TOK_GT: return BUILTIN_GREATER;
        case TOK_LE: return BUILTIN_LESS_OR_EQ;
        // The default stands for TOK_GE, so callers must have tested isComparison before.
        default: return BUILTIN_GREATER_OR_EQ;
    }
}

int arithmeticBuiltin(int k) {
    switch (k) {
        case TOK_PLUS: return BUILTIN_ADD;
        case TOK_MINUS: return BUILTIN_SUBT;
        case TOK_TIMES: return BUILTIN_MULT;
        case TOK_DIVIDE: return BUILTIN_DIV;
        case TOK_MOD: return BUILTIN_MOD;
        // The default stands for TOK_ABSDIFF; the token must be an arithmetic one.
        default: return BUILTIN_ABSDIFF;
    }
}

LITERAL builtinLiteral(int id, TERMS args, bool negative) {
    return LITERAL(makeBuiltinAtom(createBuiltin(id), std::move(args)), negative);
}

bool PARSER::canBeginStatement(int k) {
    switch (k) {
        case TOK_IMPORT: case TOK_EXPORT: case TOK_EXPORT_QUERY_RESULT: case TOK_CONST: case TOK_MAXINT:
        case TOK_ARROW: case TOK_WEAK_ARROW: case TOK_EXISTS: case TOK_SYMBOL: case TOK_V: case TOK_TILDE:
        case TOK_MINUS: case TOK_NOT: case TOK_EQUALS: case TOK_INT: case TOK_PREC: case TOK_SUCC:
        case TOK_PLUS: case TOK_TIMES: case TOK_DIVIDE: case TOK_MOD: case TOK_ABSDIFF: case TOK_NUMBER:
        case TOK_ANONYMOUS:
            return true;
        default:
            return isComparison(k) || isAggregateKeyword(k);
    }
}

// Error recovery at statement level: the statement in progress is lost,
// one error is counted, and every token that cannot begin a statement is
// skipped and counted as well.
void PARSER::recover() {
    // Drops what the lost statement left behind: its variables and, if it stood in an object, the
    // object.
    failed = false;
    VARIABLE_TABLE.clear();
    CURRENT_OBJECT = 0;
    // A status still at 3 means that no token was shifted since the last recovery. One token is
    // dropped by force, or the same token would fail again without end.
    if (errorStatus == 3) {
        if (at(TOK_END)) return;
        advance();
    }
    // Three tokens must be shifted before a syntax error is printed again, which keeps one mistake
    // from causing a series of messages.
    errorStatus = 3;
    ++PARSE_ERROR_COUNT;
    while (!at(TOK_END) && !canBeginStatement(look().kind)) {
        advance();
        ++PARSE_ERROR_COUNT;
    }
}

void PARSER::run() {
    while (!at(TOK_END)) {
        if (!statement()) {
            // After a nesting error there is no recovery: the remaining tokens are neither read
            // nor counted.
            if (stopped) return;
            failed = true;
            recover();
        }
    }
}

// ---------------------------------------------------------------- terms

TERM PARSER::nameTerm(std::string_view name) {
    // Constants are replaced while reading, so a definition affects only what follows it.
    if (const TERM* c = NAMED_CONSTANTS.find(std::string(name))) return *c;
    return makeTermFromName(name);
}

TERM PARSER::numberTerm(std::string_view digits) {
    int32_t v = digitsValue(digits);
    // The term is still built, so one number out of range costs a message but not the statement.
    if (OPTIONS.maxint >= 0 && v > OPTIONS.maxint) parseError("number outside of given integer range");
    // Remembered because a #maxint statement may come later and has to cover the integers already
    // read.
    if (v > LARGEST_INPUT_INTEGER) LARGEST_INPUT_INTEGER = v;
    return TERM::integer(v);
}

TERM PARSER::maxintTerm() {
    if (OPTIONS.maxint < 0) {
        parseError("#maxint used but no upper integer bound (option -N) given");
        // Sets a bound so that further uses of #maxint do not repeat the message.
        OPTIONS.maxint = 0;
    }
    return TERM::integer(OPTIONS.maxint);
}

TERM PARSER::functionalTerm(std::string_view functor, TERMS args) {
    if (!functor.empty() && isUpper(functor[0]))
        parseError("Functional terms must begin with a lowercase letter");
    bool ground = true;
    // Arguments are complete before their enclosing term is built, so one look at each flag
    // replaces a walk. In f(g(X)) the term g(X) is already marked non-ground, which makes f(g(X))
    // non-ground too.
    for (const TERM& t : args)
        if (t.isVariable() || (t.isFunctional() && !functionalTermOf(t).ground)) ground = false;
    FUNCTIONAL_TERM f(functor, std::move(args), ground);
    return internFunctionalTerm(f, 0);
}

bool PARSER::terms(TERMS& out) {
    TERM t;
    if (!term(t)) return false;
    out.push_back(t);
    while (at(TOK_COMMA)) {
        shift();
        if (!term(t)) return false;
        out.push_back(t);
    }
    return true;
}

// Deepest nesting of functional terms and signs in one term, and of
// aggregates in aggregate bodies (read by recursion). Deeper input ends the
// parse of that input; the bounds also bound every later walk over the
// non-ground terms and aggregates of the program.
constexpr size_t MAX_TERM_NESTING = 10000;
constexpr int MAX_AGGREGATE_NESTING = 100;

// Iterative, so that the depth of a term costs no call stack: `open` holds
// the functional terms whose arguments are being read, each with the signs
// written before it.
bool PARSER::term(TERM& out) {
    struct OPEN_TERM {
        std::string_view functor;
        TERMS arguments;
        uint32_t signs;
    };
    std::vector<OPEN_TERM> open;
    // For f(g(a)) it rises to 2 at the second parenthesis and returns to 0 as g and f close.
    // Pending signs count too, since a long row of them is nesting as well.
    size_t depth = 0;  // open terms and signs still pending
    for (;;) {
        uint32_t signs = 0;
        while (at(TOK_TILDE) || at(TOK_MINUS)) {
            shift();
            ++signs;
            if (!withinTermNesting(++depth)) return false;
        }
        TERM value;
        switch (look().kind) {
            case TOK_SYMBOL:
            case TOK_V: {
                std::string_view name = look().text;
                shift();
                if (at(TOK_LPAREN)) {
                    shift();
                    if (!withinTermNesting(++depth)) return false;
                    // The signs are stored with the term because they apply to it only after its
                    // closing parenthesis.
                    open.push_back(OPEN_TERM{name, TERMS(), signs});
                    continue;
                }
                value = nameTerm(name);
                break;
            }
            case TOK_NUMBER:
                value = numberTerm(look().text);
                shift();
                break;
            case TOK_ANONYMOUS:
                // Each anonymous variable takes a new number, so two of them in one statement stay
                // independent.
                value = TERM::variable(VARIABLE_TABLE.next++);
                shift();
                break;
            case TOK_MAXINT:
                shift();
                value = maxintTerm();
                break;
            default:
                return syntaxError();
        }
        // Close every term this value completes; a comma opens the next
        // argument of the innermost open one.
        for (;;) {
            depth -= signs;
            // One message per sign. The term itself is kept, and reading goes on as if the signs
            // were not there.
            for (; signs > 0; --signs) parseError("Cannot use true negation for terms");
            if (open.empty()) {
                out = value;
                return true;
            }
            open.back().arguments.push_back(value);
            // Leaves the inner loop only; the outer one then reads the next argument for the same
            // open term.
            if (at(TOK_COMMA)) {
                shift();
                break;
            }
            if (!expect(TOK_RPAREN)) return false;
            OPEN_TERM& f = open.back();
            // The finished term becomes the value to place, so the loop treats it like a constant
            // inside the next outer term. This closes any number of parentheses in a row.
            value = functionalTerm(f.functor, std::move(f.arguments));
            signs = f.signs;
            open.pop_back();
            --depth;
        }
    }
}

bool PARSER::withinTermNesting(size_t depth) {
    // Depth 10000 is accepted, 10001 ends the input.
    if (depth <= MAX_TERM_NESTING) return true;
    return tooDeep("Term is nested too deeply (at most " + std::to_string(MAX_TERM_NESTING) + " levels)");
}

// A nesting beyond the limit ends the parse of this input: what follows
// would only be read out of step with the statement structure.
bool PARSER::tooDeep(const std::string& message) {
    // Setting failed as well suppresses a syntax error message on the way out through the callers.
    parseError(message);
    stopped = true;
    failed = true;
    return false;
}

// A name with optional arguments (possibly after "-" or "~"), or any term.
bool PARSER::primary(PRIMARY& p, bool allowRange) {
    if (at(TOK_TILDE) || at(TOK_MINUS)) {
        const bool minus = at(TOK_MINUS);
        shift();
        // The parenthesis stays unread because subtractionArguments expects it. Only "-" has this
        // form; "~" before a parenthesis runs into the syntax error of term().
        if (minus && at(TOK_LPAREN)) {
            // The prefix form of subtraction; the caller reads the arguments.
            p.prefixSubtraction = true;
            return true;
        }
        // For input such as -3 the term is read in full before it is refused, so the parser is at
        // the right token to continue.
        if (!isName(look().kind)) {
            // "-" followed by another term: a negated term.
            if (!term(p.term)) return false;
            parseError("Cannot use true negation for terms");
            p.kind = PRIMARY::TERM_ONLY;
            return true;
        }
        p.negated = true;
    }
    if (isName(look().kind)) {
        p.kind = PRIMARY::NAME;
        p.name = look().text;
        shift();
        if (at(TOK_LPAREN)) {
            shift();
            p.hasArguments = true;
            TERM first;
            if (!term(first)) return false;
            // The two dots arrive as separate tokens, so p(1..5) is recognised at the first one
            // after the first argument.
            if (allowRange && at(TOK_DOT)) {
                shift();
                if (!expect(TOK_DOT)) return false;
                p.low = first;
                if (!term(p.high) || !expect(TOK_RPAREN)) return false;
                // Low and high replace the argument list, which stays empty. A range is no atom,
                // and primaryToAtom refuses it.
                p.range = true;
                return true;
            }
            p.arguments.push_back(first);
            while (at(TOK_COMMA)) {
                shift();
                TERM t;
                if (!term(t)) return false;
                p.arguments.push_back(t);
            }
            if (!expect(TOK_RPAREN)) return false;
        } else {
            p.simple = !p.negated;
        }
        return true;
    }
    p.kind = PRIMARY::TERM_ONLY;
    // Must be asked before term() consumes the token.
    p.simple = at(TOK_NUMBER) || at(TOK_ANONYMOUS);
    return term(p.term);
}

TERM PARSER::primaryToTerm(PRIMARY& p) {
    if (p.kind == PRIMARY::TERM_ONLY) return p.term;
    // The arguments are moved out, so a PRIMARY can be converted only once.
    TERM t = p.hasArguments ? functionalTerm(p.name, std::move(p.arguments)) : nameTerm(p.name);
    if (p.negated) parseError("Cannot use true negation for terms");
    return t;
}

bool PARSER::primaryToAtom(PRIMARY& p, ATOM& out) {
    if (p.kind != PRIMARY::NAME || p.range) return syntaxError();
    // A name without parentheses passes a null pointer rather than an empty list. Empty
    // parentheses do not get here, as at least one term is required inside them.
    const TERMS* args = p.hasArguments ? &p.arguments : nullptr;
    out = p.negated ? makeTrueNegatedAtom(p.name, args) : ATOM(p.name, args, PRED_UNDEFINED);
    return true;
}

// ---------------------------------------------------------------- literals

bool PARSER::headAtom(ATOM& out) {
    PRIMARY p;
    if (!(isName(look().kind) || at(TOK_TILDE) || at(TOK_MINUS))) return syntaxError();
    // "-(" passes this call but leaves the kind at TERM_ONLY, so primaryToAtom turns it into a
    // syntax error.
    if (!primary(p, false)) return false;
    return primaryToAtom(p, out);
}

bool PARSER::head(DISJUNCTION& out, ATOM first) {
    out.push_back(std::move(first));
    while (at(TOK_V) || at(TOK_BAR) || at(TOK_SEMICOLON)) {
        shift();
        ATOM a;
        if (!headAtom(a)) return false;
        out.push_back(std::move(a));
    }
    return true;
}

void addLiteral(CONJUNCTION& c, LITERAL l) {
    // A repeated literal is dropped and the first one keeps its place.
    if (c.find(l) == c.size()) c.add(std::move(l));
}

bool PARSER::body(CONJUNCTION& out) {
    LITERAL l;
    if (!literal(l)) return false;
    return bodyFrom(out, std::move(l));
}

namespace {
// Past this many literals a body looks its literals up in an ordered
// index: a linear search per literal made a body of n literals cost n^2
// comparisons.
constexpr size_t LINEAR_LOOKUP_LIMIT = 32;

// Positive literals sort before negated ones, then the atoms decide. It must treat as equal
// exactly what CONJUNCTION::find does; otherwise long bodies would drop different duplicates than
// short ones.
struct LITERAL_LESS {
    bool operator()(const LITERAL& a, const LITERAL& b) const {
        if (a.negative != b.negative) return b.negative;
        return ATOM::compare(a.atom, b.atom) < 0;
    }
};
}  // namespace

bool PARSER::bodyFrom(CONJUNCTION& out, LITERAL first) {
    std::set<LITERAL, LITERAL_LESS> seen;  // the body's literals, once it is long
    auto add = [&](LITERAL l) {
        // The first 32 different literals use the linear search. A filled index means the limit
        // has been passed, so the size no longer matters.
        if (seen.empty() && out.size() < LINEAR_LOOKUP_LIMIT) {
            addLiteral(out, std::move(l));
            return;
        }
        // Happens once, when the body already holds 32 literals; they all enter the index so that
        // later duplicates of them are found.
        if (seen.empty()) seen.insert(out.begin(), out.end());
        // The set receives a copy and decides whether the literal is new, while the body keeps the
        // written order.
        if (seen.insert(l).second) out.add(std::move(l));
    };
    add(std::move(first));
    while (at(TOK_COMMA)) {
        shift();
        LITERAL l;
        if (!literal(l)) return false;
        add(std::move(l));
    }
    return true;
}

bool PARSER::aggregate(int& kind, TERMS& vars, CONJUNCTION& conj) {
    // The kind is the distance from the first aggregate keyword, so the keyword tokens must stand
    // in the order of the aggregate kinds.
    kind = look().kind - TOK_ANY;
    shift();
    // Tested before counting: 100 nested aggregates are read and the next one inside ends the
    // input. The recursion runs from here through body() and literal() back here.
    if (aggregateNesting == MAX_AGGREGATE_NESTING)
        return tooDeep("Aggregate is nested too deeply (at most " + std::to_string(MAX_AGGREGATE_NESTING) + " levels)");
    ++aggregateNesting;
    // The chain stops at the first part that fails, and the counter is still lowered afterwards,
    // so an abandoned aggregate does not use up nesting depth.
    bool read = expect(TOK_LBRACE) && terms(vars) && expect(TOK_COLON) && body(conj) && expect(TOK_RBRACE);
    --aggregateNesting;
    return read;
}

// "t op A" and "t op A op t2".
bool PARSER::aggregateAfterGuard(const TERM& t, int op, bool negative, LITERAL& out) {
    int kind;
    TERMS vars;
    CONJUNCTION conj;
    if (!aggregate(kind, vars, conj)) return false;
    TERM top = TERM::integer(OPEN_UPPER_GUARD);
    TERM zero = TERM::integer(0);
    AGGREGATE_GUARD lower, upper;
    // Only "<" and "<=" can enclose an aggregate from both sides. After any other operator the
    // literal ends with the closing brace.
    if ((op == TOK_LT || op == TOK_LE) && (at(TOK_LT) || at(TOK_LE))) {
        int op2 = look().kind;
        shift();
        TERM t2;
        if (!term(t2)) return false;
        // The second argument tells whether the bound itself is included, the third whether it is
        // the lower one.
        lower = makeAggregateGuard(t, op == TOK_LE, true);
        upper = makeAggregateGuard(t2, op2 == TOK_LE, false);
    } else {
        // The term stands on the left, so the direction is turned around: "5 < A" gives a lower
        // bound of 5, excluded, and an open upper end, while "5 > A" gives the range from 0 up to
        // but without 5.
        switch (op) {
            case TOK_LT: lower = makeAggregateGuard(t, false, true); upper = makeAggregateGuard(top, true, false); break;
            case TOK_LE: lower = makeAggregateGuard(t, true, true); upper = makeAggregateGuard(top, true, false); break;
            case TOK_EQUALS: lower = makeAggregateGuard(t, true, true); upper = makeAggregateGuard(t, true, false); break;
            case TOK_GE: lower = makeAggregateGuard(zero, true, true); upper = makeAggregateGuard(t, true, false); break;
            case TOK_GT: lower = makeAggregateGuard(zero, true, true); upper = makeAggregateGuard(t, false, false); break;
            default: return syntaxError();
        }
    }
    out = LITERAL(makeAggregateAtom(lower, upper, kind, vars, conj), negative);
    return true;
}

bool PARSER::prefixBuiltin(LITERAL& out, bool negative) {
    int k = look().kind;
    shift();
    int id;
    size_t n;
    // The operator fixes the number of arguments: one for #int, two for the comparisons, #prec and
    // #succ, three for arithmetic with the result last.
    if (isComparison(k)) id = comparisonBuiltin(k), n = 2;
    else if (k == TOK_EQUALS) id = BUILTIN_EQUALITY, n = 2;
    else if (k == TOK_INT) id = BUILTIN_INT, n = 1;
    else if (k == TOK_PREC) id = BUILTIN_PREC, n = 2;
    else if (k == TOK_SUCC) id = BUILTIN_SUCC, n = 2;
    else id = arithmeticBuiltin(k), n = 3;
    if (!expect(TOK_LPAREN)) return false;
    TERMS args;
    // Exactly n terms are accepted; one more or one less fails at the comma or at the closing
    // parenthesis.
    for (size_t i = 0; i < n; ++i) {
        if (i && !expect(TOK_COMMA)) return false;
        TERM t;
        if (!term(t)) return false;
        args.push_back(t);
    }
    if (!expect(TOK_RPAREN)) return false;
    // #int over a variable ranges over the integers up to the bound, so it needs one. With a
    // number it is just a test and works without.
    if (id == BUILTIN_INT && args[0].isVariable() && OPTIONS.maxint < 0)
        parseError("arithmetics is only supported if #maxint has been set");
    out = builtinLiteral(id, std::move(args), negative);
    return true;
}

bool PARSER::literal(LITERAL& out) {
    bool negative = false;
    if (at(TOK_NOT)) {
        negative = true;
        shift();
    }
    const int k = look().kind;
    if (isAggregateKeyword(k)) {
        int kind;
        TERMS vars;
        CONJUNCTION conj;
        if (!aggregate(kind, vars, conj)) return false;
        int op = look().kind;
        // An aggregate without a comparison is no literal, so the operator is required here.
        if (!(op == TOK_LT || op == TOK_LE || op == TOK_EQUALS || op == TOK_GE || op == TOK_GT)) return syntaxError();
        shift();
        TERM t;
        if (!term(t)) return false;
        TERM top = TERM::integer(OPEN_UPPER_GUARD);
        TERM zero = TERM::integer(0);
        AGGREGATE_GUARD lower, upper;
        // The aggregate stands on the left, so the bounds are the mirror image of those in
        // aggregateAfterGuard: "A < 5" sets the upper bound and "A > 5" the lower one, both
        // without 5. "=" sets both to the same term.
        switch (op) {
            case TOK_LT: lower = makeAggregateGuard(zero, true, true); upper = makeAggregateGuard(t, false, false); break;
            case TOK_LE: lower = makeAggregateGuard(zero, true, true); upper = makeAggregateGuard(t, true, false); break;
            case TOK_EQUALS: lower = makeAggregateGuard(t, true, true); upper = makeAggregateGuard(t, true, false); break;
            case TOK_GE: lower = makeAggregateGuard(t, true, true); upper = makeAggregateGuard(top, true, false); break;
            default: lower = makeAggregateGuard(t, false, true); upper = makeAggregateGuard(top, true, false); break;
        }
        out = LITERAL(makeAggregateAtom(lower, upper, kind, vars, conj), negative);
        return true;
    }
    if (isComparison(k) || k == TOK_EQUALS || k == TOK_INT || k == TOK_PREC || k == TOK_SUCC || k == TOK_PLUS ||
        k == TOK_TIMES || k == TOK_DIVIDE || k == TOK_MOD || k == TOK_ABSDIFF)
        return prefixBuiltin(out, negative);
    if (k == TOK_MAXINT) {
        shift();
        // After "#maxint =" only an arithmetic expression is accepted. "#maxint = X + Y" becomes
        // the addition over X, Y and the bound, in that order.
        if (at(TOK_EQUALS)) {
            shift();
            TERM t1, t2;
            if (!term(t1)) return false;
            if (!isArithmetic(look().kind)) return syntaxError();
            int op = look().kind;
            shift();
            if (!term(t2)) return false;
            TERM m = maxintTerm();
            out = builtinLiteral(arithmeticBuiltin(op), TERMS{t1, t2, m}, negative);
            return true;
        }
        // The kind stays TERM_ONLY, so the bound can be compared with something but is refused as
        // an atom.
        PRIMARY p;
        p.term = maxintTerm();
        return literalAfterPrimary(p, negative, out);
    }
    PRIMARY p;
    if (!primary(p, false)) return false;
    if (p.prefixSubtraction) return subtractionArguments(out, negative);
    return literalAfterPrimary(p, negative, out);
}

// "-" "(" t1 "," t2 "," t0 ")" after the "-".
bool PARSER::subtractionArguments(LITERAL& out, bool negative) {
    TERMS args;
    if (!expect(TOK_LPAREN)) return false;
    for (int i = 0; i < 3; ++i) {
        if (i && !expect(TOK_COMMA)) return false;
        TERM t;
        if (!term(t)) return false;
        // The order written is the order stored: the two operands, then the result. It matches
        // what the infix form builds.
        args.push_back(t);
    }
    if (!expect(TOK_RPAREN)) return false;
    out = builtinLiteral(BUILTIN_SUBT, std::move(args), negative);
    return true;
}

bool PARSER::literalAfterPrimary(PRIMARY& p, bool negative, LITERAL& out) {
    if (isComparison(look().kind)) {
        TERM t = primaryToTerm(p);
        int op = look().kind;
        shift();
        if (isAggregateKeyword(look().kind)) {
            // "==" and "<>" style comparisons have no guard form, so they are refused before an
            // aggregate.
            if (op == TOK_EQ || op == TOK_NE) return syntaxError();
            return aggregateAfterGuard(t, op, negative, out);
        }
        TERM t2;
        if (!term(t2)) return false;
        out = builtinLiteral(comparisonBuiltin(op), TERMS{t, t2}, negative);
        return true;
    }
    if (at(TOK_EQUALS)) {
        // f(a) = X is a syntax error, while f(a) compared through TOK_EQ is accepted by the branch
        // above.
        if (!p.simple) return syntaxError();
        TERM s = primaryToTerm(p);
        shift();
        if (isAggregateKeyword(look().kind)) return aggregateAfterGuard(s, TOK_EQUALS, negative, out);
        TERM t1;
        if (!term(t1)) return false;
        // Only now is it known whether "=" compares or computes. "Z = X + Y" is stored as the
        // addition over X, Y, Z with the result last; "Z = X" is stored as an equality.
        if (isArithmetic(look().kind)) {
            int op = look().kind;
            shift();
            TERM t2;
            if (!term(t2)) return false;
            out = builtinLiteral(arithmeticBuiltin(op), TERMS{t1, t2, s}, negative);
            return true;
        }
        out = builtinLiteral(BUILTIN_EQUALITY, TERMS{s, t1}, negative);
        return true;
    }
    // Neither a comparison nor "=" follows, so what was read has to be an atom; a plain number or
    // "_" fails here.
    ATOM a;
    if (!primaryToAtom(p, a)) return false;
    out = LITERAL(std::move(a), negative);
    return true;
}

// ---------------------------------------------------------------- statements

bool PARSER::statement() {
    switch (look().kind) {
        case TOK_IMPORT:
        case TOK_EXPORT:
        case TOK_EXPORT_QUERY_RESULT:
            return directive();
        case TOK_CONST:
            return constantDefinition();
        case TOK_MAXINT:
            return maxintStatementOrQuery();
        case TOK_ARROW:
            return constraint();
        case TOK_WEAK_ARROW:
            return weakConstraint();
        case TOK_EXISTS: {
            shift();
            TERMS quantified;
            if (!expect(TOK_LBRACE) || !terms(quantified) || !expect(TOK_RBRACE)) return false;
            return headOrBodyStatement(true, std::move(quantified), false);
        }
        default:
            return headOrBodyStatement(false, TERMS(), false);
    }
}

bool PARSER::ruleStatementInObject() {
    // Directives, constants and #maxint statements have no branch of their own here, since an
    // object holds only rules and constraints.
    if (at(TOK_ARROW)) return constraint();
    if (at(TOK_WEAK_ARROW)) return weakConstraint();
    if (at(TOK_EXISTS)) {
        shift();
        TERMS quantified;
        if (!expect(TOK_LBRACE) || !terms(quantified) || !expect(TOK_RBRACE)) return false;
        return headOrBodyStatement(true, std::move(quantified), true);
    }
    return headOrBodyStatement(false, TERMS(), true);
}

bool PARSER::headOrBodyStatement(bool existential, TERMS quantified, bool inObject) {
    bool startsLikeAtom = isName(look().kind) || at(TOK_TILDE) || at(TOK_MINUS);
    if (!startsLikeAtom || at(TOK_NOT)) {
        if (inObject) {
            // Only rules, constraints and weak constraints live in objects.
            if (!isName(look().kind)) return syntaxError();
        }
        // What does not start like an atom cannot be a head, so the only reading left is a query.
        CONJUNCTION b;
        if (!body(b)) return false;
        if (inObject) return syntaxError();
        return finishQuery(std::move(b), existential, quantified);
    }
    PRIMARY p;
    // A plain name is taken here instead of by primary(), because a following colon or brace makes
    // it an object. With one token of lookahead the name must be consumed before that can be seen.
    if (isName(look().kind) && !existential && !inObject) {
        p.kind = PRIMARY::NAME;
        p.name = look().text;
        shift();
        if (at(TOK_COLON) || at(TOK_LBRACE)) return objectDeclaration(p.name);
        if (at(TOK_LPAREN)) {
            // Re-enter the argument reading of primary() with the name held.
            shift();
            p.hasArguments = true;
            TERM first;
            if (!term(first)) return false;
            if (at(TOK_DOT)) {
                shift();
                if (!expect(TOK_DOT)) return false;
                p.low = first;
                if (!term(p.high) || !expect(TOK_RPAREN)) return false;
                p.range = true;
            } else {
                p.arguments.push_back(first);
                while (at(TOK_COMMA)) {
                    shift();
                    TERM t;
                    if (!term(t)) return false;
                    p.arguments.push_back(t);
                }
                if (!expect(TOK_RPAREN)) return false;
            }
        } else {
            p.simple = true;
        }
    } else {
        // Ranges stand for facts, which cannot be quantified, so they are not allowed after an
        // existential prefix.
        if (!primary(p, !existential)) return false;
        // The prefix form of subtraction is a built-in literal and cannot be a head, so a
        // statement that begins with it is a query.
        if (p.prefixSubtraction) {
            if (inObject) return syntaxError();
            LITERAL l;
            if (!subtractionArguments(l, false)) return false;
            CONJUNCTION b;
            if (!bodyFrom(b, std::move(l))) return false;
            return finishQuery(std::move(b), existential, quantified);
        }
    }
    if (p.range) {
        // A range is complete as a fact; no body, disjunction or comparison may follow it.
        if (!(at(TOK_DOT) || at(TOK_STRICT))) return syntaxError();
        bool strict = at(TOK_STRICT);
        shift();
        std::vector<RULE> facts = makeRangeFacts(p.negated, p.name, p.low, p.high);
        int saved = CURRENT_OBJECT;
        // Strict facts are added under object 0 even when written inside an object. The saved
        // number is put back for the statements that follow.
        if (strict) {
            CURRENT_OBJECT = 0;
            STRICT_RULES_PRESENT = true;
        }
        for (RULE& r : facts) addRule(std::move(r));
        CURRENT_OBJECT = saved;
        VARIABLE_TABLE.clear();
        return true;
    }
    const int k = look().kind;
    // The token after the first element decides. A dot, an arrow or a disjunction sign makes it a
    // head; a comma, a comparison or the query mark leads to the query branch.
    bool isHead = p.kind == PRIMARY::NAME &&
                  (k == TOK_DOT || k == TOK_STRICT || k == TOK_ARROW || k == TOK_V || k == TOK_BAR || k == TOK_SEMICOLON);
    if (isHead) {
        ATOM first;
        if (!primaryToAtom(p, first)) return false;
        DISJUNCTION h;
        if (!head(h, std::move(first))) return false;
        return finishRule(std::move(h), existential, quantified);
    }
    LITERAL l;
    if (!literalAfterPrimary(p, false, l)) return false;
    if (inObject) return syntaxError();
    CONJUNCTION b;
    if (!bodyFrom(b, std::move(l))) return false;
    return finishQuery(std::move(b), existential, quantified);
}

bool PARSER::finishRule(DISJUNCTION h, bool existential, const TERMS& quantified) {
    std::optional<CONJUNCTION> b;
    if (at(TOK_ARROW)) {
        shift();
        // An arrow directly followed by the dot leaves b unset, so "a :- ." is stored just like
        // the fact "a.".
        if (!(at(TOK_DOT) || at(TOK_STRICT))) {
            CONJUNCTION c;
            if (!body(c)) return false;
            b = std::move(c);
        } else if (existential) {
            // A quantified head must have a body; this covers the empty one, and the branch below
            // the missing arrow.
            return syntaxError();
        }
    } else if (existential) {
        return syntaxError();
    }
    if (!(at(TOK_DOT) || at(TOK_STRICT))) return syntaxError();
    bool strict = at(TOK_STRICT);
    shift();
    if (b || existential) {
        // Runs before addRule because the aggregates of the stored body must already be rewritten,
        // and because the variables of the statement are still in the table.
        if (b) checkAggregates(*b);
    }
    if (existential) makeExistentialHead(h, quantified);
    int saved = CURRENT_OBJECT;
    // Switched only around addRule, so a strict rule belongs to no object while the rest of the
    // object keeps its number.
    if (strict) {
        CURRENT_OBJECT = 0;
        STRICT_RULES_PRESENT = true;
    }
    addRule(RULE(std::move(h), std::move(b)));
    CURRENT_OBJECT = saved;
    return true;
}

bool PARSER::finishQuery(CONJUNCTION b, bool existential, const TERMS& quantified) {
    if (!expect(TOK_QUERY)) return false;
    // Only one query is held at a time; a later one replaces it with a note on standard output.
    if (QUERY) {
        std::cout << "Query " << b << " replaces " << *QUERY << "." << std::endl;
        QUERY.reset();
    }
    if (!conjunctionIsSafe(b))
        parseError("Query is not safe");
    else if (VARIABLE_TABLE.next > MAX_STATEMENT_VARIABLES)
        parseError("Query contains too many variables");
    // Stored even after one of the errors above; the messages do not stop the parse.
    QUERY = std::move(b);
    if (existential) EXISTENTIAL_QUERY_VARIABLES = quantified;
    VARIABLE_TABLE.clear();
    return true;
}

bool PARSER::constraint() {
    shift();  // ":-"
    CONJUNCTION b;
    if (!body(b) || !expect(TOK_DOT)) return false;
    checkAggregates(b);
    // Comes after the aggregate checks and before the safety test, which therefore judges the body
    // in its final form. The null pointer says that there is no head to adjust.
    propagateEqualities(nullptr, b);
    if (!conjunctionIsSafe(b)) {
        parseError("Constraint is not safe");
    } else if (VARIABLE_TABLE.next > MAX_STATEMENT_VARIABLES) {
        parseError("Constraint contains too many variables");
    } else {
        // The counter is above 0 as soon as the statement used a variable, anonymous ones
        // included, so it serves as the test for groundness.
        if (VARIABLE_TABLE.next > 0) ALL_CONSTRAINTS_GROUND = false;
        // Reached only without an error, so a refused constraint leaves nothing behind.
        CONSTRAINTS.emplace_back(std::move(b));
    }
    VARIABLE_TABLE.clear();
    return true;
}

bool PARSER::weightPart(TERM& weight, TERM& level, bool& refused) {
    // Weights are held in thousandths, so the default of 1000 is a weight of 1. Levels are plain
    // integers.
    weight = TERM::integer(1000);
    level = TERM::integer(1);
    int format = 1;
    if (at(TOK_LBRACKET)) {
        shift();
        bool hasWeight = false, hasLevel = false;
        if (isName(look().kind)) {
            weight = makeTermFromName(look().text);
            shift();
            hasWeight = true;
        } else if (at(TOK_NUMBER)) {
            // Computed in 64 bits because the factor 1000 can exceed the 32-bit range before the
            // limit is tested.
            int64_t w = digitsValue(look().text);
            shift();
            int64_t fraction = 0;
            if (at(TOK_DOT)) {
                shift();
                if (!at(TOK_NUMBER)) return syntaxError();
                // The digits are a fraction, so they are filled up on the right: the 5 in 2.5
                // becomes 500 and the weight 2 * 1000 + 500 = 2500. Of 2.0625 only 062 is kept,
                // which gives 2062 and a message.
                std::string digits(look().text);
                shift();
                if (digits.size() > 3) {
                    reportParseError("Number has more precision than supported. Truncated");
                    digits.resize(3);
                }
                while (digits.size() < 3) digits += '0';
                fraction = digitsValue(digits);
            }
            int64_t thousandths = w * 1000 + fraction;
            if (thousandths > MAX_WEIGHT_THOUSANDTHS) {
                parseError("Weight is too large (at most 2147483.647)");
                // The rest of the brackets is still read; the caller then drops the constraint
                // without a second message.
                refused = true;
            } else {
                weight = TERM::integer(static_cast<int32_t>(thousandths));
            }
            hasWeight = true;
        }
        // The colon is required even if one side is empty: [2:] gives a weight alone, [:3] a level
        // alone.
        if (!expect(TOK_COLON)) return false;
        if (isName(look().kind)) {
            level = makeTermFromName(look().text);
            shift();
            hasLevel = true;
        } else if (at(TOK_NUMBER)) {
            level = TERM::integer(digitsValue(look().text));
            shift();
            hasLevel = true;
        }
        if (!expect(TOK_RBRACKET)) return false;
        // [:] names neither part and is a syntax error, unlike leaving out the brackets
        // altogether.
        if (!hasWeight && !hasLevel) return syntaxError();
        // Tells which parts were written: 1 for no brackets, 2 for a level, 3 for a weight, 4 for
        // both.
        format = hasWeight && hasLevel ? 4 : (hasWeight ? 3 : 2);
    }
    if (!checkWeightFormat(format)) refused = true;
    return true;
}

bool PARSER::weakConstraint() {
    shift();  // ":~"
    CONJUNCTION b;
    if (!body(b) || !expect(TOK_DOT)) return false;
    TERM weight, level;
    bool refused = false;
    // The weight follows the closing dot of the body, so it can only be read after the dot has
    // been accepted.
    if (!weightPart(weight, level, refused)) return false;
    checkAggregates(b);
    // Weight and level may use variables of the body, so they are handed over together with it.
    propagateEqualities(nullptr, b, &weight, &level);
    // The message has been given already. The statement was read to its end, so true avoids a
    // recovery that would skip valid input.
    if (refused) {
        VARIABLE_TABLE.clear();
        return true;
    }
    // The first condition that applies gives the only message. The order also protects the later
    // tests: a value is read only from a term known to be an integer.
    if (!conjunctionIsSafe(b) || !weightsBoundInBody(weight, level, b))
        parseError("Weak constraint is not safe");
    else if (VARIABLE_TABLE.next > MAX_STATEMENT_VARIABLES)
        parseError("Weak constraint contains too many variables");
    else if (!weight.isVariable() && !weight.isInteger())
        parseError("A weight should be a number or a variable");
    else if (!level.isVariable() && !level.isInteger())
        parseError("A level should be a number or a variable");
    else if (weight.isInteger() && weight.intValue() < 0)
        parseError("Weight must be a non-negative integer.");
    else if (level.isInteger() && level.intValue() < 1)
        parseError("Level must be a positive integer.");
    else {
        WEAK_CONSTRAINT w;
        // Only the base part is assigned here, the conjunction; weight and level are set
        // separately.
        static_cast<CONJUNCTION&>(w) = std::move(b);
        w.weight = weight;
        w.level = level;
        if (VARIABLE_TABLE.next > 0) ALL_WEAK_CONSTRAINTS_GROUND = false;
        WEAK_CONSTRAINTS.push_back(std::move(w));
    }
    VARIABLE_TABLE.clear();
    return true;
}

bool PARSER::constantDefinition() {
    shift();  // "#const"
    if (!isName(look().kind)) return syntaxError();
    std::string_view name = look().text;
    shift();
    if (!expect(TOK_EQUALS)) return false;
    TERM value;
    bool outOfRange = false;
    bool isNumber = at(TOK_NUMBER);
    // Taken before the token is known to fit; both branches below consume it and use this text
    // later.
    std::string_view valueText = look().text;
    if (isNumber) {
        shift();
    } else if (isName(look().kind)) {
        shift();
    } else {
        return syntaxError();
    }
    // The constant is checked and stored only after the dot, so a malformed definition leaves no
    // entry.
    if (!expect(TOK_DOT)) return false;
    checkConstantName(name);
    if (isNumber) {
        int32_t v = digitsValue(valueText);
        if (OPTIONS.maxint >= 0 && v > OPTIONS.maxint) {
            parseError("number outside of given integer range");
            outOfRange = true;
        }
        // Constants count among the integers of the input as well, so a later #maxint is compared
        // with them.
        if (v > LARGEST_INPUT_INTEGER) LARGEST_INPUT_INTEGER = v;
        value = TERM::integer(v);
    } else {
        // A name in capitals is reported, yet the definition is still entered.
        if (!valueText.empty() && isUpper(valueText[0])) parseError("a variable cannot be assigned to a named constant");
        value = TERM::symbol(valueText);
    }
    // A number above the bound does not become a constant; the message was given above.
    if (outOfRange) return true;
    if (!NAMED_CONSTANTS.insert(std::string(name), value)) reportConstantRedefinition(name);
    return true;
}

bool PARSER::maxintStatementOrQuery() {
    shift();  // "#maxint"
    // Without "=" the bound is the left operand of a query, for example a comparison with a
    // variable.
    if (!at(TOK_EQUALS)) {
        PRIMARY p;
        p.term = maxintTerm();
        LITERAL l;
        if (!literalAfterPrimary(p, false, l)) return false;
        CONJUNCTION b;
        if (!bodyFrom(b, std::move(l))) return false;
        return finishQuery(std::move(b), false, TERMS());
    }
    shift();  // "="
    TERM t;
    // A plain number closing the statement is the bound itself and is not
    // compared with a bound given before.
    if (at(TOK_NUMBER)) {
        std::string_view digits = look().text;
        shift();
        if (at(TOK_DOT)) {
            shift();
            int32_t v = digitsValue(digits);
            // The first bound stays. The message is not counted as an error here, and the
            // statement ends normally.
            if (OPTIONS.maxint >= 0) {
                reportParseError("Cannot redefine #maxint. Ignoring this definition");
                return true;
            }
            OPTIONS.maxint = v;
            // If 20 has occurred in the input, "#maxint = 10." is an error. A bound that is large
            // enough becomes the largest known integer itself.
            if (v < LARGEST_INPUT_INTEGER)
                parseError("#maxint must not be less than the maximum integer (" +
                           std::to_string(LARGEST_INPUT_INTEGER) + ") occurring in input");
            else
                LARGEST_INPUT_INTEGER = v;
            return true;
        }
        // Not the end of the statement, so the number is an operand and is now tested like any
        // other number of the input.
        t = numberTerm(digits);
    } else if (!term(t)) {
        return false;
    }
    if (at(TOK_DOT)) {
        shift();
        if (OPTIONS.maxint >= 0) {
            reportParseError("Cannot redefine #maxint. Ignoring this definition");
        } else if (!t.isInteger()) {
            parseError("syntax error in #maxint statement");
        } else {
            OPTIONS.maxint = t.intValue();
            if (OPTIONS.maxint < LARGEST_INPUT_INTEGER)
                parseError("#maxint must not be less than the maximum integer (" +
                           std::to_string(LARGEST_INPUT_INTEGER) + ") occurring in input");
        }
        VARIABLE_TABLE.clear();
        return true;
    }
    // What is left is the query form "#maxint = a + b", which asks whether the sum is the bound.
    if (!isArithmetic(look().kind)) return syntaxError();
    int op = look().kind;
    shift();
    TERM t2;
    if (!term(t2)) return false;
    TERM m = maxintTerm();
    LITERAL l = builtinLiteral(arithmeticBuiltin(op), TERMS{t, t2, m}, false);
    CONJUNCTION b;
    if (!bodyFrom(b, std::move(l))) return false;
    return finishQuery(std::move(b), false, TERMS());
}

bool PARSER::objectDeclaration(std::string_view name) {
    std::vector<int> parents;
    if (at(TOK_COLON)) {
        shift();
        for (;;) {
            if (!isName(look().kind)) return syntaxError();
            // The names of the parents are added one by one before the object itself is created
            // from the list.
            addParentObject(parents, look().text);
            shift();
            if (!at(TOK_COMMA)) break;
            shift();
        }
    }
    // Set before the brace is tested. If the brace is missing, recover() sets the number back to
    // 0.
    CURRENT_OBJECT = addObject(TERM::symbol(name), std::move(parents));
    if (!expect(TOK_LBRACE)) return false;
    while (!at(TOK_RBRACE)) {
        if (at(TOK_END)) return syntaxError();
        // One syntax error gives up the whole object; the statements behind it are then read as if
        // they stood outside.
        if (!ruleStatementInObject()) return false;
    }
    shift();
    CURRENT_OBJECT = 0;
    return true;
}

std::string unquote(std::string_view text, const char* message) {
    // The length test keeps a single quote sign from counting as both the opening and the closing
    // one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return std::string(text.substr(1, text.size() - 2));
    parseError(message);
    // The text is returned unchanged after the message so that the caller can finish the
    // statement.
    return std::string(text);
}

bool PARSER::directive() {
    const int kind = look().kind;
    shift();
    std::string_view source, userText, passwordText;
    if (!expect(TOK_LPAREN)) return false;
    // Accepts exactly one symbol token and keeps its text as written, quotes included; unquote
    // removes them later.
    auto symbol = [&](std::string_view& out) {
        if (!at(TOK_SYMBOL)) return syntaxError();
        out = look().text;
        shift();
        return true;
    };
    if (!symbol(source) || !expect(TOK_COMMA) || !symbol(userText) || !expect(TOK_COMMA) || !symbol(passwordText) ||
        !expect(TOK_COMMA))
        return false;
    std::string_view a, b, deleteText, typeWord;
    std::string types;
    bool hasDelete = false, hasTypes = false;
    if (kind == TOK_IMPORT) {
        // For an import a is the select string and b the predicate.
        if (!symbol(a) || !expect(TOK_COMMA) || !symbol(b)) return false;
        if (at(TOK_COMMA)) {
            shift();
            if (!symbol(typeWord) || !expect(TOK_COLON)) return false;
            std::string_view t;
            if (!symbol(t)) return false;
            // The list "type : T1, T2" is joined into the single string "T1, T2".
            types = std::string(t);
            while (at(TOK_COMMA)) {
                shift();
                if (!symbol(t)) return false;
                types += ", ";
                types += t;
            }
            hasTypes = true;
        }
    } else {
        if (!symbol(a)) return false;
        // The plain export takes one more symbol than the export of a query result, whose b stays
        // empty.
        if (kind == TOK_EXPORT && (!expect(TOK_COMMA) || !symbol(b))) return false;
        if (at(TOK_COMMA)) {
            shift();
            if (!symbol(deleteText)) return false;
            hasDelete = true;
        }
    }
    // The whole directive must be well formed before the quotes are tested, so a syntax error is
    // not accompanied by messages about strings.
    if (!expect(TOK_RPAREN) || !expect(TOK_DOT)) return false;
    std::string user = unquote(userText, "user string must be enclosed by double quotes");
    std::string password = unquote(passwordText, "password string must be enclosed by double quotes");
    if (kind == TOK_IMPORT) {
        std::string select = unquote(a, "select string must be enclosed by double quotes");
        if (hasTypes && typeWord != "type") parseError("type definition must be start with keyword 'type'");
        addImportStatement(std::string(source), user, password, select, std::string(b), types);
        // The directive has an end token of its own behind the dot, which must be consumed before
        // the next statement.
        return expect(TOK_END_OF_DIRECTIVE);
    }
    std::string condition = hasDelete ? unquote(deleteText, "delete condition must be enclosed by double quotes") : "";
    // Exports use the same record as imports: b fills the place of the select string, a that of
    // the predicate and the delete condition that of the types. The export of a query result has
    // one symbol, put in the select place.
    if (kind == TOK_EXPORT)
        EXPORT_STATEMENTS.push_back({std::string(source), user, password, std::string(b), std::string(a), condition});
    else
        EXPORT_STATEMENTS.push_back({std::string(source), user, password, std::string(a), "", condition});
    return expect(TOK_END_OF_DIRECTIVE);
}

void parseBuffer(const char* begin, const char* end) {
    // The text is not copied here, so it must stay alive until run() returns. A new PARSER per
    // input means that error status and nesting of an earlier one do not carry over.
    setScannerInput(begin, end);
    PARSER parser;
    parser.run();
}

}  // namespace

namespace {

[[noreturn]] void readFailure(const std::string& what) {
    // Pending output is written first, then the program ends with status 2; no caller gets control
    // back.
    std::cout.flush();
    std::cerr << "Error while reading " << what << "." << std::endl;
    std::exit(2);
}

// Reads f to its end; false on a read error (a directory gives one too).
// The size of a regular file is only a hint: what fread delivers counts.
bool readWholeStream(std::FILE* f, std::string& text) {
    text.clear();
    struct stat info;
    if (fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        text.resize(static_cast<size_t>(info.st_size));
        // Cut to the number of bytes really delivered, in case the file has become shorter since
        // its size was asked.
        text.resize(std::fread(text.data(), 1, text.size(), f));
    }
    // Reads in steps of 65536 bytes whatever lies beyond the hint. For pipes and files of size 0
    // this loop does all the work.
    char block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
    // fread returns 0 both at the end and on an error; only the error flag tells them apart.
    return std::ferror(f) == 0;
}

}  // namespace

bool readInputFile(const char* fileName, std::string& text) {
    std::FILE* f = std::fopen(fileName, "rb");
    // False means that the file could not be opened. A failure while reading ends the program
    // instead, so true always comes with the complete text.
    if (!f) return false;
    bool read = readWholeStream(f, text);
    std::fclose(f);
    if (!read) readFailure(std::string("input ") + fileName);
    return true;
}

bool parseFile(const char* fileName) {
    std::string text;
    if (!readInputFile(fileName, text)) return false;
    // Set after the file has been read, so an unopened file leaves the line number as it was.
    CURRENT_LINE = 1;
    // A fact takes at least four bytes ("p(a)." less one); sizing the atom
    // store once spares the rehashes of a large fact file.
    ATOM_POOL_INSTANCE.reserve(ATOM_POOL_INSTANCE.size() + text.size() / 16);
    // The text lives in this function and is released only after the parse has finished.
    parseBuffer(text.data(), text.data() + text.size());
    return true;
}

void parseStdin() {
    CURRENT_LINE = 1;
    std::string text;
    // Standard input is already open, so the only failure is a read error, which ends the program.
    if (!readWholeStream(stdin, text)) readFailure("standard input");
    parseBuffer(text.data(), text.data() + text.size());
}

bool parseProgramText(const std::string& text) {
    // Compares with the earlier count so that errors of previous inputs do not spoil the result.
    // The line number is not reset here.
    int before = PARSE_ERROR_COUNT;
    parseBuffer(text.data(), text.data() + text.size());
    return PARSE_ERROR_COUNT == before;
}

// For callers that look at the error count themselves or do not need it.
void parseProgramBuffer(const std::string& text) { parseBuffer(text.data(), text.data() + text.size()); }

void resetParser() {
    // Brings the variables defined at the top of this code back to their initial values, then
    // clears the objects and the scanner, which keep their state elsewhere.
    PARSE_ERROR_COUNT = 0;
    UNOPENED_INPUT_COUNT = 0;
    CURRENT_LINE = 0;
    CURRENT_INPUT_NAME.clear();
    INTERNAL_PARSE = true;
    IMPORT_STATEMENTS.clear();
    EXPORT_STATEMENTS.clear();
    CURRENT_OBJECT = 0;
    WEIGHT_FORMAT = 0;
    clearObjectStorage();
    resetScanner();
}
