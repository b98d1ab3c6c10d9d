// SPDX-License-Identifier: MIT
// The freed-memory wipe under memory pressure, in a test program that links it as the program does, run by
// freed_memory_swap_test.sh in a memory cgroup of its own with a swap file: a block partly written and partly
// never touched is squeezed (the cgroup's limit brought below what it holds, then lifted) until much of it is
// swapped out, then grown, shrunk and moved by realloc, squeezed again before each step; every byte it keeps
// is compared with what was written (or zero, where nothing was). Once with blocks that the C library maps on
// their own and once with every block in its heap.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kSize = 160 * kMiB; // well over the cgroup's limit the script sets
constexpr size_t kPage = 4096;

// The block's bytes: one MiB of every eight is never touched (and reads as zeros), the others differ from page
// to page, so that a page lost, zeroed or put in the wrong place shows.
bool Touched(size_t at) { return at / kMiB % 8 != 5; }
unsigned char Expected(size_t at) {
    return Touched(at) ? static_cast<unsigned char>(at * 7 + at / kPage % 251 + 1) | 1U : 0;
}

size_t BytesThatDiffer(const unsigned char* block, size_t size) {
    size_t differ = 0;
    for (size_t at = 0; at < size; ++at)
        differ += block[at] != Expected(at) ? 1 : 0;
    return differ;
}

// How many of the block's pages the kernel has swapped out (bit 62 of /proc/self/pagemap) and how many hold
// nothing at all (neither swapped nor present, bit 63).
struct Pages {
    size_t swapped = 0;
    size_t none = 0;
};

Pages PagesOf(const unsigned char* block, size_t size) {
    Pages pages;
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return pages;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPage - 1) / kPage;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) / kPage;
    for (uintptr_t page = first; page < end; ++page) {
        uint64_t entry = 0;
        if (pread(pagemap, &entry, sizeof entry, static_cast<off_t>(page * sizeof entry)) != sizeof entry)
            break;
        pages.swapped += (entry >> 62 & 1) != 0 ? 1 : 0;
        pages.none += entry >> 62 == 0 ? 1 : 0;
    }
    close(pagemap);
    return pages;
}

// The cgroup's limit brought down to 64 MiB, which the kernel meets by swapping out what it cannot drop, then
// lifted at once, so that realloc itself runs free of the limit (and of the cgroup's out-of-memory killer, which
// a page fault under the limit can meet while the swap is still being written): nothing between the two
// writes touches memory.
void Squeeze() {
    const char* const limit = getenv("FREED_MEMORY_SWAP_LIMIT"); // the cgroup's limit file
    const int file = limit ? open(limit, O_WRONLY | O_CLOEXEC) : -1;
    if (file < 0)
        return;
    static constexpr char kSqueezed[] = "64M";
    static constexpr char kLifted[] = "4G";
    [[maybe_unused]] const ssize_t squeezed = write(file, kSqueezed, sizeof kSqueezed - 1);
    [[maybe_unused]] const ssize_t lifted = write(file, kLifted, sizeof kLifted - 1);
    close(file);
}

struct Allocation {
    const char* name;
    bool heapOnly; // glibc maps no block on its own: every block is in its heap
};

void PrintTo(const Allocation& allocation, std::ostream* out) { *out << allocation.name; }

class SwappedBlock : public testing::TestWithParam<Allocation> {
protected:
    void SetUp() override {
        if (GetParam().heapOnly) {
            ASSERT_EQ(mallopt(M_MMAP_MAX, 0), 1);
        }
    }
    void TearDown() override { mallopt(M_MMAP_MAX, 65536); } // glibc's default
};

TEST_P(SwappedBlock, KeepsEveryByteThroughRealloc) {
    auto* block = static_cast<unsigned char*>(calloc(1, kSize));
    ASSERT_NE(block, nullptr);
    for (size_t at = 0; at < kSize; ++at)
        if (Touched(at))
            block[at] = Expected(at);
    Squeeze();
    const Pages before = PagesOf(block, kSize);
    setvbuf(stdout, nullptr, _IOLBF, 0); // each line out before the next step, in case the cgroup ends the process
    std::printf("filled: %zu of %zu pages swapped out, %zu never touched\n", before.swapped, kSize / kPage,
                before.none);
    ASSERT_GT(before.swapped, kSize / kPage / 4)
        << "the block did not go to swap (freed_memory_swap_test.sh runs this test in a cgroup)";
    ASSERT_GT(before.none, 0U);

    struct Step {
        const char* name;
        size_t size;
    };
    size_t kept = kSize;
    for (const Step step : {Step{"grown to twice its size", 2 * kSize}, Step{"shrunk to 5/8", kSize * 5 / 8 + 3},
                            Step{"moved past what it holds", 0}}) {
        const size_t size = step.size != 0 ? step.size : malloc_usable_size(block) + 1;
        Squeeze();
        const Pages pages = PagesOf(block, kept);
        auto* const resized = static_cast<unsigned char*>(realloc(block, size));
        ASSERT_NE(resized, nullptr) << step.name;
        block = resized;
        kept = std::min(kept, size);
        const size_t differ = BytesThatDiffer(block, kept);
        std::printf("%s (%zu pages swapped out before): %zu of %zu bytes differ\n", step.name, pages.swapped, differ,
                    kept);
        EXPECT_EQ(differ, 0U) << step.name;
    }
    free(block);
}

INSTANTIATE_TEST_SUITE_P(FreedMemoryWipe, SwappedBlock,
                         testing::Values(Allocation{"MappedBlocks", false}, Allocation{"HeapBlocks", true}),
                         [](const testing::TestParamInfo<Allocation>& info) { return std::string(info.param.name); });

} // namespace
