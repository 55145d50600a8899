/*
 * Checks how models, costs and query verdicts are printed by calling the callbacks directly on
 * hand-built interpretations and comparing the captured standard output with the expected text.
 * Nearly all state is global (predicate and atom tables, options, query, chosen front end), so the
 * fixture resets it around each test. A test first registers predicates, then numbers its ground
 * atoms, and only then builds models, because a model is indexed by atom number. The generator
 * handed to the callbacks has an empty program; its counters and flags are set by hand to imitate
 * a search at a certain point. Query answers gathered by the callbacks come out through finishRun
 * or printQueryAnswers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/answers.h"
#include "driver/frontend.h"
#include "driver/run.h"
#include "program/options.h"
#include "program/print.h"

namespace {

int predicate(const std::string& name, int arity) { return PREDICATE_TABLE.insert(name, arity, PRED_IDB).index; }

ATOM atomOf(int p, std::vector<TERM> args) { return ATOM(p, TERMS(std::move(args))); }

// A model generator over nothing, standing for the search in progress.
std::unique_ptr<MODEL_GENERATOR> emptyGenerator(const int* asked, bool optimising = false, bool wctrace = false) {
    // Static because the settings below carry the address of none, and a local object would be
    // gone once the generator is returned.
    static const std::vector<GROUND_RULE> rules;
    static const std::vector<GROUND_CONSTRAINT> constraints;
    static const std::vector<GROUND_WEAK_CONSTRAINT> weak;
    static const ATOMSET none;
    GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, {}, {});
    settings.edb = &none;
    settings.facts = &none;
    // The limit is copied here, so a later change to the caller's variable does not reach the
    // generator. A null pointer gives 0.
    settings.answerSetsAsked = asked ? *asked : 0;
    settings.optimising = optimising;
    settings.wctrace = wctrace;
    return std::make_unique<MODEL_GENERATOR>(rules, constraints, weak, settings);
}

// The ground atoms of one test: numbered in the order given.
struct Fixture : testing::Test {
    // Resetting before the test as well as after it keeps out whatever earlier tests in the same
    // binary left in the globals.
    void SetUp() override { resetRun(); }
    void TearDown() override { SetUp(); }

    int number(const ATOM& a) {
        int n = GROUND_ATOM_TABLE.getId(a);
        // Keeps the count one above the highest number handed out: number 3 raises a count of 2 to
        // 4, while asking again for a known atom changes nothing.
        if (n + 1 > GROUND_ATOM_COUNT) GROUND_ATOM_COUNT = n + 1;
        return n;
    }
    // The atoms must have been numbered before, as their numbers index the values without a bounds
    // check. Atoms not listed keep TV_FALSE.
    INTERPRETATION modelWith(std::vector<int> trueAtoms) {
        INTERPRETATION m(0, TV_FALSE);
        for (int a : trueAtoms) m.values[static_cast<size_t>(a)] = TV_TRUE;
        return m;
    }
    void setQuery(const ATOM& a) {
        CONJUNCTION c;
        c.add(LITERAL(a, false));
        QUERY = c;
        // Must follow the atom: a ground query gets a true or false verdict, a query with
        // variables gets a list of answers.
        QUERY_IS_GROUND = a.isGround();
    }
};

std::string modelText(const ATOMSET* facts, const INTERPRETATION* model) {
    std::ostringstream os;
    printModel(os, facts, model);
    return os.str();
}

// The expected order is EDB, then facts, then the true atoms. The atom h1 is true in the model
// too, but its predicate name starts with # and it must not show up.
TEST_F(Fixture, ModelPrintsFactsThenTrueAtomsWithoutHiddenOnes) {
    int e = predicate("pm_e", 1), f = predicate("pm_f", 1), q = predicate("pm_q", 1), nq = predicate("-pm_q", 1);
    int hidden = predicate("#pm_hidden", 1);
    EDB.add(atomOf(e, {TERM::integer(1)}));
    ATOMSET facts;
    facts.add(atomOf(f, {TERM::integer(1)}));
    int q1 = number(atomOf(q, {TERM::integer(1)}));
    int h1 = number(atomOf(hidden, {TERM::integer(1)}));
    int nq2 = number(atomOf(nq, {TERM::integer(2)}));
    int q3 = number(atomOf(q, {TERM::integer(3)}));
    INTERPRETATION m = modelWith({q1, h1, nq2});
    m.values[static_cast<size_t>(q3)] = TV_MUST_BE_TRUE;  // not true
    EXPECT_EQ(modelText(&facts, &m), "{pm_e(1), pm_f(1), pm_q(1), -pm_q(2)}");
    EXPECT_EQ(modelText(nullptr, nullptr), "{pm_e(1)}");

    // Switching facts off drops both sources, pm_e from the EDB and pm_f from the fact set.
    OPTIONS.facts = false;
    EXPECT_EQ(modelText(&facts, &m), "{pm_q(1), -pm_q(2)}");
    OPTIONS.facts = true;
    OPTIONS.pfilterNames = {"pm_q"};
    EXPECT_EQ(modelText(&facts, &m), "{pm_q(1)}");
    // The two filters differ on strong negation: pfilter with pm_q loses -pm_q(2), filter with the
    // same name keeps it. The first must be emptied here, or it would still hide that atom.
    OPTIONS.pfilterNames.clear();
    OPTIONS.filterNames = {"pm_q"};
    EXPECT_EQ(modelText(&facts, &m), "{pm_q(1), -pm_q(2)}");
}

TEST_F(Fixture, PlainCallbackSeparatesAndCountsAnswerSets) {
    int p = predicate("pc_p", 0);
    int a = number(atomOf(p, {}));
    INTERPRETATION m = modelWith({a});
    // With two sets asked for, the first call must leave the state at MG_CONTINUE and the second
    // must turn it to MG_STOP. One empty line separates the sets and none follows the last.
    int asked = 2;
    auto mg = emptyGenerator(&asked);
    mg->optimumKnown = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(printModelCallback(mg.get(), nullptr, &m));
    EXPECT_EQ(mg->stopState, MG_CONTINUE);
    EXPECT_TRUE(printModelCallback(mg.get(), nullptr, &m));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "{pc_p}\n\n{pc_p}\n");
    EXPECT_EQ(mg->answerSetsPrinted, 2);
    EXPECT_EQ(mg->stopState, MG_STOP);

    // The limit is already reached, yet the callback still prints when called: stopState is a
    // signal to the generator, not a guard in the callback. Silent mode leaves out the empty line.
    OPTIONS.silent = true;
    testing::internal::CaptureStdout();
    printModelCallback(mg.get(), nullptr, &m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "{pc_p}\n");
}

TEST_F(Fixture, PlainCallbackWithCosts) {
    int p = predicate("pw_p", 0);
    int a = number(atomOf(p, {}));
    INTERPRETATION m = modelWith({a});
    int asked = 0;
    // Optimising without wctrace gives the bare model and its cost line, with no heading. The
    // model has no cost set, which prints as <0>.
    auto plain = emptyGenerator(&asked, true);
    plain->optimumKnown = false;
    OPTIONS.silent = true;

    testing::internal::CaptureStdout();
    printModelCallback(plain.get(), nullptr, &m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "{pw_p}\nCost ([Weight:Level]): <0>\n");
    EXPECT_EQ(plain->answerSetsPrinted, 0);  // not counted before the optimum is known

    auto mg = emptyGenerator(&asked, true, true);
    mg->optimumKnown = false;
    m.cost = COST(2);
    // Sums are printed in thousandths and levels count from 1, so 1500 at index 0 becomes
    // [1.500:1] and 2 at index 1 becomes [0.002:2].
    m.cost.sums = {1500, 2};
    testing::internal::CaptureStdout();
    printModelCallback(mg.get(), nullptr, &m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Current model [maybe not optimal]: {pw_p}\nCost ([Weight:Level]): <[1.500:1],[0.002:2]>\n");

    // The same model now gets the heading for a proven optimum and is counted, which takes
    // answerSetsPrinted from 0 to 1.
    mg->optimumKnown = true;
    testing::internal::CaptureStdout();
    printModelCallback(mg.get(), nullptr, &m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Best model: {pw_p}\nCost ([Weight:Level]): <[1.500:1],[0.002:2]>\n");
    EXPECT_EQ(mg->answerSetsPrinted, 1);
}

TEST_F(Fixture, GroundQueryVerdicts) {
    int p = predicate("gq_p", 1);
    ATOM pa = atomOf(p, {TERM::symbol("a")});
    int a = number(pa);
    setQuery(pa);
    INTERPRETATION m = modelWith({a});
    int asked = 0;
    auto mg = emptyGenerator(&asked);

    SELECTED_FRONTEND = FRONTEND_BRAVE;
    testing::internal::CaptureStdout();
    // One model with the atom settles a ground brave query, so the callback returns false to end
    // the search. It also sets VERDICT_PRINTED, which keeps finishRun from adding a second
    // verdict.
    EXPECT_FALSE(braveCallback(mg.get(), nullptr, &m));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "gq_p(a) is bravely true.\n\n");
    EXPECT_TRUE(VERDICT_PRINTED);
    EXPECT_EQ(mg->answerSetsPrinted, 1);

    OPTIONS.witness = true;
    OPTIONS.silent = true;
    testing::internal::CaptureStdout();
    // The callback has to work without a generator; there is no counter to update then.
    braveCallback(nullptr, nullptr, &m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "gq_p(a) is bravely true, evidenced by {gq_p(a)}\n");

    SELECTED_FRONTEND = FRONTEND_CAUTIOUS;
    OPTIONS.witness = false;
    testing::internal::CaptureStdout();
    // The atom is true in m and the verdict is still false: for a ground cautious query the call
    // itself stands for a counterexample, whatever value the atom has in the model.
    EXPECT_FALSE(cautiousCallback(mg.get(), nullptr, &m));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "gq_p(a) is cautiously false.\n");
}

TEST_F(Fixture, VerdictsAtExit) {
    int p = predicate("ex_p", 0);
    setQuery(atomOf(p, {}));
    struct CASE {
        FRONTEND_KIND frontend;
        bool printed;
        int status;
        const char* expected;
    };
    // With no verdict printed during the search, the end of the run decides: no witness makes a
    // brave query false, no counterexample makes a cautious one true. A verdict already given, a
    // nonzero status or the plain front end must print nothing.
    const CASE cases[] = {
        {FRONTEND_BRAVE, false, 0, "ex_p is bravely false.\n"},
        {FRONTEND_CAUTIOUS, false, 0, "ex_p is cautiously true.\n"},
        {FRONTEND_CAUTIOUS, true, 0, ""},
        {FRONTEND_BRAVE, false, 1, ""},
        {FRONTEND_PLAIN, false, 0, ""},
    };
    for (const CASE& c : cases) {
        // Set again for each case because finishRun clears QUERY.
        setQuery(atomOf(p, {}));
        SELECTED_FRONTEND = c.frontend;
        VERDICT_PRINTED = c.printed;
        testing::internal::CaptureStdout();
        finishRun(c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
        EXPECT_FALSE(QUERY.has_value());
    }
}

// Brave answers are the union over all models. The 7 comes from the atoms already true after
// grounding and is printed first. The models bring 2, then 1, then 2 again, and the output still
// lists 1 before 2 and each once. The atom nb_x is not a #query atom and is left out.
TEST_F(Fixture, NonGroundBraveQueryCollectsAnswers) {
    int q = predicate("#query", 1);
    int x = predicate("nb_x", 0);
    setQuery(atomOf(predicate("nb_q", 1), {TERM::variable(0)}));
    SELECTED_FRONTEND = FRONTEND_BRAVE;
    int q1 = number(atomOf(q, {TERM::integer(1)}));
    int q2 = number(atomOf(q, {TERM::integer(2)}));
    int other = number(atomOf(x, {}));
    GROUND_INTERPRETATION.trueAtoms.add(atomOf(q, {TERM::integer(7)}));
    int asked = 0;
    auto mg = emptyGenerator(&asked);

    // Before any answer set was counted (the saved model handed over after
    // an optimisation run) the accumulator does not exist yet.
    INTERPRETATION first = modelWith({q2, other});
    EXPECT_TRUE(braveCallback(mg.get(), nullptr, &first));
    ASSERT_TRUE(ANSWER_ACCUMULATOR);
    mg->answerSetsComputed = 1;
    INTERPRETATION second = modelWith({q1});
    EXPECT_TRUE(braveCallback(mg.get(), nullptr, &second));
    mg->answerSetsComputed = 2;
    EXPECT_TRUE(braveCallback(mg.get(), nullptr, &first));

    testing::internal::CaptureStdout();
    finishRun(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "7\n1\n2\n");
}

// Cautious answers are an intersection. The candidates 11 and 12 shrink to 12 with the third
// model, and the empty fourth model leaves none. The callback then returns false, since further
// models can only remove candidates.
TEST_F(Fixture, NonGroundCautiousQueryStopsWhenNoCandidateRemains) {
    int q = predicate("#query", 1);
    setQuery(atomOf(predicate("nc_q", 1), {TERM::variable(0)}));
    SELECTED_FRONTEND = FRONTEND_CAUTIOUS;
    int q1 = number(atomOf(q, {TERM::integer(11)}));
    int q2 = number(atomOf(q, {TERM::integer(12)}));
    int asked = 0;
    auto mg = emptyGenerator(&asked);
    mg->answerSetsComputed = 0;  // mended path: no counted answer set yet
    INTERPRETATION both = modelWith({q1, q2});
    EXPECT_TRUE(cautiousCallback(mg.get(), nullptr, &both));
    mg->answerSetsComputed = 1;
    EXPECT_TRUE(cautiousCallback(mg.get(), nullptr, &both));  // starts over at the first counted one
    mg->answerSetsComputed = 2;
    INTERPRETATION one = modelWith({q2});
    EXPECT_TRUE(cautiousCallback(mg.get(), nullptr, &one));
    testing::internal::CaptureStdout();
    printQueryAnswers(std::cout, nullptr, ANSWER_ACCUMULATOR.get());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("12\n"), std::string::npos);
    mg->answerSetsComputed = 3;
    INTERPRETATION none = modelWith({});
    EXPECT_FALSE(cautiousCallback(mg.get(), nullptr, &none));
}

// No callback has run, so there are no collected answers, and finishRun reports the missing model
// instead of printing an empty list.
TEST_F(Fixture, QueryWithoutAnyAnswerSet) {
    setQuery(atomOf(predicate("na_q", 1), {TERM::variable(0)}));
    SELECTED_FRONTEND = FRONTEND_BRAVE;
    testing::internal::CaptureStdout();
    finishRun(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No stable model found.\n");
}

TEST_F(Fixture, ExistentialQueryIsClosed) {
    int q = predicate("#query", 1);
    setQuery(atomOf(predicate("cl_p", 1), {TERM::variable(0)}));
    // The only variable of the query is existential, so no free position is left to list. The
    // single fact #query(4) makes the closed query true, and the verdict shows the variable as _0
    // instead of the value 4.
    EXISTENTIAL_QUERY_VARIABLES = {TERM::variable(0)};
    EXISTENTIAL_QUERY_POSITIONS = 1;
    SELECTED_FRONTEND = FRONTEND_BRAVE;
    ATOMSET facts;
    facts.add(atomOf(q, {TERM::integer(4)}));
    testing::internal::CaptureStdout();
    printQueryAnswers(std::cout, &facts, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cl_p(_0) is bravely true.\n");
    testing::internal::CaptureStdout();
    // Without facts and without collected answers there is nothing to prove the query, and this
    // function stays silent.
    printQueryAnswers(std::cout, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
