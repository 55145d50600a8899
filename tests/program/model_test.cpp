#include <gtest/gtest.h>

#include <sstream>

#include "program/ground.h"
#include "program/print.h"
#include "program/rule.h"

namespace {

std::string str(const auto& x) {
    std::ostringstream os;
    os << x;
    return os.str();
}

LITERAL lit(const char* pred, bool negative) { return LITERAL(ATOM(pred, nullptr, PRED_UNDEFINED), negative); }

}  // namespace

TEST(Terms, InterningAndOrder) {
    TERM b = TERM::symbol("model_b");
    TERM a = TERM::symbol("model_a");
    EXPECT_EQ(TERM::symbol("model_b"), b);
    // Constants order by interning, integers by value.
    EXPECT_LT(TERM::compare(b, a), 0);
    TERM ten = TERM::integer(10), nine = TERM::integer(9);
    EXPECT_GT(TERM::compare(ten, nine), 0);
    // Lists: length first.
    TERMS one{ten}, two{nine, nine};
    EXPECT_LT(compareTerms(&one, &two), 0);
    TERMS empty;
    EXPECT_EQ(compareTerms(nullptr, &empty), 0);
}

TEST(Terms, FunctionalGroundingAndDepth) {
    TERM aC = TERM::symbol("a"), bC = TERM::symbol("b");
    TERM g = internFunctionalTerm(FUNCTIONAL_TERM("g", {TERM::variable(1)}, false), 0);
    TERM f = internFunctionalTerm(FUNCTIONAL_TERM("f", {TERM::variable(0), g}, false), 0);
    SUBSTITUTION s;
    s[0] = aC;
    TERM partial = groundTerm(f, s.data(), 3);
    EXPECT_EQ(str(partial), "f(a,g(_1))");
    s[1] = bC;
    TERM full = groundTerm(f, s.data(), 4);
    EXPECT_EQ(str(full), "f(a,g(b))");
    EXPECT_EQ(groundTerm(f, s.data(), 7), full);
    EXPECT_EQ(INPUT_FUNCTIONAL_TERMS.at(full.value), 4);
    TERM h = internFunctionalTerm(FUNCTIONAL_TERM("h", {aC}, true), 0);
    TERM deep = internFunctionalTerm(FUNCTIONAL_TERM("f", {internFunctionalTerm(FUNCTIONAL_TERM("g", {h}, true), 0)}, true), 0);
    EXPECT_EQ(functionalTermOf(deep).nestingDepth(), 3u);
}

TEST(Predicates, HiddenNamesAndKinds) {
    // Arities as the rest of the system uses them: other tests of this
    // binary may have registered "#int" already.
    struct Case {
        const char* name;
        int arity;
        int kind;
        bool hidden;
    } cases[] = {{"#int", 1, PRED_BUILTIN, false}, {"#query", 0, PRED_IDB, true}, {"aux#1", 0, PRED_IDB, true},
                 {"magic#p", 0, PRED_IDB, true},   {"_x", 0, PRED_IDB, false},    {"__x", 0, PRED_IDB, true}};
    for (const Case& c : cases) {
        auto r = PREDICATE_TABLE.insert(c.name, c.arity, c.kind);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(PREDICATE_TABLE.hidden(r.index), c.hidden) << c.name;
    }
    auto p = PREDICATE_TABLE.insert("kind_p", 1, PRED_IDB);
    EXPECT_TRUE(PREDICATE_TABLE.insert("kind_p", 1, PRED_UNDEFINED).ok);
    EXPECT_EQ(PREDICATE_TABLE.kind(p.index), PRED_IDB);
    EXPECT_FALSE(PREDICATE_TABLE.insert("kind_p", 1, PRED_EDB).ok);
    EXPECT_FALSE(PREDICATE_TABLE.insert("kind_p", 2, PRED_UNDEFINED).ok);
}

TEST(Predicates, ArityClashEndsRun) {
    TERMS one{TERM::symbol("a")}, two{TERM::symbol("a"), TERM::symbol("b")};
    EXPECT_EXIT(
        {
            ATOM x("clash_p", &one, PRED_UNDEFINED);
            ATOM y("clash_p", &two, PRED_UNDEFINED);
        },
        ::testing::ExitedWithCode(1), "clash_p, first used with arity 1, now seen with arity 2\\.");
}

TEST(Conjunctions, PositiveBeforeNegative) {
    CONJUNCTION c;
    c.add(lit("ca", true));
    c.add(lit("cb", false));
    c.add(lit("cc", true));
    c.add(lit("cd", false));
    EXPECT_EQ(str(c), "cb, cd, not ca, not cc");
    EXPECT_EQ(c.firstNegative, 2u);
    EXPECT_EQ(c.find(lit("cb", true)), c.size());
    EXPECT_EQ(c.find(lit("ca", true)), 2u);
    c.erase(2);
    c.erase(2);
    EXPECT_EQ(c.firstNegative, c.size());
}

TEST(Printing, RulesAndWeakConstraints) {
    CONJUNCTION body;
    body.add(lit("r", false));
    body.add(lit("s", true));
    RULE r({ATOM("p", nullptr, PRED_IDB), ATOM("q", nullptr, PRED_IDB)}, body);
    EXPECT_EQ(str(r), "p v q :- r, not s.");
    EXPECT_EQ(str(RULE({ATOM("p", nullptr, PRED_IDB)}, std::nullopt)), "p.");
    EXPECT_EQ(str(RULE({ATOM("p", nullptr, PRED_IDB)}, CONJUNCTION())), "p :- .");
    WEAK_CONSTRAINT w;
    w.add(lit("r", false));
    w.weight = TERM::integer(2500);
    w.level = TERM::integer(3);
    EXPECT_EQ(str(w), ":~ r. [2:3]");
}

TEST(GroundAtoms, NumberingAndFreeze) {
    TERMS a{TERM::symbol("a")};
    ATOM pa("gp", &a, PRED_IDB), q("gq", nullptr, PRED_IDB);
    int first = GROUND_ATOM_TABLE.getId(pa);
    EXPECT_EQ(GROUND_ATOM_TABLE.getId(q), first + 1);
    EXPECT_EQ(GROUND_ATOM_TABLE.getId(pa), first);
    EXPECT_EQ(str(GROUND_ATOM_TABLE.atom(first)), "gp(a)");
    EXPECT_EXIT(
        {
            GROUND_ATOM_TABLE.freeze();
            EXPECT_EQ(GROUND_ATOM_TABLE.getId(pa), first);
            TERMS b{TERM::symbol("fresh")};
            GROUND_ATOM_TABLE.getId(ATOM("gp", &b, PRED_IDB));
        },
        ::testing::ExitedWithCode(99), "freeze violation");
}

TEST(GroundBodies, SplitAndUnique) {
    GROUND_BODY b;
    b.add({1, true});
    b.add({2, false});
    b.add({3, true});
    b.add({4, false});
    EXPECT_EQ(b.split, 2u);
    EXPECT_EQ(b.literals[0].atom, 2);
    EXPECT_EQ(b.literals[1].atom, 4);
    EXPECT_FALSE(b.addUnique({2, false}));
    EXPECT_TRUE(b.addUnique({2, true}));
}

TEST(AtomSets, SortedPrintingAndRemoval) {
    ATOMSET set;
    TERM x = TERM::symbol("sx"), y = TERM::symbol("sy");
    TERMS ty{y}, tx{x}, t10{TERM::integer(10)}, t9{TERM::integer(9)};
    ATOM py("sp", &ty, PRED_EDB), px("sp", &tx, PRED_EDB), n10("sn", &t10, PRED_EDB), n9("sn", &t9, PRED_EDB);
    for (const ATOM* a : {&py, &n10, &px, &n9}) EXPECT_TRUE(set.add(*a));
    EXPECT_FALSE(set.add(px));
    std::ostringstream os;
    printFacts(os, set);
    EXPECT_EQ(os.str(), "sp(sx).\nsp(sy).\nsn(9).\nsn(10).\n");
    ATOMSET_INTERPRETATION I;
    uint32_t h = ATOM_POOL_INSTANCE.intern(px);
    I.undefinedAtoms.add(h);
    EXPECT_FALSE(I.isTrue(LITERAL(px, true)));
    I.makeTrue(h);
    EXPECT_TRUE(I.isTrue(LITERAL(px, false)));
    EXPECT_EQ(I.undefinedAtoms.count(px.predicate), 0u);
    EXPECT_TRUE(I.undefinedAtoms.add(h));
    EXPECT_EQ(I.undefinedAtoms.count(px.predicate), 1u);
}
