/*
 * Builds dependency graphs from parsed programs and from ground rules and checks their components,
 * the order of these, the rules and constraints attached to them, and the cycle properties.
 * PROGRAM_GRAPH reads the global RULES and CONSTRAINTS when it is constructed, so program and
 * testprogram::add must have run before; its nodes are predicates. The ground tests hand their own
 * vectors to DEPGRAPH, and there the nodes are atom numbers. Component numbers give the evaluation
 * order: what a rule needs positively has a number no higher than its head's.
 */
#include <gtest/gtest.h>

#include "program/aggregate.h"
#include "program_text.h"
#include "rewriting/depgraph.h"

namespace {

using testprogram::program;

int pred(const char* name) { return PREDICATE_TABLE.lookup(name); }

struct PROGRAM_GRAPH {
    DEPGRAPH graph;
    explicit PROGRAM_GRAPH(int flags) : graph(RULES, CONSTRAINTS, flags) {}
    int comp(const char* name) { return graph.componentOf(pred(name)); }
    // The rules of a predicate's component as indices, exit rules first.
    std::vector<int> rules(const char* name) {
        COMPONENT_RULES r = graph.componentRules(comp(name));
        return std::vector<int>(r.begin(), r.end());
    }
    // The number of exit rules, and so the position of the first recursive rule: 0 means that all
    // rules of the component are recursive, the size of the list that none is.
    uint32_t split(const char* name) { return graph.componentRules(comp(name)).split; }
};

TEST(Depgraph, EmptyProgram) {
    program({});
    PROGRAM_GRAPH g(DG_BY_PREDICATE);
    EXPECT_EQ(g.graph.nodeSlotCount(), 0);
    EXPECT_EQ(g.graph.componentCount(), 0);
    EXPECT_FALSE(g.graph.isCyclic());
    EXPECT_TRUE(g.graph.isHCF());
    EXPECT_TRUE(g.graph.isStronglyHCF());
}

TEST(Depgraph, WholeGraphProperties) {
    struct CASE {
        // In each row stronglyHcf is the opposite of cyclic, while hcf fails only where dga and
        // dgb, which share a head, also share a component. For the fact `dga v dgb.` that depends
        // on the flags: 1 keeps the two apart, 0x11 ties them together.
        std::vector<std::string> rules;
        int flags;
        bool cyclic, hcf, stronglyHcf;
    } cases[] = {
        {{"dga."}, 1, false, true, true},
        {{"dgp :- dgp."}, 1, true, true, false},
        {{"dga v dgb.", "dga :- dgb.", "dgb :- dga."}, 1, true, false, false},
        {{"dga v dgb."}, 1, false, true, true},
        {{"dga v dgb."}, 0x11, true, false, false},
        {{"dgp(X) v dgp(Y) :- dgq(X,Y)."}, 1, false, true, true},
        {{"dgp :- not dgp."}, 1, true, true, false},
    };
    for (const CASE& c : cases) {
        program(c.rules);
        PROGRAM_GRAPH g(c.flags);
        EXPECT_EQ(g.graph.isCyclic(), c.cyclic) << c.rules[0];
        EXPECT_EQ(g.graph.isHCF(), c.hcf) << c.rules[0];
        EXPECT_EQ(g.graph.isStronglyHCF(), c.stronglyHcf) << c.rules[0];
    }
}

TEST(Depgraph, ComponentFlags) {
    program({"dgp(X) v dgp(Y) :- dgq(X,Y).", "dgr :- not dgs.", "dgs :- not dgr."});
    PROGRAM_GRAPH g(0x11);
    // Run before the flag arrays are read. The ground tests further down call isHCF first and then
    // read disjunctive without this call.
    g.graph.computeComponentFlags();
    EXPECT_TRUE(g.graph.disjunctive[static_cast<size_t>(g.comp("dgp"))]);
    // The dependency of dgp on itself comes from the head alone. It makes the component
    // disjunctive but does not count as a cycle.
    EXPECT_FALSE(g.graph.isComponentCyclic(g.comp("dgp")));
    EXPECT_EQ(g.comp("dgr"), g.comp("dgs"));
    EXPECT_TRUE(g.graph.notStratified[static_cast<size_t>(g.comp("dgr"))]);
    EXPECT_FALSE(g.graph.notStratified[static_cast<size_t>(g.comp("dgq"))]);
}

TEST(Depgraph, EvaluationOrderFollowsPositiveDependencies) {
    // The first two rules stand in the reverse of evaluation order, so the checks cannot pass on
    // rule order alone.
    program({"dgc(X) :- dgb(X).", "dgb(X) :- dga(X).", "dgz :- dgy.", "dga(1)."});
    PROGRAM_GRAPH g(1);
    EXPECT_LT(g.comp("dga"), g.comp("dgb"));
    EXPECT_LT(g.comp("dgb"), g.comp("dgc"));
    EXPECT_LT(g.comp("dgy"), g.comp("dgz"));
    // One weakly connected part: consecutive numbers.
    EXPECT_EQ(g.comp("dgc") - g.comp("dga"), 2);
    EXPECT_EQ(g.comp("dgz") - g.comp("dgy"), 1);
}

TEST(Depgraph, ExitRulesBeforeRecursiveRulesEachInRuleOrder) {
    program({"dgt(X,Y) :- dge(X,Y).", "dgt(X,Y) :- dgt(X,Z), dge(Z,Y).", "dgt(X,X) :- dge(X,Y).",
             "dgt(X,Y) :- dge(X,Y), not dgt(Y,X).", "dgt(X,Y) :- dgt(Y,X)."});
    PROGRAM_GRAPH g(0x10001);
    // Rules 1 and 4 have dgt positively in the body and are recursive. Rule 3 has it only under
    // negation and stays an exit rule, which gives {0, 2, 3} and then {1, 4}, split at 3.
    EXPECT_EQ(g.rules("dgt"), (std::vector<int>{0, 2, 3, 1, 4}));
    EXPECT_EQ(g.split("dgt"), 3u);
    EXPECT_TRUE(g.graph.selfLoop[static_cast<size_t>(g.comp("dgt"))]);
    EXPECT_TRUE(g.graph.componentRules(g.comp("dge")).empty());
}

TEST(Depgraph, RuleWithHeadsInTwoComponentsBelongsToBoth) {
    program({"dga v dgb :- dgc.", "dgc :- dga."});
    PROGRAM_GRAPH g(1);
    ASSERT_NE(g.comp("dga"), g.comp("dgb"));
    // Exit rule of b, recursive rule of the cycle a -> c -> a.
    EXPECT_EQ(g.comp("dga"), g.comp("dgc"));
    EXPECT_EQ(g.rules("dgb"), (std::vector<int>{0}));
    EXPECT_EQ(g.split("dgb"), 1u);
    EXPECT_EQ(g.rules("dga"), (std::vector<int>{0, 1}));
    // The same rule 0 counts as recursive here, because dgc in its body is in the component of
    // dga. With no exit rule left, the split is 0.
    EXPECT_EQ(g.split("dga"), 0u);
}

TEST(Depgraph, BuiltinIsANodeOfItsOwn) {
    program({"dgp(X) :- dgq(X), <(X,3)."});
    PROGRAM_GRAPH g(1);
    int c = g.comp("<");
    // componentOf gives -1 for a name without a node, and the calls below need a real component
    // number, so the test stops here if there is none.
    ASSERT_GE(c, 0);
    EXPECT_EQ(g.graph.componentSize(c), 1);
    EXPECT_TRUE(g.graph.componentRules(c).empty());
    EXPECT_LT(c, g.comp("dgp"));
}

TEST(Depgraph, ReorderingByNegativeDependencies) {
    // The first negative dependency alone decides: b before a.
    program({"dgra :- not dgrb.", "dgrb :- not dgra."});
    {
        PROGRAM_GRAPH g(0x10001);
        // Under these flags a negative cycle does not merge its predicates. The same pattern with
        // flags 0x11 gives one component for dgr and dgs in ComponentFlags.
        EXPECT_EQ(g.graph.componentCount(), 2);
        EXPECT_LT(g.comp("dgrb"), g.comp("dgra"));
    }
    program({"dgrb :- not dgra.", "dgra :- not dgrb."});
    {
        PROGRAM_GRAPH g(0x10001);
        // The same two rules in the other order: `dgrb :- not dgra.` now comes first, so dgra is
        // evaluated first.
        EXPECT_LT(g.comp("dgra"), g.comp("dgrb"));
    }
    // A negative cycle through a positive dependency keeps p before q.
    program({"dgrq :- dgrp.", "dgrp :- not dgrq."});
    {
        PROGRAM_GRAPH g(0x10001);
        EXPECT_EQ(g.graph.componentCount(), 2);
        // The positive dependency asks for dgrp first and the negative one for dgrq first; the
        // positive one wins.
        EXPECT_LT(g.comp("dgrp"), g.comp("dgrq"));
    }
    // Negation puts the negated predicate first when nothing else decides.
    program({"dgrx :- not dgrw.", "dgrw :- dgrv.", "dgrx :- dgru."});
    {
        PROGRAM_GRAPH plain(0x1);
        PROGRAM_GRAPH g(0x10001);
        // Only negation links dgrw and dgrx, while the next two checks show that positive
        // dependencies still hold beside it.
        EXPECT_LT(g.comp("dgrw"), g.comp("dgrx"));
        EXPECT_LT(g.comp("dgrv"), g.comp("dgrw"));
        EXPECT_LT(g.comp("dgru"), g.comp("dgrx"));
    }
}

TEST(Depgraph, ConstraintsGoToTheHighestComponentOfTheirAtoms) {
    program({"dgca :- dgcb.", "dgcb :- dgcc.", "dgcd."});
    testprogram::add(":- dgcb, dgca, not dgcd.");
    testprogram::add(":- dgcc, not dgcnone.");
    testprogram::add(":- dgcc, dgcnone2.");
    PROGRAM_GRAPH g(0x11);
    auto constraintsOf = [&](const char* p) {
        DEPGRAPH_LIST l = g.graph.componentConstraints(g.comp(p));
        return std::vector<int>(l.begin(), l.end());
    };
    // dgca lies above dgcb because its rule needs it, but nothing in the rules ties dgcd to
    // either, so the higher of the two is looked up instead of assumed.
    int top = std::max(g.comp("dgca"), g.comp("dgcd"));
    EXPECT_EQ(std::vector<int>(g.graph.componentConstraints(top).begin(), g.graph.componentConstraints(top).end()),
              (std::vector<int>{0}));
    // dgcnone is in no rule. Under negation it is ignored, and the constraint goes to its other
    // atom.
    EXPECT_EQ(constraintsOf("dgcc"), (std::vector<int>{1}));
    // Counting over all components shows that constraint 2 is attached nowhere: its positive
    // literal dgcnone2 is in no rule, so the body cannot hold.
    int attached = 0;
    for (int c = 0; c < g.graph.componentCount(); ++c) attached += static_cast<int>(g.graph.componentConstraints(c).size());
    EXPECT_EQ(attached, 2);
}

// Ground graphs: rules over atom numbers.
GROUND_RULE groundRule(std::vector<int> head, std::vector<GROUND_LITERAL> body) {
    // The bool in a GROUND_LITERAL marks negation, as in {1, true} for `not 1`. An empty body
    // leaves hasBody false, which makes the rule a fact.
    GROUND_RULE r;
    r.head.assign(head.begin(), head.end());
    r.hasBody = !body.empty();
    for (GROUND_LITERAL l : body) r.body.add(l);
    return r;
}

TEST(Depgraph, GroundGraph) {
    std::vector<GROUND_RULE> rules{
        groundRule({1, 2}, {}),                   // 1 v 2.
        groundRule({1}, {{2, false}}),            // 1 :- 2.
        groundRule({2}, {{1, false}}),            // 2 :- 1.
        groundRule({4}, {{4, false}, {1, true}}), // 4 :- 4, not 1.
    };
    std::vector<GROUND_CONSTRAINT> none;
    DEPGRAPH g(rules, none, 0);
    // Slots run from 0 to the highest atom number, here 4, so there are 5. Slots 0 and 3 belong to
    // no atom of the rules and report -1, as do numbers outside the range.
    EXPECT_EQ(g.nodeSlotCount(), 5);
    EXPECT_EQ(g.componentOf(0), -1);
    EXPECT_EQ(g.componentOf(3), -1);
    EXPECT_EQ(g.componentOf(5), -1);
    EXPECT_EQ(g.componentOf(-1), -1);
    EXPECT_EQ(g.componentOf(1), g.componentOf(2));
    // Only with negative dependencies in the adjacency does 4 follow 1.
    DEPGRAPH withNegations(rules, none, DG_WITH_NEGATIONS_AND_DISJUNCTIONS);
    EXPECT_LT(withNegations.componentOf(1), withNegations.componentOf(4));
    EXPECT_FALSE(g.isHCF());
    EXPECT_FALSE(g.isStronglyHCF());
    int c4 = g.componentOf(4);
    EXPECT_TRUE(g.selfLoop[static_cast<size_t>(c4)]);
    COMPONENT_RULES r = g.componentRules(c4);
    ASSERT_EQ(r.size(), 1u);
    // Atom 4 is positive in the body of its own rule, so that rule is recursive and there is no
    // exit rule.
    EXPECT_EQ(r.split, 0u);
    COMPONENT_RULES r12 = g.componentRules(g.componentOf(1));
    EXPECT_EQ(std::vector<int>(r12.begin(), r12.end()), (std::vector<int>{0, 1, 2}));
    // The disjunctive fact is the exit rule for atoms 1 and 2; the other two rules feed each
    // other.
    EXPECT_EQ(r12.split, 1u);
}

// s :- #count{X : dgap(X)} > 0. over a ground set {dgap(1), dgap(2)}, where
// dgap(2) occurs nowhere else and dgap(1) comes from dgap(1) v dgan(1).
TEST(Depgraph, GroundAggregateDependsOnItsSet) {
    int p = PREDICATE_TABLE.insert("dgap", 1, PRED_IDB).index;
    int n = PREDICATE_TABLE.insert("dgan", 1, PRED_IDB).index;
    int s = PREDICATE_TABLE.insert("dgas", 0, PRED_IDB).index;
    int count = PREDICATE_TABLE.insert("#count", 1, PRED_AGGREGATE).index;
    int p1 = GROUND_ATOM_TABLE.getId(ATOM(p, TERMS{TERM::integer(1)}));
    int n1 = GROUND_ATOM_TABLE.getId(ATOM(n, TERMS{TERM::integer(1)}));
    int s0 = GROUND_ATOM_TABLE.getId(ATOM(s, TERMS{}));
    CONJUNCTION inner;
    inner.add(LITERAL(ATOM(p, TERMS{TERM::variable(0)}), false));
    auto function = std::make_unique<COUNTFUNCTION>(TERMS{TERM::variable(0)}, inner);
    function->groundSet = std::make_unique<GROUND_SET_BUILDER>();
    auto aggregate = std::make_unique<AGGREGATE_ATOM>();
    aggregate->function = std::move(function);
    aggregate->lowerGuard = TERM::integer(1);
    aggregate->upperGuard = TERM::integer(2);
    ATOM agg(count, std::move(aggregate));
    int a = GROUND_ATOM_TABLE.getId(agg);
    // The set's second atom gets the highest number, so that the node slots
    // have to grow for it.
    int p2 = GROUND_ATOM_TABLE.getId(ATOM(p, TERMS{TERM::integer(2)}));
    // The function has been moved into the aggregate, so its set is reached through the atom
    // registered under a. It must be filled before the graph is built, since the edges from p1 and
    // p2 come from it.
    GROUND_SET_BUILDER* set =
        ATOM_POOL_INSTANCE.aggregateAtom(GROUND_ATOM_TABLE.handle(a)).aggregate->function->groundSet.get();
    set->insert(TERM::integer(1), p1);
    set->insert(TERM::integer(2), p2);

    std::vector<GROUND_RULE> rules{groundRule({p1, n1}, {}), groundRule({s0}, {groundLiteral(a, false)})};
    std::vector<GROUND_CONSTRAINT> none;
    DEPGRAPH g(rules, none, 0);
    EXPECT_EQ(g.nodeSlotCount(), p2 + 1);
    // No rule mentions dgap(2), so its node can only come from the ground set.
    ASSERT_GE(g.componentOf(p2), 0);
    EXPECT_LT(g.componentOf(p1), g.componentOf(a));
    EXPECT_LT(g.componentOf(p2), g.componentOf(a));
    EXPECT_LT(g.componentOf(a), g.componentOf(s0));
    // The edge from a set element ends at the aggregate. The rule's head s0 follows only by way of
    // a.
    std::vector<int> fromP1(g.adjacency(p1).begin(), g.adjacency(p1).end());
    EXPECT_EQ(fromP1, (std::vector<int>{a}));
    // The aggregate makes no rule recursive.
    EXPECT_EQ(g.componentRules(g.componentOf(s0)).split, 1u);
}

TEST(Depgraph, MillionAtomGroundChain) {
    const int n = 1000000;
    // Above every number of the ground-atom table, which other tests fill.
    const int base = GROUND_ATOM_TABLE.size();
    std::vector<GROUND_RULE> rules;
    rules.reserve(n);
    rules.push_back(groundRule({base}, {}));
    for (int i = 1; i < n; ++i) rules.push_back(groundRule({base + i}, {groundLiteral(base + i - 1, false)}));
    std::vector<GROUND_CONSTRAINT> none;
    DEPGRAPH g(rules, none, 0);
    ASSERT_EQ(g.componentCount(), n);
    // The unused slots below base get no component and do not shift the numbers: the fact's atom
    // is component 0 and atom base + i is component i.
    for (int i = 0; i < n; ++i) ASSERT_EQ(g.componentOf(base + i), i);
    EXPECT_FALSE(g.isCyclic());
    EXPECT_TRUE(g.isStronglyHCF());
}

// A head of n atoms has n * (n - 1) head-to-head dependencies; the graph
// must not keep them one by one (n = 100,000 would take 10^10 of them).
TEST(Depgraph, LongDisjunctiveHeadKeepsNoPairwiseEdges) {
    const int n = 100000;
    const int base = GROUND_ATOM_TABLE.size();
    std::vector<int> head(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) head[static_cast<size_t>(i)] = base + i;
    std::vector<GROUND_CONSTRAINT> none;
    {
        // The fact alone: n acyclic components, none disjunctive.
        std::vector<GROUND_RULE> rules{groundRule(head, {})};
        DEPGRAPH g(rules, none, 0);
        EXPECT_TRUE(g.edges.empty());
        EXPECT_EQ(g.componentCount(), n);
        EXPECT_TRUE(g.isHCF());
        EXPECT_TRUE(g.isStronglyHCF());
        for (int c = 0; c < n; ++c) ASSERT_FALSE(g.disjunctive[static_cast<size_t>(c)]);
    }
    {
        // Two of its atoms on one cycle: that component alone is disjunctive.
        std::vector<GROUND_RULE> rules{groundRule(head, {}), groundRule({base + 7}, {groundLiteral(base + n - 1, false)}),
                                       groundRule({base + n - 1}, {groundLiteral(base + 7, false)})};
        DEPGRAPH g(rules, none, 0);
        // Still empty although two rules now have bodies; the shared component below shows that
        // their dependencies are known all the same.
        EXPECT_TRUE(g.edges.empty());
        EXPECT_FALSE(g.isHCF());
        int cycle = g.componentOf(base + 7);
        EXPECT_EQ(g.componentOf(base + n - 1), cycle);
        int disjunctive = 0;
        // Adds up the flags as 0 or 1. The other 99,998 atoms are in the same head but in
        // components of their own, so the sum must be 1.
        for (int c = 0; c < g.componentCount(); ++c) disjunctive += g.disjunctive[static_cast<size_t>(c)];
        EXPECT_EQ(disjunctive, 1);
        EXPECT_TRUE(g.disjunctive[static_cast<size_t>(cycle)]);
    }
}

TEST(Depgraph, LongDisjunctiveHeadOverOnePredicate) {
    // p(1) v ... v p(n): one node, its head-to-head dependencies with
    // itself make it disjunctive, but it stays head-cycle-free.
    std::string rule;
    // Only the first atom goes without the leading " v ". Pair by pair, 20,000 atoms would make
    // 20,000 * 19,999 = 399,980,000 dependencies of one node on itself.
    for (int i = 1; i <= 20000; ++i) rule += (i > 1 ? " v dglp(" : "dglp(") + std::to_string(i) + ")";
    program({rule + "."});
    PROGRAM_GRAPH g(DG_BY_PREDICATE);
    EXPECT_TRUE(g.graph.edges.empty());
    // Needed here because disjunctive is read before isHCF is called.
    g.graph.computeComponentFlags();
    EXPECT_TRUE(g.graph.disjunctive[static_cast<size_t>(g.comp("dglp"))]);
    EXPECT_TRUE(g.graph.isHCF());
    EXPECT_TRUE(g.graph.isStronglyHCF());
}

}  // namespace
