// The undo structures of the search: levels undone in any order of depth
// must give back exactly the values, counters and UNDEFINED atoms that were
// there, also across the word boundaries of the bit sets.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "generator/assignment.h"
#include "generator/model_generator.h"

namespace {

std::vector<int32_t> undefinedOf(const INTERPRETATION& in) {
    std::vector<int32_t> out;
    for (size_t a = 0; a < in.values.size(); ++a)
        if (in.values[a] == TV_UNDEFINED) out.push_back(static_cast<int32_t>(a));
    return out;
}

// Random assignments on levels going down, each with a trial level undone
// on top, then undone one by one; after every step the sorted UNDEFINED
// atoms agree with the values. Sizes around
// 64 and 4096 put atoms on both sides of a word and of a summary word.
TEST(Assignment, UndefinedAtomsFollowAssignAndUndo) {
    for (int atoms : {1, 63, 64, 65, 4095, 4097, 9000}) {
        ASSIGNMENT as;
        INTERPRETATION* in = as.start(atoms, 0, COST(0));
        as.setTrailing(true);
        as.startUndefinedSet();
        std::mt19937 rng(static_cast<unsigned>(atoms));
        std::vector<std::vector<int>> saved;
        std::vector<int32_t> got;
        for (int level = 0; level < 6; ++level) {
            saved.push_back(in->values);
            as.openLevel();
            for (int k = 0; k < atoms / 3 + 1; ++k) {
                int a = static_cast<int>(rng() % static_cast<unsigned>(atoms));
                if (as.value(a) == TV_UNDEFINED) as.assign(a, rng() % 2 ? TV_FALSE : TV_CHOSEN_TRUE);
            }
            // A lookahead's trial on top, undone while the set is paused.
            as.pauseUndefinedSet();
            as.openLevel();
            for (int k = 0; k < atoms / 4 + 1; ++k) {
                int a = static_cast<int>(rng() % static_cast<unsigned>(atoms));
                if (as.value(a) == TV_UNDEFINED) as.assign(a, TV_MUST_BE_TRUE);
            }
            as.undoLevel();
            as.resumeUndefinedSet();
            as.sortedUndefinedAtoms(got, nullptr);
            ASSERT_EQ(got, undefinedOf(*in)) << atoms << " atoms, level " << level;
        }
        while (!saved.empty()) {
            as.undoLevel();
            ASSERT_EQ(in->values, saved.back()) << atoms << " atoms";
            saved.pop_back();
            as.sortedUndefinedAtoms(got, nullptr);
            ASSERT_EQ(got, undefinedOf(*in)) << atoms << " atoms";
        }
        // The filter keeps the atoms whose entry is set, in order.
        std::vector<uint8_t> only(static_cast<size_t>(atoms), 0);
        for (int a = 0; a < atoms; a += 7) only[static_cast<size_t>(a)] = 1;
        as.sortedUndefinedAtoms(got, only.data());
        ASSERT_EQ(got.size(), static_cast<size_t>((atoms + 6) / 7));
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], static_cast<int32_t>(7 * i));
        as.finish();
    }
}

// Counters of several arrays trailed at several levels (with levels that
// record nothing): undoing to a level restores what it had.
TEST(CounterTrail, UndoRestoresEveryArrayToTheLevel) {
    std::vector<int32_t> a(100, 0), b(7, 0);
    COUNTER_TRAIL trail;
    trail.setArray(0, a.data());
    trail.setArray(3, b.data());
    std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> at;  // before each level
    std::mt19937 rng(5);
    for (int level = 0; level < 8; ++level) {
        at.emplace_back(a, b);
        if (level % 3 == 2) continue;  // nothing recorded at this level
        for (int k = 0; k < 20; ++k) {
            int32_t* p = k % 2 ? &a[rng() % a.size()] : &b[rng() % b.size()];
            trail.push(k % 2 ? 0 : 3, p, level);
            *p = static_cast<int32_t>(rng() % 1000) - 500;
        }
    }
    for (int target : {6, 4, 3, 0, -1}) {
        trail.undoTo(target);
        EXPECT_EQ(a, at[static_cast<size_t>(target + 1)].first) << "undone to " << target;
        EXPECT_EQ(b, at[static_cast<size_t>(target + 1)].second) << "undone to " << target;
    }
}

}  // namespace
