/*
 * Checks the data structures that programs and their ground instances are made of: terms,
 * predicates, conjunctions, rules, ground bodies and heads, packed stores, atom sets and the atom
 * pool. Most tests build a value, pass it through interning, storing or printing, and compare what
 * comes back with a plain vector or an expected text. The term, predicate and ground atom tables
 * are shared by the whole process, so names registered in one test remain for the others and a
 * predicate name must keep its arity throughout. Cases meant to end the run, or to freeze a shared
 * table, execute in a death test's child process and leave the parent's tables unchanged.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "program/ground.h"
#include "program/print.h"
#include "program/rule.h"

namespace {

// Goes through operator<<, so tests that compare its result check the printers as well.
std::string str(const auto& x) {
    std::ostringstream os;
    os << x;
    return os.str();
}

// An atom without arguments whose kind is left open; PRED_UNDEFINED agrees with whatever kind the
// name already has or gets later.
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
    // {10} comes before {9, 9}: the shorter list wins before any element is looked at.
    EXPECT_LT(compareTerms(&one, &two), 0);
    TERMS empty;
    // A missing argument list and an empty one count as the same, so atoms without arguments may
    // use either.
    EXPECT_EQ(compareTerms(nullptr, &empty), 0);
}

TEST(Terms, FunctionalGroundingAndDepth) {
    TERM aC = TERM::symbol("a"), bC = TERM::symbol("b");
    // The inner term has to be interned first, because the outer one holds it as an argument:
    // together they make f(_0,g(_1)).
    TERM g = internFunctionalTerm(FUNCTIONAL_TERM("g", {TERM::variable(1)}, false), 0);
    TERM f = internFunctionalTerm(FUNCTIONAL_TERM("f", {TERM::variable(0), g}, false), 0);
    SUBSTITUTION s;
    s[0] = aC;
    // s[1] is still null, so only _0 is replaced and _1 stays in the result as a variable.
    TERM partial = groundTerm(f, s.data(), 3);
    EXPECT_EQ(str(partial), "f(a,g(_1))");
    s[1] = bC;
    TERM full = groundTerm(f, s.data(), 4);
    EXPECT_EQ(str(full), "f(a,g(b))");
    // Grounding to an instance that exists returns the same term, and the number recorded for it
    // stays at the 4 of the first call; the 7 of this call does not overwrite it.
    EXPECT_EQ(groundTerm(f, s.data(), 7), full);
    EXPECT_EQ(INPUT_FUNCTIONAL_TERMS.at(full.value), 4);
    TERM h = internFunctionalTerm(FUNCTIONAL_TERM("h", {aC}, true), 0);
    TERM deep = internFunctionalTerm(FUNCTIONAL_TERM("f", {internFunctionalTerm(FUNCTIONAL_TERM("g", {h}, true), 0)}, true), 0);
    // Depth counts the nested functors f, g and h; the constant a adds nothing.
    EXPECT_EQ(functionalTermOf(deep).nestingDepth(), 3u);
}

// Terms that grounding nests a million levels deep: every walk over them
// keeps its own stack, so none of them depends on the call stack's size.
TEST(Terms, MillionLevelsDeep) {
    constexpr int LEVELS = 1000000;
    TERM x = TERM::variable(2), y = TERM::variable(5);
    TERM t = x;
    // Each step wraps the term so far, so i = 0 is the innermost level, right around _2. The
    // second argument alternates between 0 and 1.
    for (int i = 0; i < LEVELS; ++i) t = internFunctionalTerm(FUNCTIONAL_TERM("d", {t, TERM::integer(i % 2)}, false), 0);
    // Puts _5 beside the deep term, so a walk has to come back from the bottom to find the second
    // variable.
    TERM top = internFunctionalTerm(FUNCTIONAL_TERM("e", {t, y}, false), 0);
    const FUNCTIONAL_TERM& f = functionalTermOf(top);
    EXPECT_EQ(f.nestingDepth(), static_cast<unsigned>(LEVELS) + 1);
    std::vector<int> variables;
    f.collectVariables(variables);
    // Variables are listed in the order they are met from left to right: _2 at the bottom of the
    // first argument, then _5.
    EXPECT_EQ(variables, (std::vector<int>{2, 5}));
    unsigned counts[MAX_VARIABLES] = {};
    f.countVariableOccurrences(counts);
    EXPECT_EQ(counts[2], 1u);
    SUBSTITUTION s;
    // Only the shallow variable is bound at first, so the answer depends on finding _2 a million
    // levels down.
    s[5] = TERM::symbol("b");
    EXPECT_TRUE(f.hasUnboundVariable(s.data()));
    s[2] = TERM::symbol("a");
    EXPECT_FALSE(f.hasUnboundVariable(s.data()));
    char marks[MAX_VARIABLES] = {};
    // Again only _5 is marked, which leaves the deep _2 to be found.
    marks[5] = 1;
    EXPECT_TRUE(f.hasUnmarkedVariable(marks));
    int levels[MAX_VARIABLES] = {};
    // _2 has level 3 and _5 level 0. The limit is inclusive, so asking for 3 succeeds and asking
    // for 4 fails.
    levels[2] = 3;
    EXPECT_TRUE(f.hasVariableAtOrAbove(levels, 3));
    EXPECT_FALSE(f.hasVariableAtOrAbove(levels, 4));
    std::string printed = str(top);
    std::string expected = "e(";
    // The text is assembled in a loop, without recursion. Closing parts follow the building order,
    // innermost first, so the first one is ",0)" for i = 0.
    for (int i = 0; i < LEVELS; ++i) expected += "d(";
    expected += "_2";
    for (int i = 0; i < LEVELS; ++i) expected += i % 2 ? ",1)" : ",0)";
    expected += ",_5)";
    EXPECT_EQ(printed, expected);
}

TEST(Predicates, HiddenNamesAndKinds) {
    // Arities as the rest of the system uses them: other tests of this
    // binary may have registered "#int" already.
    struct Case {
        const char* name;
        int arity;
        int kind;
        // A "#" anywhere in the name hides a predicate unless it is a built-in. Of the names with
        // leading underscores only the one with two is hidden.
        bool hidden;
    } cases[] = {{"#int", 1, PRED_BUILTIN, false}, {"#query", 0, PRED_IDB, true}, {"aux#1", 0, PRED_IDB, true},
                 {"magic#p", 0, PRED_IDB, true},   {"_x", 0, PRED_IDB, false},    {"__x", 0, PRED_IDB, true}};
    for (const Case& c : cases) {
        // Inserting a name again with the same arity and kind is accepted, so it does not matter
        // whether another test was first.
        auto r = PREDICATE_TABLE.insert(c.name, c.arity, c.kind);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(PREDICATE_TABLE.hidden(r.index), c.hidden) << c.name;
    }
    auto p = PREDICATE_TABLE.insert("kind_p", 1, PRED_IDB);
    // An undefined kind fits an existing entry and does not replace its kind. A different defined
    // kind is refused, and so is another arity even when the kind is left open.
    EXPECT_TRUE(PREDICATE_TABLE.insert("kind_p", 1, PRED_UNDEFINED).ok);
    EXPECT_EQ(PREDICATE_TABLE.kind(p.index), PRED_IDB);
    EXPECT_FALSE(PREDICATE_TABLE.insert("kind_p", 1, PRED_EDB).ok);
    EXPECT_FALSE(PREDICATE_TABLE.insert("kind_p", 2, PRED_UNDEFINED).ok);
}

TEST(Predicates, ArityClashEndsRun) {
    TERMS one{TERM::symbol("a")}, two{TERM::symbol("a"), TERM::symbol("b")};
    // The clash ends the process with status 1 from within the ATOM constructor, so it has to
    // happen in the child process.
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
    // Additions alternate in sign, yet the positive literals end up in front and each group keeps
    // the order in which it was added. firstNegative is thus also the number of positive literals,
    // 2 here.
    EXPECT_EQ(str(c), "cb, cd, not ca, not cc");
    EXPECT_EQ(c.firstNegative, 2u);
    // The sign is part of the search, so "not cb" is not found although cb is there; size() stands
    // for no match.
    EXPECT_EQ(c.find(lit("cb", true)), c.size());
    EXPECT_EQ(c.find(lit("ca", true)), 2u);
    // The first erase removes "not ca" and moves "not cc" down to index 2, so the same index
    // removes it too. With no negative literal left, firstNegative equals size().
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
    // No body at all prints as a fact, whereas a body that is present but empty keeps the ":-".
    EXPECT_EQ(str(RULE({ATOM("p", nullptr, PRED_IDB)}, std::nullopt)), "p.");
    EXPECT_EQ(str(RULE({ATOM("p", nullptr, PRED_IDB)}, CONJUNCTION())), "p :- .");
    WEAK_CONSTRAINT w;
    w.add(lit("r", false));
    // The stored weight 2500 is printed as 2, while the level 3 is printed unchanged after the
    // colon.
    w.weight = TERM::integer(2500);
    w.level = TERM::integer(3);
    EXPECT_EQ(str(w), ":~ r. [2:3]");
}

TEST(GroundAtoms, NumberingAndFreeze) {
    TERMS a{TERM::symbol("a")};
    ATOM pa("gp", &a, PRED_IDB), q("gq", nullptr, PRED_IDB);
    int first = GROUND_ATOM_TABLE.getId(pa);
    // Numbers are given out one after the other on first request, so this holds only if no earlier
    // test has asked for gq. Asking again for a known atom returns its old number.
    EXPECT_EQ(GROUND_ATOM_TABLE.getId(q), first + 1);
    EXPECT_EQ(GROUND_ATOM_TABLE.getId(pa), first);
    EXPECT_EQ(str(GROUND_ATOM_TABLE.atom(first)), "gp(a)");
    // The freeze takes place in the child process, so later tests can still number atoms. A frozen
    // table goes on answering for atoms it knows; only a new one ends the run, here with status
    // 99.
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
    // `split` is the index of the first negative literal: atoms 2 and 4 move to the front and the
    // negated 1 and 3 follow.
    EXPECT_EQ(b.split, 2u);
    EXPECT_EQ(b.literals[0].atom, 2);
    EXPECT_EQ(b.literals[1].atom, 4);
    // An atom and its negation are different literals, so only the exact repetition of 2 is
    // refused.
    EXPECT_FALSE(b.addUnique({2, false}));
    EXPECT_TRUE(b.addUnique({2, true}));
}

namespace {
std::vector<GROUND_LITERAL> toVector(const GROUND_LITERALS& ls) { return {ls.begin(), ls.end()}; }
}  // namespace

// Bodies keep up to four literals inline and heads two atoms, and move to
// the heap beyond; every operation must behave like a vector on either side
// of that boundary.
TEST(GroundBodies, LiteralsAcrossTheInlineLimit) {
    // The sizes lie on both sides of the inline limit, and the steps below cross it. With n = 4
    // the insert makes a fifth literal. With n = 5 the insert gives six, and erasing 5 / 2 = 2 of
    // them brings the list back to four.
    for (int n : {0, 1, 4, 5, 9, 64}) {
        SCOPED_TRACE(n);
        GROUND_LITERALS ls;
        std::vector<GROUND_LITERAL> ref;
        for (int i = 0; i < n; ++i) {
            ls.push_back(groundLiteral(i, i % 2 == 1));
            ref.push_back(groundLiteral(i, i % 2 == 1));
        }
        EXPECT_EQ(toVector(ls), ref);
        // The copy is taken before the insert and must not change with it; it is reused below as
        // the source of an assignment.
        GROUND_LITERALS copy = ls;
        EXPECT_TRUE(copy == ls);
        ls.insert(ls.begin(), {100, true});
        ref.insert(ref.begin(), {100, true});
        EXPECT_EQ(toVector(ls), ref);
        EXPECT_FALSE(copy == ls);
        // Removes n / 2 literals after the one just inserted; for n = 0 and n = 1 the range is
        // empty and nothing may change.
        ls.erase(ls.begin() + 1, ls.begin() + 1 + n / 2);
        ref.erase(ref.begin() + 1, ref.begin() + 1 + n / 2);
        EXPECT_EQ(toVector(ls), ref);
        GROUND_LITERALS moved = std::move(ls);
        EXPECT_EQ(toVector(moved), ref);
        // Callers may count on a moved-from list being empty, which is more than the standard
        // promises for moved-from objects in general.
        EXPECT_TRUE(ls.empty());
        // Assigns over a list that already holds literals, so the old contents have to be replaced
        // whichever of the two is inline or on the heap.
        moved = copy;
        EXPECT_TRUE(moved == copy);
        moved.resize(static_cast<size_t>(n) + 3);
        EXPECT_EQ(moved.size(), static_cast<size_t>(n) + 3);
        // Literals added by resize start with atom 0, and the ones already there keep their
        // values.
        EXPECT_EQ(moved.back().atom, 0);
        // With n = 0 the index n - 1 would wrap to a huge size_t.
        if (n > 0) {
            EXPECT_EQ(moved[static_cast<size_t>(n) - 1].atom, n - 1);
        }
        // A cleared list must be usable again, also after it has grown onto the heap.
        moved.clear();
        moved.push_back({7, false});
        EXPECT_EQ(toVector(moved), (std::vector<GROUND_LITERAL>{GROUND_LITERAL{7, false}}));
    }
    // Heads hold two atoms inline.
    for (int n : {0, 1, 2, 3, 17}) {
        SCOPED_TRACE(n);
        std::vector<int> ref;
        // Counts down from the largest atom number, so the values use the full width of an entry.
        for (int i = 0; i < n; ++i) ref.push_back(MAX_GROUND_ATOMS - i);
        GROUND_HEAD head;
        head.assign(ref.begin(), ref.end());
        GROUND_HEAD copy = head;
        // With n = 2 this insert in the middle adds a third atom, the first that does not fit
        // inline. For n = 0 and n = 1 the position is the front, and the erase that follows
        // removes the 5 again.
        head.insert(head.begin() + n / 2, 5);
        ref.insert(ref.begin() + n / 2, 5);
        EXPECT_EQ(std::vector<int>(head.begin(), head.end()), ref);
        head.erase(head.begin());
        ref.erase(ref.begin());
        EXPECT_EQ(std::vector<int>(head.begin(), head.end()), ref);
        GROUND_HEAD moved = std::move(head);
        EXPECT_TRUE(head.empty());
        EXPECT_EQ(std::vector<int>(moved.begin(), moved.end()), ref);
        moved = copy;
        EXPECT_TRUE(moved == copy);
        EXPECT_EQ(moved.size(), static_cast<size_t>(n));
    }
    // The largest atom number keeps its sign bit apart.
    GROUND_LITERAL big{MAX_GROUND_ATOMS, true};
    EXPECT_EQ(big.atom, MAX_GROUND_ATOMS);
    EXPECT_TRUE(big.negative);
}

// The packed constraint store gives back exactly what went in, in order,
// whatever the size of the atom numbers and of the bodies.
TEST(GroundBodies, PackedConstraintsRoundTrip) {
    std::vector<GROUND_BODY> bodies;
    // Neighbours such as 63 and 64 or 8191 and 8192 lie on either side of a power of two, where
    // the space a packed number needs can change. Each atom goes in with both signs.
    for (int atom : {0, 63, 64, 127, 128, 8191, 8192, 1 << 20, MAX_GROUND_ATOMS}) {
        GROUND_BODY b;
        b.add(groundLiteral(atom, false));
        b.add(groundLiteral(atom, true));
        bodies.push_back(b);
    }
    GROUND_BODY longBody;  // longer than one storage block
    // Every third literal is negative, so add() has to sort both signs into their groups and the
    // split lies well inside the body.
    for (int i = 0; i < 400000; ++i) longBody.add(groundLiteral(i * 7, i % 3 == 0));
    bodies.push_back(longBody);
    for (int i = 0; i < 300000; ++i) {  // many short bodies fill several blocks
        GROUND_BODY b;
        b.add(groundLiteral(i, i % 2 == 0));
        bodies.push_back(b);
    }
    GROUND_CONSTRAINT_STORE store;
    for (const GROUND_BODY& b : bodies) store.add(b);
    ASSERT_EQ(store.size(), bodies.size());
    size_t k = 0;
    // Results are gathered in one flag, so a mismatch gives a single failure and not one for each
    // of some 300000 bodies. The test on k keeps the index in range should the store deliver too
    // many.
    bool same = true;
    store.forEach([&](const GROUND_CONSTRAINT& c) {
        same = same && k < bodies.size() && c.body.literals == bodies[k].literals && c.body.split == bodies[k].split;
        ++k;
    });
    EXPECT_TRUE(same);
    EXPECT_EQ(k, bodies.size());
    // Starts with one constraint in the vector, because moveTo must append and not overwrite; from
    // here on body i is found at out[i + 1]. The store is empty afterwards.
    std::vector<GROUND_CONSTRAINT> out(1);
    store.moveTo(out);
    EXPECT_TRUE(store.empty());
    ASSERT_EQ(out.size(), bodies.size() + 1);
    for (size_t i = 0; i < bodies.size(); ++i) {
        ASSERT_TRUE(out[i + 1].body.literals == bodies[i].literals) << i;
        ASSERT_EQ(out[i + 1].body.split, bodies[i].split) << i;
    }
}

// Rules with heads of every size, with and without bodies, across blocks:
// forEach and decodeAt give back each rule as added, moveTo all of them
// after the rules already unpacked.
TEST(GroundBodies, PackedRulesRoundTrip) {
    std::vector<GROUND_RULE> rules;
    auto rule = [](std::vector<int> head, std::initializer_list<GROUND_LITERAL> body) {
        GROUND_RULE r;
        r.head.assign(head.begin(), head.end());
        for (GROUND_LITERAL l : body) r.body.add(l);
        // Derived from the literals, so a rule built with an empty list is a fact.
        r.hasBody = !r.body.empty();
        return r;
    };
    rules.push_back(rule({0}, {}));
    // A head with three atoms is one more than fits inline. The rule with an empty head, two lines
    // below, is the opposite extreme.
    rules.push_back(rule({MAX_GROUND_ATOMS, 127, 128}, {}));
    rules.push_back(rule({5}, {groundLiteral(8192, true), groundLiteral(1 << 20, false)}));
    rules.push_back(rule({}, {groundLiteral(3, false)}));
    GROUND_RULE wide;  // longer than one storage block
    for (int i = 0; i < 300000; ++i) wide.head.push_back(i * 3);
    for (int i = 0; i < 200000; ++i) wide.body.add(groundLiteral(i * 7, i % 3 == 0));
    wide.hasBody = true;
    rules.push_back(wide);
    for (int i = 0; i < 300000; ++i) rules.push_back(rule({i, i + 1}, {groundLiteral(i + 2, i % 2 == 0)}));
    // Compares hasBody on its own, since a fact and a rule with an empty body have the same
    // literals and differ only there.
    auto same = [](const GROUND_RULE& a, const GROUND_RULE& b) {
        return a.head == b.head && a.body.literals == b.body.literals && a.body.split == b.body.split &&
               a.hasBody == b.hasBody;
    };
    GROUND_RULE_STORE store;
    for (const GROUND_RULE& r : rules) store.add(r);
    ASSERT_EQ(store.size(), rules.size());
    // Positions are collected during forEach, one for each rule in order, and are handed to
    // decodeAt while the store still holds its rules.
    std::vector<GROUND_RULE_STORE::POSITION> at;
    size_t k = 0;
    bool allSame = true;
    store.forEach([&](const GROUND_RULE& r, GROUND_RULE_STORE::POSITION p) {
        allSame = allSame && k < rules.size() && same(r, rules[k]);
        at.push_back(p);
        ++k;
    });
    EXPECT_TRUE(allSame);
    ASSERT_EQ(k, rules.size());
    // One rule object serves all the calls. Index 4 is the very long rule, so decoding the short
    // rule 2 after it shows whether old head atoms and literals are cleared. The indices jump back
    // and forth because decodeAt may not depend on a previous call.
    GROUND_RULE r;
    for (size_t i : {size_t{4}, size_t{2}, rules.size() - 1, size_t{0}, size_t{5}}) {
        store.decodeAt(at[i], r);
        EXPECT_TRUE(same(r, rules[i])) << i;
    }
    std::vector<GROUND_RULE> out{rule({9}, {})};
    store.moveTo(out);
    EXPECT_TRUE(store.empty());
    ASSERT_EQ(out.size(), rules.size() + 1);
    // The rule that was in the vector before moveTo must still be first and unchanged.
    EXPECT_EQ(std::vector<int>(out[0].head.begin(), out[0].head.end()), std::vector<int>{9});
    for (size_t i = 0; i < rules.size(); ++i) ASSERT_TRUE(same(out[i + 1], rules[i])) << i;
}

TEST(AtomSets, SortedPrintingAndRemoval) {
    ATOMSET set;
    TERM x = TERM::symbol("sx"), y = TERM::symbol("sy");
    TERMS ty{y}, tx{x}, t10{TERM::integer(10)}, t9{TERM::integer(9)};
    ATOM py("sp", &ty, PRED_EDB), px("sp", &tx, PRED_EDB), n10("sn", &t10, PRED_EDB), n9("sn", &t9, PRED_EDB);
    // The atoms are added in a mixed order, so the sorted output below cannot come from the order
    // of insertion.
    for (const ATOM* a : {&py, &n10, &px, &n9}) EXPECT_TRUE(set.add(*a));
    EXPECT_FALSE(set.add(px));
    std::ostringstream os;
    printFacts(os, set);
    // sp comes before sn because it was registered first, not by name. Within a predicate the
    // constants follow their interning order, and 9 comes before 10 because integers compare by
    // value, not by text.
    EXPECT_EQ(os.str(), "sp(sx).\nsp(sy).\nsn(9).\nsn(10).\n");
    ATOMSET_INTERPRETATION I;
    uint32_t h = ATOM_POOL_INSTANCE.intern(px);
    I.undefinedAtoms.add(h);
    // An undefined atom does not make its negation true.
    EXPECT_FALSE(I.isTrue(LITERAL(px, true)));
    // Making an atom true also takes it out of the undefined atoms. The count drops to 0, and
    // adding the same handle again succeeds as for a new one.
    I.makeTrue(h);
    EXPECT_TRUE(I.isTrue(LITERAL(px, false)));
    EXPECT_EQ(I.undefinedAtoms.count(px.predicate), 0u);
    EXPECT_TRUE(I.undefinedAtoms.add(h));
    EXPECT_EQ(I.undefinedAtoms.count(px.predicate), 1u);
}

// A probe's free slot is used only while nothing was added since: a probe
// that went stale (other atoms added, the table grown, or the same atom
// interned meanwhile) must still give one handle per atom.
TEST(AtomPool, ProbesAndGrowth) {
    ATOM_POOL pool;
    // The pool takes predicates as plain numbers here; nothing is registered in the predicate
    // table for them.
    const int p = 7, q = 8;
    auto args = [](int i, int j) { return std::vector<TERM>{TERM::integer(i), TERM::integer(j)}; };

    std::vector<TERM> a = args(1, 2);
    ATOM_POOL::PROBE fresh = pool.probe(p, a.data(), 2);
    // A negative `found` means the atom is absent; otherwise it is the handle.
    EXPECT_LT(fresh.found, 0);
    uint32_t ha = pool.intern(fresh, p, a.data(), 2);
    EXPECT_EQ(pool.find(p, a.data(), 2), ha);
    EXPECT_EQ(pool.probe(p, a.data(), 2).found, ha);

    // Interned by another way between probe and intern: no second copy.
    std::vector<TERM> b = args(2, 1);
    ATOM_POOL::PROBE early = pool.probe(p, b.data(), 2);
    uint32_t hb = pool.intern(p, b.data(), 2);
    // The early probe still says "absent". intern must notice that the atom has come in since and
    // return its handle, leaving the size at 2.
    EXPECT_EQ(pool.intern(early, p, b.data(), 2), hb);
    EXPECT_EQ(pool.size(), 2u);

    // Stale across many growths of the table; nullary atoms alike.
    std::vector<TERM> c = args(-5, 9);
    ATOM_POOL::PROBE stale = pool.probe(q, c.data(), 2);
    ATOM_POOL::PROBE nullary = pool.probe(q, nullptr, 0);
    const int n = 300;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            std::vector<TERM> x = args(i, j);
            pool.intern(q, x.data(), 2);
        }
    uint32_t hc = pool.intern(stale, q, c.data(), 2);
    uint32_t hn = pool.intern(nullary, q, nullptr, 0);
    EXPECT_NE(hc, hn);
    EXPECT_EQ(pool.find(q, nullptr, 0), hn);
    // Two atoms of p, 300 * 300 = 90000 pairs of q, then the two that came in through stale
    // probes: 90004 in all.
    EXPECT_EQ(pool.size(), 2u + n * n + 2u);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            std::vector<TERM> x = args(i, j);
            // The result is signed and wider than a handle, so that a negative value can mean "not
            // found"; check it before converting it to uint32_t.
            int64_t h = pool.find(q, x.data(), 2);
            ASSERT_GE(h, 0);
            POOLED_ARGUMENTS got = pool.args(static_cast<uint32_t>(h));
            EXPECT_TRUE(pool.arity(static_cast<uint32_t>(h)) == 2 && got[0] == x[0] && got[1] == x[1]);
        }
    EXPECT_EQ(pool.find(q, c.data(), 2), hc);
    EXPECT_EQ(pool.find(p, a.data(), 2), ha);
    // The predicate is part of the key: the arguments of c are known under q but not under p.
    EXPECT_LT(pool.find(p, c.data(), 2), 0);

    // Each slot holds a handle beside bits of the hash: the newest atom is
    // found, and not added twice, at every size the table passes through.
    ATOM_POOL growing;
    for (int i = 0; i < 20000; ++i) {
        std::vector<TERM> x = args(i, -i);
        uint32_t h = growing.intern(p, x.data(), 2);
        ASSERT_EQ(growing.find(p, x.data(), 2), h) << i;
        ASSERT_EQ(growing.intern(p, x.data(), 2), h) << i;
    }
    EXPECT_EQ(growing.size(), 20000u);
}

// The pool keeps terms in four bytes: every ground kind at the top of that
// range comes back as it went in; one past it ends the run with an error
// instead of being cut.
TEST(AtomPool, PackedTermRange) {
    ATOM_POOL pool;
    const int32_t top = MAX_PACKED_TERM_VALUE;
    // Symbol and functional values at the top stand for no existing entry. That does no harm,
    // since the pool only stores kind and value and nothing here prints them. The null term is
    // included too.
    std::vector<TERM> edge{TERM(TERM_SYMBOLIC, top), TERM(TERM_INTEGER, top), TERM(TERM_FUNCTIONAL, top), TERM(),
                           TERM(TERM_SYMBOLIC, 0)};
    uint32_t h = pool.intern(3, edge.data(), static_cast<uint32_t>(edge.size()));
    EXPECT_EQ(pool.find(3, edge.data(), static_cast<uint32_t>(edge.size())), h);
    POOLED_ARGUMENTS got = pool.args(h);
    ASSERT_EQ(got.size(), edge.size());
    for (size_t i = 0; i < edge.size(); ++i) {
        EXPECT_EQ(got[i].kind, edge[i].kind) << i;
        EXPECT_EQ(got[i].value, edge[i].value) << i;
    }
    for (int32_t kind : {TERM_SYMBOLIC, TERM_INTEGER, TERM_FUNCTIONAL}) {
        TERM beyond(kind, top + 1);
        // Looking up a term beyond the range simply finds nothing; only storing it ends the run.
        // Cutting the value to fit could make it match another atom.
        EXPECT_LT(pool.find(3, &beyond, 1), 0);
        EXPECT_EXIT(pool.intern(3, &beyond, 1), ::testing::ExitedWithCode(1),
                    "Error: too many distinct terms in ground atoms \\(at most 536870912 of a kind\\)\\.");
    }
}

// Pooled atoms are formatted without the stream for constants and integers;
// the text must be what the term printer gives, other terms included.
TEST(Printing, PooledAtomsAsTheTermPrinterWrites) {
    TERM f = internFunctionalTerm(FUNCTIONAL_TERM("pf", {TERM::symbol("b"), TERM::integer(-7)}, true), 0);
    // One argument of each sort: a negative integer, a quoted constant with a blank in it, a
    // functional term, a short integer and the null term, which prints as NullConst.
    TERMS args{TERM::integer(-2147483647), TERM::symbol("\"a b\""), f, TERM::integer(12), TERM()};
    ATOM a("pooled", &args, PRED_IDB);
    std::ostringstream os;
    printPooledAtom(os, ATOM_POOL_INSTANCE.intern(a));
    EXPECT_EQ(os.str(), str(a));
    // The fixed text is needed as well: comparing with str() alone would not notice if both
    // printers changed in the same way.
    EXPECT_EQ(os.str(), "pooled(-2147483647,\"a b\",pf(b,-7),12,NullConst)");
    ATOM z("pooledzero", nullptr, PRED_IDB);
    std::ostringstream oz;
    printPooledAtom(oz, ATOM_POOL_INSTANCE.intern(z));
    EXPECT_EQ(oz.str(), "pooledzero");

    // Texts longer than the printer's buffer: a name longer than it, and
    // arguments that fill it to the brim and across.
    const std::string longName(300, 'q');
    TERMS many;
    // Every third argument is a constant of varying length and the rest are negative integers of
    // eight characters, so the arguments do not fall on regular positions in the text.
    for (int i = 0; i < 120; ++i) many.push_back(i % 3 ? TERM::integer(-1000000 - i) : TERM::symbol("c" + std::to_string(i)));
    many.push_back(f);
    many.push_back(TERM::symbol(longName));
    for (TERMS* list : {&many, static_cast<TERMS*>(nullptr)}) {
        // The two names have different lengths, 255 and 257, and thus are two predicates. With one
        // name the first atom's 122 arguments and the second's none would clash in arity and end
        // the run.
        ATOM big(longName.substr(0, list ? 255 : 257), list, PRED_IDB);
        std::ostringstream ob;
        printPooledAtom(ob, ATOM_POOL_INSTANCE.intern(big));
        EXPECT_EQ(ob.str(), str(big));
    }
}
