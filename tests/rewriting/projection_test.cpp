/*
 * Loads small programs, replaces body literals by atoms of new predicates that drop unneeded
 * arguments, and compares the printed result with expected text. A new predicate's name spells out
 * the pattern it stands for, which lets equal patterns share one defining rule. Further tests
 * check the recorded origin of such a predicate and the renaming to short names. Predicates stay
 * in PREDICATE_TABLE from test to test, and the renaming covers them all, so it has to come last.
 */
#include <gtest/gtest.h>

#include "program/print.h"
#include "program_text.h"
#include "rewriting/rewriting.h"

namespace {

using testprogram::program;

// Constraints follow all rules, so a rule made for a constraint is printed before the constraint
// that uses it.
std::string listing() {
    std::ostringstream os;
    for (const RULE& r : RULES) os << r << '\n';
    for (const CONSTRAINT& c : CONSTRAINTS) os << c << '\n';
    return os.str();
}

std::string project(const std::vector<std::string>& rules, const std::vector<std::string>& constraints = {}) {
    program(rules);
    // Added after program(), which would otherwise clear them.
    for (const std::string& c : constraints) testprogram::add(c);
    projectRules();
    projectConstraints();
    return listing();
}

// Variables print by number: X is _0, Y is _1, Z is _2 in the order read.
TEST(Projection, Rewrites) {
    // Names count positions from 1. In "_pmp,[2=a],[3=1],4", made from pmp(X,a,X,Y), position 2
    // holds the constant a, position 3 repeats the kept variable of position 1, and position 4 is
    // projected away. The new atom drops the constant but keeps both occurrences of X, hence
    // (_0,_0). In "_plp,2,3=2" there are no brackets around 3=2, because the repeated variable is
    // itself projected.
    struct CASE {
        const char* what;
        std::vector<std::string> rules, constraints;
        // The name depends on positions, not on variable names: Y in pna's rule and Z in pnb's
        // both stand at position 2 of pnp, so "_pnp,2" is defined once.
        const char* out;
    } cases[] = {
        {"one ordinary literal with built-ins is left alone", {"pja(X) :- pjp(X,Y), <(Y,3)."}, {},
         "pja(_0) :- pjp(_0,_1), <(_1,3).\n"},
        {"a variable of one literal only is projected",
         {"pja(X) :- pjp(X,Y), pjq(X)."},
         {},
         "pja(_0) :- \"_pjp,2\"(_0), pjq(_0).\n\"_pjp,2\"(_0) :- pjp(_0,_1).\n"},
        {"constraint: the shared variable stays", {}, {":- pkp(X,Y), pkq(Y)."},
         "\"_pkp,1\"(_1) :- pkp(_0,_1).\n:- \"_pkp,1\"(_1), pkq(_1).\n"},
        {"a variable twice in one literal records both positions",
         {"pla(X) :- plp(X,Y,Y), plq(X)."},
         {},
         "pla(_0) :- \"_plp,2,3=2\"(_0), plq(_0).\n\"_plp,2,3=2\"(_0) :- plp(_0,_1,_1).\n"},
        {"a repeated kept variable and a constant",
         {"pma(X) :- pmp(X,a,X,Y), pmq(X)."},
         {},
         "pma(_0) :- \"_pmp,[2=a],[3=1],4\"(_0,_0), pmq(_0).\n\"_pmp,[2=a],[3=1],4\"(_0,_0) :- pmp(_0,a,_0,_1).\n"},
        {"two rules with one pattern share the new predicate",
         {"pna(X) :- pnp(X,Y), pnq(X).", "pnb(X) :- pnp(X,Z), pnr(X)."},
         {},
         "pna(_0) :- \"_pnp,2\"(_0), pnq(_0).\npnb(_0) :- \"_pnp,2\"(_0), pnr(_0).\n\"_pnp,2\"(_0) :- pnp(_0,_1).\n"},
        {"negated literals and the head keep their variables",
         {"poa(X,Z) :- pop(X,Y), poq(X,Z,W), not por(W)."},
         {},
         "poa(_0,_1) :- \"_pop,2\"(_0), poq(_0,_1,_3), not por(_3).\n"
         "\"_pop,2\"(_0) :- pop(_0,_2).\n"},
        {"a variable of two literals is no projection",
         {"pva(X) :- pvp(X,Y), pvq(Y)."},
         {},
         "pva(_0) :- pvp(_0,_1), pvq(_1).\n"},
    };
    for (const CASE& c : cases) EXPECT_EQ(project(c.rules, c.constraints), c.out) << c.what;
}

TEST(Projection, BuiltinsMoveIntoTheNewRule) {
    // X occurs in both literals, so the comparison is copied into both new rules and leaves the
    // original body. It also becomes part of the names, so these predicates differ from a plain
    // projection of position 2.
    EXPECT_EQ(project({"pqa(X) :- pqp(X,Y), pqr(X,Z), <(X,3)."}),
              "pqa(_0) :- \"_pqp,2<,1,[2=int[3]]\"(_0), \"_pqr,2<,1,[2=int[3]]\"(_0).\n"
              "\"_pqp,2<,1,[2=int[3]]\"(_0) :- <(_0,3), pqp(_0,_1).\n"
              "\"_pqr,2<,1,[2=int[3]]\"(_0) :- <(_0,3), pqr(_0,_2).\n");
    // A built-in over variables of two literals stays in the body.
    EXPECT_EQ(project({"pra(X) :- prp(X,Y), prq(Z), <(X,Z)."}),
              "pra(_0) :- \"_prp,2\"(_0), prq(_2), <(_0,_2).\n\"_prp,2\"(_0) :- prp(_0,_1).\n");
}

TEST(Projection, LiteralsWithoutProjectionAbsorbBuiltins) {
    // X and Y are both in the head, so nothing can be projected, but the comparison on X still
    // moves in with psp. psq stays as it is, having no built-in over its variable.
    EXPECT_EQ(project({"psa(X,Y) :- psp(X,X), psq(Y), not <(X,2)."}),
              "psa(_0,_1) :- \"_psp,[2=1]_<,2,[2=int[2]]\"(_0,_0), psq(_1).\n"
              "\"_psp,[2=1]_<,2,[2=int[2]]\"(_0,_0) :- psp(_0,_0), not <(_0,2).\n");
}

// Each new predicate knows the literal it replaced and where its
// arguments went, so that a reader of the rewritten program can tell (for
// instance) the time that the literal's last argument carried.
TEST(Projection, NewPredicatesRecordTheLiteralTheyReplace) {
    struct CASE {
        const char* what;
        const char* rule;
        const char* predicate;  // of the replaced literal
        // One entry per argument of the replaced literal: its index from 0 in the new atom, or -1
        // if it was dropped. For pxp(X,a,X,Y) the two X go to 0 and 1, while a and Y give -1.
        std::vector<int> keptAt;
    } cases[] = {
        {"projected and kept variables", "pwa(T) :- pwp(Y,T), pwq(T).", "pwp", {-1, 0}},
        {"a constant and a repeated kept variable", "pxa(X) :- pxp(X,a,X,Y), pxq(X).", "pxp", {0, -1, 1, -1}},
        {"a literal that only absorbs a built-in keeps every argument", "pya(X,Y) :- pyp(X,X), pyq(Y), not <(X,2).",
         "pyp", {0, 1}},
    };
    for (const CASE& c : cases) {
        program({c.rule});
        // A copy, because projectRules replaces this literal in the rule.
        const TERMS written = RULES[0].body->literals[0].atom.arguments;
        projectRules();
        // Looked up after the call, since projectRules also appends to RULES and an earlier
        // reference might no longer hold.
        const LITERAL& replaced = RULES[0].body->literals[0];
        const PROJECTION_ORIGIN* origin = projectionOrigin(replaced.atom.predicate);
        // ASSERT rather than EXPECT, as origin is dereferenced below.
        ASSERT_NE(origin, nullptr) << c.what;
        EXPECT_EQ(PREDICATE_TABLE.name(origin->predicate), c.predicate) << c.what;
        EXPECT_EQ(origin->keptAt, c.keptAt) << c.what;
        EXPECT_EQ(origin->arguments, written) << c.what;
    }
    // pwq's literal was not replaced, so it has no origin.
    EXPECT_EQ(projectionOrigin(PREDICATE_TABLE.lookup("pwq")), nullptr);
}

TEST(Projection, FunctionTermsLeaveTheRuleUnchanged) {
    program({"pta(X) :- ptp(X,Y), ptq(X)."});
    // The reader cannot read nested terms, so ptf(Y) is built by hand. Variable 1 is Y, which
    // would be projected from position 2 if it stood there plainly.
    TERM f = internFunctionalTerm(FUNCTIONAL_TERM("ptf", TERMS{TERM::variable(1)}, false), 0);
    RULES[0].body->literals[0].atom.arguments[1] = f;
    std::string before = listing();
    projectRules();
    EXPECT_EQ(listing(), before);
}

// Runs last in this file: it renames every hidden predicate made so far.
TEST(Projection, HiddenPredicatesAreRenamedPredN) {
    program({"pua(X) :- pup(X,Y), puq(X)."});
    PREDICATE_TABLE.insert("pred0", 0, PRED_IDB);  // taken: skipped by the renaming
    projectRules();
    renameHiddenPredicates();
    // The lowest number the next hidden predicate may have. Gaps are allowed, since taken names
    // are skipped.
    int counter = 0;
    std::vector<std::string> given;
    for (int p = 0; p < PREDICATE_TABLE.size(); ++p) {
        // Visible predicates, aggregates and "#query" have to keep their own names.
        if (!PREDICATE_TABLE.hidden(p) || PREDICATE_TABLE.kind(p) == PRED_AGGREGATE ||
            PREDICATE_TABLE.name(p) == "#query") {
            EXPECT_EQ(PREDICATE_TABLE.displayName(p), PREDICATE_TABLE.name(p));
            continue;
        }
        const std::string& d = PREDICATE_TABLE.displayName(p);
        // Checked first, because std::stoi throws if no number follows.
        ASSERT_EQ(d.rfind("pred", 0), 0u) << d;
        int n = std::stoi(d.substr(4));
        EXPECT_GE(n, counter);
        EXPECT_NE(n, 0);
        // Makes the numbers strictly increasing in table order and therefore unique: after pred1
        // the next is at least pred2.
        counter = n + 1;
        EXPECT_EQ(PREDICATE_TABLE.lookup(d), p);
        given.push_back(d);
    }
    // Without a hidden predicate the loop would check no new name at all.
    EXPECT_FALSE(given.empty());
    // Only the start is compared, as the number depends on how many hidden predicates were made
    // before.
    EXPECT_EQ(testprogram::show(RULES[0]).rfind("pua(_0) :- pred", 0), 0u);
}

}  // namespace
