// SPDX-License-Identifier: MIT
// The allocator of secret memory, checked against what the kernel tells of the process: a block is zero, kept
// out of core dumps, and holds nothing once freed, whether its pages are kept or given back; the locked pages
// stay within RLIMIT_MEMLOCK, and a block past it, or past a mebibyte, still works, unlocked.

#include "secret/locked_pages.h"
#include "tests/support/process_status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The VmFlags of the mapping that holds p, from /proc/self/smaps.
std::string MappingFlags(const void* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        const size_t dash = line.find('-');
        if (dash != std::string::npos && line.find(' ') > dash && std::isxdigit(static_cast<unsigned char>(line[0]))) {
            const uintptr_t start = std::stoull(line.substr(0, dash), nullptr, 16);
            const uintptr_t end = std::stoull(line.substr(dash + 1), nullptr, 16);
            inside = start <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

bool HasFlag(const std::string& flags, const char* flag) {
    std::istringstream words(flags);
    std::string word;
    while (words >> word)
        if (word == flag)
            return true;
    return false;
}

// What the process's memory holds at p, read through /proc/self/mem; empty where nothing is mapped.
std::vector<uint8_t> Read(const void* p, size_t n) {
    std::vector<uint8_t> bytes(n);
    const int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    const ssize_t got = pread(fd, bytes.data(), n, static_cast<off_t>(reinterpret_cast<uintptr_t>(p)));
    close(fd);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

bool AllZero(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

} // namespace

// Small blocks are kept for reuse, large ones given back; either way nothing of what they held is left.
TEST(LockedPages, ABlockIsZeroOutOfDumpsAndWipedWhenFreed) {
    for (const size_t size : {size_t{1}, size_t{4096}, size_t{16} << 10, size_t{1} << 20}) {
        auto* p = static_cast<uint8_t*>(secret::AllocatePages(size));
        ASSERT_NE(nullptr, p) << size;
        EXPECT_TRUE(AllZero(Read(p, size))) << size;
        EXPECT_TRUE(HasFlag(MappingFlags(p), "dd")) << size << ": " << MappingFlags(p);
        EXPECT_EQ(size, secret::PagesBlockLength(p));
        std::memset(p, 0xA5, size);
        EXPECT_TRUE(secret::FreePages(p));
        EXPECT_EQ(0u, secret::PagesBlockLength(p)) << size;
        EXPECT_TRUE(AllZero(Read(p, size))) << size << " bytes left unwiped";
    }
    int onTheHeap = 0;
    EXPECT_FALSE(secret::FreePages(&onTheHeap)) << "a block it never made";
}

TEST(LockedPages, LocksStayWithinTheLimitAndBlocksPastItWorkUnlocked) {
    rlimit saved{};
    ASSERT_EQ(0, getrlimit(RLIMIT_MEMLOCK, &saved));
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Room for two more 64 KiB blocks: the third and the fourth are past it.
    const size_t block = size_t{64} << 10;
    const rlimit tight{static_cast<rlim_t>(StatusKiB("VmLck")) * 1024 + 2 * block + page, saved.rlim_max};
    ASSERT_EQ(0, setrlimit(RLIMIT_MEMLOCK, &tight));
    std::vector<uint8_t*> blocks;
    size_t locked = 0;
    for (int i = 0; i < 4; ++i) {
        auto* p = static_cast<uint8_t*>(secret::AllocatePages(block));
        ASSERT_NE(nullptr, p);
        std::memset(p, 0x5A, block); // usable, locked or not
        locked += HasFlag(MappingFlags(p), "lo") ? 1 : 0;
        blocks.push_back(p);
    }
    EXPECT_LE(static_cast<rlim_t>(StatusKiB("VmLck")) * 1024, tight.rlim_cur);
    EXPECT_EQ(2u, locked) << "blocks locked of four, with room for two";
    for (uint8_t* p : blocks)
        secret::FreePages(p);
    setrlimit(RLIMIT_MEMLOCK, &saved);
    auto* large = static_cast<uint8_t*>(secret::AllocatePages((size_t{1} << 20) + 1));
    ASSERT_NE(nullptr, large);
    EXPECT_FALSE(HasFlag(MappingFlags(large), "lo")) << "a block past a mebibyte";
    EXPECT_TRUE(HasFlag(MappingFlags(large), "dd"));
    secret::FreePages(large);
}
