// The occurrence lists of the atoms, in one block the event handlers read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "generator/huge_pages.h"
#include "generator/ids.h"

// The occurrence lists of every atom in one block: per atom, the rules
// with it in the head, in the positive body, in the negative body, then
// the constraints with it positive, negative, and the weak constraints
// with it positive, negative, one after the other, so that an event reads
// one contiguous stretch. The three rule lists carry a split: the entries
// before it are the rules placed at the front.
enum OCC_KIND : uint32_t {
    OCC_HEAD = 0,
    OCC_POSITIVE_BODY,
    OCC_NEGATIVE_BODY,
    OCC_CONSTRAINT_POSITIVE,
    OCC_CONSTRAINT_NEGATIVE,
    OCC_WEAK_POSITIVE,
    OCC_WEAK_NEGATIVE,
    OCC_KINDS
};
constexpr uint32_t OCC_RULE_KINDS = 3;

// Per atom, one cache line: its OCC_KINDS starts and the end of its last
// list, then what an event of the atom reads besides its lists, so that
// the line fetched when the event is queued is all the handler reads of
// the atom itself: where its constraint entries lie (positive, negated,
// end; positions in CONSTRAINT_COUNTERS' entries), its flags, and for an
// element of some aggregate the aggregates it is in (the first one's id,
// then where the others lie in GENERATOR_AGGREGATES::moreElements).
constexpr uint32_t OCC_CONSTRAINT_ENTRIES = OCC_KINDS + 1;
constexpr uint32_t OCC_FLAGS = OCC_CONSTRAINT_ENTRIES + 3;
constexpr uint32_t OCC_ELEMENTS = OCC_FLAGS + 1;
constexpr uint32_t OCC_STRIDE = 16;
static_assert(OCC_ELEMENTS + 3 <= OCC_STRIDE);
enum OCC_FLAG : uint32_t {
    OF_AGGREGATE_ATOM = 1,            // an aggregate atom
    OF_ELEMENT = 2,                   // an element of some aggregate
    OF_DISJUNCTIVE_CYCLE = 4,         // as inDisjunctiveCycle
    OF_LONG_CONSTRAINT = 8,           // its positive literal's entries include a longer constraint's
    OF_LONG_NEGATED_CONSTRAINT = 16,  // so do its negated literal's
    OF_COUNT_ELEMENT = 32,            // the first aggregate it is an element of is a "#count"
};

// The lists of one atom, read once by an event handler.
struct ATOM_OCCURRENCES {
    const int32_t* items;
    const uint32_t* start;  // the atom's line: OCC_KINDS starts, the end, and the rest
    std::span<const int32_t> operator[](OCC_KIND kind) const {
        return {items + start[kind], items + start[kind + 1]};
    }
    bool flag(OCC_FLAG f) const { return (start[OCC_FLAGS] & f) != 0; }
    // The constraint entries of the atom's positive (negated) literal.
    uint32_t entriesBegin(bool negative) const { return start[OCC_CONSTRAINT_ENTRIES + negative]; }
    uint32_t entriesEnd(bool negative) const { return start[OCC_CONSTRAINT_ENTRIES + negative + 1]; }
};

struct OCC_BLOCK {
    std::vector<uint32_t, BLOCK_ALIGNED<uint32_t, OCC_STRIDE * sizeof(uint32_t)>> start;  // OCC_STRIDE per atom
    // OCC_RULE_KINDS per atom: absolute positions; empty without
    // unfounded-set checking, which alone puts rules in front.
    std::vector<uint32_t> split;
    HUGE_VECTOR<int32_t> items;
    size_t at(ATOM_ID atom, uint32_t kind) const { return atom.index() * OCC_STRIDE + kind; }
    ATOM_OCCURRENCES of(ATOM_ID atom) const { return {items.data(), start.data() + at(atom, 0)}; }
    ATOM_OCCURRENCES of(int atom) const { return of(ATOM_ID(atom)); }
    bool flag(ATOM_ID atom, OCC_FLAG f) const { return (start[at(atom, OCC_FLAGS)] & f) != 0; }
    void setFlag(ATOM_ID atom, OCC_FLAG f) { start[at(atom, OCC_FLAGS)] |= f; }
};

// One kind of list of the block, read as a list per atom.
class OCC_LIST {
public:
    OCC_LIST(const OCC_BLOCK& lists, OCC_KIND listKind) : block(lists), kind(listKind) {}
    const int32_t* begin(ATOM_ID a) const { return block.items.data() + block.start[block.at(a, kind)]; }
    const int32_t* end(ATOM_ID a) const { return block.items.data() + block.start[block.at(a, kind) + 1]; }
    const int32_t* frontEnd(ATOM_ID a) const {
        if (block.split.empty()) return begin(a);
        return block.items.data() + block.split[a.index() * OCC_RULE_KINDS + kind];
    }
    uint32_t count(ATOM_ID a) const {
        size_t i = block.at(a, kind);
        return block.start[i + 1] - block.start[i];
    }
    const int32_t* begin(int a) const { return begin(ATOM_ID(a)); }
    const int32_t* end(int a) const { return end(ATOM_ID(a)); }
    const int32_t* frontEnd(int a) const { return frontEnd(ATOM_ID(a)); }
    uint32_t count(int a) const { return count(ATOM_ID(a)); }

private:
    const OCC_BLOCK& block;
    OCC_KIND kind;
};
