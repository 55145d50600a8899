// A growable array of trivially copyable values that grows by realloc.
// The tables of ground atoms reach hundreds of megabytes; a large block
// grown by realloc is usually remapped in place, without the copy (and the
// moment of holding old and new block at once) that a vector's growth costs.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

template <class T>
class FLAT_ARRAY {
    static_assert(std::is_trivially_copyable_v<T>, "FLAT_ARRAY moves its values as bytes");

public:
    FLAT_ARRAY() = default;
    FLAT_ARRAY(const FLAT_ARRAY&) = delete;
    FLAT_ARRAY& operator=(const FLAT_ARRAY&) = delete;
    FLAT_ARRAY(FLAT_ARRAY&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
        o.data_ = nullptr;
        o.size_ = o.capacity_ = 0;
    }
    FLAT_ARRAY& operator=(FLAT_ARRAY&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = o.data_;
            size_ = o.size_;
            capacity_ = o.capacity_;
            o.data_ = nullptr;
            o.size_ = o.capacity_ = 0;
        }
        return *this;
    }
    ~FLAT_ARRAY() { std::free(data_); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }

    void push_back(const T& v) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = v;
    }
    void append(const T* values, size_t n) {
        if (n == 0) return;
        if (size_ + n > capacity_) grow(size_ + n);
        // Mostly a few values: a loop beats a call to memcpy.
        T* to = data_ + size_;
        for (size_t i = 0; i < n; ++i) to[i] = values[i];
        size_ += n;
    }
    void reserve(size_t n) {
        if (n > capacity_) setCapacity(n);
    }
    void clear() { size_ = 0; }

private:
    static constexpr size_t LARGE = (size_t{1} << 20) / sizeof(T);
    void grow(size_t atLeast) {
        // Doubling while small (few reallocations); by half once large, where
        // realloc remaps instead of copying and a smaller step saves memory.
        size_t c = capacity_ < 16 ? 16 : capacity_ < LARGE ? 2 * capacity_ : capacity_ + capacity_ / 2;
        setCapacity(c < atLeast ? atLeast : c);
    }
    void setCapacity(size_t c) {
        void* p = std::realloc(static_cast<void*>(data_), c * sizeof(T));
        if (!p) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        capacity_ = c;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// A fixed-size array of zero-initialised values from calloc: large blocks
// come from the system already zeroed, so a new hash table costs no pass
// that clears it, only its pages as they are first used.
template <class T>
class ZEROED_ARRAY {
    static_assert(std::is_trivially_copyable_v<T>, "ZEROED_ARRAY starts from zero bytes");

public:
    ZEROED_ARRAY() = default;
    explicit ZEROED_ARRAY(size_t n) : size_(n) {
        data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
        if (!data_ && n) throw std::bad_alloc();
    }
    ZEROED_ARRAY(const ZEROED_ARRAY&) = delete;
    ZEROED_ARRAY& operator=(const ZEROED_ARRAY&) = delete;
    ZEROED_ARRAY(ZEROED_ARRAY&& o) noexcept : data_(o.data_), size_(o.size_) {
        o.data_ = nullptr;
        o.size_ = 0;
    }
    ZEROED_ARRAY& operator=(ZEROED_ARRAY&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = o.data_;
            size_ = o.size_;
            o.data_ = nullptr;
            o.size_ = 0;
        }
        return *this;
    }
    ~ZEROED_ARRAY() { std::free(data_); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
};
