/*
 * Keeps the atoms of a grounding step in true and undefined lists per predicate, and provides the
 * hash structures for looking atoms up by key. Membership is decided by flag bits in a shared
 * array, while the lists only record handles and may lag behind it. Adding appends unsorted and
 * removing just marks the list; sorted() does the pending filtering and sorting when a list is
 * read. The hash tables use linear probing over a power-of-two number of slots and grow before
 * they fill up, which is what ends each probe.
 */
#include "instantiator/workset.h"

#include <algorithm>

namespace grounding {

// Shared by the working sets, which tell their atoms apart by their own flag bits.
std::vector<uint8_t> MEMBERSHIP;

// Orders by arity first, then by the first argument whose order key differs, so p(9) comes before
// p(1,2). Predicates are not compared, so both handles should belong to the same one.
bool handleLess(uint32_t a, uint32_t b) {
    const ATOM_POOL& pool = ATOM_POOL_INSTANCE;
    uint32_t n = pool.arity(a), m = pool.arity(b);
    if (n != m) return n < m;
    POOLED_ARGUMENTS x = pool.args(a);
    POOLED_ARGUMENTS y = pool.args(b);
    for (uint32_t i = 0; i < n; ++i) {
        if (x[i].kind == y[i].kind && x[i].value == y[i].value) continue;
        uint64_t kx = termOrderKey(x[i]), ky = termOrderKey(y[i]);
        if (kx != ky) return kx < ky;
    }
    return false;
}

// Replaces the lists without taking back flags in MEMBERSHIP; a set that still holds atoms needs
// clear() first.
void WORKSET::init(uint8_t t, uint8_t u, int predicates) {
    trueFlag = t;
    undefinedFlag = u;
    trueAtoms.assign(static_cast<size_t>(predicates), PART_LIST());
    undefinedAtoms.assign(static_cast<size_t>(predicates), PART_LIST());
    isTouched.assign(static_cast<size_t>(predicates), 0);
    touched.clear();
}

// Must run before a list of p is indexed, as p may lie beyond the count given to init(). Growing
// can move the lists, so references from sorted() do not survive it.
void WORKSET::touch(int p) {
    size_t q = static_cast<size_t>(p);
    if (q >= isTouched.size()) {
        size_t n = q + 1;
        trueAtoms.resize(n);
        undefinedAtoms.resize(n);
        isTouched.resize(n, 0);
    }
    if (!isTouched[q]) {
        isTouched[q] = 1;
        touched.push_back(p);
    }
}

bool WORKSET::addTrue(uint32_t h) {
    if (memberFlags(h) & trueFlag) return false;
    int p = ATOM_POOL_INSTANCE.predicate(h);
    touch(p);
    setFlag(h, trueFlag);
    trueAtoms[static_cast<size_t>(p)].atoms.push_back(h);
    return true;
}

bool WORKSET::addUndefined(uint32_t h) {
    if (memberFlags(h) & undefinedFlag) return false;
    int p = ATOM_POOL_INSTANCE.predicate(h);
    touch(p);
    setFlag(h, undefinedFlag);
    undefinedAtoms[static_cast<size_t>(p)].atoms.push_back(h);
    return true;
}

void WORKSET::removeUndefined(uint32_t h) {
    if (!(memberFlags(h) & undefinedFlag)) return;
    clearFlag(h, undefinedFlag);
    // The handle stays in the list until sorted() filters it out, which avoids a search here.
    undefinedAtoms[static_cast<size_t>(ATOM_POOL_INSTANCE.predicate(h))].hasDead = true;
}

bool WORKSET::makeTrue(uint32_t h) {
    removeUndefined(h);
    return addTrue(h);
}

// Costs only the touched predicates. The flags are found through the lists, so they must be
// cleared before the lists are replaced.
void WORKSET::clear() {
    for (int p : touched) {
        size_t q = static_cast<size_t>(p);
        for (uint32_t h : trueAtoms[q].atoms) clearFlag(h, trueFlag);
        for (uint32_t h : undefinedAtoms[q].atoms) clearFlag(h, undefinedFlag);
        trueAtoms[q] = PART_LIST();
        undefinedAtoms[q] = PART_LIST();
        isTouched[q] = 0;
    }
    touched.clear();
}

size_t WORKSET::countTrue(int p) const {
    size_t q = static_cast<size_t>(p);
    if (q >= trueAtoms.size()) return 0;
    // Exact without filtering, since removal only concerns undefined atoms.
    return trueAtoms[q].atoms.size();
}

// Of 10 atoms with a sorted prefix of 6, losing those at positions 2 and 7 leaves 8 with a prefix
// of 5; then only the last 3 are sorted and merged in.
const std::vector<uint32_t>& WORKSET::sorted(std::vector<PART_LIST>& lists, int p, uint8_t flag) {
    static const std::vector<uint32_t> none;
    size_t q = static_cast<size_t>(p);
    if (p < 0 || q >= lists.size()) return none;
    PART_LIST& l = lists[q];
    if (l.hasDead) {
        // Drop atoms that left the part; a moved atom never comes back to
        // the same part, so a plain filter keeps the sorted prefix sorted.
        size_t w = 0, prefix = 0;
        for (size_t r = 0; r < l.atoms.size(); ++r) {
            if (memberFlags(l.atoms[r]) & flag) {
                if (r < l.sortedPrefix) ++prefix;
                l.atoms[w++] = l.atoms[r];
            }
        }
        l.atoms.resize(w);
        l.sortedPrefix = static_cast<uint32_t>(prefix);
        l.hasDead = false;
    }
    if (l.sortedPrefix < l.atoms.size()) {
        auto mid = l.atoms.begin() + l.sortedPrefix;
        sortHandlesInAtomOrder(l.atoms.data() + l.sortedPrefix, l.atoms.data() + l.atoms.size());
        // The merge needs both halves ordered by handleLess, so sortHandlesInAtomOrder has to
        // agree with it.
        if (l.sortedPrefix > 0) std::inplace_merge(l.atoms.begin(), mid, l.atoms.end(), handleLess);
        l.sortedPrefix = static_cast<uint32_t>(l.atoms.size());
    }
    return l.atoms;
}

namespace {
// Folds the high bits down, because callers mask off all but the low ones.
inline uint32_t mixKey(uint64_t k) {
    k ^= k >> 29;
    k *= 0xbf58476d1ce4e5b9ULL;
    k ^= k >> 32;
    return static_cast<uint32_t>(k);
}
}  // namespace

void INDEX_TABLE::grow() {
    size_t cap = slotKey.empty() ? 16 : slotKey.size() * 2;
    std::vector<uint64_t> oldKey;
    std::vector<uint32_t> oldHead, oldTail;
    oldKey.swap(slotKey);
    oldHead.swap(slotHead);
    oldTail.swap(slotTail);
    slotKey.assign(cap, 0);
    slotHead.assign(cap, NONE);
    slotTail.assign(cap, NONE);
    uint32_t mask = static_cast<uint32_t>(cap - 1);
    // Only the slots move; the chains in entryNext are linked by entry number and stay valid. Old
    // keys are distinct, so a free slot is all that is searched for.
    for (size_t i = 0; i < oldKey.size(); ++i) {
        if (oldHead[i] == NONE) continue;
        uint32_t s = mixKey(oldKey[i]) & mask;
        while (slotHead[s] != NONE) s = (s + 1) & mask;
        slotKey[s] = oldKey[i];
        slotHead[s] = oldHead[i];
        slotTail[s] = oldTail[i];
    }
}

void INDEX_TABLE::insert(uint64_t key, uint32_t atom) {
    // Keeps at most three quarters of the slots used: with 12 of 16 taken, the next insert doubles
    // to 32, even if its key is already there.
    if ((usedSlots + 1) * 4 > slotKey.size() * 3) grow();
    uint32_t mask = static_cast<uint32_t>(slotKey.size() - 1);
    uint32_t s = mixKey(key) & mask;
    while (slotHead[s] != NONE && slotKey[s] != key) s = (s + 1) & mask;
    uint32_t e = static_cast<uint32_t>(entryAtom.size());
    entryAtom.push_back(atom);
    entryNext.push_back(NONE);
    if (slotHead[s] == NONE) {
        slotKey[s] = key;
        slotHead[s] = e;
        slotTail[s] = e;
        ++usedSlots;
    } else {
        // Appending at the tail makes a walk from first() meet the atoms in insertion order.
        entryNext[slotTail[s]] = e;
        slotTail[s] = e;
    }
}

uint32_t INDEX_TABLE::first(uint64_t key) const {
    if (slotKey.empty()) return NONE;
    uint32_t mask = static_cast<uint32_t>(slotKey.size() - 1);
    for (uint32_t s = mixKey(key) & mask;; s = (s + 1) & mask) {
        if (slotHead[s] == NONE) return NONE;
        if (slotKey[s] == key) return slotHead[s];
    }
}

void INDEX_TABLE::clear() {
    // The head alone marks a slot as used, so stale keys and tails can stay and the capacity is
    // reused.
    std::fill(slotHead.begin(), slotHead.end(), NONE);
    usedSlots = 0;
    entryAtom.clear();
    entryNext.clear();
}

size_t INDEX_TABLE::memory() const {
    // A slot takes 8 + 4 + 4 bytes and an entry 4 + 4, taking the parallel vectors to have equal
    // capacity.
    return slotKey.capacity() * 16 + entryAtom.capacity() * 8;
}

PREDICATE_INDEX::PREDICATE_INDEX(int k, int n) : kind(k), arity(n), state(static_cast<size_t>(n), 0) {
    int parts = k == INDEX_ON_I_DELTANF ? 4 : k == INDEX_ON_I ? 2 : 1;
    for (int i = 0; i < parts; ++i) tables[i].resize(static_cast<size_t>(n));
}

INDEX_TABLE* PREDICATE_INDEX::table(int part, int position) {
    // Parts count from 1, except that an EDB index has a single group and ignores part. A group
    // the constructor left empty gives nullptr.
    int slot = kind == INDEX_ON_EDB ? 0 : part - 1;
    if (slot < 0 || slot > 3 || tables[slot].empty()) return nullptr;
    return &tables[slot][static_cast<size_t>(position)];
}

bool VALUE_SET::insert(uint32_t v) {
    // At most half the slots are filled, so 8 values in 16 slots trigger doubling. Values are
    // stored plus one because 0 marks a free slot; v must therefore be below the largest uint32_t.
    if ((count + 1) * 2 > slots.size()) {
        std::vector<uint32_t> old;
        old.swap(slots);
        slots.assign(old.empty() ? 16 : old.size() * 2, 0);
        count = 0;
        for (uint32_t x : old)
            if (x) insert(x - 1);
    }
    uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
    for (uint32_t s = mixKey(v) & mask;; s = (s + 1) & mask) {
        if (slots[s] == 0) {
            slots[s] = v + 1;
            ++count;
            return true;
        }
        if (slots[s] == v + 1) return false;
    }
}

bool VALUE_SET::contains(uint32_t v) const {
    if (slots.empty()) return false;
    uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
    for (uint32_t s = mixKey(v) & mask;; s = (s + 1) & mask) {
        if (slots[s] == 0) return false;
        if (slots[s] == v + 1) return true;
    }
}

}  // namespace grounding
