// SPDX-License-Identifier: MIT
#pragma once
// The one allocator of secret memory: blocks in pages of their own, kept out of core dumps (MADV_DONTDUMP) and
// locked into memory (mlock), so that the system never writes them to swap or a hibernation image, as long as
// the process's RLIMIT_MEMLOCK leaves room for them; past that, and for a block of more than a mebibyte (a
// working copy of a long text, never a password or a key), a block lives in ordinary pages. A block is wiped
// when it is freed. A child forked while other threads allocate allocates and frees as its parent does, its
// inherited blocks locked again (the kernel hands no lock on through a fork).

#include <cstddef>

namespace secret {

// A block of at least size bytes, all zero, or null when no memory can be had.
void* AllocatePages(size_t size);

// Wipes the block and lets it go; false (doing nothing) when p is no block from AllocatePages.
bool FreePages(void* p);

// The size asked for p, when it is a block from AllocatePages that has not been freed; else 0.
size_t PagesBlockLength(const void* p);

} // namespace secret
