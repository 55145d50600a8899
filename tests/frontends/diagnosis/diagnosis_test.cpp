/*
 * Follows the diagnosis frontend from input text to printed result. The scanner delivers tokens,
 * the parser collects hypotheses or observations in global lists, the rewriting turns these into
 * rules, constraints and weak constraints over numbered _sol atoms, and printDiagnosis translates
 * true _sol atoms back into hypotheses. All stages share global state, so the fixture resets the
 * program, the parser and the diagnosis data before each test, while several parses within one
 * test add to the same lists. Many expectations compare printed statements and therefore fix their
 * order and variable numbers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontends/diagnosis/diagnosis.h"
#include "parser/parser.h"
#include "program/options.h"
#include "program/print.h"
#include "program/reset.h"

namespace {

class DiagnosisTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgram();
        resetParser();
        resetDiagnosis();
        // The line and input name appear in the error messages the tests compare, so they need
        // known values after the resets.
        CURRENT_LINE = 1;
        CURRENT_INPUT_NAME = "in.hyp";
        INTERNAL_PARSE = false;
    }
    // The flag selects which list the entries go to and must be set before parsing. The lists are
    // not cleared here, so successive calls act like several input files. The result is 0, or 1
    // after a syntax error.
    int parse(const std::string& text, bool observations) {
        PARSING_OBSERVATIONS = observations;
        setDiagnosisInput(text);
        return parseDiagnosisFile();
    }
    // With from set to the number of rules before a rewriting, only the rules it appended are
    // printed.
    static std::string text(const std::vector<RULE>& rules, size_t from) {
        std::ostringstream os;
        for (size_t i = from; i < rules.size(); ++i) os << rules[i] << '\n';
        return os.str();
    }
};

struct TOKEN_CASE {
    const char* input;
    std::vector<int> tokens;
};

// The words not and non match in any case, but one more name character makes a longer match and so
// a name: note, nonx, not_. By the same rule 12_34 is one name, while 12ab splits into the number
// 12 and the name ab.
TEST_F(DiagnosisTest, ScannerPicksLongestMatchAndEarlierRuleOnTies) {
    const TOKEN_CASE cases[] = {
        {"not", {DT_NOT}},
        {"NoT", {DT_NOT}},
        {"nON", {DT_NOT}},
        {"note", {DT_NAME}},
        {"nonx", {DT_NAME}},
        {"not_", {DT_NAME}},
        {"12_34", {DT_NAME}},
        {"12ab", {DT_NUMBER, DT_NAME}},
        {"123456789", {DT_NUMBER}},
        {"\"a b\nc\"", {DT_NAME}},
        {"a(b,c).[1]", {DT_NAME, DT_OPEN, DT_NAME, DT_COMMA, DT_NAME, DT_CLOSE, DT_DOT, DT_OPEN_BRACKET, DT_NUMBER,
                        DT_CLOSE_BRACKET}},
        {"% not a comment token\n a", {DT_NAME}},
    };
    for (const TOKEN_CASE& c : cases) {
        setDiagnosisInput(c.input);
        std::vector<int> got;
        for (int t = nextDiagnosisToken(); t != DT_END; t = nextDiagnosisToken()) got.push_back(t);
        EXPECT_EQ(got, c.tokens) << c.input;
    }
    EXPECT_EQ(PARSE_ERROR_COUNT, 0);
}

TEST_F(DiagnosisTest, ScannerCountsLinesAndReportsStrayCharacters) {
    auto names = [](const char* input) {
        setDiagnosisInput(input);
        std::vector<std::string> out;
        for (int t = nextDiagnosisToken(); t != DT_END; t = nextDiagnosisToken()) out.push_back(diagnosisTokenText());
        return out;
    };
    testing::internal::CaptureStderr();
    // An empty quote is two stray characters; a lone carriage return too.
    EXPECT_EQ(names("a\r\nb\"\"\rc\n"), (std::vector<std::string>{"a", "b", "c"}));
    // The \r\n after a and the final \n each count one line, from 1 to 3; the lone \r is an error
    // and does not count.
    EXPECT_EQ(CURRENT_LINE, 3);
    // A quoted name may span lines, which are then not counted.
    EXPECT_EQ(names("\"x\ny\" \"e"), (std::vector<std::string>{"\"x\ny\"", "e"}));
    // Setting a new input leaves the line number alone: it was 3 before this input and the newline
    // inside the quotes did not change it.
    EXPECT_EQ(CURRENT_LINE, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "in.hyp: line 2: syntax error (\").\nin.hyp: line 2: syntax error (\").\n"
              "in.hyp: line 2: syntax error (\r).\nin.hyp: line 3: syntax error (\").\n");
    // Each is an error of the input, so the run stops after the last one.
    EXPECT_EQ(PARSE_ERROR_COUNT, 4);
}

TEST_F(DiagnosisTest, TooLongNumberCountsAndEndsTheParse) {
    testing::internal::CaptureStderr();
    // Ten digits are too many, nine still pass as a number. The bad number ends the parse with a
    // syntax error, so h(1) is kept and h(2) is never reached.
    EXPECT_EQ(parse("h(1).\nh(1234567890).\nh(2).\n", false), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "in.hyp: line 2: numeric constant 1234567890 is too long.\nin.hyp: line 2: syntax error.\n");
    // The two errors are counted apart: the number in PARSE_ERROR_COUNT, the syntax error that
    // follows in DIAGNOSIS_PARSE_ERROR_COUNT.
    EXPECT_EQ(PARSE_ERROR_COUNT, 1);
    EXPECT_EQ(DIAGNOSIS_PARSE_ERROR_COUNT, 1);
    ASSERT_EQ(HYPOTHESIS_LIST.size(), 1u);
}

TEST_F(DiagnosisTest, ObservationsKeepTheirSignAndWeightsAreRefused) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse("NoT obsA(1).\nnote.\nobsB(x). [3]\nobsC(\"q\", 7).\n", true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "in.hyp: line 3: Weights are not allowed in observations.\n");
    // Only obsB, the entry with a weight, is dropped. The name note is not split into a negated e,
    // and the unquoted 7 becomes an integer.
    ASSERT_EQ(OBSERVATION_LIST.size(), 3u);
    std::ostringstream os;
    for (const LITERAL& l : OBSERVATION_LIST) os << l << ';';
    EXPECT_EQ(os.str(), "not obsA(1);note;obsC(\"q\",7);");
    EXPECT_TRUE(OBSERVATION_LIST[2].atom.arguments[1].isInteger());
    // Parsing goes on, but the dropped entry stops the run after the input.
    EXPECT_EQ(PARSE_ERROR_COUNT, 1);
}

TEST_F(DiagnosisTest, HypothesesDropTheSignAndCarryWeightsUnderPenalties) {
    DIAGNOSIS_VARIANT = DIAGNOSIS_WITH_PENALTIES;
    EXPECT_EQ(parse("hypW(a). [5]\nnot hypW(b). [0]\nhypW(a). [12]\n", false), 0);
    // A repeated hypothesis is read once: the first entry and its weight.
    ASSERT_EQ(HYPOTHESIS_LIST.size(), 2u);
    std::ostringstream os;
    for (const HYPOTHESIS& h : HYPOTHESIS_LIST) os << h.atom << '/' << h.weight << ';';
    // The second hypW(a) changes nothing, so its weight stays 5 and does not become 12. A weight
    // of 0 is accepted.
    EXPECT_EQ(os.str(), "hypW(a)/5;hypW(b)/0;");
}

TEST_F(DiagnosisTest, RepeatedHypothesesAreKeptOnceOverAllFiles) {
    EXPECT_EQ(parse("hypR(1). not hypR(2). hypR(\"1\").\n", false), 0);
    // The sign is dropped before the repeat is recognised; 01 is the
    // integer 1, the quoted "1" another constant.
    EXPECT_EQ(parse("hypR(2). hypR(01). hypR(3). hypR(3).\n", false), 0);
    std::ostringstream os;
    for (const HYPOTHESIS& h : HYPOTHESIS_LIST) os << h.atom << ';';
    EXPECT_EQ(os.str(), "hypR(1);hypR(2);hypR(\"1\");hypR(3);");
    // The reset must also forget which hypotheses were seen, or hypR(1) would be dropped as a
    // repeat and the list stay empty.
    resetDiagnosis();
    EXPECT_EQ(parse("hypR(1).\n", false), 0);
    EXPECT_EQ(HYPOTHESIS_LIST.size(), 1u);
}

TEST_F(DiagnosisTest, SyntaxErrorKeepsTheEntryCompletedBeforeIt) {
    testing::internal::CaptureStderr();
    // The entry "a." is complete once the token after its "." is seen.
    EXPECT_EQ(parse("hypS(1). hypS(2). ( hypS(3).", false), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "in.hyp: line 1: syntax error.\n");
    EXPECT_EQ(HYPOTHESIS_LIST.size(), 2u);
    // A syntax error shows in the return value and not in this count, unlike a number that is too
    // long.
    EXPECT_EQ(PARSE_ERROR_COUNT, 0);
    // A new input is read from its own beginning.
    EXPECT_EQ(parse("hypS(4).", false), 0);
    EXPECT_EQ(HYPOTHESIS_LIST.size(), 3u);
    EXPECT_EQ(parse("", false), 0);
}

TEST_F(DiagnosisTest, PredicateBecomesIdbAndItsFactsBecomeRules) {
    ATOM f1("factP", nullptr, PRED_UNDEFINED);
    TERMS args{TERM::symbol("x")};
    ATOM f2("factQ", &args, PRED_EDB);
    EDB.add(f2);
    // Mentioning factQ in an observation is enough to turn it from EDB to IDB. Its stored fact
    // factQ(x) must then move from EDB to RULES so that it is not lost; the observed factQ(y) does
    // not become a fact.
    EXPECT_EQ(parse("factQ(y).", true), 0);
    EXPECT_EQ(PREDICATE_TABLE.kind(f2.predicate), PRED_IDB);
    EXPECT_FALSE(EDB.contains(f2));
    EXPECT_EQ(text(RULES, 0), "factQ(x).\n");
}

TEST_F(DiagnosisTest, AbductiveRewritingByVariant) {
    parse("abdA.\nabdB.\n", false);
    parse("abdO.\nnot abdP.\n", true);
    rewriteDiagnosisProblem(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, HYPOTHESIS_LIST, OBSERVATION_LIST);
    // Hypothesis i is derived from _sol(i), and the disjunction with _notsol(i) leaves open
    // whether it is assumed.
    EXPECT_EQ(text(RULES, 0), "abdA :- _sol(1).\nabdB :- _sol(2).\n_sol(1) v _notsol(1).\n_sol(2) v _notsol(2).\n");
    std::ostringstream os;
    for (const CONSTRAINT& c : CONSTRAINTS) os << c << (c.generated ? "+" : "-") << '\n';
    // An observation becomes a constraint against its opposite: abdO must hold and abdP must not.
    // The plus sign stands for the generated flag.
    EXPECT_EQ(os.str(), ":- not abdO.+\n:- abdP.+\n");

    // The rewriting appends to its arguments, so the first result has to go; the hypotheses and
    // observations stay for the second variant.
    RULES.clear();
    CONSTRAINTS.clear();
    DIAGNOSIS_VARIANT = DIAGNOSIS_SINGLE_ERROR;
    rewriteDiagnosisProblem(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, HYPOTHESIS_LIST, OBSERVATION_LIST);
    // A single disjunction over all _sol atoms replaces the separate guesses, so minimality makes
    // just one hypothesis true.
    EXPECT_EQ(text(RULES, 0), "abdA :- _sol(1).\nabdB :- _sol(2).\n_sol(1) v _sol(2).\n");
    EXPECT_TRUE(WEAK_CONSTRAINTS.empty());
}

TEST_F(DiagnosisTest, PenaltiesBecomeWeakConstraintsOfLevelOne) {
    DIAGNOSIS_VARIANT = DIAGNOSIS_WITH_PENALTIES;
    parse("penA. [4]\npenB. [0]\n", false);
    rewriteDiagnosisProblem(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, HYPOTHESIS_LIST, OBSERVATION_LIST);
    std::ostringstream os;
    printWeakConstraints(os, WEAK_CONSTRAINTS, "\n");
    EXPECT_EQ(os.str(), ":~ penA. [4:1]\n:~ penB. [0:1]");
    // Weights are stored in thousandths, so the 4 from the input becomes 4000 and prints as 4
    // again.
    EXPECT_EQ(WEAK_CONSTRAINTS[0].weight.intValue(), 4000);
    EXPECT_FALSE(WEAK_CONSTRAINTS[0].generated);
}

// Minimality is encoded by testing, for each hypothesis, whether the diagnosis still works without
// it. Predicates that can change get a copy with the prefix = and the number of the dropped
// hypothesis as an extra last argument; the EDB predicate rcomp is the same in every copy and is
// used as it is.
TEST_F(DiagnosisTest, ReiterMinimalEncodingPrimesTheTheoryButNotItsEdb) {
    REITER_DIAGNOSIS = true;
    DIAGNOSIS_VARIANT = DIAGNOSIS_SUBSET_MINIMAL;
    TERMS c{TERM::symbol("k1")};
    EDB.add(ATOM("rcomp", &c, PRED_EDB));
    TERMS x{TERM::variable(0)};
    CONJUNCTION body;
    body.add(LITERAL(ATOM("rcomp", &x, PRED_EDB), false));
    body.add(LITERAL(ATOM("ab", &x, PRED_UNDEFINED), true));
    RULES.emplace_back(DISJUNCTION{ATOM("rok", &x, PRED_IDB)}, body);
    CONJUNCTION cbody;
    cbody.add(LITERAL(ATOM("rok", &x, PRED_IDB), false));
    CONSTRAINTS.emplace_back(cbody);
    parse("ab(k1).\n", false);
    rewriteDiagnosisProblem(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, HYPOTHESIS_LIST, OBSERVATION_LIST);
    // _sol1(i,j) holds for an assumed hypothesis i other than the dropped j. The _isntsol chain
    // starts at 0 and steps from j-1 to j if copy j violates something, shown by _notobs(j), or if
    // j was not assumed at all. A hypothesis that could be dropped breaks the chain.
    EXPECT_EQ(text(RULES, 0),
              "rok(_0) :- rcomp(_0), not ab(_0).\n"
              "ab(k1) :- _sol(1).\n"
              "_sol(1) v _notsol(1).\n"
              "=rok(_0,_27) :- rcomp(_0), _hyp(_27), not =ab(_0,_27).\n"
              "_sol1(_28,_27) :- _sol(_28), _hyp(_27), not _eq(_28,_27).\n"
              "_eq(_29,_29) :- _hyp(_29).\n"
              "_fact(0).\n"
              "_isntsol(_26) :- _fact(_26).\n"
              "_isntsol(_27) :- _isntsol(_28), _succ(_28,_27), _notobs(_27).\n"
              "_isntsol(_27) :- _isntsol(_28), _succ(_28,_27), not _sol(_27).\n"
              "_notobs(_27) :- =rok(_0,_27), _hyp(_27).\n"
              "_hyp(1).\n"
              "_succ(0,1).\n"
              "=ab(k1,_27) :- _sol1(1,_27).\n");
    std::ostringstream os;
    for (const CONSTRAINT& k : CONSTRAINTS) os << k << '\n';
    // The second constraint lets ab(k1) hold only if hypothesis 1 is assumed. The last one demands
    // that the chain reaches the last hypothesis, number 1 here, which rejects diagnoses that are
    // not minimal.
    EXPECT_EQ(os.str(), ":- rok(_0).\n:- ab(k1), not _sol(1).\n:- not _isntsol(1).\n");
}

TEST_F(DiagnosisTest, ReiterMinimalCopiesTestClashesAndObservedAbnormalities) {
    REITER_DIAGNOSIS = true;
    DIAGNOSIS_VARIANT = DIAGNOSIS_SUBSET_MINIMAL;
    // -tn(X) :- tm(X), not ab(X). with tm EDB and -tm(k2) a fact: the
    // clash of tn is tested in each copy, that of the shared tm once.
    TERMS x{TERM::variable(0)}, k2{TERM::symbol("k2")};
    ATOM negatedTn("-tn", &x, PRED_IDB), negatedTm("-tm", &k2, PRED_EDB);
    TRUE_NEGATED_PREDICATES.insert(negatedTn.predicate);
    TRUE_NEGATED_PREDICATES.insert(negatedTm.predicate);
    EDB.add(ATOM("tm", &k2, PRED_EDB));
    EDB.add(negatedTm);
    CONJUNCTION body;
    body.add(LITERAL(ATOM("tm", &x, PRED_EDB), false));
    body.add(LITERAL(ATOM("ab", &x, PRED_UNDEFINED), true));
    RULES.emplace_back(DISJUNCTION{negatedTn}, body);
    parse("ab(k1).\nab(k2).\n", false);
    parse("tn(k1).\nab(k2).\nnot ab(k1).\n", true);
    // Taken before the rewriting, so that the listing below leaves out the theory's own rule.
    const size_t before = RULES.size();
    rewriteDiagnosisProblem(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, HYPOTHESIS_LIST, OBSERVATION_LIST);
    const std::string all = text(RULES, before);
    const size_t from = all.find("_notobs(_27) :- _hyp(_27), =ab(k1,_27).\n");
    ASSERT_NE(from, std::string::npos) << all;
    // Only ab(k2), observed true, can hold in a copy that does not assume
    // it.
    EXPECT_EQ(all.substr(from, all.find("_hyp(1).") - from),
              "_notobs(_27) :- _hyp(_27), =ab(k1,_27).\n"
              "_notobs(_27) :- =tn(_0,_27), =-tn(_0,_27), _hyp(_27).\n"
              "_notobs(_27) :- tm(_0), -tm(_0), _hyp(_27).\n"
              "_notobs(_27) :- =ab(k2,_27), _hyp(_27), not _sol1(2,_27).\n")
        << all;
}

// Dropping one hypothesis at a time proves minimality only if a constraint reacts to fewer
// hypotheses in one direction. If some of its literals can become true and others false, each
// single drop may fail although a much smaller set works, so such constraints end the run.
TEST_F(DiagnosisTest, ReiterMinimalRefusesWhatDroppingOneHypothesisMisses) {
    REITER_DIAGNOSIS = true;
    DIAGNOSIS_VARIANT = DIAGNOSIS_SUBSET_MINIMAL;
    TERMS k1{TERM::symbol("k1")}, k2{TERM::symbol("k2")};
    ATOM ab1("ab", &k1, PRED_UNDEFINED), ab2("ab", &k2, PRED_UNDEFINED);
    ATOM fixed("mfix", nullptr, PRED_IDB), varying("mvar", nullptr, PRED_IDB), derived("mder", nullptr, PRED_IDB);
    RULES.emplace_back(DISJUNCTION{fixed}, std::nullopt);
    CONJUNCTION notAb2;
    notAb2.add(LITERAL(ab2, true));
    RULES.emplace_back(DISJUNCTION{varying}, notAb2);
    CONJUNCTION fromVarying;
    fromVarying.add(LITERAL(varying, false));
    RULES.emplace_back(DISJUNCTION{derived}, fromVarying);
    parse("ab(k1).\nab(k2).\n", false);
    struct CASE {
        // mfix depends on no hypothesis. mvar holds when ab(k2) does not, and mder follows mvar,
        // so both go against a positive ab literal. With "not ab(k1)" mvar goes the same way, and
        // that case is accepted.
        std::vector<LITERAL> constraint;
        bool refused;
    };
    const CASE cases[] = {
        {{LITERAL(ab1, false), LITERAL(ab2, false)}, false},
        {{LITERAL(ab1, false), LITERAL(fixed, false)}, false},
        {{LITERAL(ab1, true), LITERAL(varying, false)}, false},
        {{LITERAL(ab1, false), LITERAL(ab2, true)}, true},
        {{LITERAL(ab1, false), LITERAL(varying, false)}, true},
        {{LITERAL(ab1, false), LITERAL(derived, false)}, true},
    };
    const size_t theory = RULES.size();
    for (const CASE& c : cases) {
        CONJUNCTION body;
        for (const LITERAL& l : c.constraint) body.add(l);
        // Each case rewrites its own copy of the theory, since an accepted case appends rules to
        // it.
        std::vector<RULE> rules(RULES.begin(), RULES.begin() + static_cast<long>(theory));
        std::vector<CONSTRAINT> constraints{CONSTRAINT(body)};
        std::vector<WEAK_CONSTRAINT> weak;
        std::ostringstream shown;
        shown << constraints[0];
        if (c.refused) {
            // A refusal ends the process with status 1, so it is run in a child process.
            EXPECT_EXIT(rewriteDiagnosisProblem(rules, constraints, weak, HYPOTHESIS_LIST, OBSERVATION_LIST),
                        testing::ExitedWithCode(1), "constraint with literals that depend on \"ab\"")
                << shown.str();
        } else {
            rewriteDiagnosisProblem(rules, constraints, weak, HYPOTHESIS_LIST, OBSERVATION_LIST);
            EXPECT_GT(rules.size(), theory) << shown.str();
        }
    }
}

TEST_F(DiagnosisTest, CopyVariableAvoidsTheStatementsOwnVariables) {
    DIAGNOSIS_VARIANT = DIAGNOSIS_SUBSET_MINIMAL;
    TERMS many;
    // The body takes the variables 0 to 28, among them 27, which the other copies use. The copy
    // must move to a free one, 29; sharing 27 would tie the copy number to an argument of wideB.
    for (int v = 0; v < 29; ++v) many.push_back(TERM::variable(v));
    CONJUNCTION body;
    body.add(LITERAL(ATOM("wideB", &many, PRED_IDB), false));
    RULES.emplace_back(DISJUNCTION{ATOM("wideH", nullptr, PRED_IDB)}, body);
    rewriteDiagnosisProblem(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, HYPOTHESIS_LIST, OBSERVATION_LIST);
    const RULE& copy = RULES[1];
    ASSERT_EQ(copy.head.size(), 1u);
    // wideH has no arguments of its own, so the only one in the copied head is the copy variable.
    EXPECT_EQ(copy.head[0].arguments, TERMS{TERM::variable(29)});
}

TEST_F(DiagnosisTest, PrintDiagnosisNamesHypothesesFromFactsAndModel) {
    parse("pdA(1).\npdB.\npdA(2).\n", false);
    // Hypotheses are numbered from 1 in the order of the list: 1 is pdA(1), 2 is pdB and 3 is
    // pdA(2).
    TERMS one{hypothesisNumber(1)}, two{hypothesisNumber(2)}, three{hypothesisNumber(3)};
    ATOM s1("_sol", &one, PRED_IDB), s2("_sol", &two, PRED_IDB), s3("_sol", &three, PRED_IDB);
    ATOM other("pdA", &one, PRED_IDB);
    int n3 = GROUND_ATOM_TABLE.getId(s3);
    int nOther = GROUND_ATOM_TABLE.getId(other);
    int n2 = GROUND_ATOM_TABLE.getId(s2);
    GROUND_ATOM_COUNT = GROUND_ATOM_TABLE.size();
    ATOMSET facts;
    facts.add(s1);
    INTERPRETATION model(0, TV_FALSE);
    model.values[static_cast<size_t>(n3)] = TV_TRUE;
    model.values[static_cast<size_t>(nOther)] = TV_CHOSEN_TRUE;
    // An atom that merely must be true does not count as true, so pdB is missing from the output.
    // The atom pdA(1), though chosen true, is ignored because only _sol atoms name hypotheses.
    model.values[static_cast<size_t>(n2)] = TV_MUST_BE_TRUE;
    OPTIONS.silent = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(printDiagnosis(nullptr, &facts, &model));
    OPTIONS.silent = false;
    // Without facts and model the diagnosis is empty but still printed, and a blank line follows
    // because silent is off.
    EXPECT_TRUE(printDiagnosis(nullptr, nullptr, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Diagnosis: pdA(1) pdA(2)\nDiagnosis:\n\n");
}

}  // namespace
