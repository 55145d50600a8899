// The constraint counters against a plain model of them (a satisfied flag
// and two open counts per constraint, copied at every level): random events
// handled in queue order, with forcing, conflicts and undo across levels,
// must give the same counts, forced literals and conflicts, and the same
// satisfied / open / two-open answers for every constraint after every
// propagation and every undo.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "generator/constraints.h"

namespace {

struct PLAIN {
    struct STATE {
        bool satisfied = false;
        int openPositive = 0, openNegative = 0;
    };
    std::vector<GROUND_CONSTRAINT> constraints;
    std::vector<STATE> state;
    std::vector<std::vector<STATE>> saved;

    explicit PLAIN(const std::vector<GROUND_CONSTRAINT>& cs) : constraints(cs), state(cs.size()) {
        for (size_t c = 0; c < cs.size(); ++c)
            for (const GROUND_LITERAL& l : cs[c].body.literals) (l.negative ? state[c].openNegative : state[c].openPositive)++;
    }
    // The constraints with the atom positive (or negated), once per literal.
    std::vector<size_t> occurrences(int atom, bool negative) const {
        std::vector<size_t> out;
        for (size_t c = 0; c < constraints.size(); ++c)
            for (const GROUND_LITERAL& l : constraints[c].body.literals)
                if (l.atom == atom && l.negative == negative) out.push_back(c);
        return out;
    }
    int satisfy(int atom, bool negative) {
        int newly = 0;
        for (size_t c : occurrences(atom, negative)) {
            newly += !state[c].satisfied;
            state[c].satisfied = true;
        }
        return newly;
    }
    // LO_NOTHING, LO_CONFLICT or the literal to force.
    int32_t literalTrue(size_t c, bool negative, const ASSIGNMENT& a) {
        STATE& s = state[c];
        if (s.satisfied) return CONSTRAINT_COUNTERS::LO_NOTHING;
        (negative ? s.openNegative : s.openPositive)--;
        int open = s.openPositive + s.openNegative;
        if (open >= 2) return CONSTRAINT_COUNTERS::LO_NOTHING;
        if (open == 0) return CONSTRAINT_COUNTERS::LO_CONFLICT;
        bool negatedPart = s.openNegative == 1;
        for (const GROUND_LITERAL& l : constraints[c].body.literals)
            if (l.negative == negatedPart && a.value(l.atom) == TV_UNDEFINED) return l.atom * 2 + (negatedPart ? 1 : 0);
        return CONSTRAINT_COUNTERS::LO_NOTHING;
    }
};

GROUND_CONSTRAINT constraintOf(std::initializer_list<int> literals) {
    GROUND_CONSTRAINT c;
    for (int l : literals) c.body.literals.push_back(groundLiteral(l < 0 ? ~l : l, l < 0));
    return c;
}

struct PROGRAM {
    const char* name;
    int atoms;
    std::vector<std::vector<int>> constraints;  // ~a for a negated atom
};

// One run: events taken from a queue, forced literals assigned and queued,
// levels opened and undone at random.
void compareRun(const PROGRAM& p, unsigned seed) {
    std::vector<GROUND_CONSTRAINT> cs;
    for (const auto& lits : p.constraints) {
        GROUND_CONSTRAINT c;
        for (int l : lits) c.body.literals.push_back(groundLiteral(l < 0 ? ~l : l, l < 0));
        cs.push_back(c);
    }
    CONSTRAINT_COUNTERS counters;
    counters.build(cs, p.atoms);
    COUNTER_TRAIL trail;
    counters.attach(trail, 0);
    PLAIN plain(cs);
    ASSIGNMENT as;
    as.start(p.atoms, 0, COST(0));
    std::mt19937 rng(seed);
    int level = 0;
    std::deque<int> queue;

    auto check = [&](const char* when) {
        for (size_t c = 0; c < cs.size(); ++c) {
            int k = static_cast<int>(c);
            const PLAIN::STATE& s = plain.state[c];
            ASSERT_EQ(counters.satisfied(k, as), s.satisfied) << p.name << " " << when << " constraint " << c;
            ASSERT_EQ(counters.twoOpen(k, as), !s.satisfied && s.openPositive + s.openNegative == 2)
                << p.name << " " << when << " constraint " << c;
            if (!s.satisfied) {
                ASSERT_EQ(counters.openLiterals(k, as), s.openPositive + s.openNegative)
                    << p.name << " " << when << " constraint " << c;
            }
        }
    };
    auto assign = [&](int atom, int value) {
        as.assign(atom, value);
        queue.push_back(atom);
    };
    // Handles the queue as propagation does; false on a conflict.
    auto drain = [&]() {
        while (!queue.empty()) {
            int atom = queue.front();
            queue.pop_front();
            bool isFalse = as.value(atom) == TV_FALSE;
            as.setHandled(atom, isFalse ? ASSIGNMENT::HANDLED_FALSE : ASSIGNMENT::HANDLED_TRUE);
            EXPECT_EQ(counters.satisfy(atom, !isFalse, as, level), plain.satisfy(atom, !isFalse)) << p.name;
            std::vector<size_t> list = plain.occurrences(atom, isFalse);
            std::span<const int32_t> entries = counters.entriesOf(atom, isFalse);
            EXPECT_EQ(entries.size(), list.size()) << p.name;
            for (size_t i = 0; i < list.size(); ++i) {
                int32_t want = plain.literalTrue(list[i], isFalse, as);
                int32_t got = counters.literalTrue(entries[i], isFalse, as, level, true);
                EXPECT_EQ(got, want) << p.name << " atom " << atom << " constraint " << list[i];
                if (want == CONSTRAINT_COUNTERS::LO_CONFLICT) {
                    queue.clear();
                    return false;
                }
                if (want >= 0) assign(want >> 1, want & 1 ? TV_MUST_BE_TRUE : TV_FALSE);
            }
        }
        return true;
    };
    auto undoLevel = [&]() {
        --level;
        as.undoLevel();
        trail.undoTo(level);
        counters.undoTo(level);
        plain.state = plain.saved.back();
        plain.saved.pop_back();
    };

    // A few decisions at the root without trailing, then levels.
    for (int step = 0; step < 400; ++step) {
        if (step == 3) {
            as.setTrailing(true);
            level = 1;
        }
        std::vector<int> open;
        for (int a = 0; a < p.atoms; ++a)
            if (as.value(a) == TV_UNDEFINED) open.push_back(a);
        bool undo = level > 1 && (open.empty() || rng() % 4 == 0);
        if (undo) {
            undoLevel();
            check("after undo");
            continue;
        }
        if (open.empty()) break;
        if (level >= 1) {
            plain.saved.push_back(plain.state);
            as.openLevel();
            ++level;
        }
        int atom = open[rng() % open.size()];
        static const int values[] = {TV_FALSE, TV_MUST_BE_TRUE, TV_CHOSEN_TRUE};
        assign(atom, values[rng() % 3]);
        bool ok = drain();
        if (level == 0 && !ok) return;  // the root is inconsistent: nothing to undo
        // What a conflict leaves is undone before anything reads it: the
        // constraints after the one in conflict count as handled.
        if (ok) check("after propagation");
        if (!ok && level > 1) {
            undoLevel();
            check("after the conflict's undo");
        }
    }
    while (level > 1) {
        undoLevel();
        check("unwinding");
    }
}

TEST(ConstraintCounters, AgreeWithPlainCountersUnderEventsAndUndo) {
    const PROGRAM programs[] = {
        {"binary positive", 4, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 2}}},
        {"binary mixed signs", 4, {{0, ~1}, {~0, ~2}, {1, ~3}, {~2, 3}, {0, ~3}}},
        {"long and unary", 5, {{0, 1, 2}, {~0, 3, ~4}, {~1}, {4}, {0, 1, 2, 3, 4}}},
        {"same atom twice", 3, {{0, 0}, {1, ~1}, {2, 2, 0}, {~1, ~1}}},
        {"empty constraint", 2, {{}, {0, 1}}},
        {"mixed lists", 6, {{0, 1}, {0, 2, 3}, {0, ~4}, {~0, 5, 1}, {1, 5}, {~2, ~3}, {3, 4, ~5}, {2, 5}}},
    };
    for (const PROGRAM& p : programs)
        for (unsigned seed = 1; seed <= 60; ++seed) {
            compareRun(p, seed);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
        }
}

// Random programs of binary and longer constraints over a few atoms.
TEST(ConstraintCounters, AgreeOnRandomConstraintSets) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        PROGRAM p{"random", 2 + static_cast<int>(rng() % 7), {}};
        int count = 1 + static_cast<int>(rng() % 10);
        for (int c = 0; c < count; ++c) {
            std::vector<int> lits;
            int length = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 4) : 2;
            for (int i = 0; i < length; ++i) {
                int a = static_cast<int>(rng() % static_cast<unsigned>(p.atoms));
                lits.push_back(rng() % 3 == 0 ? ~a : a);
            }
            p.constraints.push_back(lits);
        }
        compareRun(p, static_cast<unsigned>(round));
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

// A binary constraint's other literal is the entry of each of its atoms.
TEST(ConstraintCounters, BinaryEntriesNameTheOtherLiteral) {
    std::vector<GROUND_CONSTRAINT> cs = {constraintOf({0, ~1}), constraintOf({2, 0, 1})};
    CONSTRAINT_COUNTERS counters;
    counters.build(cs, 3);
    ASSERT_EQ(counters.entriesOf(0, false).size(), 2u);
    EXPECT_EQ(counters.entriesOf(0, false)[0], 1 * 2 + 1);  // not 1
    EXPECT_LT(counters.entriesOf(0, false)[1], 0);          // the long one
    ASSERT_EQ(counters.entriesOf(1, true).size(), 1u);
    EXPECT_EQ(counters.entriesOf(1, true)[0], 0 * 2);       // 0
    EXPECT_EQ(std::vector<int32_t>(counters.atomsOf(1).begin(), counters.atomsOf(1).end()),
              (std::vector<int32_t>{2, 0, 1}));
}

}  // namespace
