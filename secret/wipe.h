// SPDX-License-Identifier: MIT
#pragma once
// The one overwrite of memory that held a secret, before its owner lets the memory go; the primitives' WIPE_Data
// and their scratch wipe run it too. Only the freed-memory wipe, in front of the allocator, zeroes blocks
// itself. explicit_bzero, unlike a plain memset, is never left out by the compiler as a store to memory that is
// about to be freed.

#include <cstddef>
#include <string.h>

namespace secret {

inline void Wipe(void* data, size_t size) {
    if (data && size > 0)
        explicit_bzero(data, size);
}

} // namespace secret
