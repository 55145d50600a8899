/*
 * Feeds planning programs as text to parsePlanningText and compares the global lists, tables and
 * flags it leaves behind, and its messages on standard error, with what is expected. The fixture
 * empties that state before each test, and parse returns the messages of one text. Two parse calls
 * in one test build on each other: rules, declarations and flags of the first text are still there
 * after the second.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "frontends/planning/planning.h"
#include "parser/parser.h"
#include "program/options.h"
#include "program/reset.h"
#include "program/rule.h"

namespace {

// Every test starts from an empty planning problem in the language K.
class PlanningParse : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgram();
        resetParser();
        resetPlanning();
        CURRENT_LINE = 1;
        CURRENT_INPUT_NAME = "p.plan";
        INTERNAL_PARSE = false;
        PLANNING_MODE = 2;
        // A negative value means no upper integer bound; #maxint is then reported and enters the
        // rule as -1.
        OPTIONS.maxint = -1;
    }
    std::string parse(const std::string& text) {
        CURRENT_LINE = 1;  // each text is a file of its own
        // gtest allows one capture of a stream at a time, so GetCapturedStderr must close this one
        // before parse is called again.
        testing::internal::CaptureStderr();
        parsePlanningText(text);
        return testing::internal::GetCapturedStderr();
    }
    static std::string rule(size_t i) {
        std::ostringstream os;
        printPlanRule(os, PLAN_RULE_LIST.at(i));
        return os.str();
    }
    static std::string ifPart(size_t i) {
        std::ostringstream os;
        printPlanBodyLiterals(os, PLAN_RULE_LIST.at(i).ifPart);
        return os.str();
    }
};

TEST_F(PlanningParse, DeclarationChecksReportAndStillRecord) {
    std::string err = parse("actions: move(X,home).\nfluents: move. f.\n");
    EXPECT_EQ(err,
              "p.plan: line 1: Only variables allowed in action/fluent declaration.\n"
              "p.plan: line 2: Action/Fluent name already in use.\n");
    EXPECT_EQ(PARSE_ERROR_COUNT, 2);
    ASSERT_EQ(ACTION_TABLE.size(), 1);
    // The table holds one more than the two arguments written, while MAX_ACTION_ARITY counts the
    // written ones.
    EXPECT_EQ(ACTION_TABLE.arities[0], 3);
    EXPECT_EQ(MAX_ACTION_ARITY, 2);
    EXPECT_EQ(PLAN_DECLARATION_LIST.size(), 3u);
}

TEST_F(PlanningParse, InertialAndDefaultInK) {
    EXPECT_EQ(parse("fluents: p. q.\nalways: inertial p, q. default -p.\n"), "");
    ASSERT_EQ(PLAN_RULE_LIST.size(), 3u);
    EXPECT_EQ(rule(0), "caused p if not -p after p.");
    // Each literal's rule carries only its own additions.
    EXPECT_EQ(rule(1), "caused q if not -q after q.");
    EXPECT_EQ(rule(2), "caused -p if not p.");
}

TEST_F(PlanningParse, InertialInCUsesTheLiteralItself) {
    PLANNING_LANGUAGE_C = true;
    PLANNING_MODE = 0;
    EXPECT_EQ(parse("fluents: p.\nalways: inertial p.\n"), "");
    // The declaration itself is a total statement of the initial state.
    ASSERT_EQ(PLAN_RULE_LIST.size(), 2u);
    EXPECT_EQ(rule(0), "total p.");
    EXPECT_TRUE(PLAN_RULE_LIST[0].initial);
    EXPECT_EQ(ifPart(1), "p");
}

TEST_F(PlanningParse, CostsAndTheirLevels) {
    EXPECT_EQ(parse("actions: a costs 3. b costs W. c costs time where #int(time).\n"), "");
    EXPECT_TRUE(COSTS_DECLARED);
    EXPECT_FALSE(COST_LEVELS_USED);
    // A cost given without a level is stored with level 1.
    EXPECT_EQ(PLAN_DECLARATION_LIST[0].costs, "3:1");
    EXPECT_EQ(PLAN_DECLARATION_LIST[1].costs, "W:1");
    // Both uses of time, in the cost and in the where part, become the same variable T$1; two
    // different ones would cut the cost loose from its condition.
    EXPECT_EQ(PLAN_DECLARATION_LIST[2].costs, "T$1:1");
    EXPECT_EQ(PLAN_DECLARATION_LIST[2].afterPart.at(0).literal.arguments.at(0), "T$1");
    std::ostringstream os;
    printPlanRule(os, PLAN_DECLARATION_LIST[0]);
    EXPECT_EQ(os.str(), "actions: a costs 3.");
    EXPECT_EQ(parse("actions: d costs 3:2. e costs w.\n"),
              "p.plan: line 1: Action costs or cost levels should be 'time', a number, or a variable.\n");
    EXPECT_TRUE(COST_LEVELS_USED);
    // This is still the first declaration of the first text. It printed without its level until
    // 3:2 in the second text brought levels into use.
    std::ostringstream levels;
    printPlanRule(levels, PLAN_DECLARATION_LIST[0]);
    EXPECT_EQ(levels.str(), "actions: a costs 3:1.");
}

TEST_F(PlanningParse, RuleChecks) {
    std::string err = parse("fluents: f(X).\ninitially: caused f(a) after f(b).\nalways: forbidden .\n Caused.\n");
    EXPECT_EQ(err,
              "p.plan: line 2: No dynamic rules allowed in initial section.\n"
              "p.plan: line 3: Empty rules not allowed.\n"
              "p.plan: line 4: Only fluents can be caused.\n");
    EXPECT_EQ(PLAN_RULE_LIST.size(), 3u);
}

TEST_F(PlanningParse, TermsIntegersAndTime) {
    OPTIONS.maxint = 20;
    std::string err = parse("fluents: f(X,Y).\ninitially: f(#maxint,007). f(time,21).\n");
    EXPECT_EQ(err,
              "p.plan: line 2: Keyword 'time' not allowed here.\n"
              "p.plan: line 2: number outside of given integer range.\n");
    ASSERT_EQ(PLAN_RULE_LIST.size(), 2u);
    // #maxint is replaced by the bound 20 during parsing, and 007 loses its leading zeros.
    EXPECT_EQ(rule(0), "caused f(20,7).");
    EXPECT_EQ(rule(1), "caused f(T$1,21).");
    OPTIONS.maxint = -1;
    EXPECT_EQ(parse("initially: f(#maxint,1).\n"),
              "p.plan: line 1: #maxint used but no upper integer bound (option -N) given.\n");
    EXPECT_EQ(rule(2), "caused f(-1,1).");
}

TEST_F(PlanningParse, SyntaxErrorSkipsTheRestCountingTokens) {
    std::string err = parse("fluents: f.\nalways: f | g.\n h.\n");
    EXPECT_EQ(err, "p.plan: line 2: syntax error.\n");
    // The error, then "g", ".", "h", ".".
    EXPECT_EQ(PARSE_ERROR_COUNT, 5);
    EXPECT_TRUE(PLAN_RULE_LIST.empty());
    // A constant that is too long also brings a syntax error, so one mistake gives two messages.
    EXPECT_EQ(parse("initially: f(1234567890).\n"),
              "p.plan: line 1: numeric constant 1234567890 is too long.\np.plan: line 1: syntax error.\n");
}

TEST_F(PlanningParse, GoalReplacedWithWarning) {
    std::string err = parse("fluents: at(X).\ngoal: at(home)? (3)\ngoal: at(work)?\n");
    EXPECT_EQ(err, "Warning: goal: at(work)? (0) replaces goal:at(home)? (3)\n");
    // A goal without a length is stored as -1, though the warning prints it as 0; the 3 of the
    // replaced goal does not carry over.
    EXPECT_EQ(GOAL_PLAN_LENGTH, -1);
    EXPECT_TRUE(PLANNING_GOAL_SET);
    EXPECT_EQ(parse("goal: ?\n"), "Warning: goal: ? (0) replaces goal:at(work)? (0)\n");
    EXPECT_FALSE(PLANNING_GOAL_SET);
}

TEST_F(PlanningParse, BuiltinsAndSettings) {
    EXPECT_EQ(parse("fluents: f(X).\nalways: caused f(X) if X = Y + Z, <>(X,Y), Y < 3.\n noConcurrency.\n"
                    " securePlan.\n"),
              "");
    // A sum puts its result last, so X = Y + Z gives +(Y,Z,X), and <> is stored as !=.
    EXPECT_EQ(ifPart(0), "+(Y,Z,X),!=(X,Y),<(Y,3)");
    EXPECT_EQ(MAX_ACTIONS_PER_TIME, 1u);
    // Under optimistic planning "securePlan" changes nothing.
    EXPECT_EQ(PLANNING_MODE, 2);
    // Undoes noConcurrency by hand, so that the limit of one action cannot reach a later test;
    // SetUp does not assign this variable itself.
    MAX_ACTIONS_PER_TIME = 0;
}

}  // namespace
