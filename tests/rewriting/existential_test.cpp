#include <gtest/gtest.h>

#include "../parser/parse_fixture.h"
#include "rewriting/existential.h"

namespace {

class ExistentialTest : public ParseTest {
protected:
    POSITION_SETS sets;
    size_t k = 0;

    // Parses the program, moves its bodiless one-atom rules to the front
    // and runs the analysis from behind them.
    void analyse(const std::string& text) {
        parse(text);
        ASSERT_EQ(PARSE_ERROR_COUNT, 0) << err.str();
        std::stable_partition(RULES.begin(), RULES.end(), [](const RULE& r) { return r.isFact(); });
        k = 0;
        while (k < RULES.size() && RULES[k].isFact()) ++k;
        analyseExistentialRules(sets, k);
    }
    // The nulls at an entry and position of a rule's slot, by functor name.
    std::string nullsAt(size_t slot, size_t entry, size_t position) const {
        std::string s;
        for (uint32_t n : sets.slots[slot].entries[entry].positions[position]) {
            if (!s.empty()) s += ",";
            s += FUNCTIONAL_TERM_TABLE.key(static_cast<int>(n)).functorName();
        }
        return s;
    }
};

TEST_F(ExistentialTest, NullsReachTheBodiesOfOtherRules) {
    analyse("q(a). #exists{Y} p(X,Y) :- q(X). r(X,Y) :- p(X,Y). s(Y) :- r(X,Y), q(X).");
    ASSERT_EQ(sets.slots.size(), 3u);
    // The existential rule's own head holds its null at position 2 only.
    EXPECT_EQ(nullsAt(0, 0, 0), "");
    EXPECT_EQ(nullsAt(0, 0, 1), "fp2");
    // It reaches p's body atom and, through Y, r's head and body.
    EXPECT_EQ(nullsAt(1, 1, 1), "fp2");
    EXPECT_EQ(nullsAt(1, 0, 1), "fp2");
    EXPECT_EQ(nullsAt(2, 1, 1), "fp2");
    EXPECT_EQ(nullsAt(2, 1, 0), "");
    // s's head gets it through Y, which occurs only at r's position 2.
    EXPECT_EQ(nullsAt(2, 0, 0), "fp2");
    EXPECT_TRUE(isShy(sets, k));
}

TEST_F(ExistentialTest, AHeadVariableNeedsTheNullInEveryBodyOccurrence) {
    analyse("q(a). #exists{Y} p(Y) :- q(X). t(b). r(X) :- p(X), t(X).");
    // The null is at p's position but not at t's, so not at r's head.
    EXPECT_EQ(nullsAt(1, 1, 0), "fp1");
    EXPECT_EQ(nullsAt(1, 2, 0), "");
    EXPECT_EQ(nullsAt(1, 0, 0), "");
}

TEST_F(ExistentialTest, ProgramWithoutExistentialRulesHasNoNulls) {
    analyse("e(1,2). t(X,Y) :- e(X,Y). t(X,Z) :- t(X,Y), e(Y,Z). t(1,X), e(X,2)?");
    for (const POSITION_SETS::SLOT& slot : sets.slots)
        for (const POSITION_SETS::ENTRY& e : slot.entries)
            for (const NULL_SET& n : e.positions) EXPECT_TRUE(n.empty());
    EXPECT_TRUE(isShy(sets, k));
    EXPECT_EQ(computeQueryKernel(sets, k), 0);
}

TEST_F(ExistentialTest, ShyTest) {
    struct CASE {
        const char* program;
        bool shy;
    } cases[] = {
        {"q(a). #exists{Y} p(X,Y) :- q(X). r(X) :- p(X,Y).", true},
        // One attacked variable joining two atoms.
        {"q(a). #exists{Y} p(X,Y) :- q(X). r(X) :- p(X,Y), p(Z,Y).", false},
        // Two head variables from different atoms attacked by one null.
        {"q(a). #exists{Y} u(Y) :- q(X). p(X,X) :- u(X). t(X,X) :- u(X). s(X,Z) :- p(X,Y), t(Z,W).", false},
        // Only one of them attacked.
        {"q(a). t(b,c). #exists{Y} u(Y) :- q(X). p(X,X) :- u(X). s(X,Z) :- p(X,Y), t(Z,W).", true},
        // Attacked by different nulls.
        {"q(a). #exists{Y} u(Y) :- q(X). #exists{Y} v(Y) :- q(X). p(X) :- u(X). t(X) :- v(X). s(X,Z) :- p(X), t(Z).",
         true},
        // Both attacked by one null but only one of them in the head.
        {"q(a). #exists{Y} u(Y) :- q(X). p(X,X) :- u(X). t(X,X) :- u(X). s(X) :- p(X,Y), t(Z,W).", true},
        // A built-in's positions hold no null, so the join is not attacked.
        {"q(a). #exists{Y} p(X,Y) :- q(X). r(X) :- p(X,Y), p(Z,W), Y == W.", true},
        // Nulls through a recursive rule.
        {"q(a). #exists{Y} e(X,Y) :- q(X). e(Y,Z) :- e(X,Y), q(Z). r(X) :- e(X,Y), e(Y,Z).", false},
    };
    for (const CASE& c : cases) {
        SetUp();
        sets = POSITION_SETS();
        analyse(c.program);
        EXPECT_EQ(isShy(sets, k), c.shy) << c.program;
        TearDown();
    }
}

TEST_F(ExistentialTest, QueryKernel) {
    struct CASE {
        const char* program;
        int kernel;
    } cases[] = {
        // Attacked and in two query atoms.
        {"q(a). #exists{Y} p(X,Y) :- q(X). t(X,Y) :- p(X,Y). #exists{Y} p(X,Y), t(X,Y)?", 1},
        // In one query atom only.
        {"q(a). #exists{Y} p(X,Y) :- q(X). #exists{Y} p(X,Y), q(X)?", 0},
        // Not attacked.
        {"q(a). w(a,b). #exists{Y} p(X,Y) :- q(X). #exists{Y} w(X,Y), w(Y,X)?", 0},
        // Declared but absent from the query's literals.
        {"q(a). w(a,b). #exists{Z} w(X,Y), q(X)?", 1},
        {"q(a). #exists{Y} p(X,Y) :- q(X). t(X,Y) :- p(X,Y). #exists{Y,Z} p(X,Y), t(X,Y)?", 2},
        // No existential query variable.
        {"q(a). #exists{Y} p(X,Y) :- q(X). t(X,Y) :- p(X,Y). p(X,Y), t(X,Y)?", 0},
    };
    for (const CASE& c : cases) {
        SetUp();
        sets = POSITION_SETS();
        analyse(c.program);
        EXPECT_EQ(computeQueryKernel(sets, k), c.kernel) << c.program;
        TearDown();
    }
}

TEST_F(ExistentialTest, SingleLiteralQueryHasNoSlot) {
    analyse("q(a). #exists{Y} p(X,Y) :- q(X). #exists{Y} p(X,Y)?");
    EXPECT_FALSE(sets.hasQuerySlot);
    EXPECT_EQ(sets.slots.size(), 1u);
}

}  // namespace
