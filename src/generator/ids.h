// Typed ids of the generator: an atom, a rule, a constraint, a weak
// constraint, a literal and a component are each a number of their own
// type, and the per-atom (per-rule, ...) arrays are indexed by that type
// only. A rule number cannot index an array of atoms, and no call site
// casts to size_t. Each id is one int32_t and every operation is inline:
// the machine code is that of the plain integers.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "generator/huge_pages.h"

template <class TAG>
class TYPED_ID {
public:
    constexpr TYPED_ID() = default;
    constexpr explicit TYPED_ID(int32_t v) : id(v) {}
    // From a position in an array indexed by this id.
    static constexpr TYPED_ID at(size_t i) { return TYPED_ID(static_cast<int32_t>(i)); }

    constexpr int32_t value() const { return id; }
    constexpr size_t index() const { return static_cast<size_t>(id); }
    // An id below 0 names nothing (e.g. "no source rule").
    constexpr bool valid() const { return id >= 0; }

    constexpr TYPED_ID& operator++() {
        ++id;
        return *this;
    }
    constexpr TYPED_ID next() const { return TYPED_ID(id + 1); }
    friend constexpr bool operator==(TYPED_ID, TYPED_ID) = default;
    friend constexpr auto operator<=>(TYPED_ID, TYPED_ID) = default;

private:
    int32_t id = 0;
};

using ATOM_ID = TYPED_ID<struct ATOM_TAG>;
using RULE_ID = TYPED_ID<struct RULE_TAG>;
using CONSTRAINT_ID = TYPED_ID<struct CONSTRAINT_TAG>;
using WEAK_ID = TYPED_ID<struct WEAK_TAG>;
// A literal: atom << 1 | negated.
using LITERAL_ID = TYPED_ID<struct LITERAL_TAG>;
using COMPONENT_ID = TYPED_ID<struct COMPONENT_TAG>;

inline constexpr LITERAL_ID literalOf(ATOM_ID atom, bool negated) {
    return LITERAL_ID(2 * atom.value() + (negated ? 1 : 0));
}
inline constexpr ATOM_ID atomOfLiteral(LITERAL_ID l) { return ATOM_ID(l.value() >> 1); }
inline constexpr LITERAL_ID complement(LITERAL_ID l) { return LITERAL_ID(l.value() ^ 1); }

// Weak-constraint levels count from 1; the sums of a cost hold level l at
// l - 1.
inline constexpr size_t costSlot(int level) { return static_cast<size_t>(level - 1); }

// The ids 0 .. n-1 of one type, for range-for.
template <class ID>
class ID_RANGE {
public:
    class iterator {
    public:
        constexpr explicit iterator(int32_t v) : id(v) {}
        constexpr ID operator*() const { return ID(id); }
        constexpr iterator& operator++() {
            ++id;
            return *this;
        }
        friend constexpr bool operator==(iterator, iterator) = default;

    private:
        int32_t id;
    };
    constexpr explicit ID_RANGE(size_t n) : count(static_cast<int32_t>(n)) {}
    constexpr iterator begin() const { return iterator(0); }
    constexpr iterator end() const { return iterator(count); }

private:
    int32_t count;
};

// A std::vector indexed by one id type.
template <class ID, class T>
class ID_VECTOR {
public:
    ID_VECTOR() = default;
    ID_VECTOR(size_t n, const T& v) : items(n, v) {}
    explicit ID_VECTOR(const std::vector<T>& v) : items(v.begin(), v.end()) {}

    T& operator[](ID id) { return items[id.index()]; }
    const T& operator[](ID id) const { return items[id.index()]; }

    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    T* data() { return items.data(); }
    const T* data() const { return items.data(); }
    // The ids the vector holds a value for.
    ID_RANGE<ID> ids() const { return ID_RANGE<ID>(items.size()); }
    // The id of the next value push_back adds.
    ID nextId() const { return ID::at(items.size()); }

    void assign(size_t n, const T& v) { items.assign(n, v); }
    void resize(size_t n) { items.resize(n); }
    void resize(size_t n, const T& v) { items.resize(n, v); }
    void clear() { items.clear(); }
    void push_back(const T& v) { items.push_back(v); }
    void push_back(T&& v) { items.push_back(std::move(v)); }
    template <class... A>
    T& emplace_back(A&&... a) {
        return items.emplace_back(std::forward<A>(a)...);
    }
    T& back() { return items.back(); }
    const T& back() const { return items.back(); }

    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

    // The plain vector, for code that takes one (not for indexing).
    HUGE_VECTOR<T>& raw() { return items; }
    const HUGE_VECTOR<T>& raw() const { return items; }

private:
    HUGE_VECTOR<T> items;
};

// An array per literal that is also reached from the atom and the sign:
// that index is worked out in size_t, which a LITERAL_ID made first would
// narrow to 32 bits and widen again on every access of the hot loops.
template <class T>
class LITERAL_VECTOR : public ID_VECTOR<LITERAL_ID, T> {
public:
    T& of(ATOM_ID atom, bool negated) { return this->data()[2 * atom.index() + negated]; }
    const T& of(ATOM_ID atom, bool negated) const { return this->data()[2 * atom.index() + negated]; }
    // The entry after the literal's (where a list over literals ends).
    const T& after(ATOM_ID atom, bool negated) const { return this->data()[2 * atom.index() + negated + 1]; }
};

// A view, indexed by one id type, of an array owned elsewhere.
template <class ID, class T>
class ID_SPAN {
public:
    ID_SPAN() = default;
    explicit ID_SPAN(std::span<T> s) : base(s.data()), count(s.size()) {}
    template <class V>
    explicit ID_SPAN(V& v) : base(v.data()), count(v.size()) {}

    T& operator[](ID id) const { return base[id.index()]; }
    size_t size() const { return count; }
    T* data() const { return base; }

private:
    T* base = nullptr;
    size_t count = 0;
};
