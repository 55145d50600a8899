// The instantiator's working sets of ground atoms (the interpretation being
// built, the previous and the current semi-naive delta), the argument
// indices over them and the per-predicate distinct-value statistics.
//
// Membership is one byte of flags per pool handle; the atoms of one
// predicate in one part are a vector of handles that is sorted (in atom
// order) lazily, when somebody scans it.
#pragma once

#include <cstdint>
#include <vector>

#include "program/ground.h"

namespace grounding {

// Membership flags per handle.
enum : uint8_t {
    IN_I_TRUE = 1,
    IN_I_UNDEFINED = 2,
    // The two delta sets: set s has its true flag at 4 << (2s) and its
    // undefined flag at 8 << (2s).
    IN_SET0_TRUE = 4,
    IN_SET0_UNDEFINED = 8,
    IN_SET1_TRUE = 16,
    IN_SET1_UNDEFINED = 32,
};

extern std::vector<uint8_t> MEMBERSHIP;

inline uint8_t memberFlags(uint32_t h) { return h < MEMBERSHIP.size() ? MEMBERSHIP[h] : 0; }
inline void setFlag(uint32_t h, uint8_t f) {
    if (h >= MEMBERSHIP.size()) MEMBERSHIP.resize(std::max<size_t>(h + 1, MEMBERSHIP.size() * 2 + 1024), 0);
    MEMBERSHIP[h] |= f;
}
inline void clearFlag(uint32_t h, uint8_t f) {
    if (h < MEMBERSHIP.size()) MEMBERSHIP[h] &= static_cast<uint8_t>(~f);
}

// Order of TERMs as atoms compare them: kind, then index or integer value.
inline uint64_t termOrderKey(const TERM& t) {
    if (t.kind == TERM_NULL) return static_cast<uint64_t>(TERM_NULL) << 32;
    uint32_t v = t.kind == TERM_INTEGER ? static_cast<uint32_t>(INTEGER_TABLE.key(t.value)) : static_cast<uint32_t>(t.value);
    return (static_cast<uint64_t>(static_cast<uint32_t>(t.kind)) << 32) | v;
}
// Identity of a TERM (integers are interned, so the index decides).
inline uint64_t termKey(const TERM& t) {
    if (t.kind == TERM_NULL) return static_cast<uint64_t>(TERM_NULL) << 32;
    return (static_cast<uint64_t>(static_cast<uint32_t>(t.kind)) << 32) | static_cast<uint32_t>(t.value);
}

bool handleLess(uint32_t a, uint32_t b);

// The atoms of one predicate in one part.
struct PART_LIST {
    std::vector<uint32_t> atoms;
    uint32_t sortedPrefix = 0;
    bool hasDead = false;
};

// A true part and an undefined part, per predicate.
struct WORKSET {
    uint8_t trueFlag = 0;
    uint8_t undefinedFlag = 0;
    std::vector<PART_LIST> trueAtoms;
    std::vector<PART_LIST> undefinedAtoms;
    std::vector<int> touched;  // predicates that got atoms since the last clear
    std::vector<uint8_t> isTouched;

    void init(uint8_t t, uint8_t u, int predicates);
    void touch(int p);
    bool containsTrue(uint32_t h) const { return memberFlags(h) & trueFlag; }
    bool containsUndefined(uint32_t h) const { return memberFlags(h) & undefinedFlag; }
    // Inserted when new.
    bool addTrue(uint32_t h);
    bool addUndefined(uint32_t h);
    // Moves an atom from the undefined to the true part.
    bool makeTrue(uint32_t h);
    void removeUndefined(uint32_t h);
    void clear();
    // The live atoms of a part in atom order.
    const std::vector<uint32_t>& sortedTrue(int p) { return sorted(trueAtoms, p, trueFlag); }
    const std::vector<uint32_t>& sortedUndefined(int p) { return sorted(undefinedAtoms, p, undefinedFlag); }
    size_t countTrue(int p) const;

private:
    const std::vector<uint32_t>& sorted(std::vector<PART_LIST>& lists, int p, uint8_t flag);
};

// Hash multimap from a TERM to atoms, equal keys in insertion order. An
// entry whose atom has left the indexed part is skipped by the readers.
struct INDEX_TABLE {
    static constexpr uint32_t NONE = UINT32_MAX;
    std::vector<uint64_t> slotKey;
    std::vector<uint32_t> slotHead;
    std::vector<uint32_t> slotTail;
    std::vector<uint32_t> entryAtom;
    std::vector<uint32_t> entryNext;
    uint32_t usedSlots = 0;

    void insert(uint64_t key, uint32_t atom);
    uint32_t first(uint64_t key) const;
    void clear();
    size_t memory() const;

private:
    void grow();
};

// Index classes: 1 on EDB, 2 on I, 3 on I and Delta.
enum INDEX_KIND { INDEX_ON_EDB = 1, INDEX_ON_I = 2, INDEX_ON_I_DELTANF = 3 };

struct PREDICATE_INDEX {
    int kind = 0;
    int arity = 0;
    std::vector<uint8_t> state;           // per position: 0, 1, 2 or 3
    std::vector<INDEX_TABLE> tables[4];   // parts 1..4 at 0..3 (EDB uses 0)
    PREDICATE_INDEX(int k, int n);
    INDEX_TABLE* table(int part, int position);
};

// Small open-addressing set of 32-bit values.
struct VALUE_SET {
    std::vector<uint32_t> slots;  // value + 1, 0 empty
    uint32_t count = 0;
    bool insert(uint32_t v);
    bool contains(uint32_t v) const;
    void clear() {
        slots.clear();
        count = 0;
    }
};

}  // namespace grounding
