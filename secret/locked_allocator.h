// SPDX-License-Identifier: MIT
#pragma once
// A standard allocator over the secret pages: a container built on it keeps its elements in locked memory and
// leaves no copy behind when it grows, shrinks or goes, since every block it frees is wiped.

#include "secret/locked_pages.h"

#include <cstddef>
#include <new>

namespace secret {

template <typename T> struct LockedAllocator {
    using value_type = T;

    LockedAllocator() = default;
    template <typename U> LockedAllocator(const LockedAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void* p = AllocatePages(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { FreePages(p); }

    template <typename U> bool operator==(const LockedAllocator<U>&) const noexcept { return true; }
};

} // namespace secret
