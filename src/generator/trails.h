// The undo trails of the search. The counter and flag trails keep what
// the search changes in place: each entry is the old value of one word (or
// the id of one flag set), with level markers only for levels at which
// something was recorded, so that undoing a level costs exactly the
// changes made in it. The value trail's entry is the assignment's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "generator/ids.h"
#include "generator/stack.h"

// The trail of the rule, constraint and support counters: 8 bytes an
// entry, (slot, old value). A slot names one of up to four counter arrays
// (its top bits) and the 32-bit word in it; level markers, only for levels
// at which something was recorded, have the slot MARKER and the level as
// value.
class COUNTER_TRAIL {
public:
    static constexpr uint32_t INDEX_BITS = 30;
    static constexpr uint32_t ARRAYS = 1u << (32 - INDEX_BITS);
    // Words one array may hold (the last index would look like a marker).
    static constexpr uint64_t WORD_LIMIT = (uint64_t{1} << INDEX_BITS) - 1;
    static constexpr uint32_t MARKER = UINT32_MAX;

    void setArray(uint32_t array, int32_t* base) { bases[array] = base; }
    void push(uint32_t array, int32_t* address, int searchLevel) {
        while (level < searchLevel) entries.push_back({MARKER, ++level});
        entries.push_back({array << INDEX_BITS | static_cast<uint32_t>(address - bases[array]), *address});
    }
    void undoTo(int target) {
        if (level <= target) return;
        constexpr uint32_t mask = (1u << INDEX_BITS) - 1;
        // A walk over locals, the entries shrunk once at the end.
        const ENTRY* begin = entries.data();
        const ENTRY* p = begin + entries.size();
        while (p != begin) {
            ENTRY e = *--p;
            if (e.slot != MARKER)
                bases[e.slot >> INDEX_BITS][e.slot & mask] = e.value;
            else if (e.value == target + 1)
                break;
        }
        entries.resize(static_cast<size_t>(p - begin));
        level = target;
    }
    void clear() {
        entries.clear();
        level = -1;
    }

private:
    struct ENTRY {
        uint32_t slot;
        int32_t value;
    };
    STACK<ENTRY> entries;
    int32_t* bases[ARRAYS] = {};
    int level = -1;
};

// The arrays of the generator's two counter trails: the 16-bit rule and
// constraint counters and the weak constraints' states, then the support
// counters and the weak constraints' one-open lists. Constants, so that a
// push names its array without a load.
enum : uint32_t { T16_RULES = 0, T16_CONSTRAINTS, T16_WEAK };
enum : uint32_t { T32_SUPPORT = 0, T32_WEAK_LIST };

// Flags that only go from 0 to 1 while the search goes down: the trail
// holds the ids whose flag was set, with level markers (the id ~level)
// only for levels at which something was set.
template <class ID>
class FLAG_TRAIL {
public:
    void push(ID id, int searchLevel) {
        mark(searchLevel);
        put(id);
    }
    // The markers up to the level and room for `more` ids after them: the
    // caller writes candidates there and commits the ones it keeps.
    ID* room(int searchLevel, size_t more) {
        mark(searchLevel);
        if (entries.size() - top < more) entries.resize(std::max<size_t>(64, 2 * (top + more)));
        return entries.data() + top;
    }
    void commit(size_t kept) { top += kept; }
    void undoTo(int target, ID_VECTOR<ID, uint8_t>& flags) {
        if (level <= target) return;
        // `top` and the flags in locals: the flag bytes could alias them.
        uint8_t* f = flags.data();
        const ID* base = entries.data();
        size_t t = top;
        while (t > 0) {
            ID e = base[--t];
            if (e.valid())
                f[e.index()] = 0;
            else if (~e.value() == target + 1)
                break;
        }
        top = t;
        level = target;
    }
    void clear() {
        entries.clear();
        top = 0;
        level = -1;
    }

private:
    void mark(int searchLevel) {
        while (level < searchLevel) put(ID(~++level));
    }
    void put(ID e) {
        if (top == entries.size()) entries.resize(std::max<size_t>(64, 2 * top));
        entries[top++] = e;
    }
    std::vector<ID> entries;  // the first `top` are in use
    size_t top = 0;
    int level = -1;
};

// One entry of the value trail: an atom and the value it had before, or,
// without an atom, the marker of a level opened.
struct VALUE_CHANGE {
    ATOM_ID atom;
    int32_t oldValue;
    bool marker() const { return !atom.valid(); }
};
inline constexpr VALUE_CHANGE LEVEL_MARKER{ATOM_ID(-1), 0};
using VALUE_TRAIL = STACK<VALUE_CHANGE>;
