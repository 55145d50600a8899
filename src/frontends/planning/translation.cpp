// The planning problem as a program over time steps.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "frontends/planning/planning.h"
#include "parser/parser.h"
#include "parser/rules.h"
#include "program/errors.h"
#include "program/ground.h"
#include "program/options.h"
#include "program/predicate.h"
#include "program/rule.h"
#include "rewriting/depgraph.h"

namespace {

// Its length, six characters, is written out as a number in declarationOf; change both together.
const char* const EXEC_PREFIX = "$exec_";

[[noreturn]] void fail(const std::string& message) {
    std::cout.flush();
    std::cerr << message << std::endl;
    exitProgram(1);
}

// True for a variable name such as "X" or "T$1"; false for an empty string, a number or "_".
bool isUpper(const std::string& s) { return !s.empty() && std::isupper(static_cast<unsigned char>(s[0])); }
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool languageC() { return PLANNING_LANGUAGE_C; }
// The mode is a bit set, and only the bit of value 2 is tested, so modes 2 and 3 both count as
// optimistic.
bool optimistic() { return (PLANNING_MODE & 2) != 0; }

// Generated text may use "$" names.
bool parseGenerated(const std::string& text) {
    // The old value is put back rather than false, so a call made while the flag is already set
    // does not switch it off for the caller.
    bool saved = INTERNAL_PARSE;
    INTERNAL_PARSE = true;
    bool ok = parseProgramText(text);
    INTERNAL_PARSE = saved;
    return ok;
}

std::string literalText(const PLAN_LITERAL& l) {
    std::ostringstream os;
    printPlanLiteral(os, l);
    return os.str();
}
std::string bodyText(const PLAN_BODY& b) {
    std::ostringstream os;
    printPlanBodyLiterals(os, b);
    return os.str();
}
std::string ruleText(const PLAN_RULE& r) {
    std::ostringstream os;
    printPlanRule(os, r);
    return os.str();
}
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
    return s;
}

// Must run before any part of the problem is translated. The tables it inspects also receive the
// generated rules, and translateCosts generates weak constraints, which would then be taken for
// forbidden background knowledge. Aggregates and weak constraints end the program, while
// unstratified or disjunctive rules only give a warning.
void checkBackground() {
    if (!WEAK_CONSTRAINTS.empty()) fail("Background knowledge must not contain weak constraints.");
    for (const RULE& r : RULES)
        if (r.body)
            for (const LITERAL& l : *r.body)
                if (l.atom.isAggregate()) fail("Background knowledge must not contain aggregates.");
    for (const CONSTRAINT& c : CONSTRAINTS)
        for (const LITERAL& l : c)
            if (l.atom.isAggregate()) fail("Background knowledge must not contain aggregates.");
    if (!RULES.empty()) {
        static const std::vector<CONSTRAINT> noConstraints;
        // The graph is built from the rules alone, with an empty constraint list, and follows
        // negation and disjunction, which the two component flags tested below depend on.
        DEPGRAPH graph(RULES, noConstraints, DG_BY_PREDICATE | DG_WITH_NEGATIONS_AND_DISJUNCTIONS);
        graph.computeComponentFlags();
        for (int c = 0; c < graph.componentCount(); ++c) {
            if (graph.notStratified[static_cast<size_t>(c)] || graph.disjunctive[static_cast<size_t>(c)]) {
                std::cerr << "Warning: Background knowledge is either unstratified or includes disjunction."
                          << std::endl;
                // One warning is enough, however many components qualify.
                break;
            }
        }
    }
    // The complementary name is looked up too, so a background predicate that occurs only in its
    // true-negated form still collides with a fluent or action of that name.
    auto used = [](const std::string& name) {
        return PREDICATE_TABLE.lookup(name) >= 0 || PREDICATE_TABLE.lookup(complementaryName(name)) >= 0;
    };
    for (const std::string& f : FLUENT_TABLE.names)
        if (used(f)) fail("Predicate names used in the background knowledge can not be used as fluent names.");
    for (const std::string& a : ACTION_TABLE.names)
        if (used(a)) fail("Predicate names used in the background knowledge can not be used as action names.");
}

// Builds a graph with an edge from each action to the actions its laws need positively, and sets
// EXEC_CYCLIC when the graph has a cycle. With "a if b" and "b if a" the edges are a to b and b to
// a: the search enters a, then b, and from b meets a while a is still on the path. Default-negated
// conditions give no edge.
void findExecutabilityCycles() {
    const int n = ACTION_TABLE.size();
    std::vector<std::vector<int>> edges(static_cast<size_t>(n));
    for (const PLAN_RULE& r : PLAN_RULE_LIST) {
        if (!r.hasHead) continue;
        int from = ACTION_TABLE.lookup(r.head.name);
        if (from < 0) continue;
        for (const PLAN_BODY_LITERAL& b : r.ifPart) {
            int to = ACTION_TABLE.lookup(b.literal.name);
            if (to >= 0 && !b.negative) edges[static_cast<size_t>(from)].push_back(to);
        }
    }
    // A cycle exists when the depth-first search meets a node on its path.
    // The path is an explicit stack of (node, next edge): a chain of
    // executability conditions may be as long as the action list.
    std::vector<int> state(static_cast<size_t>(n), 0);
    std::vector<std::pair<int, size_t>> path;
    for (int root = 0; root < n; ++root) {
        if (state[static_cast<size_t>(root)] != 0) continue;
        state[static_cast<size_t>(root)] = 1;
        path.push_back({root, 0});
        while (!path.empty()) {
            // Both names refer into the last element of the path, so they must not be used after
            // the push_back below, which may move the elements.
            auto& [v, next] = path.back();
            const std::vector<int>& out = edges[static_cast<size_t>(v)];
            if (next == out.size()) {
                state[static_cast<size_t>(v)] = 2;
                path.pop_back();
                continue;
            }
            // The position is advanced before the push, so that the search goes on with the
            // following edge when it returns to this node.
            int w = out[next++];
            if (state[static_cast<size_t>(w)] == 1) {
                EXEC_CYCLIC = true;
                return;
            }
            if (state[static_cast<size_t>(w)] == 0) {
                state[static_cast<size_t>(w)] = 1;
                path.push_back({w, 0});
            }
        }
    }
}

// Turns each declaration with costs into a rule deriving a "$costs_" atom and a weak constraint
// over that atom. For move(X,Y) with costs "C:2" and levels in use, the atom is
// $costs_move(X,Y,T$,2,C), the weak constraint is ":~ $costs_move(X,Y,T$,2,C), 0 < C. [C:2]", and
// the rule derives the atom from move(X,Y,T$) and the conditions of the declaration.
void translateCosts() {
    for (const PLAN_RULE& d : PLAN_DECLARATION_LIST) {
        if (d.costs.empty()) continue;
        // Works on a copy, so the declaration keeps its untimed head for the error message and for
        // the typing of rules later.
        PLAN_LITERAL a = d.head;
        a.addArgument("T$");
        const std::string& c = d.costs;
        size_t colon = c.find(':');
        // Without a colon the search gives npos, and substr then takes the whole text as the
        // weight.
        std::string w = c.substr(0, colon);
        std::string l = colon == std::string::npos ? "" : c.substr(colon + 1);
        std::string h = "$costs_" + a.name + "(" + joined(a.arguments);
        if (COST_LEVELS_USED) h += "," + l;
        h += "," + w + ")";
        std::string weak = ":~ " + h;
        // Only a variable needs the test for being positive in the body; a number is written as it
        // stands.
        if (isUpper(w)) weak += ", 0 < " + w;
        if (isUpper(l)) weak += ", 0 < " + l;
        weak += ". [" + c + "]";
        std::string rule = h + " :- " + (a.trueNegated ? "-" : "") + a.name + "(" + joined(a.arguments) + ")";
        if (!d.ifPart.empty()) rule += ", " + bodyText(d.ifPart);
        // The name T$1 stands for the time after T$. When the costs or the after-part mention it,
        // the rule needs $nexttime to bind it to T$ + 1.
        bool timed = c.find("T$1") != std::string::npos;
        if (!d.afterPart.empty()) {
            rule += ", " + bodyText(d.afterPart);
            for (const PLAN_BODY_LITERAL& b : d.afterPart)
                for (const std::string& arg : b.literal.arguments)
                    if (arg == "T$1") timed = true;
        }
        if (timed) rule += ", $nexttime(T$,T$1)";
        rule += ".";
        bool ok = parseGenerated(weak);
        // The parse stands before "&& ok" so that the rule is read even when the weak constraint
        // failed, and errors in both are reported.
        ok = parseGenerated(rule) && ok;
        if (!ok) fail("Error while translating declaration:\n   " + ruleText(d));
    }
}

bool isActionLaw(const PLAN_RULE& r) { return r.hasHead && ACTION_TABLE.contains(r.head.name); }

// Breaks cyclic executability conditions, in which actions could only support one another. Each
// conditional law for an action a is changed to derive "$exec_a" instead, a free choice "a v -a"
// is added, and a further rule rejects a when "$exec_a" does not hold. It needs EXEC_CYCLIC from
// findExecutabilityCycles and must run before the rules are translated, as the added rules need
// typing and time arguments too.
void addExecutabilityRules() {
    if (!EXEC_CYCLIC) return;
    std::vector<PLAN_RULE> added;
    // An action with a conditional law is refused ("$abs") unless "$exec_"
    // holds for it, so its unconditional laws must derive "$exec_" too.
    std::unordered_set<std::string> conditional;
    // Collected before the next loop, because that loop renames the heads and they no longer count
    // as action laws afterwards.
    for (const PLAN_RULE& r : PLAN_RULE_LIST)
        if (isActionLaw(r) && !r.ifPart.empty()) conditional.insert(r.head.name);
    for (PLAN_RULE& r : PLAN_RULE_LIST) {
        if (!isActionLaw(r)) continue;
        if (r.ifPart.empty()) {
            if (conditional.count(r.head.name) != 0) {
                PLAN_RULE exec;
                exec.initial = r.initial;
                exec.hasHead = true;
                exec.head = r.head;
                exec.head.name = EXEC_PREFIX + r.head.name;
                // New rules wait in a list of their own; appending to PLAN_RULE_LIST here would
                // disturb the loop that is walking it.
                added.push_back(std::move(exec));
            }
            continue;
        }
        PLAN_RULE always;
        // With this flag translate writes the head as a disjunction of the action and its true
        // negation.
        always.executableOrTotal = true;
        always.hasHead = true;
        always.head = r.head;
        PLAN_RULE check;
        PLAN_BODY_LITERAL action;
        action.literal = r.head;
        PLAN_BODY_LITERAL exec;
        exec.negative = true;
        exec.literal = r.head;
        exec.literal.name = EXEC_PREFIX + r.head.name;
        // With no head and an empty if-part, translate gives this rule the head "$abs", or leaves
        // it a plain constraint in optimistic mode.
        check.afterPart = {action, exec};
        added.push_back(std::move(always));
        added.push_back(std::move(check));
        r.head.name = EXEC_PREFIX + r.head.name;
        // The renamed law must derive "$exec_" outright; the choice is now made by the added rule.
        r.executableOrTotal = false;
    }
    for (PLAN_RULE& r : added) PLAN_RULE_LIST.push_back(std::move(r));
}

// The first declaration of every name, so that typing a rule does not walk
// every declaration.
using DECLARATION_INDEX = std::unordered_map<std::string, const PLAN_RULE*>;

DECLARATION_INDEX indexDeclarations() {
    DECLARATION_INDEX index;
    // An emplace on a name already present changes nothing, which keeps the first declaration. The
    // index holds pointers into PLAN_DECLARATION_LIST, so that list must stay unchanged while the
    // index is in use.
    for (const PLAN_RULE& d : PLAN_DECLARATION_LIST) index.emplace(d.head.name, &d);
    return index;
}

// An "$exec_" name is looked up under the action it was made from, so a renamed head is typed like
// that action. Returns null for a name without a declaration.
const PLAN_RULE* declarationOf(const DECLARATION_INDEX& index, const std::string& name) {
    auto d = index.find(startsWith(name, EXEC_PREFIX) ? name.substr(6) : name);
    return d == index.end() ? nullptr : d->second;
}

// Appends the conditions of the matching declarations to the if-part, so that the variables of the
// head and of negated literals are bound. If on(B,L) is declared with block(B) and location(L),
// the literal on(X,table) adds block(X) and location(table). It must run before translate, which
// extends the argument lists that are matched by position here.
void addTypingLiterals(PLAN_RULE& r, const DECLARATION_INDEX& declarations) {
    // Holds copies of the literals, because r.ifPart grows below while they are being used.
    std::vector<PLAN_LITERAL> typed;
    if (r.hasHead) typed.push_back(r.head);
    // In language C, translate turns the positive if-part literals of a rule with a head into
    // negated ones, so they need typing as well.
    for (const PLAN_BODY_LITERAL& b : r.ifPart)
        if (FLUENT_TABLE.contains(b.literal.name) && (b.negative || (languageC() && r.hasHead)))
            typed.push_back(b.literal);
    for (const PLAN_BODY_LITERAL& b : r.afterPart)
        if ((ACTION_TABLE.contains(b.literal.name) || FLUENT_TABLE.contains(b.literal.name)) && b.negative)
            typed.push_back(b.literal);
    for (const PLAN_LITERAL& m : typed) {
        const PLAN_RULE* d = declarationOf(declarations, m.name);
        if (!d) continue;
        // Built from the literal's name and arguments, it keeps apart the extra variables that
        // different literals bring in. A variable C that is not in the declared head becomes
        // C_onXtable for on(X,table).
        std::string suffix = "_" + m.name;
        for (const std::string& a : m.arguments) suffix += a;
        for (const PLAN_BODY_LITERAL& q : d->ifPart) {
            PLAN_BODY_LITERAL copy;
            copy.negative = q.negative;
            copy.literal.trueNegated = q.literal.trueNegated;
            copy.literal.name = q.literal.name;
            copy.literal.hasArguments = q.literal.hasArguments;
            for (const std::string& a : q.literal.arguments) {
                std::string value;
                bool found = false;
                if (m.hasArguments) {
                    size_t limit = std::min(m.arguments.size(), d->head.arguments.size());
                    for (size_t i = 0; i < limit && !found; ++i)
                        if (a == d->head.arguments[i]) {
                            value = m.arguments[i];
                            found = true;
                        }
                }
                // A name that is not an argument of the declared head is either a variable, which
                // is renamed, or a constant, which stays.
                if (!found) value = isUpper(a) ? a + suffix : a;
                copy.literal.arguments.push_back(value);
            }
            r.ifPart.push_back(std::move(copy));
        }
    }
}

// Writes one rule as program text over time steps and parses it. The head and if-part hold at time
// t, the after-part one step earlier at T$. With fluents f, g and h, "f if g after h" becomes
// "f(T$1) :- g(T$1), h(T$), $nexttime(T$,T$1)." The rule is changed in place, so it must be
// translated only once.
void translate(PLAN_RULE& r) {
    // Kept for the error message, which should show the rule without time arguments.
    const PLAN_RULE before = r;
    // Initial rules speak about time 0 alone; other rules use the variable T$1, which the time
    // literal at the end of the body binds.
    const std::string t = r.initial ? "0" : "T$1";
    bool actionLike = r.hasHead && (ACTION_TABLE.contains(r.head.name) || startsWith(r.head.name, EXEC_PREFIX));
    std::string head;
    if (r.hasHead) {
        r.head.addArgument(t);
        head = literalText(r.head);
        if (r.executableOrTotal) head += " v -" + literalText(r.head);
    } else if (r.ifPart.empty() && !optimistic()) {
        // Otherwise a rule without a head keeps an empty one and is parsed as a constraint.
        head = "$abs";
    }
    for (PLAN_BODY_LITERAL& b : r.ifPart) {
        bool action = ACTION_TABLE.contains(b.literal.name);
        // A background predicate does not depend on time and is left as it is.
        if (!action && !FLUENT_TABLE.contains(b.literal.name)) continue;
        if (action && !actionLike) fail("Actions must not be used in the if-part of causation rules.");
        if (languageC() && r.hasHead) {
            // Both negations are flipped: "f" becomes "not -f" and "not f" becomes "-f".
            b.literal.trueNegated = !b.literal.trueNegated;
            b.negative = !b.negative;
        }
        b.literal.addArgument(t);
    }
    for (PLAN_BODY_LITERAL& b : r.afterPart)
        if (ACTION_TABLE.contains(b.literal.name) || FLUENT_TABLE.contains(b.literal.name) ||
            startsWith(b.literal.name, EXEC_PREFIX))
            b.literal.addArgument("T$");
    std::string body = bodyText(r.ifPart);
    if (!r.ifPart.empty() && !r.afterPart.empty()) body += ", ";
    body += bodyText(r.afterPart);
    if (!r.ifPart.empty() || !r.afterPart.empty()) body += ", ";
    // One time literal closes every body, so it is never empty. Actions take $actiontime, which
    // stops one step before the end of the plan, since no state follows the last time.
    if (!r.afterPart.empty())
        body += "$nexttime(T$," + t + ")";
    else if (actionLike)
        body += "$actiontime(" + t + ")";
    else
        body += "$time(" + t + ")";
    if (!parseGenerated(head + " :- " + body + "."))
        fail("Error while translating rule:\n   " + ruleText(before));
}

// The constraints on the actions per time name every argument of the
// actions they compare; beyond the variables of one statement they cannot
// be written.
void checkActionCountVariables(int needed) {
    if (needed > MAX_STATEMENT_VARIABLES)
        fail("Actions have too many arguments to bound the number of actions per time (at most " +
             std::to_string(MAX_STATEMENT_VARIABLES) + " variables in one constraint).");
}

// Allows at most one action per time by forbidding pairs, without an aggregate. Arities here count
// the time argument. For move of arity 3, p is move(X4,X2,T) and q is move(X3,X1,T); one
// constraint forbids both when X4 != X3, another when X2 != X1. For each later action a further
// constraint forbids it together with p.
void processNoConc() {
    const int count = ACTION_TABLE.size();
    for (int i = 0; i < count; ++i) {
        const std::string& name = ACTION_TABLE.names[static_cast<size_t>(i)];
        int n = ACTION_TABLE.arities[static_cast<size_t>(i)];
        // Two instances of one action use n - 1 variables each and share T; the pairs with another
        // action need n - 1 and m - 1 variables and T.
        checkActionCountVariables(2 * n - 1);
        for (int j = i + 1; j < count; ++j) checkActionCountVariables(n + ACTION_TABLE.arities[static_cast<size_t>(j)] - 1);
        std::string p = name + "(", q = name + "(";
        for (int k = n - 1; k >= 1; --k) {
            p += "X" + std::to_string(2 * k) + ",";
            q += "X" + std::to_string(2 * k - 1) + ",";
        }
        p += "T)";
        q += "T)";
        std::string text;
        for (int k = n - 1; k >= 1; --k)
            text += ":- " + p + ", " + q + ", X" + std::to_string(2 * k) + "!= X" + std::to_string(2 * k - 1) + ".\n";
        for (int j = i + 1; j < count; ++j) {
            int m = ACTION_TABLE.arities[static_cast<size_t>(j)];
            text += ":- " + p + ", " + ACTION_TABLE.names[static_cast<size_t>(j)] + "(";
            // Numbering goes on above the highest variable of p, 2n - 2, so the arguments of the
            // two actions stay unrelated. With n = 3 and m = 2 the only variable is X5.
            for (int v = 2 * n + m - 3; v >= 2 * n - 1; --v) text += "X" + std::to_string(v) + ", ";
            text += "T).\n";
        }
        if (!parseGenerated(text)) internalError("processNoConc");
    }
}

// Projects all actions onto one predicate and counts its atoms at each time. The action's name is
// the first argument, so equal arguments of different actions count apart, and short argument
// lists are filled with 0 to a common width. With width 3, move with two arguments gives
// "$proj_action(move,X1,X2,0,T) :- move(X1,X2,T)."
void constrainNumberOfActions(unsigned minimum, unsigned maximum) {
    checkActionCountVariables(MAX_ACTION_ARITY + 2);  // A, T and the padded arguments
    std::string text;
    for (int i = 0; i < ACTION_TABLE.size(); ++i) {
        const std::string& name = ACTION_TABLE.names[static_cast<size_t>(i)];
        int d = ACTION_TABLE.arities[static_cast<size_t>(i)] - 1;
        text += "$proj_action(" + name + ",";
        for (int k = 1; k <= MAX_ACTION_ARITY; ++k) text += k <= d ? "X" + std::to_string(k) + "," : "0,";
        text += "T) :- " + name + "(";
        for (int k = 1; k <= d; ++k) text += "X" + std::to_string(k) + ",";
        text += "T).\n";
    }
    std::string vars;
    for (int k = 1; k <= MAX_ACTION_ARITY; ++k) vars += ",X" + std::to_string(k);
    // The lower bound is written even when it is 0, where it excludes nothing. For bounds 1 and 2
    // and width 1 the constraint is ":-$actiontime(T), not 1 <=
    // #count{A,X1:$proj_action(A,X1,T)}<= 2."
    text += ":-$actiontime(T), not " + std::to_string(minimum) + " <= #count{A" + vars + ":$proj_action(A" + vars +
            ",T)}";
    // A maximum of 0 means no upper bound, not that actions are forbidden.
    if (maximum > 0) text += "<= " + std::to_string(maximum);
    text += ".\n";
    if (!parseGenerated(text)) internalError("constrainNumberOfActions");
}

void limitActions() {
    unsigned minimum = MIN_ACTIONS_PER_TIME, maximum = MAX_ACTIONS_PER_TIME;
    // The bounds are compared only when both are set, as a maximum of 0 would otherwise lie below
    // every minimum.
    if (minimum > 0 && maximum > 0 && minimum > maximum)
        fail("-planminactions: Minimum number of actions must be less than or equal to maximum number of actions "
             "per time.");
    if (minimum == 0 && maximum == 0) return;
    // The bounds become numbers of a generated constraint, read with the
    // range check of every number.
    if (OPTIONS.maxint != -1 && std::max(minimum, maximum) > static_cast<unsigned>(OPTIONS.maxint))
        fail("-planminactions/-planmaxactions: The number of actions per time must not exceed #maxint (" +
             std::to_string(OPTIONS.maxint) + ").");
    // Only the plain limit of one action can be expressed by pairs; a minimum, even together with
    // a maximum of one, needs the count.
    if (minimum == 0 && maximum == 1)
        processNoConc();
    else
        constrainNumberOfActions(minimum, maximum);
}

// Generated parts added as program objects: their integers (the plan
// length among them) need not lie within "#maxint", which the parser
// checks for every number it reads.
void addGeneratedFact(const char* name, TERMS arguments) {
    // A rule without a body is a fact.
    addRule(RULE(DISJUNCTION{ATOM(name, &arguments, PRED_UNDEFINED)}, std::nullopt));
}

// A plan of length n has the time facts $time(0..n), $actiontime(0..n-1)
// and $nexttime(t,t+1) for t < n: 3n + 1 ground atoms. A length whose time
// facts alone exceed the ground atoms the system can hold cannot be
// grounded, and is refused before any of them is made.
constexpr int64_t TIME_FACTS_PER_STEP = 3;
// The largest n for which 3n + 1 does not exceed the limit. If the limit were 100, this would be
// 99 / 3 = 33, and 3 * 33 + 1 = 100 still fits.
constexpr int MAX_PLAN_LENGTH = static_cast<int>((MAX_GROUND_ATOMS - 1) / TIME_FACTS_PER_STEP);

void checkPlanLength() {
    if (PLAN_LENGTH <= MAX_PLAN_LENGTH) return;
    fail("Plan length " + std::to_string(PLAN_LENGTH) +
         " is too large: its time facts do not fit in the ground-atom table (at most " +
         std::to_string(MAX_PLAN_LENGTH) + ").");
}

// Settles the final plan length and adds the time facts. A length given with the goal takes
// precedence over PLAN_LENGTH, and without either the plan has length zero. Length 2 gives
// $time(0..2), $actiontime(0..1), $nexttime(0,1) and $nexttime(1,2), seven facts in all.
void addTimeFrame() {
    if (GOAL_PLAN_LENGTH >= 0) {
        PLAN_LENGTH = GOAL_PLAN_LENGTH;
    } else if (PLAN_LENGTH < 0) {
        PLAN_LENGTH = 0;
        std::cerr << "Warning: No plan length given. Plan length defaults to zero." << std::endl;
    }
    checkPlanLength();
    // The length enters the program without passing through the parser, so the largest integer is
    // raised here by hand.
    if (LARGEST_INPUT_INTEGER < PLAN_LENGTH) LARGEST_INPUT_INTEGER = PLAN_LENGTH;
    if (OPTIONS.maxint != -1 && OPTIONS.maxint < PLAN_LENGTH)
        std::cerr << "Warning: #maxint is smaller than plan length." << std::endl;
    for (int t = 0; t <= PLAN_LENGTH; ++t) {
        addGeneratedFact("$time", TERMS{TERM::integer(t)});
        if (t < PLAN_LENGTH) {
            addGeneratedFact("$actiontime", TERMS{TERM::integer(t)});
            addGeneratedFact("$nexttime", TERMS{TERM::integer(t), TERM::integer(t + 1)});
        }
    }
}

// A goal argument as a term: digits an integer, "_" a variable of its own,
// an upper-case initial a named variable, anything else a constant.
TERM goalTerm(const std::string& a) {
    if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0])))
        return TERM::integer(static_cast<int32_t>(std::strtol(a.c_str(), nullptr, 10)));
    // Each "_" takes a new number, so two of them in one goal are unrelated variables.
    if (a == "_") return TERM::variable(VARIABLE_TABLE.next++);
    return makeTermFromName(a);
}

// Adds a rule deriving "$goal" from the goal literals at the last time step, and a constraint that
// rejects models without it. It must follow addTimeFrame, which may still change PLAN_LENGTH. A
// missing goal, a literal that is not a fluent, an unsafe goal or too many variables ends the
// program.
void addGoal() {
    if (!PLANNING_GOAL_SET || PLANNING_GOAL.empty()) fail("No goal query has been specified.");
    for (PLAN_BODY_LITERAL& b : PLANNING_GOAL) {
        if (!FLUENT_TABLE.contains(b.literal.name)) fail("Only fluent literals allowed in planning goal queries.");
        // The goal is changed in place, so a second call would add the time twice.
        b.literal.addArgument(std::to_string(PLAN_LENGTH));
    }
    // Safe when every variable of a negative literal occurs in a positive
    // one; an anonymous variable never does.
    bool safe = true;
    for (const PLAN_BODY_LITERAL& b : PLANNING_GOAL) {
        if (!b.negative) continue;
        for (const std::string& a : b.literal.arguments) {
            if (a == "_") safe = false;
            if (!isUpper(a)) continue;
            bool bound = false;
            for (const PLAN_BODY_LITERAL& p : PLANNING_GOAL)
                if (!p.negative)
                    for (const std::string& x : p.literal.arguments)
                        if (x == a) bound = true;
            if (!bound) safe = false;
        }
    }
    if (!safe)
        fail("Goal query is not safe:\n   " + bodyText(PLANNING_GOAL) + "? (" + std::to_string(PLAN_LENGTH) + ")");
    CONJUNCTION body;
    // Variable numbers start afresh for this rule, so that the limit tested below counts the
    // goal's variables alone.
    VARIABLE_TABLE.clear();
    for (const PLAN_BODY_LITERAL& b : PLANNING_GOAL) {
        TERMS args;
        for (const std::string& a : b.literal.arguments) args.push_back(goalTerm(a));
        ATOM atom = b.literal.trueNegated ? makeTrueNegatedAtom(b.literal.name, &args)
                                          : ATOM(b.literal.name, &args, PRED_IDB);
        body.add(LITERAL(std::move(atom), b.negative));
    }
    if (VARIABLE_TABLE.next > MAX_STATEMENT_VARIABLES)
        fail("Goal query contains too many variables:\n   " + bodyText(PLANNING_GOAL) + "? (" +
             std::to_string(PLAN_LENGTH) + ")");
    addRule(RULE(DISJUNCTION{ATOM("$goal", nullptr, PRED_IDB)}, std::move(body)));
    CONJUNCTION notGoal;
    notGoal.add(LITERAL(ATOM("$goal", nullptr, PRED_IDB), true));
    CONSTRAINTS.emplace_back(std::move(notGoal));
}

}  // namespace

// Runs the steps in an order they depend on: the background is checked before generated rules join
// it, cycles are found before the executability laws are rewritten, and the rewritten laws are in
// the list before it is typed and translated.
void translatePlanningProblem() {
    checkBackground();
    findExecutabilityCycles();
    translateCosts();
    addExecutabilityRules();
    const DECLARATION_INDEX declarations = indexDeclarations();
    for (PLAN_RULE& r : PLAN_RULE_LIST) {
        // Typing comes first because its literals belong to the body that translate writes.
        addTypingLiterals(r, declarations);
        translate(r);
    }
    limitActions();
    // The time frame and the goal are built as objects and not through parseGenerated, so the flag
    // for "$" names is set here around both.
    bool saved = INTERNAL_PARSE;
    INTERNAL_PARSE = true;
    addTimeFrame();
    addGoal();
    INTERNAL_PARSE = saved;
    // Both atoms are looked up whether or not a rule mentions them; translate writes "$abs" only
    // for some rules without a head.
    GROUND_ATOM_TABLE.getId(ATOM("$abs", nullptr, PRED_IDB));
    GROUND_ATOM_TABLE.getId(ATOM("$goal", nullptr, PRED_IDB));
}
