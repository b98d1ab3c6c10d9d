// SPDX-License-Identifier: MIT
// The freed-memory wipe as the rest of a process meets it, in a test program that links it as the program
// does: a freed block holds nothing of what it held, realloc keeps what a block holds as it grows and shrinks,
// the allocator still ends the process at a bad free, and a large block freed is not made resident to be wiped.

#include "tests/support/process_status.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <stdlib.h>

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
