/*
 * Compares the rules printed after applyMagicSets with expected text, first for programs read by
 * the small test reader, then for parsed ones with functional terms and arithmetic. Both helpers
 * load a program, set QUERY_IS_GROUND, clear QUERY_RULE_DROPPED, run the rewriting and list RULES.
 * Rules, constraints, query and options are globals, so what one test leaves there can reach the
 * next. program() empties the rule and constraint lists but not PREDICATE_TABLE, so predicates
 * entered for one case are still known in the next.
 */
#include <gtest/gtest.h>
#include "../parser/parse_fixture.h"

#include "program/options.h"
#include "program/print.h"
#include "program_text.h"
#include "rewriting/magic_sets.h"
#include "rewriting/rewriting.h"

namespace {

using testprogram::program;

// Keeps the order of RULES, so the expected texts also fix where magic rules, seeds and the query
// rule end up. Constraints are not listed.
std::string listing() {
    std::ostringstream os;
    for (const RULE& r : RULES) os << r << '\n';
    return os.str();
}

// A fresh READER numbers variables from 0 again, so Y in the query mspath(a,Y) is _0 although it
// is _1 in the rules for mspath.
CONJUNCTION readBody(const std::string& text) {
    testprogram::READER r;
    r.s = text;
    return r.body();
}

// Runs Magic Sets under brave reasoning; a query with variables needs its
// "#query" rule among the statements, as the driver makes it.
std::string magic(const std::vector<std::string>& rules, const std::string& query, bool ground) {
    // The rules go in before the query is read: their heads enter the query's predicate as IDB,
    // whereas readBody alone would enter it as undefined.
    program(rules);
    QUERY = readBody(query);
    QUERY_IS_GROUND = ground;
    // Cleared so that a true value afterwards can only come from this call.
    QUERY_RULE_DROPPED = false;
    applyMagicSets(false, 0, true);
    return listing();
}

// Variables print by number in the order read: X _0, Y _1, Z _2.
TEST(MagicSets, Rewrites) {
    // Registered before the rules that use them, since a body predicate not yet known would be
    // entered as undefined. The table outlives program(), so one registration serves all cases.
    testprogram::edb("msedge", 2);
    testprogram::edb("mse", 1);
    struct CASE {
        const char* what;
        std::vector<std::string> rules;
        const char* query;
        // With false, the rules have to include the "#query" rule, or QUERY_RULE_DROPPED gets set.
        bool ground;
        // In the first case the query binds only the first argument, hence the adornment bf and
        // the seed magic#mspath#bf(a). In the recursive rule, msedge(X,Z) turns the bound X into a
        // bound Z, which gives the rule deriving magic#mspath#bf(_2). The non-recursive rule
        // yields no magic rule because its body has only the EDB predicate msedge.
        const char* out;
    } cases[] = {
        {"transitive closure with a bound first argument",
         {"mspath(X,Y) :- msedge(X,Y).", "mspath(X,Y) :- msedge(X,Z), mspath(Z,Y).",
          "#query(Y) :- mspath(a,Y)."},
         "mspath(a,Y)", false,
         "mspath(_0,_1) :- magic#mspath#bf(_0), msedge(_0,_1).\n"
         "mspath(_0,_1) :- magic#mspath#bf(_0), msedge(_0,_2), mspath(_2,_1).\n"
         "magic#mspath#bf(_2) :- magic#mspath#bf(_0), msedge(_0,_2).\n"
         "magic#mspath#bf(a).\n"
         "#query(_0) :- mspath(a,_0).\n"},
        {"a ground query gives a seed fact and leaves the query alone",
         {"msp(X,Y) :- msedge(X,Y)."}, "msp(a,b)", true,
         "msp(_0,_1) :- magic#msp#bb(_0,_1), msedge(_0,_1).\nmagic#msp#bb(a,b).\n"},
        {"facts stay in front, a disjunctive rule is shifted and moved back",
         {"msa(X) v msb(X) :- mse(X).", "msa(c)."}, "msa(c)", true,
         "msa(c).\nmsa(_0) v msb(_0) :- magic#msb#b(_0), magic#msa#b(_0), mse(_0).\n"
         "msb(_0) v msa(_0) :- magic#msa#b(_0), magic#msb#b(_0), mse(_0).\n"
         "magic#msb#b(_0) :- magic#msa#b(_0), mse(_0).\nmagic#msa#b(_0) :- magic#msb#b(_0), mse(_0).\n"
         "magic#msa#b(c).\n"},
        {"the body atom with a bound argument is taken first; the other is adorned bf",
         {"msr(X) :- msq(Y,Z), msp2(X,Y).", "msp2(X,Y) :- msedge(X,Y).", "msq(X,Y) :- msedge(X,Y)."},
         "msr(a)", true,
         "msr(_0) :- magic#msr#b(_0), msp2(_0,_1), msq(_1,_2).\n"
         "msq(_0,_1) :- magic#msq#bf(_0), msedge(_0,_1).\n"
         "msp2(_0,_1) :- magic#msp2#bf(_0), msedge(_0,_1).\n"
         "magic#msp2#bf(_0) :- magic#msr#b(_0).\n"
         "magic#msq#bf(_1) :- magic#msr#b(_0), msp2(_0,_1).\n"
         "magic#msr#b(a).\n"},
    };
    for (const CASE& c : cases) EXPECT_EQ(magic(c.rules, c.query, c.ground), c.out) << c.what;
}

TEST(MagicSets, LeavesProgramAloneWithoutBoundArgument) {
    OPTIONS.magicSetsRequested = false;
    // X is free in the query, so there is no constant to start from, and the rules come back as
    // they were.
    std::string out = magic({"msfree(X) :- mse(X).", "#query(X) :- msfree(X)."}, "msfree(X)", false);
    EXPECT_EQ(out, "msfree(_0) :- mse(_0).\n#query(_0) :- msfree(_0).\n");
}

TEST(MagicSets, MissingQueryRuleIsReported) {
    // This query has no bound argument either, so the report does not depend on there being a
    // binding to pass.
    magic({"msgone(X) :- mse(X)."}, "msgone(X)", false);
    EXPECT_TRUE(QUERY_RULE_DROPPED);
    // The next test calls applyMagicSets directly, without the reset in magic().
    QUERY_RULE_DROPPED = false;
}

TEST(MagicSets, RefusalsKeepTheProgram) {
    testprogram::edb("msk", 1);
    program({"msref(X) :- msk(X)."});
    // Has to follow program(), which empties CONSTRAINTS.
    testprogram::add(":- msref(a).");
    QUERY = readBody("msref(b)");
    QUERY_IS_GROUND = true;
    applyMagicSets(false, 0, true);
    // With 0 as the second argument the constraint counts as part of the program and stops the
    // rewriting, although the query has a bound argument.
    EXPECT_EQ(listing(), "msref(_0) :- msk(_0).\n");
    // The constraint made from the query does not count.
    applyMagicSets(false, 1, true);
    // The argument 1 covers the only constraint present, so none is left to refuse for.
    EXPECT_NE(listing().find("magic#msref#b(b)."), std::string::npos);
    CONSTRAINTS.clear();
    // program() does not touch QUERY, so it is reset by hand.
    QUERY.reset();
}

// A leading '#' belongs to the name and does not mark an adornment. The split is at the last '#',
// so "magic#path#bf" gives "magic#path" and "bf".
TEST(MagicSets, Names) {
    EXPECT_TRUE(isAdornedName("path#bf"));
    EXPECT_FALSE(isAdornedName("path"));
    EXPECT_FALSE(isAdornedName("#query"));
    EXPECT_TRUE(isAdornedName("#query#bf"));
    EXPECT_FALSE(isAdornedName("#int"));
    EXPECT_EQ(baseNameOf("#query#f"), "#query");
    EXPECT_EQ(baseNameOf("magic#path#bf"), "magic#path");
    EXPECT_EQ(adornmentOfName("path#bf"), "bf");
}

}  // namespace

// Programs read by the parser (functional terms, arithmetic), with a ground
// query under brave reasoning.
class MagicSetsParsed : public ParseTest {
protected:
    std::string rewrite(const std::string& text) {
        parse(text);
        EXPECT_EQ(PARSE_ERROR_COUNT, 0) << err.str();
        // Set without looking at the query, so the text passed in needs a ground one, such as
        // p(3)?.
        QUERY_IS_GROUND = true;
        QUERY_RULE_DROPPED = false;
        applyMagicSets(false, 0, true);
        std::ostringstream os;
        for (const RULE& r : RULES) os << r << '\n';
        return os.str();
    }
};

// In the addition case p(3) binds Y, but X = 2 is not worked out, so q is asked for with no
// binding, as magic#q#f. In the last case passing X = Y + 1 on would derive magic atoms for 0, 1,
// 2 and so on without end. There p is adorned f instead, and its rules appear twice, once for b
// and once for f.
TEST_F(MagicSetsParsed, BindingsThatCannotBePassed) {
    OPTIONS.magicSetsRequested = false;
    struct CASE {
        const char* what;
        const char* program;
        const char* out;
    } cases[] = {
        {"a head functional term at a bound position is matched against the magic atom",
         "q(a). p(f(X)) :- q(X). p(g(X)) :- q(X). p(f(a))?",
         "p(f(_0)) :- magic#p#b(f(_0)), q(_0).\np(g(_0)) :- magic#p#b(g(_0)), q(_0).\n"
         "magic#p#b(f(a)).\n"},
        {"a bound result of an addition binds no input",
         "r(1). q(X) :- r(X). p(Y) :- q(X), Y = X + 1. p(3)?",
         "p(_0) :- magic#p#b(_0), q(_1), +(_1,1,_0).\nq(_0) :- magic#q#f, r(_0).\n"
         "magic#q#f :- magic#p#b(_0).\nmagic#p#b(3).\n"},
        {"nor does an equality with one side bound",
         "r(1). q(X) :- r(X). p(Y) :- q(X), r(Y), X = Y. p(1)?",
         "p(_0) :- magic#p#b(_0), r(_0), q(_1), ==(_1,_0).\nq(_0) :- magic#q#f, r(_0).\n"
         "magic#q#f :- magic#p#b(_0).\nmagic#p#b(1).\n"},
        {"bound inputs do not pass their sum on: the magic atoms would count upwards",
         "d(0). d(1). q(1). p(X) :- q(X). p(Y) :- X = Y + 1, p(X), d(Y). p(0)?",
         "p(_0) :- magic#p#b(_0), q(_0).\np(_0) :- magic#p#b(_0), d(_0), p(_1), +(_0,1,_1).\n"
         "p(_0) :- magic#p#f, q(_0).\np(_0) :- magic#p#f, d(_0), p(_1), +(_0,1,_1).\n"
         "magic#p#f :- magic#p#b(_0).\nmagic#p#b(0).\n"},
    };
    for (const CASE& c : cases) {
        SetUp();
        EXPECT_EQ(rewrite(c.program), c.out) << c.what;
    }
}

// In the first case t holds only if s does not, yet t derives s, so there is no answer set. The
// query p(1) does not depend on that loop, so a rewriting driven by the query could lose the
// inconsistency. The even loop has the answer sets with t and with s, and is accepted.
TEST_F(MagicSetsParsed, RequestedOnlyWhereAnAnswerSetIsSure) {
    OPTIONS.magicSetsRequested = true;
    struct CASE {
        const char* what;
        const char* program;
        bool rewritten;
    } cases[] = {
        {"an odd loop through negation", "q(1). t :- not s. s :- t. p(X) :- q(X). p(1)?", false},
        {"an even loop", "q(1). t :- not s. s :- not t. p(X) :- q(X), t. p(1)?", true},
        {"stratified negation", "q(1). r(2). p(X) :- q(X), not r(X). p(1)?", true},
        {"a disjunctive rule in a loop through negation",
         "q(1). a(X) v b(X) :- q(X). a(X) :- q(X), not b(X). p(X) :- a(X). p(1)?", false},
        {"a disjunctive rule with stratified negation",
         "q(1). r(2). a(X) v b(X) :- q(X), not r(X). p(X) :- a(X). p(1)?", true},
    };
    for (const CASE& c : cases) {
        SetUp();
        // Only the presence of a magic predicate matters here, not the exact rules.
        const bool rewritten = rewrite(c.program).find("magic#") != std::string::npos;
        EXPECT_EQ(rewritten, c.rewritten) << c.what;
        const bool warned = err.str().find("Warning: The program is not known to be super-coherent.\n"
                                           "Warning: Magic Sets not applied.\n") != std::string::npos;
        // A refusal has to come with both warning lines, and a rewriting without them.
        EXPECT_EQ(warned, !c.rewritten) << c.what << ": " << err.str();
    }
    // Reached even after a failed case, since EXPECT does not leave the test.
    OPTIONS.magicSetsRequested = false;
}
