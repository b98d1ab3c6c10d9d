// SPDX-License-Identifier: MIT
// The freed-memory wipe as the rest of a process meets it, in a test program that links it as the program
// does: a freed block holds nothing of what it held, realloc keeps what a block holds as it grows and shrinks
// and leaves nothing of it where it was when it moves it, the allocator still ends the process at a bad free,
// and a large block freed is not made resident to be wiped.

#include "tests/support/process_status.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

bool IsFilledWith(const char* bytes, size_t size, char byte) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != byte)
            return false;
    return true;
}

// A block of a size the allocator keeps for reuse, freed and asked for again, comes back the same (the thread
// cache hands out its last block first): beyond the words the allocator keeps its lists in, it is all zeros.
TEST(FreedMemoryWipe, AFreedBlockHoldsNothingOfWhatItHeld) {
    constexpr size_t kSize = 200;
    constexpr size_t kAllocatorWords = 2 * sizeof(void*);
    char* block = static_cast<char*>(malloc(kSize));
    ASSERT_NE(block, nullptr);
    memset(block, 'S', kSize);
    asm volatile("" : : "r"(block) : "memory"); // the bytes are written, though freed next
    const auto address = reinterpret_cast<uintptr_t>(block);
    free(block);
    char* again = static_cast<char*>(malloc(kSize));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(again), address) << "the allocator handed out another block";
    EXPECT_TRUE(IsFilledWith(again + kAllocatorWords, kSize - kAllocatorWords, '\0'));
    free(again);
}

// Sizes that a block grows and shrinks through, across the thread cache, the heap and blocks of whole pages:
// at every step it keeps its first bytes, and a shrink stays in place with the part given up zeroed.
TEST(FreedMemoryWipe, ReallocKeepsTheContentsAndWipesWhatAShrinkGivesUp) {
    const std::vector<size_t> sizes = {24, 25, 1000, 5000, 3, 1 << 20, 3 << 20, (3 << 20) + 1, 4096, 10 << 20, 1};
    char* block = static_cast<char*>(malloc(16));
    ASSERT_NE(block, nullptr);
    memset(block, 'a', 16);
    size_t held = 16;
    for (size_t size : sizes) {
        SCOPED_TRACE("realloc to " + std::to_string(size));
        const auto address = reinterpret_cast<uintptr_t>(block);
        char* const resized = static_cast<char*>(realloc(block, size));
        ASSERT_NE(resized, nullptr);
        const size_t kept = std::min(held, size);
        EXPECT_TRUE(IsFilledWith(resized, kept, 'a'));
        if (size < held) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(resized), address);
            const size_t usable = malloc_usable_size(resized);
            EXPECT_TRUE(IsFilledWith(resized + size, usable - size, '\0'));
        }
        memset(resized, 'a', size);
        block = resized;
        held = size;
    }
    free(block);
}

// Blocks that realloc moves: one in the heap, which the wipe copies and frees, and one that the C library maps
// on its own, which its realloc moves with mremap. Where the block was, the process reads either nothing (the
// pages went with it) or no byte of what it held.
struct Move {
    const char* name;
    size_t from;
    size_t to;
};

void PrintTo(const Move& move, std::ostream* out) { *out << move.name; }

class ReallocMoveTest : public testing::TestWithParam<Move> {};

TEST_P(ReallocMoveTest, LeavesNothingWhereTheBlockWas) {
    const Move move = GetParam();
    std::vector<char> was(move.from); // before the block, so that it cannot take the block's place when moved
    char* const block = static_cast<char*>(malloc(move.from));
    ASSERT_NE(block, nullptr);
    memset(block, 'M', move.from);
    // What follows the block is taken, so that it cannot grow in place: a block after it in the heap, a page
    // after its mapping (where that page is free).
    void* const after = malloc(64);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + malloc_usable_size(block) + page - 1) & ~(page - 1);
    void* const pageAfter = mmap(reinterpret_cast<void*>(end), page, PROT_NONE, // NOLINT(performance-no-int-to-ptr)
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    const auto address = reinterpret_cast<uintptr_t>(block);
    char* const moved = static_cast<char*>(realloc(block, move.to));
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(reinterpret_cast<uintptr_t>(moved), address) << "the block was not moved";
    EXPECT_TRUE(IsFilledWith(moved, move.from, 'M'));
    iovec local{was.data(), was.size()};
    iovec remote{reinterpret_cast<void*>(address), was.size()}; // NOLINT(performance-no-int-to-ptr): gone or freed
    const ssize_t read = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    EXPECT_EQ(std::count(was.begin(), was.begin() + std::max<ssize_t>(read, 0), 'M'), 0);
    free(moved);
    free(after);
    if (pageAfter != MAP_FAILED)
        munmap(pageAfter, page);
}

// A block that the C library maps on its own, freed: the process reads nothing where it was, or no byte of what
// it held.
TEST(FreedMemoryWipe, AFreedMappedBlockLeavesNothing) {
    constexpr size_t kSize = 4 << 20;
    std::vector<char> was(kSize);
    char* const block = static_cast<char*>(malloc(kSize));
    ASSERT_NE(block, nullptr);
    memset(block, 'F', kSize);
    void* volatile where = block; // read after the free, where the block was
    free(block);
    iovec local{was.data(), was.size()};
    iovec remote{where, was.size()};
    const ssize_t read = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    EXPECT_EQ(std::count(was.begin(), was.begin() + std::max<ssize_t>(read, 0), 'F'), 0);
}

INSTANTIATE_TEST_SUITE_P(FreedMemoryWipe, ReallocMoveTest,
                         testing::Values(Move{"InTheHeap", 50000, 1 << 20}, Move{"MappedOnItsOwn", 4 << 20, 64 << 20}),
                         [](const testing::TestParamInfo<Move>& info) { return std::string(info.param.name); });

// A bad free, made in a child process; what glibc reports before it ends the process.
struct BadFree {
    const char* name;
    void (*make)();
    const char* report;
};

void PrintTo(const BadFree& badFree, std::ostream* out) { *out << badFree.name; }

void SecondFreeOfACachedBlock() {
    void* volatile block = malloc(24);
    free(block);
    free(block);
}

void SecondFreeOfABinnedBlock() {
    void* volatile block = malloc(4000); // past the thread cache
    void* volatile after = malloc(24);   // keeps the block off the top of the heap, into which it would merge
    free(block);
    free(block);
    free(after);
}

void FreeOfAPointerIntoABlock() {
    char* const block = static_cast<char*>(malloc(64));
    void* volatile inside = block + 1;
    free(inside);
}

class BadFreeTest : public testing::TestWithParam<BadFree> {};

TEST_P(BadFreeTest, EndsTheProcessAsWithoutTheWipe) {
    setenv("LIBC_FATAL_STDERR_", "1", 1); // glibc's report to standard error, not the terminal
    // The child starts afresh, so that the heap is laid out as the bad free expects whatever ran before it: a
    // block freed twice that has merged into the top of the heap by then cannot be wiped safely.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(GetParam().make(), testing::KilledBySignal(SIGABRT), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    FreedMemoryWipe, BadFreeTest,
    testing::Values(BadFree{"SecondFreeOfACachedBlock", SecondFreeOfACachedBlock, "double free detected in tcache"},
                    BadFree{"SecondFreeOfABinnedBlock", SecondFreeOfABinnedBlock, "double free or corruption"},
                    BadFree{"FreeOfAPointerIntoABlock", FreeOfAPointerIntoABlock, "free\\(\\): invalid pointer"}),
    [](const testing::TestParamInfo<BadFree>& info) { return std::string(info.param.name); });

// 1 GiB from calloc, of which one page is written, as a compression scratch area partly used: freeing it
// leaves the resident size, and its peak, within a few MiB of what they were.
TEST(FreedMemoryWipe, FreeingALargeBlockMakesNothingResident) {
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from the resident size
    const long before = StatusKiB("VmRSS");
    ASSERT_GT(before, 0);
    ASSERT_LE(StatusKiB("VmHWM"), before + 1024) << "the peak could not be reset";
    char* volatile block = static_cast<char*>(calloc(1, size_t{1} << 30));
    ASSERT_NE(block, nullptr);
    block[12345] = 's';
    free(block);
    constexpr long kFewMiB = 4 * 1024;
    EXPECT_LT(StatusKiB("VmRSS") - before, kFewMiB);
    EXPECT_LT(StatusKiB("VmHWM") - before, kFewMiB);
}

} // namespace
