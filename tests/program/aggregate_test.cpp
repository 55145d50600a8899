/*
 * Checks the bounds that aggregate functions keep while elements are undecided, the guard tests
 * that rest on those bounds, and the tables in which ground sets and functions are shared.
 * addPossible announces an element and decide settles it as true or false, which narrows lower and
 * upper. Since upper stops at INT_MAX, upperBound() uses PAST_INT_MAX to tell a larger value
 * apart. Tests that look at the least product of open elements call finalizeBounds between the two
 * phases, and tests that count table entries clear the tables first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program/aggregate.h"
#include "program/ground.h"
#include "program/print.h"

namespace {

TERM I(int n) { return TERM::integer(n); }

// The conjunction is left empty because the tests feed the elements by hand. The result is null
// for a kind that has no function class.
std::unique_ptr<AGGREGATEFUNCTION> make(int kind) { return makeAggregateFunction(kind, {TERM::variable(0)}, {}); }

// Feeds possible elements, then decides some: (value, +1 true / -1 false).
void run(AGGREGATEFUNCTION& f, std::initializer_list<int> possible, std::initializer_list<std::pair<int, int>> decided) {
    for (int v : possible) f.addPossible(I(v));
    for (auto [v, d] : decided) f.decide(I(v), d > 0);
}

}  // namespace

TEST(AggregateFunctions, InitialBoundsAndKinds) {
    // With no elements, the upper bound is the neutral value of the operation, 0 for a count or
    // sum and 1 for a product. A minimum or maximum has no such value, so both of its bounds start
    // at INT_MIN and isUnset() tells this state from a real bound.
    struct Case {
        int kind, lower, upper;
        bool unset;
    } cases[] = {{AGG_COUNT, 0, 0, false},     {AGG_SUM, 0, 0, false},          {AGG_TIMES, 0, 1, false},
                 {AGG_MIN, INT_MIN, INT_MIN, true}, {AGG_MAX, INT_MIN, INT_MIN, true}};
    for (const Case& c : cases) {
        auto f = make(c.kind);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->lower, c.lower) << c.kind;
        EXPECT_EQ(f->upper, c.upper) << c.kind;
        EXPECT_EQ(f->isUnset(), c.unset) << c.kind;
        // Clones keep the class and the bounds; reset restores them.
        f->addPossible(I(2));
        f->decide(I(2), true);
        auto g = cloneAggregateFunction(f.get());
        EXPECT_EQ(g->kind, c.kind);
        EXPECT_EQ(g->lower, f->lower);
        EXPECT_EQ(g->upper, f->upper);
        g->reset();
        EXPECT_EQ(g->lower, c.lower);
        EXPECT_EQ(g->upper, c.upper);
    }
    EXPECT_EQ(make(AGG_ANY), nullptr);
    EXPECT_EQ(make(AGG_AVG), nullptr);
    EXPECT_EQ(cloneAggregateFunction(nullptr), nullptr);
}

TEST(AggregateFunctions, BoundsUnderDecisions) {
    auto count = make(AGG_COUNT);
    // One true element gives the lower bound 1; three possible less one failed give the upper
    // bound 2.
    run(*count, {1, 2, 3}, {{1, 1}, {2, -1}});
    EXPECT_EQ(count->lower, 1);
    EXPECT_EQ(count->upper, 2);

    auto sum = make(AGG_SUM);
    // Only 4 is certain, and 1 may still join it, so the sum lies between 4 and 5.
    run(*sum, {1, 2, 4}, {{4, 1}, {2, -1}});
    EXPECT_EQ(sum->lower, 4);
    EXPECT_EQ(sum->upper, 5);

    auto min = make(AGG_MIN);
    min->addPossible(I(3));
    // The smallest possible element limits the minimum from below. As long as no element is true,
    // nothing limits it from above.
    EXPECT_EQ(min->lower, 3);
    EXPECT_EQ(min->upper, INT_MAX);
    // A true 5 caps the minimum at 5, and the open 3 can still lower it.
    min->decide(I(5), true);
    EXPECT_EQ(min->lower, 3);
    EXPECT_EQ(min->upper, 5);
    EXPECT_FALSE(min->isUnset());

    auto max = make(AGG_MAX);
    EXPECT_TRUE(max->isUnset());
    max->addPossible(I(7));
    EXPECT_FALSE(max->isUnset());
    // The mirror image of the minimum: possible elements limit the maximum from above, true ones
    // from below.
    EXPECT_EQ(max->lower, INT_MIN);
    EXPECT_EQ(max->upper, 7);
    max->decide(I(4), true);
    EXPECT_EQ(max->lower, 4);
    EXPECT_EQ(max->upper, 7);
    // Changing the possible maximum must leave the maximum of the true elements alone.
    max->setMaxPossible(INT_MIN);
    EXPECT_EQ(max->getMaxPossible(), INT_MIN);
    EXPECT_EQ(max->getMaxTrue(), 4);
}

TEST(AggregateFunctions, TimesWithZeroElement) {
    auto f = make(AGG_TIMES);
    // The set receives the same elements as the function, so that the two agree when
    // finalizeBounds runs.
    f->groundSet = std::make_unique<GROUND_SET_BUILDER>();
    for (int v : {2, 3, 0}) {
        f->addPossible(I(v));
        f->groundSet->insert(I(v), v);
    }
    // The greatest product leaves the 0 out: 2 * 3 = 6.
    EXPECT_EQ(f->upper, 6);
    f->finalizeBounds();
    EXPECT_EQ(f->lower, 0);  // the smallest element is 0
    f->decide(I(2), true);
    f->decide(I(0), false);
    EXPECT_EQ(f->lower, 2);  // the product of the true elements
    // The 3 is still open and can raise the product from 2 to 6.
    EXPECT_EQ(f->upper, 6);

    // Without a zero element the product is certain at once.
    auto g = make(AGG_TIMES);
    // No elements leave the empty product, which is 1.
    g->finalizeBounds();
    EXPECT_EQ(g->lower, 1);
    EXPECT_EQ(g->upper, 1);
}

// The bounds of "#times" are the least and the greatest product over the
// ways the undecided elements may still go, after every decision, in
// every order and with every outcome: elements 0 among others, several of
// them, and products past 32 bits (the upper bound then stands for "more").
TEST(AggregateFunctions, TimesBoundsExactInEveryOrder) {
    constexpr int64_t PAST = AGGREGATEFUNCTION::PAST_INT_MAX;
    // The large weights take products past 32 bits: 999999999 * 3 is 2999999997. Sets with several
    // zeros check that the product stays at 0 until the last true zero is ruled out.
    const std::vector<std::vector<int>> weightSets = {
        {0, 0},          {0, 0, 0, 2},       {0, 3, 0, 1, 2}, {3, 0, 2, 0, 0},
        {2, 3, 1},       {0, 999999999, 0, 3}, {0},            {999999999, 999999998, 0, 0},
    };
    enum { OPEN, IN, OUT };
    for (const std::vector<int>& weights : weightSets) {
        const int n = static_cast<int>(weights.size());
        // Tuple keys (weight, index): equal weights stay distinct elements.
        std::vector<TERM> keys;
        for (int i = 0; i < n; ++i) {
            TERM values[2] = {I(weights[i]), I(i)};
            keys.push_back(makeElementKey(values, 2));
        }
        // The least and greatest products over the completions of `state`.
        auto extremes = [&](const std::vector<int>& state) {
            // Weights are not negative, so the first completion that fits replaces both starting
            // values. One always fits, namely the decided elements as they are.
            int64_t least = INT64_MAX, most = -1;
            // Bit i of m says whether element i is true. For two elements with the first true and
            // the second open, m = 1 and m = 3 fit, while 0 and 2 are skipped.
            for (uint32_t m = 0; m < (1u << n); ++m) {
                bool fits = true;
                int64_t product = 1;
                for (int i = 0; i < n && fits; ++i) {
                    bool in = (m >> i) & 1;
                    fits = state[i] == OPEN || in == (state[i] == IN);
                    // The product is cut after each factor, so one past the range stays there, yet
                    // a 0 that follows still brings it down to 0.
                    if (in) product = std::min<int64_t>(product * weights[i], PAST);
                }
                if (!fits) continue;
                least = std::min(least, product);
                most = std::max(most, product);
            }
            // Only the least product is cut to INT_MAX, because lower stands there for a value
            // past the range while upperBound() reports PAST_INT_MAX.
            return std::pair<int64_t, int64_t>(std::min<int64_t>(least, INT_MAX), most);
        };
        std::vector<int> order(n);
        // next_permutation visits all orders only if it starts from the ascending one. Five
        // elements give 120 orders with 32 outcomes each.
        for (int i = 0; i < n; ++i) order[i] = i;
        do {
            // Bit i fixes in advance how element i will be decided, whatever its place in the
            // order.
            for (uint32_t outcome = 0; outcome < (1u << n); ++outcome) {
                auto f = make(AGG_TIMES);
                f->groundSet = std::make_unique<GROUND_SET_BUILDER>();
                for (int i = 0; i < n; ++i) {
                    f->groundSet->insert(keys[i], i);
                    f->addPossible(keys[i]);
                }
                // Has to follow the last addPossible, since the bounds are already compared at
                // step 0, before any decision.
                f->finalizeBounds();
                std::vector<int> state(n, OPEN);
                std::string trace;
                // One comparison more than there are decisions: the bounds must hold before the
                // first one and after each.
                for (int step = 0; step <= n; ++step) {
                    auto [least, most] = extremes(state);
                    ASSERT_EQ(f->lower, least) << "weights " << ::testing::PrintToString(weights) << trace;
                    ASSERT_EQ(f->upperBound(), most) << "weights " << ::testing::PrintToString(weights) << trace;
                    if (step == n) break;
                    int i = order[step];
                    bool in = (outcome >> i) & 1;
                    state[i] = in ? IN : OUT;
                    f->decide(keys[i], in);
                    trace += ", " + std::to_string(weights[i]) + (in ? " true" : " false");
                }
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(AggregateFunctionsDeath, NonIntegerElementEndsTheRun) {
    auto f = make(AGG_SUM);
    // The call runs in a child process, so the exit does not end the test program.
    EXPECT_EXIT(f->addPossible(TERM::symbol("a")), ::testing::ExitedWithCode(1),
                "Error: free variables inside the #sum aggregate must only be instantiated with integer values.");
    // A count never reads the values.
    auto c = make(AGG_COUNT);
    c->addPossible(TERM::symbol("a"));
    EXPECT_EQ(c->upper, 1);
}

TEST(AggregateFunctionsDeath, BoundsStayInTheIntegerRange) {
    constexpr int MAX = INT32_MAX;
    auto sum = make(AGG_SUM);
    // The two elements are 1147483648 and 999999999, which add up to exactly INT_MAX. This is the
    // largest sum that is not yet past the range, so upperBound() must give the number itself.
    run(*sum, {MAX - 999999999, 999999999}, {{999999999, 1}});
    EXPECT_EQ(sum->upper, MAX);
    EXPECT_EQ(sum->upperBound(), MAX);
    EXPECT_EQ(sum->lower, 999999999);
    sum->decide(I(MAX - 999999999), true);
    EXPECT_EQ(sum->lower, MAX);
    // Past the range the true value stands at INT_MAX.
    sum->decide(I(1), true);
    EXPECT_EQ(sum->lower, MAX);
    // Unlike the bounds, which stop at INT_MAX, checkedValue ends the run for a value just one
    // above it.
    EXPECT_EXIT(sum->checkedValue(int64_t{MAX} + 1), ::testing::ExitedWithCode(1),
                "Error: the value of the #sum aggregate exceeds the integer range \\(at most 2147483647\\)\\.");

    auto times = make(AGG_TIMES);
    times->addPossible(I(MAX));
    times->addPossible(I(1));
    EXPECT_EQ(times->upper, MAX);
    times->finalizeBounds();
    times->decide(I(MAX), true);
    EXPECT_EQ(times->lower, MAX);
    // Losing a factor 1 leaves the product as it was.
    times->decide(I(1), false);
    EXPECT_EQ(times->upper, MAX);
    EXPECT_EQ(times->upperBound(), MAX);
    // Twice INT_MAX is past the range, so the lower bound stands still.
    times->decide(I(2), true);
    EXPECT_EQ(times->lower, MAX);
    // Nothing brings it down but a true 0.
    times->decide(I(0), true);
    EXPECT_EQ(times->lower, 0);
}

// The possible elements may reach past 32 bits while the true ones stay
// within them: the upper bound stands for "more" there (upperBound) and
// compares as INT_MAX (upper, upperWithout), and comes back exactly as
// elements fail. A true value past the range stands at INT_MAX.
TEST(AggregateFunctionsDeath, UpperBoundsPastTheIntegerRange) {
    constexpr int MAX = INT32_MAX;
    constexpr int64_t PAST = AGGREGATEFUNCTION::PAST_INT_MAX;
    auto sum = make(AGG_SUM);
    // All four add up to 2999999997. Without 999999999 that is 1999999998, which fits again;
    // without 3 it is 2999999994, which does not, so upperWithout gives INT_MAX.
    run(*sum, {999999999, 999999998, 999999997, 3}, {{3, 1}});
    EXPECT_EQ(sum->upperBound(), PAST);
    EXPECT_EQ(sum->upperWithout(999999999), 1999999998);
    EXPECT_EQ(sum->upper, MAX);
    EXPECT_EQ(sum->upperWithout(3), MAX);
    // 2999999997 less 999999998 is 1999999999, back in range and exact. A sum that had merely been
    // cut off at INT_MAX could not return to this value.
    sum->decide(I(999999998), false);
    EXPECT_EQ(sum->upperBound(), 1999999999);
    EXPECT_EQ(sum->upperWithout(999999999), 1000000000);
    // The true elements are now 3 and 999999999, together 1000000002.
    sum->decide(I(999999999), true);
    EXPECT_EQ(sum->lower, 1000000002);
    sum->decide(I(999999997), false);
    // Fills the sum up to exactly INT_MAX, so that the next true element, 1, steps over the edge.
    sum->decide(I(MAX - 1000000002), true);
    EXPECT_EQ(sum->lower, MAX);
    sum->decide(I(1), true);
    EXPECT_EQ(sum->lower, MAX);

    // Far past 64 bits, and back.
    auto times = make(AGG_TIMES);
    for (int v : {999999999, 999999998, 999999997, 2, 1}) times->addPossible(I(v));
    times->finalizeBounds();
    EXPECT_EQ(times->lower, 1);
    EXPECT_EQ(times->upperBound(), PAST);
    EXPECT_EQ(times->upperWithout(2), MAX);
    EXPECT_EQ(times->upperWithout(1), MAX);
    // The remaining product 999999999 * 999999997 * 2 is still past the range. Taking out
    // 999999997 leaves 1999999998, which is exact again.
    times->decide(I(999999998), false);
    EXPECT_EQ(times->upperBound(), PAST);
    EXPECT_EQ(times->upperWithout(999999997), 1999999998);
    EXPECT_EQ(times->upperWithout(2), MAX);
    times->decide(I(1), false);
    // Leaves 999999999 * 2 = 1999999998. The product comes back exactly although it had been far
    // out of range, and upperPast is 0 once it fits.
    times->decide(I(999999997), false);
    EXPECT_EQ(times->upperBound(), 1999999998);
    EXPECT_EQ(times->upperPast, 0);
    EXPECT_EQ(times->upperWithout(2), 999999999);
    times->decide(I(999999999), true);
    times->decide(I(2), true);
    EXPECT_EQ(times->lower, 1999999998);

    // A true element 0 makes any product 0, even one past the range.
    auto zero = make(AGG_TIMES);
    zero->addPossible(I(0));
    for (int v : {999999999, 3}) {
        zero->addPossible(I(v));
        zero->decide(I(v), true);
    }
    // The true elements multiply to 2999999997, held as a marker for any product past the range.
    // The open 0 can still cancel it, so it must not yet count as the final value.
    EXPECT_EQ(static_cast<TIMESFUNCTION&>(*zero).product, TIMESFUNCTION::PAST_PRODUCT);
    EXPECT_EQ(zero->upperBound(), PAST);
    // Copying the function lets both outcomes of the element 0 be tried from the same state.
    auto zeroTrue = cloneAggregateFunction(zero.get());
    zeroTrue->decide(I(0), true);
    EXPECT_EQ(zeroTrue->lower, 0);
    EXPECT_EQ(zeroTrue->upperBound(), 0);
    // With the 0 ruled out, the large product becomes certain and the lower bound goes to INT_MAX.
    zero->decide(I(0), false);
    EXPECT_EQ(zero->lower, MAX);
}

TEST(AggregateAtoms, GuardTests) {
    AGGREGATE_ATOM a;
    a.function = make(AGG_COUNT);
    // The bounds are set by hand: the count will turn out to be 1 or 2.
    a.function->lower = 1;
    a.function->upper = 2;
    auto with = [&](int lo, bool li, int hi, bool hinc) {
        a.lowerGuard = I(lo);
        a.lowerInclusive = li;
        a.upperGuard = I(hi);
        a.upperInclusive = hinc;
    };
    // Satisfied means that every value still possible meets both guards, violated that none does.
    // The guards are constants here, so no substitution is needed.
    with(1, true, 2, true);
    EXPECT_TRUE(isAggregateSatisfied(a, nullptr));
    EXPECT_FALSE(isAggregateViolated(a, nullptr));
    // Even the upper bound 2 stays below the lower guard 3.
    with(3, true, 5, true);
    EXPECT_TRUE(isAggregateViolated(a, nullptr));
    // A count of 2 would meet the guards and a count of 1 would not, so neither test may answer
    // yes.
    with(2, true, 5, true);
    EXPECT_FALSE(isAggregateViolated(a, nullptr));
    EXPECT_FALSE(isAggregateSatisfied(a, nullptr));
    with(2, false, 3, false);  // no integer strictly between
    EXPECT_TRUE(isAggregateViolated(a, nullptr));
    // A variable guard reads the substitution.
    SUBSTITUTION s;
    // Now the guards read 0 and 2, and both 1 and 2 lie between them.
    s[0] = I(0);
    a.lowerGuard = TERM::variable(0);
    a.lowerInclusive = true;
    a.upperGuard = I(2);
    a.upperInclusive = true;
    EXPECT_TRUE(isAggregateSatisfied(a, s.data()));
    // A guard that is not an integer cannot be met.
    s[0] = TERM::symbol("a");
    EXPECT_FALSE(isAggregateSatisfied(a, s.data()));
}

TEST(AggregateAtoms, InstanceMakesGuardsInclusive) {
    AGGREGATE_ATOM a;
    CONJUNCTION c;
    // Variable 0 is the aggregate's own and gets no value in the substitution. Variable 1 comes
    // from outside and occurs both in the element atom and as the lower guard.
    c.add(LITERAL(ATOM(PREDICATE_TABLE.insert("aggt_p", 2, PRED_EDB).index, TERMS{TERM::variable(0), TERM::variable(1)}), true));
    a.function = makeAggregateFunction(AGG_COUNT, {TERM::variable(0)}, c);
    a.lowerGuard = TERM::variable(1);
    a.lowerInclusive = false;
    a.upperGuard = I(5);
    a.upperInclusive = false;
    SUBSTITUTION s;
    s[1] = I(1);
    auto g = instantiateAggregateAtom(a, s.data(), 0);
    // "1 <" becomes "2 <=", and "< 5" becomes "<= 4".
    EXPECT_EQ(g->lowerGuard, I(2));
    EXPECT_TRUE(g->lowerInclusive);
    EXPECT_EQ(g->upperGuard, I(4));
    EXPECT_TRUE(g->upperInclusive);
    ASSERT_EQ(g->function->conjunction.size(), 1u);
    EXPECT_FALSE(g->function->conjunction[0].negative);
    // The outer value is put into the conjunction as well, so the instance no longer depends on
    // the substitution for it.
    EXPECT_EQ(g->function->conjunction[0].atom.arguments[1], I(1));
}

TEST(AggregateAtoms, InterningSharesEqualFunctionsAndHashesByContent) {
    clearAggregateTables();
    int p = PREDICATE_TABLE.insert("aggt_q", 1, PRED_IDB).index;
    int count = PREDICATE_TABLE.insert("#count", 0, PRED_AGGREGATE).index;
    // Each call builds a function and a set of its own, so two atoms can get the same number only
    // by comparison of their contents.
    auto groundAtom = [&](int element, int lower) {
        auto g = std::make_unique<AGGREGATE_ATOM>();
        g->function = make(AGG_COUNT);
        g->function->conjunction = CONJUNCTION();
        g->function->groundSet = std::make_unique<GROUND_SET_BUILDER>();
        int id = GROUND_ATOM_TABLE.getId(ATOM(p, TERMS{I(element)}));
        g->function->groundSet->insert(I(element), id);
        g->function->lower = lower;
        g->function->upper = lower + 1;
        g->lowerGuard = I(1);
        g->upperGuard = I(1);
        return ATOM(count, std::move(g));
    };
    // b repeats a, c has another element, and d has the same element with bounds 1 and 2 instead
    // of 0 and 1.
    ATOM a = groundAtom(1, 0), b = groundAtom(1, 0), c = groundAtom(2, 0), d = groundAtom(1, 1);
    // The number is given while the atom still owns its function. The lookup after registration
    // must find the same one, so hash and comparison may not depend on where the function is held.
    int na = GROUND_ATOM_TABLE.getId(a);
    EXPECT_EQ(GROUND_ATOM_TABLE.getId(b), na);
    EXPECT_NE(GROUND_ATOM_TABLE.getId(c), na);
    EXPECT_NE(GROUND_ATOM_TABLE.getId(d), na);
    for (ATOM* x : {&a, &b, &c, &d}) registerGroundAggregate(*x->aggregate);
    EXPECT_EQ(a.aggregate->functionIndex, b.aggregate->functionIndex);
    EXPECT_NE(a.aggregate->functionIndex, c.aggregate->functionIndex);
    // Same set, other certain part: another function.
    EXPECT_NE(a.aggregate->functionIndex, d.aggregate->functionIndex);
    // Four atoms were registered, but a and b share one entry.
    EXPECT_EQ(AGGREGATE_FUNCTION_TABLE.size(), 3u);
    // Registration hands the function over to the table; from then on the atom reaches it through
    // functionIndex.
    EXPECT_EQ(a.aggregate->function, nullptr);
    // The registered atom still finds its number, and prints its elements.
    EXPECT_EQ(GROUND_ATOM_TABLE.find(a), na);
    std::ostringstream os;
    os << a;
    EXPECT_EQ(os.str(), "1 <= #count{<1:aggt_q(1)>} <= 1");
    // A second registration changes nothing.
    int index = a.aggregate->functionIndex;
    registerGroundAggregate(*a.aggregate);
    EXPECT_EQ(a.aggregate->functionIndex, index);
}

// Elements over several aggregation variables are keyed by the whole tuple:
// tuples sharing their first value stay distinct elements, a set orders them
// by that first value (the weight), and the functions read only the weight.
TEST(AggregateFunctions, TupleElementsKeyedByTheWholeTuple) {
    TERM a = TERM::symbol("a"), b = TERM::symbol("b");
    auto key = [](TERM x, TERM y) {
        TERM v[2] = {x, y};
        return makeElementKey(v, 2);
    };
    TERM one = I(1);
    // Keeping a single value unwrapped means that functions over one variable work on plain
    // integers.
    EXPECT_EQ(makeElementKey(&one, 1), I(1));  // one variable: the value itself
    EXPECT_TRUE(isElementTuple(key(I(2), a)));
    EXPECT_EQ(key(I(2), a), key(I(2), a));
    EXPECT_NE(key(I(2), a), key(I(2), b));
    EXPECT_EQ(elementWeight(key(I(3), b)), I(3));

    GROUND_SET_BUILDER builder;
    // Inserted against the final order, so the order seen below must come from the set itself.
    builder.insert(key(I(5), a), 1);
    builder.insert(key(I(2), b), 2);
    builder.insert(key(I(2), a), 3);
    builder.insert(key(I(2), a), 4);  // the same tuple: kept once, with its first atom
    const GROUND_SET& set = builder.view();
    ASSERT_EQ(set.size(), 3u);
    std::vector<int> weights, atoms;
    for (const auto& [k, atom] : set) {
        weights.push_back(elementWeight(k).intValue());
        atoms.push_back(atom);
    }
    // Equal weights are ordered by the rest of the tuple: (2,a) with atom 3 precedes (2,b) with
    // atom 2, and (5,a) with atom 1 comes last.
    EXPECT_EQ(weights, (std::vector<int>{2, 2, 5}));
    EXPECT_EQ(atoms, (std::vector<int>{3, 2, 1}));

    auto sum = make(AGG_SUM);
    auto max = make(AGG_MAX);
    for (const auto& [k, atom] : set) {
        sum->addPossible(k);
        max->addPossible(k);
    }
    // 2 + 2 + 5: both tuples of weight 2 count, whereas a set of bare weights would give 7.
    EXPECT_EQ(sum->upper, 9);
    EXPECT_EQ(max->upper, 5);
    sum->decide(key(I(2), a), true);
    sum->decide(key(I(2), b), true);
    EXPECT_EQ(sum->lower, 4);
}

// A set being built takes its elements in any order and with repeated keys;
// read, it is ordered by key with the first atom of each key. Interned sets
// share an entry by content, and the entries stay readable while many more
// sets (more than one block of the element pool) are interned after them.
TEST(AggregateSets, BuilderOrderAndInterning) {
    clearAggregateTables();
    auto build = [](std::initializer_list<std::pair<int, int>> elements) {
        GROUND_SET_BUILDER b;
        for (auto [key, atom] : elements) b.insert(I(key), atom);
        return b;
    };
    auto contents = [](const GROUND_SET& s) {
        std::vector<std::pair<int, int>> out;
        for (const auto& [key, atom] : s) out.emplace_back(key.intValue(), atom);
        return out;
    };
    // Key 1 comes twice, with atoms 10 and 11, and 10 must win because it came first.
    GROUND_SET_BUILDER a = build({{5, 50}, {1, 10}, {3, 30}, {1, 11}, {2, 20}});
    const std::vector<std::pair<int, int>> expected{{1, 10}, {2, 20}, {3, 30}, {5, 50}};
    EXPECT_EQ(contents(a.view()), expected);
    // Copied after the original has been read, so the copy must take over the sorted contents.
    GROUND_SET_BUILDER copy(a);
    EXPECT_EQ(contents(copy.view()), expected);
    std::vector<int> reversed;
    for (auto it = a.view().rbegin(); it != a.view().rend(); ++it) reversed.push_back(it->first.intValue());
    EXPECT_EQ(reversed, (std::vector<int>{5, 3, 2, 1}));

    // The empty set has the fixed index 0, so the first set stored after clearing the tables gets
    // 1.
    EXPECT_EQ(internGroundSet(GROUND_SET()), 0);
    int first = internGroundSet(a.view());
    EXPECT_EQ(first, 1);
    // The same elements in another order find the existing entry, while a single different atom,
    // 31 for 30, makes a new one.
    EXPECT_EQ(internGroundSet(build({{3, 30}, {2, 20}, {5, 50}, {1, 10}}).view()), first);
    EXPECT_NE(internGroundSet(build({{1, 10}, {2, 20}, {3, 31}, {5, 50}}).view()), first);
    constexpr int SETS = 3000, SIZE = 100;
    std::vector<int> index;
    for (int s = 0; s < SETS; ++s) {
        GROUND_SET_BUILDER b;
        // The atom number differs from set to set, so none of the 3000 sets shares an entry and
        // 300000 elements are stored.
        for (int k = 0; k < SIZE; ++k) b.insert(I(k), 1000 + s);
        index.push_back(internGroundSet(b.view()));
    }
    // The oldest entry is read only now, when all the later sets are in place.
    EXPECT_EQ(contents(GROUND_SET_TABLE[static_cast<size_t>(first)]), expected);
    for (int s = 0; s < SETS; ++s) {
        const GROUND_SET& set = GROUND_SET_TABLE[static_cast<size_t>(index[static_cast<size_t>(s)])];
        ASSERT_EQ(set.size(), static_cast<size_t>(SIZE));
        EXPECT_EQ(set.begin()->second, 1000 + s);
        EXPECT_EQ(set.rbegin()->first, I(SIZE - 1));
    }
    clearAggregateTables();
}
