// The costs of the lookahead records (arithmetic per level, deep copies in
// reused storage) and the weak constraints of a generator (the one-open
// lists across undone levels, forcing by the best cost).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "generator/model_generator.h"
#include "generator_probe.h"
#include "program/options.h"

namespace {

using SUMS = std::vector<uint64_t>;

HEURISTIC_COUNTERS record(RECORD_COST_POOL& pool, int32_t first, const SUMS& lookahead, const SUMS& satisfied) {
    HEURISTIC_COUNTERS r(pool);
    r.v[HC_RESOLVED] = first;
    r.v[HC_CYCLE_ATOMS_TRUE] = -first;
    for (size_t l = 0; l < lookahead.size(); ++l) r.costs.lookahead()[l] = lookahead[l];
    for (size_t l = 0; l < satisfied.size(); ++l) r.costs.satisfied()[l] = satisfied[l];
    return r;
}

SUMS lookaheadOf(const HEURISTIC_COUNTERS& r) { return SUMS(r.costs.lookahead().begin(), r.costs.lookahead().end()); }
SUMS satisfiedOf(const HEURISTIC_COUNTERS& r) { return SUMS(r.costs.satisfied().begin(), r.costs.satisfied().end()); }

TEST(RecordCosts, ArithmeticLevelByLevel) {
    RECORD_COST_POOL pool(3);
    struct CASE {
        std::string op;
        int32_t k;
        int32_t resolved;  // the first counter afterwards
        SUMS lookahead, satisfied;
    };
    // x = (3; LC 1,2,3; WS 4,5,6), y = (7; LC 10,20,30; WS 1,1,1); level 1 first.
    const std::vector<CASE> cases = {
        {"add", 0, 10, {11, 22, 33}, {5, 6, 7}},
        {"multiply", 0, 21, {10, 40, 90}, {4, 5, 6}},
        {"add none", 0, 3, {1, 2, 3}, {4, 5, 6}},
        {"multiply none", 0, 0, {1, 2, 3}, {4, 5, 6}},
        {"addScalar", 5, 8, {1, 2, 3}, {4, 5, 6}},
        {"multiplyScalar", 0, 0, {1, 2, 3}, {4, 5, 6}},
        {"multiplyScalar", -2, -6, {1, 2, 3}, {4, 5, 6}},
        {"multiplyScalar", 1, 3, {0, 2, 3}, {0, 5, 6}},
        {"multiplyScalar", 2, 6, {0, 0, 3}, {0, 0, 6}},
        {"multiplyScalar", 1024, 3072, {0, 0, 0}, {0, 0, 0}},
        {"zero", 0, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.op + " " + std::to_string(c.k));
        HEURISTIC_COUNTERS x = record(pool, 3, {1, 2, 3}, {4, 5, 6});
        const HEURISTIC_COUNTERS y = record(pool, 7, {10, 20, 30}, {1, 1, 1});
        const HEURISTIC_COUNTERS none;
        if (c.op == "add") x.add(y);
        if (c.op == "multiply") x.multiply(y);
        if (c.op == "add none") x.add(none);
        if (c.op == "multiply none") x.multiply(none);
        if (c.op == "addScalar") x.addScalar(c.k);
        if (c.op == "multiplyScalar") x.multiplyScalar(c.k);
        if (c.op == "zero") x.zero();
        EXPECT_EQ(x.v[HC_RESOLVED], c.resolved);
        EXPECT_EQ(lookaheadOf(x), c.lookahead);
        EXPECT_EQ(satisfiedOf(x), c.satisfied);
        // The other operand is never changed.
        EXPECT_EQ(lookaheadOf(y), (SUMS{10, 20, 30}));
    }
}

TEST(RecordCosts, ComparedFromTheHighestLevel) {
    RECORD_COST_POOL pool(3);
    struct CASE {
        SUMS x, y;
        int lookahead;  // LC of x against LC of y
    };
    const std::vector<CASE> cases = {
        {{5, 0, 0}, {0, 1, 0}, -1},  // a higher level outweighs any lower one
        {{0, 0, 2}, {9, 9, 1}, 1},
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{2, 2, 3}, {1, 2, 3}, 1},
        {{0, 0, UINT64_MAX}, {0, 0, 1}, 1},  // unsigned sums
    };
    for (const CASE& c : cases) {
        HEURISTIC_COUNTERS x = record(pool, 0, c.x, c.y), y = record(pool, 0, c.y, c.x);
        EXPECT_EQ(HEURISTIC_COUNTERS::compareCosts(x, y, true), c.lookahead);
        EXPECT_EQ(HEURISTIC_COUNTERS::compareCosts(x, y, false), -c.lookahead);
        EXPECT_EQ(HEURISTIC_COUNTERS::compareCosts(x, HEURISTIC_COUNTERS(), true), 0);
        EXPECT_EQ(HEURISTIC_COUNTERS::compareCosts(HEURISTIC_COUNTERS(), y, false), 0);
    }
    // The running cost becomes the lookahead cost.
    HEURISTIC_COUNTERS r(pool);
    COST running(3);
    running.sums = {4, 0, 8};
    r.setLookaheadCost(running);
    EXPECT_EQ(lookaheadOf(r), running.sums);
    EXPECT_EQ(satisfiedOf(r), (SUMS{0, 0, 0}));
    r.addSatisfiedWeight(2, 1500);
    EXPECT_EQ(satisfiedOf(r), (SUMS{0, 1500, 0}));
}

TEST(RecordCosts, CopiesAreDeepAndReuseTheirStorage) {
    RECORD_COST_POOL pool(2);
    HEURISTIC_COUNTERS source = record(pool, 1, {1, 2}, {3, 4});
    HEURISTIC_COUNTERS copy = source;
    copy.add(source);
    EXPECT_EQ(lookaheadOf(source), (SUMS{1, 2}));
    EXPECT_EQ(lookaheadOf(copy), (SUMS{2, 4}));

    // Assigned a record without costs it has none; assigned one with costs
    // it has them again.
    copy = HEURISTIC_COUNTERS();
    EXPECT_FALSE(copy.hasCosts());
    copy = source;
    EXPECT_EQ(satisfiedOf(copy), (SUMS{3, 4}));

    // A bounded candidate list filled over and over, as the lookaheads do:
    // the storage made stays at what was alive at once.
    std::vector<PT_CANDIDATE> list;
    list.reserve(8);
    size_t before = pool.slotsMade();
    for (int round = 0; round < 1000; ++round) {
        PT_CANDIDATE c;
        c.positive = source;
        c.negative = copy;
        c.hasNegative = true;
        list.insert(list.begin(), std::move(c));
        if (list.size() > 5) list.pop_back();
        if (round % 97 == 0) list.clear();
    }
    EXPECT_LE(pool.slotsMade(), before + 2 * 6);
    for (const PT_CANDIDATE& c : list) EXPECT_EQ(lookaheadOf(c.positive), (SUMS{1, 2}));

    // Without levels no record has costs.
    RECORD_COST_POOL empty(0);
    EXPECT_FALSE(HEURISTIC_COUNTERS(empty).hasCosts());
}

// ---- weak constraints of a generator ----

// A negative number -a - 1 stands for the literal "not a".
GROUND_WEAK_CONSTRAINT weakOver(const std::vector<int>& atoms, int weight, int level) {
    GROUND_WEAK_CONSTRAINT w;
    for (int a : atoms) w.body.add(a >= 0 ? groundLiteral(a, false) : groundLiteral(-a - 1, true));
    w.weight = TERM::integer(weight);
    w.level = TERM::integer(level);
    return w;
}

// Atoms 0-3 each in a disjunction with one of 4-7, so that each can be
// chosen; the weak constraints are over 0-3.
struct WEAK_FIXTURE {
    std::vector<GROUND_RULE> rules;
    std::vector<GROUND_CONSTRAINT> constraints;
    std::vector<GROUND_WEAK_CONSTRAINT> weak;
    std::unique_ptr<MODEL_GENERATOR> mg;
    std::unique_ptr<GENERATOR_PROBE> probe;
    OPTIONS_T saved = OPTIONS;

    WEAK_FIXTURE(std::vector<GROUND_WEAK_CONSTRAINT> weakConstraints, uint64_t bound, bool boundGiven)
        : weak(std::move(weakConstraints)) {
        GROUND_ATOM_COUNT = 8;
        GROUND_ATOM_LIMIT = 8;
        for (int a = 0; a < 4; ++a) {
            GROUND_RULE r;
            r.head = {a, a + 4};
            rules.push_back(std::move(r));
        }
        std::vector<unsigned> criteria = {0, 2, 4, 15, 37, 7, 8, 9, 10, 11};
        std::vector<unsigned> combination(criteria.size(), 0);
        GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, criteria, combination);
        settings.levels = 1;
        settings.costBound = COST(1);
        settings.costBound.sums[0] = bound;
        settings.callerCost = COST(1);
        settings.optimising = true;
        settings.weakConstraintsInInput = true;
        settings.costboundGiven = boundGiven;
        settings.headCycleFree = true;
        mg = std::make_unique<MODEL_GENERATOR>(rules, constraints, weak, settings);
        probe = std::make_unique<GENERATOR_PROBE>(*mg);
        probe->start();
    }
    ~WEAK_FIXTURE() {
        probe->stopTrailing();
        probe.reset();
        mg.reset();
        OPTIONS = saved;
    }
    void startSearch() {
        probe->startSearch();
        probe->weak().startOneOpenList();
    }
    std::vector<int32_t> oneOpen() const { return probe->weak().oneOpenListed(); }
};

TEST(GeneratorWeakConstraints, OneOpenListFollowsTheLevels) {
    WEAK_FIXTURE f({weakOver({0, 2}, 1, 1), weakOver({0, 3}, 1, 1), weakOver({1, 2, 3}, 1, 1), weakOver({2}, 1, 1)},
                   UINT64_MAX, false);
    ASSERT_TRUE(f.probe->deterministicConsequences());
    f.startSearch();
    // Per level: the atom chosen true, the list after it, the running cost.
    struct STEP {
        int atom;
        std::vector<int32_t> list;
        uint64_t cost;
    };
    const std::vector<STEP> steps = {
        {0, {3, 0, 1}, 0},
        {1, {3, 0, 1}, 0},
        {2, {3, 0, 1, 2}, 2},  // 2 violates the first and the last
    };
    std::vector<std::vector<int32_t>> before;
    std::vector<size_t> chosen;
    for (const STEP& s : steps) {
        SCOPED_TRACE(s.atom);
        before.push_back(f.oneOpen());
        chosen.push_back(f.probe->chosenCount());
        f.probe->openLevel();
        f.probe->set(s.atom, TV_CHOSEN_TRUE, true);
        ASSERT_TRUE(f.probe->propagate());
        EXPECT_EQ(f.oneOpen(), s.list);
        EXPECT_EQ(f.probe->interpretation().cost.sums[0], s.cost);
    }
    for (size_t i = steps.size(); i-- > 0;) {
        f.probe->undoLevel(chosen[i]);
        EXPECT_EQ(f.oneOpen(), before[i]);
        EXPECT_EQ(f.probe->interpretation().cost.sums[0], i == 0 ? 0 : steps[i - 1].cost);
    }
    // Entries of an undone level are written over by the next ones.
    f.probe->openLevel();
    f.probe->set(3, TV_CHOSEN_TRUE, false);
    ASSERT_TRUE(f.probe->propagate());
    EXPECT_EQ(f.oneOpen(), (std::vector<int32_t>{3, 1}));
    f.probe->undoLevel(0);
}

TEST(GeneratorWeakConstraints, ForcingByTheBestCost) {
    // One weak constraint on atom 2 alone; whether 2 is made false before
    // the search, by the bound and whether it is the known optimum.
    struct CASE {
        uint64_t bound;
        bool boundGiven;
        bool forced;
    };
    const std::vector<CASE> cases = {
        {1, false, true},   // violating it would reach the best cost
        {1, true, false},   // reaching a known optimum is allowed
        {0, true, true},    // exceeding it is not
        {2, false, false},
        {UINT64_MAX, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.bound) + (c.boundGiven ? " given" : ""));
        WEAK_FIXTURE f({weakOver({2}, 1, 1), weakOver({0, 1}, 5, 1)}, c.bound, c.boundGiven);
        EXPECT_EQ(f.probe->weak().wouldExceedBestCost(1), false);  // two literals open
        ASSERT_TRUE(f.probe->deterministicConsequences());
        EXPECT_EQ(f.probe->value(2) == TV_FALSE, c.forced);
        EXPECT_EQ(f.probe->value(6) == TV_MUST_BE_TRUE || isTrueValue(f.probe->value(6)), c.forced);
    }
}

TEST(GeneratorWeakConstraints, AnOpenLiteralSharedIsForcedOnce) {
    // Two weak constraints left with the same open literal, both reaching
    // the bound: forcing the first decides the second's, which then has
    // nothing left to force. Before the search (bound 1, both on atom 2
    // alone) and while it runs (bound 5, 0 chosen at cost 3, both of weight
    // 2 on atom 1).
    {
        WEAK_FIXTURE f({weakOver({2}, 1, 1), weakOver({2}, 1, 1)}, 1, false);
        ASSERT_TRUE(f.probe->deterministicConsequences());
        EXPECT_EQ(f.probe->value(2), TV_FALSE);
        EXPECT_TRUE(f.probe->value(6) == TV_MUST_BE_TRUE || isTrueValue(f.probe->value(6)));
        EXPECT_EQ(f.probe->interpretation().cost.sums[0], 0u);
    }
    {
        WEAK_FIXTURE f({weakOver({0}, 3, 1), weakOver({1}, 2, 1), weakOver({1}, 2, 1)}, 5, false);
        ASSERT_TRUE(f.probe->deterministicConsequences());
        f.startSearch();
        f.probe->openLevel();
        f.probe->set(0, TV_CHOSEN_TRUE, true);
        ASSERT_TRUE(f.probe->propagate());
        EXPECT_EQ(f.probe->value(1), TV_FALSE);
        EXPECT_TRUE(f.probe->value(5) == TV_MUST_BE_TRUE || isTrueValue(f.probe->value(5)));
        EXPECT_EQ(f.probe->interpretation().cost.sums[0], 3u);
        f.probe->undoLevel(0);
        for (int a = 0; a < 8; ++a) EXPECT_EQ(f.probe->value(a), TV_UNDEFINED) << "atom " << a;
    }
}

TEST(GeneratorWeakConstraints, PruningForcesTheWeightsThatReachTheBound) {
    // Weak constraints 0 and 1 on atom 0 (weights 1 and 2), then 3, 2 and 1
    // on atoms 1, 2 and 3, the best cost 5: choosing 0 raises the running
    // cost to 3, so the one-open weak constraints of weight 2 and more (or,
    // with the optimum known, more than 2) have their atoms made false;
    // undoing the level takes that back.
    struct CASE {
        bool boundGiven;
        std::vector<int> forcedFalse;
    };
    const std::vector<CASE> cases = {{false, {1, 2}}, {true, {1}}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.boundGiven ? "optimum known" : "strictly below");
        WEAK_FIXTURE f({weakOver({0}, 1, 1), weakOver({0}, 2, 1), weakOver({1}, 3, 1), weakOver({2}, 2, 1),
                        weakOver({3}, 1, 1)},
                       5, c.boundGiven);
        ASSERT_TRUE(f.probe->deterministicConsequences());
        f.startSearch();
        for (int a = 1; a < 4; ++a) EXPECT_EQ(f.probe->value(a), TV_UNDEFINED);
        f.probe->openLevel();
        f.probe->set(0, TV_CHOSEN_TRUE, true);
        ASSERT_TRUE(f.probe->propagate());
        EXPECT_EQ(f.probe->interpretation().cost.sums[0], 3u);
        for (int a = 1; a < 4; ++a) {
            bool expected = std::find(c.forcedFalse.begin(), c.forcedFalse.end(), a) != c.forcedFalse.end();
            EXPECT_EQ(f.probe->value(a) == TV_FALSE, expected) << "atom " << a;
        }
        f.probe->undoLevel(0);
        for (int a = 0; a < 4; ++a) EXPECT_EQ(f.probe->value(a), TV_UNDEFINED);
        EXPECT_EQ(f.oneOpen(), (std::vector<int32_t>{2, 1, 3, 0, 4}));
    }
}

TEST(GeneratorWeakConstraints, CompletingAtTheBoundFailsAsPropagationDoes) {
    // A lookahead may take a literal that completes weak constraints up to
    // the bound for failed without propagating it; that must be exactly
    // when its propagation fails. The bound is lowered after the choices,
    // as an answer set found lowers it, so that nothing was forced by it.
    // Atom 3 (where chosen) is chosen true first; "not a" is -a - 1. The
    // literals that fail: "0+" atom 0 made true, "3-" atom 3 made false.
    struct CASE {
        std::string what;
        std::vector<GROUND_WEAK_CONSTRAINT> weak;
        bool choose3;
        uint64_t best;
        bool optimumKnown;
        std::set<std::string> failing;
    };
    const auto w = weakOver;
    const std::vector<GROUND_WEAK_CONSTRAINT> twoOnZero = {w({0}, 2, 1), w({0}, 1, 1), w({1}, 3, 1), w({0, 1}, 4, 1)};
    const std::vector<CASE> cases = {
        {"two on 0 add up to the bound", twoOnZero, false, 3, false, {"0+", "1+"}},
        {"the known optimum may be reached", twoOnZero, false, 3, true, {}},
        {"past the known optimum", twoOnZero, false, 2, true, {"0+", "1+"}},
        {"one left open by a choice", {w({0, 3}, 3, 1), w({1, 3}, 1, 1), w({2}, 1, 1)}, true, 2, false, {"0+"}},
        {"the running cost counts", {w({3}, 2, 1), w({0}, 1, 1), w({1}, 2, 1)}, true, 3, true, {"1+"}},
        {"negated literals complete when false", {w({-4}, 5, 1), w({-2, 0}, 2, 1), w({2}, 1, 1)}, false, 4, false,
         {"3-"}},
        {"a weight of level 0 is not counted", {w({0}, 9, 0), w({1}, 1, 1)}, false, 0, true, {"1+"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        WEAK_FIXTURE f(c.weak, UINT64_MAX, false);
        ASSERT_TRUE(f.probe->deterministicConsequences());
        f.startSearch();
        if (c.choose3) {
            f.probe->openLevel();
            f.probe->set(3, TV_CHOSEN_TRUE, true);
            ASSERT_TRUE(f.probe->propagate());
        }
        f.probe->bestCost().sums[0] = c.best;
        f.probe->optimumKnown() = c.optimumKnown;
        std::set<std::string> failing;
        for (int a = 0; a < 4; ++a) {
            if (f.probe->value(a) != TV_UNDEFINED) continue;
            for (int value : {TV_CHOSEN_TRUE, TV_FALSE}) {
                const std::string literal = std::to_string(a) + (value == TV_FALSE ? "-" : "+");
                SCOPED_TRACE(literal);
                const OCC_LIST list(f.probe->occurrences(), value == TV_FALSE ? OCC_WEAK_NEGATIVE : OCC_WEAK_POSITIVE);
                const bool shortcut = f.probe->weak().completionReachesBound({list.begin(a), list.end(a)});
                const size_t chosen = f.probe->chosenCount();
                f.probe->openLevel();
                f.probe->set(a, value, false);
                const bool failed = !f.probe->propagate();
                f.probe->undoLevel(chosen);
                EXPECT_EQ(shortcut, failed);
                if (failed) failing.insert(literal);
            }
        }
        EXPECT_EQ(failing, c.failing);
    }
}

}  // namespace
