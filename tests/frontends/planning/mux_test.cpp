#include <gtest/gtest.h>

#include <vector>

#include "frontends/planning/planning.h"

namespace {

using Conflicts = std::vector<std::vector<size_t>>;
using Selection = std::vector<size_t>;

// The selections met, in order; the one numbered rejectAt (from 1) is
// reported unstratified.
std::vector<Selection> visits(const Conflicts& conflicts, size_t rejectAt, bool& result) {
    std::vector<Selection> seen;
    result = checkMuxStratified(conflicts, [&](const Selection& s) {
        seen.push_back(s);
        return seen.size() != rejectAt;
    });
    return seen;
}

TEST(MuxStratification, SelectionsInOrderLeavingOutBeforeTaking) {
    struct CASE {
        Conflicts conflicts;
        size_t rejectAt;
        std::vector<Selection> expected;
        bool result;
    };
    const CASE cases[] = {
        {{}, 0, {{}}, true},
        {{{}, {}, {}}, 0, {{0, 1, 2}}, true},
        // Rule 0 excludes rule 1: without 0, then 0 without 1.
        {{{1}, {}}, 0, {{1}, {0}}, true},
        {{{1, 1}, {}}, 0, {{1}, {0}}, true},
        // Two rules exclude rule 2; rule 1 is open again under rule 0.
        {{{2}, {2}, {}}, 0, {{2}, {1}, {0}, {0, 1}}, true},
        // The first unstratified selection ends the test.
        {{{2}, {2}, {}}, 2, {{2}, {1}}, false},
        {{{2}, {2}, {}}, 1, {{2}}, false},
        // An excluded rule with conflicts of its own opens no choice.
        {{{1}, {2}, {}}, 0, {{2}, {1}, {0, 2}}, true},
        {{{1, 2}, {2}, {}}, 0, {{2}, {1}, {0}}, true},
    };
    for (const CASE& c : cases) {
        bool result = false;
        EXPECT_EQ(visits(c.conflicts, c.rejectAt, result), c.expected);
        EXPECT_EQ(result, c.result);
    }
}

// A transition may hold as many rules as the ground program: the test keeps
// its own stack, whatever the number of rules.
TEST(MuxStratification, LongTransition) {
    const size_t n = 1000000;
    Conflicts conflicts(n);
    conflicts[0].push_back(n - 1);
    bool result = false;
    std::vector<size_t> sizes, firsts, lasts;
    result = checkMuxStratified(conflicts, [&](const Selection& s) {
        sizes.push_back(s.size());
        firsts.push_back(s.front());
        lasts.push_back(s.back());
        return true;
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(sizes, (std::vector<size_t>{n - 1, n - 1}));
    EXPECT_EQ(firsts, (std::vector<size_t>{1, 0}));
    EXPECT_EQ(lasts, (std::vector<size_t>{n - 1, n - 2}));
}

}  // namespace
