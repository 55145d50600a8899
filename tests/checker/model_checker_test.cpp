// The stability check against a brute-force minimal-model test, on small
// ground programs built directly, under every strategy.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "checker/model_checker.h"
#include "program/atom.h"
#include "program/options.h"
#include "program/predicate.h"
#include "rewriting/depgraph.h"

namespace {

constexpr int PLAIN_ATOMS = 64;  // numbers 0..63 are ordinary atoms
int AGGREGATE_ATOM = -1;         // number 64: an atom of an aggregate predicate

// Numbers the atoms once, before any test, so that every test sees the
// same table.
class AtomTable : public ::testing::Environment {
public:
    void SetUp() override {
        for (int i = 0; i < PLAIN_ATOMS; ++i)
            GROUND_ATOM_TABLE.getId(ATOM(("t" + std::to_string(i)).c_str(), nullptr, PRED_IDB));
        int p = PREDICATE_TABLE.insert("#aggregate_t", 0, PRED_AGGREGATE).index;
        AGGREGATE_ATOM = GROUND_ATOM_TABLE.getId(ATOM(p, TERMS()));
    }
};
const auto* const ATOM_TABLE_ENV = ::testing::AddGlobalTestEnvironment(new AtomTable);

GROUND_RULE rule(std::vector<int> head, std::vector<int> pos = {}, std::vector<int> neg = {}) {
    GROUND_RULE r;
    r.head.assign(head.begin(), head.end());
    for (int a : pos) r.body.literals.push_back(groundLiteral(a, false));
    r.body.split = static_cast<uint32_t>(r.body.literals.size());
    for (int a : neg) r.body.literals.push_back(groundLiteral(a, true));
    r.hasBody = !r.body.literals.empty();
    return r;
}

struct Candidate {
    INTERPRETATION interp{0, TV_FALSE};
    std::vector<uint8_t> chosen;
    // values: one per atom; chosen: the true atoms the search chose.
    Candidate(std::vector<int> values, std::vector<int> chosenAtoms) {
        interp.values = std::move(values);
        chosen.assign(interp.values.size(), 0);
        for (int a : chosenAtoms) chosen[static_cast<size_t>(a)] = 1;
    }
    // A total candidate: the given atoms true and chosen, the rest false.
    static Candidate total(int atoms, const std::vector<int>& trueAtoms) {
        std::vector<int> v(static_cast<size_t>(atoms), TV_FALSE);
        for (int a : trueAtoms) v[static_cast<size_t>(a)] = TV_CHOSEN_TRUE;
        return Candidate(v, trueAtoms);
    }
};

const int MODES[] = {0, 1, 5, 9};

class ModeGuard {
public:
    ModeGuard() : saved_(MODEL_CHECK_MODE) {}
    ~ModeGuard() { MODEL_CHECK_MODE = saved_; }

private:
    int saved_;
};

// The verdict of one mode, with the generator's ground graph and its
// head-cycle-free flag.
const std::vector<GROUND_CONSTRAINT> NO_CONSTRAINTS;

bool check(int mode, const std::vector<GROUND_RULE>& rules, DEPGRAPH& graph, Candidate& c) {
    ModeGuard guard;
    MODEL_CHECK_MODE = mode;
    return modelCheck(c.interp, rules, graph.isHCF(), &graph, c.chosen.data());
}

bool check(int mode, const std::vector<GROUND_RULE>& rules, Candidate& c) {
    DEPGRAPH graph(rules, NO_CONSTRAINTS, 0);
    return check(mode, rules, graph, c);
}

// Reference: m (a bit set) is stable when it is a model and no proper
// subset is a model of the reduct.
bool satisfies(const std::vector<GROUND_RULE>& rules, unsigned s, unsigned m) {
    for (const GROUND_RULE& r : rules) {
        bool body = true;
        for (const GROUND_LITERAL& l : r.body.literals) {
            bool inSet = l.negative ? (m >> l.atom) & 1u : (s >> l.atom) & 1u;
            if (l.negative == inSet) body = false;
        }
        if (!body) continue;
        bool head = false;
        for (int h : r.head) head |= ((s >> h) & 1u) != 0;
        if (!head) return false;
    }
    return true;
}

bool isStable(const std::vector<GROUND_RULE>& rules, unsigned m) {
    if (!satisfies(rules, m, m)) return false;
    for (unsigned s = (m - 1) & m; s != m; s = (s - 1) & m) {
        if (satisfies(rules, s, m)) return false;
        if (s == 0) break;
    }
    return true;
}

std::string show(const std::vector<GROUND_RULE>& rules) {
    std::string s;
    for (const GROUND_RULE& r : rules) {
        for (size_t i = 0; i < r.head.size(); ++i) s += (i ? " v " : "") + std::to_string(r.head[i]);
        for (size_t i = 0; i < r.body.literals.size(); ++i)
            s += (i ? ", " : " :- ") + std::string(r.body.literals[i].negative ? "not " : "") +
                 std::to_string(r.body.literals[i].atom);
        s += ".\n";
    }
    return s;
}

std::vector<int> atomsOf(unsigned m, int n) {
    std::vector<int> v;
    for (int a = 0; a < n; ++a)
        if ((m >> a) & 1u) v.push_back(a);
    return v;
}

TEST(ModelCheck, HeadCycleSupportsBothAtoms) {
    // a v b.  a :- b.  b :- a.  has the single answer set {a, b}.
    std::vector<GROUND_RULE> rules = {rule({0, 1}), rule({0}, {1}), rule({1}, {0})};
    for (int mode : MODES) {
        Candidate both = Candidate::total(2, {0, 1});
        EXPECT_TRUE(check(mode, rules, both)) << "mode " << mode;
    }
}

TEST(ModelCheck, NonMinimalModelsAreRejected) {
    struct Case {
        const char* name;
        std::vector<GROUND_RULE> rules;
        int atoms;
        std::vector<int> trueAtoms;
    };
    std::vector<Case> cases = {
        // a v b.  {a, b} is a model, {a} a smaller one.
        {"plain disjunction", {rule({0, 1})}, 2, {0, 1}},
        // a v b.  a :- b.  b :- a.  c v d :- a.  c :- d.  d :- c.  e v c.
        // {a, b, c, d, e}: e is not needed, c already covers e v c.
        {"two head cycles",
         {rule({0, 1}), rule({0}, {1}), rule({1}, {0}), rule({2, 3}, {0}), rule({2}, {3}), rule({3}, {2}),
          rule({4, 2})},
         5,
         {0, 1, 2, 3, 4}},
        // a v b :- c.  a :- b.  b :- a.  c v d.  {a, b, c, d}: c and d
        // both true is not minimal.
        {"cycle under a disjunctive fact",
         {rule({0, 1}, {2}), rule({0}, {1}), rule({1}, {0}), rule({2, 3})},
         4,
         {0, 1, 2, 3}},
        // a :- b.  b :- a.  a v b :- not c.  c.  {a, b, c}: a, b only
        // support each other.
        {"self-supporting loop",
         {rule({0}, {1}), rule({1}, {0}), rule({0, 1}, {}, {2}), rule({2})},
         3,
         {0, 1, 2}},
    };
    for (Case& k : cases)
        for (int mode : MODES) {
            Candidate c = Candidate::total(k.atoms, k.trueAtoms);
            EXPECT_FALSE(check(mode, k.rules, c)) << k.name << ", mode " << mode;
        }
}

TEST(ModelCheck, EveryModeAgreesWithBruteForce) {
    std::mt19937 rng(7);
    int programs = 0, stableSeen = 0, rejectedSeen = 0;
    for (int round = 0; round < 400; ++round) {
        int n = 2 + static_cast<int>(rng() % 9);  // 2..10 atoms
        int ruleCount = 2 + static_cast<int>(rng() % 9);
        std::vector<GROUND_RULE> rules;
        for (int r = 0; r < ruleCount; ++r) {
            std::vector<int> head, pos, neg;
            int hs = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < hs; ++i) {
                int a = static_cast<int>(rng() % static_cast<unsigned>(n));
                if (std::find(head.begin(), head.end(), a) == head.end()) head.push_back(a);
            }
            int bs = static_cast<int>(rng() % 3);
            for (int i = 0; i < bs; ++i) {
                int a = static_cast<int>(rng() % static_cast<unsigned>(n));
                bool dup = std::find(pos.begin(), pos.end(), a) != pos.end() ||
                           std::find(neg.begin(), neg.end(), a) != neg.end();
                if (dup) continue;
                (rng() % 4 == 0 ? neg : pos).push_back(a);
            }
            rules.push_back(rule(head, pos, neg));
        }
        ++programs;
        DEPGRAPH graph(rules, NO_CONSTRAINTS, 0);
        for (unsigned m = 0; m < (1u << n); ++m) {
            if (!satisfies(rules, m, m)) continue;  // the search hands over models only
            bool expected = isStable(rules, m);
            (expected ? stableSeen : rejectedSeen)++;
            for (int mode : MODES) {
                Candidate c = Candidate::total(n, atomsOf(m, n));
                ASSERT_EQ(check(mode, rules, graph, c), expected)
                    << "round " << round << ", mode " << mode << ", model " << m << "\n" << show(rules);
            }
        }
    }
    // The programs must exercise both verdicts.
    EXPECT_GT(stableSeen, 100);
    EXPECT_GT(rejectedSeen, 100);
    EXPECT_EQ(programs, 400);
}

TEST(ModelCheck, PartialInterpretationsLeaveUndefinedAtomsOpen) {
    // a :- b.  b :- a.  a v b :- not d.
    std::vector<GROUND_RULE> rules = {rule({0}, {1}), rule({1}, {0}), rule({0, 1}, {}, {3})};
    // a chosen, b and d undefined: a has the disjunction to itself.
    Candidate onlyA({TV_CHOSEN_TRUE, TV_UNDEFINED, TV_FALSE, TV_UNDEFINED}, {0});
    // a and b chosen, d undefined: the disjunction may still support them.
    Candidate both({TV_CHOSEN_TRUE, TV_CHOSEN_TRUE, TV_FALSE, TV_UNDEFINED}, {0, 1});

    // d true: a and b only support each other.
    Candidate withD({TV_CHOSEN_TRUE, TV_UNDEFINED, TV_FALSE, TV_MUST_BE_TRUE}, {0});
    for (int mode : MODES) {
        EXPECT_TRUE(check(mode, rules, onlyA)) << "mode " << mode;
        EXPECT_TRUE(check(mode, rules, both)) << "mode " << mode;
        EXPECT_FALSE(check(mode, rules, withD)) << "mode " << mode;
    }
}

TEST(ModelCheck, MustBeTrueAtomsNeedSupportToo) {
    // a v b.  a :- b.  b :- a.  with a TRUE (derived) and b MUST_BE_TRUE.
    std::vector<GROUND_RULE> rules = {rule({0, 1}), rule({0}, {1}), rule({1}, {0})};
    Candidate c({TV_TRUE, TV_MUST_BE_TRUE}, {});
    for (int mode : MODES) EXPECT_TRUE(check(mode, rules, c)) << "mode " << mode;
    // Without the disjunctive fact the pair has no outside support.
    std::vector<GROUND_RULE> loop = {rule({0}, {1}), rule({1}, {0}), rule({0, 1}, {2})};
    Candidate d({TV_TRUE, TV_MUST_BE_TRUE, TV_FALSE}, {});
    for (int mode : MODES) EXPECT_FALSE(check(mode, loop, d)) << "mode " << mode;
}

TEST(ModelCheck, NoTrueAtomPassesInEveryMode) {
    std::vector<GROUND_RULE> rules = {rule({0, 1}, {2}), rule({0}, {1}), rule({1}, {0})};
    for (int mode : MODES) {
        Candidate c = Candidate::total(3, {});
        EXPECT_TRUE(check(mode, rules, c)) << "mode " << mode;
    }
}

TEST(ModelCheck, AggregateAtomsNeverNeedSupport) {
    // The aggregate atom is true in the body; no rule derives it.
    int g = AGGREGATE_ATOM;
    std::vector<GROUND_RULE> rules = {rule({0, 1}, {g}), rule({0}, {1}), rule({1}, {0})};
    std::vector<int> values(static_cast<size_t>(g) + 1, TV_FALSE);
    values[0] = values[1] = TV_CHOSEN_TRUE;
    values[static_cast<size_t>(g)] = TV_TRUE;
    Candidate c(values, {0, 1});
    for (int mode : MODES) EXPECT_TRUE(check(mode, rules, c)) << "mode " << mode;
}

TEST(ModelCheck, WithoutGraphModesBuildTheirOwn) {
    std::vector<GROUND_RULE> rules = {rule({0, 1}), rule({0}, {1}), rule({1}, {0}), rule({2, 3})};
    ModeGuard guard;
    for (int mode : MODES) {
        MODEL_CHECK_MODE = mode;
        Candidate good = Candidate::total(4, {0, 1, 2});
        Candidate bad = Candidate::total(4, {0, 1, 2, 3});
        EXPECT_TRUE(modelCheck(good.interp, rules, false, nullptr, good.chosen.data())) << "mode " << mode;
        EXPECT_FALSE(modelCheck(bad.interp, rules, false, nullptr, bad.chosen.data())) << "mode " << mode;
    }
}

TEST(ModelCheck, StatisticsRecordTheLargestInnerProblem) {
    // A head cycle of 6 atoms that the fixpoint cannot settle.
    std::vector<GROUND_RULE> rules;
    for (int i = 0; i < 6; ++i) rules.push_back(rule({i}, {(i + 1) % 6}));
    rules.push_back(rule({0, 1}, {6}));
    Candidate c = Candidate::total(7, {0, 1, 2, 3, 4, 5});
    EXPECT_FALSE(check(0, rules, c));
    EXPECT_GE(MAX_INNER_MC_ATOMS, 6u);
    std::ostringstream os;
    printModelCheckStatistics(os);
    std::string text = os.str();
    EXPECT_EQ(text.rfind("Worst single MC time      : ", 0), 0u) << text;
    EXPECT_NE(text.find("s\nWorst single inner MC time: "), std::string::npos) << text;
    EXPECT_NE(text.find("s\nMax. atoms for inner MC   : " + std::to_string(MAX_INNER_MC_ATOMS) + "\n"),
              std::string::npos)
        << text;
}

TEST(ModelCheckDeathTest, UnknownModeIsAnInternalError) {
    std::vector<GROUND_RULE> rules = {rule({0, 1})};
    for (int mode : {3, -1, 2}) {
        Candidate c = Candidate::total(2, {0});
        EXPECT_EXIT(check(mode, rules, c), ::testing::ExitedWithCode(99), "An internal error occurred \\(model check\\)")
            << "mode " << mode;
    }
}

}  // namespace
