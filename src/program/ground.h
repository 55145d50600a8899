// The ground program: ground atoms and their numbers, sets of ground atoms
// by predicate, ground rules, constraints and weak constraints, and the
// interpretations of grounding and search.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "program/atom.h"
#include "program/flat_array.h"
#include "program/short_vector.h"

// A ground term in the four bytes the atom pool keeps it in: the kind in
// the low three bits, the value (an index into the kind's table, 0 for
// the null constant) above them. A term beyond that range ends the run
// with an error where it would be pooled (packTerm).
constexpr uint32_t PACKED_KIND_BITS = 3;
constexpr int32_t MAX_PACKED_TERM_VALUE = (1 << (32 - PACKED_KIND_BITS)) - 1;
// The word of a term whose value is known to fit (packTerm checks it).
inline uint32_t packedWord(const TERM& t) {
    if (t.kind == TERM_NULL) return static_cast<uint32_t>(TERM_NULL);
    return (static_cast<uint32_t>(t.value) << PACKED_KIND_BITS) | static_cast<uint32_t>(t.kind);
}
inline TERM unpackTerm(uint32_t w) {
    return TERM(static_cast<int32_t>(w & ((1U << PACKED_KIND_BITS) - 1)), static_cast<int32_t>(w >> PACKED_KIND_BITS));
}
uint32_t packTerm(const TERM& t);

// The arguments of a pooled atom, read in place and handed out by value.
class POOLED_ARGUMENTS {
public:
    POOLED_ARGUMENTS(const uint32_t* words, uint32_t n) : words_(words), size_(n) {}
    TERM operator[](size_t i) const { return unpackTerm(words_[i]); }
    uint32_t size() const { return size_; }
    // Into out, which has room for size() terms.
    void copyTo(TERM* out) const {
        for (uint32_t i = 0; i < size_; ++i) out[i] = unpackTerm(words_[i]);
    }
    TERMS terms() const {
        TERMS out(size_);
        copyTo(out.data());
        return out;
    }

private:
    const uint32_t* words_;
    uint32_t size_;
};

// ATOM_POOL interns every ground atom that the program model holds (facts,
// interpretations, ground rules) under a dense handle, stored flat. Handles
// are internal; the numbers users see are those of GROUND_ATOM_TABLE.
class ATOM_POOL {
public:
    ATOM_POOL() { start_.push_back(0); }
    uint32_t intern(const ATOM& a);
    uint32_t intern(int predicate, const TERM* args, uint32_t n);
    // -1 when absent.
    int64_t find(const ATOM& a) const;
    int64_t find(int predicate, const TERM* args, uint32_t n) const;

    // A lookup that remembers where the atom would go, so that a later
    // intern of the same atom needs no second probe while the pool has not
    // grown in between.
    struct PROBE {
        int64_t found = -1;  // the handle, -1 when absent
        uint32_t hash = 0;
        uint32_t slot = 0;
        uint32_t poolSize = 0;  // size() at the probe
        size_t slotCount = 0;   // and the slot table's size
    };
    PROBE probe(int predicate, const TERM* args, uint32_t n) const;
    // Interns the probed atom (the same arguments as at the probe).
    uint32_t intern(const PROBE& at, int predicate, const TERM* args, uint32_t n);

    int predicate(uint32_t h) const { return pred_[h]; }
    uint32_t arity(uint32_t h) const { return start_[h + 1] - start_[h]; }
    POOLED_ARGUMENTS args(uint32_t h) const { return POOLED_ARGUMENTS(terms_.data() + start_[h], arity(h)); }
    bool isAggregate(uint32_t h) const {
        return (h >> 6) < aggBits_.size() && ((aggBits_[h >> 6] >> (h & 63)) & 1) != 0;
    }
    const ATOM& aggregateAtom(uint32_t h) const;
    // The atom as a value (copies the arguments).
    ATOM atom(uint32_t h) const;
    uint32_t size() const { return static_cast<uint32_t>(pred_.size()); }
    // Makes room for n atoms without rehashing.
    void reserve(size_t n);
    static int compare(const ATOM_POOL& pool, uint32_t a, uint32_t b);
    // compareTerms over the arguments of two ordinary atoms.
    int compareArguments(uint32_t a, uint32_t b) const;

private:
    static uint32_t hashOf(int predicate, const TERM* args, uint32_t n);
    static uint32_t hashOfWords(int predicate, const uint32_t* words, uint32_t n);
    static uint32_t hashStart(int predicate) { return static_cast<uint32_t>(predicate) * 0x9e3779b9U; }
    // A multiplicative combine: with h = 5h + v, small integer arguments
    // collide in bulk (5x + y = 5x' + y'), which no final mix can undo.
    static uint32_t hashStep(uint32_t h, uint32_t word) {
        h = (h ^ word) * 0x9e3779b1U;
        return h ^ (h >> 15);
    }
    uint32_t hashOfAtom(uint32_t h, size_t& aggregateAt) const;
    uint32_t hashAggregate(const ATOM& a) const;
    // The handle, or -1 with *emptySlot the free slot that ended the probe.
    int64_t lookup(uint32_t hash, int predicate, const TERM* args, uint32_t n, uint32_t* emptySlot) const;
    int64_t lookupAggregate(uint32_t hash, const ATOM& a, uint32_t* emptySlot) const;
    // Stores a new atom in the free slot a probe ended at.
    uint32_t append(uint32_t hash, uint32_t slot, int predicate, const TERM* args, uint32_t n);
    // append for an atom that is no aggregate.
    uint32_t appendOrdinary(uint32_t hash, uint32_t slot, int predicate, const TERM* args, uint32_t n);
    uint32_t insertNew(uint32_t hash, int predicate, const TERM* args, uint32_t n);
    void insertSlot(uint32_t hash, uint32_t h);
    // Grows the slots for the atoms before handle `atoms`.
    void grow(uint32_t atoms);
    void rehash(size_t cap, uint32_t atoms);
    // Linear probing up to a load of 3/4; the table grows by half, so that
    // its size stays close to the number of atoms (a load between 1/2 and
    // 3/4), and the slot an atom hashes to is the hash scaled to the size.
    static bool overLoaded(size_t atoms, size_t cap) { return (atoms + 1) * 4 > cap * 3; }
    static constexpr size_t MIN_SLOTS = 1024;
    uint32_t home(uint32_t hash) const {
        return static_cast<uint32_t>((static_cast<uint64_t>(hash) * cap_) >> 32);
    }
    uint32_t nextSlot(uint32_t i) const { return i + 1 == cap_ ? 0 : i + 1; }

    FLAT_ARRAY<int32_t> pred_;
    FLAT_ARRAY<uint32_t> start_;
    FLAT_ARRAY<uint32_t> terms_;  // packTerm's words
    // One bit per handle up to the last aggregate atom, set for aggregate
    // atoms, and their handles in increasing order beside the atoms: a
    // program with a few aggregate atoms among millions of ordinary ones
    // pays a bit per atom, and one without aggregates nothing.
    std::vector<uint64_t> aggBits_;
    std::vector<uint32_t> aggHandles_;
    std::vector<uint32_t> aggHashes_;  // beside aggHandles_: a rehash takes them as they were
    std::vector<ATOM> aggregates_;
    // The handle of each predicate's atom without arguments, -1 when not
    // interned: propositional programs look these up directly.
    int64_t findNullary(int predicate) const;
    std::vector<int32_t> nullary_;
    // Open addressing over four-byte slots (0 empty): the handle plus one in
    // the low handleBits_ bits (the table holds fewer atoms than slots, so it
    // fits) and the low bits of the atom's hash above it (the slot an atom
    // goes to depends on the high ones), so that a probe touches the atom
    // itself only on a likely match. A rehash computes the hashes anew,
    // walking the atoms in order, and frees the old slots first.
    ZEROED_ARRAY<uint32_t> slots_;
    uint32_t cap_ = 0;
    uint32_t handleBits_ = 0;
    uint32_t tagOf(uint32_t hash) const { return static_cast<uint32_t>(static_cast<uint64_t>(hash) << handleBits_); }
    uint32_t slotOf(uint32_t hash, uint32_t h) const { return tagOf(hash) | (h + 1); }
    uint32_t handleMask() const { return static_cast<uint32_t>((uint64_t{1} << handleBits_) - 1); }
    bool slotHashMatches(uint32_t slot, uint32_t hash) const { return (slot & ~handleMask()) == tagOf(hash); }
    uint32_t slotHandle(uint32_t slot) const { return (slot & handleMask()) - 1; }
};
extern ATOM_POOL ATOM_POOL_INSTANCE;

// Sorts pooled atoms in ATOM::compare order (predicate, arity, arguments).
// The comparison keys are extracted once per atom, so large sets sort
// without reading the term tables on every comparison.
void sortHandlesInAtomOrder(uint32_t* first, uint32_t* last);
inline void sortHandlesInAtomOrder(std::vector<uint32_t>& handles) {
    sortHandlesInAtomOrder(handles.data(), handles.data() + handles.size());
}

// Numbers of the ground atoms, dense from 0 in order of first registration.
class GROUND_ATOM_TABLE_T {
public:
    int getId(const ATOM& a);
    int getIdOfHandle(uint32_t handle);
    // -1 when the atom has no number.
    int find(const ATOM& a) const;
    int numberOfHandle(uint32_t handle) const {
        return handle < numberOf_.size() ? numberOf_[handle] - 1 : -1;
    }
    uint32_t handle(int number) const { return handleOf_[static_cast<size_t>(number)]; }
    ATOM atom(int number) const { return ATOM_POOL_INSTANCE.atom(handle(number)); }
    int predicate(int number) const { return ATOM_POOL_INSTANCE.predicate(handle(number)); }
    int size() const { return static_cast<int>(handleOf_.size()); }
    void freeze() { frozen_ = true; }
    bool frozen() const { return frozen_; }

private:
    // By handle the number plus one (0: none). Both grow by realloc, which
    // neither copies a large table nor touches memory ahead of its use.
    FLAT_ARRAY<int32_t> numberOf_;
    FLAT_ARRAY<uint32_t> handleOf_;
    bool frozen_ = false;
};
extern GROUND_ATOM_TABLE_T GROUND_ATOM_TABLE;
extern int GROUND_ATOM_COUNT;
extern int GROUND_ATOM_LIMIT;

// A set of ground atoms by predicate. Atoms are kept in order of insertion;
// sortedAtomsOf gives them in ATOM::compare order, the order of all
// printing.
class ATOMSET {
public:
    // Inserted when new; returns whether it was.
    bool add(uint32_t handle);
    bool add(const ATOM& a) { return add(ATOM_POOL_INSTANCE.intern(a)); }
    bool remove(uint32_t handle);
    // Makes room for n more atoms of one predicate.
    void reserve(int predicate, size_t n);
    bool contains(uint32_t handle) const {
        return handle < member_.size() && member_[handle];
    }
    bool contains(const ATOM& a) const {
        int64_t h = ATOM_POOL_INSTANCE.find(a);
        return h >= 0 && contains(static_cast<uint32_t>(h));
    }
    // The atoms of one predicate in insertion order (live ones only).
    const std::vector<uint32_t>& atomsOf(int predicate) const;
    std::vector<uint32_t> sortedAtomsOf(int predicate) const;
    size_t count(int predicate) const;
    size_t size() const { return size_; }
    int predicateLimit() const { return static_cast<int>(byPredicate_.size()); }
    void clear();

private:
    void compact(int predicate) const;
    mutable std::vector<std::vector<uint32_t>> byPredicate_;
    mutable std::vector<uint32_t> dead_;
    std::vector<bool> member_;
    mutable std::vector<bool> listed_;
    size_t size_ = 0;
};

struct ATOMSET_INTERPRETATION {
    ATOMSET trueAtoms;
    ATOMSET undefinedAtoms;
    bool isTrue(const LITERAL& l) const;
    // Moves the atom from the undefined part to the true part.
    bool makeTrue(uint32_t handle);
};

extern ATOMSET EDB;
extern ATOMSET_INTERPRETATION GROUND_INTERPRETATION;

// An atom number and its sign in four bytes: ground programs hold millions
// of these. Atom numbers stay below MAX_GROUND_ATOMS.
struct GROUND_LITERAL {
    int atom : 31 = 0;
    bool negative : 1 = false;
    friend bool operator==(const GROUND_LITERAL& a, const GROUND_LITERAL& b) {
        return a.atom == b.atom && a.negative == b.negative;
    }
};
static_assert(sizeof(GROUND_LITERAL) == 4);
constexpr int MAX_GROUND_ATOMS = (1 << 30) - 1;

// A literal from an atom number and a sign. Atom numbers stay below
// MAX_GROUND_ATOMS; the mask keeps every such number as it is and lets the
// compiler see that it fits the 31-bit field.
inline GROUND_LITERAL groundLiteral(int atom, bool negative) {
    return GROUND_LITERAL{atom & MAX_GROUND_ATOMS, negative};
}

// The literals of a ground body: up to four live in the object itself, so
// that a ground constraint with a short body costs no allocation at all.
inline constexpr char GROUND_BODY_LIMIT[] = "literals in a ground body";
using GROUND_LITERALS = SHORT_VECTOR<GROUND_LITERAL, 4, GROUND_BODY_LIMIT>;

// Positive literals before split, negative ones from split on.
struct GROUND_BODY {
    GROUND_LITERALS literals;
    uint32_t split = 0;
    void add(GROUND_LITERAL l);
    bool addUnique(GROUND_LITERAL l);
    void recomputeSplit();
    size_t size() const { return literals.size(); }
    bool empty() const { return literals.empty(); }
};

// Builds a ground body without repeated literals (GROUND_BODY::addUnique)
// in time linear in its length: a long body marks each atom and sign it
// holds with a stamp of its own instead of searching the literals before.
// Short bodies keep the plain search, which touches no other memory.
class UNIQUE_BODY_BUILDER {
public:
    // Starts adding to body up to more literals.
    void start(const GROUND_BODY& body, size_t more);
    bool add(GROUND_BODY& body, GROUND_LITERAL l) { return stamped_ ? addStamped(body, l) : body.addUnique(l); }

private:
    static constexpr size_t SHORT_BODY = 16;
    bool mark(GROUND_LITERAL l);  // false when already marked
    bool addStamped(GROUND_BODY& body, GROUND_LITERAL l);
    bool stamped_ = false;
    uint32_t stamp_ = 0;
    std::vector<uint32_t> marks_;  // per 2 * atom + sign: the stamp of the body that holds it
};

// The atoms of a ground head: most heads have one or two, held in the
// object itself.
inline constexpr char GROUND_HEAD_LIMIT[] = "atoms in a ground head";
using GROUND_HEAD = SHORT_VECTOR<int, 2, GROUND_HEAD_LIMIT>;
// The limit message names MAX_GROUND_ATOMS.
static_assert(GROUND_HEAD::MAX_SIZE == MAX_GROUND_ATOMS && GROUND_LITERALS::MAX_SIZE == MAX_GROUND_ATOMS);

struct GROUND_RULE {
    GROUND_HEAD head;
    GROUND_BODY body;
    bool hasBody = false;
};

struct GROUND_CONSTRAINT {
    GROUND_BODY body;
};

struct GROUND_WEAK_CONSTRAINT : GROUND_CONSTRAINT {
    TERM weight;  // integer, thousandths
    TERM level;   // integer from 1
};

// Large blocks of bytes that ground records are packed into as
// variable-length integers, so that a store grows without ever copying
// what it holds and can give its memory back block by block.
class PACKED_BLOCKS {
public:
    // Room for up to `need` bytes at the end; commit what was written.
    uint8_t* reserve(size_t need);
    void commit(const uint8_t* end) { blocks_.back().used = static_cast<size_t>(end - blocks_.back().bytes.get()); }
    // Where a record starts: the block in the high word, the offset in the low one.
    using POSITION = uint64_t;
    POSITION positionOf(size_t b, const uint8_t* p) const {
        return (static_cast<uint64_t>(b) << 32) | static_cast<uint64_t>(p - blocks_[b].bytes.get());
    }
    const uint8_t* at(POSITION p) const { return blocks_[static_cast<size_t>(p >> 32)].bytes.get() + (p & 0xffffffffU); }
    size_t blockCount() const { return blocks_.size(); }
    const uint8_t* blockBegin(size_t b) const { return blocks_[b].bytes.get(); }
    const uint8_t* blockEnd(size_t b) const { return blocks_[b].bytes.get() + blocks_[b].used; }
    void releaseBlock(size_t b) { blocks_[b] = BLOCK(); }
    void clear() { blocks_.clear(); }

private:
    struct BLOCK {
        std::unique_ptr<uint8_t[]> bytes;
        size_t used = 0;
        size_t capacity = 0;
    };
    std::vector<BLOCK> blocks_;
};

// Ground constraints packed as variable-length integers in large blocks:
// a few bytes per constraint where GROUND_CONSTRAINT takes two dozen. The
// grounder collects constraints here, since it never reads them again, and
// a listing is printed from here without unpacking the whole set.
class GROUND_CONSTRAINT_STORE {
public:
    void add(const GROUND_BODY& body);
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear();
    // Calls f(const GROUND_CONSTRAINT&) for each constraint, in order of adding.
    template <class F>
    void forEach(F&& f) const {
        GROUND_CONSTRAINT c;
        for (size_t b = 0; b < blocks_.blockCount(); ++b)
            for (const uint8_t *p = blocks_.blockBegin(b), *end = blocks_.blockEnd(b); p < end;) {
                p = decode(p, c.body);
                f(static_cast<const GROUND_CONSTRAINT&>(c));
            }
    }
    // Appends every constraint to out, in order, and empties the store,
    // giving each block back as soon as it is unpacked.
    void moveTo(std::vector<GROUND_CONSTRAINT>& out);

private:
    static const uint8_t* decode(const uint8_t* p, GROUND_BODY& body);
    PACKED_BLOCKS blocks_;
    size_t count_ = 0;
};

// Ground rules packed in the same way, in order of adding: the grounder
// emits them here, a listing is printed straight from here, and the search
// gets them unpacked into one vector of exactly their number.
class GROUND_RULE_STORE {
public:
    using POSITION = PACKED_BLOCKS::POSITION;
    void add(const int* head, size_t headSize, const GROUND_BODY& body);
    void add(const GROUND_RULE& r) { add(r.head.data(), r.head.size(), r.body); }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear();
    // Calls f(const GROUND_RULE&, POSITION) for each rule, in order of adding.
    template <class F>
    void forEach(F&& f) const {
        GROUND_RULE r;
        for (size_t b = 0; b < blocks_.blockCount(); ++b)
            for (const uint8_t *p = blocks_.blockBegin(b), *end = blocks_.blockEnd(b); p < end;) {
                POSITION at = blocks_.positionOf(b, p);
                p = decode(p, r);
                f(static_cast<const GROUND_RULE&>(r), at);
            }
    }
    // The rule that starts at a position forEach reported.
    void decodeAt(POSITION at, GROUND_RULE& r) const { decode(blocks_.at(at), r); }
    // Appends every rule to out, in order, and empties the store, giving
    // each block back as soon as it is unpacked.
    void moveTo(std::vector<GROUND_RULE>& out);

private:
    static const uint8_t* decode(const uint8_t* p, GROUND_RULE& r);
    PACKED_BLOCKS blocks_;
    size_t count_ = 0;
};
extern GROUND_RULE_STORE GROUND_RULE_BUFFER;
extern GROUND_CONSTRAINT_STORE GROUND_CONSTRAINT_BUFFER;

extern std::vector<GROUND_RULE> GROUND_RULES;
extern std::vector<GROUND_CONSTRAINT> GROUND_CONSTRAINTS;
extern std::vector<GROUND_WEAK_CONSTRAINT> GROUND_WEAK_CONSTRAINTS;
extern std::vector<GROUND_WEAK_CONSTRAINT> VIOLATED_WEAK_CONSTRAINTS;
extern int HIGHEST_WEAK_LEVEL;

enum TRUTH_VALUE : int {
    TV_UNDEFINED = 0,
    TV_FALSE = 1,
    TV_MUST_BE_TRUE = 2,
    TV_TRUE = 4,
    TV_CHOSEN_TRUE = 8,
};
inline bool isTrueValue(int v) { return v > 3; }
// True, or true in every answer set the search goes on to (a rule that
// must support it, a check that takes it as holding).
inline bool isTrueOrMustBeTrue(int v) { return v == TV_MUST_BE_TRUE || isTrueValue(v); }

// One weight sum (thousandths) per level; level i at index i - 1. Sums are
// 64-bit so that the largest accepted weights cannot wrap.
struct COST {
    std::vector<uint64_t> sums;
    COST() = default;
    explicit COST(int levels) : sums(static_cast<size_t>(levels), 0) {}
    int levels() const { return static_cast<int>(sums.size()); }
    // Compared from the highest level down.
    static int compare(const COST& a, const COST& b);
};

struct INTERPRETATION {
    std::vector<int> values;
    int mustBeTrueCount = 0;
    COST cost;
    INTERPRETATION(int levels, int initialValue)
        : values(static_cast<size_t>(GROUND_ATOM_COUNT), initialValue), cost(levels) {}
    bool isTrue(int atom) const { return isTrueValue(values[static_cast<size_t>(atom)]); }
};
