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
    static size_t rounded(size_t n) { return (n * sizeof(T) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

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
        // As a failed allocation: a size that would wrap when rounded up.
        if (n > static_cast<size_t>(PTRDIFF_MAX) / sizeof(T) - HUGE_PAGE) throw std::bad_alloc();
        const size_t bytes = rounded(n);
        void* p = ::operator new(bytes, std::align_val_t(HUGE_PAGE));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Advice only: refused, the table keeps small pages.
        (void)madvise(p, bytes, MADV_HUGEPAGE);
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
