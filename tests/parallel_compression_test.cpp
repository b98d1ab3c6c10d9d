// SPDX-License-Identifier: MIT
// Large plaintexts are compressed in chunks on several threads. Messages made that way and made on one core
// both read back, at every size around the chunk boundaries; the threads' working memory (the deflate states
// holding the plaintext, the chunks' compressed bytes) is overwritten before it is released, which the recorder
// shows per thread and a scan of the process's memory confirms.
#include "codec/basHushfold.h"
#include "cryptolib/workers.h"
#include "tests/support/message_reader.h"
#include "tests/support/recording_veltrix.h"

#include <gtest/gtest.h>

#include <sched.h>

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
    static const std::u16string words[] = {u"lantern", u"harbour", u"the", u"of", u"Quietly", u"river,",
                                           u"silver.", u"and", u"Morning", u"orchard", u"x", u"42"};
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

// Holds the calling thread, and the threads it starts, to the first `count` of its cores.
class CoreLimit {
public:
    explicit CoreLimit(int count) {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t limited;
        CPU_ZERO(&limited);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &limited);
                ++taken;
            }
        sched_setaffinity(0, sizeof limited, &limited);
    }
    ~CoreLimit() { sched_setaffinity(0, sizeof before_, &before_); }
    CoreLimit(const CoreLimit&) = delete;
    CoreLimit& operator=(const CoreLimit&) = delete;

private:
    cpu_set_t before_;
};

std::vector<recording::Call> ScratchWipes() { return recording::CallsOf("WipeScratch"); }

} // namespace

// One core gives the single-pass compressor, all cores (four or more) the chunked one from four chunks on;
// below four chunks both take the single pass. The tests' reader inflates with zlib, the decryptor with
// its own inflater: both must give the plaintext back.
TEST(ParallelCompression, MessagesReadBackAtSizesAroundChunkBoundaries) {
    if (basVeltrix::WorkerCount() < 4)
        GTEST_SKIP() << "fewer than four cores: the chunked compressor is never used";
    const size_t sizes[] = {1,         chunk - 1,     chunk,         chunk + 1,     3 * chunk,
                            3 * chunk + 1, 4 * chunk - 1, 4 * chunk,     4 * chunk + 1, 4 * chunk + 32 * 1024,
                            9 * chunk + 7, 16 * chunk};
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
                const bool chunked = cores == 0 && (n + chunk - 1) / chunk >= 4;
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
    if (basVeltrix::WorkerCount() < 4)
        GTEST_SKIP() << "fewer than four cores: the chunked compressor is never used";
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
    if (basVeltrix::WorkerCount() < 4)
        GTEST_SKIP() << "fewer than four cores: the chunked compressor is never used";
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
