/*
 * Evaluates built-in predicates on small hand-made atoms and checks both the answer and the
 * binding left behind. The fixture holds one substitution; a test may preset its entries,
 * evaluation reads variables from it and writes an output into it, and the test then inspects the
 * entry. OPTIONS.maxint is global state that changes what some built-ins accept, so it has to be
 * set before an evaluation and put back afterwards. Arithmetic runs from tables of cases through
 * one helper, while enumeration is driven by hand because its progress lives in a counter kept by
 * the caller.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "program/builtin.h"
#include "program/options.h"

namespace {

// Resets the bound on both sides of a test: OPTIONS outlives the fixture, so a bound left at 10
// would make sums fail in whatever test runs next in the same process.
class BuiltinTest : public ::testing::Test {
protected:
    SUBSTITUTION s;
    void SetUp() override {
        s.clear();
        OPTIONS.maxint = -1;
    }
    void TearDown() override { OPTIONS.maxint = -1; }

    // Calls createBuiltin anew for each atom; OnePredicateOneObject checks that atoms of the same
    // id still end up with one predicate and one object.
    ATOM atom(int id, TERMS args) { return makeBuiltinAtom(createBuiltin(id), std::move(args)); }
    // Makes one first evaluation, since the counter starts at 0 on each call. Bindings go to `s`
    // and stay there after the return, which is how callers read an output.
    bool eval(int id, TERMS args) {
        ATOM a = atom(id, std::move(args));
        int counter = 0;
        return evaluateBuiltinAtom(a, s.entries, 0, &counter);
    }

    // An arithmetic built-in over its inputs, under a "#maxint" (-1: none),
    // binds its output to `result` or fails and leaves it unbound.
    struct ARITHMETIC_CASE {
        int id;
        TERMS inputs;
        int maxint;
        bool holds;
        // Not looked at when `holds` is false, so failing cases just put 0 here.
        int result;
    };
    void expectArithmetic(const std::vector<ARITHMETIC_CASE>& cases);
};

TERM I(int n) { return TERM::integer(n); }
TERM C(const char* name) { return TERM::symbol(name); }
// Variable n takes its value from s[n]; a null entry there means it is unbound.
TERM V(int n) { return TERM::variable(n); }

TEST_F(BuiltinTest, ComparisonsOrderByKindThenValue) {
    // Interned in this order, so index order differs from text order.
    TERM b = C("b"), ab = C("ab"), a = C("a");
    struct Case {
        int id;
        TERM x, y;
        bool holds;
    };
    // In the last two cases SetUp has left s[0] and s[1] null. Two unbound variables compare as
    // equal, so equality holds and "less" does not.
    const std::vector<Case> cases = {
        {BUILTIN_LESS, a, I(5), true},      // constants before integers
        {BUILTIN_LESS, I(5), a, false},
        {BUILTIN_LESS, b, ab, false},       // by text, not by index
        {BUILTIN_LESS, ab, b, true},
        {BUILTIN_GREATER, I(10), I(9), true},
        {BUILTIN_LESS_OR_EQ, I(3), I(3), true},
        {BUILTIN_GREATER_OR_EQ, I(2), I(3), false},
        {BUILTIN_EQUALITY, a, a, true},
        {BUILTIN_INEQUALITY, a, b, true},
        {BUILTIN_EQUALITY, V(0), V(1), true},  // both unbound
        {BUILTIN_LESS, V(0), V(1), false},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.id, {c.x, c.y}), c.holds) << c.id;
}

// Appends V(0) to the inputs as the output argument. The substitution is cleared for each case,
// otherwise the result of the case before would still be in s[0] and the null check after a
// failure would prove nothing. OPTIONS.maxint keeps the value of the last case on return, so a
// caller that goes on evaluating must set it again.
void BuiltinTest::expectArithmetic(const std::vector<ARITHMETIC_CASE>& cases) {
    for (const ARITHMETIC_CASE& c : cases) {
        s.clear();
        OPTIONS.maxint = c.maxint;
        TERMS args = c.inputs;
        args.push_back(V(0));
        EXPECT_EQ(eval(c.id, args), c.holds) << c.id << " " << c.inputs[0].intValue();
        if (c.holds) {
            // A failed ASSERT leaves only this helper: the remaining cases are skipped, but the
            // calling test continues after the call.
            ASSERT_TRUE(s[0].isInteger()) << c.id;
            EXPECT_EQ(s[0].intValue(), c.result) << c.id;
        } else {
            EXPECT_TRUE(s[0].isNull()) << c.id;
        }
    }
}

TEST_F(BuiltinTest, ArithmeticBindsItsOutput) {
    // The bound is inclusive: 3 * 4 = 12 holds under 12 and fails under 11. Without a bound 100000
    // * 10000 = 1000000000 still fails, being one above the fixed limit for products. Differences
    // below zero fail, as 3 - 5 does, and so does the predecessor of 0. Division drops the
    // remainder, so 7 / 2 gives 3.
    expectArithmetic({
        {BUILTIN_ADD, {I(6), I(6)}, -1, true, 12},
        {BUILTIN_ADD, {I(6), I(6)}, 10, false, 0},
        {BUILTIN_MULT, {I(100000), I(10000)}, -1, false, 0},  // above 999999999
        {BUILTIN_MULT, {I(3), I(4)}, 12, true, 12},
        {BUILTIN_MULT, {I(3), I(4)}, 11, false, 0},
        {BUILTIN_SUBT, {I(3), I(5)}, -1, false, 0},
        {BUILTIN_SUBT, {I(5), I(3)}, -1, true, 2},
        {BUILTIN_DIV, {I(7), I(2)}, -1, true, 3},
        {BUILTIN_DIV, {I(7), I(0)}, -1, false, 0},
        {BUILTIN_MOD, {I(7), I(3)}, -1, true, 1},
        {BUILTIN_MOD, {I(7), I(0)}, -1, false, 0},
        {BUILTIN_ABSDIFF, {I(3), I(8)}, -1, true, 5},
        {BUILTIN_SUCC, {I(5)}, 5, false, 0},
        {BUILTIN_SUCC, {I(4)}, 5, true, 5},
        {BUILTIN_PREC, {I(0)}, -1, false, 0},
        {BUILTIN_PREC, {I(4)}, -1, true, 3},
    });
}

TEST_F(BuiltinTest, ArithmeticWithEveryArgumentGivenTestsTheRelation) {
    EXPECT_TRUE(eval(BUILTIN_ADD, {I(2), I(3), I(5)}));
    EXPECT_FALSE(eval(BUILTIN_ADD, {I(2), I(3), I(6)}));
    // A zero divisor fails whatever third argument is offered, even 0 for the quotient or the
    // dividend 4 for the remainder.
    EXPECT_FALSE(eval(BUILTIN_DIV, {I(4), I(0), I(0)}));
    EXPECT_FALSE(eval(BUILTIN_MOD, {I(4), I(0), I(4)}));
    // 65536 * 65537 wraps to 65536 in 32 bits; it must not pass for it.
    EXPECT_FALSE(eval(BUILTIN_MULT, {I(65536), I(65537), I(65536)}));
    // An operand that is no integer makes the built-in fail; it is not an error that ends the run.
    EXPECT_FALSE(eval(BUILTIN_ADD, {C("a"), I(1), V(0)}));
    // An input may also come through the substitution: V(1) reads 4, and 5 is its successor.
    s[1] = I(4);
    EXPECT_TRUE(eval(BUILTIN_SUCC, {V(1), I(5)}));
}

TEST_F(BuiltinTest, ResultsStayInTheIntegerRange) {
    constexpr int MAX = INT32_MAX, MIN = INT32_MIN, BIG = 999999999;
    // The operations have different limits. Without a bound a sum may reach INT32_MAX, so BIG +
    // BIG = 1999999998 holds, while a product must stay within 999999999. The limit applies to the
    // result and not to the operands, hence MAX * 0 = 0 holds. Differences ignore "#maxint": MAX -
    // BIG = 1147483648 is accepted under the bound 999999999. MIN / -1 would be 2147483648, one
    // more than 32 bits can hold, and fails.
    expectArithmetic({
        {BUILTIN_SUCC, {I(MAX)}, -1, false, 0},
        {BUILTIN_SUCC, {I(MAX - 1)}, -1, true, MAX},
        {BUILTIN_SUCC, {I(BIG)}, BIG, false, 0},
        {BUILTIN_SUCC, {I(BIG - 1)}, BIG, true, BIG},
        {BUILTIN_SUCC, {I(BIG)}, -1, true, BIG + 1},
        {BUILTIN_PREC, {I(MAX)}, -1, true, MAX - 1},
        {BUILTIN_PREC, {I(MAX)}, BIG, true, MAX - 1},  // only the lower end is checked
        {BUILTIN_ADD, {I(MAX), I(0)}, -1, true, MAX},
        {BUILTIN_ADD, {I(MAX), I(1)}, -1, false, 0},
        {BUILTIN_ADD, {I(MAX), I(MAX)}, -1, false, 0},
        {BUILTIN_ADD, {I(BIG), I(BIG)}, -1, true, 2 * BIG},
        {BUILTIN_ADD, {I(BIG), I(BIG)}, BIG, false, 0},
        {BUILTIN_ADD, {I(BIG), I(0)}, BIG, true, BIG},
        {BUILTIN_MULT, {I(BIG), I(1)}, -1, true, BIG},
        {BUILTIN_MULT, {I(BIG), I(1)}, BIG, true, BIG},
        {BUILTIN_MULT, {I(MAX), I(1)}, -1, false, 0},
        {BUILTIN_MULT, {I(MAX), I(MAX)}, -1, false, 0},
        {BUILTIN_MULT, {I(MAX), I(0)}, -1, true, 0},
        {BUILTIN_SUBT, {I(MAX), I(0)}, -1, true, MAX},
        {BUILTIN_SUBT, {I(MAX), I(BIG)}, BIG, true, MAX - BIG},
        {BUILTIN_SUBT, {I(0), I(MAX)}, -1, false, 0},
        {BUILTIN_DIV, {I(MAX), I(1)}, -1, true, MAX},
        {BUILTIN_DIV, {I(MAX), I(MAX)}, -1, true, 1},
        {BUILTIN_MOD, {I(MAX), I(BIG)}, -1, true, MAX - 2 * BIG},
        {BUILTIN_ABSDIFF, {I(0), I(MAX)}, -1, true, MAX},
        {BUILTIN_ABSDIFF, {I(MAX), I(BIG)}, BIG, true, MAX - BIG},
        // No program writes a negative number, but no input may wrap.
        {BUILTIN_DIV, {I(MIN), I(-1)}, -1, false, 0},
        {BUILTIN_ABSDIFF, {I(MIN), I(MAX)}, -1, false, 0},
        {BUILTIN_ADD, {I(MIN), I(-1)}, -1, false, 0},
        {BUILTIN_MOD, {I(MIN), I(-1)}, -1, true, 0},
    });
    // With every argument given the relation is exact: the wrapped value
    // never matches.
    OPTIONS.maxint = -1;
    // In 32 bits MAX + 1 wraps to MIN and MIN - 1 wraps to MAX, so these arguments would match if
    // the check were done on wrapped values.
    EXPECT_FALSE(eval(BUILTIN_SUCC, {I(MAX), I(MIN)}));
    EXPECT_TRUE(eval(BUILTIN_SUCC, {I(MAX - 1), I(MAX)}));
    EXPECT_FALSE(eval(BUILTIN_ADD, {I(MAX), I(1), I(MIN)}));
    EXPECT_FALSE(eval(BUILTIN_PREC, {I(MIN), I(MAX)}));
    EXPECT_TRUE(eval(BUILTIN_LESS, {I(BIG), I(MAX)}));
    EXPECT_TRUE(eval(BUILTIN_GREATER_OR_EQ, {I(MAX), I(MAX)}));
    EXPECT_FALSE(eval(BUILTIN_GREATER, {I(BIG), I(MAX)}));
}

TEST_F(BuiltinTest, IntEnumeratesUpToTheBound) {
    ATOM a = atom(BUILTIN_INT, {V(0)});
    const BUILTIN_TYPE* b = builtinOf(a.predicate);
    ASSERT_NE(b, nullptr);
    // Not functional means that one atom can have several answers, so the caller has to ask again
    // until evaluation fails.
    EXPECT_FALSE(b->isFunctional());
    OPTIONS.maxint = 3;
    int counter = 0;
    std::vector<int> seen;
    for (;;) {
        // The entry is emptied before each call so that the variable counts as unbound and can
        // take the next number; the position in the enumeration is kept in `counter` alone.
        s[0] = TERM();
        if (!b->evaluate(a, s.entries, counter)) break;
        seen.push_back(s[0].intValue());
    }
    // Enumeration starts at 0 and includes the bound, so a bound of 3 gives four numbers.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));

    OPTIONS.maxint = -1;
    counter = 0;
    s[0] = TERM();
    // Without a bound there is no range to enumerate, and the first call already fails.
    EXPECT_FALSE(b->evaluate(a, s.entries, counter));

    ATOM bound = atom(BUILTIN_INT, {I(2)});
    counter = 0;
    // A given integer is tested instead of enumerated, and needs no bound. It holds once; the
    // second call with the same counter fails, which ends a caller's loop after one answer.
    EXPECT_TRUE(b->evaluate(bound, s.entries, counter));
    EXPECT_FALSE(b->evaluate(bound, s.entries, counter));
    ATOM constant = atom(BUILTIN_INT, {C("a")});
    counter = 0;
    EXPECT_FALSE(b->evaluate(constant, s.entries, counter));
}

TEST_F(BuiltinTest, OnePredicateOneObject) {
    ATOM first = atom(BUILTIN_LESS, {V(0), V(1)});
    const BUILTIN_TYPE* object = builtinOf(first.predicate);
    ATOM second = atom(BUILTIN_LESS, {I(1), I(2)});
    EXPECT_EQ(second.predicate, first.predicate);
    EXPECT_EQ(builtinOf(second.predicate), object);
    EXPECT_EQ(builtinId(second), BUILTIN_LESS);
    EXPECT_TRUE(PREDICATE_TABLE.kind(first.predicate) == PRED_BUILTIN);
    // A leading "#" does not hide a built-in, unlike names such as "#query".
    EXPECT_FALSE(PREDICATE_TABLE.hidden(atom(BUILTIN_INT, {V(0)}).predicate));
}

TEST_F(BuiltinTest, InputsAndOutputs) {
    struct Case {
        int id;
        int inputs, outputs;
        // Whether the output can be larger than the inputs: 2 + 3 gives 5, whereas a difference or
        // a quotient of natural numbers is at most the first operand.
        bool exceeds;
    };
    const std::vector<Case> cases = {
        {BUILTIN_EQUALITY, 2, 0, false}, {BUILTIN_INT, 0, 1, false}, {BUILTIN_PREC, 1, 1, false},
        {BUILTIN_SUCC, 1, 1, true},      {BUILTIN_ADD, 2, 1, true},  {BUILTIN_MULT, 2, 1, true},
        {BUILTIN_SUBT, 2, 1, false},     {BUILTIN_DIV, 2, 1, false},
    };
    for (const Case& c : cases) {
        auto b = createBuiltin(c.id);
        EXPECT_EQ(b->getId(), c.id);
        EXPECT_EQ(b->getNumberOfInputs(), c.inputs) << b->getName();
        EXPECT_EQ(b->getNumberOfOutputs(), c.outputs) << b->getName();
        EXPECT_EQ(b->mayExceedInputs(), c.exceeds) << b->getName();
    }
    // With two inputs and one output the third argument is the output, so V(1) counts as an input
    // and V(2) does not.
    ATOM sum = atom(BUILTIN_ADD, {V(0), V(1), V(2)});
    EXPECT_FALSE(sum.isOutputArgument(V(1)));
    EXPECT_TRUE(sum.isOutputArgument(V(2)));
}

// The open term f(_0) and the closed term f(1) are interned separately, so comparing the two
// handles would not do. Equality must first apply the substitution: s[0] = 1 turns the open term
// into f(1) and it holds, s[0] = 2 gives f(2) and it fails.
TEST_F(BuiltinTest, FunctionalTermsAreComparedAsInstances) {
    FUNCTIONAL_TERM f("f", {V(0)}, false);
    TERM open = internFunctionalTerm(f, 0);
    FUNCTIONAL_TERM g("f", {I(1)}, true);
    TERM closed = internFunctionalTerm(g, 0);
    s[0] = I(1);
    EXPECT_TRUE(eval(BUILTIN_EQUALITY, {open, closed}));
    s[0] = I(2);
    EXPECT_FALSE(eval(BUILTIN_EQUALITY, {open, closed}));
}

}  // namespace
