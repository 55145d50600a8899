// The model generator on small ground programs built directly into the
// ground containers, compared with answer sets found by enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "generator/model_generator.h"
#include "program/options.h"

namespace {

using AnswerSet = std::vector<int>;

// Atoms are the numbers 0 to `atoms` - 1. Rules and constraints must stay in that range, because
// the enumeration indexes its value vectors by atom without a check.
struct PROGRAM {
    int atoms = 0;
    std::vector<GROUND_RULE> rules;
    std::vector<GROUND_CONSTRAINT> constraints;
};

GROUND_BODY body(const std::vector<int>& pos, const std::vector<int>& neg) {
    GROUND_BODY b;
    for (int a : pos) b.add(groundLiteral(a, false));
    for (int a : neg) b.add(groundLiteral(a, true));
    return b;
}

void addRule(PROGRAM& p, std::vector<int> head, std::vector<int> pos = {}, std::vector<int> neg = {}) {
    GROUND_RULE r;
    r.head.assign(head.begin(), head.end());
    r.body = body(pos, neg);
    // `hasBody` is stored apart from the literal list, so it has to be set here to agree with it;
    // a fact gets false.
    r.hasBody = !r.body.empty();
    p.rules.push_back(std::move(r));
}

void addConstraint(PROGRAM& p, std::vector<int> pos, std::vector<int> neg = {}) {
    GROUND_CONSTRAINT c;
    c.body = body(pos, neg);
    p.constraints.push_back(std::move(c));
}

// ---- enumeration ----

bool bodyHolds(const GROUND_BODY& b, const std::vector<uint8_t>& m) {
    // A literal fails when the atom's value equals its sign: a positive one (`negative` false) on
    // 0, a negated one on 1. So `m` may hold only 0 and 1. A body without literals holds.
    for (const GROUND_LITERAL& l : b.literals)
        if (m[static_cast<size_t>(l.atom)] == l.negative) return false;
    return true;
}

// Whether `x` is a model of the reduct of the rules by `m`.
bool modelOfReduct(const std::vector<GROUND_RULE>& rules, const std::vector<uint8_t>& m, const std::vector<uint8_t>& x) {
    // The reduct is never built. Negated literals are looked up in the fixed `m` and positive ones
    // in `x`, which has the same effect as deleting rules and negated literals first.
    for (const GROUND_RULE& r : rules) {
        bool applies = true;
        for (const GROUND_LITERAL& l : r.body.literals) {
            if (l.negative ? m[static_cast<size_t>(l.atom)] != 0 : x[static_cast<size_t>(l.atom)] == 0) {
                applies = false;
                break;
            }
        }
        if (!applies) continue;
        // With an empty head this stays false, so a headless rule whose body applies makes `x`
        // fail.
        bool head = false;
        for (int h : r.head) head = head || x[static_cast<size_t>(h)];
        if (!head) return false;
    }
    return true;
}

// Stable means that `m` satisfies its own reduct and no proper subset does. The cheap test on `m`
// comes first and spares most candidates the exponential subset loop.
bool isStable(const std::vector<GROUND_RULE>& rules, const std::vector<uint8_t>& m) {
    if (!modelOfReduct(rules, m, m)) return false;
    // Bit i of `sub` stands for `in[i]`, so the loop grows with the number of true atoms and not
    // with all atoms. That number must stay below 32 for the shift.
    std::vector<int> in;
    for (size_t a = 0; a < m.size(); ++a)
        if (m[a]) in.push_back(static_cast<int>(a));
    // Every proper subset of m must fail the reduct.
    for (uint32_t sub = 0; sub + 1 < (1u << in.size()); ++sub) {
        // The loop bound leaves out the full set. For m = {0, 2}, `sub` runs over 0, 1, 2 and
        // gives {}, {0}, {2}. For an empty `m` the loop does not run at all.
        std::vector<uint8_t> x(m.size(), 0);
        for (size_t i = 0; i < in.size(); ++i)
            if (sub & (1u << i)) x[static_cast<size_t>(in[i])] = 1;
        if (modelOfReduct(rules, m, x)) return false;
    }
    return true;
}

// Tries all 2^atoms candidates, each with up to 2^|m| subsets, so programs must stay small. Atoms
// are appended in ascending order, as in `collect`, which lets the two sides be compared as plain
// vectors.
std::set<AnswerSet> enumerate(const PROGRAM& p) {
    std::set<AnswerSet> result;
    for (uint32_t s = 0; s < (1u << p.atoms); ++s) {
        std::vector<uint8_t> m(static_cast<size_t>(p.atoms), 0);
        AnswerSet as;
        for (int a = 0; a < p.atoms; ++a)
            if (s & (1u << a)) {
                m[static_cast<size_t>(a)] = 1;
                as.push_back(a);
            }
        bool ok = true;
        // Constraints only discard candidates. They are kept out of `isStable`, since they must
        // not take part in the minimality test over subsets.
        for (const GROUND_CONSTRAINT& c : p.constraints) ok = ok && !bodyHolds(c.body, m);
        if (ok && isStable(p.rules, m)) result.insert(as);
    }
    return result;
}

// A checker for tests: total candidates are tested by enumeration; partial
// ones are never refuted.
bool enumerationCheck(const INTERPRETATION& candidate, const std::vector<GROUND_RULE>& rules, bool, DEPGRAPH*,
                      const uint8_t*) {
    std::vector<uint8_t> m(candidate.values.size(), 0);
    for (size_t a = 0; a < m.size(); ++a) {
        int v = candidate.values[a];
        if (v == TV_UNDEFINED || v == TV_MUST_BE_TRUE) return true;
        // Above 3 counts as true, the same threshold `collect` uses; the two must agree, or the
        // checker would judge a different set than the one recorded.
        m[a] = v > 3;
    }
    return isStable(rules, m);
}

// ---- running the generator ----

struct SETTINGS {
    bool heuristics = true;
    bool negpts = true;
    bool complpt = true;
    bool canchoose = true;
    // `gus` and `modelChecking` do not go through OPTIONS; `run` writes them straight into the
    // generator settings.
    bool gus = true;
    int ptcache = 5;
    // 0 means no limit: `collect` compares the count only when `answerSetsAsked` is not 0.
    int limit = 0;
    bool opf = false;
    bool modelChecking = true;
};

// `collect` has no parameter for a result list, so it reaches the list through this pointer. It
// points at a local of the running call, so a generator kept after `run` returns must not compute
// further answer sets.
std::vector<AnswerSet>* COLLECTED = nullptr;

// The enumeration above as the generator's stability check.
class ENUMERATION_CHECK final : public STABILITY_CHECK {
public:
    bool isStable(const INTERPRETATION& candidate, const std::vector<GROUND_RULE>& rules, bool headCycleFree,
                  DEPGRAPH* graph, const uint8_t* chosen) override {
        return enumerationCheck(candidate, rules, headCycleFree, graph, chosen);
    }
    void printStatistics(std::ostream&) override {}
};
ENUMERATION_CHECK ENUMERATION;
// Null unless a test sets it. `TearDown` clears it again, so a checker chosen by one test does not
// leak into the next.
STABILITY_CHECK* CHECK = nullptr;  // the check of the next run

bool collect(MODEL_GENERATOR* mg, const ATOMSET*, const INTERPRETATION* model) {
    AnswerSet as;
    for (size_t a = 0; a < model->values.size(); ++a)
        if (model->values[a] > 3) as.push_back(static_cast<int>(a));
    COLLECTED->push_back(as);
    // The count is advanced here, and the limit test below relies on it. With a limit of 3, the
    // third call stores its set and then requests the stop.
    mg->answerSetsPrinted++;
    if (mg->answerSetsAsked != 0 && mg->answerSetsPrinted == mg->answerSetsAsked) mg->stopState = MG_STOP;
    return true;
}

// Copies the test settings into the globals, then builds and runs a generator. If `keep` is given,
// the caller receives the generator for its statistics and must delete it; otherwise it is deleted
// here.
std::vector<AnswerSet> run(const PROGRAM& p, const SETTINGS& s = SETTINGS(), MODEL_GENERATOR** keep = nullptr) {
    GROUND_ATOM_COUNT = p.atoms;
    GROUND_ATOM_LIMIT = p.atoms;
    OPTIONS.OH = s.heuristics;
    OPTIONS.negpts = s.negpts;
    OPTIONS.complpt = s.complpt;
    OPTIONS.canchoosecomplpt = s.canchoose;
    OPTIONS.ptcache = s.ptcache;
    OPTIONS.OPf = s.opf;
    std::vector<AnswerSet> out;
    COLLECTED = &out;
    std::vector<unsigned> criteria = {0, 2, 4, 15, 37, 7, 8, 9, 10, 11};
    std::vector<unsigned> combination(criteria.size(), 0);
    // Static, so the empty list still exists when a kept generator outlives this call.
    static const std::vector<GROUND_WEAK_CONSTRAINT> NO_WEAK;
    // Must follow the OPTIONS assignments above, which it reads. The fields set below then replace
    // what it returned.
    GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, criteria, combination);
    settings.answerSetsAsked = s.limit;
    settings.modelChecking = s.modelChecking;
    settings.unfoundedSetChecking = s.gus;
    settings.callback = collect;
    settings.stabilityCheck = CHECK;
    auto* mg = new MODEL_GENERATOR(p.rules, p.constraints, NO_WEAK, settings);
    mg->computeAnswerSets();
    if (keep)
        *keep = mg;
    else
        delete mg;
    return out;
}

// Prints atoms by number for failure messages: head {0, 1}, positive body {2} and negated {3} give
// "0 v 1 :- 2 not 3."
std::string describe(const PROGRAM& p) {
    std::ostringstream os;
    for (const GROUND_RULE& r : p.rules) {
        for (size_t i = 0; i < r.head.size(); ++i) os << (i ? " v " : "") << r.head[i];
        if (!r.body.empty()) os << " :-";
        for (const GROUND_LITERAL& l : r.body.literals) os << (l.negative ? " not " : " ") << l.atom;
        os << ".\n";
    }
    for (const GROUND_CONSTRAINT& c : p.constraints) {
        os << ":-";
        for (const GROUND_LITERAL& l : c.body.literals) os << (l.negative ? " not " : " ") << l.atom;
        os << ".\n";
    }
    return os.str();
}

// Removes duplicates, so tests that use it have to compare sizes separately to notice an answer
// set delivered twice.
std::set<AnswerSet> asSet(const std::vector<AnswerSet>& v) { return {v.begin(), v.end()}; }

class GeneratorTest : public ::testing::Test {
protected:
    // `run` and some tests overwrite the global OPTIONS, so each test saves it and puts it back.
    void SetUp() override { saved = OPTIONS; }
    void TearDown() override {
        OPTIONS = saved;
        CHECK = nullptr;
    }
    OPTIONS_T saved;
};

// ---- hand-made programs ----

struct CASE {
    const char* name;
    PROGRAM program;
    std::set<AnswerSet> expected;
};

// Letters in the comments map to numbers in order, a = 0, b = 1 and so on. Expected sets must list
// atoms in ascending order, because they are compared as vectors.
std::vector<CASE> handCases() {
    std::vector<CASE> cases;
    {
        PROGRAM p;  // a :- not b.  b :- not a.
        p.atoms = 2;
        addRule(p, {0}, {}, {1});
        addRule(p, {1}, {}, {0});
        cases.push_back({"even loop", p, {{0}, {1}}});
    }
    {
        PROGRAM p;  // a :- b.  b :- a.  c :- not a.
        p.atoms = 3;
        addRule(p, {0}, {1});
        addRule(p, {1}, {0});
        addRule(p, {2}, {}, {0});
        // {0, 1} is rejected because its reduct drops the rule for atom 2, and the empty set then
        // satisfies the two rules left.
        cases.push_back({"positive loop is unfounded", p, {{2}}});
    }
    {
        PROGRAM p;  // a v b.  c :- a.  c :- b.
        p.atoms = 3;
        addRule(p, {0, 1});
        addRule(p, {2}, {0});
        addRule(p, {2}, {1});
        cases.push_back({"disjunction", p, {{0, 2}, {1, 2}}});
    }
    {
        PROGRAM p;  // a v b v c.  :- a.
        p.atoms = 3;
        addRule(p, {0, 1, 2});
        addConstraint(p, {0});
        cases.push_back({"disjunction with constraint", p, {{1}, {2}}});
    }
    {
        PROGRAM p;  // a :- not a.  (no answer set)
        p.atoms = 1;
        addRule(p, {0}, {}, {0});
        // {} fails because its reduct turns the rule into a fact for atom 0; {0} fails because its
        // reduct has no rule left, so {} is a smaller model.
        cases.push_back({"odd loop", p, {}});
    }
    {
        PROGRAM p;  // a :- not b. b :- not a. :- not a.
        p.atoms = 2;
        addRule(p, {0}, {}, {1});
        addRule(p, {1}, {}, {0});
        addConstraint(p, {}, {0});
        cases.push_back({"constraint forcing through negation", p, {{0}}});
    }
    {
        PROGRAM p;  // a v b. a :- b. (a alone; b would need a as well, not minimal)
        p.atoms = 2;
        addRule(p, {0, 1});
        addRule(p, {0}, {1});
        cases.push_back({"disjunction with implication", p, {{0}}});
    }
    {
        PROGRAM p;  // choice of p(1..3) via even loops, reach through a positive chain
        p.atoms = 7;  // in1..3 = 0..2, out1..3 = 3..5, r = 6
        for (int i = 0; i < 3; ++i) {
            addRule(p, {i}, {}, {3 + i});
            addRule(p, {3 + i}, {}, {i});
        }
        addRule(p, {6}, {0, 1});
        // Atom 6 may hold only together with atom 2, so the guess with 0 and 1 but not 2 is ruled
        // out.
        addConstraint(p, {6}, {2});
        std::set<AnswerSet> e;
        for (int s = 0; s < 8; ++s) {
            AnswerSet as;
            bool in[3] = {(s & 1) != 0, (s & 2) != 0, (s & 4) != 0};
            // Skips only s = 3, which leaves 7 of the 8 guesses.
            if (in[0] && in[1] && !in[2]) continue;
            for (int i = 0; i < 3; ++i) as.push_back(in[i] ? i : 3 + i);
            if (in[0] && in[1]) as.push_back(6);
            // The loop does not append in ascending order: s = 4 gives 3, 4, 2, which has to
            // become 2, 3, 4 to match the collected sets.
            std::sort(as.begin(), as.end());
            e.insert(as);
        }
        cases.push_back({"guess and check", p, e});
    }
    {
        PROGRAM p;  // facts and a derived chain: a. b :- a. c :- b, not d.
        p.atoms = 4;
        addRule(p, {0});
        addRule(p, {1}, {0});
        // Atom 3 heads no rule and so is false, which makes its negation hold.
        addRule(p, {2}, {1}, {3});
        cases.push_back({"deterministic", p, {{0, 1, 2}}});
    }
    return cases;
}

// Entry 0 is the default and the others change only the named fields. Designators must follow the
// member order of SETTINGS. Failure messages report the index, so reordering changes what a
// reported variant means.
const SETTINGS VARIANTS[] = {
    {},
    {.heuristics = false},
    {.heuristics = false, .negpts = false},
    {.negpts = false},
    {.complpt = false},
    {.canchoose = false},
    {.gus = false},
    {.ptcache = 0},
    {.ptcache = 1},
    {.heuristics = false, .gus = false},
};

TEST_F(GeneratorTest, HandMadeProgramsUnderEveryOption) {
    for (const CASE& c : handCases()) {
        // Checks the handwritten expectation against the enumeration first, so that a mistake in
        // it is not blamed on the generator.
        ASSERT_EQ(enumerate(c.program), c.expected) << c.name;
        for (size_t v = 0; v < std::size(VARIANTS); ++v) {
            std::vector<AnswerSet> got = run(c.program, VARIANTS[v]);
            EXPECT_EQ(asSet(got), c.expected) << c.name << ", variant " << v;
            EXPECT_EQ(got.size(), asSet(got).size()) << c.name << ": an answer set came twice, variant " << v;
        }
    }
}

TEST_F(GeneratorTest, NotHeadCycleFreeProgramsGoThroughTheChecker) {
    // Atoms 0 and 1 share a head and depend on each other positively, so the program is not
    // head-cycle-free. Without a checker such a run exits, as the next test shows.
    CHECK = &ENUMERATION;
    PROGRAM p;  // a v b.  a :- b.  b :- a.  -> {a, b} is the only answer set
    p.atoms = 2;
    addRule(p, {0, 1});
    addRule(p, {0}, {1});
    addRule(p, {1}, {0});
    EXPECT_EQ(asSet(run(p)), (std::set<AnswerSet>{{0, 1}}));
    PROGRAM q;  // a v b. a :- b. b :- a. c v d :- a. -> not minimal unless both
    q.atoms = 4;
    addRule(q, {0, 1});
    addRule(q, {0}, {1});
    addRule(q, {1}, {0});
    addRule(q, {2, 3}, {0});
    // Atoms 0 and 1 are forced together and then exactly one of 2 and 3 is added: {0, 1, 2} and
    // {0, 1, 3}.
    EXPECT_EQ(asSet(run(q)), enumerate(q));
}

TEST_F(GeneratorTest, WithoutCheckerANonHeadCycleFreeProgramEndsWithAMessage) {
    PROGRAM p;
    p.atoms = 2;
    addRule(p, {0, 1});
    addRule(p, {0}, {1});
    addRule(p, {1}, {0});
    // The statement runs in a child process, so its exit does not end the test program; the text
    // is matched against its stderr.
    EXPECT_EXIT(run(p), ::testing::ExitedWithCode(1), "not head-cycle-free");
}

TEST_F(GeneratorTest, AnswerSetLimitStopsTheSearch) {
    PROGRAM p;  // 2^3 answer sets
    p.atoms = 6;
    for (int i = 0; i < 3; ++i) {
        addRule(p, {i}, {}, {3 + i});
        addRule(p, {3 + i}, {}, {i});
    }
    // 8 equals the full number of answer sets, which covers a limit reached on the very last one.
    for (int limit : {1, 3, 8}) {
        SETTINGS s;
        s.limit = limit;
        EXPECT_EQ(run(p, s).size(), static_cast<size_t>(limit));
    }
    EXPECT_EQ(run(p).size(), 8u);
}

TEST_F(GeneratorTest, InvalidCriterionEndsTheRun) {
    PROGRAM p;
    p.atoms = 4;
    // Two independent even loops give 2 * 2 = 4 answer sets, the count expected from every valid
    // criterion below.
    for (int i = 0; i < 2; ++i) {
        addRule(p, {i}, {}, {2 + i});
        addRule(p, {2 + i}, {}, {i});
    }
    // Builds the generator itself because `run` fixes its own criteria list. The other options
    // stay as the fixture found them.
    auto runWith = [&](std::vector<unsigned> criteria) {
        GROUND_ATOM_COUNT = p.atoms;
        std::vector<AnswerSet> out;
        COLLECTED = &out;
        std::vector<unsigned> combination(criteria.size(), 0);
        static const std::vector<GROUND_WEAK_CONSTRAINT> NO_WEAK;
        GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, criteria, combination);
        settings.modelChecking = true;
        settings.unfoundedSetChecking = true;
        settings.callback = collect;
        MODEL_GENERATOR mg(p.rules, p.constraints, NO_WEAK, settings);
        mg.computeAnswerSets();
        return out.size();
    };
    EXPECT_EXIT(runWith({17}), ::testing::ExitedWithCode(1), "^17: Invalid heuristic comparison index.\n");
    EXPECT_EXIT(runWith({1032}), ::testing::ExitedWithCode(1), "1032: Invalid heuristic comparison index.");
    // Every valid criterion, plain and negated, still finds all answer sets.
    for (unsigned c : {0u, 1u, 5u, 12u, 13u, 14u, 16u, 21u, 29u, 34u, 37u, 1014u, 2006u}) EXPECT_EQ(runWith({c}), 4u) << c;
}

TEST_F(GeneratorTest, StatisticsOfAGeneratorOverNothing) {
    OPTIONS.statsLevel = 2;
    PROGRAM p;
    MODEL_GENERATOR* mg = nullptr;
    GROUND_ATOM_COUNT = 0;
    static const std::vector<GROUND_WEAK_CONSTRAINT> NO_WEAK;
    // `computeAnswerSets` is not called, so the expected text shows the counters as the
    // constructor leaves them.
    mg = new MODEL_GENERATOR(p.rules, p.constraints, NO_WEAK, settingsFromOptions(OPTIONS, {}, {}));
    std::ostringstream os;
    mg->printSearchStatistics(os);
    EXPECT_EQ(os.str(),
              "Maximum recursion level   : n/a (initial partial model check failed)\n"
              "Lookaheads performed      : 0\n Inconsistent lookaheads  : 0\n Pruning lookaheads       : 0\n"
              "Choice Points (internal)  : 0\nPartial checks forwards   : 0\n         forwards (failed): 0\n"
              "Partial checks backtracking: 0\n      backtracking (quick): 0\nAnswer set candidates     : 0\n"
              "Total model checks        : 0\nAnswer sets computed      : 0\n\nAnswer sets printed       : 0\n");
    std::ostringstream ts;
    mg->printTimings(ts);
    EXPECT_NE(ts.str().find(" DS Initialisation        : 0.000000\n"), std::string::npos) << ts.str();
    EXPECT_EQ(ts.str().find("Total Model Check"), std::string::npos);
    delete mg;
}

TEST_F(GeneratorTest, DecidedProgramReachesALeafWithoutChoice) {
    OPTIONS.statsLevel = 2;
    PROGRAM p;
    p.atoms = 2;
    addRule(p, {0});
    addRule(p, {1}, {0});
    MODEL_GENERATOR* mg = nullptr;
    EXPECT_EQ(run(p, SETTINGS(), &mg).size(), 1u);
    std::ostringstream os;
    mg->printSearchStatistics(os);
    // Cuts the text before the first "Lookaheads", so this test does not pin the lookahead counts
    // or anything after them.
    EXPECT_EQ(os.str().substr(0, os.str().find("Lookaheads")),
              "Maximum recursion level   : 0\n=> Consistent choices     : 0\nInconsistent choices      : 0\n"
              "Choice Points             : 0\n");
    delete mg;
}

// ---- random programs against enumeration ----

PROGRAM randomProgram(std::mt19937& rng, int atoms, int rules, bool disjunctive, int constraints) {
    PROGRAM p;
    p.atoms = atoms;
    // Draws n times and drops repeats, so the result may hold fewer than n atoms, but at least one
    // when n is positive. Heads are therefore never empty.
    auto pick = [&](int n) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i) {
            int a = static_cast<int>(rng() % static_cast<unsigned>(atoms));
            if (std::find(v.begin(), v.end(), a) == v.end()) v.push_back(a);
        }
        return v;
    };
    for (int r = 0; r < rules; ++r) {
        // About a third of the rules in a disjunctive program draw 2 or 3 head atoms; repeats can
        // still shrink such a head to one.
        int headSize = disjunctive && rng() % 3 == 0 ? 2 + static_cast<int>(rng() % 2) : 1;
        std::vector<int> head = pick(headSize);
        std::vector<int> pos = pick(static_cast<int>(rng() % 3));
        // Drawn independently of the positive part, so an atom may occur with both signs, and that
        // body can never hold.
        std::vector<int> neg = pick(static_cast<int>(rng() % 3));
        addRule(p, head, pos, neg);
    }
    for (int c = 0; c < constraints; ++c) {
        // At least one positive atom, so the empty candidate violates no constraint.
        std::vector<int> pos = pick(1 + static_cast<int>(rng() % 2));
        std::vector<int> neg = pick(static_cast<int>(rng() % 2));
        addConstraint(p, pos, neg);
    }
    return p;
}

// ORVEX_RANDOM_ROUNDS raises the number of programs for a longer local run.
int randomRounds() {
    const char* e = std::getenv("ORVEX_RANDOM_ROUNDS");
    return e ? std::atoi(e) : 400;
}

TEST_F(GeneratorTest, RandomProgramsMatchEnumeration) {
    const char* seed = std::getenv("ORVEX_RANDOM_SEED");
    // The fixed default seed lets a failure be repeated; the program index in the message then
    // identifies the case.
    std::mt19937 rng(seed ? static_cast<unsigned>(std::atoi(seed)) : 12345u);
    int nonEmpty = 0;
    for (int i = 0; i < randomRounds(); ++i) {
        // 3 to 8 atoms keep the enumeration to at most 256 candidates per program.
        int atoms = 3 + static_cast<int>(rng() % 6);
        PROGRAM p = randomProgram(rng, atoms, atoms + static_cast<int>(rng() % 6), i % 2 == 1,
                                  static_cast<int>(rng() % 3));
        std::set<AnswerSet> expected = enumerate(p);
        if (!expected.empty()) ++nonEmpty;
        // Dividing by 2 gives a normal and a disjunctive program the same variant: i = 14 and 15
        // both use entry 7. Using `i` directly would tie each variant to one kind, as the table
        // has 10 entries.
        SETTINGS s = VARIANTS[static_cast<size_t>(i / 2) % std::size(VARIANTS)];
        // Normal programs rely on propagation alone where unfounded-set
        // checking is on; disjunctive ones need the checker.
        bool disjunctive = i % 2 == 1;
        CHECK = disjunctive ? &ENUMERATION : nullptr;
        // With the final check off, an unfounded set missed by propagation shows up as a wrong
        // answer set. Variants with `gus` off keep the check.
        if (!disjunctive && s.gus) s.modelChecking = false;
        std::vector<AnswerSet> got = run(p, s);
        ASSERT_EQ(asSet(got), expected) << "program " << i << "\n" << describe(p);
        ASSERT_EQ(got.size(), expected.size()) << "duplicate answer set, program " << i;
    }
    // Guards against a run that mostly compares empty with empty. It also means that 100 rounds or
    // fewer cannot pass.
    EXPECT_GT(nonEmpty, 100);
}

}  // namespace
