#include <gtest/gtest.h>

#include "../parser/parse_fixture.h"
#include "rewriting/rewriting.h"

namespace {

class SubsumptionTest : public ParseTest {
protected:
    // The rules of the program after removeSubsumedRules, one per line.
    std::string reduce(const std::string& text) {
        parse(text);
        EXPECT_EQ(PARSE_ERROR_COUNT, 0) << err.str();
        EXPECT_TRUE(removeSubsumedRules(RULES, 0));
        std::ostringstream s;
        for (const RULE& r : RULES) s << r << "\n";
        return s.str();
    }
    // Whether rule a subsumes rule b (the first and second rule of the text).
    bool firstSubsumesSecond(const std::string& text) {
        parse(text);
        EXPECT_EQ(PARSE_ERROR_COUNT, 0) << err.str();
        EXPECT_EQ(RULES.size(), 2u);
        return subsumes(RULES[0], RULES[1]);
    }
};

TEST_F(SubsumptionTest, RemovesSubsumedRules) {
    struct CASE {
        const char* program;
        const char* remaining;
    } cases[] = {
        {"p(X) :- q(X). p(X) v r(X) :- q(X), s(X).", "p(_0) :- q(_0).\n"},
        {"p(X) v r(X) :- q(X), s(X). p(X) :- q(X).", "p(_0) :- q(_0).\n"},
        // Of two rules equal up to renaming the earlier one goes, and the
        // last rule takes its place.
        {"a(X) :- b(X), c(X). e(X) :- d(X). a(Y) :- c(Y), b(Y). f(X) :- g(X).",
         "f(_0) :- g(_0).\ne(_0) :- d(_0).\na(_0) :- c(_0), b(_0).\n"},
        // Negation must agree.
        {"p(X) :- q(X), not r(X). p(X) :- q(X), r(X).", "p(_0) :- q(_0), not r(_0).\np(_0) :- q(_0), r(_0).\n"},
        {"p(X) :- q(X). p(X) :- q(X), not r(X).", "p(_0) :- q(_0).\n"},
        // Constants match only themselves; a variable matches a constant.
        {"p(X) :- q(X,a). p(b) :- q(b,a), s.", "p(_0) :- q(_0,a).\n"},
        {"p(X) :- q(X,a). p(X) :- q(X,b).", "p(_0) :- q(_0,a).\np(_0) :- q(_0,b).\n"},
        // One variable cannot stand for two terms; two variables may stand
        // for one.
        {"p(X) :- q(X,X). p(X) :- q(X,a).", "p(_0) :- q(_0,_0).\np(_0) :- q(_0,a).\n"},
        {"p(X) :- q(X,X). p(X) :- q(X,Y).", "p(_0) :- q(_0,_1).\n"},
        {"p(X) :- q(X,Y). p(X) :- q(X,X).", "p(_0) :- q(_0,_1).\n"},
        // A rule without body subsumes whatever body the other rule has.
        {"p(a) v q(a). p(a) v r(a) v q(a) :- s(a), t(X).", "p(a) v q(a).\n"},
        // Swapped arguments of "==" and "+".
        {"p(X,Y) :- q(X,Y), X == Y. p(A,B) :- q(A,B), r(A), B == A.", "p(_0,_1) :- q(_0,_1), ==(_0,_1).\n"},
        {"p(Z) :- q(X,Y), Z = X + Y. p(Z) :- q(X,Y), r(Z), Z = Y + X.", "p(_0) :- q(_1,_2), +(_1,_2,_0).\n"},
        // "<" is not symmetric.
        {"p(X,Y) :- q(X,Y), X < Y. p(A,B) :- q(A,B), B < A.",
         "p(_0,_1) :- q(_0,_1), <(_0,_1).\np(_0,_1) :- q(_0,_1), <(_1,_0).\n"},
    };
    for (const CASE& c : cases) {
        SetUp();
        EXPECT_EQ(reduce(c.program), c.remaining) << c.program;
        TearDown();
    }
}

TEST_F(SubsumptionTest, AggregatesNeverSubsume) {
    reduce("p(X) :- q(X), #count{Y : r(Y)} > 0. p(X) :- q(X), s(X), #count{Y : r(Y)} > 0.");
    EXPECT_EQ(RULES.size(), 2u);
}

TEST_F(SubsumptionTest, GreedyMatchingCommitsToTheLastCandidate) {
    // p(X) is tried first, on its last candidate p(2); q(X) then has none.
    EXPECT_FALSE(firstSubsumesSecond("h :- p(X), q(X). h :- p(1), p(2), q(1), q(3)."));
    SetUp();
    EXPECT_TRUE(firstSubsumesSecond("h :- p(X), q(X). h :- p(2), p(1), q(1), q(3)."));
}

TEST_F(SubsumptionTest, CheckSubsumptionErasesInPlace) {
    parse("p(X) :- q(X). p(X) :- q(X), r(X). s(X) :- t(X). p(a) :- q(a). p(X) :- q(X), u.");
    ASSERT_EQ(RULES.size(), 5u);
    RULE first = RULES[0];
    // The range [1, 5): every p rule goes, in order, the s rule stays.
    EXPECT_FALSE(checkSubsumption(first, RULES, 1, 5));
    ASSERT_EQ(RULES.size(), 2u);
    std::ostringstream s;
    s << RULES[1];
    EXPECT_EQ(s.str(), "s(_0) :- t(_0).");
    // A rule of the range that subsumes the given rule answers true.
    parse("p(X) :- q(X), r(X).");
    RULE last = RULES.back();
    RULES.pop_back();
    EXPECT_TRUE(checkSubsumption(last, RULES, 0, RULES.size()));
}

TEST_F(SubsumptionTest, MatchLiteralCountsBothOrders) {
    parse("p(X,Y) :- q(X,Y), X == Y. p(A,A) :- q(A,A), A == A.");
    const LITERAL& x = (*RULES[0].body)[1];
    const LITERAL& y = (*RULES[1].body)[1];
    VARIABLE_MAPPING mapping;
    EXPECT_EQ(matchLiteral(x, y, mapping), 2);
    ASSERT_EQ(mapping.size(), 2u);
    EXPECT_EQ(mapping[0].first, TERM::variable(0));
    EXPECT_EQ(mapping[0].second, TERM::variable(0));
    EXPECT_EQ(mapping[1].first, TERM::variable(1));
}

}  // namespace
