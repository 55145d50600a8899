// The incremental unfounded-set check against the computation over the whole
// component, while atoms are assigned and levels undone: sources are lost,
// replaced and regained, and every check must give the same verdict and the
// same atoms in the same order. Also the occurrence lists the check reads,
// with the rules placed in front of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "generator/model_generator.h"
#include "generator_probe.h"
#include "program/options.h"

namespace {

GROUND_RULE rule(std::vector<int> head, std::vector<int> pos = {}, std::vector<int> neg = {}) {
    GROUND_RULE r;
    r.head.assign(head.begin(), head.end());
    for (int a : pos) r.body.add(groundLiteral(a, false));
    for (int a : neg) r.body.add(groundLiteral(a, true));
    r.hasBody = !r.body.empty();
    return r;
}

// A generator set up as the search leaves it after the deterministic
// consequences, driven one level per assignment.
class DRIVER {
public:
    // With `keepLookaheads` the lookahead results are kept from one PT
    // computation to the next, as the search keeps them.
    DRIVER(const std::vector<GROUND_RULE>& rules, int atoms, const std::vector<GROUND_CONSTRAINT>& constraints = {},
           bool keepLookaheads = false, bool unfoundedChecks = true) {
        GROUND_ATOM_COUNT = atoms;
        GROUND_ATOM_LIMIT = atoms;
        static const std::vector<GROUND_WEAK_CONSTRAINT> NO_WEAK;
        std::vector<unsigned> criteria = {0, 2, 4, 15, 37, 7, 8, 9, 10, 11};
        std::vector<unsigned> combination(criteria.size(), 0);
        GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, criteria, combination);
        settings.unfoundedSetChecking = unfoundedChecks;
        mg = std::make_unique<MODEL_GENERATOR>(rules, constraints, NO_WEAK, settings);
        probe = std::make_unique<GENERATOR_PROBE>(*mg);
        probe->start();
        consistent = probe->deterministicConsequences();
        probe->startSearch();
        if (keepLookaheads) probe->heuristics().startSearch(atoms, &probe->weak(), &probe->unfounded());
    }
    ~DRIVER() {
        probe->finish();
        GROUND_ATOM_COUNT = 0;
        GROUND_ATOM_LIMIT = 0;
    }

    // A new level with `atom` set to `value`, propagated; false on a
    // conflict (the level stays open until undo()).
    bool assign(int atom, int value) {
        probe->openLevel();
        chosen.push_back(probe->chosenCount());
        probe->set(atom, value, false);
        return probe->propagate();
    }
    void undo() {
        probe->undoLevel(chosen.back());
        chosen.pop_back();
    }
    int levels() const { return static_cast<int>(chosen.size()); }
    int value(int atom) const { return probe->value(atom); }

    // Both checks of every cyclic, non-disjunctive component agree.
    void expectChecksAgree(const std::string& where) {
        for (COMPONENT_ID component : probe->cyclicNonDisjunctive().ids()) {
            if (!probe->cyclicNonDisjunctive()[component]) continue;
            int c = component.value();
            std::vector<int32_t> full, incremental;
            bool fullVerdict = probe->unfounded().checkFromScratch(c, full);
            bool verdict = probe->unfounded().check(c, incremental);
            ASSERT_EQ(verdict, fullVerdict) << where << ", component " << c;
            ASSERT_EQ(incremental, full) << where << ", component " << c;
        }
    }

    std::unique_ptr<MODEL_GENERATOR> mg;
    std::unique_ptr<GENERATOR_PROBE> probe;
    bool consistent = false;
    std::vector<size_t> chosen;
};

// Scripted cases: each step assigns an atom (or undoes the last level with
// atom -1); after it the listed atoms must have the values given, and both
// checks must agree.
struct STEP {
    int atom;
    int value;
    bool propagates;
    std::vector<std::pair<int, int>> expected;  // (atom, value) afterwards
};

struct CASE {
    const char* name;
    int atoms;
    std::vector<GROUND_RULE> rules;
    std::vector<STEP> steps;
};

constexpr int U = TV_UNDEFINED, F = TV_FALSE, M = TV_MUST_BE_TRUE, T = TV_CHOSEN_TRUE;

TEST(UnfoundedSetCheck, ScriptedLossesAndBacktracking) {
    const std::vector<CASE> cases = {
        {"loop with one way in: losing it makes the loop unfounded, undoing brings it back",
         // 0 :- 1.  1 :- 0.  0 :- not 2.  2 :- not 0.
         3,
         {rule({0}, {1}), rule({1}, {0}), rule({0}, {}, {2}), rule({2}, {}, {0})},
         {{2, T, true, {{0, F}, {1, F}}}, {-1, 0, true, {{0, U}, {1, U}}}, {0, M, true, {{2, F}, {0, T}, {1, T}}},
          {-1, 0, true, {{0, U}, {1, U}, {2, U}}}, {2, T, true, {{0, F}, {1, F}}}}},
        {"ring with two entries: the second one takes over, then neither is left",
         // ring 0 -> 1 -> 2 -> 3 -> 0, entries into 0 (choice 4) and 2 (choice 6)
         8,
         {rule({1}, {0}), rule({2}, {1}), rule({3}, {2}), rule({0}, {3}), rule({0}, {4}), rule({2}, {6}),
          rule({4, 5}), rule({6, 7})},
         {{4, F, true, {{0, U}, {1, U}, {2, U}, {3, U}}},
          {6, F, true, {{0, F}, {1, F}, {2, F}, {3, F}}},
          {-1, 0, true, {{0, U}, {2, U}}},
          {-1, 0, true, {{4, U}}},
          {6, F, true, {{0, U}, {3, U}}},
          {4, F, true, {{0, F}, {1, F}}}}},
        {"an atom that must be true loses every derivation",
         // 0 :- 1.  1 :- 0.  0 :- 2.  2 | 3.
         4,
         {rule({0}, {1}), rule({1}, {0}), rule({0}, {2}), rule({2, 3})},
         {{1, M, true, {{1, M}}}, {2, F, false, {}}, {-1, 0, true, {{2, U}}}, {3, T, false, {}}}},
        {"a rule with a head atom outside the component that must be true supports no longer",
         // 0 :- 1.  1 :- 0.  0 | 2 :- 3, 7.  3 | 4.  2 :- 5.  5 | 6.  7 | 8.  (2 is outside the
         // loop; nothing queues the loop when 2 must be true, but a check then finds it unfounded)
         9,
         {rule({0}, {1}), rule({1}, {0}), rule({0, 2}, {3, 7}), rule({3, 4}), rule({2}, {5}), rule({5, 6}),
          rule({7, 8})},
         {{3, T, true, {{0, U}, {1, U}}},
          {2, M, true, {{0, U}, {1, U}}},
          {-1, 0, true, {{2, U}}},
          {-1, 0, true, {{3, U}, {4, U}}},
          {4, T, true, {{3, F}, {0, F}, {1, F}}}}},
        {"loops on one entry: an atom whose source goes takes one below it",
         // 0 :- 5.  1 :- 0, 9.  2 :- 1.  2 :- 0.  3 :- 2.  1 :- 3.  0 :- 2.  5 | 6.  9 | 10.
         11,
         {rule({0}, {5}), rule({1}, {0, 9}), rule({2}, {1}), rule({2}, {0}), rule({3}, {2}), rule({1}, {3}),
          rule({0}, {2}), rule({5, 6}), rule({9, 10})},
         {{9, F, true, {{1, U}, {2, U}, {3, U}}},
          {5, F, true, {{0, F}, {1, F}, {2, F}, {3, F}}},
          {-1, 0, true, {{0, U}, {1, U}, {2, U}, {3, U}}},
          {-1, 0, true, {{9, U}}},
          {5, F, true, {{0, F}, {1, F}, {2, F}, {3, F}}},
          {-1, 0, true, {{0, U}}},
          {9, F, true, {{1, U}}}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        DRIVER d(c.rules, c.atoms);
        ASSERT_TRUE(d.consistent);
        ASSERT_TRUE(d.probe->unfoundedChecking());
        d.expectChecksAgree("start");
        int step = 0;
        for (const STEP& s : c.steps) {
            std::string where = "step " + std::to_string(++step);
            if (s.atom < 0) {
                d.undo();
            } else {
                ASSERT_EQ(d.value(s.atom), TV_UNDEFINED) << where;
                bool ok = d.assign(s.atom, s.value);
                ASSERT_EQ(ok, s.propagates) << where;
                if (!ok) continue;
            }
            // T stands for either true value.
            for (auto [atom, value] : s.expected) {
                int v = d.value(atom);
                EXPECT_EQ(value == T && v > 3 ? T : v, value) << where << ", atom " << atom;
            }
            d.expectChecksAgree(where);
        }
    }
}

// Random programs with positive loops, choices and head atoms outside the
// loops, under a random walk of assignments and undos.
TEST(UnfoundedSetCheck, RandomWalksAgreeWithTheFullComputation) {
    std::mt19937 rng(21);
    int walks = 0;
    for (int program = 0; program < 300; ++program) {
        SCOPED_TRACE("program " + std::to_string(program));
        int atoms = 4 + static_cast<int>(rng() % 9);
        auto pick = [&] { return static_cast<int>(rng() % static_cast<uint32_t>(atoms)); };
        std::vector<GROUND_RULE> rules;
        int count = atoms + static_cast<int>(rng() % static_cast<uint32_t>(2 * atoms));
        for (int i = 0; i < count; ++i) {
            std::vector<int> head = {pick()}, pos, neg;
            if (rng() % 4 == 0) {
                int other = pick();
                if (other != head[0]) head.push_back(other);
            }
            int body = static_cast<int>(rng() % 3);
            for (int j = 0; j < body; ++j) pos.push_back(pick());
            if (rng() % 3 == 0) neg.push_back(pick());
            rules.push_back(rule(head, pos, neg));
        }
        DRIVER d(rules, atoms);
        if (!d.consistent || !d.probe->unfoundedChecking()) continue;
        ++walks;
        d.expectChecksAgree("start");
        for (int step = 0; step < 60; ++step) {
            std::string where = "step " + std::to_string(step);
            if (d.levels() > 0 && rng() % 3 == 0) {
                d.undo();
                d.expectChecksAgree(where + " (undo)");
                continue;
            }
            std::vector<int> open;
            for (int a = 0; a < atoms; ++a)
                if (d.value(a) == TV_UNDEFINED) open.push_back(a);
            if (open.empty()) {
                if (d.levels() > 0) d.undo();
                continue;
            }
            int atom = open[rng() % open.size()];
            static const int VALUES[] = {TV_FALSE, TV_MUST_BE_TRUE, TV_CHOSEN_TRUE};
            if (!d.assign(atom, VALUES[rng() % 3])) {
                d.undo();
                continue;
            }
            d.expectChecksAgree(where);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    // Most programs have a loop to walk on.
    EXPECT_GT(walks, 150);
}

// The occurrence lists of every atom, kind by kind: each rule, constraint
// and weak constraint once per literal, in program order, except that with
// the unfounded-set check a rule that can carry support inside the atom's
// component comes first (the latest first) and the split marks where those
// end. The program: a positive loop 0, 1 (non-disjunctive, so the check
// runs) and a head cycle 2, 3 (disjunctive).
TEST(OccurrenceLists, EveryKindOfEveryAtomInOrder) {
    const std::vector<GROUND_RULE> rules = {
        rule({1}, {0}),        // 0
        rule({0}, {1}),        // 1
        rule({0}, {4}),        // 2
        rule({1}, {0}, {4}),   // 3
        rule({2, 3}, {4}),     // 4
        rule({2}, {3}),        // 5
        rule({3}, {2}),        // 6
        rule({4, 5}),          // 7
    };
    auto body = [](std::vector<int> pos, std::vector<int> neg) {
        GROUND_BODY b;
        for (int a : pos) b.add(groundLiteral(a, false));
        for (int a : neg) b.add(groundLiteral(a, true));
        return b;
    };
    std::vector<GROUND_CONSTRAINT> constraints(2);
    constraints[0].body = body({0}, {2});
    constraints[1].body = body({2, 3}, {5});
    std::vector<GROUND_WEAK_CONSTRAINT> weak(2);
    weak[0].body = body({1}, {3});
    weak[1].body = body({1, 5}, {});
    for (GROUND_WEAK_CONSTRAINT& w : weak) {
        w.weight = TERM::integer(1);
        w.level = TERM::integer(1);
    }

    using LISTS = std::vector<std::vector<int32_t>>;  // per atom
    struct KIND_CASE {
        OCC_KIND kind;
        LISTS withCheck;     // front items first
        LISTS withoutCheck;
        std::vector<size_t> frontCount;  // per atom, with the check (rule kinds only)
    };
    const std::vector<KIND_CASE> kinds = {
        {OCC_HEAD, {{1, 2}, {0, 3}, {4, 5}, {4, 6}, {7}, {7}}, {{1, 2}, {0, 3}, {4, 5}, {4, 6}, {7}, {7}},
         {0, 0, 1, 1, 0, 0}},
        {OCC_POSITIVE_BODY, {{3, 0}, {1}, {6}, {5}, {2, 4}, {}}, {{0, 3}, {1}, {6}, {5}, {2, 4}, {}},
         {2, 1, 1, 1, 0, 0}},
        {OCC_NEGATIVE_BODY, {{}, {}, {}, {}, {3}, {}}, {{}, {}, {}, {}, {3}, {}}, {0, 0, 0, 0, 0, 0}},
        {OCC_CONSTRAINT_POSITIVE, {{0}, {}, {1}, {1}, {}, {}}, {{0}, {}, {1}, {1}, {}, {}}, {}},
        {OCC_CONSTRAINT_NEGATIVE, {{}, {}, {0}, {}, {}, {1}}, {{}, {}, {0}, {}, {}, {1}}, {}},
        {OCC_WEAK_POSITIVE, {{}, {0, 1}, {}, {}, {}, {1}}, {{}, {0, 1}, {}, {}, {}, {1}}, {}},
        {OCC_WEAK_NEGATIVE, {{}, {}, {}, {0}, {}, {}}, {{}, {}, {}, {0}, {}, {}}, {}},
    };

    for (bool check : {true, false}) {
        GROUND_ATOM_COUNT = 6;
        GROUND_ATOM_LIMIT = 6;
        std::vector<unsigned> criteria = {0, 2, 4, 15, 37, 7, 8, 9, 10, 11};
        std::vector<unsigned> combination(criteria.size(), 0);
        GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, criteria, combination);
        settings.unfoundedSetChecking = check;
        settings.levels = 1;
        MODEL_GENERATOR mg(rules, constraints, weak, settings);
        GENERATOR_PROBE probe(mg);
        probe.start();
        ASSERT_EQ(probe.unfoundedChecking(), check);
        const OCC_BLOCK& block = probe.occurrences();
        EXPECT_EQ(block.split.empty(), !check);
        for (const KIND_CASE& k : kinds) {
            OCC_LIST list(block, k.kind);
            const LISTS& expected = check ? k.withCheck : k.withoutCheck;
            for (int a = 0; a < 6; ++a) {
                std::vector<int32_t> got(list.begin(a), list.end(a));
                EXPECT_EQ(got, expected[static_cast<size_t>(a)])
                    << "kind " << k.kind << ", atom " << a << ", check " << check;
                EXPECT_EQ(list.count(a), got.size());
                if (k.kind >= OCC_RULE_KINDS) continue;  // only rule lists are split
                size_t front = static_cast<size_t>(list.frontEnd(a) - list.begin(a));
                EXPECT_EQ(front, check ? k.frontCount[static_cast<size_t>(a)] : 0)
                    << "kind " << k.kind << ", atom " << a << ", check " << check;
            }
        }
        // The kinds of one atom follow each other, and the atoms too.
        for (int a = 0; a + 1 < 6; ++a)
            EXPECT_EQ(OCC_LIST(block, OCC_WEAK_NEGATIVE).end(a), OCC_LIST(block, OCC_HEAD).begin(a + 1));
        probe.finish();
        GROUND_ATOM_COUNT = 0;
        GROUND_ATOM_LIMIT = 0;
    }
}

// Kept lookahead results (and kept passes) against the same walk with
// every lookahead run again: the PT computation must give the same
// candidates with the same records and force the same literals. `walked`
// says whether the program could be walked (consistent, and under the check
// when asked for). The steps choose at random, or take the assignments of
// `script` (atom, value) in order while it lasts.
void walkKeptAndRunAgain(const std::vector<GROUND_RULE>& rules, int atoms, bool unfoundedChecks, int steps,
                         std::mt19937& rng, bool& walked, const std::vector<std::pair<int, int>>& script = {}) {
    DRIVER kept(rules, atoms, {}, true, unfoundedChecks), again(rules, atoms, {}, false, unfoundedChecks);
    walked = kept.consistent && (!unfoundedChecks || kept.probe->unfoundedChecking());
    if (!walked) return;
    for (int step = 0; step < steps; ++step) {
        std::string where = "step " + std::to_string(step);
        PT_CANDIDATE_LIST x, y;
        bool consistent = kept.probe->heuristics().computePossiblyTrueLiterals(x);
        ASSERT_EQ(consistent, again.probe->heuristics().computePossiblyTrueLiterals(y)) << where;
        // The counters that "-stats" prints: a kept outcome counts as a
        // lookahead performed, and a pass that fails or goes round again
        // counts what the whole pass counts.
        const SEARCH_STATISTICS &ks = kept.probe->stats(), &as = again.probe->stats();
        ASSERT_EQ(ks.choicePoints, as.choicePoints) << where;
        ASSERT_EQ(ks.lookaheadsPerformed, as.lookaheadsPerformed) << where;
        ASSERT_EQ(ks.inconsistentLookaheads, as.inconsistentLookaheads) << where;
        ASSERT_EQ(x.items.size(), y.items.size()) << where;
        for (size_t k = 0; k < x.items.size(); ++k) {
            const PT_CANDIDATE& a = x.items[k];
            const PT_CANDIDATE& b = y.items[k];
            ASSERT_EQ(a.atom, b.atom) << where;
            ASSERT_EQ(a.polarity, b.polarity) << where;
            ASSERT_TRUE(std::equal(a.positive.v, a.positive.v + HC_FIELD_COUNT, b.positive.v)) << where;
            ASSERT_EQ(a.hasNegative, b.hasNegative) << where;
            if (a.hasNegative) {
                ASSERT_TRUE(std::equal(a.negative.v, a.negative.v + HC_FIELD_COUNT, b.negative.v)) << where;
            }
        }
        for (int a = 0; a < atoms; ++a) ASSERT_EQ(kept.value(a), again.value(a)) << where << ", atom " << a;
        std::vector<int> open;
        for (int a = 0; a < atoms; ++a)
            if (kept.value(a) == TV_UNDEFINED) open.push_back(a);
        const bool scripted = static_cast<size_t>(step) < script.size();
        if (!consistent || open.empty() || (!scripted && kept.levels() > 0 && rng() % 4 == 0)) {
            if (kept.levels() == 0) break;
            kept.undo();
            again.undo();
            continue;
        }
        static const int VALUES[] = {TV_FALSE, TV_MUST_BE_TRUE, TV_CHOSEN_TRUE};
        int atom = scripted ? script[static_cast<size_t>(step)].first : open[rng() % open.size()];
        int value = scripted ? script[static_cast<size_t>(step)].second : VALUES[rng() % 3];
        bool propagated = kept.assign(atom, value);
        ASSERT_EQ(propagated, again.assign(atom, value)) << where;
        if (!propagated) {
            kept.undo();
            again.undo();
        }
    }
}

void walkKeptAndRunAgain(bool unfoundedChecks, int programs) {
    std::mt19937 rng(5);
    int walks = 0;
    for (int program = 0; program < programs; ++program) {
        SCOPED_TRACE("program " + std::to_string(program));
        // Pairs of atoms that exclude each other, chosen as the search
        // would, feed loops of positive recursion over the other atoms:
        // a check then reads far beyond the rules of what a lookahead
        // assigned.
        int pairs = 2 + static_cast<int>(rng() % 5), looped = 6 + static_cast<int>(rng() % 20);
        int atoms = 2 * pairs + looped;
        auto choice = [&] { return static_cast<int>(rng() % static_cast<uint32_t>(2 * pairs)); };
        auto loopAtom = [&] { return 2 * pairs + static_cast<int>(rng() % static_cast<uint32_t>(looped)); };
        std::vector<GROUND_RULE> rules;
        for (int a = 0; a < 2 * pairs; a += 2) {
            rules.push_back(rule({a}, {}, {a + 1}));
            rules.push_back(rule({a + 1}, {}, {a}));
        }
        for (int p = 2 * pairs; p < atoms; ++p)
            for (int i = 1 + static_cast<int>(rng() % 3); i > 0; --i) {
                std::vector<int> pos, neg;
                if (rng() % 6 != 0) pos.push_back(loopAtom());
                (rng() % 5 == 0 ? neg : pos).push_back(choice());
                rules.push_back(rule({p}, pos, neg));
            }
        bool walked = false;
        walkKeptAndRunAgain(rules, atoms, unfoundedChecks, 50, rng, walked);
        if (::testing::Test::HasFatalFailure()) return;
        walks += walked;
    }
    EXPECT_GT(walks, programs / 2);
}

// Under the check. Single head atoms only: a source with head atoms
// outside its component keeps nothing.
TEST(UnfoundedSetCheck, KeptLookaheadsAgreeWithLookaheadsRunAgain) { walkKeptAndRunAgain(true, 200); }

// The same programs without the check (so the positive loops are left to
// the model check): the walk's free choices and undoing, with the failed
// lookaheads and moving thresholds they bring, reach kept passes the
// search itself seldom meets.
TEST(LookaheadCache, KeptPassesAgreeWithPassesRunAgain) { walkKeptAndRunAgain(false, 1000); }

// A chain that one choice sets going: f(i+1) follows from a(i) and from
// f(i), each a(i) excluded by its twin (and, for the check, f(i) also from
// f(i + 1) and the twin, which closes the chain into one component). The
// lookahead on an early a(i) makes most of the chain true, more than a kept
// result may read: such a result is not kept, the cache stays on for the
// others, and the kept passes redo that turn. The script first changes what
// those lookaheads count and little else (the chain's atoms made
// MUST_BE_TRUE one by one, twins chosen), then the walk goes on at random.
TEST(LookaheadCache, ResultsTooLargeToKeepAreLookedAheadAgain) {
    constexpr int STEPS = 1200;  // the lookahead on a(0) assigns more than the floor of 1,024 atoms
    const int f0 = 2 * STEPS, atoms = 3 * STEPS + 1;
    const std::vector<std::pair<int, int>> script = {
        {f0 + STEPS, TV_MUST_BE_TRUE}, {2 * 7 + 1, TV_CHOSEN_TRUE}, {f0 + 900, TV_MUST_BE_TRUE},
        {f0 + 400, TV_MUST_BE_TRUE},   {2 * 3 + 1, TV_CHOSEN_TRUE}, {f0 + 100, TV_MUST_BE_TRUE}};
    std::mt19937 rng(3);
    for (bool unfoundedChecks : {false, true}) {
        SCOPED_TRACE(unfoundedChecks ? "closed chain under the check" : "chain without the check");
        std::vector<GROUND_RULE> rules;
        for (int i = 0; i < STEPS; ++i) {
            rules.push_back(rule({2 * i}, {}, {2 * i + 1}));
            rules.push_back(rule({2 * i + 1}, {}, {2 * i}));
            rules.push_back(rule({f0 + i + 1}, {2 * i}));
            rules.push_back(rule({f0 + i + 1}, {f0 + i}));
            if (unfoundedChecks) rules.push_back(rule({f0 + i}, {f0 + i + 1, 2 * i + 1}));
        }
        bool walked = false;
        walkKeptAndRunAgain(rules, atoms, unfoundedChecks, 16, rng, walked, script);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(walked);
    }
}

}  // namespace
