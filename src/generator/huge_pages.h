// An allocator for the search's large tables, read at random places
// throughout a run: with 4 KB pages nearly every such read of a table of
// tens of megabytes also misses the address translation caches, so that
// the tables ask for huge pages (where the system grants them on request;
// elsewhere nothing changes). Small vectors are allocated as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

template <class T>
struct HUGE_PAGE_ALLOCATOR {
    using value_type = T;
    // Only a table of several huge pages is worth the alignment.
    static constexpr size_t HUGE_PAGE = size_t{2} << 20;
    static constexpr size_t LARGE = 2 * HUGE_PAGE;

    HUGE_PAGE_ALLOCATOR() = default;
    template <class U>
    HUGE_PAGE_ALLOCATOR(const HUGE_PAGE_ALLOCATOR<U>&) {}

    static bool large(size_t n) { return n >= LARGE / sizeof(T); }

    // Small tables as std::allocator makes them, with the type's own
    // alignment where that is more than operator new's.
    static constexpr bool OVER_ALIGNED = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    T* allocate(size_t n) {
        if (!large(n)) {
            if constexpr (OVER_ALIGNED)
                return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
            else
                return static_cast<T*>(::operator new(n * sizeof(T)));
        }
        // As a failed allocation: a size that does not fit the address space.
        if (n > static_cast<size_t>(PTRDIFF_MAX) / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        void* p = ::operator new(bytes, std::align_val_t(HUGE_PAGE));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Advice only: refused, the table keeps small pages. A last huge
        // page the table only partly fills would be resident whole: that
        // part keeps small pages.
        (void)madvise(p, bytes & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (large(n))
            ::operator delete(p, std::align_val_t(HUGE_PAGE));
        else if constexpr (OVER_ALIGNED)
            ::operator delete(p, std::align_val_t(alignof(T)));
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const HUGE_PAGE_ALLOCATOR<U>&) const {
        return true;
    }
};

template <class T>
using HUGE_VECTOR = std::vector<T, HUGE_PAGE_ALLOCATOR<T>>;

// Storage for arrays read in fixed-size blocks: aligned to the block, so
// that no block spans two cache lines. A large one is read at random
// places like the search's other tables, and goes on huge pages as they do
// (aligned to a huge page, so to the block too).
template <typename T, size_t ALIGNMENT>
struct BLOCK_ALIGNED {
    using value_type = T;
    BLOCK_ALIGNED() = default;
    template <typename U>
    BLOCK_ALIGNED(const BLOCK_ALIGNED<U, ALIGNMENT>&) {}
    template <typename U>
    struct rebind {
        using other = BLOCK_ALIGNED<U, ALIGNMENT>;
    };
    using HUGE = HUGE_PAGE_ALLOCATOR<T>;
    static_assert(HUGE::HUGE_PAGE % ALIGNMENT == 0);
    T* allocate(size_t n) {
        if (HUGE::large(n)) return HUGE().allocate(n);
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(ALIGNMENT)));
    }
    void deallocate(T* p, size_t n) {
        if (HUGE::large(n))
            HUGE().deallocate(p, n);
        else
            ::operator delete(p, std::align_val_t(ALIGNMENT));
    }
    bool operator==(const BLOCK_ALIGNED&) const { return true; }
};
