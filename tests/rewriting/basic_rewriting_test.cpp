/*
 * Runs basicRewriting on small programs held in the global RULES, CONSTRAINTS and WEAK_CONSTRAINTS
 * and checks what it leaves there or reports. A test fills these lists, sets OPTIONS where it
 * needs other values, calls the fixture's rewrite, and then reads the listing, the return code or
 * the flags. Names that start with u have no definition, which is what makes literals drop out and
 * rules go. All this state is global, so the fixture puts OPTIONS and QUERY_RULE_DROPPED back
 * after each test.
 */
#include <gtest/gtest.h>

#include "program/options.h"
#include "program/print.h"
#include "program_text.h"
#include "rewriting/rewriting.h"

namespace {

using testprogram::program;

// Rules come first, then constraints, each in list order, so a test also notices an element that
// moved to another place. Variables print by number: X becomes _0.
std::string listing() {
    std::ostringstream os;
    for (const RULE& r : RULES) os << r << '\n';
    for (const CONSTRAINT& c : CONSTRAINTS) os << c << '\n';
    return os.str();
}

struct BasicRewriting : ::testing::Test {
    // Copied when the fixture object is built, which gtest does anew for each test, so it holds
    // the options from before the test body changes them.
    OPTIONS_T saved = OPTIONS;
    // Written by basicRewriting. The Flags test runs its cases on one fixture without clearing
    // these, so a call has to turn a flag off as well as on.
    bool builtins = false, aggregates = false, negation = false;
    void SetUp() override {
        QUERY_RULE_DROPPED = false;
        // Predicates with facts only; every "u..." name stays undefined.
        testprogram::edb("bre", 1);
        testprogram::edb("brf", 0);
    }
    void TearDown() override {
        OPTIONS = saved;
        QUERY_RULE_DROPPED = false;
    }
    int rewrite(bool wellFounded = false) {
        return basicRewriting(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, builtins, aggregates, negation, wellFounded);
    }
};

TEST_F(BasicRewriting, RulesAndConstraints) {
    struct CASE {
        const char* what;
        std::vector<std::string> in;
        bool ORb, ORdr, wellFounded;
        const char* out;
    } cases[] = {
        {"positive undefined deletes; the last rule moves in",
         {"bra(X) :- bre(X), ubr1(X).", "brb(X) :- bre(X).", "brc(X) :- bre(X)."}, true, true, false,
         "brc(_0) :- bre(_0).\nbrb(_0) :- bre(_0).\n"},
        {"-ORdr- keeps the rule, drops the negated undefined literal",
         {"bra(X) :- bre(X), ubr1(X), not ubr2(X)."}, true, false, false, "bra(_0) :- bre(_0), ubr1(_0).\n"},
        {"-ORb- changes nothing", {"bra(X) :- bre(X), ubr1(X), not ubr2(X).", "brd :- not brd."}, false, true,
         false, "bra(_0) :- bre(_0), ubr1(_0), not ubr2(_0).\nbrd :- not brd.\n"},
        {"body of only undefined negations vanishes", {"brg :- not ubr3."}, true, true, false, "brg.\n"},
        {"head atom negated in the body: a constraint", {"brh :- brf, not brh."}, true, true, false,
         ":- brf, not brh.\n"},
        {"under -wf it stays a rule", {"brh :- brf, not brh."}, true, true, true, "brh :- brf, not brh.\n"},
        {"one of two head atoms goes", {"bri v brj :- brf, not bri."}, true, true, false, "brj :- brf, not bri.\n"},
        {"constraint with a positive undefined literal is deleted, last moves in",
         {":- ubr4, brf.", ":- brf, not brg.", ":- brg, not brf."}, true, true, false,
         ":- brg, not brf.\n:- brf, not brg.\n"},
        {"constraint loses negated undefined literals", {":- brf, not ubr5."}, true, true, false, ":- brf.\n"},
    };
    for (const CASE& c : cases) {
        program(c.in);
        OPTIONS.ORb = c.ORb;
        OPTIONS.ORdr = c.ORdr;
        EXPECT_EQ(rewrite(c.wellFounded), BASIC_REWRITING_DONE) << c.what;
        EXPECT_EQ(listing(), c.out) << c.what;
    }
}

TEST_F(BasicRewriting, ConstraintThatBecomesEmptyMeansNoAnswerSet) {
    program({"brk :- brf."});
    testprogram::add(":- not ubr6.");
    // The only literal is negated and undefined, hence true. Dropping it leaves an empty body, a
    // constraint that every candidate violates.
    EXPECT_EQ(rewrite(), BASIC_REWRITING_NO_ANSWER_SET);
    // A rule whose head vanished and whose body is all undefined negations.
    program({"brl :- not ubr7, not brl."});
    // The head goes because the body contains `not brl`, and `not ubr7` is dropped, but one
    // literal remains. The new constraint is not empty, so this is no contradiction.
    EXPECT_EQ(rewrite(), BASIC_REWRITING_DONE);
    EXPECT_EQ(listing(), ":- not brl.\n");
    // With ORb off the same constraint keeps its literal, and the contradiction goes unreported.
    OPTIONS.ORb = false;
    program({});
    testprogram::add(":- not ubr6.");
    EXPECT_EQ(rewrite(), BASIC_REWRITING_DONE);
}

TEST_F(BasicRewriting, QueryRuleDropped) {
    program({"brm(X) :- bre(X).", "#query(X) :- brm(X), ubr8(X)."});
    rewrite();
    EXPECT_TRUE(QUERY_RULE_DROPPED);
    EXPECT_EQ(listing(), "brm(_0) :- bre(_0).\n");

    // The first half left the flag true; without this reset the last check could not speak for the
    // second program alone.
    QUERY_RULE_DROPPED = false;
    program({"#query(X) :- brm(X), not ubr8(X).", "brm(X) :- bre(X)."});
    rewrite();
    EXPECT_FALSE(QUERY_RULE_DROPPED);
}

TEST_F(BasicRewriting, Flags) {
    struct CASE {
        const char* what;
        std::vector<std::string> rules;
        // The bool decides about negation: `:- not brf.` sets the flag as a user constraint but
        // not as a query constraint, while a query constraint with a second literal does set it.
        std::vector<std::pair<std::string, bool>> constraints;  // text, made from the query
        bool builtins, negation;
    } cases[] = {
        {"nothing", {"brn(X) :- bre(X)."}, {}, false, false},
        {"built-in in a rule", {"brn(X) :- bre(X), <(X,3)."}, {}, true, false},
        {"negated built-in", {"brn(X) :- bre(X), not <(X,3)."}, {}, true, true},
        {"flag stays when the rule goes", {"brn(X) :- <(X,3), bre(X), ubr9(X)."}, {}, true, false},
        {"negation in a rule", {"brg :- brf.", "brn :- brf, not brg."}, {}, false, true},
        {"dropped negation is no negation", {"brn :- brf, not ubr10."}, {}, false, false},
        {"query constraint with one negated literal", {}, {{":- not brf.", true}}, false, false},
        {"query constraint with more literals", {"brg :- brf."}, {{":- brf, not brg.", true}}, false, true},
        {"user constraint with one negated literal", {}, {{":- not brf.", false}}, false, true},
    };
    for (const CASE& c : cases) {
        program(c.rules);
        for (const auto& [text, query] : c.constraints) testprogram::add(text, query);
        rewrite();
        EXPECT_EQ(builtins, c.builtins) << c.what;
        EXPECT_EQ(negation, c.negation) << c.what;
        EXPECT_FALSE(aggregates) << c.what;
    }
}

TEST_F(BasicRewriting, WeakConstraintsOnlyPositiveLiteralsCount) {
    program({});
    WEAK_CONSTRAINT w;
    {
        testprogram::READER r;
        r.s = "bre(X), not <(X,3)";
        static_cast<CONJUNCTION&>(w) = r.body();
    }
    WEAK_CONSTRAINTS.push_back(w);
    rewrite();
    EXPECT_FALSE(builtins);
    EXPECT_FALSE(negation);
    // Otherwise the second rewrite would see both weak constraints. The clear at the end keeps the
    // list from reaching later tests.
    WEAK_CONSTRAINTS.clear();
    {
        testprogram::READER r;
        r.s = "bre(X), <(X,3)";
        static_cast<CONJUNCTION&>(w) = r.body();
    }
    WEAK_CONSTRAINTS.push_back(w);
    rewrite();
    EXPECT_TRUE(builtins);
    WEAK_CONSTRAINTS.clear();
}

}  // namespace
