// The typed ids: an id of one kind cannot index the arrays of another, nor
// pass for a plain number or come from one unannounced, and it stays one
// 32-bit word, so that arrays of ids and the counter trail keep their
// layout.
#include <gtest/gtest.h>

#include <concepts>
#include <type_traits>
#include <vector>

#include "generator/ids.h"

namespace {

template <class V, class I>
concept INDEXES = requires(V& v, const V& c, I i) {
    v[i];
    c[i];
};

using RULE_COUNTS = ID_VECTOR<RULE_ID, int>;
static_assert(INDEXES<RULE_COUNTS, RULE_ID>);
static_assert(!INDEXES<RULE_COUNTS, ATOM_ID>);
static_assert(!INDEXES<RULE_COUNTS, CONSTRAINT_ID>);
static_assert(!INDEXES<RULE_COUNTS, int>);
static_assert(!INDEXES<RULE_COUNTS, size_t>);
static_assert(!INDEXES<ID_SPAN<ATOM_ID, const int>, LITERAL_ID>);
static_assert(!INDEXES<ID_SPAN<ATOM_ID, const int>, int>);

static_assert(!std::is_convertible_v<int, ATOM_ID>);
static_assert(!std::is_convertible_v<ATOM_ID, int>);
static_assert(!std::is_convertible_v<ATOM_ID, RULE_ID>);
static_assert(!std::equality_comparable_with<ATOM_ID, RULE_ID>);
static_assert(!std::totally_ordered_with<ATOM_ID, int>);

static_assert(sizeof(ATOM_ID) == sizeof(int32_t) && alignof(ATOM_ID) == alignof(int32_t));
static_assert(std::is_trivially_copyable_v<ATOM_ID> && std::is_standard_layout_v<ATOM_ID>);

// A literal is atom << 1 | negated: the handled bytes and the constraint
// entries are laid out that way.
static_assert(literalOf(ATOM_ID(5), false).value() == 10 && literalOf(ATOM_ID(5), true).value() == 11);
static_assert(atomOfLiteral(LITERAL_ID(11)) == ATOM_ID(5) && complement(LITERAL_ID(11)) == LITERAL_ID(10));
static_assert(literalOf(ATOM_ID((1 << 30) - 1), true).value() == INT32_MAX);

TEST(TypedIds, VectorAndViewIndexTheSameSlots) {
    ID_VECTOR<ATOM_ID, int> values(std::vector<int>{7, 8, 9});
    std::vector<int32_t> seen;
    for (ATOM_ID a : values.ids()) seen.push_back(a.value());
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(values.nextId(), ATOM_ID(3));

    ID_SPAN<ATOM_ID, int> view(values.raw());
    view[ATOM_ID(1)] = 42;
    EXPECT_EQ(values[ATOM_ID(1)], 42);
    EXPECT_EQ(view.size(), 3u);

    // No ids in an empty range; an invalid id is told apart.
    int count = 0;
    for ([[maybe_unused]] ATOM_ID a : ID_RANGE<ATOM_ID>(0)) ++count;
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(RULE_ID(-1).valid());
    EXPECT_TRUE(RULE_ID(0).valid());
}

}  // namespace
