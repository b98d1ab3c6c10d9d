// SPDX-License-Identifier: MIT
// The allocator of secret memory, checked against what the kernel tells of the process: a block is zero, kept
// out of core dumps, and holds nothing once freed, whether its pages are kept or given back; the locked pages
// stay within RLIMIT_MEMLOCK, and a block past it, or past a mebibyte, still works, unlocked; a child forked
// while threads allocate can allocate and free.

#include "secret/locked_pages.h"
#include "tests/support/process_status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// The last moment a block that the allocator gives back to the system can be read: its munmap, which this
// program puts in front of the C library's (below).
struct Unmapping {
    std::atomic<const void*> watched = nullptr;
    size_t size = 0;
    bool seen = false;    // the watched block was unmapped
    bool allZero = false; // and held nothing then
};
Unmapping unmapping;

} // namespace

extern "C" int munmap(void* start, size_t length) noexcept {
    if (start == unmapping.watched.load()) {
        const auto* bytes = static_cast<const uint8_t*>(start);
        unmapping.allZero = std::all_of(bytes, bytes + unmapping.size, [](uint8_t b) { return b == 0; });
        unmapping.seen = true;
    }
    return static_cast<int>(syscall(SYS_munmap, start, length));
}

// Small blocks are kept for reuse, large ones given back; either way nothing of what they held is left: a kept
// block reads all zero, and a block given back held nothing as its pages went.
TEST(LockedPages, ABlockIsZeroOutOfDumpsAndWipedWhenFreed) {
    struct Case {
        size_t size;
        bool givenBack;
    };
    for (const Case c :
         {Case{1, false}, Case{4096, false}, Case{size_t{16} << 10, false}, Case{size_t{1} << 20, true}}) {
        auto* p = static_cast<uint8_t*>(secret::AllocatePages(c.size));
        ASSERT_NE(nullptr, p) << c.size;
        EXPECT_TRUE(AllZero(Read(p, c.size))) << c.size;
        EXPECT_TRUE(HasFlag(MappingFlags(p), "dd")) << c.size << ": " << MappingFlags(p);
        EXPECT_EQ(c.size, secret::PagesBlockLength(p));
        std::memset(p, 0xA5, c.size);
        unmapping.size = c.size;
        unmapping.seen = false;
        unmapping.watched = p;
        EXPECT_TRUE(secret::FreePages(p));
        unmapping.watched = nullptr;
        EXPECT_EQ(0u, secret::PagesBlockLength(p)) << c.size;
        ASSERT_EQ(c.givenBack, unmapping.seen) << c.size;
        if (c.givenBack)
            EXPECT_TRUE(unmapping.allZero) << c.size << " bytes given back unwiped";
        else
            EXPECT_TRUE(AllZero(Read(p, c.size))) << c.size << " bytes kept unwiped";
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

// A process forks while its other threads are inside the allocator, as the toolkit's D-Bus library does when
// it starts a session bus: every child can allocate and free locked memory, the block it inherited included,
// and ends.
TEST(LockedPages, AChildForkedWhileThreadsAllocateCanAllocateAndFree) {
    std::atomic<bool> stop = false;
    std::vector<std::thread> threads(4);
    for (int t = 0; t < 4; ++t)
        threads[t] = std::thread([&stop, t] {
            // Kept blocks and blocks mapped and unmapped each time.
            const size_t size = t % 2 ? 100 : size_t{64} << 10;
            while (!stop)
                secret::FreePages(secret::AllocatePages(size));
        });
    // The children are collected together at the end: one that needs more than these seconds waits forever.
    constexpr int kForks = 200;
    std::vector<pid_t> children;
    children.reserve(kForks);
    void* inherited = secret::AllocatePages(32);
    for (int i = 0; i < kForks; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // The kernel hands no memory lock on to a child: the blocks it inherited must be locked again.
            const bool relocked = StatusKiB("VmLck") > 0;
            void* p = secret::AllocatePages(64);
            const bool ok = relocked && p && secret::PagesBlockLength(p) == 64 && secret::FreePages(p) &&
                            secret::FreePages(inherited);
            _exit(ok ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    int hung = 0;
    int failed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const pid_t child : children) {
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ended == 0) {
            ++hung;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    secret::FreePages(inherited);
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, hung) << "children of " << kForks << " that did not end";
    EXPECT_EQ(0, failed) << "children of " << kForks << " that could not allocate and free, or held no lock";
}
