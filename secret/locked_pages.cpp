// SPDX-License-Identifier: MIT
#include "secret/locked_pages.h"

#include "secret/wipe.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace secret {

namespace {

struct Block {
    size_t length = 0; // of the mapping, whole pages
    size_t size = 0;   // asked for: nothing past it is ever written, so the wipe stops there
    bool locked = false;
    bool inUse = false; // handed out; else kept for reuse
};

// Freed blocks of up to this length are kept, wiped and still locked, for the next block of the same length: the
// digest and the cipher open and close a few small blocks for every hash and every part, and a mapping with its
// lock and advice costs several system calls.
constexpr size_t kKeptLength = size_t{16} << 10;
constexpr size_t kKeptMost = 32;

// The largest block that is locked. Every secret that must stay out of swap is far smaller: the longest password
// the window takes is 128 KiB of UTF-16, its bytes at most 256 KiB. A larger block is a working copy of a box's
// text, which the toolkit holds unlocked anyway; locking it would spend the limit that the password and the
// key need, and fault in every page of it at once.
constexpr size_t kLockedMost = size_t{1} << 20;

struct Pages {
    std::mutex mutex;
    // Made by the first allocation, under the mutex, and never destroyed: a block may still be freed while the
    // process ends.
    std::unordered_map<const void*, Block>* blocks = nullptr; // every block mapped, handed out or kept
    std::vector<void*>* kept = nullptr;
    size_t lockedBytes = 0; // locked by this allocator, kept blocks included
};

// Constant-initialised: no first-use initialisation guards it, which a fork could catch halfway. What is made
// later is made under the mutex, which a fork waits for.
constinit Pages pages;

// Takes the mutex for the whole of a fork: a child then never starts with it held by a thread that it does not
// have, or with the state halfway through a change.
void BeforeFork() { pages.mutex.lock(); }
void InParentAfterFork() { pages.mutex.unlock(); }

// The kernel does not hand a parent's memory locks on to its child: the child locks its blocks again, and counts
// those it cannot lock as unlocked.
void InChildAfterFork() {
    if (pages.blocks)
        for (auto& [p, block] : *pages.blocks)
            if (block.locked && syscall(SYS_mlock, p, block.length) != 0) {
                block.locked = false;
                pages.lockedBytes -= block.length;
            }
    pages.mutex.unlock();
}

// Registered as the library is loaded, while the process has a single thread.
[[maybe_unused]] const int forkHandled = pthread_atfork(BeforeFork, InParentAfterFork, InChildAfterFork);

// The containers, made on first use under the mutex, which a fork waits for; false when they cannot be made.
bool Ready() {
    if (pages.blocks)
        return true;
    try {
        auto kept = std::make_unique<std::vector<void*>>();
        kept->reserve(kKeptMost); // so that freeing never allocates
        auto blocks = std::make_unique<std::unordered_map<const void*, Block>>();
        pages.kept = kept.release();
        pages.blocks = blocks.release();
    } catch (...) {
        return false;
    }
    return true;
}

// Whether length more bytes stay within RLIMIT_MEMLOCK, with what is locked already. The kernel would let a
// privileged process lock more; the limit is kept all the same, so that every user meets the same program.
bool Fits(size_t lockedBytes, size_t length) {
    rlimit limit{};
    if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0)
        return false;
    return limit.rlim_cur == RLIM_INFINITY || (lockedBytes <= limit.rlim_cur && length <= limit.rlim_cur - lockedBytes);
}

void Unmap(void* p, const Block& block) {
    if (block.locked)
        pages.lockedBytes -= block.length;
    munmap(p, block.length);
}

} // namespace

void* AllocatePages(size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (size > SIZE_MAX - page)
        return nullptr;
    size = std::max<size_t>(size, 1);
    const size_t length = (size + page - 1) / page * page;
    std::lock_guard lock(pages.mutex);
    if (!Ready())
        return nullptr;
    for (auto kept = pages.kept->begin(); kept != pages.kept->end(); ++kept) {
        Block& block = pages.blocks->at(*kept);
        if (block.length != length)
            continue;
        void* p = *kept;
        pages.kept->erase(kept);
        block.size = size;
        block.inUse = true;
        return p;
    }
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    madvise(p, length, MADV_DONTDUMP);
    Block block{length, size, false, true};
    // A lock refused (by the limit, or by the kernel when memory is short) leaves the block in ordinary pages.
    // The system call itself: the sanitizers put an mlock in front of the C library's that locks nothing.
    if (length <= kLockedMost && Fits(pages.lockedBytes, length) && syscall(SYS_mlock, p, length) == 0) {
        block.locked = true;
        pages.lockedBytes += length;
    }
    try {
        pages.blocks->emplace(p, block);
    } catch (...) {
        Unmap(p, block);
        return nullptr;
    }
    return p;
}

bool FreePages(void* p) {
    if (!p)
        return false;
    std::lock_guard lock(pages.mutex);
    if (!pages.blocks)
        return false;
    const auto found = pages.blocks->find(p);
    if (found == pages.blocks->end() || !found->second.inUse)
        return false;
    Block& block = found->second;
    Wipe(p, block.size); // a kept block is all zeros again
    if (block.length <= kKeptLength && pages.kept->size() < kKeptMost) {
        block.inUse = false;
        pages.kept->push_back(p);
        return true;
    }
    Unmap(p, block);
    pages.blocks->erase(found);
    return true;
}

size_t PagesBlockLength(const void* p) {
    std::lock_guard lock(pages.mutex);
    if (!pages.blocks)
        return 0;
    const auto found = pages.blocks->find(p);
    return found == pages.blocks->end() || !found->second.inUse ? 0 : found->second.size;
}

} // namespace secret
