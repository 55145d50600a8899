#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instantiator/grounder.h"
#include "parser/parser.h"
#include "program/options.h"
#include "program/print.h"

using namespace grounding;

namespace {
// The match plan of `keyd_hN(X) :- keyd_s(Y), LITERAL, BUILTIN.` for the
// Nth case: keyd_s has one fact, keyd_q and keyd_r many, so the body is
// matched in that order and the literal is scanned with Y bound.
struct KEYED_CASE {
    const char* literal;
    const char* builtin;
    int keyArgument;  // -1: scanned whole
};

const RULE* ruleWithHead(const std::string& name) {
    int p = PREDICATE_TABLE.lookup(name);
    for (const RULE& r : RULES)
        if (r.body && r.head[0].predicate == p) return &r;
    return nullptr;
}
}  // namespace

// A scan is keyed only where every atom with another first argument fails
// at the built-in right after it: one value of the first variable satisfies
// the built-in, nothing else in the literal can reject an atom, and the
// built-in depends on nothing the literal binds besides that variable.
TEST(KeyedScan, OnlyWhereTheBuiltinFixesTheFirstArgument) {
    const std::vector<KEYED_CASE> cases = {
        {"keyd_q(X,Z)", "Y = X + 1", 0},
        {"keyd_q(X,Z)", "Y = 2 * X", 1},
        {"keyd_q(X,Z)", "-(3,X,Y)", 1},
        {"keyd_r(X)", "#succ(X,Y)", 0},
        {"keyd_r(X)", "#prec(X,Y)", 0},
        {"keyd_q(X,Z)", "X == Y", 0},
        {"keyd_r(X)", "Y == X", 1},
        // Many first arguments give the same result.
        {"keyd_r(X)", "Y = X / 2", -1},
        {"keyd_r(X)", "Y = X #mod 2", -1},
        {"keyd_r(X)", "#absdiff(X,1,Y)", -1},
        {"keyd_r(X)", "Y > X", -1},
        {"keyd_r(X)", "Y != X", -1},
        {"keyd_r(X)", "Y = X + X", -1},
        // The built-in also reads what the literal binds.
        {"keyd_q(X,Z)", "Y = X + Z", -1},
        // The literal can reject an atom itself, or X is not its first
        // argument.
        {"keyd_q(X,X)", "Y = X + 1", -1},
        {"keyd_q(X,a)", "Y = X + 1", -1},
        {"keyd_q(Z,X)", "Y = X + 1", -1},
    };
    std::string text = "keyd_s(3).";
    for (int i = 0; i < 8; ++i)
        text += " keyd_q(" + std::to_string(i) + ",b). keyd_r(" + std::to_string(i) + ").";
    for (size_t i = 0; i < cases.size(); ++i)
        text += " keyd_h" + std::to_string(i) + "(X) :- keyd_s(Y), " + cases[i].literal + ", " +
                cases[i].builtin + ".";
    ASSERT_TRUE(parseProgramText(text + "\n"));

    auto planOf = [](const RULE& r) {
        INSTANTIATOR in;
        in.substitution.clear();
        in.initialize();
        ORDERED_BODY ob;
        ob.build(in, *r.body, true, 1, true);
        in.backjump.prepare(in, ob, BODY_RULE);
        in.createIndices(ob);
        std::vector<MATCH_PLAN> plan = ob.plan;
        in.cleanUp();
        return plan;
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].literal) + ", " + cases[i].builtin);
        const RULE* r = ruleWithHead("keyd_h" + std::to_string(i));
        ASSERT_NE(r, nullptr);
        std::vector<MATCH_PLAN> plan = planOf(*r);
        ASSERT_EQ(plan.size(), 3u);
        ASSERT_EQ(plan[1].literal, &r->body->literals[1]);
        EXPECT_EQ(plan[1].keyedBy, cases[i].keyArgument < 0 ? -1 : 2);
        EXPECT_EQ(plan[1].keyArgument, cases[i].keyArgument);
    }

    // A nesting limit rejects atoms during the scan: no keyed scan then.
    const RULE* r = ruleWithHead("keyd_h0");
    unsigned saved = OPTIONS.maxfuncnesting;
    OPTIONS.maxfuncnesting = 3;
    EXPECT_EQ(planOf(*r)[1].keyedBy, -1);
    OPTIONS.maxfuncnesting = saved;
}
