// The satisfiability test of the inner problems, against brute force.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "checker/sat_checker.h"

namespace {

// A clause as atoms: positive ones first, then negative ones.
struct Clause {
    std::vector<int> pos, neg;
};

INNER_PROGRAM programOf(const std::vector<Clause>& clauses) {
    INNER_PROGRAM p;
    // Clauses with a positive literal become rules, the others constraints,
    // as the model checker emits them.
    for (const Clause& c : clauses) {
        if (c.pos.empty()) continue;
        for (int a : c.pos) p.addHeadAtom(a);
        p.beginBody();
        for (int a : c.neg) p.addBodyAtom(a);
        p.endRule();
    }
    for (const Clause& c : clauses) {
        if (!c.pos.empty()) continue;
        for (int a : c.neg) p.addConstraintAtom(a);
        p.endConstraint();
    }
    return p;
}

bool satisfiedBy(const std::vector<Clause>& clauses, const std::vector<uint8_t>& m) {
    for (const Clause& c : clauses) {
        bool sat = false;
        for (int a : c.pos) sat |= m[static_cast<size_t>(a)] != 0;
        for (int a : c.neg) sat |= m[static_cast<size_t>(a)] == 0;
        if (!sat) return false;
    }
    return true;
}

bool bruteForce(const std::vector<Clause>& clauses, int n) {
    std::vector<uint8_t> m(static_cast<size_t>(n));
    for (unsigned bits = 0; bits < (1u << n); ++bits) {
        for (int a = 0; a < n; ++a) m[static_cast<size_t>(a)] = (bits >> a) & 1u;
        if (satisfiedBy(clauses, m)) return true;
    }
    return false;
}

bool solve(const std::vector<Clause>& clauses, int n, std::vector<uint8_t>* model = nullptr) {
    std::vector<uint8_t> x(static_cast<size_t>(n), 1);
    INNER_PROGRAM p = programOf(clauses);
    return satSolve(p, x.data(), x.size(), model);
}

TEST(SatSolve, DecidedWithoutSearch) {
    struct Case {
        const char* name;
        std::vector<Clause> clauses;
        int atoms;
        bool sat;
    };
    std::vector<Case> cases = {
        {"unit and its complement", {{{0}, {}}, {{}, {0}}}, 1, false},
        {"empty clause among satisfiable ones", {{{0, 1}, {}}, {{}, {}}, {{1}, {0}}}, 2, false},
        {"no clauses", {}, 3, true},
        {"chain of units", {{{0}, {}}, {{1}, {0}}, {{2}, {1}}, {{}, {2}}}, 3, false},
        {"pure literals only", {{{0, 1}, {}}, {{0}, {2}}, {{1, 2}, {}}}, 3, true},
    };
    for (const Case& k : cases) EXPECT_EQ(solve(k.clauses, k.atoms), k.sat) << k.name;
}

TEST(SatSolve, AtomsOutsideTheProblemCountAsFalse) {
    // x holds atom 0 only: the clause a1 drops to empty, the clause not a1
    // is satisfied.
    INNER_PROGRAM p;
    p.addHeadAtom(0);
    p.addHeadAtom(1);
    p.endRule();
    p.addConstraintAtom(0);
    p.addConstraintAtom(1);
    p.endConstraint();
    std::vector<uint8_t> x = {1, 0};
    std::vector<uint8_t> model;
    ASSERT_TRUE(satSolve(p, x.data(), x.size(), &model));
    EXPECT_EQ(model, (std::vector<uint8_t>{1, 0}));
}

TEST(SatSolve, GroundRecordsGiveTheSameClauses) {
    GROUND_RULE r;
    r.head = {0, 1};
    r.body.literals = {{2, false}};
    r.body.split = 1;
    GROUND_CONSTRAINT c;
    c.body.literals = {{0, false}};
    std::vector<uint8_t> x = {1, 1, 1};
    GROUND_CONSTRAINT unitFalse1;
    unitFalse1.body.literals = {{1, false}};
    GROUND_RULE fact;
    fact.head = {2};
    EXPECT_TRUE(satSolve({r, fact}, {c}, x));
    EXPECT_FALSE(satSolve({r, fact}, {c, unitFalse1}, x));
}

// Random formulas around the satisfiability threshold, with clauses of
// every length, so that pure literals, failed literals and deep
// backtracking all occur.
TEST(SatSolve, AgreesWithBruteForceOnRandomFormulas) {
    std::mt19937 rng(11);
    int satCount = 0, unsatCount = 0;
    for (int round = 0; round < 3000; ++round) {
        int n = 3 + static_cast<int>(rng() % 12);  // 3..14 atoms
        int m = n * (2 + static_cast<int>(rng() % 4)) + static_cast<int>(rng() % 5);
        std::vector<Clause> clauses;
        for (int i = 0; i < m; ++i) {
            Clause c;
            int len = 1 + static_cast<int>(rng() % 4);
            if (len == 1 && rng() % 3 != 0) len = 3;  // few units
            for (int k = 0; k < len; ++k) {
                int a = static_cast<int>(rng() % static_cast<unsigned>(n));
                (rng() % 2 ? c.pos : c.neg).push_back(a);
            }
            clauses.push_back(c);
        }
        bool expected = bruteForce(clauses, n);
        std::vector<uint8_t> model;
        bool got = solve(clauses, n, &model);
        ASSERT_EQ(got, expected) << "round " << round;
        if (got) {
            // Atoms left unassigned read as false; the clauses still hold.
            ASSERT_TRUE(satisfiedBy(clauses, model)) << "round " << round;
            ++satCount;
        } else {
            ++unsatCount;
        }
    }
    EXPECT_GT(satCount, 500);
    EXPECT_GT(unsatCount, 500);
}

// Pigeonhole formulas are unsatisfiable and need a real search.
TEST(SatSolve, PigeonholeIsUnsatisfiable) {
    for (int holes = 2; holes <= 5; ++holes) {
        int pigeons = holes + 1;
        auto v = [&](int p, int h) { return p * holes + h; };
        std::vector<Clause> clauses;
        for (int p = 0; p < pigeons; ++p) {
            Clause c;
            for (int h = 0; h < holes; ++h) c.pos.push_back(v(p, h));
            clauses.push_back(c);
        }
        for (int h = 0; h < holes; ++h)
            for (int p = 0; p < pigeons; ++p)
                for (int q = p + 1; q < pigeons; ++q) clauses.push_back({{}, {v(p, h), v(q, h)}});
        EXPECT_FALSE(solve(clauses, pigeons * holes)) << holes << " holes";
        // One pigeon less fits.
        std::vector<Clause> fits;
        for (const Clause& c : clauses) {
            bool lastPigeon = false;
            for (int a : c.pos) lastPigeon |= a >= holes * holes;
            for (int a : c.neg) lastPigeon |= a >= holes * holes;
            if (!lastPigeon) fits.push_back(c);
        }
        std::vector<uint8_t> model;
        ASSERT_TRUE(solve(fits, pigeons * holes, &model)) << holes << " holes";
        EXPECT_TRUE(satisfiedBy(fits, model));
    }
}

// Far beyond 100000 variables and 400000 clauses: the arrays grow.
TEST(SatSolve, LargeProblemsFitInMemory) {
    const int k = 150000;
    std::vector<uint8_t> x(3 * k, 1);
    // Atoms a_i = i, b_i = k + i, c_i = 2k + i: three clauses each, settled
    // by pure literals.
    INNER_PROGRAM wide;
    for (int i = 0; i < k; ++i) {
        wide.addHeadAtom(i);
        wide.addHeadAtom(k + i);
        wide.beginBody();
        wide.addBodyAtom(2 * k + i);
        wide.endRule();
        wide.addHeadAtom(i);
        wide.beginBody();
        wide.addBodyAtom(k + i);
        wide.addBodyAtom(2 * k + i);
        wide.endRule();
        wide.addHeadAtom(i);
        wide.addHeadAtom(2 * k + i);
        wide.endRule();
    }
    EXPECT_TRUE(satSolve(wide, x.data(), x.size()));
    // A chain of implications from a unit to a refuted atom.
    INNER_PROGRAM chain;
    chain.addHeadAtom(0);
    chain.endRule();
    for (int i = 0; i + 1 < 3 * k; ++i) {
        chain.addHeadAtom(i + 1);
        chain.beginBody();
        chain.addBodyAtom(i);
        chain.endRule();
    }
    EXPECT_TRUE(satSolve(chain, x.data(), x.size()));
    chain.addConstraintAtom(3 * k - 1);
    chain.endConstraint();
    EXPECT_FALSE(satSolve(chain, x.data(), x.size()));
}

}  // namespace
