/*
 * Keeps a short list inside the object and moves it to a heap block once it outgrows INLINE
 * values. The top bit of size_ tells which form is in use and data() follows it, so the element
 * access works on either. Once on the heap a list stays there: clear(), erase() and pop_back()
 * lower the size but give no memory back. Pointers and iterators go stale when a call grows the
 * list.
 */
#pragma once
// A vector of four-byte values for the millions of short lists a ground
// program holds (bodies, heads): up to INLINE values live in the object
// itself and only longer lists allocate, so that a short one costs no
// allocation and no heap chunk of its own.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>

// Called by grow() for a list beyond MAX_SIZE; it must not return, as grow() would go on with too
// small a block.
[[noreturn]] void groundLimitExceeded(const char* what);

template <typename T, uint32_t INLINE, const char* WHAT>
class SHORT_VECTOR {
    // Values are moved as raw bytes, and the capacity word of a heap block takes the place of one
    // value.
    static_assert(sizeof(T) == sizeof(uint32_t) && std::is_trivially_copyable_v<T>);
    // The block's address is stored over the inline values; with 8-byte pointers INLINE has to be
    // at least 2.
    static_assert(INLINE * sizeof(T) >= sizeof(T*));

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    // Sizes and capacities stay below this, so that the size's top bit can
    // say where the values are.
    static constexpr size_t MAX_SIZE = (size_t{1} << 30) - 1;

    SHORT_VECTOR() = default;
    SHORT_VECTOR(std::initializer_list<T> ls) {
        reserve(ls.size());
        for (const T& v : ls) push_back(v);
    }
    SHORT_VECTOR(const SHORT_VECTOR& o) { copyFrom(o); }
    // The flag comes along with the size, and the storage bytes carry either the values or the
    // block's address. Zeroing o.size_ also drops o's flag, so that only one object frees the
    // block.
    SHORT_VECTOR(SHORT_VECTOR&& o) noexcept : size_(o.size_) {
        std::memcpy(storage_, o.storage_, sizeof storage_);
        o.size_ = 0;
    }
    SHORT_VECTOR& operator=(const SHORT_VECTOR& o) {
        if (this == &o) return *this;
        clear();
        copyFrom(o);
        return *this;
    }
    SHORT_VECTOR& operator=(SHORT_VECTOR&& o) noexcept {
        if (this == &o) return *this;
        release();
        size_ = o.size_;
        std::memcpy(storage_, o.storage_, sizeof storage_);
        o.size_ = 0;
        return *this;
    }
    ~SHORT_VECTOR() { release(); }

    T* data() { return onHeap() ? heap() + HEADER : inlineData(); }
    const T* data() const { return onHeap() ? heap() + HEADER : inlineData(); }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    size_t size() const { return size_ & ~HEAP_FLAG; }
    bool empty() const { return size() == 0; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }
    size_t capacity() const { return onHeap() ? heapCapacity() : INLINE; }

    // v is a copy, so it stays valid when it came from this same list and grow() frees the old
    // block.
    void push_back(T v) {
        size_t n = size();
        if (n == capacity()) grow(n + 1);
        data()[n] = v;
        setSize(n + 1);
    }
    T* insert(const T* pos, T v) {
        // The index is taken before grow(), which would leave pos pointing into the old storage.
        size_t at = static_cast<size_t>(pos - data()), n = size();
        if (n == capacity()) grow(n + 1);
        T* d = data();
        std::memmove(d + at + 1, d + at, (n - at) * sizeof(T));
        d[at] = v;
        setSize(n + 1);
        return d + at;
    }
    T* erase(const T* pos) { return erase(pos, pos + 1); }
    T* erase(const T* first, const T* last) {
        T* d = data();
        size_t from = static_cast<size_t>(first - d), to = static_cast<size_t>(last - d), n = size();
        std::memmove(d + from, d + to, (n - to) * sizeof(T));
        setSize(n - (to - from));
        return d + from;
    }
    template <typename IT>
    void assign(IT first, IT last) {
        clear();
        // Counting the range would use up a single-pass iterator, so for those the list grows as
        // it goes.
        if constexpr (std::forward_iterator<IT>) reserve(static_cast<size_t>(std::distance(first, last)));
        for (; first != last; ++first) push_back(*first);
    }
    void pop_back() { setSize(size() - 1); }
    void clear() { setSize(0); }
    void resize(size_t n) {
        size_t old = size();
        reserve(n);
        // Spare capacity may hold old values, so the new positions are set to T{}; shrinking skips
        // the loop.
        for (size_t i = old; i < n; ++i) data()[i] = T{};
        setSize(n);
    }
    void reserve(size_t n) {
        if (n > capacity()) grow(n);
    }

    friend bool operator==(const SHORT_VECTOR& a, const SHORT_VECTOR& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    // A heap block starts with one word that holds its capacity.
    static constexpr uint32_t HEADER = 1;
    static constexpr uint32_t HEAP_FLAG = 0x80000000U;
    bool onHeap() const { return (size_ & HEAP_FLAG) != 0; }
    // Copied out bytewise, since storage_ is only sure to be aligned to 4 bytes, too little for an
    // 8-byte pointer.
    T* heap() const {
        T* p;
        std::memcpy(&p, storage_, sizeof p);
        return p;
    }
    void setHeap(T* block) { std::memcpy(storage_, &block, sizeof block); }
    uint32_t heapCapacity() const {
        uint32_t c;
        std::memcpy(&c, heap(), sizeof c);
        return c;
    }
    void setSize(size_t n) { size_ = static_cast<uint32_t>(n) | (size_ & HEAP_FLAG); }
    void copyFrom(const SHORT_VECTOR& o) {
        reserve(o.size());
        std::memcpy(data(), o.data(), o.size() * sizeof(T));
        setSize(o.size());
    }
    void grow(size_t atLeast) {
        // Doubling keeps repeated push_back cheap: with INLINE 2, the third value asks for 3 and
        // gets 4, a block of 5 words with the header. A request above MAX_SIZE ends up larger than
        // cap and is refused.
        size_t cap = std::min(std::max<size_t>(atLeast, capacity() * 2), MAX_SIZE);
        if (atLeast > cap) groundLimitExceeded(WHAT);
        auto* block = static_cast<T*>(::operator new((cap + HEADER) * sizeof(T)));
        uint32_t c = static_cast<uint32_t>(cap);
        std::memcpy(static_cast<void*>(block), &c, sizeof c);
        size_t n = size();
        // Has to run before the old block is freed and before setHeap(), which writes the address
        // over the inline values.
        std::memcpy(block + HEADER, data(), n * sizeof(T));
        if (onHeap()) ::operator delete(heap());
        setHeap(block);
        size_ = static_cast<uint32_t>(n) | HEAP_FLAG;
    }
    void release() {
        if (onHeap()) ::operator delete(heap());
        size_ = 0;
    }

    T* inlineData() { return reinterpret_cast<T*>(storage_); }
    const T* inlineData() const { return reinterpret_cast<const T*>(storage_); }

    uint32_t size_ = 0;
    // The inline values, or the heap block's address when on the heap.
    alignas(4) unsigned char storage_[INLINE * sizeof(T)];
};
