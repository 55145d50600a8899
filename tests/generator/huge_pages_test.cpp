// The large tables' allocator: a vector that grows from the ordinary
// allocation into the aligned one, and back by shrinking, keeps its
// contents, and each block goes back the way it came (a sanitizer build
// reports a mismatched release).
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "generator/huge_pages.h"

namespace {

TEST(HugePages, TablesGrowAndShrinkAcrossTheLargeSize) {
    using ALLOC = HUGE_PAGE_ALLOCATOR<uint32_t>;
    const size_t large = ALLOC::LARGE / sizeof(uint32_t);
    HUGE_VECTOR<uint32_t> v;
    // One past the large size: every push up to there reallocates by
    // doubling, so the last one moves the contents into an aligned block.
    for (uint32_t i = 0; i <= large; ++i) v.push_back(i);
    ASSERT_GE(v.capacity(), large);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % ALLOC::HUGE_PAGE, 0u);
    EXPECT_EQ(v.front(), 0u);
    EXPECT_EQ(v.back(), static_cast<uint32_t>(large));
    EXPECT_EQ(std::accumulate(v.begin(), v.end(), uint64_t{0}), uint64_t{large} * (large + 1) / 2);

    // Back below the large size: an ordinary block again.
    v.resize(16);
    v.shrink_to_fit();
    ASSERT_LT(v.capacity(), large);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(v[i], i);

    // A table of a large size from the start, as the search's tables are.
    HUGE_VECTOR<uint64_t> t(HUGE_PAGE_ALLOCATOR<uint64_t>::LARGE / sizeof(uint64_t) + 1, 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.data()) % ALLOC::HUGE_PAGE, 0u);
    EXPECT_EQ(t.back(), 7u);
}

// The rule counters are kept 32 bytes apart: a small table of them keeps
// that alignment, as it had from std::allocator.
TEST(HugePages, SmallTablesKeepTheirTypesAlignment) {
    struct alignas(64) WIDE {
        int32_t v[3];
    };
    for (size_t n : {size_t{1}, size_t{5}, size_t{100}}) {
        HUGE_VECTOR<WIDE> w(n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(w.data()) % alignof(WIDE), 0u) << n;
    }
}

// Tables read in blocks keep the block's alignment at every size, also
// once they are large enough for huge pages, and keep their contents as
// they grow into those and shrink back.
TEST(HugePages, BlockAlignedTablesAcrossTheLargeSize) {
    constexpr size_t BLOCK = 64;
    using TABLE = std::vector<uint32_t, BLOCK_ALIGNED<uint32_t, BLOCK>>;
    const size_t large = HUGE_PAGE_ALLOCATOR<uint32_t>::LARGE / sizeof(uint32_t);
    TABLE v;
    for (uint32_t i = 0; i <= large; ++i) {
        v.push_back(i);
        if ((i & (i - 1)) == 0) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(v.data()) % BLOCK, 0u) << i;
        }
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % HUGE_PAGE_ALLOCATOR<uint32_t>::HUGE_PAGE, 0u);
    EXPECT_EQ(std::accumulate(v.begin(), v.end(), uint64_t{0}), uint64_t{large} * (large + 1) / 2);
    v.resize(7);
    v.shrink_to_fit();
    ASSERT_LT(v.capacity(), large);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % BLOCK, 0u);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(v[i], i);
}

}  // namespace
