// Candidates compared through values worked out once per candidate must
// order exactly as the pairwise comparison of their records does; the kept
// order and the kept lookahead outcomes against simple references.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "generator/aggregates.h"
#include "generator/lookahead.h"
#include "generator/model_generator.h"
#include "generator/neighbourhood.h"
#include "generator_probe.h"
#include "program/options.h"

namespace {

// The empty program most cases set a generator up over.
const std::vector<GROUND_RULE> NO_RULES;
const std::vector<GROUND_CONSTRAINT> NO_CONSTRAINTS;
const std::vector<GROUND_WEAK_CONSTRAINT> NO_WEAK;

HEURISTIC_COUNTERS randomRecord(std::mt19937& rng) {
    HEURISTIC_COUNTERS r;
    // Small values, so that ties and zeros are common; some large ones, so
    // that the weighted sums leave the range of the fields.
    std::uniform_int_distribution<int> small(-2, 3), pick(0, 9);
    for (int32_t& x : r.v) x = pick(rng) == 0 ? static_cast<int32_t>(rng()) : small(rng);
    return r;
}

TEST(CandidateKeys, OrderAsThePairwiseComparison) {
    struct CASE {
        std::vector<unsigned> criteria;
        std::vector<unsigned> combination;
        bool complementary;
    };
    const std::vector<CASE> cases = {
        {{0, 2, 4, 15, 37, 7, 8, 9, 10, 11}, {}, true},
        {{0, 2, 4, 15, 37, 7, 8, 9, 10, 11}, {}, false},
        {{14, 1000, 6, 13, 21}, {1, 2, 3, 4, 5}, true},
        {{1014, 16, 21, 37, 2009}, {3, 4, 7, 8, 6}, true},
        {{29, 30, 31, 33, 34, 16}, {0, 2, 4, 6, 8, 9}, true},
        {{29, 30, 31, 33, 34, 1016, 1037, 14}, {}, false},
        {{6, 10, 11, 15, 2013}, {5, 6, 7, 8, 1}, true},
        // Criteria that share a combination, not next to each other.
        {{10, 6, 11, 7, 1009, 0}, {7, 5, 7, 5, 5, 7}, true},
    };
    std::mt19937 rng(17);
    OPTIONS_T options;
    for (const CASE& c : cases) {
        options.complpt = c.complementary;
        GENERATOR_SETTINGS settings = settingsFromOptions(options, c.criteria, c.combination);
        MODEL_GENERATOR mg(NO_RULES, NO_CONSTRAINTS, NO_WEAK, settings);
        LOOKAHEAD_HEURISTICS& h = GENERATOR_PROBE(mg).heuristics();
        ASSERT_TRUE(h.candidatesKeyed());
        std::vector<PT_CANDIDATE> candidates(40);
        for (PT_CANDIDATE& p : candidates) {
            p.positive = randomRecord(rng);
            p.hasNegative = c.complementary;
            if (c.complementary) p.negative = randomRecord(rng);
            h.setCandidateKey(p);
        }
        for (const PT_CANDIDATE& x : candidates)
            for (const PT_CANDIDATE& y : candidates) {
                ASSERT_EQ(h.compareKeys(x, y), h.compareByCriteria(x, y));
            }
    }
}

TEST(CandidateKeys, PairwiseCriteriaAreNotKeyed) {
    OPTIONS_T options;
    // The zero tests and the chain compare pairs; an invalid index must still
    // end the run at its first use, not when the list is looked at.
    for (std::vector<unsigned> criteria : {std::vector<unsigned>{0, 1}, {3}, {1005}, {12}, {0, 17}}) {
        std::vector<unsigned> combination(criteria.size(), 0);
        GENERATOR_SETTINGS settings = settingsFromOptions(options, criteria, combination);
        MODEL_GENERATOR mg(NO_RULES, NO_CONSTRAINTS, NO_WEAK, settings);
        LOOKAHEAD_HEURISTICS& h = GENERATOR_PROBE(mg).heuristics();
        EXPECT_FALSE(h.candidatesKeyed()) << criteria.back();
    }
}

// With weak-constraint levels the cost criteria take a key per level that
// leaves out the running cost: a candidate's keys must not move when the
// running cost and its records' lookahead costs move together, and keys
// must order as the pairwise comparison of the records. Combinations that
// multiply lookahead costs cannot be keyed that way.
TEST(CandidateKeys, CostKeysLeaveOutTheRunningCost) {
    struct CASE {
        std::vector<unsigned> criteria;
        std::vector<unsigned> combination;
        bool complementary;
        int levels;
        bool keyed;
    };
    const std::vector<unsigned> usual = {0, 2, 4, 15, 37, 7, 8, 9, 10, 11};
    const std::vector<CASE> cases = {
        {usual, {}, true, 1, true},
        {usual, {}, false, 1, true},
        {usual, {}, true, 3, true},
        {{7, 8, 21}, {4, 5, 0}, true, 2, true},
        {{1007, 8, 6}, {6, 7, 8}, true, 3, true},
        {{8, 1008, 7}, {1, 3, 2}, true, 2, true},  // products of satisfied weights are values too
        {{7, 16}, {9, 0}, true, 4, true},
        {{21, 7}, {0, 1}, true, 2, false},
        {{7}, {3}, true, 1, false},
        {{7}, {3}, false, 1, true},
        {usual, {}, true, 5, false},  // 8 + 2 * 5 keys: more than a candidate holds
    };
    std::mt19937 rng(29);
    OPTIONS_T options;
    for (const CASE& c : cases) {
        options.complpt = c.complementary;
        GENERATOR_SETTINGS settings = settingsFromOptions(options, c.criteria, c.combination);
        settings.levels = c.levels;
        // The records' costs come from a pool of the test, which the
        // generator's scratch records then share: it outlives the generator.
        RECORD_COST_POOL pool(c.levels);
        MODEL_GENERATOR mg(NO_RULES, NO_CONSTRAINTS, NO_WEAK, settings);
        GENERATOR_PROBE probe(mg);
        probe.start();
        LOOKAHEAD_HEURISTICS& h = probe.heuristics();
        ASSERT_EQ(h.candidatesKeyed(), c.keyed) << c.criteria.front() << " levels " << c.levels;
        if (!c.keyed) continue;
        // What each lookahead added and satisfied, few values so that ties
        // are common.
        std::uniform_int_distribution<uint64_t> cost(0, 3);
        struct ADDED {
            std::vector<uint64_t> positive, negative, satisfiedPositive, satisfiedNegative;
        };
        std::vector<ADDED> added(30);
        for (ADDED& a : added)
            for (std::vector<uint64_t>* v : {&a.positive, &a.negative, &a.satisfiedPositive, &a.satisfiedNegative})
                for (int l = 0; l < c.levels; ++l) v->push_back(cost(rng));
        std::vector<PT_CANDIDATE> candidates(added.size());
        for (PT_CANDIDATE& p : candidates) {
            p.positive = HEURISTIC_COUNTERS(pool);
            HEURISTIC_COUNTERS counters = randomRecord(rng);
            std::copy(counters.v, counters.v + HC_FIELD_COUNT, p.positive.v);
            p.hasNegative = c.complementary;
            if (c.complementary) {
                p.negative = HEURISTIC_COUNTERS(pool);
                counters = randomRecord(rng);
                std::copy(counters.v, counters.v + HC_FIELD_COUNT, p.negative.v);
            }
        }
        auto keyAt = [&](const std::vector<uint64_t>& running) {
            probe.runningCost().sums = running;
            std::vector<std::vector<int64_t>> keys;
            for (size_t i = 0; i < candidates.size(); ++i) {
                PT_CANDIDATE& p = candidates[i];
                for (int l = 0; l < c.levels; ++l) {
                    p.positive.costs.lookahead()[l] = running[l] + added[i].positive[l];
                    p.positive.costs.satisfied()[l] = added[i].satisfiedPositive[l];
                    if (!p.hasNegative) continue;
                    p.negative.costs.lookahead()[l] = running[l] + added[i].negative[l];
                    p.negative.costs.satisfied()[l] = added[i].satisfiedNegative[l];
                }
                h.setCandidateKey(p);
                keys.emplace_back(p.key, p.key + CANDIDATE_KEY_LIMIT);
            }
            return keys;
        };
        std::vector<uint64_t> low(static_cast<size_t>(c.levels), 0), high(low);
        for (uint64_t& x : high) x = 1000 + rng() % 1000;
        const std::vector<std::vector<int64_t>> keysLow = keyAt(low);
        const std::vector<std::vector<int64_t>> keysHigh = keyAt(high);
        for (size_t i = 0; i < candidates.size(); ++i) EXPECT_EQ(keysLow[i], keysHigh[i]) << "candidate " << i;
        for (const PT_CANDIDATE& x : candidates)
            for (const PT_CANDIDATE& y : candidates) ASSERT_EQ(h.compareKeys(x, y), h.compareByCriteria(x, y));
        probe.finish();
    }
}

// The list a pass builds by bounded insertion (later insertions first among
// equals) must be the first few of the kept order, also after some turns'
// candidates were taken out and others put in again, and after the kept
// pass was cleared and filled anew.
TEST(KeptPass, BestAreTheListOfBoundedInsertion) {
    struct CASE {
        std::vector<unsigned> criteria;
        bool complementary;
        int maxLength;
    };
    const std::vector<CASE> cases = {
        {{0, 2, 4}, true, 5},
        {{0, 2, 4}, true, 1},
        {{14, 6}, false, 3},
        {{29, 30, 31, 16}, true, 40},
        {{0, 2}, false, 1000},  // the whole order
    };
    constexpr int TURNS = 150;
    std::mt19937 rng(23);
    OPTIONS_T options;
    for (const CASE& k : cases) {
        options.complpt = k.complementary;
        std::vector<unsigned> combination(k.criteria.size(), 0);
        GENERATOR_SETTINGS settings = settingsFromOptions(options, k.criteria, combination);
        MODEL_GENERATOR mg(NO_RULES, NO_CONSTRAINTS, NO_WEAK, settings);
        LOOKAHEAD_HEURISTICS& h = GENERATOR_PROBE(mg).heuristics();
        ASSERT_TRUE(h.candidatesKeyed());
        // Up to three candidates per turn, from few distinct records so that
        // equal keys are the rule.
        std::vector<std::vector<PT_CANDIDATE>> turns(TURNS);
        std::uniform_int_distribution<int> small(0, 1), count(0, 3);
        for (int t = 0; t < TURNS; ++t)
            for (int j = count(rng); j > 0; --j) {
                PT_CANDIDATE c;
                c.atom = t;
                for (int32_t& x : c.positive.v) x = small(rng);
                c.hasNegative = k.complementary;
                if (k.complementary)
                    for (int32_t& x : c.negative.v) x = small(rng);
                h.setCandidateKey(c);
                turns[static_cast<size_t>(t)].push_back(c);
            }
        KEPT_PASS kept;
        kept.start(TURNS, k.criteria.size());
        auto addTurn = [&](int t) {
            uint32_t position = 0;
            for (const PT_CANDIDATE& c : turns[static_cast<size_t>(t)]) {
                KEPT_PASS::CANDIDATE e;
                e.atom = c.atom;
                e.sequence = 3 * static_cast<uint32_t>(t) + position++;
                kept.add(e, c.key);
            }
        };
        std::vector<bool> present(TURNS, true);
        for (int t = 0; t < TURNS; ++t) addTurn(t);
        for (int round = 0; round < 30; ++round) {
            if (round == 15) {
                kept.clear();
                for (int t = 0; t < TURNS; ++t)
                    if (present[static_cast<size_t>(t)]) addTurn(t);
            }
            PT_CANDIDATE_LIST list;
            list.maxLength = k.maxLength;
            for (int t = 0; t < TURNS; ++t)
                if (present[static_cast<size_t>(t)])
                    for (PT_CANDIDATE c : turns[static_cast<size_t>(t)]) h.insertCandidate(list, std::move(c));
            std::vector<KEPT_PASS::ENTRY_ID> best;
            kept.best(static_cast<size_t>(k.maxLength), best);
            ASSERT_EQ(best.size(), list.items.size());
            for (size_t i = 0; i < best.size(); ++i) {
                const KEPT_PASS::CANDIDATE& e = kept.candidate(best[i]);
                int t = static_cast<int>(e.sequence / 3);
                ASSERT_EQ(t, list.items[i].atom) << "round " << round << " place " << i;
                const PT_CANDIDATE& c = turns[static_cast<size_t>(t)][e.sequence % 3];
                ASSERT_TRUE(std::equal(c.key, c.key + k.criteria.size(), list.items[i].key));
            }
            // Some turns redone: their candidates out, maybe back in.
            for (int j = 0; j < (round % 5 == 4 ? 60 : 6); ++j) {
                int t = static_cast<int>(rng() % TURNS);
                kept.removeCandidatesOf(ATOM_ID(t));
                present[static_cast<size_t>(t)] = small(rng) == 1;
                if (present[static_cast<size_t>(t)]) addTurn(t);
            }
        }
    }
}

// The list of one choice point on a small fixture: best first, bounded,
// later candidates first among equals, in every way the criteria compare.
TEST(CandidateList, OrderOfASmallFixture) {
    struct RECORDS {
        int32_t resolved, introduced;  // of the literal
        int32_t complementResolved;    // of its complement
    };
    struct CASE {
        const char* what;
        std::vector<unsigned> criteria;
        std::vector<unsigned> combination;
        bool complementary;
        int maxLength;
        std::vector<RECORDS> candidates;  // atoms 1, 2, ... in insertion order
        std::vector<int> expected;
    };
    const std::vector<CASE> cases = {
        {"R - I, ties later first", {0}, {}, false, 3, {{2, 0, 0}, {5, 0, 0}, {1, 0, 0}, {5, 0, 0}, {3, 0, 0}}, {4, 2, 5}},
        {"introduced atoms count against", {0}, {}, false, 5, {{4, 3, 0}, {2, 0, 0}, {3, 0, 0}}, {3, 2, 1}},
        {"negated criterion", {1000}, {}, false, 3, {{2, 0, 0}, {5, 0, 0}, {1, 0, 0}, {5, 0, 0}, {3, 0, 0}}, {3, 1, 5}},
        {"second criterion breaks ties", {9, 1000}, {}, false, 4, {{2, 1, 0}, {2, 0, 0}, {3, 2, 0}, {2, 2, 0}},
         {3, 4, 1, 2}},
        {"no room", {0}, {}, false, 0, {{1, 0, 0}, {2, 0, 0}}, {}},
        // A zero against a non-zero count is no preference: each candidate
        // goes in front of the ones it does not lose to.
        {"zero test", {1}, {}, false, 4, {{0, 0, 0}, {3, 0, 0}, {0, 0, 0}, {2, 0, 0}}, {4, 3, 2, 1}},
        {"complements summed", {0}, {0}, true, 3, {{1, 0, 4}, {3, 0, 3}, {6, 0, 0}}, {3, 2, 1}},
        {"the worse of both", {0}, {5}, true, 3, {{1, 0, 4}, {3, 0, 3}, {6, 0, 0}}, {2, 1, 3}},
    };
    OPTIONS_T options;
    for (const CASE& k : cases) {
        options.complpt = k.complementary;
        std::vector<unsigned> combination = k.combination;
        combination.resize(k.criteria.size(), 0);
        GENERATOR_SETTINGS settings = settingsFromOptions(options, k.criteria, combination);
        MODEL_GENERATOR mg(NO_RULES, NO_CONSTRAINTS, NO_WEAK, settings);
        LOOKAHEAD_HEURISTICS& h = GENERATOR_PROBE(mg).heuristics();
        PT_CANDIDATE_LIST list;
        list.maxLength = k.maxLength;
        int atom = 0;
        for (const RECORDS& r : k.candidates) {
            PT_CANDIDATE c;
            c.atom = ++atom;
            c.positive.v[HC_RESOLVED] = r.resolved;
            c.positive.v[HC_INTRODUCED] = r.introduced;
            c.hasNegative = k.complementary;
            c.negative.v[HC_RESOLVED] = r.complementResolved;
            h.insertCandidate(list, std::move(c));
        }
        std::vector<int> got;
        for (const PT_CANDIDATE& c : list.items) got.push_back(c.atom);
        EXPECT_EQ(got, k.expected) << k.what;
    }
}

// The branch takes the literal first unless its complement's record is
// better by the criteria.
TEST(CandidateList, PositiveFirstUnlessTheComplementIsBetter) {
    struct CASE {
        int32_t resolved, complementResolved;
        bool positiveFirst;
    };
    const std::vector<CASE> cases = {{1, 4, false}, {4, 1, true}, {2, 2, true}, {0, 0, true}};
    OPTIONS_T options;
    options.complpt = true;
    std::vector<unsigned> criteria = {0}, combination = {0};
    GENERATOR_SETTINGS settings = settingsFromOptions(options, criteria, combination);
    MODEL_GENERATOR mg(NO_RULES, NO_CONSTRAINTS, NO_WEAK, settings);
    for (const CASE& k : cases) {
        PT_CANDIDATE c;
        c.positive.v[HC_RESOLVED] = k.resolved;
        c.hasNegative = true;
        c.negative.v[HC_RESOLVED] = k.complementResolved;
        EXPECT_EQ(GENERATOR_PROBE(mg).heuristics().positiveFirst(c), k.positiveFirst) << k.resolved << " " << k.complementResolved;
    }
}

}  // namespace

namespace {

// What a lookahead that assigned `assigned` reads: those atoms, the atoms of
// every rule and constraint they occur in, and (with `supports`) the atoms
// of every rule that can support a head atom of such a rule. Worked out
// from the ground program itself, not from the generator's lists.
std::set<int> readsOf(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints,
                      const std::vector<int>& assigned, bool supports = true) {
    auto atomsOf = [](const GROUND_RULE& r) {
        std::vector<int> out(r.head.begin(), r.head.end());
        for (const GROUND_LITERAL& l : r.body.literals) out.push_back(l.atom);
        return out;
    };
    std::set<int> reads;
    for (int z : assigned) {
        reads.insert(z);
        for (const GROUND_RULE& r : rules) {
            std::vector<int> atoms = atomsOf(r);
            if (std::find(atoms.begin(), atoms.end(), z) == atoms.end()) continue;
            reads.insert(atoms.begin(), atoms.end());
            if (!supports) continue;
            for (int h : r.head)
                for (const GROUND_RULE& s : rules)
                    if (std::find(s.head.begin(), s.head.end(), h) != s.head.end()) {
                        std::vector<int> more = atomsOf(s);
                        reads.insert(more.begin(), more.end());
                    }
        }
        for (const GROUND_CONSTRAINT& c : constraints) {
            bool in = false;
            for (const GROUND_LITERAL& l : c.body.literals) in = in || l.atom == z;
            if (!in) continue;
            for (const GROUND_LITERAL& l : c.body.literals) reads.insert(l.atom);
        }
    }
    return reads;
}

// A random program over `atoms` atoms: rules of one or two head atoms and
// up to three body literals, constraints of one to four literals.
struct RANDOM_PROGRAM {
    std::vector<GROUND_RULE> rules;
    std::vector<GROUND_CONSTRAINT> constraints;
};
RANDOM_PROGRAM randomProgram(std::mt19937& rng, int atoms, int ruleCount, int constraintCount) {
    std::uniform_int_distribution<int> anyAtom(0, atoms - 1), coin(0, 3), smallCount(0, 3);
    RANDOM_PROGRAM p;
    auto literals = [&](GROUND_BODY& b, int count) {
        for (int i = 0; i < count; ++i) b.add(groundLiteral(anyAtom(rng), coin(rng) == 0));
    };
    for (int i = 0; i < ruleCount; ++i) {
        GROUND_RULE r;
        for (int h = 1 + coin(rng) % 2; h > 0; --h) r.head.push_back(anyAtom(rng));
        literals(r.body, smallCount(rng));
        r.hasBody = !r.body.empty();
        p.rules.push_back(std::move(r));
    }
    for (int i = constraintCount; i > 0; --i) {
        GROUND_CONSTRAINT c;
        literals(c.body, 1 + smallCount(rng));
        p.constraints.push_back(std::move(c));
    }
    return p;
}

}  // namespace

// Walks each rule, support and constraint once per walk, as the lookahead
// cache does.
struct ONCE_VISITOR {
    std::set<int> atoms;
    std::set<int> rules, supported, constraints;
    void atom(int32_t a) { atoms.insert(a); }
    bool rule(int32_t r) { return rules.insert(r).second; }
    bool supports(int32_t r) { return supported.insert(r).second; }
    bool constraint(int32_t c) { return constraints.insert(c).second; }
};

// The walk that the kept lookahead outcomes, the kept pass and the shared
// forcing share gives exactly the neighbourhood of the ground program, with
// and without the supports, also for a visitor that skips what it walked;
// and the relation is symmetric, which indexing a kept outcome only from
// the atoms it assigned rests on.
TEST(Neighbourhood, IsTheProgramsAndSymmetric) {
    constexpr int ATOMS = 16;
    std::mt19937 rng(5);
    for (int program = 0; program < 20; ++program) {
        const RANDOM_PROGRAM p = randomProgram(rng, ATOMS, program % 2 == 0 ? 5 : 14, program % 3);
        GROUND_ATOM_COUNT = ATOMS;
        OPTIONS_T options;
        MODEL_GENERATOR mg(p.rules, p.constraints, NO_WEAK, settingsFromOptions(options, {}, {}));
        GENERATOR_PROBE(mg).buildStructures();
        const LOOKAHEAD_PROGRAM lists = GENERATOR_PROBE(mg).lookaheadProgram();
        for (bool supports : {false, true}) {
            std::vector<std::set<int>> of(ATOMS);
            for (int z = 0; z < ATOMS; ++z) {
                std::vector<int> walked;
                auto add = [&](int32_t a) { walked.push_back(a); };
                supports ? forNeighbourhoodAtoms<true>(lists, z, add) : forNeighbourhoodAtoms<false>(lists, z, add);
                ASSERT_FALSE(walked.empty());
                EXPECT_EQ(walked.front(), z);
                std::set<int>& n = of[static_cast<size_t>(z)];
                n = {walked.begin(), walked.end()};
                EXPECT_EQ(n, readsOf(p.rules, p.constraints, {z}, supports))
                    << "program " << program << " atom " << z << " supports " << supports;
                ONCE_VISITOR once;
                supports ? forNeighbourhood<true>(lists, z, once) : forNeighbourhood<false>(lists, z, once);
                EXPECT_EQ(once.atoms, n) << "program " << program << " atom " << z;
            }
            for (int y = 0; y < ATOMS; ++y)
                for (int z = 0; z < ATOMS; ++z)
                    EXPECT_EQ(of[static_cast<size_t>(y)].count(z), of[static_cast<size_t>(z)].count(y))
                        << "program " << program << " atoms " << y << ", " << z << " supports " << supports;
        }
        GROUND_ATOM_COUNT = 0;
    }
}

// Kept outcomes against a reference that keeps each result's read set:
// after every sync exactly the results none of whose reads changed are
// found, with what was kept last, also where atoms of a single rule are
// left out of the index. Many keeps between syncs replace results
// again and again, so that lists overflow their first block and are swept.
TEST(LookaheadCache, DropsExactlyTheResultsThatReadAChangedAtom) {
    constexpr int ATOMS = 14;
    const int VALUES[] = {TV_CHOSEN_TRUE, TV_FALSE, TV_MUST_BE_TRUE};
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> anyAtom(0, ATOMS - 1), coin(0, 3), value(0, 2), smallCount(0, 3);
    for (int program = 0; program < 12; ++program) {
        // Sparse programs (reads far from everything) and dense ones.
        const RANDOM_PROGRAM p = randomProgram(rng, ATOMS, program % 2 == 0 ? 4 : 12, program % 3);
        const std::vector<GROUND_RULE>& rules = p.rules;
        const std::vector<GROUND_CONSTRAINT>& constraints = p.constraints;
        GROUND_ATOM_COUNT = ATOMS;
        OPTIONS_T options;
        MODEL_GENERATOR mg(rules, constraints, NO_WEAK, settingsFromOptions(options, {}, {}));
        GENERATOR_PROBE(mg).buildStructures();
        const LOOKAHEAD_PROGRAM lists = GENERATOR_PROBE(mg).lookaheadProgram();

        LOOKAHEAD_CACHE cache;
        cache.start(ATOMS, true);
        // Atoms of one rule only are indexed through its least atom, in
        // half of the programs.
        if (program % 4 < 2) cache.coverAtoms(lists);
        struct KEPT {
            std::set<int> reads;
            bool failed;
            LOOKAHEAD_CACHE::RECORD record;
        };
        std::map<std::pair<int, int>, KEPT> reference;
        LOOKAHEAD_CACHE::TRAIL trail, lastSynced;
        size_t low = 0;
        std::vector<int32_t> assigned;
        // Fewer keeps than the trial after which a cache that is seldom used
        // turns itself off.
        for (int round = 0; round < 40; ++round) {
            for (int k = 20 + 20 * coin(rng); k > 0; --k) {
                int atom = anyAtom(rng), v = VALUES[value(rng)];
                assigned.assign(1, atom);
                for (int i = smallCount(rng); i > 0; --i) assigned.push_back(anyAtom(rng));
                LOOKAHEAD_CACHE::RECORD record;
                for (int32_t& x : record) x = static_cast<int32_t>(rng() % 5);
                bool failed = coin(rng) == 0;
                cache.keep(atom, v, failed, record, assigned);
                reference[{atom, v}] = {readsOf(rules, constraints, {assigned.begin(), assigned.end()}), failed, record};
            }
            // The search goes on: some atoms undone, some assigned.
            if (coin(rng) != 0 && !trail.empty()) {
                size_t to = static_cast<size_t>(rng() % trail.size());
                trail.resize(to);
                cache.noteUndo(to);
                low = std::min(low, to);
            }
            for (int i = smallCount(rng) % 3; i > 0; --i) trail.push_back({ATOM_ID(coin(rng) == 0 ? -1 : anyAtom(rng)), 0});
            std::set<int> changed;
            for (size_t i = low; i < lastSynced.size(); ++i) changed.insert(lastSynced[i].atom.value());
            for (size_t i = low; i < trail.size(); ++i) changed.insert(trail[i].atom.value());
            cache.sync(lists, trail);
            lastSynced = trail;
            low = trail.size();
            for (auto it = reference.begin(); it != reference.end();) {
                bool read = false;
                for (int a : changed) read = read || it->second.reads.count(a) > 0;
                it = read ? reference.erase(it) : std::next(it);
            }
            for (int atom = 0; atom < ATOMS; ++atom)
                for (int v : VALUES) {
                    bool failed = false;
                    LOOKAHEAD_CACHE::RECORD record{};
                    bool found = cache.find(atom, v, failed, record);
                    auto it = reference.find({atom, v});
                    ASSERT_EQ(found, it != reference.end()) << "program " << program << " round " << round << " atom " << atom << " value " << v;
                    if (!found) continue;
                    EXPECT_EQ(failed, it->second.failed);
                    EXPECT_EQ(record, it->second.record);
                }
        }
    }
}

// A lookahead that assigned a good part of the program is not kept, and the
// cache stays on for the others. Atoms left out of the index (the second
// atom of each disjunction a v b, covered by the first) still count towards
// that part: the result is refused at the same size with covers as without.
TEST(LookaheadCache, AtomsLeftOutOfTheIndexCountTowardsTheReadLimit) {
    constexpr int PAIRS = 1500;  // 3,000 atoms: the limit is the floor, 1,024 atoms
    std::vector<GROUND_RULE> rules;
    for (int i = 0; i < PAIRS; ++i) {
        GROUND_RULE r;
        r.head = {2 * i, 2 * i + 1};
        rules.push_back(std::move(r));
    }
    GROUND_ATOM_COUNT = 2 * PAIRS;
    OPTIONS_T options;
    MODEL_GENERATOR mg(rules, NO_CONSTRAINTS, NO_WEAK, settingsFromOptions(options, {}, {}));
    GENERATOR_PROBE(mg).buildStructures();
    const LOOKAHEAD_PROGRAM lists = GENERATOR_PROBE(mg).lookaheadProgram();
    struct CASE {
        int pairs;  // the lookahead assigned both atoms of this many pairs
        bool covers;
        bool kept;
    };
    const CASE cases[] = {{500, false, true}, {500, true, true}, {600, false, false}, {600, true, false}};
    for (const CASE& k : cases) {
        LOOKAHEAD_CACHE cache;
        cache.start(2 * PAIRS, true);
        if (k.covers) cache.coverAtoms(lists);
        std::vector<int32_t> assigned;
        for (int a = 0; a < 2 * k.pairs; ++a) assigned.push_back(a);
        cache.keep(0, TV_CHOSEN_TRUE, false, LOOKAHEAD_CACHE::RECORD{}, assigned);
        EXPECT_TRUE(cache.enabled()) << k.pairs << " pairs, covers " << k.covers;
        bool failed = true;
        LOOKAHEAD_CACHE::RECORD record;
        EXPECT_EQ(cache.find(0, TV_CHOSEN_TRUE, failed, record), k.kept) << k.pairs << " pairs, covers " << k.covers;
    }
    GROUND_ATOM_COUNT = 0;
}

// The trial after which a seldom used cache turns itself off: a search whose
// results are all dropped before any is used must end it as well as one
// that uses them once each; results used three times each keep the cache,
// and so do results only kept (a first pass: none can be used yet), and
// results used three times each after more drops than the trial's length
// but fewer than the cache holds (a long chain's first passes).
TEST(LookaheadCache, TrialTurnsOffACacheWhoseResultsGoUnused) {
    constexpr int KEEPS = 12000;  // well past the trial
    struct CASE {
        const char* name;
        int atoms;
        int unusedFirst;  // keeps dropped unused before the rest
        bool dropped;     // the atom is assigned and undone after each keep
        int uses;         // lookups of each result before that
        bool staysOn;
    };
    const CASE cases[] = {{"dropped, never used", 8, 0, true, 0, false},
                          {"dropped, used once", 8, 0, true, 1, false},
                          {"dropped, used three times", 8, 0, true, 3, true},
                          {"kept only", 8, 0, false, 0, true},
                          {"many dropped unused, then used three times", 4000, 6000, true, 3, true},
                          {"a cache's worth dropped unused", 4000, 12000, true, 3, false}};
    for (const CASE& k : cases) {
        std::vector<GROUND_RULE> rules;
        for (int i = 0; i < k.atoms; i += 2) {
            GROUND_RULE r;
            r.head = {i, i + 1};
            rules.push_back(std::move(r));
        }
        GROUND_ATOM_COUNT = k.atoms;
        OPTIONS_T options;
        MODEL_GENERATOR mg(rules, NO_CONSTRAINTS, NO_WEAK, settingsFromOptions(options, {}, {}));
        GENERATOR_PROBE(mg).buildStructures();
        const LOOKAHEAD_PROGRAM lists = GENERATOR_PROBE(mg).lookaheadProgram();
        LOOKAHEAD_CACHE cache;
        cache.start(k.atoms, true);
        LOOKAHEAD_CACHE::TRAIL trail;
        for (int i = 0; i < k.unusedFirst + KEEPS && cache.enabled(); ++i) {
            const int atom = i % k.atoms;
            cache.keep(atom, TV_CHOSEN_TRUE, false, LOOKAHEAD_CACHE::RECORD{}, {atom});
            for (int u = 0; i >= k.unusedFirst && u < k.uses && cache.enabled(); ++u) {
                bool failed = false;
                LOOKAHEAD_CACHE::RECORD record;
                EXPECT_TRUE(cache.find(atom, TV_CHOSEN_TRUE, failed, record)) << k.name;
            }
            if (!k.dropped) continue;
            trail.push_back({ATOM_ID(atom), 0});
            cache.sync(lists, trail);
            trail.clear();
            cache.noteUndo(0);
            cache.sync(lists, trail);
        }
        EXPECT_EQ(cache.enabled(), k.staysOn) << k.name;
    }
    GROUND_ATOM_COUNT = 0;
}

// A kept lookahead's read of an aggregate bound is the range of start values
// for which the comparisons it made come out the same: every start value in
// the range must give the same outcomes, and the start it ran from is in it.
TEST(AggregateReads, RangeKeepsExactlyTheStartsWithTheSameComparisons) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> small(-6, 6), op(0, 2), steps(1, 5);
    for (int trial = 0; trial < 2000; ++trial) {
        const int64_t start = small(rng);
        struct STEP {
            int64_t delta, c;
            int op;
            bool result;
        };
        std::vector<STEP> made;
        AGGREGATE_READS::RANGE range;
        int64_t now = start;
        for (int s = steps(rng); s > 0; --s) {
            now += small(rng) % 3;  // the lookahead's own decisions move the bound
            STEP step{now - start, small(rng), op(rng), false};
            step.result = step.op == 0 ? now < step.c : (step.op == 1 ? now <= step.c : now == step.c);
            range.narrow(start, now, step.op, step.c, step.result);
            made.push_back(step);
        }
        ASSERT_LE(range.low, start);
        ASSERT_GE(range.high, start);
        for (int64_t other = -30; other <= 30; ++other) {
            bool same = true;
            for (const STEP& step : made) {
                int64_t x = other + step.delta;
                bool r = step.op == 0 ? x < step.c : (step.op == 1 ? x <= step.c : x == step.c);
                same = same && r == step.result;
            }
            // Inside: the same outcomes. Outside, next to the range: some
            // comparison differs (the range is not narrower than it must be).
            if (other >= range.low && other <= range.high) {
                EXPECT_TRUE(same) << trial << " " << other;
            }
            if (other + 1 == range.low || other - 1 == range.high) {
                EXPECT_FALSE(same) << trial << " " << other;
            }
        }
    }
}

// The bound heaps' store hands out runs of one table that grows and moves,
// and takes back the runs growing heaps leave, for other heaps to grow
// into: against plain vectors, every heap must keep exactly its entries
// while the others grow, shrink and start anew, from a table set aside too
// small so that it moves again and again.
TEST(HeapStore, HeapsKeepTheirEntriesWhileOthersGrowIntoFreedRuns) {
    using ENTRY = LOOKAHEAD_CACHE::BOUND_ENTRY;
    using HEAP = LOOKAHEAD_CACHE::BOUND_HEAP;
    std::mt19937 rng(5);
    LOOKAHEAD_CACHE::HEAP_STORE store;
    for (size_t expected : {size_t{0}, size_t{200}}) {
        store.reset(expected);
        constexpr size_t HEAPS = 24;
        std::vector<HEAP> heaps(HEAPS);
        std::vector<std::vector<ENTRY>> reference(HEAPS);
        uint32_t next = 0;
        auto same = [&](size_t i) {
            const ENTRY* e = store.entries(heaps[i]);
            for (size_t k = 0; k < reference[i].size(); ++k)
                if (e[k].key != reference[i][k].key || e[k].result != reference[i][k].result ||
                    e[k].version != reference[i][k].version)
                    return false;
            return heaps[i].size == reference[i].size() && heaps[i].size <= heaps[i].capacity;
        };
        for (int step = 0; step < 30000; ++step) {
            const size_t i = rng() % HEAPS;
            const unsigned what = static_cast<unsigned>(rng() % 100);
            if (what < 80) {
                // A few heaps grow far (runs of 64 up to 1024 entries).
                for (int k = i < 3 ? 8 : 1; k > 0; --k) {
                    if (heaps[i].size == heaps[i].capacity) store.grow(heaps[i]);
                    const ENTRY e{static_cast<int64_t>(rng()) - INT32_MAX, static_cast<int32_t>(next), next};
                    ++next;
                    store.entries(heaps[i])[heaps[i].size++] = e;
                    reference[i].push_back(e);
                }
            } else if (what < 95) {
                const uint32_t keep = heaps[i].size == 0 ? 0 : static_cast<uint32_t>(rng() % heaps[i].size);
                heaps[i].size = keep;
                reference[i].resize(keep);
            } else if (i >= 3) {
                // A heap whose run is left behind and one that starts without.
                heaps[i] = HEAP{};
                reference[i].clear();
            }
            ASSERT_TRUE(same(i)) << "step " << step << " heap " << i;
            if (step % 500 == 0) {
                for (size_t j = 0; j < HEAPS; ++j) ASSERT_TRUE(same(j)) << "step " << step << " heap " << j;
            }
        }
        for (size_t j = 0; j < HEAPS; ++j) EXPECT_TRUE(same(j)) << "heap " << j;
        // The heaps that grew far did.
        EXPECT_GE(heaps[0].capacity, 256u);
    }
}
