// SPDX-License-Identifier: MIT
#include "codec/huge_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace basHushfold {

// Shrinks the buffer inward to 2 MiB bounds and advises the kernel on that stretch alone.
void AdviseHugePages(void* data, size_t size) {
    constexpr uintptr_t hugePage = kHugePage;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (start + hugePage - 1) / hugePage * hugePage;
    const uintptr_t to = (start + size) / hugePage * hugePage;
    // A 2 MiB buffer starting at 1 MiB gives from = to = 2 MiB, so no call is made.
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace basHushfold
