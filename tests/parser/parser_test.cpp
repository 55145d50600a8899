/*
 * Feeds small programs to the parser and compares what lands in the global program containers, the
 * printed messages and the error count with exact expectations. Most tests hand a table to check,
 * which gives each program fresh state; the rest call parse directly because they set options
 * first, parse several texts in a row or look at containers that the listing leaves out. A listing
 * follows the container order, facts before rules before constraints, so it can differ from the
 * order of the input.
 */
#include <string>
#include <vector>

#include "parse_fixture.h"
#include "parser/rules.h"

namespace {

// Expected texts are compared in full. Stored variables have numbers instead of names, so X and Y
// of the input show up as _0 and _1 in the order in which the statement first mentions them.
struct Case {
    const char* program;
    const char* listing;  // facts, rules, constraints, weak constraints, query
    const char* errors;   // standard error
};

class ParserTest : public ParseTest {
public:
    // Each case starts from empty containers.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // TearDown puts the real streams back before SetUp redirects them again, and SetUp
            // also empties the captured texts, so a case sees its own messages only.
            TearDown();
            SetUp();
            parse(c.program);
            // Both texts are taken before the streams are restored; the comparisons then run with
            // the real cerr and cout in place.
            std::string got = listing(), errors = err.str();
            TearDown();
            EXPECT_EQ(got, c.listing) << c.program;
            EXPECT_EQ(errors, c.errors) << c.program;
            const std::string e = c.errors;
            // The notice about a truncated weight is printed without being counted as an error. A
            // case that mixed it with a counted error would fail the next comparison.
            const bool noticeOnly = e.find("Truncated") != std::string::npos;
            EXPECT_EQ(PARSE_ERROR_COUNT > 0, !e.empty() && !noticeOnly) << c.program;
            // Leaves empty containers and captured streams behind, so a test can go on parsing
            // after check, as ExistentialHeads does.
            SetUp();
        }
    }
};

// Repeated facts are stored once and keep the order of their first appearance, whereas the three
// equal disjunctive rules all stay. Within a body a repeated literal is dropped, and positive
// literals move ahead of negated ones, each group keeping its order: "not s(X), t(X), not u, w"
// becomes t, w, not s, not u.
TEST_F(ParserTest, StatementsAreStoredInTheirContainers) {
    check({
        {"a v b. a | b. a ; b.", "a v b.\na v b.\na v b.\n", ""},
        {"a :- .", "a.\n", ""},
        {"p(X) :- q(X), q(X).", "p(_0) :- q(_0).\n", ""},
        {"v(1). w :- v(1).", "v(1).\nw :- v(1).\n", ""},
        {"p(a). p(b). p(X) :- q(X).", "p(a).\np(b).\np(_0) :- q(_0).\n", ""},
        {"p(b). p(a). r :- p(a).", "p(b).\np(a).\nr :- p(a).\n", ""},
        {"q(a). q(a).", "q(a).\n", ""},
        {":- a, not b.", ":- a, not b.\n", ""},
        {"r(X) :- not s(X), t(X), not u, w.", "r(_0) :- t(_0), w, not s(_0), not u.\n", ""},
        {"p(f(X,g(1))) :- q(X).", "p(f(_0,g(1))) :- q(_0).\n", ""},
        {"p(\"A b\").", "p(\"A b\").\n", ""},
    });
}

// Arithmetic is stored in prefix form with the result last, whichever way it was written: X = Y +
// 1 and +(Y, 1, X) both give +(_1,1,_0), X being _0 because the head mentions it first. "<>" is
// stored as "!=".
TEST_F(ParserTest, BuiltinAtomsTakeTheirArgumentOrder) {
    check({
        {"p(X) :- q(Y), X = Y + 1.", "p(_0) :- q(_1), +(_1,1,_0).\n", ""},
        {"p(X) :- q(Y), +(Y, 1, X).", "p(_0) :- q(_1), +(_1,1,_0).\n", ""},
        {"p(X) :- q(X,Y), X < Y, <=(X,Y), X != Y, Y <> X, X == Y.",
         "p(_0) :- q(_0,_1), <(_0,_1), <=(_0,_1), !=(_0,_1), !=(_1,_0), ==(_0,_1).\n", ""},
        {"p(Z) :- q(X,Y), #mod(X,Y,Z).", "p(_0) :- q(_1,_2), #mod(_1,_2,_0).\n", ""},
        {"p(Z) :- q(X), #succ(X,Z).", "p(_0) :- q(_1), #succ(_1,_0).\n", ""},
        {"p(Z) :- q(X), Z = X - 2.", "p(_0) :- q(_1), -(_1,2,_0).\n", ""},
        {"p(Z) :- q(X), -(X,2,Z).", "p(_0) :- q(_1), -(_1,2,_0).\n", ""},
        {"p :- q(X), not X > 3.", "p :- q(_0), not >(_0,3).\n", ""},
    });
}

TEST_F(ParserTest, IntegerBound) {
    // The bound has to be set between SetUp and parse; check would put it back to -1.
    OPTIONS.maxint = 5;
    parse("p(X) :- #int(X). q(#maxint). r(X) :- #int(X), #maxint = X + 1. s(7).");
    // #maxint is replaced by 5 while reading, even as the result of a sum. The fact s(7) exceeds
    // the bound and is reported, yet it is still stored.
    EXPECT_EQ(listing(), "q(5).\ns(7).\np(_0) :- #int(_0).\nr(_0) :- #int(_0), +(_0,1,5).\n");
    EXPECT_EQ(err.str(), "in.dl: line 1: number outside of given integer range.\n");
}

// Without a bound the statements are reported but kept, #maxint counting as 0. A bound below an
// integer already read, here 3 after p(7), is refused.
TEST_F(ParserTest, IntegerBoundMissing) {
    check({
        {"p(X) :- #int(X).", "p(_0) :- #int(_0).\n",
         "in.dl: line 1: arithmetics is only supported if #maxint has been set.\n"},
        {"q(#maxint).", "q(0).\n", "in.dl: line 1: #maxint used but no upper integer bound (option -N) given.\n"},
        {"p(7).\n#maxint = 3.", "p(7).\n",
         "in.dl: line 2: #maxint must not be less than the maximum integer (7) occurring in input.\n"},
        {"#maxint = a.", "", "in.dl: line 1: syntax error in #maxint statement.\n"},
    });
}

// The ignored second definition prints a message without raising the error count, which check
// would not accept. That q(4) passes silently shows that the bound itself is still in range.
TEST_F(ParserTest, MaxintStatementSetsTheBoundOnce) {
    parse("p(3).\n#maxint = 4.\n#maxint = 10.\nq(4).");
    EXPECT_EQ(OPTIONS.maxint, 4);
    EXPECT_EQ(err.str(), "in.dl: line 3: Cannot redefine #maxint. Ignoring this definition.\n");
    EXPECT_EQ(PARSE_ERROR_COUNT, 0);
}

// The first two cases are reported and stored all the same, p(-1) without its minus. An atom under
// true negation still counts as a positive literal, so -q is placed ahead of "not -p(a)".
TEST_F(ParserTest, TermsAndTrueNegation) {
    check({
        {"p(-1).", "p(1).\n", "in.dl: line 1: Cannot use true negation for terms.\n"},
        {"p(F(a)).", "p(F(a)).\n", "in.dl: line 1: Functional terms must begin with a lowercase letter.\n"},
        {"-p(a). ~p(b).", "-p(a).\n-p(b).\n", ""},
        {"a :- not -p(a), ~q.", "a :- -q, not -p(a).\n", ""},
    });
}

TEST_F(ParserTest, TrueNegatedPredicatesAreRecorded) {
    parse("-p(a). ~p(b). q :- ~r.");
    ASSERT_EQ(TRUE_NEGATED_PREDICATES.size(), 2u);
    // The sign is part of the predicate's name in the table, "~" being stored as "-". Two facts
    // about -p therefore give one entry, and -r is recorded although it occurs only in a body.
    EXPECT_TRUE(TRUE_NEGATED_PREDICATES.count(PREDICATE_TABLE.lookup("-p")));
    EXPECT_TRUE(TRUE_NEGATED_PREDICATES.count(PREDICATE_TABLE.lookup("-r")));
}

// A range yields one fact per integer with both ends included, and 3..1 yields none without a
// message. Named constants are replaced before the ends are checked, so 1..n works once n is 2.
TEST_F(ParserTest, IntegerRanges) {
    check({
        {"p(1..3).", "p(1).\np(2).\np(3).\n", ""},
        {"p(3..1).", "", ""},
        {"p(a..3).", "", "in.dl: line 1: integer range boundaries must be numeric constants.\n"},
        {"-q(1..2). ~q(3..3).", "-q(1).\n-q(2).\n-q(3).\n", ""},
        {"#const n = 2. p(1..n).", "p(1).\np(2).\n", ""},
    });
}

// A quantified variable is replaced by a term named after the predicate and the variable's first
// position in the head: Y in p(X,Y) gives fp2. Its arguments repeat the head's, with "#2" at the
// place of Y. In r(Y,X,Y) both places show "#1". Y takes number 0 from the quantifier, which makes
// X _1.
TEST_F(ParserTest, ExistentialHeads) {
    check({
        {"#exists{Y} p(X,Y) :- q(X).", "p(_1,fp2(_1,#2)) :- q(_1).\n", ""},
        {"#exists{Y} r(Y,X,Y) :- q(X).", "r(fr1(#1,_1,#1),_1,fr1(#1,_1,#1)) :- q(_1).\n", ""},
        {"#exists{a} p(X) :- q(X).", "p(_0) :- q(_0).\n",
         "in.dl: line 1: only variables can be existentially quantified.\n"},
    });
    // The flag is false again after check, so this rule alone must set it.
    parse("#exists{Y} p(X,Y) :- q(X).");
    EXPECT_TRUE(OPTIONS.exists);
}

// An unsafe rule is dropped whole. A variable is bound by a positive atom, also from inside a term
// as in q(f(X)), or as the result of a sum whose operands are bound, wherever the sum stands in
// the body. Comparisons bind nothing, and neither does X = Y between two variables, even when Y is
// bound.
TEST_F(ParserTest, SafetyOfRules) {
    const char* unsafe = "in.dl: line 1: Rule is not safe.\n";
    check({
        {"p(X).", "", unsafe},
        {"p(X) :- not q(X).", "", unsafe},
        {"p(X) :- X < 3.", "", unsafe},
        {"p(X) :- q(Y), X = Y.", "", unsafe},
        {"p(f(X)) :- q(Y).", "", unsafe},
        {"p :- q(Y), not r(X,Y).", "", unsafe},
        {"p :- q(X), not X = Y + 1.", "", unsafe},
        {"p(Z) :- q(X), Z = X + 1.", "p(_0) :- q(_1), +(_1,1,_0).\n", ""},
        {"p(Z) :- Z = X + 1, q(X), not r(Z).", "p(_0) :- +(_1,1,_0), q(_1), not r(_0).\n", ""},
        {"p(X) :- q(f(X)).", "p(_0) :- q(f(_0)).\n", ""},
    });
}

// The constant replaces the variable in head and body, and the equality stays behind as ==(a,a).
// This is why "p(X) :- X = a" is accepted although no atom binds X. The side on which the constant
// stands makes no difference.
TEST_F(ParserTest, EqualityWithAConstantIsPropagated) {
    check({
        {"p(X) :- q(X), X = a.", "p(a) :- q(a), ==(a,a).\n", ""},
        {"p(X) :- X = a.", "p(a) :- ==(a,a).\n", ""},
        // The variable is replaced everywhere, so a safe rule stays safe.
        {"p(X) :- q(X), X = a, not r(X).", "p(a) :- q(a), ==(a,a), not r(a).\n", ""},
        {"p(f(X)) :- 3 = X.", "p(f(3)) :- ==(3,3).\n", ""},
        {":- X = 1, not r(X).", ":- ==(1,1), not r(1).\n", ""},
        // A negated equality binds nothing.
        {"p(X) :- q(Y), not X = a.", "", "in.dl: line 1: Rule is not safe.\n"},
    });
}

TEST_F(ParserTest, VariableLimit) {
    // rule(3) gives "p :- q3(_,_,_).", and each "_" counts as a variable of its own. The number in
    // the predicate name keeps the two rules from using one predicate with two arities, which
    // would end the run.
    auto rule = [](int n) {
        std::string body = "q" + std::to_string(n) + "(";
        for (int i = 0; i < n; ++i) body += (i ? ",_" : "_");
        return "p :- " + body + ").";
    };
    parse(rule(60));
    EXPECT_EQ(RULES.size(), 1u);
    EXPECT_EQ(err.str(), "");
    // Nothing is reset in between, so the size staying at 1 shows that the second rule was
    // refused.
    parse(rule(61));
    EXPECT_EQ(RULES.size(), 1u);
    EXPECT_EQ(err.str(), "in.dl: line 1: Rule contains too many variables.\n");
    EXPECT_EQ(PARSE_ERROR_COUNT, 1);
}

// An unsafe constraint is dropped, while an unsafe query is reported and kept.
TEST_F(ParserTest, ConstraintsAndQueries) {
    check({
        {":- q(X), not r(X).", ":- q(_0), not r(_0).\n", ""},
        {":- not r(X).", "", "in.dl: line 1: Constraint is not safe.\n"},
        {"p(X), X < 3 ?", "p(_0), <(_0,3)?\n", ""},
        {"not p(X)?", "not p(_0)?\n", "in.dl: line 1: Query is not safe.\n"},
    });
}

TEST_F(ParserTest, LaterQueryReplacesEarlierOne) {
    parse("a? b, c?");
    // The replacement is announced on standard output, which check does not compare.
    EXPECT_EQ(out.str(), "Query b, c replaces a.\n");
    EXPECT_EQ(listing(), "b, c?\n");
}

TEST_F(ParserTest, ExistentialQueryVariables) {
    parse("#exists{Y} p(X,Y)?");
    // Y is mentioned first and so has number 0; X, number 1, must not appear.
    EXPECT_EQ(EXISTENTIAL_QUERY_VARIABLES, TERMS{TERM::variable(0)});
}

// The text after the bracket is the stored weight and level. Weights are held in thousandths, so
// 2.5 is stored as 2500 and 1.05 as 1050, while the bracket prints the whole part only. A fourth
// decimal is cut off: 0.1234 becomes 123. A missing weight or level counts as 1, and a variable
// weight must be bound by the body.
TEST_F(ParserTest, WeakConstraintWeights) {
    check({
        {":~ p(X). [2.5:1]", ":~ p(_0). [2:1] 2500/1\n", ""},
        {":~ p(X). [1.05:3]", ":~ p(_0). [1:3] 1050/3\n", ""},
        {":~ p(X). [0.1234:1]", ":~ p(_0). [0:1] 123/1\n",
         "in.dl: line 1: Number has more precision than supported. Truncated.\n"},
        {":~ p(X,W). [W:2]", ":~ p(_0,_1). [_1:2] _1/2\n", ""},
        {":~ p(X). [:2] :~ q. [:1]", ":~ p(_0). [1:2] 1000/2\n:~ q. [1:1] 1000/1\n", ""},
        {":~ p(X). [3:]", ":~ p(_0). [3:1] 3000/1\n", ""},
        {":~ q.", ":~ q. [1:1] 1000/1\n", ""},
        {":~ p(X). [Y:1]", "", "in.dl: line 1: Weak constraint is not safe.\n"},
        {":~ p(X). [a:1]", "", "in.dl: line 1: A weight should be a number or a variable.\n"},
        {":~ p(X). [1:a]", "", "in.dl: line 1: A level should be a number or a variable.\n"},
        {":~ p(X). [1:0]", "", "in.dl: line 1: Level must be a positive integer..\n"},
        {":~ p(X). [2:1]\n:~ q.\nr.", "r.\n:~ p(_0). [2:1] 2000/1\n",
         "in.dl: line 3: Weak constraint has different weight-format than others.\n"},
        // A weight bound by an equality keeps its meaning in thousandths.
        {":~ p(X), W = 3. [W:1]", ":~ p(_0), ==(3,3). [3:1] 3000/1\n", ""},
    });
}

// 2147483.647 is exactly the largest 32-bit integer once counted in thousandths, and one
// thousandth more is refused. 999999999 is a valid number to the scanner, but a thousand times as
// much no longer fits.
TEST_F(ParserTest, WeightsBeyondTheIntegerRangeAreRefused) {
    check({
        {":~ p. [2147483.647:1]", ":~ p. [2147483:1] 2147483647/1\n", ""},
        {":~ p. [2147483.648:1]", "", "in.dl: line 1: Weight is too large (at most 2147483.647).\n"},
        {":~ p. [999999999:1]", "", "in.dl: line 1: Weight is too large (at most 2147483.647).\n"},
    });
}

// A definition acts on the statements after it: p(a) stays as it is and q(a) becomes q(3). Some
// messages here do not stop the definition from taking effect, as with Big, whereas a second
// definition of n is ignored.
TEST_F(ParserTest, NamedConstants) {
    check({
        {"#const n = 5. #const n = 6. p(n).", "p(5).\n", "in.dl: line 1: cannot redefine named constant 'n'.\n"},
        {"#const Big = 3. p(Big).", "p(3).\n", "in.dl: line 1: a constant name cannot start with a capital letter.\n"},
        {"#const \"s\" = 3.", "", "in.dl: line 1: a constant name cannot be a quoted string.\n"},
        {"p(a). #const a = 3. q(a).", "p(a).\nq(3).\n", "in.dl: line 1: constant term 'a' already used.\n"},
        {"#const c = X. p(c).", "p(X).\n", "in.dl: line 1: a variable cannot be assigned to a named constant.\n"},
        {"#const c = d. p(X) :- q(X,c).", "p(_0) :- q(_0,d).\n", ""},
    });
}

// Reading can resume at the very token that caused the error: in "p(a) q(b)." the error is met at
// q, and q(b) is then stored as a fact. A stray character gives two messages, first the scanner's
// and then the parser's.
TEST_F(ParserTest, SyntaxErrorsLoseOnlyTheirStatement) {
    check({
        {"p(a). q(b", "p(a).\n", "in.dl: line 1: syntax error.\n"},
        {"p(a) q(b). r.", "q(b).\nr.\n", "in.dl: line 1: syntax error.\n"},
        {"a :- X < 1 < 2. b.", "b.\n", "in.dl: line 1: syntax error.\n"},
        {"p(X) :- f(X) = 1.\nb.", "b.\n", "in.dl: line 1: syntax error.\n"},
        {"p(a).\n$x.\nq.", "p(a).\nq.\n",
         "in.dl: line 2: identifier starts with '$'.\nin.dl: line 2: syntax error.\n"},
        {"p(a) & q.", "q.\n", "in.dl: line 1: syntax error (&).\nin.dl: line 1: syntax error.\n"},
        {"p(1..3), q?", "q?\n", "in.dl: line 1: syntax error.\n"},
    });
}

TEST_F(ParserTest, ErrorsRightAfterAnErrorAreNotReportedAgain) {
    // The error at "c" comes one token after resuming at "b".
    parse("a :- ). b c. d.");
    EXPECT_EQ(err.str(), "in.dl: line 1: syntax error.\n");
    // An error whose message is held back is still counted.
    EXPECT_GE(PARSE_ERROR_COUNT, 3);
    EXPECT_EQ(listing(), "c.\nd.\n");
}

TEST_F(ParserTest, GeneratedTextCarriesNoPosition) {
    // SetUp turns this off for user input. Switched on, it admits names with "$" and replaces file
    // and line in messages by a fixed prefix.
    INTERNAL_PARSE = true;
    EXPECT_FALSE(parseProgramText("$goal(T$) :- $time(T$), q(T$). p(X)."));
    EXPECT_EQ(err.str(), "Internal parser invocation: Rule is not safe.\n");
    EXPECT_EQ(RULES.size(), 1u);
    // The result covers the text of this call only; the earlier failure does not carry over.
    EXPECT_TRUE(parseProgramText("r."));
}

TEST_F(ParserTest, ReporterForms) {
    CURRENT_LINE = 7;
    reportParseError("Rule is not safe");
    CURRENT_INPUT_NAME = "";
    reportParseError("Rule is not safe");
    OPTIONS.verbose = true;
    // The program name appears in the verbose form only, and SetUp switches that off for the next
    // test.
    PROGRAM_NAME = "./run";
    CURRENT_INPUT_NAME = "prog.dl";
    reportParseError("Rule is not safe");
    EXPECT_EQ(err.str(),
              "in.dl: line 7: Rule is not safe.\n"
              "line 7: Rule is not safe.\n"
              "./run (prog.dl: line 7): Rule is not safe.\n");
}

TEST_F(ParserTest, StrictRulesAndObjects) {
    parse("base { p(a). -q(b). r(X) :- p(X). }\n"
          "child : base, nobody { q(b). s :- q(b). }\n"
          "t(X) :- u(X)!");
    EXPECT_EQ(err.str(), "in.dl: line 2: Undefined object identifier.\n");
    // Named objects are numbered from 1 in the order of the text.
    ASSERT_EQ(OBJECT_LIST.size(), 3u);
    const OBJECT& base = OBJECT_LIST[1];
    const OBJECT& child = OBJECT_LIST[2];
    EXPECT_EQ(base.name, TERM::symbol("base"));
    // The undefined parent is reported and left out, and the object itself is still built.
    EXPECT_EQ(child.parents, std::vector<int>{1});
    // Overriding leaves the fact -q(b) in the parent's store and only records it in
    // overriddenAtoms.
    EXPECT_EQ(base.facts->size(), 2u);
    EXPECT_EQ(base.rules->size(), 1u);
    EXPECT_EQ(child.facts->size(), 1u);
    EXPECT_EQ(child.rules->size(), 1u);
    // The child asserts q(b); the parent's -q(b) is overridden.
    ASSERT_EQ(base.overriddenAtoms.size(), 1u);
    std::ostringstream s;
    s << *base.overriddenAtoms.begin();
    EXPECT_EQ(s.str(), "-q(b)");
    EXPECT_TRUE(STRICT_RULES_PRESENT);
    // Facts and rules inside braces go to their object, so the listing shows only the rule outside
    // them.
    EXPECT_EQ(listing(), "t(_0) :- u(_0).\n");
    EXPECT_EQ(CURRENT_OBJECT, 0);
}

TEST_F(ParserTest, Directives) {
    parse("#import(db, \"u\", \"p\", \"select x\", pred, type: A, B).\n"
          "#import(other, \"u\", \"p\", \"s\", q).\n"
          "#import(db, u, \"p\", \"s2\", r, kind: C).\n"
          "#export(db, \"u\", \"p\", pr, tab, \"cond\").\n"
          "#exportQueryResult(db, \"u\", \"p\", tab).\n");
    // Two faults in one directive are both reported, and the directive is stored nevertheless.
    EXPECT_EQ(err.str(),
              "in.dl: line 3: user string must be enclosed by double quotes.\n"
              "in.dl: line 3: type definition must be start with keyword 'type'.\n");
    ASSERT_EQ(IMPORT_STATEMENTS.size(), 3u);
    // Imports of one source stay together, a later one going ahead of the earlier: both "db"
    // entries come before "other", "s2" first.
    EXPECT_EQ(IMPORT_STATEMENTS[0].third, "s2");
    EXPECT_EQ(IMPORT_STATEMENTS[0].user, "u");
    EXPECT_EQ(IMPORT_STATEMENTS[1].third, "select x");
    EXPECT_EQ(IMPORT_STATEMENTS[1].fifth, "A, B");
    EXPECT_EQ(IMPORT_STATEMENTS[2].source, "other");
    ASSERT_EQ(EXPORT_STATEMENTS.size(), 2u);
    // The table is held third although the text names the predicate first, so both kinds of export
    // keep it in the same field.
    EXPECT_EQ(EXPORT_STATEMENTS[0].third, "tab");
    EXPECT_EQ(EXPORT_STATEMENTS[0].fourth, "pr");
    EXPECT_EQ(EXPORT_STATEMENTS[0].fifth, "cond");
    EXPECT_EQ(EXPORT_STATEMENTS[1].third, "tab");
}

// The newline is a token that closes a directive, so text ending right after the parenthesis
// leaves it incomplete.
TEST_F(ParserTest, DirectiveWithoutLineEndIsASyntaxError) {
    parse("#export(db, \"u\", \"p\", pr, tab)");
    EXPECT_EQ(err.str(), "in.dl: line 1: syntax error.\n");
}

// Integer guards are turned into inclusive ones, "3 <" becoming "4 <=", and an absent guard
// becomes 0 or 2147483647. An equality with a variable uses it as both guards.
TEST_F(ParserTest, AggregateAtomsAreRead) {
    check({
        {"a :- 3 < #count{X : p(X)}.", "a :- 4 <= #count{_0 : p(_0)} <= 2147483647.\n", ""},
        {"a :- #sum{X : p(X)} <= 4.", "a :- 0 <= #sum{_0 : p(_0)} <= 4.\n", ""},
        {"a :- 1 < #max{X : p(X)} <= 3.", "a :- 2 <= #max{_0 : p(_0)} <= 3.\n", ""},
        {"a(Y) :- Y = #min{X : p(X)}, q(Y).", "a(_0) :- _0 <= #min{_1 : p(_1)} <= _0, q(_0).\n", ""},
        {"a :- #count{X : p(X)} < 0.", "a :- 0 <= #count{_0 : p(_0)} <= .\n",
         "in.dl: line 1: Upper guard should be greater than 0.\n"},
        {"a :- #any{X : p(X)} > 1.", "a :- #any.\n", "in.dl: line 1: Unsupported aggregate predicate #any.\n"},
        // Three tokens after resuming at "#count" errors are reported again.
        {"a :- 1 == #count{X : p(X)}.", "", "in.dl: line 1: syntax error.\nin.dl: line 1: syntax error.\n"},
    });
}

TEST_F(ParserTest, ArityClashEndsTheRun) {
    // The block runs in a child process whose real standard error is matched, so cerr has to leave
    // the captured buffer first.
    EXPECT_EXIT(
        {
            std::cerr.rdbuf(oldErr);
            parse("p(a). p(a,b).");
        },
        ::testing::ExitedWithCode(1),
                "p, first used with arity 1, now seen with arity 2.");
}

}  // namespace
