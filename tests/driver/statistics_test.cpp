/*
 * Checks when the timing report prints the line with the plan check and cache counters, and where
 * it stands. The fixture builds a model generator over an empty ground program, sets the two
 * counters to 7 and 2 and captures what the report writes to std::cerr. The tests then vary the
 * frontend, the planning mode and the presence of a generator, all of which decide about the line.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "driver/frontend.h"
#include "driver/run.h"
#include "driver/statistics.h"
#include "frontends/planning/planning.h"
#include "generator/model_generator.h"
#include "program/options.h"

namespace {

// The timing report of -stats++ names the secure-plan counters only when a
// search of secure planning ran.
struct PlanCounterLine : ::testing::Test {
    // The settings hold the address of noAtoms, so this data must outlive SetUp; declared before
    // mg, it is also destroyed after it.
    std::vector<GROUND_RULE> rules;
    std::vector<GROUND_CONSTRAINT> constraints;
    std::vector<GROUND_WEAK_CONSTRAINT> weakConstraints;
    ATOMSET noAtoms;
    int asked = 0;
    std::unique_ptr<MODEL_GENERATOR> mg;
    void SetUp() override {
        resetRun();
        GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, OPTIONS.heuristic, OPTIONS.combineheuristic);
        settings.edb = &noAtoms;
        settings.facts = &noAtoms;
        settings.answerSetsAsked = asked;
        mg = std::make_unique<MODEL_GENERATOR>(rules, constraints, weakConstraints, settings);
        // Set after resetRun, so that the reset cannot undo the report level or the counters.
        OPTIONS.statsLevel = 2;
        SECURE_CHECK_COUNT = 7;
        PLAN_CACHE_HITS = 2;
    }
    void TearDown() override { resetRun(); }
    std::string report(MODEL_GENERATOR* generator) {
        std::ostringstream captured;
        std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
        printTimingStatistics(generator);
        // The old buffer has to be back before captured is destroyed, or std::cerr would go on
        // writing to a dead buffer.
        std::cerr.rdbuf(old);
        return captured.str();
    }
};

TEST_F(PlanCounterLine, ShownOnlyForSecurePlanningWithASearch) {
    const std::string line = "Plan sec.checks/cache hits: 7/2\n";
    struct CASE {
        FRONTEND_KIND frontend;
        int mode;
        bool withGenerator;
        bool shown;
    };
    // Modes 1 and 5 show the line and modes 2 and 4 do not, with the same generator; a missing
    // generator or the plain frontend suppresses it even in mode 1.
    const CASE cases[] = {
        {FRONTEND_PLANNING_K, 1, true, true},   {FRONTEND_PLANNING_K, 5, true, true},
        {FRONTEND_PLANNING_K, 2, true, false},  {FRONTEND_PLANNING_K, 4, true, false},
        {FRONTEND_PLANNING_K, 1, false, false}, {FRONTEND_PLAIN, 1, true, false},
    };
    for (const CASE& c : cases) {
        SELECTED_FRONTEND = c.frontend;
        PLANNING_MODE = c.mode;
        std::string text = report(c.withGenerator ? mg.get() : nullptr);
        EXPECT_EQ(text.find(line) != std::string::npos, c.shown)
            << "frontend " << c.frontend << " mode " << c.mode << " generator " << c.withGenerator;
    }
}

TEST_F(PlanCounterLine, FollowsTheInstantiationDetails) {
    SELECTED_FRONTEND = FRONTEND_PLANNING_K;
    PLANNING_MODE = 1;
    std::string text = report(mg.get());
    size_t indexing = text.find(" Indexing                 : ");
    size_t plan = text.find("Plan sec.checks/cache hits: ");
    ASSERT_NE(indexing, std::string::npos);
    ASSERT_NE(plan, std::string::npos);
    EXPECT_LT(indexing, plan);
    // The character after the newline that ends the indexing line must start the plan line, so
    // nothing may come between them.
    EXPECT_EQ(text.find('\n', indexing) + 1, plan);
}

}  // namespace
