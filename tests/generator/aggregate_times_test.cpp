// The bounds of a "#times" aggregate in the search: exact after every
// element decided, whatever the order (elements 0 among them), and back to
// what they were when a level is undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/aggregates.h"
#include "generator/model_generator.h"
#include "generator_probe.h"
#include "program/aggregate.h"
#include "program/atom.h"
#include "program/options.h"
#include "program/predicate.h"

namespace {

constexpr int64_t PAST = AGGREGATEFUNCTION::PAST_INT_MAX;

// The other tests of this binary number their atoms from 0 without the
// ground-atom table; the atoms here are numbered above all of theirs, so
// that none of theirs is taken for an aggregate atom of these.
constexpr int FIRST_ATOM = 4096;

int plainAtom(const std::string& name) { return GROUND_ATOM_TABLE.getId(ATOM(name.c_str(), nullptr, PRED_IDB)); }

// Per element i: e(i) v c(i). The aggregate atom z is
// #times{W, i : e(i)} < 1 over the weights.
struct TIMES_PROGRAM {
    std::vector<int> elements;
    int zero = -1;
    std::vector<GROUND_RULE> rules;
};

TIMES_PROGRAM timesProgram(const std::string& tag, const std::vector<int>& weights) {
    while (GROUND_ATOM_TABLE.size() < FIRST_ATOM) plainAtom("times_filler" + std::to_string(GROUND_ATOM_TABLE.size()));
    TIMES_PROGRAM p;
    auto g = std::make_unique<AGGREGATE_ATOM>();
    g->function = makeAggregateFunction(AGG_TIMES, {TERM::variable(0), TERM::variable(1)}, {});
    g->function->groundSet = std::make_unique<GROUND_SET_BUILDER>();
    for (size_t i = 0; i < weights.size(); ++i) {
        const int e = plainAtom(tag + "_e" + std::to_string(i));
        const int c = plainAtom(tag + "_c" + std::to_string(i));
        p.elements.push_back(e);
        GROUND_RULE r;
        r.head = {e, c};
        p.rules.push_back(std::move(r));
        TERM values[2] = {TERM::integer(weights[i]), TERM::integer(static_cast<int>(i))};
        TERM key = makeElementKey(values, 2);
        g->function->groundSet->insert(key, e);
        g->function->addPossible(key);
    }
    g->function->finalizeBounds();
    g->lowerGuard = TERM::integer(0);
    g->upperGuard = TERM::integer(0);
    registerGroundAggregate(*g);
    const int predicate = PREDICATE_TABLE.insert(aggregateKindName(AGG_TIMES), 0, PRED_AGGREGATE).index;
    p.zero = GROUND_ATOM_TABLE.getId(ATOM(predicate, std::move(g)));
    // z in a body, so that the search handles it.
    GROUND_RULE r;
    r.head = {plainAtom(tag + "_h")};
    r.body.add(groundLiteral(p.zero, false));
    r.hasBody = true;
    p.rules.push_back(std::move(r));
    return p;
}

struct BOUNDS {
    int64_t lower, upper;
    bool operator==(const BOUNDS&) const = default;
};

std::ostream& operator<<(std::ostream& os, const BOUNDS& b) { return os << "[" << b.lower << ", " << b.upper << "]"; }

// The least and the greatest product over the ways the undecided elements
// may go (the least as guards compare it, the greatest up to PAST).
BOUNDS expected(const std::vector<int>& weights, const std::vector<int>& value) {
    const size_t n = weights.size();
    BOUNDS b{INT64_MAX, -1};
    for (uint32_t m = 0; m < (1u << n); ++m) {
        bool fits = true;
        int64_t product = 1;
        for (size_t i = 0; i < n && fits; ++i) {
            const bool in = (m >> i) & 1;
            fits = value[i] == TV_UNDEFINED || in == (value[i] != TV_FALSE);
            if (in) product = std::min<int64_t>(product * weights[i], PAST);
        }
        if (!fits) continue;
        b.lower = std::min(b.lower, product);
        b.upper = std::max(b.upper, product);
    }
    b.lower = std::min<int64_t>(b.lower, INT_MAX);
    return b;
}

struct ORDER_CASE {
    const char* name;
    std::vector<int> weights;
    std::vector<std::pair<int, bool>> steps;  // (element, made true), one level each
};

}  // namespace

TEST(TimesAggregateSearch, BoundsExactInEveryOrderAndRestoredByUndo) {
    const std::vector<ORDER_CASE> cases = {
        {"one 0 false, then the other true", {0, 0}, {{0, false}, {1, true}}},
        {"the other way round", {0, 0}, {{1, false}, {0, true}}},
        {"both 0 false", {0, 0}, {{0, false}, {1, false}}},
        {"a true 0 first", {0, 0, 3}, {{1, true}, {0, false}, {2, true}}},
        {"0s false around a true weight", {0, 0, 0, 2}, {{0, false}, {3, true}, {1, false}, {2, true}}},
        {"the last 0 decides", {0, 0, 0, 2}, {{3, true}, {0, false}, {1, false}, {2, false}}},
        {"weights before the 0s", {0, 3, 0, 1, 2}, {{1, true}, {4, true}, {0, false}, {3, false}, {2, true}}},
        {"past 32 bits, then 0s false", {0, 999999999, 0, 3}, {{1, true}, {3, true}, {0, false}, {2, false}}},
        {"past 32 bits, then a 0 true", {999999999, 999999998, 0, 0}, {{2, false}, {0, true}, {1, true}, {3, true}}},
        {"no 0", {2, 3, 1}, {{1, true}, {2, false}, {0, true}}},
    };
    const OPTIONS_T saved = OPTIONS;
    for (const ORDER_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        static int serial = 0;
        TIMES_PROGRAM p = timesProgram("times" + std::to_string(serial++), c.weights);
        GROUND_ATOM_COUNT = GROUND_ATOM_TABLE.size();
        GROUND_ATOM_LIMIT = GROUND_ATOM_COUNT;
        const std::vector<GROUND_CONSTRAINT> constraints;
        const std::vector<GROUND_WEAK_CONSTRAINT> weak;
        std::vector<unsigned> criteria = {0, 2, 4, 15, 37, 7, 8, 9, 10, 11};
        std::vector<unsigned> combination(criteria.size(), 0);
        GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, criteria, combination);
        settings.headCycleFree = true;
        MODEL_GENERATOR mg(p.rules, constraints, weak, settings);
        GENERATOR_PROBE probe(mg);
        probe.start();
        ASSERT_TRUE(probe.deterministicConsequences());
        probe.startSearch();
        const GENERATOR_AGGREGATES& tables = *probe.aggregates();
        const AGGREGATE_ID k = tables.guardsOf(ATOM_ID(p.zero))->aggregate;
        auto bounds = [&]() {
            const AGGREGATEFUNCTION& f = *tables.functions[k];
            // The copy propagation compares stays with the function.
            EXPECT_EQ(tables.state[k].lower, f.lower);
            EXPECT_EQ(tables.state[k].upper, f.upper);
            return BOUNDS{f.lower, f.upperBound()};
        };
        auto values = [&]() {
            std::vector<int> v;
            for (int e : p.elements) v.push_back(probe.value(e));
            return v;
        };
        // The steps as written, then in reverse order on the same search:
        // a field left behind by the undo would show there.
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "reversed" : "as written");
            std::vector<std::pair<int, bool>> steps = c.steps;
            if (reversed) std::reverse(steps.begin(), steps.end());
            std::vector<BOUNDS> before;
            std::vector<size_t> chosen;
            ASSERT_EQ(bounds(), expected(c.weights, values()));
            for (auto [i, in] : steps) {
                SCOPED_TRACE("element " + std::to_string(i) + (in ? " true" : " false"));
                before.push_back(bounds());
                chosen.push_back(probe.chosenCount());
                probe.openLevel();
                probe.set(p.elements[static_cast<size_t>(i)], in ? TV_CHOSEN_TRUE : TV_FALSE, in);
                ASSERT_TRUE(probe.propagate());
                ASSERT_EQ(bounds(), expected(c.weights, values()));
            }
            // Every element decided: one product (INT_MAX for any past it),
            // and z holds exactly where it is 0.
            const BOUNDS last = bounds();
            EXPECT_EQ(last.lower, std::min<int64_t>(last.upper, INT_MAX));
            EXPECT_EQ(probe.value(p.zero) == TV_FALSE, last.lower != 0);
            for (size_t s = steps.size(); s-- > 0;) {
                probe.undoLevel(chosen[s]);
                EXPECT_EQ(bounds(), before[s]) << "undoing step " << s;
            }
            EXPECT_EQ(values(), std::vector<int>(c.weights.size(), TV_UNDEFINED));
        }
        probe.stopTrailing();
        probe.finish();
    }
    GROUND_ATOM_COUNT = 0;
    GROUND_ATOM_LIMIT = 0;
    OPTIONS = saved;
}
