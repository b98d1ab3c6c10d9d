// SPDX-License-Identifier: MIT
// Large plaintexts are compressed in chunks on several threads. Messages made that way and made on one core
// both read back, at every size around the chunk boundaries; the threads' working memory (the deflate states
// holding the plaintext, the chunks' compressed bytes) is overwritten before it is released, which the recorder
// shows per thread and a scan of the process's memory confirms. When threads or memory cannot be had, the call
// fails whole and leaves no thread behind.
#include "codec/basHushfold.h"
#include "parallel/workers.h"
#include "tests/support/core_count.h"
#include "tests/support/core_limit.h"
#include "tests/support/message_reader.h"
#include "tests/support/process_status.h"
#include "tests/support/recording_veltrix.h"
#include "tests/support/thread_starts.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace basHushfold;

namespace {

constexpr size_t chunk = 128 * 1024;
const std::u16string password = u"lanterns";
const std::vector<uint8_t> passwordBytes(password.begin(), password.end());

// Prose-like lines of many distinct letters, or hex digits: the compressor treats the two kinds differently.
std::u16string Text(size_t n, bool hex, uint32_t seed) {
    std::mt19937 rng(seed);
    static constexpr char16_t digits[] = u"0123456789abcdef";
    static const std::u16string words[] = {u"lantern",  u"harbour", u"the",     u"of",      u"Quietly", u"river,",
                                           u"silver.",  u"and",     u"Morning", u"orchard", u"x",       u"42",
                                           u"Jackdaws", u"plumb",   u"zinc;",   u"kept"};
    std::u16string s;
    while (s.size() < n) {
        if (hex)
            for (int i = 0; i < 64; ++i)
                s += digits[rng() % 16];
        else
            for (int i = 0; i < 9; ++i)
                s += words[rng() % std::size(words)] + u" ";
        s += u"\r\n";
    }
    s.resize(n);
    return s;
}

std::vector<recording::Call> ScratchWipes() { return recording::CallsOf("WipeScratch"); }

} // namespace

// One core gives the single-pass compressor; all cores give the chunked one when there are chunks for four
// threads or more on prose, for six or more on hex digits (zlib's coder takes longer over their few distinct
// bytes), and the single pass below that. The tests' reader inflates with zlib, the decryptor with its own
// inflater: both must give the plaintext back.
TEST(ParallelCompression, MessagesReadBackAtSizesAroundChunkBoundaries) {
    const AtLeastCores machine(8); // threads enough for the chunked compressor, on a small machine too
    const size_t sizes[] = {1,
                            chunk - 1,
                            chunk,
                            chunk + 1,
                            3 * chunk,
                            3 * chunk + 1,
                            4 * chunk - 1,
                            4 * chunk,
                            4 * chunk + 1,
                            4 * chunk + 32 * 1024,
                            5 * chunk,
                            5 * chunk + 1,
                            6 * chunk,
                            9 * chunk + 7,
                            16 * chunk};
    for (const int cores : {1, 0}) {
        for (const size_t n : sizes) {
            for (const bool hex : {false, true}) {
                SCOPED_TRACE(testing::Message() << n << " bytes of " << (hex ? "hex" : "prose") << " on "
                                                << (cores ? "one core" : "all cores"));
                const std::u16string plaintext = Text(n, hex, static_cast<uint32_t>(n));
                std::u16string armour;
                {
                    const CoreLimit limit(cores ? cores : CPU_SETSIZE);
                    recording::Start();
                    armour = EncryptText(plaintext, password);
                }
                const size_t chunks = (n + chunk - 1) / chunk;
                const size_t threads = std::min(static_cast<size_t>(parallel::WorkerCount()), chunks);
                const bool chunked = cores == 0 && threads >= (hex ? 6 : 4);
                EXPECT_EQ(chunked, !ScratchWipes().empty()) << "the chunked compressor is used exactly then";
                const reader::Message m = reader::Read(armour, passwordBytes);
                ASSERT_TRUE(m.ok()) << m.error;
                EXPECT_EQ(std::vector<uint8_t>(plaintext.begin(), plaintext.end()), m.plaintext);
                EXPECT_EQ(plaintext, DecryptText(armour, password));
            }
        }
    }
}

// Every thread that compressed chunks overwrites its deflate state (its window held the chunks and their
// dictionaries) when it ends; the calling thread then overwrites each chunk's compressed bytes, which add up to
// the compressed data less its 2-byte header and 4-byte checksum.
TEST(ParallelCompression, EveryThreadWipesItsDeflateStateAndTheChunksAreWiped) {
    const AtLeastCores machine(8); // threads enough for the chunked compressor, on a small machine too
    const size_t chunks = 24;
    const std::u16string plaintext = Text(chunks * chunk, false, 7);
    recording::Start();
    const std::u16string armour = EncryptText(plaintext, password);
    const std::vector<recording::Call> wipes = ScratchWipes();
    const reader::Message m = reader::Read(armour, passwordBytes);
    ASSERT_TRUE(m.ok()) << m.error;

    const std::thread::id caller = std::this_thread::get_id();
    ASSERT_GE(wipes.size(), chunks);
    int64_t chunkBytes = 0;
    for (size_t i = wipes.size() - chunks; i < wipes.size(); ++i) {
        EXPECT_EQ(caller, wipes[i].thread) << "the chunks are wiped after the threads have ended";
        EXPECT_GT(wipes[i].length, 0);
        chunkBytes += wipes[i].length;
    }
    EXPECT_EQ(m.c - 6, chunkBytes);

    // The state's four arrays (window, hash chains, hash heads, pending output) are 64 KiB each here.
    std::map<std::thread::id, std::vector<int64_t>> stateWipes;
    for (size_t i = 0; i < wipes.size() - chunks; ++i)
        stateWipes[wipes[i].thread].push_back(wipes[i].length);
    EXPECT_GE(stateWipes.size(), 2u) << "compressed on more than one thread";
    EXPECT_TRUE(stateWipes.count(caller)) << "the calling thread takes chunks too";
    for (const auto& [thread, lengths] : stateWipes) {
        int64_t large = 0;
        for (const int64_t length : lengths)
            large += length >= 65536 ? 1 : 0;
        EXPECT_EQ(4, large) << "thread " << thread << " wiped " << testing::PrintToString(lengths);
    }
    const std::vector<recording::Call> codecWipes = recording::CallsOf("WIPE_Data");
    for (const recording::Call& c : codecWipes)
        EXPECT_EQ(caller, c.thread) << "the codec's own buffers are wiped on the calling thread";
}

// What the consumer of a wipe cares about: once the call has returned, no readable memory of the process holds
// the plaintext's bytes, although the threads' heaps stay mapped. The plaintext is built from UTF-16 literals
// and the needle is compared as UTF-16 code units, so that the test itself holds no single-byte copy.
TEST(ParallelCompression, LeavesNoPlaintextBytesInTheProcessMemory) {
    const AtLeastCores machine(8); // threads enough for the chunked compressor, on a small machine too
    const std::u16string needle = u"Vq8 zephyr-quincunx 93Jk";
    std::u16string plaintext;
    while (plaintext.size() < 12 * chunk)
        plaintext += Text(997, false, static_cast<uint32_t>(plaintext.size())) + needle;
    recording::Start();
    ASSERT_FALSE(EncryptText(plaintext, password).empty());
    ASSERT_FALSE(ScratchWipes().empty()) << "compressed in chunks";

    std::ifstream maps("/proc/self/maps");
    std::ifstream mem("/proc/self/mem", std::ios::binary);
    std::string line;
    size_t found = 0, scanned = 0;
    std::vector<char> region;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode >> path;
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w' || !path.empty())
            continue; // anonymous writable memory: the heaps, the thread stacks, the large buffers
        const size_t dash = range.find('-');
        const uint64_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (end - begin > (uint64_t{1} << 32))
            continue; // a sanitizer's shadow memory, not a heap
        region.resize(end - begin);
        mem.clear();
        mem.seekg(static_cast<std::streamoff>(begin));
        if (!mem.read(region.data(), static_cast<std::streamsize>(region.size())))
            continue;
        scanned += region.size();
        for (size_t at = 0; at + needle.size() <= region.size(); ++at) {
            size_t i = 0;
            while (i < needle.size() && static_cast<char16_t>(static_cast<unsigned char>(region[at + i])) == needle[i])
                ++i;
            found += i == needle.size();
        }
    }
    EXPECT_GT(scanned, 0u);
    EXPECT_EQ(0u, found) << "single-byte copies of the plaintext left in memory";
}

// The sanitizers map their shadow memory over terabytes of address space: no cap on it is meaningful.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

size_t ThreadsOfThisProcess() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

} // namespace

enum Outcome { sealed = 0, refused = 1, refusedAtCompression = 2, wrong = 3, threadLeft = 4 };

// Under a cap on the address space, some of the threads cannot be started (each needs a stack) or some memory
// cannot be had. Whatever fails, the call gives the empty result, or a message that decrypts, and returns with
// no thread of its own left. Each cap is tried in a child process, from its own address space on.
TEST(ParallelCompression, UnderAnAddressSpaceCapFailsCleanlyAndLeavesNoThread) {
    const AtLeastCores machine(8); // threads enough for the chunked compressor, on a small machine too
    const std::u16string plaintext = Text(16 * chunk, false, 3);
    std::map<int, int> outcomes;
    for (size_t extra = 0; extra <= size_t{512} << 20; extra += size_t{8} << 20) {
        const pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            const rlimit capped{static_cast<rlim_t>(StatusKiB("VmSize")) * 1024 + extra, limit.rlim_max};
            recording::Start();
            setrlimit(RLIMIT_AS, &capped);
            const std::u16string armour = EncryptText(plaintext, password);
            const size_t threads = ThreadsOfThisProcess();
            setrlimit(RLIMIT_AS, &limit);
            if (threads != 1)
                _exit(threadLeft);
            if (armour.empty())
                _exit(recording::CallsOf("ZLIB_Deflate").size() == 2 && recording::CallsOf("BLF_BytesMode").empty()
                          ? refusedAtCompression
                          : refused);
            _exit(DecryptText(armour, password) == plaintext ? sealed : wrong);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "under a cap of " << (extra >> 20) << " MiB more";
        const int outcome = WEXITSTATUS(status);
        EXPECT_TRUE(outcome == sealed || outcome == refused || outcome == refusedAtCompression)
            << "outcome " << outcome << " under a cap of " << (extra >> 20) << " MiB more";
        ++outcomes[outcome];
    }
    EXPECT_GT(outcomes[sealed], 0) << "no cap left room enough";
    EXPECT_GT(outcomes[refusedAtCompression], 0) << "no cap made the compression fail";
}

#ifdef HUSHFOLD_THREAD_STARTS
// Any thread start of a large encryption may fail, one alone or every one from it on: the calling thread then
// does the missing threads' share itself. The message is the same but for its random parts (the compressed
// stream as long), the codec makes the same calls, the chunks are wiped, and no thread of its own is left.
TEST(ParallelCompression, AnyThreadThatCannotStartChangesNothingButTheThreadsUsed) {
    using threadStarts::Failing;
    const AtLeastCores machine(8); // threads enough for the chunked compressor, on a small machine too
    const size_t chunks = 16;
    const std::u16string plaintext = Text(chunks * chunk, false, 11);
    const auto codecOps = [] {
        std::vector<std::string> ops = recording::Ops();
        std::erase(ops, "WipeScratch"); // the primitives' own wipes, as many as the threads that ran
        return ops;
    };
    threadStarts::Fail(Failing::none);
    recording::Start();
    const std::u16string firstArmour = EncryptText(plaintext, password);
    const int starts = threadStarts::Asked();
    ASSERT_GT(starts, 4) << "a large encryption starts threads in several primitives";
    const std::vector<std::string> ops = codecOps();
    const reader::Message first = reader::Read(firstArmour, passwordBytes);
    ASSERT_TRUE(first.ok()) << first.error;
    for (const Failing how : {Failing::one, Failing::fromOn})
        for (int k = 0; k < starts; ++k) {
            SCOPED_TRACE((how == Failing::one ? "start " : "every start from ") + std::to_string(k) + " failing");
            threadStarts::Fail(how, k);
            recording::Start();
            const std::u16string armour = EncryptText(plaintext, password);
            threadStarts::Fail(Failing::none);
            EXPECT_EQ(1u, ThreadsOfThisProcess());
            EXPECT_EQ(ops, codecOps());
            EXPECT_GE(ScratchWipes().size(), chunks);
            const reader::Message m = reader::Read(armour, passwordBytes);
            ASSERT_TRUE(m.ok()) << m.error;
            EXPECT_EQ(first.c, m.c);
            EXPECT_EQ(std::vector<uint8_t>(plaintext.begin(), plaintext.end()), m.plaintext);
        }
}
#endif

#endif
