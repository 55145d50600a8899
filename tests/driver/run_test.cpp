/*
 * Checks what happens to a parsed program before it is solved: complementary atoms get constraints
 * that forbid both, the query becomes constraints or a #query rule, and facts are moved to the
 * front of RULES. These steps take their input from global tables and leave their results there,
 * so the Preparation fixture resets that state around each test and a test registers its
 * predicates before it builds atoms. Results are compared as printed text, which fixes the order
 * of statements too. The last test covers the outermost handler, which turns exceptions into exit
 * codes.
 */
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/frontend.h"
#include "driver/input.h"
#include "driver/run.h"
#include "program/options.h"
#include "program/print.h"

namespace {

// Registers the name in the global table and returns its index, the form in which atoms and
// TRUE_NEGATED_PREDICATES refer to it.
int predicate(const std::string& name, int arity, int kind = PRED_IDB) {
    return PREDICATE_TABLE.insert(name, arity, kind).index;
}

LITERAL literal(int p, std::vector<TERM> args, bool negative = false) {
    return LITERAL(ATOM(p, TERMS(std::move(args))), negative);
}

template <class T>
std::string listing(const std::vector<T>& items) {
    std::ostringstream os;
    for (const T& item : items) os << item << '\n';
    return os.str();
}

struct Preparation : testing::Test {
    void SetUp() override { resetRun(); }
    // Resetting afterwards as well keeps a query, frontend or constraint from leaking into later
    // tests that do not use this fixture.
    void TearDown() override { SetUp(); }
    // Sets the global QUERY that prepareQuery reads; a test that skips this call runs without a
    // query.
    void query(std::vector<LITERAL> literals) {
        CONJUNCTION c;
        for (LITERAL& l : literals) c.add(std::move(l));
        QUERY = c;
    }
};

TEST_F(Preparation, TrueNegationForbidsBothAtoms) {
    predicate("tn_p", 1);
    TRUE_NEGATED_PREDICATES.insert(predicate("-tn_p", 1));
    predicate("tn_r", 0);
    TRUE_NEGATED_PREDICATES.insert(predicate("-tn_r", 0));
    // Without its positive counterpart a negated predicate needs nothing.
    TRUE_NEGATED_PREDICATES.insert(predicate("-tn_alone", 0));
    EXPECT_TRUE(addTrueNegationConstraints());
    // One constraint per complementary pair: tn_p has arity 1 and gets the variable _0 on both
    // sides, tn_r has no arguments.
    EXPECT_EQ(listing(CONSTRAINTS), ":- tn_p(_0), -tn_p(_0).\n:- tn_r, -tn_r.\n");
    for (const CONSTRAINT& c : CONSTRAINTS) EXPECT_TRUE(c.generated);
    // The variable in the tn_p constraint clears this flag; the next test has only a propositional
    // pair, and the flag stays set.
    EXPECT_FALSE(ALL_CONSTRAINTS_GROUND);
}

TEST_F(Preparation, PropositionalTrueNegationKeepsConstraintsGround) {
    predicate("tg_r", 0);
    TRUE_NEGATED_PREDICATES.insert(predicate("-tg_r", 0));
    EXPECT_TRUE(addTrueNegationConstraints());
    EXPECT_TRUE(ALL_CONSTRAINTS_GROUND);
}

TEST_F(Preparation, TrueNegationWithTwoAritiesIsAnError) {
    predicate("ta_q", 2);
    TRUE_NEGATED_PREDICATES.insert(predicate("-ta_q", 1));
    testing::internal::CaptureStderr();
    // The message gives the arity of the positive predicate first, here 2, and the call fails
    // without adding a constraint.
    EXPECT_FALSE(addTrueNegationConstraints());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ta_q and -ta_q seen with different arities (2 and 1, respectively).\n");
    EXPECT_TRUE(CONSTRAINTS.empty());
}

TEST_F(Preparation, GroundQueryLiteralsBecomeInvertedConstraints) {
    int a = predicate("gq_a", 0), b = predicate("gq_b", 0);
    query({literal(b, {}, true), literal(a, {})});
    EXPECT_EQ(prepareQuery(), 2);
    // Each query literal turns into a constraint against its opposite, so only answer sets that
    // satisfy the whole query survive. The positive literal comes out first although it was added
    // second.
    EXPECT_EQ(listing(CONSTRAINTS), ":- not gq_a.\n:- gq_b.\n");
    EXPECT_TRUE(RULES.empty());
    EXPECT_TRUE(QUERY_IS_GROUND);
}

TEST_F(Preparation, CautiousGroundQueryBecomesOneConstraint) {
    int a = predicate("cq_a", 0), b = predicate("cq_b", 0);
    SELECTED_FRONTEND = FRONTEND_CAUTIOUS;
    query({literal(a, {}), literal(b, {}, true)});
    EXPECT_EQ(prepareQuery(), 1);
    // For cautious reasoning the whole query is the body of a single constraint: the answer sets
    // left over are those in which the query fails, the counterexamples.
    EXPECT_EQ(listing(CONSTRAINTS), ":- cq_a, not cq_b.\n");
}

TEST_F(Preparation, NonGroundQueryBecomesTheQueryRule) {
    for (FRONTEND_KIND f : {FRONTEND_BRAVE, FRONTEND_CAUTIOUS}) {
        // The rules and constraints of the previous round must go, or the listings below would
        // contain them twice.
        SetUp();
        int p = predicate("nq_p", 2), q = predicate("nq_q", 1);
        SELECTED_FRONTEND = f;
        query({literal(p, {TERM::variable(0), TERM::integer(1)}), literal(q, {TERM::symbol("a")})});
        EXPECT_EQ(prepareQuery(), 1);
        EXPECT_FALSE(QUERY_IS_GROUND);
        EXPECT_EQ(listing(CONSTRAINTS), ":- not nq_q(a).\n");
        // The head collects the variables only, not the constants 1 and a. The ground literal
        // nq_q(a) stays in the body although it also got a constraint of its own.
        EXPECT_EQ(listing(RULES), "#query(_0) :- nq_p(_0,1), nq_q(a).\n");
    }
}

TEST_F(Preparation, ExistentialQueryPositions) {
    int p = predicate("eq_p", 1);
    SELECTED_FRONTEND = FRONTEND_BRAVE;
    query({literal(p, {TERM::variable(0)})});
    // Must be set before prepareQuery, which derives the positions from these variables.
    EXISTENTIAL_QUERY_VARIABLES = {TERM::variable(0)};
    prepareQuery();
    EXPECT_EQ(EXISTENTIAL_QUERY_POSITIONS, 1u);
}

TEST_F(Preparation, QueriesThatEndTheRun) {
    int p = predicate("eq_r", 1);
    query({literal(p, {TERM::variable(0)})});
    testing::internal::CaptureStderr();
    // A result of -1 means the run cannot go on, while 0 or more is a normal result.
    EXPECT_EQ(prepareQuery(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Non-ground queries are only supported with brave and cautious reasoning.\n");

    SetUp();
    SELECTED_FRONTEND = FRONTEND_BRAVE;
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepareQuery(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No query supplied. Cannot continue.\n");

    SetUp();
    EXPECT_EQ(prepareQuery(), 0);  // plain answer sets need no query
}

TEST_F(Preparation, FactsMoveToTheFrontBySwapping) {
    int f = predicate("pf_f", 1), r = predicate("pf_r", 1);
    auto fact = [&](int n) { return RULE({ATOM(f, TERMS{TERM::integer(n)})}, std::nullopt); };
    auto rule = [&](int n) {
        CONJUNCTION body;
        body.add(literal(f, {TERM::integer(n)}));
        return RULE({ATOM(r, TERMS{TERM::integer(n)})}, body);
    };
    RULES = {rule(1), fact(1), rule(2), fact(2), fact(3)};
    EXPECT_EQ(partitionFactsFirst(), 3);
    // Misplaced rules trade places with facts from the back: rule 1 with fact 3, then rule 2 with
    // fact 2. Neither group keeps its order, and the result 3 is also the index of the first
    // proper rule.
    EXPECT_EQ(listing(RULES), "pf_f(3).\npf_f(1).\npf_f(2).\npf_r(2) :- pf_f(2).\npf_r(1) :- pf_f(1).\n");
    RULES.clear();
    EXPECT_EQ(partitionFactsFirst(), 0);
}

// Only a failed allocation is memory exhaustion; any other exception that
// reaches the top, a container asked for more than it can hold among them,
// is an internal error.
TEST(FaultsDeathTest, OnlyFailedAllocationsAreMemoryExhaustion) {
    char name[] = "orvex";
    char* argv[] = {name, nullptr};
    // In the second row, asking for max_size() + 1 elements throws std::length_error and not
    // std::bad_alloc, so status 99 is expected and not 2.
    struct Row {
        int (*body)(int, char**);
        int status;
        const char* err;
    } rows[] = {
        {[](int, char**) -> int { throw std::bad_alloc(); }, 2, "^Error: memory exhausted\\.\n$"},
        {[](int, char**) -> int { return static_cast<int>(std::vector<int>(std::vector<int>().max_size() + 1).size()); },
         99, "An internal error occurred \\(.*vector.*\\)\\.\nPlease contact <.*>!"},
        {[](int, char**) -> int { throw std::out_of_range("lookup"); }, 99, "An internal error occurred \\(lookup\\)"},
    };
    for (const Row& row : rows) EXPECT_EXIT(runReportingFaults(row.body, 1, argv), testing::ExitedWithCode(row.status), row.err);
    // Without an exception the result of the body is passed through, 1 + 6 = 7, and the process
    // goes on.
    EXPECT_EQ(runReportingFaults([](int argc, char**) { return argc + 6; }, 1, argv), 7);
}

}  // namespace
