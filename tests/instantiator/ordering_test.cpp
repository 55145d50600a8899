#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "instantiator/grounder.h"
#include "parser/parser.h"
#include "program/aggregate.h"
#include "program/options.h"
#include "program/print.h"

using namespace grounding;

namespace {
uint32_t atomOf(const std::string& pred, std::vector<std::string> args) {
    TERMS t;
    for (const std::string& a : args) t.push_back(TERM::symbol(a));
    ATOM a(pred, &t, PRED_IDB);
    return ATOM_POOL_INSTANCE.intern(a);
}

std::string matchingOrder(const ORDERED_BODY& ob) {
    std::ostringstream os;
    for (int pos = 0; pos < ob.size; ++pos) os << (pos ? ", " : "") << ob.at(pos);
    return os.str();
}
}  // namespace

// Recursion guarded by a derived unary predicate: in a semi-naive round the
// small Delta literal comes first, then the large relation through its
// bound argument, and the guard last as a membership test. A cost that
// rewarded shared variables whether bound or not put the large relation
// first and scanned it whole in every round.
TEST(BodyOrdering, DeltaAndBoundLiteralsGoAheadOfALargeRelation) {
    std::string text = "ordg_m(n0).";
    for (int i = 1; i < 20; ++i) text += " ordg_m(n" + std::to_string(i) + ").";
    for (int i = 0; i < 100; ++i) text += " ordg_e(n" + std::to_string(i) + ",n" + std::to_string(i + 1) + ").";
    text += " ordg_r(X,Y) :- ordg_m(X), ordg_e(X,Z), ordg_r(Z,Y).\n";
    parseProgramText(text);
    const RULE* rule = nullptr;
    for (const RULE& r : RULES)
        if (r.body && r.body->size() == 3 && r.head[0].predicate == PREDICATE_TABLE.lookup("ordg_r")) rule = &r;
    ASSERT_NE(rule, nullptr);

    INSTANTIATOR in;
    in.substitution.clear();
    in.initialize();
    int reach = rule->head[0].predicate;
    in.complete[static_cast<size_t>(reach)] = 0;  // grounded in its own component
    for (int i = 0; i < 3; ++i) {
        in.delta().addTrue(atomOf("ordg_r", {"n" + std::to_string(50 + i), "n" + std::to_string(60 + i)}));
        ++in.deltaCount()[static_cast<size_t>(reach)];
    }
    ORDERED_BODY ob;
    ob.build(in, *rule->body, false, 1, true);
    ASSERT_FALSE(ob.emptyLiteral);
    EXPECT_EQ(matchingOrder(ob), "ordg_r(_2,_1), ordg_e(_0,_2), ordg_m(_0)");
    // The plan: the relation is read through its bound second argument, the
    // guard is a membership test.
    in.createIndices(ob);
    EXPECT_EQ(ob.plan[1].indexPosition, 1);
    EXPECT_EQ(ob.plan[1].freeVariables, VARSET(1) << rule->body->literals[0].atom.arguments[0].value);
    EXPECT_TRUE(ob.plan[2].allBound);
    in.cleanUp();
}

namespace {
const RULE* ruleFor(const std::string& head) {
    for (const RULE& r : RULES)
        if (r.body && PREDICATE_TABLE.name(r.head[0].predicate) == head) return &r;
    return nullptr;
}
}  // namespace

// An aggregate is matched only once what it needs is bound, whatever the
// ordering mode: the assignment over oa_out, which still has undefined
// atoms, waits for the #sum that binds its guard, and the #count of oa_cg
// for the oa_in that binds its global variable, both written after it.
TEST(BodyOrdering, AggregatesWaitForTheirBinders) {
    parseProgramText(
        "oa_l(1). oa_x(1). oa_x(2). oa_m(a,1). oa_m(b,2). oa_in(b).\n"
        "oa_u(X) v oa_out(X) :- oa_x(X).\n"
        "oa_ag :- N = #count{Y : oa_out(Y)}, N = #sum{V : oa_l(V)}.\n"
        "oa_cg(N) :- N = #count{K : oa_m(Y,K)}, oa_in(Y).\n");
    const RULE* ag = ruleFor("oa_ag");
    const RULE* cg = ruleFor("oa_cg");
    ASSERT_NE(ag, nullptr);
    ASSERT_NE(cg, nullptr);
    auto predicateAt = [](const ORDERED_BODY& ob, int pos) {
        const LITERAL& l = ob.at(pos);
        if (!l.atom.isAggregate()) return PREDICATE_TABLE.name(l.atom.predicate);
        return PREDICATE_TABLE.name(l.atom.aggregate->functionObject()->conjunction[0].atom.predicate);
    };
    int saved = OPTIONS.OGo;
    for (int mode = 0; mode <= 2; ++mode) {
        OPTIONS.OGo = mode;
        INSTANTIATOR in;
        in.substitution.clear();
        in.initialize();
        in.noUndefinedAtoms[static_cast<size_t>(PREDICATE_TABLE.lookup("oa_out"))] = 0;
        ORDERED_BODY ob;
        ob.build(in, *ag->body, true, 0, false);
        EXPECT_EQ(ob.aggregateStatus, 1) << "-OGo" << mode;
        EXPECT_EQ(predicateAt(ob, 0), "oa_l") << "-OGo" << mode;
        EXPECT_EQ(predicateAt(ob, 1), "oa_out") << "-OGo" << mode;
        ob.build(in, *cg->body, true, 0, false);
        EXPECT_EQ(predicateAt(ob, 0), "oa_in") << "-OGo" << mode;
        in.cleanUp();
    }
    OPTIONS.OGo = saved;
}
