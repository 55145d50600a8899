/*
 * Stores ground atoms, rules and constraints compactly and gives each distinct atom one handle, so
 * that the rest of the program can compare and collect atoms as integers. An atom is interned in
 * the pool first, and its handle then goes into an atom set or gets a number from the atom table;
 * ground bodies and heads hold those numbers, not handles. The pool, the table and the sets share
 * the one global pool, so a handle means the same atom in each. Rules and constraints are packed
 * into byte blocks as they are added and are later walked or moved out into plain vectors, in the
 * same order. Handles and numbers are not reused, and a frozen table refuses new numbers.
 */
#include "program/ground.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>

#include "program/aggregate.h"
#include "program/errors.h"

ATOM_POOL ATOM_POOL_INSTANCE;
GROUND_ATOM_TABLE_T GROUND_ATOM_TABLE;
// INTERPRETATION sizes its value vector from this count when it is constructed, so the count has
// to be set by then.
int GROUND_ATOM_COUNT = 0;
int GROUND_ATOM_LIMIT = 0;
ATOMSET EDB;
ATOMSET_INTERPRETATION GROUND_INTERPRETATION;
std::vector<GROUND_RULE> GROUND_RULES;
std::vector<GROUND_CONSTRAINT> GROUND_CONSTRAINTS;
GROUND_CONSTRAINT_STORE GROUND_CONSTRAINT_BUFFER;
GROUND_RULE_STORE GROUND_RULE_BUFFER;
std::vector<GROUND_WEAK_CONSTRAINT> GROUND_WEAK_CONSTRAINTS;
std::vector<GROUND_WEAK_CONSTRAINT> VIOLATED_WEAK_CONSTRAINTS;
int HIGHEST_WEAK_LEVEL = 0;

// Standard output is flushed first so that results already produced appear before the message.
[[noreturn]] void groundLimitExceeded(const char* what) {
    std::cout.flush();
    std::cerr << "Error: too many " << what << " (at most " << MAX_GROUND_ATOMS << ")." << std::endl;
    exitProgram(1);
}

namespace {

// Each step can be undone (a shifted xor, or a product with an odd number), so two different
// inputs stay different. Both ends of the result are used: home() scales by the high bits, and the
// tag in a slot keeps the low ones.
uint32_t mix(uint32_t h) {
    // Spread the low bits: the table masks the hash, and the name hash
    // alone clusters badly for consecutive constants.
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}
[[noreturn]] void packedTermLimitExceeded() {
    std::cout.flush();
    std::cerr << "Error: too many distinct terms in ground atoms (at most " << MAX_PACKED_TERM_VALUE + 1
              << " of a kind)." << std::endl;
    exitProgram(1);
}
}  // namespace

// The null constant skips the range check because packedWord ignores its value. For another term
// of kind k with value 5 the word is 5 * 8 + k.
uint32_t packTerm(const TERM& t) {
    bool fits = t.kind >= 0 && t.kind <= TERM_FUNCTIONAL && t.value >= 0 && t.value <= MAX_PACKED_TERM_VALUE;
    if (t.kind != TERM_NULL && !fits) packedTermLimitExceeded();
    return packedWord(t);
}

// The hash of an ordinary atom runs over its arguments' packed words, so
// that a rehash reads them from the pool as they are. A term that cannot
// be packed gets a word all the same (it is in no atom: packTerm refuses
// it when it would be pooled).
uint32_t ATOM_POOL::hashOf(int predicate, const TERM* args, uint32_t n) {
    // These steps have to match hashOfWords exactly: a lookup hashes terms here, while a rehash
    // hashes the stored words there. If the two differed, atoms would no longer be found once the
    // table had grown.
    uint32_t h = hashStart(predicate);
    for (uint32_t i = 0; i < n; ++i) h = hashStep(h, packedWord(args[i]));
    return mix(h);
}

uint32_t ATOM_POOL::hashOfWords(int predicate, const uint32_t* words, uint32_t n) {
    uint32_t h = hashStart(predicate);
    for (uint32_t i = 0; i < n; ++i) h = hashStep(h, words[i]);
    return mix(h);
}

// Covers both guards with their inclusiveness, the function's kind and the elements of its set in
// the set's own order. A missing function or set adds nothing. Atoms that ATOM::compare finds
// equal must hash equally here, or lookupAggregate would miss the first and a second handle would
// be made.
uint32_t ATOM_POOL::hashAggregate(const ATOM& a) const {
    const AGGREGATE_ATOM& g = *a.aggregate;
    uint32_t h = static_cast<uint32_t>(a.predicate) * 0x9e3779b9U;
    h = 5 * h + hashTerm(g.lowerGuard) + static_cast<uint32_t>(g.lowerInclusive);
    h = 5 * h + hashTerm(g.upperGuard) + static_cast<uint32_t>(g.upperInclusive) * 7U;
    if (const AGGREGATEFUNCTION* f = g.functionObject()) {
        h = 5 * h + static_cast<uint32_t>(f->kind);
        if (const GROUND_SET* s = f->set()) {
            for (const auto& [t, atom] : *s) h = 5 * h + hashTerm(t) + static_cast<uint32_t>(atom);
        }
    }
    return mix(h);
}

// The hash an atom was interned under; aggregateAt walks aggHandles_
// along increasing handles.
uint32_t ATOM_POOL::hashOfAtom(uint32_t h, size_t& aggregateAt) const {
    // The caller starts the counter at 0 and asks for handles in ascending order. The search only
    // moves forward, so a smaller aggregate handle asked for later would run off the end of the
    // list.
    if (isAggregate(h)) {
        while (aggHandles_[aggregateAt] != h) ++aggregateAt;
        return aggHashes_[aggregateAt];
    }
    return hashOfWords(pred_[h], terms_.data() + start_[h], arity(h));
}

// The hashes are computed anew from the atoms, read in order, so the pool
// stores no hash per atom and never holds old and new slots at once.
void ATOM_POOL::rehash(size_t cap, uint32_t atoms) {
    if (cap > UINT32_MAX) groundLimitExceeded("ground atoms");
    // Assigning an empty table frees the old slots before the new ones are requested; with the
    // next line alone, the new block would be allocated while the old one was still held.
    slots_ = ZEROED_ARRAY<uint32_t>();
    slots_ = ZEROED_ARRAY<uint32_t>(cap);
    // cap_ and handleBits_ must be set before any slot is filled, since home() and slotOf() depend
    // on them. With 1024 slots handleBits_ becomes 10: at most 767 atoms fit under the load limit,
    // so handle plus one fits in 10 bits and 22 remain for the hash tag.
    cap_ = static_cast<uint32_t>(cap);
    // Handles stay below the number of slots, so these bits hold any handle plus one.
    handleBits_ = 0;
    while (handleBits_ < 32 && (uint64_t{1} << handleBits_) < cap) ++handleBits_;
    size_t aggregateAt = 0;
    // Only handles below `atoms` are entered; the caller places any newer one itself.
    for (uint32_t h = 0; h < atoms; ++h) insertSlot(hashOfAtom(h, aggregateAt), h);
}

// Sizes run 1024, 1536, 2304 and so on. The atom just being appended is left out because, if it is
// an aggregate, its hash is not recorded in aggHashes_ yet.
void ATOM_POOL::grow(uint32_t atoms) {
    rehash(slots_.empty() ? MIN_SLOTS : slots_.size() + slots_.size() / 2, atoms);
}

// For n = 1000 an empty pool gets 1536 slots, since 1024 would exceed the load of 3/4. start_
// needs one entry more than there are atoms, for its leading 0. The argument words are not
// reserved, as their number does not follow from n.
void ATOM_POOL::reserve(size_t n) {
    if (!overLoaded(n, slots_.size())) return;
    size_t cap = slots_.empty() ? MIN_SLOTS : slots_.size();
    while (overLoaded(n, cap)) cap += cap / 2;
    pred_.reserve(n);
    start_.reserve(n + 1);
    rehash(cap, size());
}

// Makes no test for an equal atom, so the caller must know that it is absent. The load limit
// leaves free slots, which is what ends the loop.
void ATOM_POOL::insertSlot(uint32_t hash, uint32_t h) {
    uint32_t i = home(hash);
    while (slots_[i] != 0) i = nextSlot(i);
    slots_[i] = slotOf(hash, h);
}

int64_t ATOM_POOL::lookup(uint32_t hash, int predicate, const TERM* args, uint32_t n, uint32_t* emptySlot) const {
    // Without slots there is nothing to probe. The slot number 0 given here is not written to: an
    // empty table counts as overloaded for any number of atoms, so append grows it and probes
    // again.
    if (slots_.empty()) {
        *emptySlot = 0;
        return -1;
    }
    for (uint32_t i = home(hash);; i = nextSlot(i)) {
        uint32_t slot = slots_[i];
        if (slot == 0) {
            *emptySlot = i;
            return -1;
        }
        // A matching tag makes equality likely but does not prove it, so the atom itself is
        // compared below.
        if (!slotHashMatches(slot, hash)) continue;
        uint32_t h = slotHandle(slot);
        // An aggregate atom is pooled with no argument words and would otherwise pass for an
        // ordinary atom of arity 0 with the same predicate.
        if (pred_[h] != predicate || isAggregate(h) || arity(h) != n) continue;
        POOLED_ARGUMENTS a = this->args(h);
        bool same = true;
        for (uint32_t k = 0; k < n; ++k)
            if (!(a[k] == args[k])) {
                same = false;
                break;
            }
        if (same) return h;
    }
}

int64_t ATOM_POOL::lookupAggregate(uint32_t hash, const ATOM& a, uint32_t* emptySlot) const {
    if (slots_.empty()) {
        *emptySlot = 0;
        return -1;
    }
    for (uint32_t i = home(hash);; i = nextSlot(i)) {
        uint32_t slot = slots_[i];
        if (slot == 0) {
            *emptySlot = i;
            return -1;
        }
        if (!slotHashMatches(slot, hash)) continue;
        uint32_t h = slotHandle(slot);
        if (pred_[h] != a.predicate || !isAggregate(h)) continue;
        if (ATOM::compare(aggregateAtom(h), a) == 0) return h;
    }
}

// The caller must have looked the atom up and found it absent, with `slot` the free slot where
// that search ended. start_ receives the end of the new atom's arguments, which is also the start
// of the next: arities 2, 0 and 3 give 0, 2, 2, 5.
uint32_t ATOM_POOL::append(uint32_t hash, uint32_t slot, int predicate, const TERM* args, uint32_t n) {
    uint32_t h = static_cast<uint32_t>(pred_.size());
    for (uint32_t k = 0; k < n; ++k) terms_.push_back(packTerm(args[k]));
    pred_.push_back(predicate);
    start_.push_back(static_cast<uint32_t>(terms_.size()));
    // Growing rebuilds the table, so the slot from the earlier search no longer means anything and
    // the new atom is placed by a fresh probe.
    if (overLoaded(pred_.size(), slots_.size())) {
        grow(h);
        insertSlot(hash, h);
    } else {
        slots_[slot] = slotOf(hash, h);
    }
    return h;
}

// Also records an atom without arguments under its predicate, so that findNullary answers without
// hashing. The list at least doubles when it grows, and the entries added are -1, meaning not
// interned.
uint32_t ATOM_POOL::appendOrdinary(uint32_t hash, uint32_t slot, int predicate, const TERM* args, uint32_t n) {
    uint32_t h = append(hash, slot, predicate, args, n);
    if (n == 0 && predicate >= 0) {
        size_t p = static_cast<size_t>(predicate);
        if (p >= nullary_.size()) nullary_.resize(std::max(p + 1, nullary_.size() * 2), -1);
        nullary_[p] = static_cast<int32_t>(h);
    }
    return h;
}

uint32_t ATOM_POOL::insertNew(uint32_t hash, int predicate, const TERM* args, uint32_t n) {
    uint32_t slot = 0;
    int64_t found = lookup(hash, predicate, args, n, &slot);
    if (found >= 0) return static_cast<uint32_t>(found);
    return appendOrdinary(hash, slot, predicate, args, n);
}

uint32_t ATOM_POOL::intern(int predicate, const TERM* args, uint32_t n) {
    if (n == 0) {
        int64_t found = findNullary(predicate);
        if (found >= 0) return static_cast<uint32_t>(found);
    }
    return insertNew(hashOf(predicate, args, n), predicate, args, n);
}

// Changes nothing in the pool. When an atom without arguments is found directly, hash and slot
// stay 0; the intern that takes the probe tests `found` first and does not read them.
ATOM_POOL::PROBE ATOM_POOL::probe(int predicate, const TERM* args, uint32_t n) const {
    PROBE r;
    r.poolSize = size();
    r.slotCount = slots_.size();
    if (n == 0) {
        r.found = findNullary(predicate);
        if (r.found >= 0) return r;
    }
    r.hash = hashOf(predicate, args, n);
    r.found = lookup(r.hash, predicate, args, n, &r.slot);
    return r;
}

// If the pool has changed since, the hash still holds, because it does not depend on the table's
// size, but the search is repeated: the slot may be taken, or the same atom may have been added.
// The slot count is compared as well because reserve() can rebuild the table without adding an
// atom.
uint32_t ATOM_POOL::intern(const PROBE& at, int predicate, const TERM* args, uint32_t n) {
    if (at.found >= 0) return static_cast<uint32_t>(at.found);
    // Nothing was added since the probe: its free slot is still free.
    if (size() == at.poolSize && slots_.size() == at.slotCount) return appendOrdinary(at.hash, at.slot, predicate, args, n);
    return insertNew(at.hash, predicate, args, n);
}

int64_t ATOM_POOL::findNullary(int predicate) const {
    size_t p = static_cast<size_t>(predicate);
    return predicate >= 0 && p < nullary_.size() ? nullary_[p] : -1;
}

uint32_t ATOM_POOL::intern(const ATOM& a) {
    if (!a.aggregate) return intern(a.predicate, a.arguments.data(), static_cast<uint32_t>(a.arguments.size()));
    uint32_t hash = hashAggregate(a);
    uint32_t slot = 0;
    int64_t found = lookupAggregate(hash, a, &slot);
    if (found >= 0) return static_cast<uint32_t>(found);
    uint32_t h = append(hash, slot, a.predicate, nullptr, 0);
    // Handles only grow, so this resize does not shrink the bits. Handle 130 needs three words and
    // sets bit 2 of word 2.
    aggBits_.resize((h >> 6) + 1, 0);
    aggBits_[h >> 6] |= uint64_t{1} << (h & 63);
    aggHandles_.push_back(h);  // handles grow, so this stays sorted
    aggHashes_.push_back(hash);
    aggregates_.push_back(a);
    return h;
}

// Requires isAggregate(h); for another handle the search would land on an unrelated entry or the
// end. The reference points into aggregates_, so interning a further aggregate atom can invalidate
// it.
const ATOM& ATOM_POOL::aggregateAtom(uint32_t h) const {
    auto it = std::lower_bound(aggHandles_.begin(), aggHandles_.end(), h);
    return aggregates_[static_cast<size_t>(it - aggHandles_.begin())];
}

int64_t ATOM_POOL::find(int predicate, const TERM* args, uint32_t n) const {
    if (n == 0) return findNullary(predicate);
    uint32_t slot = 0;
    return lookup(hashOf(predicate, args, n), predicate, args, n, &slot);
}

int64_t ATOM_POOL::find(const ATOM& a) const {
    if (!a.aggregate) return find(a.predicate, a.arguments.data(), static_cast<uint32_t>(a.arguments.size()));
    uint32_t slot = 0;
    return lookupAggregate(hashAggregate(a), a, &slot);
}

ATOM ATOM_POOL::atom(uint32_t h) const {
    if (isAggregate(h)) return aggregateAtom(h);
    return ATOM(pred_[h], args(h).terms());
}

// Equal handles settle the matter at once. Otherwise the predicate decides first, and whole ATOM
// values are built only when an aggregate is involved.
int ATOM_POOL::compare(const ATOM_POOL& pool, uint32_t a, uint32_t b) {
    if (a == b) return 0;
    int pa = pool.predicate(a), pb = pool.predicate(b);
    if (pa != pb) return pa - pb;
    if (pool.isAggregate(a) || pool.isAggregate(b)) return ATOM::compare(pool.atom(a), pool.atom(b));
    return pool.compareArguments(a, b);
}

// A smaller arity sorts first whatever the arguments are. Both handles must be ordinary atoms,
// since an aggregate's content is not among the pooled words.
int ATOM_POOL::compareArguments(uint32_t a, uint32_t b) const {
    uint32_t m = arity(a), n = arity(b);
    if (m != n) return m < n ? -1 : 1;
    POOLED_ARGUMENTS x = args(a), y = args(b);
    for (uint32_t i = 0; i < m; ++i) {
        int c = TERM::compare(x[i], y[i]);
        if (c != 0) return c;
    }
    return 0;
}

namespace {
// A TERM as an unsigned key in TERM::compare order: kind first, then the
// integer's value or the table index (both signed); null constants are all
// equal.
uint64_t termSortKey(const TERM& t) {
    // Flipping the top bit makes unsigned order agree with signed order: -1 becomes 0x7fffffff, 0
    // becomes 0x80000000 and 1 becomes 0x80000001.
    uint64_t k = static_cast<uint64_t>(static_cast<uint32_t>(t.kind) ^ 0x80000000U) << 32;
    if (t.kind == TERM_NULL) return k;
    int32_t v = t.kind == TERM_INTEGER ? t.intValue() : t.value;
    return k | (static_cast<uint32_t>(v) ^ 0x80000000U);
}

// One atom's key for sorting without the pool. Arguments that do not exist get key 0, which is
// harmless because the arity in `head` has already separated such atoms.
struct SORT_ENTRY {
    uint64_t head;  // predicate and arity
    uint64_t first;
    uint64_t second;
    uint32_t handle;
};
}  // namespace

// Chooses the cheapest method that applies: nothing for sorted input, direct comparison if an
// aggregate occurs, counting sorts for large uniform sets, and extracted keys for the rest.
void sortHandlesInAtomOrder(uint32_t* first, uint32_t* last) {
    size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    const ATOM_POOL& pool = ATOM_POOL_INSTANCE;
    // Sets handed over in atom order need no keys.
    bool sorted = true;
    // The test is strict, so repeated handles count as unsorted and take the full path, which
    // still puts them side by side.
    for (uint32_t* p = first + 1; p != last && sorted; ++p) sorted = ATOM_POOL::compare(pool, p[-1], *p) < 0;
    if (sorted) return;
    bool longer = false;
    for (uint32_t* p = first; p != last; ++p) {
        if (pool.isAggregate(*p)) {
            std::sort(first, last, [&](uint32_t a, uint32_t b) { return ATOM_POOL::compare(pool, a, b) < 0; });
            return;
        }
        if (pool.arity(*p) > 2) longer = true;
    }
    // Large sets of one predicate of arity at most 2 with one kind of term
    // per position (the common case) are radix sorted.
    if (!longer) {
        uint32_t h0 = first[0];
        int predicate = pool.predicate(h0);
        uint32_t m = pool.arity(h0);
        // Kinds are taken from the first atom as the pattern for all the others. They must agree
        // because the counting sorts use only the low 32 bits of termSortKey, which leave the kind
        // out.
        int32_t kind0 = m > 0 ? pool.args(h0)[0].kind : 0, kind1 = m > 1 ? pool.args(h0)[1].kind : 0;
        bool uniform = true;
        for (uint32_t* p = first; p != last && uniform; ++p) {
            POOLED_ARGUMENTS a = pool.args(*p);
            uniform = pool.predicate(*p) == predicate && pool.arity(*p) == m && (m < 1 || a[0].kind == kind0) &&
                      (m < 2 || a[1].kind == kind1);
        }
        // A pass clears and sums 65536 counters whatever n is, which pays off only with many
        // handles.
        if (uniform && n >= 2048) {
            // Stable counting sorts on 16-bit digits of the argument keys,
            // last argument first: one spare handle array instead of keys.
            std::vector<uint32_t> spare(n);
            std::vector<uint32_t> count(1u << 16);
            uint32_t* from = first;
            uint32_t* to = spare.data();
            // Since each pass is stable, sorting by the last argument first leaves atoms with
            // equal first arguments ordered by their second.
            for (uint32_t pos = m; pos-- > 0;) {
                auto key = [&](uint32_t h) { return static_cast<uint32_t>(termSortKey(pool.args(h)[pos])); };
                uint32_t lo = UINT32_MAX, hi = 0;
                for (size_t i = 0; i < n; ++i) {
                    uint32_t k = key(from[i]);
                    lo = std::min(lo, k);
                    hi = std::max(hi, k);
                }
                // Subtracting the smallest key saves passes: equal keys need none, a spread of 999
                // needs one, and a spread of 69900 needs two because it exceeds 16 bits.
                for (uint32_t shift = 0; shift < 32 && ((hi - lo) >> shift) != 0; shift += 16) {
                    std::fill(count.begin(), count.end(), 0);
                    for (size_t i = 0; i < n; ++i) ++count[((key(from[i]) - lo) >> shift) & 0xffff];
                    // Turns counts into starting positions: counts 3, 0, 2 become 0, 3, 3.
                    uint32_t sum = 0;
                    for (uint32_t& c : count) {
                        uint32_t next = sum + c;
                        c = sum;
                        sum = next;
                    }
                    // Reading in the current order and advancing each position keeps handles with
                    // the same digit in their order, and the sort by several digits relies on
                    // that.
                    for (size_t i = 0; i < n; ++i) to[count[((key(from[i]) - lo) >> shift) & 0xffff]++] = from[i];
                    std::swap(from, to);
                }
            }
            // After an odd number of passes the result lies in the spare array and has to be
            // copied back.
            if (from != first) std::copy(from, from + n, first);
            return;
        }
    }
    std::vector<SORT_ENTRY> entries(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t h = first[i];
        uint32_t m = pool.arity(h);
        POOLED_ARGUMENTS a = pool.args(h);
        SORT_ENTRY& e = entries[i];
        e.head = (static_cast<uint64_t>(static_cast<uint32_t>(pool.predicate(h)) ^ 0x80000000U) << 32) | m;
        e.first = m > 0 ? termSortKey(a[0]) : 0;
        e.second = m > 1 ? termSortKey(a[1]) : 0;
        e.handle = h;
    }
    auto keyLess = [](const SORT_ENTRY& x, const SORT_ENTRY& y) {
        if (x.head != y.head) return x.head < y.head;
        if (x.first != y.first) return x.first < y.first;
        return x.second < y.second;
    };
    // With at most two arguments the key holds the whole atom, so ties are repeats of one handle.
    // Longer atoms that agree in both leading arguments are settled by a full comparison in the
    // pool.
    if (!longer) {
        std::sort(entries.begin(), entries.end(), keyLess);
    } else {
        std::sort(entries.begin(), entries.end(), [&](const SORT_ENTRY& x, const SORT_ENTRY& y) {
            if (keyLess(x, y)) return true;
            if (keyLess(y, x)) return false;
            return pool.compareArguments(x.handle, y.handle) < 0;
        });
    }
    for (size_t i = 0; i < n; ++i) first[i] = entries[i].handle;
}

// Numbers are stored plus one, so the zeros that fill the gaps mean no number. The reference into
// numberOf_ is taken only after the filling, as growth can move the array.
int GROUND_ATOM_TABLE_T::getIdOfHandle(uint32_t handle) {
    while (handle >= numberOf_.size()) numberOf_.push_back(0);
    int32_t& n = numberOf_[handle];
    if (n > 0) return n - 1;
    if (handleOf_.size() >= static_cast<size_t>(MAX_GROUND_ATOMS)) groundLimitExceeded("ground atoms");
    int number = static_cast<int>(handleOf_.size());
    n = number + 1;
    handleOf_.push_back(handle);
    // Atoms that already have a number returned earlier, so a frozen table still answers for them;
    // only a new registration ends the run.
    if (frozen_) internalError("freeze violation");
    return number;
}

int GROUND_ATOM_TABLE_T::getId(const ATOM& a) { return getIdOfHandle(ATOM_POOL_INSTANCE.intern(a)); }

// Neither pools nor numbers anything. The result is -1 both for an atom absent from the pool and
// for one pooled without a number.
int GROUND_ATOM_TABLE_T::find(const ATOM& a) const {
    int64_t h = ATOM_POOL_INSTANCE.find(a);
    return h < 0 ? -1 : numberOfHandle(static_cast<uint32_t>(h));
}

// member_ tells whether an atom is in the set, listed_ whether its handle stands in a predicate's
// list; a removed atom can be listed without being a member. After adding a and b, removing a and
// adding it again, the order is a, b, but it is b, a if the list was compacted in between.
bool ATOMSET::add(uint32_t handle) {
    if (handle >= member_.size()) {
        size_t n = std::max<size_t>(handle + 1, member_.size() * 2);
        member_.resize(n, false);
        listed_.resize(n, false);
    }
    if (member_[handle]) return false;
    member_[handle] = true;
    ++size_;
    if (listed_[handle]) {
        // Removed before and still in its list: alive again in place.
        --dead_[static_cast<size_t>(ATOM_POOL_INSTANCE.predicate(handle))];
        return true;
    }
    listed_[handle] = true;
    size_t p = static_cast<size_t>(ATOM_POOL_INSTANCE.predicate(handle));
    if (p >= byPredicate_.size()) {
        byPredicate_.resize(std::max<size_t>(p + 1, static_cast<size_t>(PREDICATE_TABLE.size())));
        dead_.resize(byPredicate_.size(), 0);
    }
    byPredicate_[p].push_back(handle);
    return true;
}

void ATOMSET::reserve(int predicate, size_t n) {
    size_t p = static_cast<size_t>(predicate);
    if (p >= byPredicate_.size()) {
        byPredicate_.resize(std::max<size_t>(p + 1, static_cast<size_t>(PREDICATE_TABLE.size())));
        dead_.resize(byPredicate_.size(), 0);
    }
    byPredicate_[p].reserve(byPredicate_[p].size() + n);
}

// Leaves the handle in its list and only counts it as dead, so that removal needs no search; the
// next atomsOf for the predicate drops it.
bool ATOMSET::remove(uint32_t handle) {
    if (!contains(handle)) return false;
    member_[handle] = false;
    --size_;
    size_t p = static_cast<size_t>(ATOM_POOL_INSTANCE.predicate(handle));
    ++dead_[p];
    return true;
}

// Shifts the live handles forward in place, keeping their order. Clearing listed_ for the dropped
// ones is essential: otherwise a later add would take them as still listed and they would be
// missing from the list.
void ATOMSET::compact(int predicate) const {
    size_t p = static_cast<size_t>(predicate);
    if (dead_[p] == 0) return;
    auto& list = byPredicate_[p];
    size_t w = 0;
    for (uint32_t h : list) {
        if (member_[h])
            list[w++] = h;
        else
            listed_[h] = false;
    }
    list.resize(w);
    dead_[p] = 0;
}

// The reference is to the set's own list, so adding atoms can move it, and a call after a removal
// shortens it. A caller that changes the set while walking needs a copy. The range check also
// protects compact, which indexes without one.
const std::vector<uint32_t>& ATOMSET::atomsOf(int predicate) const {
    static const std::vector<uint32_t> none;
    if (predicate < 0 || static_cast<size_t>(predicate) >= byPredicate_.size()) return none;
    compact(predicate);
    return byPredicate_[static_cast<size_t>(predicate)];
}

size_t ATOMSET::count(int predicate) const { return atomsOf(predicate).size(); }

std::vector<uint32_t> ATOMSET::sortedAtomsOf(int predicate) const {
    std::vector<uint32_t> v = atomsOf(predicate);
    sortHandlesInAtomOrder(v);
    return v;
}

void ATOMSET::clear() {
    byPredicate_.clear();
    dead_.clear();
    member_.clear();
    listed_.clear();
    size_ = 0;
}

// An atom that is not pooled can be in neither set, so its negation holds. For an undefined atom
// both the positive and the negative literal give false.
bool ATOMSET_INTERPRETATION::isTrue(const LITERAL& l) const {
    int64_t h = ATOM_POOL_INSTANCE.find(l.atom);
    if (h < 0) return l.negative;
    uint32_t u = static_cast<uint32_t>(h);
    if (!l.negative) return trueAtoms.contains(u);
    return !trueAtoms.contains(u) && !undefinedAtoms.contains(u);
}

bool ATOMSET_INTERPRETATION::makeTrue(uint32_t handle) {
    undefinedAtoms.remove(handle);
    return trueAtoms.add(handle);
}

// Positive literals go in at split, ahead of the negative ones, and each part keeps its order:
// adding d to a, b, not c with split 2 gives a, b, d, not c with split 3.
void GROUND_BODY::add(GROUND_LITERAL l) {
    if (l.negative) {
        literals.push_back(l);
        return;
    }
    literals.insert(literals.begin() + split, l);
    ++split;
}

// Searches only the part with the same sign, so an atom and its negation may both stand in one
// body.
bool GROUND_BODY::addUnique(GROUND_LITERAL l) {
    size_t from = l.negative ? split : 0, to = l.negative ? literals.size() : split;
    for (size_t i = from; i < to; ++i)
        if (literals[i] == l) return false;
    add(l);
    return true;
}

// Must be called for each new body, with `more` no smaller than the number of literals to come if
// the search is to stay short. A new stamp value invalidates earlier marks without clearing them.
// Stamp 0 is skipped because it is what unused marks hold, so on wrapping round the marks are
// cleared and counting restarts at 1.
void UNIQUE_BODY_BUILDER::start(const GROUND_BODY& body, size_t more) {
    stamped_ = body.size() + more > SHORT_BODY;
    if (!stamped_) return;
    if (++stamp_ == 0) {
        std::fill(marks_.begin(), marks_.end(), 0);
        stamp_ = 1;
    }
    for (GROUND_LITERAL l : body.literals) mark(l);
}

bool UNIQUE_BODY_BUILDER::mark(GROUND_LITERAL l) {
    // Atom 3 uses mark 6 when positive and mark 7 when negative.
    size_t k = 2 * static_cast<size_t>(l.atom) + (l.negative ? 1 : 0);
    if (k >= marks_.size()) marks_.resize(std::max(k + 1, 2 * marks_.size()), 0);
    if (marks_[k] == stamp_) return false;
    marks_[k] = stamp_;
    return true;
}

bool UNIQUE_BODY_BUILDER::addStamped(GROUND_BODY& body, GROUND_LITERAL l) {
    if (!mark(l)) return false;
    body.add(l);
    return true;
}

// Takes the first negative literal as the boundary and reorders nothing, so the positive literals
// must already come first.
void GROUND_BODY::recomputeSplit() {
    split = static_cast<uint32_t>(literals.size());
    for (size_t i = 0; i < literals.size(); ++i)
        if (literals[i].negative) {
            split = static_cast<uint32_t>(i);
            break;
        }
}

namespace {
constexpr size_t STORE_BLOCK_BYTES = size_t{1} << 20;
// Seven bits go into a byte, so four bytes carry 28 bits and a full 32-bit value needs a fifth.
constexpr size_t MAX_VARINT_BYTES = 5;

// Writes seven bits at a time, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC, 0x02.
uint8_t* putVarint(uint8_t* p, uint32_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<uint8_t>(v);
    return p;
}

// Stops at the first byte whose top bit is clear and checks no end, so p must stand at the start
// of a complete number.
const uint8_t* getVarint(const uint8_t* p, uint32_t& v) {
    uint32_t x = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t b = *p++;
        x |= static_cast<uint32_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    v = x;
    return p;
}
}  // namespace

// A record is not split over two blocks: if the last block lacks room, its tail stays unused, and
// a record above the usual size gets a block of its own. The space counts as used only after
// commit, which must come before the next reserve.
uint8_t* PACKED_BLOCKS::reserve(size_t need) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < need) {
        BLOCK b;
        b.capacity = std::max(STORE_BLOCK_BYTES, need);
        b.bytes.reset(new uint8_t[b.capacity]);
        blocks_.push_back(std::move(b));
    }
    return blocks_.back().bytes.get() + blocks_.back().used;
}

namespace {
// Writes the length, the split and then each literal as twice its atom number plus the sign. The
// body 5, not 7 becomes 2, 1, 10, 15.
uint8_t* putBody(uint8_t* p, const GROUND_BODY& body) {
    p = putVarint(p, static_cast<uint32_t>(body.size()));
    p = putVarint(p, body.split);
    for (const GROUND_LITERAL& l : body.literals)
        p = putVarint(p, (static_cast<uint32_t>(l.atom) << 1) | (l.negative ? 1U : 0U));
    return p;
}

const uint8_t* getBody(const uint8_t* p, GROUND_BODY& body) {
    uint32_t n, split;
    p = getVarint(p, n);
    p = getVarint(p, split);
    body.literals.clear();
    body.literals.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t v;
        p = getVarint(p, v);
        body.literals.push_back(groundLiteral(static_cast<int>(v >> 1), (v & 1) != 0));
    }
    body.split = split;
    return p;
}

// Unpacks every record of a store into out, in order, handing each block
// back once it is read: the packed and the unpacked form are never both
// whole at once.
template <class RECORD, class DECODE>
void unpackBlocks(PACKED_BLOCKS& blocks, size_t count, std::vector<RECORD>& out, DECODE decode) {
    out.reserve(out.size() + count);
    // One record is decoded into again and again and copied out, so the decoder must overwrite
    // every field it is given.
    RECORD r;
    for (size_t b = 0; b < blocks.blockCount(); ++b) {
        for (const uint8_t *p = blocks.blockBegin(b), *end = blocks.blockEnd(b); p < end;) {
            p = decode(p, r);
            out.push_back(r);
        }
        blocks.releaseBlock(b);
    }
    blocks.clear();
}
}  // namespace

void GROUND_CONSTRAINT_STORE::add(const GROUND_BODY& body) {
    // The two extra numbers are the body's length and split. Reserving for the longest encoding
    // lets putBody write without checking for space.
    uint8_t* p = blocks_.reserve((body.size() + 2) * MAX_VARINT_BYTES);
    blocks_.commit(putBody(p, body));
    ++count_;
}

const uint8_t* GROUND_CONSTRAINT_STORE::decode(const uint8_t* p, GROUND_BODY& body) { return getBody(p, body); }

void GROUND_CONSTRAINT_STORE::clear() {
    blocks_.clear();
    count_ = 0;
}

void GROUND_CONSTRAINT_STORE::moveTo(std::vector<GROUND_CONSTRAINT>& out) {
    unpackBlocks(blocks_, count_, out, [](const uint8_t* p, GROUND_CONSTRAINT& c) { return decode(p, c.body); });
    count_ = 0;
}

void GROUND_RULE_STORE::add(const int* head, size_t headSize, const GROUND_BODY& body) {
    // Here the extra numbers are three: the head's size, then the body's length and split.
    uint8_t* p = blocks_.reserve((headSize + body.size() + 3) * MAX_VARINT_BYTES);
    p = putVarint(p, static_cast<uint32_t>(headSize));
    for (size_t i = 0; i < headSize; ++i) p = putVarint(p, static_cast<uint32_t>(head[i]));
    blocks_.commit(putBody(p, body));
    ++count_;
}

const uint8_t* GROUND_RULE_STORE::decode(const uint8_t* p, GROUND_RULE& r) {
    uint32_t n;
    p = getVarint(p, n);
    r.head.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t v;
        p = getVarint(p, v);
        r.head[i] = static_cast<int>(v);
    }
    p = getBody(p, r.body);
    // Every rule the grounder emits has a body exactly when it has literals.
    r.hasBody = !r.body.empty();
    return p;
}

void GROUND_RULE_STORE::clear() {
    blocks_.clear();
    count_ = 0;
}

void GROUND_RULE_STORE::moveTo(std::vector<GROUND_RULE>& out) {
    unpackBlocks(blocks_, count_, out, [](const uint8_t* p, GROUND_RULE& r) { return decode(p, r); });
    count_ = 0;
}

// A level that one side lacks counts as 0, so sums 5 and 5, 0 are equal. Higher levels outweigh
// lower ones: sums 9, 1 are less than 0, 2, because level 2 decides.
int COST::compare(const COST& a, const COST& b) {
    size_t n = std::max(a.sums.size(), b.sums.size());
    for (size_t i = n; i-- > 0;) {
        uint64_t x = i < a.sums.size() ? a.sums[i] : 0, y = i < b.sums.size() ? b.sums[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}
