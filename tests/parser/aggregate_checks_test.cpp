/*
 * Parses small programs with aggregates and checks what the parser leaves in the global
 * containers: auxiliary rules, normalised guards, the assignment flag and error messages. Each
 * test goes through parse, which empties the rule containers and the error count, and then finds
 * rules by the start of their head name and compares their printed form. The predicate table is
 * not reset between parses, so expected auxiliary names are built from looked-up predicate numbers
 * or left out of the comparison.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "parser/aggregate_checks.h"
#include "parser/parser.h"
#include "program/aggregate.h"
#include "program/print.h"

namespace {

// Parses a program into empty containers; answers the error lines.
std::string parse(const std::string& text) {
    // Rules left from an earlier parse would be found first by ruleWithHead and would distort the
    // counts.
    RULES.clear();
    CONSTRAINTS.clear();
    WEAK_CONSTRAINTS.clear();
    PARSE_ERROR_COUNT = 0;
    testing::internal::CaptureStderr();
    parseProgramBuffer(text);
    return testing::internal::GetCapturedStderr();
}

std::string str(const auto& x) {
    std::ostringstream os;
    os << x;
    return os.str();
}

// Matches a prefix, not a whole name: "a" also finds "as" or "aux#", and the first match in RULES
// wins. The pointer is good only until the next parse clears RULES.
const RULE* ruleWithHead(const std::string& prefix) {
    for (const RULE& r : RULES)
        if (!r.head.empty() && PREDICATE_TABLE.name(r.head[0].predicate).rfind(prefix, 0) == 0) return &r;
    return nullptr;
}

size_t countRulesWithHead(const std::string& prefix) {
    size_t n = 0;
    for (const RULE& r : RULES)
        if (!r.head.empty() && PREDICATE_TABLE.name(r.head[0].predicate).rfind(prefix, 0) == 0) ++n;
    return n;
}

}  // namespace

TEST(AggregateChecks, AuxiliaryRuleNamedByStructureAndReused) {
    std::string err = parse(
        "ra(1). pa(1,1).\n"
        "q(Y) :- ra(Y), #sum{X : pa(X,Y)} > 2.\n"
        "s(B) :- ra(B), #sum{A : pa(A,B)} > 2.\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(PARSE_ERROR_COUNT, 0);
    int p = PREDICATE_TABLE.lookup("pa");
    // The number of pa depends on which predicates were registered before, so it is looked up
    // instead of written out.
    std::string name = "aux#_0_1~" + std::to_string(p) + "_1_0|2";
    const RULE* aux = ruleWithHead("aux#");
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(PREDICATE_TABLE.name(aux->head[0].predicate), name);
    // The head carries the outer variable Y as _0 and the aggregated X as _1, while pa keeps its
    // own argument order.
    EXPECT_EQ(str(*aux), name + "(_0,_1) :- pa(_1,_0).");
    // The second aggregate has the same structure: no second rule.
    EXPECT_EQ(countRulesWithHead("aux#"), 1u);
    const RULE* q = ruleWithHead("q");
    ASSERT_NE(q, nullptr);
    // Guards become inclusive: > 2 turns into 3 <=, and the absent upper guard is filled with the
    // largest 32-bit signed integer.
    EXPECT_EQ(str(*q), "q(_0) :- ra(_0), 3 <= #sum{_1 : " + name + "(_0,_1)} <= 2147483647.");
    EXPECT_TRUE(PREDICATE_TABLE.hidden(aux->head[0].predicate));
}

TEST(AggregateChecks, SingleLiteralOverAggregationVariablesStays) {
    // The constant in pb(X,c) does not call for an auxiliary rule either.
    EXPECT_EQ(parse("p(1).\na :- #count{X : p(X)} > 1.\nb :- #count{X : pb(X,c)} >= 1.\n"), "");
    EXPECT_EQ(countRulesWithHead("aux#"), 0u);
    ASSERT_NE(ruleWithHead("a"), nullptr);
    EXPECT_EQ(str(*ruleWithHead("a")), "a :- 2 <= #count{_0 : p(_0)} <= 2147483647.");
}

TEST(AggregateChecks, GuardNormalisation) {
    parse("p(1).\na :- 3 < #count{X : p(X)} < 7.\nb :- 1 <= #count{X : p(X)} <= 2.\nc(Y) :- p(Y), Y < #count{X : p(X)}.\n");
    // Strict integer guards move inwards by one: 3 < c < 7 leaves 4 to 6.
    EXPECT_EQ(str(*ruleWithHead("a")), "a :- 4 <= #count{_0 : p(_0)} <= 6.");
    EXPECT_EQ(str(*ruleWithHead("b")), "b :- 1 <= #count{_0 : p(_0)} <= 2.");
    // A variable guard keeps its strictness.
    EXPECT_EQ(str(*ruleWithHead("c")), "c(_0) :- p(_0), _0 < #count{_1 : p(_1)} <= 2147483647.");
}

TEST(AggregateChecks, OnlyAnEqualityAssigns) {
    struct Case {
        const char* body;
        bool assignment;
    } cases[] = {
        {"N = #count{X : p(X)}", true},
        {"#count{X : p(X)} = N", true},
        {"N <= #count{X : p(X)} <= N", true},
        // No N has N < c < N.
        {"N < #count{X : p(X)} < N", false},
        {"N < #count{X : p(X)} <= N", false},
        {"N <= #count{X : p(X)} < N", false},
    };
    for (const Case& c : cases) {
        // q(N) binds N in each case, so the rule is safe even where the aggregate does not assign
        // it.
        parse(std::string("p(1). q(1).\nas(N) :- q(N), ") + c.body + ".\n");
        const RULE* r = ruleWithHead("as");
        ASSERT_NE(r, nullptr) << c.body;
        const AGGREGATE_ATOM* g = nullptr;
        for (const LITERAL& l : *r->body)
            if (l.atom.isAggregate()) g = l.atom.aggregate.get();
        ASSERT_NE(g, nullptr) << c.body;
        EXPECT_EQ(g->assignment, c.assignment) << c.body;
    }
}

TEST(AggregateChecks, Errors) {
    struct Case {
        const char* program;
        const char* error;
    } cases[] = {
        {"a :- #count{X : p(X)} < 0.", "Upper guard should be greater than 0"},
        {"a :- #count{X : p(X)} <= b.", "A guard should be a number or a variable"},
        {"a :- #count{X : p(X)} > 1, q(X).", "Terms to be aggregated over must be free variables"},
        {"a :- #count{a : p(X)} > 1.", "Terms to be aggregated over must be free variables"},
        {"a :- #count{X : not p(X)} > 1.", "Aggregate conjunction is not safe"},
        {"a :- #any{X : p(X)} > 1.", "Unsupported aggregate predicate #any"},
        {"a :- #avg{X : p(X)} > 1.", "Unsupported aggregate predicate #avg"},
        {"a :- #count{X : p(X)} > 1, #count{X : q(X)} > 1.",
         "Variables to be aggregated over can not be used in a different aggregate atom"},
        {"a :- N = #count{X : p(X), X < M}, M = #count{Y : q(Y), Y < N}.", "Cyclic dependency among aggregates"},
    };
    for (const Case& c : cases) {
        // The facts give p and q a definition, and the faulty rule follows on a line of its own.
        std::string err = parse(std::string("p(1). q(1).\n") + c.program + "\n");
        // Searches for the message with its full stop, because the captured output may hold other
        // text around it.
        EXPECT_NE(err.find(std::string(c.error) + "."), std::string::npos) << c.program << "\n" << err;
        EXPECT_GT(PARSE_ERROR_COUNT, 0) << c.program;
    }
}

TEST(AggregateChecks, BindersFromTheOuterBody) {
    // M is needed by the comparison inside the aggregate and bound by sc(M)
    // outside: sc(M) joins the auxiliary rule.
    EXPECT_EQ(parse("sc(1). p(1).\nab(M) :- sc(M), #count{X : p(X), X < M} > 0.\n"), "");
    const RULE* aux = ruleWithHead("aux#");
    ASSERT_NE(aux, nullptr);
    // Compares the body only, since the head name contains predicate numbers.
    EXPECT_EQ(str(*aux).substr(str(*aux).find(" :- ")), " :- p(_1), <(_1,_0), sc(_0).");
    // An assignment bound by another aggregate: rewritten after it, with it.
    EXPECT_EQ(parse("sd(1). p(1). q(1).\nac(N) :- sd(M), N = #count{X : p(X), X < M}, #count{Y : q(Y), Y < N} > 0.\n"), "");
    EXPECT_EQ(PARSE_ERROR_COUNT, 0);
    // One auxiliary rule covers X < M, the other Y < N.
    EXPECT_EQ(countRulesWithHead("aux#"), 2u);
    // The rule for Y < N needs N, which only the #count assignment binds, so that aggregate must
    // appear in an auxiliary body. Facts have no body and are skipped.
    bool found = false;
    for (const RULE& r : RULES)
        if (r.body && PREDICATE_TABLE.name(r.head[0].predicate).rfind("aux#", 0) == 0)
            for (const LITERAL& l : *r.body) found = found || l.atom.isAggregate();
    EXPECT_TRUE(found);
}

TEST(AggregateChecks, ConstraintsAndWeakConstraintsAreChecked) {
    parse("pd(1,a). rd(a).\n:- rd(Y), #count{X : pd(X,Y)} > 1.\n:~ rd(Y), #count{X : pd(X,Y)} > 1. [1:1]\n");
    EXPECT_EQ(PARSE_ERROR_COUNT, 0);
    ASSERT_EQ(CONSTRAINTS.size(), 1u);
    ASSERT_EQ(WEAK_CONSTRAINTS.size(), 1u);
    // The constraint and the weak constraint hold the same aggregate, so they share one auxiliary
    // rule, and both must refer to it.
    EXPECT_EQ(countRulesWithHead("aux#"), 1u);
    EXPECT_NE(str(CONSTRAINTS[0]).find("aux#"), std::string::npos);
    EXPECT_NE(str(WEAK_CONSTRAINTS[0]).find("aux#"), std::string::npos);
}
