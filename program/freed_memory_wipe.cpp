// SPDX-License-Identifier: MIT
// For the whole process: every block of memory that any code in it frees, the toolkit's and its plugins'
// included, is wiped before the allocator gets it back, and so is the part of a block that realloc gives up. A
// freed block otherwise keeps what it held (an old text of a box, a working copy the toolkit made of it) until
// the allocator happens to hand it out again. Defined in the executable, free, realloc and reallocarray stand
// in front of the allocator the process has, the C library's or one preloaded: they wipe, then hand the block
// to that allocator's own free, which keeps its checks (a second free of a block still ends the process).
//   - No page is faulted in to be wiped. The partial pages at a block's ends are written, and so are its whole
//     pages that are in memory (the kernel tells which); the others, never touched or swapped out, go back to
//     the kernel (MADV_DONTNEED), which maps zeros in at their next touch.
//   - The word in which an allocator marks a block it holds as free (glibc's thread cache does, to catch a
//     second free) is left alone when it holds that mark: it is the allocator's, not the program's.
//   - realloc shrinks in place, so a shrink never fails: the part given up is wiped, its whole pages handed
//     back to the kernel, in memory or not, so that what the block no longer holds is no longer resident. It
//     grows in place when the block has the room. Otherwise it moves the block itself, since the allocator's
//     own realloc would free the old one unwiped, into one with room for four times what it held, but at
//     most 64 MiB more than asked: growing by small steps copies a block only a few times in all. The copy
//     leaves out only the pages that hold nothing, neither in memory nor swapped out (the kernel's page map
//     tells), so room never written is never made resident and nothing swapped out is lost.
//   - A block that the C library's own allocator mapped on its own (its large blocks) is left to that
//     allocator, which leaves nothing of it behind: its free unmaps the block, and its realloc moves and
//     shrinks it with mremap, the pages going with it, swapped out or not (where that fails, it copies the
//     block and unmaps the old one).
//   - Where free, malloc and malloc_usable_size come from different libraries, it steps aside: nothing is
//     wiped, and realloc is the allocator's.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <malloc.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace {

using FreeFunction = void (*)(void*);
using ReallocFunction = void* (*)(void*, size_t);

struct Allocator {
    FreeFunction free = nullptr;
    ReallocFunction realloc = nullptr;
    bool wipe = false;
    bool cLibrary = false;   // the C library's own allocator
    uintptr_t freedMark = 0; // what the allocator leaves in the second word of a block it holds as free
    uintptr_t page = 4096;
};

constexpr size_t kWord = sizeof(uintptr_t);
constexpr size_t kGrowth = 4;
constexpr size_t kMaxSlack = size_t{64} << 20; // the most room a moved block gets beyond what was asked

Allocator allocator;
std::atomic<bool> found{false};
std::mutex finder;
thread_local bool finding = false;

bool SameLibrary(void* a, void* b) {
    Dl_info first{};
    Dl_info second{};
    return dladdr(a, &first) != 0 && dladdr(b, &second) != 0 && first.dli_fbase == second.dli_fbase;
}

// Frees a zeroed block and reads what the allocator wrote into its second word. The block may no longer be
// readable (a debugging allocator can unmap it), so the kernel reads it, answering with an error rather than
// a fault.
uintptr_t FreedMark(FreeFunction freeBlock) {
    void* probe = calloc(4, kWord);
    if (!probe)
        return 0;
    freeBlock(probe);
    uintptr_t mark = 0;
    iovec local{&mark, kWord};
    iovec remote{static_cast<char*>(probe) + kWord, kWord};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(kWord) ? mark : 0;
}

// The version under which glibc names its allocation functions here.
#if defined(__x86_64__) && defined(__LP64__)
constexpr const char* kAllocationVersion = "GLIBC_2.2.5";
#elif defined(__aarch64__) || (defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
constexpr const char* kAllocationVersion = "GLIBC_2.17";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr const char* kAllocationVersion = "GLIBC_2.27";
#elif defined(__arm__)
constexpr const char* kAllocationVersion = "GLIBC_2.4";
#elif defined(__s390x__)
constexpr const char* kAllocationVersion = "GLIBC_2.2";
#elif defined(__i386__) || defined(__mips__)
constexpr const char* kAllocationVersion = "GLIBC_2.0";
#else
constexpr const char* kAllocationVersion = nullptr;
#endif

// The function of that name that the program's own definition hides, from the library whose malloc the
// program calls. A lookup by name finds a preloaded allocator's; the C library's own malloc debugging
// (libc_malloc_debug) defines its functions under glibc's version alone, which only a lookup by version finds.
void* NextFunction(const char* name) {
    void* const byName = dlsym(RTLD_NEXT, name);
    if (!kAllocationVersion || SameLibrary(byName, reinterpret_cast<void*>(&malloc)))
        return byName;
    void* const byVersion = dlvsym(RTLD_NEXT, name, kAllocationVersion);
    return byVersion ? byVersion : byName;
}

// The allocator behind this file's functions, found at the first call. A call that comes from within the
// finding itself gets none.
const Allocator* Next() {
    if (found.load(std::memory_order_acquire))
        return &allocator;
    if (finding)
        return nullptr;
    const std::lock_guard lock(finder);
    if (found.load(std::memory_order_relaxed))
        return &allocator;
    finding = true;
    Allocator next;
    next.free = reinterpret_cast<FreeFunction>(NextFunction("free"));
    next.realloc = reinterpret_cast<ReallocFunction>(NextFunction("realloc"));
    // The malloc and malloc_usable_size that the program calls.
    next.wipe = next.free && next.realloc &&
                SameLibrary(reinterpret_cast<void*>(next.free), reinterpret_cast<void*>(&malloc)) &&
                SameLibrary(reinterpret_cast<void*>(next.free), reinterpret_cast<void*>(&malloc_usable_size));
    if (next.wipe)
        next.freedMark = FreedMark(next.free);
    next.cLibrary = SameLibrary(reinterpret_cast<void*>(next.realloc), reinterpret_cast<void*>(&gnu_get_libc_version));
    next.page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    allocator = next;
    found.store(true, std::memory_order_release);
    finding = false;
    return &allocator;
}

// The bytes of a block that are the program's. A pointer off the alignment of every block of 16 bytes or more
// is either a block of 8 (which some allocators place so) or none the allocator handed out: that one is left
// for the allocator to report.
size_t Usable(void* block) {
    const auto address = reinterpret_cast<uintptr_t>(block);
    if (address % alignof(std::max_align_t) == 0)
        return malloc_usable_size(block);
    return address % kWord == 0 ? kWord : 0;
}

// Calls kept(run, bytes) and other(run, bytes) for the runs of whole pages in [begin, end) (both aligned to
// pages) that lookUp(chunk, pages, page, flags) flags and that it does not: it sets one byte a page, 1 or 0,
// for as many of the pages asked as it looks up, and returns how many (at least one).
template <typename LookUp, typename Kept, typename Other>
void ForPageRuns(char* begin, char* end, uintptr_t page, LookUp lookUp, Kept kept, Other other) {
    unsigned char flags[4096];
    char* run = begin;
    bool runFlagged = true;
    const auto endRun = [&](char* at, bool nextFlagged) {
        if (at > run && runFlagged)
            kept(run, static_cast<size_t>(at - run));
        else if (at > run)
            other(run, static_cast<size_t>(at - run));
        run = at;
        runFlagged = nextFlagged;
    };
    for (char* chunk = begin; chunk < end;) {
        const size_t pages =
            lookUp(chunk, std::min(sizeof flags, static_cast<size_t>(end - chunk) / page), page, flags);
        for (size_t i = 0; i < pages; ++i, chunk += page)
            if ((flags[i] != 0) != runFlagged)
                endRun(chunk, !runFlagged);
    }
    endRun(end, runFlagged);
}

// Flags the pages that are in memory. Where the kernel cannot tell, they are taken as in memory.
size_t InMemory(char* chunk, size_t pages, uintptr_t page, unsigned char* flags) {
    if (mincore(chunk, pages * page, flags) != 0)
        memset(flags, 1, pages);
    for (size_t i = 0; i < pages; ++i)
        flags[i] &= 1;
    return pages;
}

// Flags the pages that hold data: in memory or swapped out (to a file, zram or zswap alike), as the kernel's
// page map tells (bits 63 and 62 of a page's entry; a process without the rights to the frame numbers still
// reads these). Where it cannot tell, every page is taken to hold data.
size_t HoldData(int pagemap, const char* chunk, size_t pages, uintptr_t page, unsigned char* flags) {
    uint64_t entries[512];
    pages = std::min(pages, std::size(entries));
    const auto bytes = static_cast<ssize_t>(pages * sizeof entries[0]);
    const auto at = static_cast<off_t>(reinterpret_cast<uintptr_t>(chunk) / page * sizeof entries[0]);
    const bool known = pagemap >= 0 && pread(pagemap, entries, static_cast<size_t>(bytes), at) == bytes;
    for (size_t i = 0; i < pages; ++i)
        flags[i] = !known || (entries[i] >> 62) != 0 ? 1 : 0;
    return pages;
}

// Whether the C library's allocator mapped the block on its own: it marks such a block in the word before it,
// the block's size, with the bit of value 2.
bool MappedByTheCLibrary(const char* block, const Allocator& next) {
    if (!next.cLibrary)
        return false;
    uintptr_t size = 0;
    memcpy(&size, block - kWord, kWord);
    return (size & 2) != 0;
}

char* PageUp(const char* at, uintptr_t page) {
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1));
}
char* PageDown(const char* at, uintptr_t page) {
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(at) & ~(page - 1));
}

// Zeroes [begin, end) without faulting in a page that is not in memory. The partial pages at the ends are
// written; of the whole pages, those in memory are written too (cheaper than handing them back, and the
// allocator is about to reuse them), the others are handed back to the kernel, which maps zeros in at their
// next touch.
void Zero(char* begin, char* end, uintptr_t page) {
    char* const firstPage = PageUp(begin, page);
    char* const endPage = PageDown(end, page);
    if (firstPage >= endPage) {
        if (begin < end)
            explicit_bzero(begin, static_cast<size_t>(end - begin));
        return;
    }
    explicit_bzero(begin, static_cast<size_t>(firstPage - begin));
    explicit_bzero(endPage, static_cast<size_t>(end - endPage));
    ForPageRuns(
        firstPage, endPage, page, InMemory, [](char* run, size_t bytes) { explicit_bzero(run, bytes); },
        [](char* run, size_t bytes) {
            if (madvise(run, bytes, MADV_DONTNEED) != 0)
                explicit_bzero(run, bytes);
        });
}

// Copies size bytes from `from` to `to`, leaving out only the whole pages of `from` that hold nothing (never
// touched, or handed back): those read as zeros, and their part of `to` is zeroed without being made resident.
// A page swapped out holds data and is copied, read back in as any read would.
void Copy(char* to, char* from, size_t size, uintptr_t page) {
    char* const firstPage = PageUp(from, page);
    char* const endPage = PageDown(from + size, page);
    if (firstPage >= endPage) {
        memcpy(to, from, size);
        return;
    }
    memcpy(to, from, static_cast<size_t>(firstPage - from));
    memcpy(to + (endPage - from), endPage, static_cast<size_t>(from + size - endPage));
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    ForPageRuns(
        firstPage, endPage, page,
        [pagemap](char* chunk, size_t pages, uintptr_t pageSize, unsigned char* flags) {
            return HoldData(pagemap, chunk, pages, pageSize, flags);
        },
        [&](char* run, size_t bytes) { memcpy(to + (run - from), run, bytes); },
        [&](char* run, size_t bytes) {
            // Only private anonymous memory reads as zeros where it holds nothing (a page of a file or a shared
            // one holds its data elsewhere). The kernel takes MADV_FREE for that memory alone, and does nothing
            // with pages that hold nothing.
            char* const into = to + (run - from);
            if (madvise(run, bytes, MADV_FREE) == 0)
                Zero(into, into + bytes, page);
            else
                memcpy(into, run, bytes);
        });
    if (pagemap >= 0)
        close(pagemap);
}

// Zeroes the part [begin, end) of a block that a shrink gives up, its whole pages handed back to the kernel,
// whether in memory or not, as the allocator's own shrink of a large block would.
void GiveUp(char* begin, char* end, uintptr_t page) {
    char* const firstPage = PageUp(begin, page);
    char* const endPage = PageDown(end, page);
    if (firstPage >= endPage || madvise(firstPage, static_cast<size_t>(endPage - firstPage), MADV_DONTNEED) != 0) {
        Zero(begin, end, page);
        return;
    }
    explicit_bzero(begin, static_cast<size_t>(firstPage - begin));
    explicit_bzero(endPage, static_cast<size_t>(end - endPage));
}

void Wipe(void* block, const Allocator& next) {
    char* const begin = static_cast<char*>(block);
    char* const end = begin + Usable(block);
    uintptr_t second = 0;
    if (end - begin >= static_cast<ptrdiff_t>(2 * kWord))
        memcpy(&second, begin + kWord, kWord);
    if (second != 0 && second == next.freedMark) {
        Zero(begin, begin + kWord, next.page);
        Zero(begin + 2 * kWord, end, next.page);
    } else {
        Zero(begin, end, next.page);
    }
}

} // namespace

extern "C" {

void free(void* block) noexcept {
    const Allocator* next = Next();
    if (!next)
        return; // freed while the allocator is being found: kept
    // A block that the C library mapped on its own goes back to the kernel whole, which zeroes its pages.
    if (block && next->wipe && !MappedByTheCLibrary(static_cast<char*>(block), *next))
        Wipe(block, *next);
    next->free(block);
}

void* realloc(void* block, size_t size) noexcept {
    if (!block)
        return malloc(size);
    const Allocator* next = Next();
    if (!next)
        return nullptr;
    if (!next->wipe)
        return next->realloc(block, size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    char* const begin = static_cast<char*>(block);
    const size_t held = Usable(block);
    const bool mapped = held != 0 && MappedByTheCLibrary(begin, *next);
    if (size <= held) {
        GiveUp(begin + size, begin + held, next->page);
        void* const shrunk = mapped ? next->realloc(block, size) : block; // which unmaps the pages past it
        return shrunk ? shrunk : block;
    }
    if (mapped)
        return next->realloc(block, size);
    const size_t most = size + std::min(kMaxSlack, SIZE_MAX - size);
    const size_t room = held > most / kGrowth ? most : std::max(held * kGrowth, size);
    void* moved = room > size ? malloc(room) : nullptr;
    if (!moved)
        moved = malloc(size);
    if (!moved)
        return nullptr;
    Copy(static_cast<char*>(moved), begin, held, next->page);
    free(block);
    return moved;
}

// The C library's own reallocarray would call its own realloc.
void* reallocarray(void* block, size_t count, size_t size) noexcept {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}

} // extern "C"
