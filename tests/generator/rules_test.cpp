// The rule counters: the literal lists and first counts of each rule, and
// trailed changes against a plain copy of the counts saved at every level,
// so that an undo must restore exactly what the level changed, while the
// changes made before trailing starts stay.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "generator/offsets.h"
#include "generator/rules.h"

namespace {

struct RULE_CASE {
    std::vector<int> head;
    std::vector<int> body;  // ~a for a negated atom
};

std::vector<GROUND_RULE> groundRules(const std::vector<RULE_CASE>& cases) {
    std::vector<GROUND_RULE> rules;
    for (const RULE_CASE& c : cases) {
        GROUND_RULE r;
        r.head.assign(c.head.begin(), c.head.end());
        for (int l : c.body) r.body.literals.push_back(groundLiteral(l < 0 ? ~l : l, l < 0));
        rules.push_back(r);
    }
    return rules;
}

std::vector<int32_t> listOf(std::span<const int32_t> s) { return {s.begin(), s.end()}; }

const std::vector<RULE_CASE> RULES = {
    {{0, 1, 2}, {}},          // a disjunctive fact
    {{3}, {0, ~1, 4, ~5}},    // body literals interleaved by sign
    {{}, {~2, 3}},            // no head
    {{4}, {4}},               // the head atom in its own body
    {{5, 5}, {~0, ~0}},       // atoms repeated
    {{1, 6}, {2}},
};

TEST(RuleCounters, ListsAndFirstCountsFollowTheRules) {
    RULE_COUNTERS rc;
    rc.build(groundRules(RULES));
    ASSERT_EQ(rc.size(), RULES.size());
    const struct {
        std::vector<int32_t> heads, positive, negative;
    } want[] = {
        {{0, 1, 2}, {}, {}}, {{3}, {0, 4}, {1, 5}}, {{}, {3}, {2}}, {{4}, {4}, {}}, {{5, 5}, {}, {0, 0}}, {{1, 6}, {2}, {}},
    };
    for (int r = 0; r < static_cast<int>(rc.size()); ++r) {
        const auto& w = want[r];
        EXPECT_EQ(listOf(rc.heads(r)), w.heads) << "rule " << r;
        EXPECT_EQ(listOf(rc.positiveBody(r)), w.positive) << "rule " << r;
        EXPECT_EQ(listOf(rc.negativeBody(r)), w.negative) << "rule " << r;
        std::vector<int32_t> all = w.heads;
        all.insert(all.end(), w.positive.begin(), w.positive.end());
        all.insert(all.end(), w.negative.begin(), w.negative.end());
        EXPECT_EQ(listOf(rc.atomsOf(r)), all) << "rule " << r;
        EXPECT_EQ(rc.headCount(r), w.heads.size());
        const RULE_COUNTERS::COUNTS& s = rc.counts(r);
        EXPECT_TRUE(s.open());
        EXPECT_EQ(s.openHead, static_cast<int32_t>(w.heads.size()));
        EXPECT_EQ(s.openPositive, static_cast<int32_t>(w.positive.size()));
        EXPECT_EQ(s.openNegative, static_cast<int32_t>(w.negative.size()));
        EXPECT_EQ(s.mbtHead + s.mbtBody + s.supportedHead, 0);
        EXPECT_EQ(s.outsideDisjunctiveCycle, 1);
        EXPECT_EQ(rc.supportedAtom(r), -1);
    }
    // A rule is marked when one of its head atoms lies in a cyclic
    // disjunctive component: atoms 1 and 6 lie in component 0, which is one,
    // atom 3 in component 1, which is not.
    ID_VECTOR<ATOM_ID, int32_t> component(std::vector<int32_t>{-1, 0, -1, 1, -1, -1, 0});
    rc.markDisjunctiveCycles(component, ID_VECTOR<COMPONENT_ID, uint8_t>(std::vector<uint8_t>{1, 0}));
    const int32_t outside[] = {0, 1, 1, 1, 1, 0};
    for (int r = 0; r < static_cast<int>(rc.size()); ++r)
        EXPECT_EQ(rc.counts(r).outsideDisjunctiveCycle, outside[r]) << "rule " << r;
}

TEST(RuleCounters, SupportedHeadNamesTheAtomAndWhoCanSupport) {
    RULE_COUNTERS rc;
    rc.build(groundRules(RULES));
    ASSIGNMENT as;
    as.start(7, 0, COST(0));
    EXPECT_TRUE(rc.canSupport(0, 1));  // open, supporting nothing yet
    rc.setSupportedHead(0, 3, as, 0);
    EXPECT_EQ(rc.supportedAtom(0), 2);
    EXPECT_TRUE(rc.canSupport(0, 2));
    EXPECT_FALSE(rc.canSupport(0, 1));
    rc.setState(5, RULE_BODY_FALSE, as, 0);
    EXPECT_FALSE(rc.canSupport(5, 6));  // its body is false, it supports nothing
    rc.setState(5, RULE_BOTH, as, 0);
    rc.setSupportedHead(5, 2, as, 0);
    EXPECT_TRUE(rc.canSupport(5, 6));  // decided, but still the support of 6
    EXPECT_TRUE(rc.counts(5).bodyFalse());
}

// Random changes over levels; every level's counts are saved in a plain copy
// and must come back exactly on undo.
TEST(RuleCounters, UndoRestoresEachLevelsCounts) {
    using COUNTS = RULE_COUNTERS::COUNTS;
    RULE_COUNTERS rc;
    rc.build(groundRules(RULES));
    COUNTER_TRAIL trail;
    rc.attach(trail, 1);
    ASSIGNMENT as;
    as.start(7, 0, COST(0));
    std::vector<COUNTS> plain(rc.size());
    for (int r = 0; r < static_cast<int>(rc.size()); ++r) plain[static_cast<size_t>(r)] = rc.counts(r);
    std::vector<std::vector<COUNTS>> saved;
    std::vector<COUNTS> root;
    std::mt19937 rng(7);
    int level = 0;
    auto same = [&](const char* when) {
        for (int r = 0; r < static_cast<int>(rc.size()); ++r) {
            const COUNTS& g = rc.counts(r);
            const COUNTS& w = plain[static_cast<size_t>(r)];
            ASSERT_TRUE(g.state == w.state && g.openHead == w.openHead && g.openPositive == w.openPositive &&
                        g.openNegative == w.openNegative && g.mbtHead == w.mbtHead && g.mbtBody == w.mbtBody &&
                        g.supportedHead == w.supportedHead)
                << when << ", rule " << r << ", level " << level;
            ASSERT_EQ(g.undecided(), w.openHead + w.openPositive + w.openNegative - w.mbtBody);
        }
    };
    for (int step = 0; step < 3000; ++step) {
        if (step == 20) {
            as.setTrailing(true);  // what the root changed so far is kept
            root = plain;
            level = 1;
        }
        unsigned op = static_cast<unsigned>(rng() % 10);
        if (level > 1 && op == 0) {
            --level;
            trail.undoTo(level);
            plain = saved.back();
            saved.pop_back();
            same("after undo");
            continue;
        }
        if (level >= 1 && op == 1 && level < 40) {
            saved.push_back(plain);
            ++level;
            continue;
        }
        int r = static_cast<int>(rng() % rc.size());
        COUNTS& w = plain[static_cast<size_t>(r)];
        switch (rng() % 8) {
            case 0: rc.setState(r, RULE_HEAD_TRUE, as, level); w.state = RULE_HEAD_TRUE; break;
            case 1: rc.setSupportedHead(r, 1, as, level); w.supportedHead = 1; break;
            case 2: rc.headAtomFalse(r, as, level); --w.openHead; break;
            case 3: rc.headAtomMustBeTrue(r, as, level); ++w.mbtHead; break;
            case 4: rc.negatedAtomFalse(r, as, level); --w.openNegative; break;
            case 5: rc.positiveAtomMustBeTrue(r, as, level); ++w.mbtBody; break;
            case 6: rc.positiveAtomTrue(r, as, level); --w.openPositive; break;
            default: rc.positiveAtomResolved(r, as, level); --w.mbtBody; break;
        }
        same("after a change");
    }
    while (level > 1) {
        --level;
        trail.undoTo(level);
        plain = saved.back();
        saved.pop_back();
        same("unwinding");
    }
    trail.undoTo(0);
    plain = root;
    same("at the root");
}

}  // namespace

// The 32-bit offsets of the flat arrays: every position up to the limit
// is kept exactly, and one past it ends the run as exhausted memory does
// (a real program that large cannot be built in a test).
TEST(Offsets, PastTheLimitEndsAsExhaustedMemory) {
    for (size_t position : {size_t{0}, size_t{1}, OFFSET_LIMIT - 1, OFFSET_LIMIT})
        EXPECT_EQ(checkedOffset(position), position);
    for (size_t position : {OFFSET_LIMIT + 1, OFFSET_LIMIT * 2, SIZE_MAX})
        EXPECT_THROW(checkedOffset(position), std::bad_alloc) << position;
}
