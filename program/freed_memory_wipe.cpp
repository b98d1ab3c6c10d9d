// SPDX-License-Identifier: MIT
// Memory is overwritten with zeros before it goes back to the C library. A freed block otherwise keeps what it
// held (an old text of a box, a working copy the toolkit made of it) until something else happens to reuse it.
// Defined in the executable, these stand in for the C library's own for every library the program loads, the
// toolkit and its plugins included; the C library's allocator does the rest.

#include <errno.h>
#include <malloc.h>
#include <string.h>

#include <cstddef>
#include <cstdlib>

extern "C" {

void* __libc_malloc(size_t size);
void __libc_free(void* block);

void free(void* block) noexcept {
    if (block)
        explicit_bzero(block, malloc_usable_size(block));
    __libc_free(block);
}

// The C library's realloc would move a block without wiping the old one, or shrink it and free the rest as it
// is: a block is moved here, or shrunk in place with the part given up wiped.
void* realloc(void* block, size_t size) noexcept {
    if (!block)
        return __libc_malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const size_t usable = malloc_usable_size(block);
    if (size <= usable && size >= usable / 2) {
        explicit_bzero(static_cast<char*>(block) + size, usable - size);
        return block;
    }
    void* moved = __libc_malloc(size);
    if (!moved)
        return nullptr;
    memcpy(moved, block, size < usable ? size : usable);
    free(block);
    return moved;
}

void* reallocarray(void* block, size_t count, size_t size) noexcept {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}

} // extern "C"
