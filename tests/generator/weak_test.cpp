// Branch and bound over weak constraints on random small normal programs:
// the answer sets reported (first run and the second run that enumerates the
// optimum, as the driver performs them) must be exactly the optimal ones found
// by enumeration, with and without a cost bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "generator/model_generator.h"
#include "program/options.h"

namespace {

using AnswerSet = std::vector<int>;
// Levels run from 1 to LEVELS, and level n is summed at index n - 1 of a COST.
constexpr int LEVELS = 3;

// One random program for both sides of the comparison: run hands the vectors to the generator,
// while stable and costOf read the same vectors for the enumeration. Atoms are numbered from 0 to
// atoms - 1. The text is used only in failure traces.
struct WEAK_PROGRAM {
    int atoms = 0;
    std::vector<GROUND_RULE> rules;
    std::vector<GROUND_CONSTRAINT> constraints;
    std::vector<GROUND_WEAK_CONSTRAINT> weak;
    std::string text;
};

GROUND_BODY body(const std::vector<int>& pos, const std::vector<int>& neg) {
    GROUND_BODY b;
    for (int a : pos) b.add(groundLiteral(a, false));
    for (int a : neg) b.add(groundLiteral(a, true));
    return b;
}

// Relies on m holding just 0 and 1: a positive literal fails where m is 0, a negated one where m
// is 1. An empty body holds.
bool holds(const GROUND_BODY& b, const std::vector<uint8_t>& m) {
    for (const GROUND_LITERAL& l : b.literals)
        if (m[static_cast<size_t>(l.atom)] == l.negative) return false;
    return true;
}

// m is stable: the least model of the reduct of the (normal) rules is m and
// no constraint is violated.
bool stable(const WEAK_PROGRAM& p, const std::vector<uint8_t>& m) {
    // x grows from the empty set to the least model, so an atom supported only by itself is never
    // derived: for the single rule 0 :- 0, the candidate {0} gives an empty x and is rejected.
    std::vector<uint8_t> x(m.size(), 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (const GROUND_RULE& r : p.rules) {
            // The reduct is never built. Negated literals are judged against the fixed candidate
            // m, positive ones against the growing x.
            bool applies = true;
            for (const GROUND_LITERAL& l : r.body.literals)
                if (l.negative ? m[static_cast<size_t>(l.atom)] != 0 : x[static_cast<size_t>(l.atom)] == 0) applies = false;
            // Only a newly derived head sets changed, so the loop ends once a pass adds nothing.
            // Reading head[0] alone is enough because randomProgram gives each rule one head atom.
            if (applies && !x[static_cast<size_t>(r.head[0])]) x[static_cast<size_t>(r.head[0])] = changed = true;
        }
    }
    // Rejects both kinds of mismatch: atoms of m that are not derived, and derived atoms that m
    // lacks.
    if (x != m) return false;
    for (const GROUND_CONSTRAINT& c : p.constraints)
        if (holds(c.body, m)) return false;
    return true;
}

// Each weak constraint whose body holds adds its weight at its own level: weight 2500 at level 3
// adds 2500 to sums[2].
COST costOf(const WEAK_PROGRAM& p, const std::vector<uint8_t>& m) {
    COST c(LEVELS);
    for (const GROUND_WEAK_CONSTRAINT& w : p.weak)
        if (holds(w.body, m)) c.sums[static_cast<size_t>(w.level.intValue() - 1)] += static_cast<uint64_t>(w.weight.intValue());
    return c;
}

WEAK_PROGRAM randomProgram(std::mt19937& rng) {
    WEAK_PROGRAM p;
    // 3 to 7 atoms keep the enumeration in the test to at most 128 candidates per program.
    p.atoms = 3 + static_cast<int>(rng() % 5);
    auto atom = [&] { return static_cast<int>(rng() % static_cast<unsigned>(p.atoms)); };
    std::ostringstream os;
    auto literals = [&](std::vector<int>& pos, std::vector<int>& neg, int n) {
        // The same atom may be drawn twice, or both plain and negated, so repeated and
        // unsatisfiable bodies are covered too.
        for (int i = 0; i < n; ++i) (rng() % 2 ? pos : neg).push_back(atom());
        for (int a : pos) os << " " << a;
        for (int a : neg) os << " not " << a;
    };
    int rules = 2 + static_cast<int>(rng() % 6);
    for (int i = 0; i < rules; ++i) {
        GROUND_RULE r;
        r.head = {atom()};
        os << r.head[0] << " :-";
        std::vector<int> pos, neg;
        literals(pos, neg, static_cast<int>(rng() % 3));
        os << ".\n";
        r.body = body(pos, neg);
        // Zero literals may be drawn, which makes the rule a fact; hasBody has to agree with that.
        r.hasBody = !r.body.empty();
        p.rules.push_back(std::move(r));
    }
    if (rng() % 3 == 0) {
        os << ":-";
        std::vector<int> pos, neg;
        // At least one literal, since an empty body holds in every candidate and would leave no
        // answer set.
        literals(pos, neg, 1 + static_cast<int>(rng() % 2));
        os << ".\n";
        GROUND_CONSTRAINT c;
        c.body = body(pos, neg);
        p.constraints.push_back(std::move(c));
    }
    int weak = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < weak; ++i) {
        os << ":~";
        std::vector<int> pos, neg;
        literals(pos, neg, 1 + static_cast<int>(rng() % 2));
        GROUND_WEAK_CONSTRAINT w;
        w.body = body(pos, neg);
        // Some weights in thousandths, so sums of fractions are compared too.
        int weight = static_cast<int>(rng() % 4) * 1000 + (rng() % 3 == 0 ? static_cast<int>(rng() % 1000) : 0);
        // Keeps weights between 1 and 3999, so violating a weak constraint has a cost.
        if (weight == 0) weight = 1;
        w.weight = TERM::integer(weight);
        w.level = TERM::integer(1 + static_cast<int>(rng() % LEVELS));
        os << ". [" << weight << ":" << w.level.intValue() << "]\n";
        p.weak.push_back(std::move(w));
    }
    p.text = os.str();
    return p;
}

// sets[k] and costs[k] come from the same report. Vectors keep repeated reports visible.
struct REPORTED {
    std::vector<AnswerSet> sets;
    std::vector<COST> costs;
};
// The callback has no parameter for a result, so run points this at its own local before
// computing.
REPORTED* COLLECTED = nullptr;

// Counts like the printing callback: only once the optimum is known, or
// every model within a given bound.
bool collect(MODEL_GENERATOR* mg, const ATOMSET*, const INTERPRETATION* model) {
    if (!mg->optimumKnown) return true;
    // Atoms are added in ascending order, as in the enumeration, so equal answer sets compare
    // equal as vectors.
    AnswerSet as;
    for (size_t a = 0; a < model->values.size(); ++a)
        if (model->values[a] > 3) as.push_back(static_cast<int>(a));
    COLLECTED->sets.push_back(as);
    COLLECTED->costs.push_back(model->cost);
    mg->answerSetsPrinted++;
    // Asking for 0 answer sets means no limit.
    if (mg->answerSetsAsked != 0 && mg->answerSetsPrinted == mg->answerSetsAsked) mg->stopState = MG_STOP;
    return true;
}

REPORTED run(const WEAK_PROGRAM& p, bool heuristics, int limit, const COST* bound) {
    GROUND_ATOM_COUNT = p.atoms;
    GROUND_ATOM_LIMIT = p.atoms;
    OPTIONS.OH = heuristics;
    REPORTED out;
    COLLECTED = &out;
    std::vector<unsigned> criteria = {0, 2, 4, 15, 37, 7, 8, 9, 10, 11};
    std::vector<unsigned> combination(criteria.size(), 0);
    COST noBound(LEVELS);
    // The largest value at each level lets the search start without excluding any model: five
    // weights of at most 3999 stay far below it.
    for (uint64_t& b : noBound.sums) b = UINT64_MAX;
    COST fixed(LEVELS);
    GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, criteria, combination);
    settings.answerSetsAsked = limit;
    settings.modelChecking = true;
    settings.unfoundedSetChecking = true;
    settings.callback = collect;
    settings.levels = LEVELS;
    settings.costBound = bound ? *bound : noBound;
    settings.callerCost = fixed;
    settings.optimising = true;
    settings.weakConstraintsInInput = true;
    settings.costboundGiven = bound != nullptr;
    MODEL_GENERATOR mg(p.rules, p.constraints, p.weak, settings);
    mg.computeAnswerSets();
    // The driver's second step when the first run could not prove the optimum.
    if (!mg.optimumKnown && mg.savedModel) {
        mg.optimumKnown = true;
        // The saved model is itself optimal, so a single request needs no second search.
        if (limit == 1) {
            collect(&mg, nullptr, mg.savedModel.get());
        } else {
            mg.callerCost = fixed;
            mg.computeAnswerSets();
        }
    }
    return out;
}

TEST(WeakConstraints, BranchAndBoundReportsExactlyTheOptima) {
    // The fixed seed yields the same programs on each execution, so a failure can be repeated.
    std::mt19937 rng(20261215);
    for (int i = 0; i < 400; ++i) {
        WEAK_PROGRAM p = randomProgram(rng);
        std::vector<std::pair<AnswerSet, COST>> stableSets;
        for (unsigned bits = 0; bits < (1u << p.atoms); ++bits) {
            std::vector<uint8_t> m(static_cast<size_t>(p.atoms));
            AnswerSet as;
            for (int a = 0; a < p.atoms; ++a)
                if ((m[static_cast<size_t>(a)] = (bits >> a) & 1)) as.push_back(a);
            if (stable(p, m)) stableSets.emplace_back(as, costOf(p, m));
        }
        std::set<AnswerSet> optimal;
        // Points into stableSets, which must not change from here on. It stays null when there is
        // no answer set, and the loops that read it then have nothing to visit.
        const COST* best = nullptr;
        for (auto& [as, c] : stableSets)
            if (!best || COST::compare(c, *best) < 0) best = &c;
        for (auto& [as, c] : stableSets)
            if (COST::compare(c, *best) == 0) optimal.insert(as);

        for (bool heuristics : {true, false}) {
            SCOPED_TRACE(p.text + (heuristics ? "(heuristics)" : "(no heuristics)"));
            REPORTED all = run(p, heuristics, 0, nullptr);
            EXPECT_EQ(std::set<AnswerSet>(all.sets.begin(), all.sets.end()), optimal);
            // The set comparison above hides duplicates; the count exposes an optimum reported
            // twice.
            EXPECT_EQ(all.sets.size(), optimal.size());
            for (size_t k = 0; k < all.costs.size(); ++k) EXPECT_EQ(COST::compare(all.costs[k], *best), 0);

            REPORTED one = run(p, heuristics, 1, nullptr);
            ASSERT_EQ(one.sets.size(), optimal.empty() ? 0u : 1u);
            if (!optimal.empty()) {
                EXPECT_TRUE(optimal.count(one.sets[0]));
            }

            // A bound reports every answer set not above it.
            if (!stableSets.empty()) {
                // Taking the cost of an existing answer set guarantees that at least that set, and
                // every optimum, lies within the bound.
                const COST& bound = stableSets[static_cast<size_t>(rng() % stableSets.size())].second;
                std::set<AnswerSet> within;
                for (auto& [as, c] : stableSets)
                    if (COST::compare(c, bound) <= 0) within.insert(as);
                REPORTED bounded = run(p, heuristics, 0, &bound);
                EXPECT_EQ(std::set<AnswerSet>(bounded.sets.begin(), bounded.sets.end()), within);
                EXPECT_EQ(bounded.sets.size(), within.size());
            }
        }
    }
}

}  // namespace
