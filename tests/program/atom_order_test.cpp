#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "program/ground.h"

namespace {

// The atoms of one shape, interned in a scrambled order.
std::vector<uint32_t> scrambled(const char* name, int count, bool mixedKinds, int arity, int spread) {
    TERMS args(static_cast<size_t>(arity));
    ATOM shaped(name, &args, PRED_UNDEFINED);
    std::vector<uint32_t> handles;
    for (int i = 0; i < count; ++i) {
        int v = (i * 7919) % count;
        for (int k = 0; k < arity; ++k) {
            int x = k == 0 ? v / 37 * spread : (v + k) % 37 * spread;
            args[static_cast<size_t>(k)] = mixedKinds && x % 3 == 0 ? TERM::symbol("ord_" + std::to_string(x))
                                                                    : TERM::integer(x);
        }
        handles.push_back(ATOM_POOL_INSTANCE.intern(shaped.predicate, args.data(), static_cast<uint32_t>(arity)));
    }
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    std::reverse(handles.begin(), handles.end());
    return handles;
}

}  // namespace

// The key-based sorts (radix for large uniform sets, keys otherwise) must
// give exactly the order of ATOM::compare that every listing uses.
TEST(AtomOrder, KeySortsAgreeWithAtomCompare) {
    struct CASE {
        const char* name;
        int count;
        bool mixedKinds;
        int arity;
        int spread;  // values above 65535 need two radix digits
    };
    const CASE cases[] = {
        {"ord_small", 50, false, 2, 1},      {"ord_radix", 5000, false, 2, 1},
        {"ord_wide", 5000, false, 2, 70001}, {"ord_unary", 4000, false, 1, 3},
        {"ord_mixed", 5000, true, 2, 1},     {"ord_long", 3000, false, 3, 1},
    };
    for (const CASE& c : cases) {
        std::vector<uint32_t> handles = scrambled(c.name, c.count, c.mixedKinds, c.arity, c.spread);
        std::vector<uint32_t> expected = handles;
        std::sort(expected.begin(), expected.end(),
                  [](uint32_t a, uint32_t b) { return ATOM_POOL::compare(ATOM_POOL_INSTANCE, a, b) < 0; });
        sortHandlesInAtomOrder(handles);
        EXPECT_EQ(handles, expected) << c.name;
        // Already sorted input stays as it is.
        sortHandlesInAtomOrder(handles);
        EXPECT_EQ(handles, expected) << c.name;
    }
    // Several predicates in one set order by predicate first.
    std::vector<uint32_t> both = scrambled("ord_first", 3000, false, 2, 1);
    std::vector<uint32_t> other = scrambled("ord_second", 3000, false, 1, 1);
    both.insert(both.begin() + 100, other.begin(), other.end());
    std::vector<uint32_t> expected = both;
    std::sort(expected.begin(), expected.end(),
              [](uint32_t a, uint32_t b) { return ATOM_POOL::compare(ATOM_POOL_INSTANCE, a, b) < 0; });
    sortHandlesInAtomOrder(both);
    EXPECT_EQ(both, expected);
}
