// STACK: the append-only arrays of propagation (the event queue, the value
// and counter trails). An append is a compare and a store: the growth is
// out of line, so that the handlers that append on every assignment keep
// their fast paths free of the reallocation code a std::vector::push_back
// brings in. Only for entries without a destructor.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
class STACK {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    STACK() = default;
    // Copies point into their own storage.
    STACK(const STACK& other) { *this = other; }
    STACK& operator=(const STACK& other) {
        if (this != &other) {
            store = other.store;
            base = store.data();
            top = base + other.size();
            limit = base + store.size();
        }
        return *this;
    }

    void push_back(const T& x) {
        if (top == limit) [[unlikely]]
            grow();
        *top++ = x;
    }
    template <class... ARGS>
    void emplace_back(ARGS&&... args) {
        push_back(T{std::forward<ARGS>(args)...});
    }
    void pop_back() { --top; }
    // Shrinks to the first n entries (n at most size()).
    void resize(size_t n) { top = base + n; }
    void clear() { top = base; }

    size_t size() const { return static_cast<size_t>(top - base); }
    bool empty() const { return top == base; }
    T& operator[](size_t i) { return base[i]; }
    const T& operator[](size_t i) const { return base[i]; }
    T& back() { return top[-1]; }
    const T& back() const { return top[-1]; }
    T* data() { return base; }
    const T* data() const { return base; }
    const T* begin() const { return base; }
    const T* end() const { return top; }

private:
    [[gnu::noinline, gnu::cold]] void grow() { relocate(store.size() < 32 ? 64 : 2 * store.size()); }
    void relocate(size_t capacity) {
        size_t n = size();
        store.resize(capacity);
        base = store.data();
        top = base + n;
        limit = base + capacity;
    }

    std::vector<T> store;  // owns the entries; the first size() are in use
    T* base = nullptr;
    T* top = nullptr;
    T* limit = nullptr;
};
