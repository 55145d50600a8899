// Terms of the input language and the tables that intern their values.
//
// A TERM is two 32-bit words: a kind and a value. Constants, integers,
// functors and functional terms are interned, so equality is one integer
// comparison and TERMs are copied by value.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

enum TERM_KIND : int32_t {
    TERM_VARIABLE = 0,
    TERM_SYMBOLIC = 1,
    TERM_INTEGER = 2,
    TERM_NULL = 3,
    TERM_FUNCTIONAL = 4,
    // The key of an aggregate element over several aggregation variables:
    // an index into the element tuple table (program/aggregate.h). Such
    // keys live only in aggregate sets.
    TERM_TUPLE = 5,
};

// Largest number of variables in one rule, constraint, weak constraint or
// query; also the size of every SUBSTITUTION.
constexpr int MAX_VARIABLES = 60;

struct TERM {
    int32_t kind = TERM_NULL;
    int32_t value = 0;

    constexpr TERM() = default;
    constexpr TERM(int32_t k, int32_t v) : kind(k), value(v) {}
    // A symbolic constant, interned in SYMBOLIC_CONSTANT_TABLE.
    static TERM symbol(std::string_view name);
    // An integer, interned in INTEGER_TABLE.
    static TERM integer(int32_t number);
    static constexpr TERM variable(int number) { return TERM(TERM_VARIABLE, number); }

    bool isVariable() const { return kind == TERM_VARIABLE; }
    bool isNull() const { return kind == TERM_NULL; }
    bool isInteger() const { return kind == TERM_INTEGER; }
    bool isSymbol() const { return kind == TERM_SYMBOLIC; }
    bool isFunctional() const { return kind == TERM_FUNCTIONAL; }
    // The number of a kind-2 term.
    int32_t intValue() const;
    // The name of a kind-1 term.
    const std::string& name() const;

    static int compare(const TERM& a, const TERM& b);
    friend bool operator==(const TERM& a, const TERM& b) {
        return a.kind == b.kind && (a.kind == TERM_NULL || a.value == b.value);
    }
    friend bool operator!=(const TERM& a, const TERM& b) { return !(a == b); }
};

using TERMS = std::vector<TERM>;

// Program integers are 32-bit. Arithmetic on them is done in 64 bits and a
// result is kept only when it fits: a built-in whose result does not fails,
// an aggregate bound that does not ends the run. Nothing ever wraps.
inline bool fitsInteger(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

struct TermLess {
    bool operator()(const TERM& a, const TERM& b) const { return TERM::compare(a, b) < 0; }
};
using TERM_SET = std::set<TERM, TermLess>;

uint32_t hashTerm(const TERM& t);
// Length first, then element by element.
int compareTerms(const TERMS* a, const TERMS* b);
int compareTerms(const TERM* a, size_t m, const TERM* b, size_t n);
bool containsTerm(const TERMS& terms, const TERM& t);

// Hash over the bytes of a name: h = 5h + c with c a signed byte.
inline uint32_t hashName(std::string_view s) {
    uint32_t h = 0;
    for (char c : s) h = 5 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

// Interning: dense indices from 0 in order of first insertion; entries are
// never removed. String tables also take a std::string_view, so callers
// need not build a string to look a name up.
template <class Key, class Hash = std::hash<Key>>
class INTERN_TABLE {
public:
    struct Result {
        int index;
        bool inserted;
    };
    template <class K = Key>
    Result intern(const K& key) {
        size_t h = spread(Hash()(key));
        uint64_t t = tagOf(key, h);
        size_t slot = probe(key, h, t);
        if (slots_[slot].stored >= 0) return {slots_[slot].index, false};
        int index = static_cast<int>(byIndex_.size());
        byIndex_.push_back(&store(key, h, t, slot, index));
        return {index, true};
    }
    // -1 when absent.
    template <class K = Key>
    int find(const K& key) const {
        if (slots_.empty()) return -1;
        size_t h = spread(Hash()(key));
        uint64_t t = tagOf(key, h);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const SLOT& s = slots_[i];
            if (s.stored < 0) return -1;
            if (matches(s, key, t)) return s.index;
        }
    }
    // Maps a further key to an existing index (the index keeps its own key).
    template <class K = Key>
    void alias(const K& key, int index) {
        size_t h = spread(Hash()(key));
        uint64_t t = tagOf(key, h);
        size_t slot = probe(key, h, t);
        if (slots_[slot].stored < 0) store(key, h, t, slot, index);
    }
    const Key& key(int index) const { return *byIndex_[static_cast<size_t>(index)]; }
    int size() const { return static_cast<int>(byIndex_.size()); }

private:
    static constexpr bool STRING_KEYS = std::is_same_v<Key, std::string>;
    // The table masks the hash, so its low bits must depend on every bit.
    static size_t spread(size_t h) {
        uint64_t x = static_cast<uint64_t>(h);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }
    // A slot's tag: a name of up to seven bytes is the tag itself (its bytes
    // and, in the top byte, its length plus one), so a probe settles it
    // without reading the stored name; any other key is tagged by its hash
    // with the top byte clear.
    template <class K>
    static uint64_t tagOf(const K& key, size_t h) {
        if constexpr (STRING_KEYS) {
            std::string_view v(key);
            if (v.size() <= 7) {
                uint64_t t = static_cast<uint64_t>(v.size() + 1) << 56;
                for (size_t i = 0; i < v.size(); ++i) t |= static_cast<uint64_t>(static_cast<unsigned char>(v[i])) << (8 * i);
                return t;
            }
        }
        return static_cast<uint64_t>(h) & 0x00ffffffffffffffULL;
    }
    static bool exactTag(uint64_t t) { return STRING_KEYS && (t >> 56) != 0; }
    struct SLOT {
        uint64_t tag = 0;
        int32_t stored = -1;
        int32_t index = -1;
    };
    template <class K>
    bool matches(const SLOT& s, const K& key, uint64_t t) const {
        if (s.tag != t) return false;
        return exactTag(t) || stored_[static_cast<size_t>(s.stored)] == key;
    }

    // The slot holding key, or the empty slot where it belongs.
    template <class K>
    size_t probe(const K& key, size_t h, uint64_t t) {
        if ((stored_.size() + 1) * 2 > slots_.size()) grow();
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const SLOT& s = slots_[i];
            if (s.stored < 0) return i;
            if (matches(s, key, t)) return i;
        }
    }
    template <class K>
    const Key& store(const K& key, size_t h, uint64_t t, size_t slot, int index) {
        slots_[slot] = SLOT{t, static_cast<int32_t>(stored_.size()), index};
        stored_.emplace_back(key);
        hashes_.push_back(h);
        return stored_.back();
    }
    void grow() {
        size_t cap = slots_.empty() ? 64 : slots_.size() * 2;
        std::vector<SLOT> old = std::move(slots_);
        slots_.assign(cap, SLOT());
        mask_ = cap - 1;
        for (const SLOT& o : old) {
            if (o.stored < 0) continue;
            size_t i = hashes_[static_cast<size_t>(o.stored)] & mask_;
            while (slots_[i].stored >= 0) i = (i + 1) & mask_;
            slots_[i] = o;
        }
    }

    std::deque<Key> stored_;  // stable references: key() hands them out
    std::vector<size_t> hashes_;
    std::vector<SLOT> slots_;
    size_t mask_ = 0;
    std::vector<const Key*> byIndex_;
};
// Bucket hash of the interning tables. hashName collides heavily on short
// names that differ in digits only ("n10374", "n20369"), which made
// interning a large fact file quadratic in practice; FNV-1a does not.
struct NameHash {
    size_t operator()(std::string_view s) const {
        uint64_t h = 0xcbf29ce484222325ULL;
        for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Integers are read through this table by index on every comparison, so
// the numbers themselves are also kept in a flat array.
class INTEGER_INTERN_TABLE {
public:
    INTERN_TABLE<int32_t>::Result intern(int32_t n);
    int find(int32_t n) const;
    int32_t key(int index) const { return values_[static_cast<size_t>(index)]; }
    int size() const { return static_cast<int>(values_.size()); }

private:
    // Open addressing over indices into values_ (-1 empty); every integer
    // of the input is interned, so this stays flat.
    std::vector<int32_t> slots_;
    std::vector<int32_t> values_;
    // Indices of the integers 0 to SMALL_LIMIT - 1 (-1 absent), the ones
    // inputs use most.
    static constexpr int32_t SMALL_LIMIT = 1 << 20;
    std::vector<int32_t> small_;
    size_t slotOf(int32_t n) const;
};

// Walks over terms nested deeper than this use a stack of their own;
// shallower ones (nearly all) recurse, to a depth this bounds.
constexpr unsigned RECURSIVE_TERM_DEPTH = 64;

struct FUNCTIONAL_TERM {
    int functor = 0;       // index in FUNCTOR_TABLE
    TERMS arguments;
    bool ground = false;   // shortcut only; not part of the key
    // nestingDepth, known from the arguments (interned before the term), so
    // that no test needs to walk a term that grounding made deep.
    unsigned depth = 1;

    FUNCTIONAL_TERM() = default;
    FUNCTIONAL_TERM(int functorIndex, TERMS args, bool isGround)
        : functor(functorIndex), arguments(std::move(args)), ground(isGround), depth(depthOf(arguments)) {}
    FUNCTIONAL_TERM(std::string_view functorName, TERMS args, bool isGround);

    friend bool operator==(const FUNCTIONAL_TERM& a, const FUNCTIONAL_TERM& b) {
        return a.functor == b.functor && a.arguments == b.arguments;
    }

    const std::string& functorName() const;
    unsigned nestingDepth() const { return depth; }
    void collectVariables(TERM_SET& out) const;
    void collectVariables(std::vector<int>& variableNumbers) const;
    bool hasVariableAtOrAbove(const int* levels, int level) const;
    bool hasUnboundVariable(const TERM* substitution) const;
    bool hasUnmarkedVariable(const char* marks) const;
    void countVariableOccurrences(unsigned* counts) const;

private:
    static unsigned depthOf(const TERMS& arguments);
};

struct FunctionalTermHash {
    size_t operator()(const FUNCTIONAL_TERM& f) const {
        uint32_t h = static_cast<uint32_t>(f.functor);
        for (const TERM& t : f.arguments) h = 5 * h + hashTerm(t) + static_cast<uint32_t>(t.kind);
        return h;
    }
};

extern INTERN_TABLE<std::string, NameHash> SYMBOLIC_CONSTANT_TABLE;
extern INTEGER_INTERN_TABLE INTEGER_TABLE;
extern INTERN_TABLE<FUNCTIONAL_TERM, FunctionalTermHash> FUNCTIONAL_TERM_TABLE;
extern INTERN_TABLE<std::string, NameHash> FUNCTOR_TABLE;

// The grounding pass in which each functional term first arose (0: input).
extern std::map<int, int> INPUT_FUNCTIONAL_TERMS;

inline const FUNCTIONAL_TERM& functionalTermOf(const TERM& t) { return FUNCTIONAL_TERM_TABLE.key(t.value); }

// Interns f and records the pass of its first appearance.
TERM internFunctionalTerm(const FUNCTIONAL_TERM& f, int pass);

// SUBSTITUTION: 60 entries; kind 3 marks an unbound variable.
struct SUBSTITUTION {
    TERM entries[MAX_VARIABLES];
    TERM& operator[](int v) { return entries[v]; }
    const TERM& operator[](int v) const { return entries[v]; }
    const TERM* data() const { return entries; }
    void clear() {
        for (TERM& t : entries) t = TERM();
    }
};

// Instance of a term under a substitution (functional terms are grounded
// and interned with the given pass).
TERM groundTerm(const TERM& t, const TERM* substitution, int pass);
TERM groundFunctionalTerm(const FUNCTIONAL_TERM& f, const TERM* substitution, int pass);

// Named constants of "#const" statements.
class NAMED_CONSTANTS_T {
public:
    const TERM* find(const std::string& name) const {
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : &it->second;
    }
    bool insert(const std::string& name, const TERM& t) { return map_.emplace(name, t).second; }
    void clear() { map_.clear(); }

private:
    std::unordered_map<std::string, TERM, NameHash> map_;
};
extern NAMED_CONSTANTS_T NAMED_CONSTANTS;

// Numbers the variables of the rule being parsed.
class VARIABLE_TABLE_T {
public:
    int get(const std::string& name) {
        auto [it, inserted] = names.try_emplace(name, next);
        if (inserted) ++next;
        return it->second;
    }
    void clear() {
        names.clear();
        next = 0;
    }
    int next = 0;
    std::map<std::string, int> names;
};
extern VARIABLE_TABLE_T VARIABLE_TABLE;
