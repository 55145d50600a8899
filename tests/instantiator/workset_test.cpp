#include <gtest/gtest.h>

#include "instantiator/instantiator.h"
#include "instantiator/workset.h"
#include "parser/parser.h"
#include "program/print.h"

#include <sstream>

using namespace grounding;

namespace {
uint32_t atomOf(const char* pred, std::vector<int> args) {
    TERMS t;
    for (int a : args) t.push_back(TERM::integer(a));
    ATOM a(pred, &t, PRED_IDB);
    return ATOM_POOL_INSTANCE.intern(a);
}
}  // namespace

// Equal keys come back in insertion order, whatever the table's growth,
// and entries of atoms that left the part are skipped by readers only.
TEST(IndexTable, EqualKeysKeepInsertionOrderAcrossGrowth) {
    INDEX_TABLE t;
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 500; ++i) {
        t.insert(termKey(TERM::integer(static_cast<int>(i % 7))), i);
        if (i % 7 == 3) expected.push_back(i);
    }
    std::vector<uint32_t> got;
    for (uint32_t e = t.first(termKey(TERM::integer(3))); e != INDEX_TABLE::NONE; e = t.entryNext[e])
        got.push_back(t.entryAtom[e]);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(t.first(termKey(TERM::integer(99))), INDEX_TABLE::NONE);
    // An integer and a constant with the same table index are different keys.
    EXPECT_NE(termKey(TERM::integer(0)), termKey(TERM::symbol("zz_key")));
}

// Scans see the atoms of a part in atom order (integers by value), and an
// atom moved to the true part leaves the undefined view.
TEST(Workset, SortedViewsFollowAtomOrderAndMoves) {
    WORKSET w;
    w.init(IN_SET0_TRUE, IN_SET0_UNDEFINED, PREDICATE_TABLE.size() + 1);
    uint32_t a = atomOf("ws_p", {10, 1}), b = atomOf("ws_p", {9, 5}), c = atomOf("ws_p", {9, 2});
    w.addUndefined(a);
    w.addUndefined(b);
    EXPECT_EQ(w.sortedUndefined(ATOM_POOL_INSTANCE.predicate(a)), (std::vector<uint32_t>{b, a}));
    w.addUndefined(c);
    w.makeTrue(b);
    int p = ATOM_POOL_INSTANCE.predicate(a);
    EXPECT_EQ(w.sortedUndefined(p), (std::vector<uint32_t>{c, a}));
    EXPECT_EQ(w.sortedTrue(p), (std::vector<uint32_t>{b}));
    w.clear();
    EXPECT_FALSE(w.containsTrue(b));
    EXPECT_TRUE(w.sortedUndefined(p).empty());
}

// The ground-input grounder decides EDB literals only, merges repeated
// head atoms and body literals, and reports an always-violated constraint.
TEST(PropositionalGrounder, DecidesEdbLiteralsOnly) {
    parseProgramText("pe. pa v pa. pb :- pe, pc. pc :- not pe. pc :- pb, pb, not pd. pd :- pa.\n");
    std::vector<GROUND_RULE> rules;
    std::vector<GROUND_CONSTRAINT> constraints;
    std::vector<GROUND_WEAK_CONSTRAINT> weak, violated;
    ASSERT_TRUE(instantiatePropositionalProgram(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, EDB, rules, constraints, weak,
                                                violated, false));
    std::ostringstream os;
    printGroundRules(os, rules, " ");
    EXPECT_EQ(os.str(), "pa. pb :- pc. pc :- pb, not pd. pd :- pa.");

    CONSTRAINTS.clear();
    parseProgramText(":- pe.\n");
    rules.clear();
    EXPECT_FALSE(instantiatePropositionalProgram(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, EDB, rules, constraints, weak,
                                                 violated, false));
}
