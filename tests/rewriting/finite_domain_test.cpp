#include <gtest/gtest.h>

#include "../parser/parse_fixture.h"
#include "rewriting/depgraph.h"

namespace {

class FiniteDomainTest : public ParseTest {
protected:
    void TearDown() override {
        OPTIONS.maxfuncnesting = 0;
        OPTIONS.maxint = -1;
        ParseTest::TearDown();
    }
    // Runs the check over the graph that fixes the grounding order.
    bool check(const std::string& text) {
        parse(text);
        EXPECT_EQ(PARSE_ERROR_COUNT, 0) << err.str();
        err.str("");
        static const std::vector<CONSTRAINT> noConstraints;
        DEPGRAPH graph(RULES, noConstraints, DG_BY_PREDICATE | DG_REORDER_COMPONENTS);
        return graph.checkFiniteDomain();
    }
};

const char* const NESTING_ADVICE = "Use option -nofinitecheck in order to evaluate this program anyway.\n";
const char* const MAXINT_ADVICE = "You need to set #maxint in order to evaluate this program.\n";

std::string refusal(const std::string& rule, const char* advice) {
    return "Termination is not guaranteed because of rule:\n" + rule + "\n" + advice;
}

TEST_F(FiniteDomainTest, TerminatingProgramsPass) {
    const char* programs[] = {
        // No function terms, no growing arithmetic.
        "e(1,2). t(X,Y) :- e(X,Y). t(X,Z) :- t(X,Y), e(Y,Z).",
        // Function terms outside recursion.
        "q(1). p(X) :- q(X). r(f(X)) :- p(X).",
        // The new term is built from a lower component only.
        "q(1). r(1). p(a). p(f(X)) :- q(X), p(Y), r(Y).",
        // A term is built and taken apart again within the component.
        "q(1). p(f(X)) :- q(X). q(X) :- p(f(X)).",
        // "+" fed from lower components only.
        "b(1). n(1). n(Z) :- n(X), b(Y), b(W), Z = Y + W.",
        // Arithmetic that cannot grow.
        "n(5). n(Y) :- n(X), X > 0, Y = X - 1.",
    };
    for (const char* p : programs) {
        SetUp();
        EXPECT_TRUE(check(p)) << p;
        EXPECT_EQ(err.str(), "") << p;
        TearDown();
    }
}

TEST_F(FiniteDomainTest, GrowingFunctionTermsAreRefused) {
    struct CASE {
        const char* program;
        std::string message;
    } cases[] = {
        {"nat(0). nat(s(X)) :- nat(X).", refusal("nat(s(_0)) :- nat(_0).", NESTING_ADVICE)},
        // Depth grows only over two rules of one component.
        {"q(1). p(f(X)) :- q(X). q(g(X)) :- p(X).", refusal("p(f(_0)) :- q(_0).", NESTING_ADVICE)},
        // Conservative: refused although this one derives nothing new.
        {"l(a). l(f(f(X))) :- l(X), l(f(X)).", refusal("l(f(f(_0))) :- l(_0), l(f(_0)).", NESTING_ADVICE)},
    };
    for (const CASE& c : cases) {
        SetUp();
        EXPECT_FALSE(check(c.program)) << c.program;
        EXPECT_EQ(err.str(), c.message) << c.program;
        TearDown();
    }
}

TEST_F(FiniteDomainTest, NestingLimitSkipsTheNestingPhase) {
    OPTIONS.maxfuncnesting = 3;
    EXPECT_TRUE(check("nat(0). nat(s(X)) :- nat(X)."));
    EXPECT_EQ(err.str(), "");
}

TEST_F(FiniteDomainTest, GrowingArithmeticNeedsMaxint) {
    struct CASE {
        const char* program;
        std::string message;
    } cases[] = {
        {"num(0). num(Y) :- num(X), #succ(X, Y).", refusal("num(_0) :- num(_1), #succ(_1,_0).", MAXINT_ADVICE)},
        {"b(1). n(1). n(Z) :- n(X), b(Y), Z = X + Y.", refusal("n(_0) :- n(_1), b(_2), +(_1,_2,_0).", MAXINT_ADVICE)},
        {"b(2). n(1). n(Z) :- n(X), b(Y), Z = Y * X.", refusal("n(_0) :- n(_1), b(_2), *(_2,_1,_0).", MAXINT_ADVICE)},
        // A negative literal of a lower predicate binds nothing.
        {"b(1). n(1). n(Y) :- n(X), not b(X), #succ(X, Y).",
         refusal("n(_0) :- n(_1), #succ(_1,_0), not b(_1).", MAXINT_ADVICE)},
    };
    for (const CASE& c : cases) {
        SetUp();
        EXPECT_FALSE(check(c.program)) << c.program;
        EXPECT_EQ(err.str(), c.message) << c.program;
        TearDown();
    }
}

TEST_F(FiniteDomainTest, MaxintBoundsTheArithmetic) {
    OPTIONS.maxint = 10;
    EXPECT_TRUE(check("num(0). num(Y) :- num(X), #succ(X, Y)."));
    EXPECT_EQ(err.str(), "");
}

TEST_F(FiniteDomainTest, OnlyTheFirstOffendingRuleIsReported) {
    EXPECT_FALSE(check("nat(0). nat(s(X)) :- nat(X). num(0). num(Y) :- num(X), #succ(X, Y)."));
    EXPECT_EQ(err.str(), refusal("nat(s(_0)) :- nat(_0).", NESTING_ADVICE));
}

}  // namespace
